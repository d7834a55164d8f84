// fs_DateUtils beyond the script tests: the routines on values that are no date (NaN,
// infinities, outside the calendar) and counts that overflow, and calls from a script that
// allocate nothing.
#include <gtest/gtest.h>

#include "script/library/fs_DateUtilsRoutines.h"
#include "script/runtime/fs_iinterpreter.h"
#include "support/AllocCounter.h"
#include "value/fs_errors.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace pt {
namespace {

using namespace fs_DateUtils;

// Runs f and returns the class name of the EScriptError it throws, or "no error" when f returns
// normally. Only EScriptError is caught, so any other exception leaves ErrorOf and is reported by
// gtest as a failure of the test.
template <typename F> std::string ErrorOf(F f) {
    try {
        f();
    } catch (const EScriptError& e) {
        return e.className();
    }
    return "no error";
}

// Each value must make every listed routine raise EConvertError rather than return a result. Per
// the file's header, these are values that are no date: NaN, both infinities, huge magnitudes, and
// two finite values outside the calendar.
TEST(DateUtils, ValuesThatAreNoDateRaise) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          1e300,
                          -1e300,
                          2958466.0,
                          -693594.0};
    for (double v : bad) {
        // The value is streamed after each expectation so that a failure names the input; the same
        // holds for every check in this loop.
        EXPECT_EQ(ErrorOf([&] { YearOf(v); }), "EConvertError") << v;
        EXPECT_EQ(ErrorOf([&] { WeekOf(v); }), "EConvertError") << v;
        EXPECT_EQ(ErrorOf([&] { DateOf(v); }), "EConvertError") << v;
        EXPECT_EQ(ErrorOf([&] { IncDay(v, 1); }), "EConvertError") << v;
        EXPECT_EQ(ErrorOf([&] { IncMilliSecond(v, 1); }), "EConvertError") << v;
        EXPECT_EQ(ErrorOf([&] { DaysBetween(v, 0); }), "EConvertError") << v;
        EXPECT_EQ(ErrorOf([&] { DateTimeToUnix(v); }), "EConvertError") << v;
        EXPECT_EQ(ErrorOf([&] { DateTimeToJulianDate(v); }), "EConvertError") << v;
        // A Julian date is a day count around 2.4 million, so the two finite out-of-calendar
        // values are ordinary Julian inputs. The guard lets only NaN, the infinities and ±1e300
        // through, since for these !(fabs(v) < 1e7) holds; for 2958466, for example, the
        // comparison is true and the check is skipped.
        if (!(std::fabs(v) < 1e7)) { // a Julian date around 3e6 is a date
            EXPECT_EQ(ErrorOf([&] { JulianDateToDateTime(v); }), "EConvertError") << v;
        }
        EXPECT_EQ(ErrorOf([&] { RecodeYear(v, 2000); }), "EConvertError") << v;
        EXPECT_EQ(ErrorOf([&] { SameDateTime(v, v); }), "EConvertError") << v;
    }
}

TEST(DateUtils, CountsThatLeaveTheCalendarRaise) {
    // 64-bit counts at both extremes and two large positive ones. Counts like these overflow when
    // scaled to milliseconds or added to a day count.
    const int64_t big[] = {INT64_MAX, INT64_MIN, INT64_MAX / 1000, 4'000'000'000'000'000};
    for (int64_t n : big) {
        EXPECT_EQ(ErrorOf([&] { IncHour(45000, n); }), "EConvertError") << n;
        EXPECT_EQ(ErrorOf([&] { IncMinute(45000, n); }), "EConvertError") << n;
        EXPECT_EQ(ErrorOf([&] { IncSecond(45000, n); }), "EConvertError") << n;
        EXPECT_EQ(ErrorOf([&] { IncMilliSecond(45000, n); }), "EConvertError") << n;
        EXPECT_EQ(ErrorOf([&] { UnixToDateTime(n); }), "EConvertError") << n;
    }
    // Days, weeks and years take 32-bit counts, so their extremes are INT32_MAX and INT32_MIN.
    for (int32_t n : {INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(ErrorOf([&] { IncDay(45000, n); }), "EConvertError") << n;
        EXPECT_EQ(ErrorOf([&] { IncWeek(45000, n); }), "EConvertError") << n;
        EXPECT_EQ(ErrorOf([&] { IncYear(45000, n); }), "EConvertError") << n;
    }
    // Right at the ends the counts still work.
    EXPECT_EQ(IncMilliSecond(MilliSecondsBetween(0, -693593) * -1.0 / 86400000, 0), -693593);
    // -693593 is the first day's value, the end named in the comment above; the Unix second count
    // given here must land exactly on it without raising.
    EXPECT_EQ(UnixToDateTime(-62135596800), -693593);
    // At the other end, the largest second converts to a date and back with no change.
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(253402300799)), 253402300799);
}

// Checks that each date call inside a running script adds no heap allocation beyond what a plain
// assignment costs.
TEST(DateUtils, ScriptCallsDoNotAllocate) {
#ifdef PT_UNDER_SANITIZER
    GTEST_SKIP() << "the allocation counter does not run under a sanitizer";
#else
    // Builds a script that runs the statement 100 times in a loop. A single extra allocation per
    // call would therefore show as about 100 more than the baseline.
    auto allocations = [](const std::string& statement) {
        TfsScript script;
        script.Parent = GlobalUnit();
        script.Lines = {"var d, e: TDateTime; w: Word; n: Int64; i: Integer;",
                        "begin",
                        "  d := 45351.5729;",
                        "  for i := 1 to 100 do",
                        "    " + statement + ";",
                        "end."};
        EXPECT_TRUE(script.Compile()) << script.ErrorText;
        // Only the second run is counted, so allocations the script makes once on its first
        // execution stay outside the comparison.
        script.Execute(); // first run
        return test::AllocationsOf([&] { script.Execute(); });
    };
    // Every call below must match this count exactly, not merely stay near it.
    const long baseline = allocations("e := d");
    for (const char* call :
         {"w := YearOf(d)", "w := WeekOf(d)", "e := IncDay(d, 1)",
          "e := EncodeDateTime(2024, 2, 29, 13, 45, 30, 250)", "n := DateTimeToUnix(d)",
          "e := IncMilliSecond(d, 5)", "w := WeekOfTheMonth(d)", "n := MilliSecondsBetween(d, 0)"})
        EXPECT_EQ(allocations(call), baseline) << call;
#endif
}

} // namespace
} // namespace pt
