// One home for the script-loop benchmarks of the library: a compiled PascalScript program that
// declares `vars`, runs `setup` once and then `body` `calls` times, executed once per benchmark
// iteration; items_per_second counts the calls. A program that does not compile skips the
// benchmark with its error (a function that is not registered shows as skipped).
#pragma once

#include "script/runtime/fs_iinterpreter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace pt::bench {

inline void RunScriptLoop(benchmark::State& state, const std::string& vars,
                          const std::string& setup, const std::string& body, int calls) {
    TfsScript script;
    script.Parent = GlobalUnit();
    script.Lines = {"var " + vars, "begin", setup,
                    "  for i := 1 to " + std::to_string(calls) + " do " + body + ";", "end."};
    if (!script.Compile()) {
        state.SkipWithError((script.ErrorLocation + ": " + script.ErrorText).c_str());
        return;
    }
    for (auto _ : state) script.Execute();
    state.SetItemsProcessed(state.iterations() * calls);
}

} // namespace pt::bench
