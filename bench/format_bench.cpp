// Cost of one call of the formatters, with typical pictures and arguments.
#include <benchmark/benchmark.h>

#include "value/fs_datetime.h"
#include "script/runtime/fs_format.h"

#include <vector>

namespace {

// Each of these helpers returns a TFormatArg whose kind tag names the one field it sets; the other
// fields stay as default-constructed.
pt::TFormatArg IntArg(int v) {
    pt::TFormatArg a;
    a.kind = pt::TFormatArg::faInt;
    a.i = v;
    return a;
}
pt::TFormatArg FloatArg(double v) {
    pt::TFormatArg a;
    a.kind = pt::TFormatArg::faFloat;
    a.f = v;
    return a;
}
pt::TFormatArg StrArg(const char* v) {
    pt::TFormatArg a;
    a.kind = pt::TFormatArg::faString;
    a.s = v;
    return a;
}

// The argument vector and settings are built before the loop, so only the Format call is timed;
// the picture mixes a left-aligned string, a padded integer and a fixed-point float.
void BM_Format(benchmark::State& state) {
    // Every benchmark here uses default-constructed settings, so they differ only in picture and
    // value.
    const pt::TFormatSettings fs;
    std::vector<pt::TFormatArg> args{StrArg("temperature"), IntArg(42), FloatArg(21.375)};
    for (auto _ : state) benchmark::DoNotOptimize(pt::Format("%-12s #%4d = %8.2f", args, fs));
}
BENCHMARK(BM_Format);

void BM_FormatInt(benchmark::State& state) {
    const pt::TFormatSettings fs;
    std::vector<pt::TFormatArg> args{IntArg(123456)};
    for (auto _ : state) benchmark::DoNotOptimize(pt::Format("%d", args, fs));
}
BENCHMARK(BM_FormatInt);

// The picture groups thousands and keeps two decimals.
void BM_FormatFloat(benchmark::State& state) {
    const pt::TFormatSettings fs;
    double x = 1234567.891;
    for (auto _ : state) benchmark::DoNotOptimize(pt::FormatFloat("#,##0.00", x, fs));
}
BENCHMARK(BM_FormatFloat);

// An exponent picture on a small value, so the exponent comes out negative.
void BM_FormatFloatExponent(benchmark::State& state) {
    const pt::TFormatSettings fs;
    double x = 0.000123456;
    for (auto _ : state) benchmark::DoNotOptimize(pt::FormatFloat("0.000E+00", x, fs));
}
BENCHMARK(BM_FormatFloatExponent);

void BM_FormatDateTime(benchmark::State& state) {
    const pt::TFormatSettings fs;
    double x = 45637.37850702546;
    for (auto _ : state)
        benchmark::DoNotOptimize(pt::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", x, fs));
}
BENCHMARK(BM_FormatDateTime);

// Day and month names plus an am/pm marker add name handling that the numeric picture above does
// not use.
void BM_FormatDateTimeNames(benchmark::State& state) {
    const pt::TFormatSettings fs;
    double x = 45637.75;
    for (auto _ : state)
        benchmark::DoNotOptimize(pt::FormatDateTime("dddd, mmmm d, yyyy h:nn am/pm", x, fs));
}
BENCHMARK(BM_FormatDateTimeNames);

} // namespace
