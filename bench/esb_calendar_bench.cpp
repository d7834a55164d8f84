// The calendar side of fs_ESBPCSDateTime: ns per call of the routines behind Date2ISOWeekStr,
// AddCalendarMonths, CountWorkingDays (over one year, and over the whole calendar, which must
// stay bounded) and AddWorkingDays (a week's worth and two million days). The handler's own
// cost around a routine is measured in library_bench.cpp.
#include "script/library/fs_ESBPCSDateTimeCalendarRoutines.h"
#include "value/fs_datetime.h"

#include <benchmark/benchmark.h>

namespace pt {
namespace {

using namespace fs_ESBPCSDateTime;

void BM_ESB_Date2ISOWeekStr(benchmark::State& state) {
    double d = EncodeDate(2021, 1, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Date2ISOWeekStr(d));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ESB_Date2ISOWeekStr);

void BM_ESB_AddCalendarMonths(benchmark::State& state) {
    const double d = EncodeDate(2021, 1, 31) + 0.25;
    for (auto _ : state) benchmark::DoNotOptimize(AddCalendarMonths(d, 1));
}
BENCHMARK(BM_ESB_AddCalendarMonths);

void BM_ESB_CountWorkingDays_Year(benchmark::State& state) {
    const double a = EncodeDate(2024, 1, 1), b = EncodeDate(2024, 12, 31);
    for (auto _ : state) benchmark::DoNotOptimize(CountWorkingDays(a, b));
}
BENCHMARK(BM_ESB_CountWorkingDays_Year);

void BM_ESB_CountWorkingDays_9999Years(benchmark::State& state) {
    const double a = EncodeDate(1, 1, 1), b = EncodeDate(9999, 12, 31);
    for (auto _ : state) benchmark::DoNotOptimize(CountWorkingDays(a, b));
}
BENCHMARK(BM_ESB_CountWorkingDays_9999Years)->Unit(benchmark::kMicrosecond);

void BM_ESB_AddWorkingDays(benchmark::State& state) {
    const double d = EncodeDate(2024, 3, 28);
    const int32_t n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(AddWorkingDays(d, n));
}
BENCHMARK(BM_ESB_AddWorkingDays)->Arg(5)->Arg(2000000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pt
