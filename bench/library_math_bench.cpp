// Math and unit-conversion functions called from a script: ns per call of Power, ArcTanh,
// CelsiusToFahrenheit and RandomRange in a compiled loop of 10000 calls (items/s gives the rate;
// BM_LibraryMath_Loop is the same loop assigning the argument, the overhead without a call),
// and the same functions through their handlers alone.
#include <benchmark/benchmark.h>

#include "script/front/fs_iilparser.h"
#include "script/runtime/fs_iinterpreter.h"

#include <stdexcept>
#include <string>

namespace pt {
namespace {

constexpr int kCalls = 10000;

void RunLoop(benchmark::State& state, const std::string& assignment) {
    TfsScript script;
    script.Parent = GlobalUnit();
    script.Lines = {"var i: Integer; x, r: Extended; n: Integer;", "begin", "  x := 0.5;",
                    "  for i := 1 to " + std::to_string(kCalls) + " do " + assignment + ";",
                    "end."};
    if (!script.Compile()) throw std::runtime_error(script.ErrorLocation + ": " + script.ErrorText);
    for (auto _ : state) script.Execute();
    state.SetItemsProcessed(state.iterations() * kCalls);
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

// The handler alone: arguments in a frame, as the script's call passes them.
template <int N> void Handler(benchmark::State& state, const char* name, const Variant (&args)[N]) {
    auto* item = dynamic_cast<TfsMethodHelper*>(GlobalUnit()->LookupLocal(name));
    TfsArgSlots slots(N);
    for (int i = 0; i < N; ++i) slots.Data()[i] = args[i];
    TfsCallFrame frame(item, slots.Data(), N);
    for (auto _ : state) {
        Variant r = item->ReadCall(frame);
        benchmark::DoNotOptimize(r);
    }
}

void BM_LibraryMath_Power_Handler(benchmark::State& state) {
    const Variant args[2] = {Variant(0.5), Variant(1.5)};
    Handler(state, "Power", args);
}
BENCHMARK(BM_LibraryMath_Power_Handler);

void BM_LibraryMath_ArcTanh_Handler(benchmark::State& state) {
    const Variant args[1] = {Variant(0.5)};
    Handler(state, "ArcTanh", args);
}
BENCHMARK(BM_LibraryMath_ArcTanh_Handler);

void BM_LibraryMath_CelsiusToFahrenheit_Handler(benchmark::State& state) {
    const Variant args[1] = {Variant(0.5)};
    Handler(state, "CelsiusToFahrenheit", args);
}
BENCHMARK(BM_LibraryMath_CelsiusToFahrenheit_Handler);

void BM_LibraryMath_RandomRange_Handler(benchmark::State& state) {
    const Variant args[2] = {Variant(1), Variant(100)};
    Handler(state, "RandomRange", args);
}
BENCHMARK(BM_LibraryMath_RandomRange_Handler);

} // namespace
} // namespace pt
