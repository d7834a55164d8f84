// Strings functions called from a script: ns per call of StrToFloatSafe, AnsiReplaceText over a
// 1 KB text, SoundexWord and PosEx in a compiled loop (items/s gives the rate), and single calls
// on 1 MB texts (AnsiReplaceStr, StrStringToEscaped, AnsiReplaceText) whose time grows linearly
// with the text (the /1, /2, /4 forms take 1, 2 and 4 MB).
#include <benchmark/benchmark.h>

#include "script/front/fs_iilparser.h"
#include "ScriptLoop.h"

#include <stdexcept>
#include <string>

namespace pt {
namespace {

void RunLoop(benchmark::State& state, const std::string& setup, const std::string& body,
             int calls) {
    bench::RunScriptLoop(state, "i, n: Integer; s, r: string; x: Extended; w: Word;", setup,
                         body, calls);
}

void BM_LibraryStrings_StrToFloatSafe(benchmark::State& state) {
    RunLoop(state, "s := '-(1,234.5)';", "x := StrToFloatSafe(s)", 10000);
}
BENCHMARK(BM_LibraryStrings_StrToFloatSafe)->Unit(benchmark::kMicrosecond);

void BM_LibraryStrings_AnsiReplaceText1K(benchmark::State& state) {
    RunLoop(state, "s := DupeString('Lorem ipsum DOLOR sit amet, ', 37);",
            "r := AnsiReplaceText(s, 'dolor', 'pain')", 1000);
}
BENCHMARK(BM_LibraryStrings_AnsiReplaceText1K)->Unit(benchmark::kMicrosecond);

void BM_LibraryStrings_SoundexWord(benchmark::State& state) {
    RunLoop(state, "s := 'Washington';", "w := SoundexWord(s)", 10000);
}
BENCHMARK(BM_LibraryStrings_SoundexWord)->Unit(benchmark::kMicrosecond);

void BM_LibraryStrings_PosEx(benchmark::State& state) {
    RunLoop(state, "s := DupeString('abcdefgh', 8) + 'needle';", "n := PosEx('needle', s, 10)",
            10000);
}
BENCHMARK(BM_LibraryStrings_PosEx)->Unit(benchmark::kMicrosecond);

// One call on a text of state.range(0) MB.
void LongText(benchmark::State& state, const char* call) {
    RunLoop(state,
            "s := DupeString('ab\"c' + Chr(9) + 'd', " + std::to_string(state.range(0) * 209716) +
                ");",
            call, 1);
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1048576);
}
void BM_LibraryStrings_AnsiReplaceStrMB(benchmark::State& state) {
    LongText(state, "r := AnsiReplaceStr(s, 'c', 'xyz')");
}
BENCHMARK(BM_LibraryStrings_AnsiReplaceStrMB)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);
void BM_LibraryStrings_StrStringToEscapedMB(benchmark::State& state) {
    LongText(state, "r := StrStringToEscaped(s)");
}
BENCHMARK(BM_LibraryStrings_StrStringToEscapedMB)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);
void BM_LibraryStrings_AnsiReplaceTextMB(benchmark::State& state) {
    LongText(state, "r := AnsiReplaceText(s, 'C', 'xyz')");
}
BENCHMARK(BM_LibraryStrings_AnsiReplaceTextMB)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pt
