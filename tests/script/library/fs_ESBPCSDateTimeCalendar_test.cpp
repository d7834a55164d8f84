// The calendar side of fs_ESBPCSDateTime beyond the script tests: the computus against a second,
// independent Easter algorithm; the arithmetic working-day and weekday counts against day-by-day
// stepping under several settings; and bad input (values that are no date, huge amounts and
// counts) raising the documented errors in bounded time.
#include <gtest/gtest.h>

#include "script/library/fs_ESBPCSDateTimeCalendarRoutines.h"
#include "script/library/fs_ESBPCSDateTimeSettings.h"
#include "value/fs_datetime.h"
#include "value/fs_errors.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace pt {
namespace {

using namespace fs_ESBPCSDateTime;

// Unlike the other test file's helper, this one returns "Class: message", so tests here can
// compare whole messages or their first characters.
template <typename F> std::string ErrorOf(F f) {
    try {
        f();
    } catch (const EScriptError& e) {
        return e.className() + ": " + e.message();
    }
    return "no error";
}

// A date's value, with no time of day.
double D(int y, int m, int d) {
    return pt::EncodeDate(y, m, d);
}
// The value of a day number at a time of day (before 1899-12-30 the fraction counts backwards).
double At(int64_t day, int64_t tod = 0) {
    // The day and the time are added as whole milliseconds before conversion. tod should therefore
    // stay within 0 to kMSecsPerDayInt - 1 to remain on the given day.
    return MSecsToDateTime(day * kMSecsPerDayInt + tod);
}
// Six hours in milliseconds: 6 × 3,600,000 = 21,600,000.
constexpr int64_t k0600 = 6 * 3600000;

// Easter Sunday by the anonymous Gregorian algorithm (Meeus/Jones/Butcher), a different
// derivation from the one the library uses.
int64_t ButcherEaster(int y) {
    // a is the year's place in the 19-year cycle, b its century and c the year within the century.
    // For 2024: a = 10, b = 20, c = 24, d = 5, e = 0.
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3;
    // Continuing 2024: f = 1, g = 6, h = (190 + 20 − 5 − 6 + 15) % 30 = 4.
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // Continuing 2024: i = 6, k = 0, l = 40 % 7 = 5 and m = 0, so h + l − 7m + 114 = 123. That
    // gives month = 123 / 31 = 3 and day = 123 % 31 + 1 = 31, which is 31 March 2024.
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    // The date becomes a day number, the unit in which the library's Easter results are compared.
    return DayNumberOf(y, month, day);
}

TEST(ESBCalendar, EasterAgreesWithTheAnonymousGregorianAlgorithm) {
    for (int y = 1; y <= 9999; ++y) {
        const int64_t easter = ButcherEaster(y);
        // The library returns a whole day value, so exact floating-point equality with the day
        // number is expected.
        ASSERT_EQ(GetEasterSunday2(y), static_cast<double>(easter)) << y;
        // Good Friday is always two days before Easter Sunday.
        ASSERT_EQ(GetGoodFriday(static_cast<uint16_t>(y)), static_cast<double>(easter - 2)) << y;
        // Under ISO weekday numbering, 7 is Sunday.
        ASSERT_EQ(IsoDayOfWeekOf(easter), 7) << y;
    }
    // The epact stays in 1..30 and the golden number in 1..19 for any year, also negative ones.
    for (int y : {-100000, -1, 0, 1, 1582, 2024, 65535, INT_MAX, INT_MIN}) {
        // The extremes of int, zero and negative years must all land in range. The library
        // therefore has to reduce them without the sign of % or an overflow pushing a value out.
        EXPECT_GE(GetEpact2(y), 1) << y;
        EXPECT_LE(GetEpact2(y), 30) << y;
        EXPECT_GE(GetGoldenNumber2(y), 1) << y;
        EXPECT_LE(GetGoldenNumber2(y), 19) << y;
    }
}

// ---- working days against day-by-day stepping ---------------------------------------------------

class WorkingDays : public ::testing::Test {
protected:
    // The settings are copied when the fixture is built and put back in TearDown, so the changes
    // each variant makes do not reach later tests.
    TESBDateSettings saved_ = DateSettings();
    void TearDown() override { DateSettings() = saved_; }

    // The reference: each day on its own, holidays from the second Easter algorithm.
    static bool RefWorking(int64_t day) {
        const TESBDateSettings& s = DateSettings();
        // This maps ISO weekdays onto the settings' indices 1..7, with Sunday first: Sunday (ISO
        // 7) gives 7 % 7 + 1 = 1, Monday gives 2 and Saturday gives 7. Index 0 is never read here.
        if (s.NonWorkingDays[IsoDayOfWeekOf(day) % 7 + 1]) return false;
        if (!s.UseHolidays) return true;
        int y, m, d;
        DateOfDayNumber(day, y, m, d);
        const int64_t e = ButcherEaster(y);
        // With holidays in use, Good Friday, Easter Sunday and 25 December are always off. The
        // Saturday and Monday around Easter each depend on their own setting.
        if (day == e - 2 || day == e || (m == 12 && d == 25)) return false;
        if (s.EasterSaturdayIsHoliday && day == e - 1) return false;
        return !(s.EasterMondayIsHoliday && day == e + 1);
    }
    // Counts the working days in the range with both ends included; the result is 0 when b < a.
    static int64_t RefCount(int64_t a, int64_t b) {
        int64_t n = 0;
        for (int64_t day = a; day <= b; ++day) n += RefWorking(day);
        return n;
    }
    // Steps one day at a time and counts only the working days it lands on. The result is the
    // |n|-th working day after day (or before it, for negative n), never day itself. For n = 0 the
    // day is returned unchanged. At least one weekday must be a working day, or the loop never
    // ends.
    static int64_t RefAdd(int64_t day, int n) {
        const int step = n < 0 ? -1 : 1;
        for (int left = std::abs(n); left > 0;) {
            day += step;
            left -= RefWorking(day);
        }
        return day;
    }

    // Settings worth covering: the defaults, no holidays, no Easter Saturday or Monday, a
    // Sunday-only weekend, a Friday-Saturday weekend, and a single working weekday.
    static std::vector<std::function<void(TESBDateSettings&)>> Variants() {
        // Each entry changes only some fields. The test resets the settings to the saved ones
        // before applying the next entry.
        return {
            [](TESBDateSettings&) {},
            [](TESBDateSettings& s) { s.UseHolidays = false; },
            [](TESBDateSettings& s) {
                s.EasterSaturdayIsHoliday = s.EasterMondayIsHoliday = false;
            },
            [](TESBDateSettings& s) {
                // Only index 1, Sunday, is set.
                s.NonWorkingDays = {false, true, false, false, false, false, false, false};
            },
            [](TESBDateSettings& s) {
                // Indices 6 and 7 are Friday and Saturday.
                s.NonWorkingDays = {false, false, false, false, false, false, true, true};
            },
            [](TESBDateSettings& s) {
                // Every weekday except index 2, Monday, is off, which leaves Monday as the single
                // working weekday.
                s.NonWorkingDays = {false, true, false, true, true, true, true, true};
            },
        };
    }
};

TEST_F(WorkingDays, CountsAndStepsAgreeWithSteppingDayByDay) {
    // A fixed seed makes a failing case reproduce on every run.
    std::mt19937 rng(24);
    // The 2000-day margin keeps each start inside the calendar together with the range length and
    // the ±3-day shifts near holidays. It also leaves room for 40 steps under the Monday-only
    // variant, which cover roughly 280 days.
    std::uniform_int_distribution<int64_t> start(kMinDayNumber + 2000, kMaxDayNumber - 2000);
    // Lengths start at −3, so some ranges end before they begin. Such ranges must count 0.
    std::uniform_int_distribution<int64_t> len(-3, 800);
    std::uniform_int_distribution<int> count(-40, 40);
    int variant = 0;
    for (const auto& apply : Variants()) {
        // Without this reset, the changes of earlier variants would pile up.
        DateSettings() = saved_;
        apply(DateSettings());
        for (int i = 0; i < 300; ++i) {
            // Half the starts near Easter or Christmas, where the holidays are.
            int64_t a = start(rng);
            // Odd i moves the start near a holiday: i % 4 == 1 moves it to Easter and i % 4 == 3
            // to Christmas. The offset −3 + i % 7 spreads the start from three days before to
            // three days after.
            if (i % 2) {
                int y, m, d;
                DateOfDayNumber(a, y, m, d);
                a = (i % 4 == 1 ? ButcherEaster(y) : DayNumberOf(y, 12, 25)) - 3 + i % 7;
            }
            const int64_t b = a + len(rng);
            // At 06:00, which the stepping functions keep.
            const double from = At(a, k0600);
            // The range starts at 06:00 and ends at midnight of day b, yet day b still counts.
            // Only the days matter, not the times within them.
            ASSERT_EQ(CountWorkingDays(from, At(b)), std::max<int64_t>(0, RefCount(a, b)))
                << "variant " << variant << " from " << a << " to " << b;
            const int n = count(rng);
            // A count of zero returns the start with its time unchanged. Any other count lands on
            // the reference day with the 06:00 of the start kept.
            ASSERT_EQ(AddWorkingDays(from, n), n == 0 ? from : At(RefAdd(a, n), k0600))
                << "variant " << variant << " from " << a << " by " << n;
            // NextWorkingDay and PrevWorkingDay are single steps, so they must agree with RefAdd
            // for +1 and −1, also when the start is itself a working day.
            ASSERT_EQ(NextWorkingDay(from), At(RefAdd(a, 1), k0600)) << variant << " " << a;
            ASSERT_EQ(PrevWorkingDay(from), At(RefAdd(a, -1), k0600)) << variant << " " << a;
            ASSERT_EQ(IsWorkingDay(from), RefWorking(a)) << variant << " " << a;
        }
        ++variant;
    }
}

// Runs over the default settings, so the count covers the Easter holidays of every year from 1 to
// 9999.
TEST_F(WorkingDays, TheWholeCalendarAnswersAndRoundTrips) {
    const double first = D(1, 1, 1), last = D(9999, 12, 31);
    // The reference visits all of the roughly 3.65 million days one by one.
    const int64_t total = RefCount(kMinDayNumber, kMaxDayNumber);
    EXPECT_EQ(CountWorkingDays(first, last), total);
    EXPECT_EQ(CountWorkingDays(last, first), 0);
    // The last working day of the calendar is reached from the first day in one call.
    const int64_t lastWorking = RefAdd(kMaxDayNumber + 1, -1);
    // AddWorkingDays counts steps past its start. When the first day is itself a working day, the
    // last working day is total − 1 steps away; otherwise it is total steps away.
    const int32_t after = static_cast<int32_t>(total - RefWorking(kMinDayNumber));
    EXPECT_EQ(AddWorkingDays(first, after), At(lastWorking));
    // Going back after − 1 steps stops one working day short of the first. It lands on the first
    // working day after the calendar's first day, whether or not the first day is itself a working
    // day.
    EXPECT_EQ(AddWorkingDays(At(lastWorking), 1 - after), At(RefAdd(kMinDayNumber, 1)));
    // Past the calendar's ends: the date error, whatever the count.
    for (int32_t n : {INT_MAX, static_cast<int32_t>(total), 5})
        EXPECT_EQ(ErrorOf([&] { AddWorkingDays(D(9999, 12, 28), n); }),
                  "EConvertError: Invalid argument to date encode")
            << n;
    // From 3 January of year 1, five working days back, the total and INT_MIN all fall before the
    // first day.
    for (int32_t n : {INT_MIN, -static_cast<int32_t>(total), -5})
        EXPECT_EQ(ErrorOf([&] { AddWorkingDays(D(1, 1, 3), n); }),
                  "EConvertError: Invalid argument to date encode")
            << n;
    // No working day follows the calendar's last day.
    EXPECT_EQ(ErrorOf([&] { NextWorkingDay(D(9999, 12, 31)); }),
              "EConvertError: Invalid argument to date encode");
}

TEST_F(WorkingDays, NoWorkingWeekdayRaisesInsteadOfSearchingForever) {
    // fill also sets index 0, which the weekday mapping never uses.
    DateSettings().NonWorkingDays.fill(true);
    const double d = D(2024, 3, 1);
    // Counting needs no search, so it simply yields 0.
    EXPECT_EQ(CountWorkingDays(d, d + 1000), 0);
    EXPECT_FALSE(IsWorkingDay(d));
    // Zero steps return the start without looking for a working day.
    EXPECT_EQ(AddWorkingDays(d, 0), d);
    // Every call that has to find a working day raises "Invalid Date" instead of looping.
    for (auto f : {std::function<void()>([&] { NextWorkingDay(d); }),
                   std::function<void()>([&] { PrevWorkingDay(d); }),
                   std::function<void()>([&] { AddWorkingDays(d, 3); }),
                   std::function<void()>([&] { AddWorkingDays(d, -3); })})
        EXPECT_EQ(ErrorOf(f), "EConvertError: Invalid Date");
}

TEST(ESBCalendar, WeekdayCountsAgreeWithCountingDays) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> start(kMinDayNumber, kMaxDayNumber - 400);
    std::uniform_int_distribution<int64_t> len(0, 400);
    for (int i = 0; i < 2000; ++i) {
        const int64_t a = start(rng), b = a + len(rng);
        // The weekday in the library's numbering, which starts at Sunday = 1. It cycles through
        // all seven as i grows.
        const uint8_t dow = static_cast<uint8_t>(i % 7 + 1);
        int64_t ref = 0;
        // The same ISO-to-Sunday-first mapping as in RefWorking.
        for (int64_t day = a; day <= b; ++day) ref += IsoDayOfWeekOf(day) % 7 + 1 == dow;
        // The range starts 1 ms into day a and ends 1 ms before day b is over. Both partial end
        // days still count as whole days.
        ASSERT_EQ(DOWsInRange(dow, At(a, 1), At(b, kMSecsPerDayInt - 1)), ref) << a << " " << b;
        // With the ends swapped, the count must be the same, so the order of the arguments does
        // not matter.
        ASSERT_EQ(DOWsInRange(dow, At(b), At(a)), ref) << a << " " << b;
    }
    for (int y : {1, 2023, 2024, 9999})
        for (int m = 1; m <= 12; ++m) {
            int sum = 0;
            // Summed over the seven weekdays, the counts must give the days of the month, for leap
            // and common Februaries alike.
            for (uint8_t dow = 1; dow <= 7; ++dow) sum += DOWsInMonth(dow, m, y);
            EXPECT_EQ(sum, pt::DaysInMonth(y, m));
            // Weekend days and weekdays must split the same total.
            EXPECT_EQ(WeekendDaysInMonth(m, y) + WeekDaysInMonth(m, y), sum);
        }
    // The whole calendar: 3652059 days, 521722 or 521723 of each weekday.
    int64_t all = 0;
    for (uint8_t dow = 1; dow <= 7; ++dow) all += DOWsInRange(dow, D(1, 1, 1), D(9999, 12, 31));
    EXPECT_EQ(all, kMaxDayNumber - kMinDayNumber + 1);
}

// ---- bad input --------------------------------------------------------------------------------

TEST(ESBCalendar, ValuesThatAreNoDateRaise) {
    // kMaxDateTime itself is on the list, so the values accepted must lie below it. kMinDateTime −
    // 1 tests the lower end in the same way.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          1e300,
                          -1e300,
                          kMaxDateTime,
                          kMinDateTime - 1};
    const double ok = D(2024, 3, 1);
    // The bad value goes into each argument position a routine has, with the valid date in the
    // other one.
    const std::vector<std::pair<const char*, std::function<void(double)>>> calls = {
        {"IsLeapYear3", [](double v) { IsLeapYear3(v); }},
        {"GetEasterSunday3", [](double v) { GetEasterSunday3(v); }},
        {"MinutesApart", [&](double v) { MinutesApart(ok, v); }},
        {"TimeApartStr", [&](double v) { TimeApartStr(v, ok); }},
        {"AddMonths", [](double v) { AddMonths(v, 1); }},
        {"AddDays", [](double v) { AddDays(v, 1); }},
        {"AdjustDateYear", [](double v) { AdjustDateYear(v, 2000); }},
        {"DaysApart", [&](double v) { DaysApart(v, ok); }},
        {"AgeAtDate", [&](double v) { AgeAtDate(ok, v); }},
        {"LastBirthday", [&](double v) { LastBirthday(v, ok); }},
        {"YMDApartStr2", [&](double v) { YMDApartStr2(ok, v); }},
        {"Date2WeekNo", [](double v) { Date2WeekNo(v); }},
        {"Date2ISOWeekStr", [](double v) { Date2ISOWeekStr(v); }},
        {"Date2ISOInt", [](double v) { Date2ISOInt(v); }},
        {"SameTime", [&](double v) { SameTime(v, ok); }},
        {"IsWorkingDay", [](double v) { IsWorkingDay(v); }},
        {"CountWorkingDays", [&](double v) { CountWorkingDays(ok, v); }},
        {"AddWorkingDays", [](double v) { AddWorkingDays(v, 1); }},
        {"DOWsInRange", [&](double v) { DOWsInRange(1, ok, v); }},
    };
    // Only the beginning is compared: the class, then a message that opens with a quote. The rest
    // of the message is not checked.
    for (double v : bad)
        for (const auto& [name, call] : calls)
            EXPECT_EQ(ErrorOf([&] { call(v); }).rfind("EConvertError: '", 0), 0u)
                << name << " " << v;
}

TEST(ESBCalendar, AmountsAndCountsThatLeaveTheCalendarRaise) {
    // 31 January, so month adders would also have to clamp the day. These inputs must raise before
    // any such clamping matters.
    const double d = D(2024, 1, 31);
    const double huge[] = {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 1e12};
    for (double n : huge) {
        // The second, minute, hour, day and week adders raise the quoted message for amounts that
        // are no number or leave the calendar.
        for (auto f : {AddSecs, AddMins, AddHrs, AddDays, AddWeeks, AddFortnights, SubtractDays})
            EXPECT_EQ(ErrorOf([&] { f(d, n); }).rfind("EConvertError: '", 0), 0u) << n;
        // The month, quarter, semester and year adders raise the date-encode message instead.
        for (auto f : {AddMonths, AddQuarters, AddSemesters, AddYrs, AddYears, SubtractYrs})
            EXPECT_EQ(ErrorOf([&] { f(d, n); }), "EConvertError: Invalid argument to date encode")
                << n;
    }
    for (int32_t n : {INT_MAX, INT_MIN}) {
        for (auto f :
             {AddCalendarMonths, AddCalendarYears, SubtractCalendarMonths, SubtractCalendarYears})
            EXPECT_EQ(ErrorOf([&] { f(d, n); }), "EConvertError: Invalid argument to date encode")
                << n;
        // Week numbers at the int32 extremes fail when the date is encoded.
        for (auto f : {StartOfWeekNo2, EndOfISOWeekNo2})
            EXPECT_EQ(ErrorOf([&] { f(n, 2024); }),
                      "EConvertError: Invalid argument to date encode")
                << n;
    }
    // The last millisecond of the calendar still moves back; one more forward raises.
    const double last = MSecsToDateTime(kMaxMSecs);
    // 0.001 seconds is exactly one millisecond, which takes the last millisecond out of the
    // calendar.
    EXPECT_EQ(ErrorOf([&] { AddSecs(last, 0.001); }).rfind("EConvertError: '", 0), 0u);
    // Going back one millisecond must be exact to the millisecond, with no loss from rounding
    // seconds.
    EXPECT_EQ(DateTimeToMSecs(SubtractSecs(last, 0.001)), kMaxMSecs - 1);
}

TEST(ESBCalendar, NumbersOutOfRangeRaiseTheirMessages) {
    const std::string dow = "EConvertError: Invalid Day of the Week";
    const std::string month = "EConvertError: Invalid Month";
    EXPECT_EQ(ErrorOf([] { DOWsInMonth(0, 1, 2024); }), dow);
    // When both arguments are out of range, the weekday message wins.
    EXPECT_EQ(ErrorOf([] { DOWsInMonth(8, 13, 2024); }), dow); // the weekday is checked first
    EXPECT_EQ(ErrorOf([] { DOWsInMonth(1, 13, 2024); }), month);
    EXPECT_EQ(ErrorOf([] { WeekendDaysInMonth(0, 2024); }), month);
    EXPECT_EQ(ErrorOf([] { WeekDaysInMonth(13, 2024); }), month);
    EXPECT_EQ(ErrorOf([] { DOWsInRange(255, 1, 2); }), dow);
    EXPECT_EQ(ErrorOf([] { ISODOW2DOW(0); }), dow);
    EXPECT_EQ(ErrorOf([] { DOW2ISODOW(8); }), dow);
    EXPECT_EQ(ErrorOf([] { ISOYWD2Date(2024, 1, 8); }), dow);
    EXPECT_EQ(ErrorOf([] { ISOYWD2Date2(2024, 1, INT_MIN); }), dow);
    EXPECT_EQ(ErrorOf([] { DWY2Date(0, 1, 2024); }), dow);
    EXPECT_EQ(ErrorOf([] { DaysInMonth2(13, 2024); }), month);
    EXPECT_EQ(ErrorOf([] { GetFirstDayOfMonth3(-1, 2024); }), month);
    // A quarter out of range is not reported as a month error; it fails when the date is encoded.
    EXPECT_EQ(ErrorOf([] { GetLastDayofQuarter3(5, 2024); }),
              "EConvertError: Invalid argument to date encode");
    // Easter in year 10000 cannot be encoded.
    EXPECT_EQ(ErrorOf([] { GetEasterSunday2(10000); }),
              "EConvertError: Invalid argument to date encode");
    EXPECT_EQ(ErrorOf([] { AdjustDateYear2(0, 0); }),
              "EConvertError: Invalid argument to date encode");
}

TEST(ESBCalendar, DateTextsFollowTheSettings) {
    const TESBDateSettings saved = DateSettings();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Value 0 is 1899-12-30, as eight ISO digits.
    EXPECT_EQ(Date2ISOStr(0), "18991230");
    // With BlankZeroDates set, the zero date prints as empty.
    DateSettings().BlankZeroDates = true;
    EXPECT_EQ(Date2ISOStr(0), "");
    EXPECT_EQ(Date2ISOWeekEnhStr(0), "");
    // With RaiseDateErrors off, a value that is no date gives an empty text instead of an error.
    DateSettings().RaiseDateErrors = false;
    EXPECT_EQ(Date2ISOWeekStr(nan), "");
    EXPECT_EQ(Date2ISOEnhStr(1e300), "");
    // This test has no fixture, so it restores the settings itself. Because the EXPECTs before it
    // do not stop the test, the restore runs even after a failure. Once restored, the NaN raises
    // again.
    DateSettings() = saved;
    EXPECT_NE(ErrorOf([&] { Date2ISOWeekStr(nan); }), "no error");
    // The most negative millisecond count has a magnitude too.
    EXPECT_EQ(MS2TimeStr(INT64_MIN), "-2562047788015:12:55.808");
    // −61001 ms is 1 minute, 1 second and 1 ms; the sign is placed before the hours.
    EXPECT_EQ(MS2TimeStr(-61001), "-0:01:01.001");
}

} // namespace
} // namespace pt
