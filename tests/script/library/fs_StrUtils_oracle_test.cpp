// The StrUtils functions against the standard Pascal run-time library: oracle/strutils_cases.inc
// holds the results Free Pascal gives for the expressions of oracle/strutils_exprs.txt
// (regenerate with "gen_oracle.py strutils_exprs.txt strutils_oracle SysUtils,StrUtils" and
// fpc, see oracle/README.md). Every expression runs as a script call.
#include <gtest/gtest.h>

#include "script/library/OracleRun.h"

#include <cstdio>
#include <map>
#include <string>

namespace pt {
namespace {

const test::OracleCase kCases[] = {
#include "oracle/strutils_cases.inc"
};

// Where this system deliberately gives another result, and why.
const char* const kFirstLetter =
    "the first letter's digit counts as the previous one, so a following letter of the same "
    "digit adds none (P236, L300 as in American Soundex); fpc appends it";
const std::map<std::string, test::OracleDifference> kDifferences = {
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
    const int agree = test::CheckOracle(kCases, kDifferences);
    std::printf("StrUtils oracle: %d of %zu rows agree, %zu differ on purpose\n", agree,
                std::size(kCases), kDifferences.size());
}

} // namespace
} // namespace pt
