// String lists from a script: adding N strings to an unsorted and a sorted list, IndexOf in a
// sorted list of N and Values[] lookups in a list of N name=value entries. Each runs at N =
// 1,000 and 10,000 with the complexity fit, so that quadratic behaviour shows as a growth of
// the per-item time by ten between the two sizes.
#include <benchmark/benchmark.h>

#include "script/front/fs_iilparser.h"
#include "script/runtime/fs_iinterpreter.h"

#include <stdexcept>
#include <string>

namespace pt {
namespace {

// Keys in a scattered order, so that a sorted add lands anywhere in the list.
constexpr const char* kKey = "IntToStr((i * 7919) mod N)";

class ListScript {
public:
    ListScript(int n, const std::string& setup, const std::string& work) {
        system.Parent = GlobalUnit();
        system.DeclareConst("N", "Integer", Variant(static_cast<int32_t>(n)));
        prepare.Parent = &system;
        prepare.Lines =
            SplitLines("var i: Integer;\nbegin\n  Lst := TStringList.Create;\n" + setup + "\nend.");
        system.DeclareVariable("Lst", "TStringList", Variant(0));
        run.Parent = &system;
        run.Lines = SplitLines("var i: Integer; s: String;\nbegin\n" + work + "\nend.");
        if (!prepare.Compile()) throw std::runtime_error(prepare.ErrorText);
        if (!run.Compile()) throw std::runtime_error(run.ErrorText);
    }
    TfsScript system;
    TfsScript prepare;
    TfsScript run;
};

void Adds(benchmark::State& state, bool sorted) {
    const int n = static_cast<int>(state.range(0));
    ListScript s(n, "",
                 std::string("  Lst.Clear;\n  Lst.Sorted := ") + (sorted ? "True" : "False") +
                     ";\n  for i := 0 to N - 1 do Lst.Add(" + kKey + ");");
    s.prepare.Execute();
    for (auto _ : state) s.run.Execute();
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

void BM_StringList_AddUnsorted(benchmark::State& state) {
    Adds(state, false);
}
BENCHMARK(BM_StringList_AddUnsorted)->Arg(1000)->Arg(10000)->Complexity();

void BM_StringList_AddSorted(benchmark::State& state) {
    Adds(state, true);
}
BENCHMARK(BM_StringList_AddSorted)->Arg(1000)->Arg(10000)->Complexity();

// N lookups, each in a list of N entries.
void Lookups(benchmark::State& state, const std::string& setup, const std::string& lookup) {
    const int n = static_cast<int>(state.range(0));
    ListScript s(n, setup, "  for i := 0 to N - 1 do s := " + lookup + ";");
    s.prepare.Execute();
    for (auto _ : state) s.run.Execute();
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

void BM_StringList_IndexOfSorted(benchmark::State& state) {
    Lookups(state,
            std::string("  Lst.Sorted := True;\n  for i := 0 to N - 1 do Lst.Add(") + kKey + ");",
            std::string("IntToStr(Lst.IndexOf(") + kKey + "))");
}
BENCHMARK(BM_StringList_IndexOfSorted)->Arg(1000)->Arg(10000)->Complexity();

// Values[] searches the names one after the other: linear per lookup, so N lookups in N
// entries grow with N squared; the fit shows it is no worse than that.
void BM_StringList_Values(benchmark::State& state) {
    Lookups(state,
            std::string("  for i := 0 to N - 1 do Lst.Add('k' + ") + kKey +
                " + '=' + IntToStr(i));",
            std::string("Lst.Values['k' + ") + kKey + "]");
}
BENCHMARK(BM_StringList_Values)->Arg(1000)->Arg(10000)->Complexity();

} // namespace
} // namespace pt
