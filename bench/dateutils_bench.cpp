// Date and time functions called from a compiled script: a loop of 1000 calls of YearOf,
// WeekOf, IncDay, EncodeDateTime and DateTimeToUnix, against the same loop that only assigns.
// ns per call = (the function's time - the baseline's time) / 1000; items_per_second counts
// the calls. (That the calls allocate nothing is a test: fs_DateUtils_test.cpp.)
#include "ScriptLoop.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace pt {
namespace {

constexpr int kCalls = 1000;

void RunLoop(benchmark::State& state, const std::string& statement) {
    bench::RunScriptLoop(state, "d, e: TDateTime; w: Word; n: Int64; i: Integer;",
                         "  d := 45351.5729; e := d;", statement, kCalls);
}

void BM_Dates_Baseline(benchmark::State& state) {
    RunLoop(state, "e := d");
}
BENCHMARK(BM_Dates_Baseline)->Unit(benchmark::kMicrosecond);

void BM_Dates_YearOf(benchmark::State& state) {
    RunLoop(state, "w := YearOf(d)");
}
BENCHMARK(BM_Dates_YearOf)->Unit(benchmark::kMicrosecond);

void BM_Dates_WeekOf(benchmark::State& state) {
    RunLoop(state, "w := WeekOf(d)");
}
BENCHMARK(BM_Dates_WeekOf)->Unit(benchmark::kMicrosecond);

void BM_Dates_IncDay(benchmark::State& state) {
    RunLoop(state, "e := IncDay(d, 1)");
}
BENCHMARK(BM_Dates_IncDay)->Unit(benchmark::kMicrosecond);

void BM_Dates_EncodeDateTime(benchmark::State& state) {
    RunLoop(state, "e := EncodeDateTime(2024, 2, 29, 13, 45, 30, 250)");
}
BENCHMARK(BM_Dates_EncodeDateTime)->Unit(benchmark::kMicrosecond);

void BM_Dates_DateTimeToUnix(benchmark::State& state) {
    RunLoop(state, "n := DateTimeToUnix(d)");
}
BENCHMARK(BM_Dates_DateTimeToUnix)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pt
