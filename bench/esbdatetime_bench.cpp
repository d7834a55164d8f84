// The second date module (fs_ESBPCSDateTime): Str2Date on "5 March 2024" called directly and
// from a compiled script, and Date2ISOWeekStr, AddCalendarMonths and CountWorkingDays over a
// year from a script loop of 1000 calls. ns per call from a script = (the function's time -
// the baseline's time) / 1000; items_per_second counts the calls. The script benchmarks call
// the functions by name, so a function that is not registered shows as a skipped benchmark.
#include "script/library/fs_ESBPCSDateTimeRoutines.h"
#include "ScriptLoop.h"

#include <benchmark/benchmark.h>

#include <string>

namespace pt {
namespace {

constexpr int kCalls = 1000;

void RunLoop(benchmark::State& state, const std::string& statement) {
    bench::RunScriptLoop(state, "d, e: TDateTime; s: String; n: Integer; i: Integer;",
                         "  d := 45351.5729; e := d;", statement, kCalls);
}

void BM_ESBDates_Str2Date_Direct(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(fs_ESBPCSDateTime::Str2Date("5 March 2024", false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ESBDates_Str2Date_Direct);

void BM_ESBDates_Baseline(benchmark::State& state) {
    RunLoop(state, "e := d");
}
BENCHMARK(BM_ESBDates_Baseline)->Unit(benchmark::kMicrosecond);

void BM_ESBDates_Str2Date(benchmark::State& state) {
    RunLoop(state, "e := Str2Date('5 March 2024')");
}
BENCHMARK(BM_ESBDates_Str2Date)->Unit(benchmark::kMicrosecond);

void BM_ESBDates_Date2ISOWeekStr(benchmark::State& state) {
    RunLoop(state, "s := Date2ISOWeekStr(d)");
}
BENCHMARK(BM_ESBDates_Date2ISOWeekStr)->Unit(benchmark::kMicrosecond);

void BM_ESBDates_AddCalendarMonths(benchmark::State& state) {
    RunLoop(state, "e := AddCalendarMonths(d, 13)");
}
BENCHMARK(BM_ESBDates_AddCalendarMonths)->Unit(benchmark::kMicrosecond);

void BM_ESBDates_CountWorkingDaysOverAYear(benchmark::State& state) {
    RunLoop(state, "n := CountWorkingDays(d, d + 365)");
}
BENCHMARK(BM_ESBDates_CountWorkingDaysOverAYear)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pt
