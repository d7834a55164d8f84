// Members of native objects from a script: a published property read and write, a property
// served by handlers, a method call and the default property, each 1000 times per run of a
// compiled loop; the same loop with a plain assignment is the baseline to subtract.
#include <benchmark/benchmark.h>

#include "script/front/fs_iilparser.h"
#include "script/runtime/fs_iexpression.h"
#include "script/runtime/fs_iinterpreter.h"
#include "support/ScriptTestClasses.h"

#include <stdexcept>

namespace pt {
namespace {

void Members(benchmark::State& state, const char* body) {
    TfsScript system;
    system.Parent = GlobalUnit();
    for (const char* n : {"Integer", "Longint"}) system.DeclareType(n, fvtInt);
    system.DeclareType("Boolean", fvtBool);
    system.DeclareType("Extended", fvtFloat);
    system.DeclareType("String", fvtString);
    system.DeclareType("Variant", fvtVariant);
    system.DeclareType("Constructor", fvtConstructor);
    test::DeclareTestClasses(system);
    test::TTestThing thing;
    test::TTestNumbers numbers;
    system.DeclareObject("T", &thing);
    system.DeclareObject("N", &numbers);
    TfsScript script;
    script.Parent = &system;
    script.Lines = SplitLines(std::string("var i, x: Integer;\nbegin\n  for i := 1 to 1000 do ") +
                              body + ";\nend.");
    if (!script.Compile()) throw std::runtime_error(script.ErrorText);
    for (auto _ : state) script.Execute();
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_Class_Baseline(benchmark::State& s) {
    Members(s, "x := i");
}
void BM_Class_PropertyRead(benchmark::State& s) {
    Members(s, "x := T.Count");
}
void BM_Class_PropertyWrite(benchmark::State& s) {
    Members(s, "T.Count := i");
}
void BM_Class_HandlerPropertyRead(benchmark::State& s) {
    Members(s, "x := T.Doubled");
}
void BM_Class_MethodCall(benchmark::State& s) {
    Members(s, "x := T.Sum(i, 1)");
}
void BM_Class_DefaultPropertyRead(benchmark::State& s) {
    Members(s, "x := N[3]");
}
void BM_Class_DefaultPropertyWrite(benchmark::State& s) {
    Members(s, "N[3] := i");
}
BENCHMARK(BM_Class_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Class_PropertyRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Class_PropertyWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Class_HandlerPropertyRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Class_MethodCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Class_DefaultPropertyRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Class_DefaultPropertyWrite)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pt
