// The library's handler protocol: one call through the generated handler (argument reading,
// conversion, default, result value) against the same routine called directly from C++.
#include "script/library/fs_SysUtilsRoutines.h"
#include "script/runtime/fs_iinterpreter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace pt {
namespace {

TfsMethodHelper* Function(const char* name) {
    return dynamic_cast<TfsMethodHelper*>(GlobalUnit()->LookupLocal(name));
}

// Calls `item` with the given arguments through a frame, as a script call does.
template <int N>
void CallLoop(benchmark::State& state, TfsMethodHelper* item, const Variant (&args)[N]) {
    TfsArgSlots slots(N);
    for (int i = 0; i < N; ++i) slots.Data()[i] = args[i];
    TfsCallFrame frame(item, slots.Data(), N);
    for (auto _ : state) {
        Variant r = item->ReadCall(frame);
        benchmark::DoNotOptimize(r);
    }
}

void BM_Library_UpperCase_Handler(benchmark::State& state) {
    const Variant args[1] = {Variant("Hello, world")};
    CallLoop(state, Function("UpperCase"), args);
}
BENCHMARK(BM_Library_UpperCase_Handler);

void BM_Library_UpperCase_Direct(benchmark::State& state) {
    const Variant arg("Hello, world");
    for (auto _ : state) {
        // What the handler does around the routine: view the argument, make the result value.
        Variant r(fs_SysUtils::UpperCase(arg.StrView()));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Library_UpperCase_Direct);

void BM_Library_IncMonthDefault_Handler(benchmark::State& state) {
    // The second argument present but unassigned: the handler applies the default 1.
    const Variant args[2] = {Variant::Date(45000.25), Variant::Null()};
    CallLoop(state, Function("IncMonth"), args);
}
BENCHMARK(BM_Library_IncMonthDefault_Handler);

void BM_Library_IncMonth_Direct(benchmark::State& state) {
    const Variant arg = Variant::Date(45000.25);
    for (auto _ : state) {
        Variant r = Variant::Date(fs_SysUtils::IncMonth(arg.Raw().u.f64, 1));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Library_IncMonth_Direct);

void BM_Library_EmptyArgument_Handler(benchmark::State& state) {
    // A required argument unassigned: the routine is not called, the result is Empty.
    const Variant args[2] = {Variant::Null(), Variant(1)};
    CallLoop(state, Function("IncMonth"), args);
}
BENCHMARK(BM_Library_EmptyArgument_Handler);

} // namespace
} // namespace pt
