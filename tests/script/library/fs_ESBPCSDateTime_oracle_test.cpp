// The functions of fs_ESBPCSDateTime that share their name and behaviour with the Pascal
// run-time library's DateUtils (DaysInMonth, DaysInYear, IsPM, SameDate, SameTime,
// SameDateTime; the ones scripts call, hiding fs_DateUtils'): oracle/esbcal_cases.inc holds the
// results Free Pascal gives for oracle/esbcal_exprs.txt (regenerate with "gen_oracle.py
// esbcal_exprs.txt esbcal_oracle SysUtils,DateUtils" and fpc, see oracle/README.md).
#include <gtest/gtest.h>

#include "script/library/OracleRun.h"

#include <cstdio>
#include <map>
#include <string>

namespace pt {
namespace {

const test::OracleCase kCases[] = {
#include "oracle/esbcal_cases.inc"
};

TEST(ESBCalendarOracle, AgreesWithThePascalRunTimeLibrary) {
    const int agree = test::CheckOracle(kCases, {});
    EXPECT_EQ(agree, static_cast<int>(std::size(kCases)));
}

} // namespace
} // namespace pt
