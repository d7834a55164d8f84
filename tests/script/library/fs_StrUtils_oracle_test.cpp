// The StrUtils functions against the standard Pascal run-time library: oracle/strutils_cases.inc
// holds the results Free Pascal gives for the expressions of oracle/strutils_exprs.txt
// (regenerate with "gen_oracle.py strutils_exprs.txt strutils_oracle SysUtils,StrUtils" and
// fpc, see oracle/README.md). Every expression runs as a script call.
#include <gtest/gtest.h>

#include "script/runtime/fs_iinterpreter.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pt {
namespace {

struct OracleCase {
    const char* Expr;
    const char* Expected;
};

const OracleCase kCases[] = {
#include "oracle/strutils_cases.inc"
};

// Where this system deliberately gives another result, and why.
struct Difference {
    const char* Ours;
    const char* Why;
};
const char* const kFirstLetter =
    "the first letter's digit counts as the previous one, so a following letter of the same "
    "digit adds none (P236, L300 as in American Soundex); fpc appends it";
const std::map<std::string, Difference> kDifferences = {
    {"StuffString('abcdef', 0, 2, 'XY')",
     {"XYbcdef", "start 0 keeps no leading characters and resumes at position 2; fpc's "
                 "unsigned start - 1 wraps"}},
    {"SoundexWord('Pfister')", {"19235", kFirstLetter}},
    {"SoundexWord('Lloyd')", {"14161", kFirstLetter}},
    {"SoundexWord('zzz')", {"31850", kFirstLetter}},
    {"DecodeSoundexWord(SoundexWord('Pfister'))", {"P236", kFirstLetter}},
    {"SoundexProc('Smith', 'Schmidt')", {"True", kFirstLetter}},
    {"SoundexProc('Honeyman', 'Honyman')",
     {"True", "Y is a vowel (digit 0) and separates equal digits; both are H555"}},
};

TEST(StrUtilsOracle, AgreesWithThePascalRunTimeLibrary) {
    std::vector<std::string> out;
    TfsScript script;
    script.Parent = GlobalUnit();
    script.DeclareMethod(
        "procedure Print(v: Variant)",
        TfsHelperCallEvent([&out](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
            out.push_back(f.Param(0).ToStrLoose());
            return Variant();
        }));
    script.Lines = {"begin"};
    for (const OracleCase& c : kCases)
        script.Lines.push_back(std::string("try Print(") + c.Expr +
                               "); except Print('EXC:' + ExceptionClassName); end;");
    script.Lines.push_back("end.");
    ASSERT_TRUE(script.Compile()) << script.ErrorLocation << ": " << script.ErrorText;
    script.Execute();
    ASSERT_EQ(out.size(), std::size(kCases));
    std::set<std::string> used;
    int agree = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const OracleCase& c = kCases[i];
        auto d = kDifferences.find(c.Expr);
        if (d != kDifferences.end()) {
            used.insert(c.Expr);
            EXPECT_EQ(out[i], d->second.Ours)
                << c.Expr << " (differs from fpc: " << d->second.Why << ")";
            EXPECT_NE(out[i], c.Expected) << c.Expr << " no longer differs";
        } else {
            EXPECT_EQ(out[i], c.Expected) << c.Expr;
            agree += out[i] == c.Expected;
        }
    }
    EXPECT_EQ(used.size(), kDifferences.size());
    std::printf("StrUtils oracle: %d of %zu rows agree, %zu differ on purpose\n", agree,
                std::size(kCases), kDifferences.size());
}

} // namespace
} // namespace pt
