// Math and unit-conversion functions called from a script: ns per call of Power, ArcTanh,
// CelsiusToFahrenheit and RandomRange in a compiled loop of 10000 calls (items/s gives the rate;
// BM_LibraryMath_Loop is the same loop assigning the argument, the overhead without a call),
// (the same functions through their handlers alone are in library_bench.cpp).
#include <benchmark/benchmark.h>

#include "script/front/fs_iilparser.h"
#include "ScriptLoop.h"

#include <stdexcept>
#include <string>

namespace pt {
namespace {

constexpr int kCalls = 10000;

void RunLoop(benchmark::State& state, const std::string& assignment) {
    bench::RunScriptLoop(state, "i: Integer; x, r: Extended; n: Integer;", "  x := 0.5;",
                         assignment, kCalls);
}

void BM_LibraryMath_Loop(benchmark::State& state) {
    RunLoop(state, "r := x");
}
BENCHMARK(BM_LibraryMath_Loop)->Unit(benchmark::kMicrosecond);

void BM_LibraryMath_Power(benchmark::State& state) {
    RunLoop(state, "r := Power(x, 1.5)");
}
BENCHMARK(BM_LibraryMath_Power)->Unit(benchmark::kMicrosecond);

void BM_LibraryMath_ArcTanh(benchmark::State& state) {
    RunLoop(state, "r := ArcTanh(x)");
}
BENCHMARK(BM_LibraryMath_ArcTanh)->Unit(benchmark::kMicrosecond);

void BM_LibraryMath_CelsiusToFahrenheit(benchmark::State& state) {
    RunLoop(state, "r := CelsiusToFahrenheit(x)");
}
BENCHMARK(BM_LibraryMath_CelsiusToFahrenheit)->Unit(benchmark::kMicrosecond);

void BM_LibraryMath_RandomRange(benchmark::State& state) {
    RunLoop(state, "n := RandomRange(1, 100)");
}
BENCHMARK(BM_LibraryMath_RandomRange)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pt
