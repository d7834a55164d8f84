/*
 * Tests the date and time routines against a serial-day model: the whole part of a value counts
 * days from serial 0, and the fraction is the time of day. The cases cover encoding and decoding,
 * picture formatting with a settings record, parsing text in the regional order and in ISO form,
 * the millisecond time line, ISO weeks, month arithmetic and lenient number reading. ErrorOf turns
 * an EScriptError into its class name and message so the exact error text can be compared. Iso
 * renders a value to the millisecond so expectations stay readable.
 */
#include <gtest/gtest.h>

#include "value/fs_datetime.h"
#include "value/fs_errors.h"

#include <cmath>
#include <limits>
#include <string>

#include <stdlib.h>
#include <time.h>

namespace pt {
namespace {

// Returns an empty string when f does not throw, so comparing against an expected error text also
// fails when no error occurs. Exceptions other than EScriptError propagate.
template <typename F> std::string ErrorOf(F f) {
    try {
        f();
    } catch (const EScriptError& e) {
        return e.className() + ": " + e.message();
    }
    return "";
}

// Always uses the default settings, so the rendering does not depend on the process-wide record.
std::string Iso(double v) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v, DefaultFormatSettings());
}

TEST(DateTime, EncodeDecodeCalendar) {
    const struct {
        int y, m, d;
        // Negative serials count days before day 0, so -1 is the day before it.
        double serial;
        // Numbered 1 for Sunday through 7 for Saturday: serial 0 gives 7, and 1970-01-01, a
        // Thursday, gives 5.
        int dow;
    } cases[] = {
        {1899, 12, 30, 0, 7},    {1900, 1, 1, 2, 2},         {2024, 3, 5, 45356, 3},
        {1, 1, 1, -693593, 2},   {9999, 12, 31, 2958465, 6}, {1899, 12, 29, -1, 6},
        {2000, 2, 29, 36585, 3}, {1970, 1, 1, 25569, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        // Packs the three fields into one number so a mismatch is reported by a single comparison:
        // 2024, 3, 5 becomes 20240305.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.serial;
        EXPECT_EQ(DayOfWeek(c.serial), c.dow) << c.serial;
    }
    // Covers February 29 in a non-leap year and in a century year not divisible by 400, months 0
    // and 13, years outside 1 to 9999, day 0, and a day past the end of its month.
    const int invalid[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
                              {0, 1, 1},     {10000, 1, 1}, {2024, 4, 31}, {2024, 1, 0}};
    for (const auto& c : invalid)
        EXPECT_EQ(ErrorOf([&] { EncodeDate(c[0], c[1], c[2]); }),
                  "EConvertError: Invalid argument to date encode")
            << c[0] << "-" << c[1] << "-" << c[2];
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    // An invalid month yields 0 rather than throwing.
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(DateTime, EncodeDecodeTime) {
    // A time is a fraction of a day: 6 hours is 6/24 = 0.25.
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0, 0), 0.75);
    int h, n, s, ms;
    DecodeTime(EncodeTime(13, 4, 5, 7), h, n, s, ms);
    // Packed as hhnnsszzz: 13, 4, 5, 7 gives 130405007.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 130405007);
    // Each field is one past its largest valid value, plus one negative hour.
    const int invalid[][4] = {
        {24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& c : invalid)
        EXPECT_EQ(ErrorOf([&] { EncodeTime(c[0], c[1], c[2], c[3]); }),
                  "EConvertError: Invalid argument to time encode");
}

TEST(DateTime, DecodingEdges) {
    // -1.25 is day -1 plus a quarter day. Because the fraction is read as a magnitude, it decodes
    // to 06:00 on that day, not to 18:00 on the day before it.
    EXPECT_EQ(Iso(-1.25),
              "1899-12-29 06:00:00.000"); // the fraction of a negative value is a magnitude
    // The fraction is just under a whole day. Rounded to the millisecond it becomes midnight, so
    // the date moves forward to the next day.
    EXPECT_EQ(Iso(45356.99999999999),
              "2024-03-06 00:00:00.000"); // rounding to the millisecond carries
    // The whole part of -0.5 truncates to 0, so the value is noon of day 0.
    EXPECT_EQ(Iso(-0.5), "1899-12-30 12:00:00.000");
    TDateTimeParts p;
    // NaN, infinity, a huge value, and the serials one day below and one day above the calendar
    // range all fail through the return value, not by throwing.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), 1e300, -693594.0, 2958466.0})
        EXPECT_FALSE(TryDecodeDateTime(bad, p)) << bad;
    // The throwing form names the rejected value in its message.
    EXPECT_EQ(ErrorOf([] { DecodeDateTime(1e20); }),
              "EConvertError: '1E20' is not a valid date and time");
    EXPECT_THROW(FormatDateTime("yyyy", std::nan(""), DefaultFormatSettings()), EScriptError);
}

// Expected texts come from the standard Pascal run-time library's FormatDateTime, except
// that other letters are copied as written.
TEST(DateTime, FormatPictures) {
    const TFormatSettings fs = DefaultFormatSettings();
    const double v = EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 7);
    // Each pair holds a picture and the text expected for v. The cases show several rules. An
    // am/pm marker switches to 12-hour hours, and the marker prints in the case of the letters
    // written. m means minutes only right after h, so in "mm:ss" it is the month. Text in either
    // kind of quote is copied, and an unterminated quote copies to the end. An empty picture acts
    // like c.
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 13:04:05.007"},
        {"d/m/y", "5/3/24"},
        {"h:m", "13:4"},
        {"hh:mm am/pm", "01:04 pm"},
        {"h A/P", "1 P"},
        {"h ampm", "1 PM"},
        {"dddd ddd mmmm mmm", "Tuesday Tue March Mar"},
        {"c", "3/5/2024 1:04:05 PM"},
        {"t", "1:04 PM"},
        {"tt", "1:04:05 PM"},
        {"ddddd", "3/5/2024"},
        {"dddddd", "Tuesday, March 5, 2024"},
        {"z zz zzz", "7 007 007"},
        {"yyy y yyyyy", "2024 24 2024"},
        {"e ee eeee", "24 24 2024"},
        {"\"q'x\"'y\"z'", "q'xy\"z"},
        {"m/d h:n:s", "3/5 13:4:5"},
        {"hh:mm:ss", "13:04:05"},
        {"mm:ss", "03:05"},
        {"h:mm x mm", "13:04 x 03"},
        {"Am/pM", "pM"},
        {"AMPM h", "PM 1"},
        {"mmmmm", "March"},
        {"hhh nnn sss", "13 04 05"},
        {"YYYY.MM.DD", "2024.03.05"},
        {"'unterminated", "unterminated"},
        {"", "3/5/2024 1:04:05 PM"},
    };
    for (auto [pic, text] : cases) EXPECT_EQ(FormatDateTime(pic, v, fs), text) << pic;
    const double midnight = EncodeDate(2024, 3, 5);
    // At exactly midnight, c leaves out the time. On day 0 it still shows the date, and hour 0
    // prints as 12 in 12-hour form.
    EXPECT_EQ(FormatDateTime("c", midnight, fs), "3/5/2024");
    EXPECT_EQ(FormatDateTime("hh ampm", midnight, fs), "12 AM");
    const double halfPast = EncodeTime(0, 30, 0, 0);
    EXPECT_EQ(FormatDateTime("c", halfPast, fs), "12/30/1899 12:30:00 AM");
    EXPECT_EQ(FormatDateTime("h:nn am/pm", halfPast, fs), "12:30 am");
}

TEST(DateTime, FormatUsesTheSettings) {
    TFormatSettings fs = DefaultFormatSettings();
    // The '/' and ':' in a picture print as the settings' separators. Names are indexed from 0, so
    // LongMonthNames[2] is the third month and ShortDayNames[2] is Tuesday.
    fs.DateSeparator = '.';
    fs.TimeSeparator = '-';
    fs.LongMonthNames[2] = "M\xc3\xa4rz";
    fs.ShortDayNames[2] = "Di";
    fs.TimePMString = "nachm.";
    const double v = EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 0);
    EXPECT_EQ(FormatDateTime("d/m/yyyy h:nn ddd mmmm ampm", v, fs),
              "5.3.2024 1-04 Di M\xc3\xa4rz nachm.");
    fs.ShortDateFormat = "c"; // a regional picture naming itself must not recurse forever
    EXPECT_NO_THROW(FormatDateTime("c", v, fs));
}

TEST(DateTime, ToStrForms) {
    const TFormatSettings fs = DefaultFormatSettings();
    const double date = EncodeDate(2024, 3, 5), time = EncodeTime(13, 4, 5, 0);
    EXPECT_EQ(DateToStr(date + time, fs), "3/5/2024");
    EXPECT_EQ(TimeToStr(date + time, fs), "1:04:05 PM");
    EXPECT_EQ(DateTimeToStr(date + time, fs), "3/5/2024 1:04:05 PM");
    // DateTimeToStr drops a midnight time but always keeps the date. VarDateToStr below also drops
    // the date when it is day 0.
    EXPECT_EQ(DateTimeToStr(date, fs), "3/5/2024");
    EXPECT_EQ(DateTimeToStr(time, fs), "12/30/1899 1:04:05 PM");
    // The text of a date value: only the time on day 0.
    EXPECT_EQ(VarDateToStr(time, fs), "1:04:05 PM");
    EXPECT_EQ(VarDateToStr(date, fs), "3/5/2024");
    EXPECT_EQ(VarDateToStr(0, fs), "12/30/1899");
    EXPECT_EQ(VarDateToStr(date + time, fs), "3/5/2024 1:04:05 PM");
}

// Reads the year from the clock, so expectations for yearless and two-digit dates follow the
// current year.
int ThisYear() {
    int y, m, d;
    DecodeDate(NowDateTime(), y, m, d);
    return y;
}

TEST(DateTime, ParseTimes) {
    const TFormatSettings fs = DefaultFormatSettings();
    // Hours alone are accepted, as is AM/PM with or without a space. A fraction of a second reads
    // as a decimal, so .5 is 500 ms, and surrounding blanks are ignored.
    const std::pair<const char*, const char*> good[] = {
        {"13:04", "1899-12-30 13:04:00.000"},        {"13", "1899-12-30 13:00:00.000"},
        {"1 PM", "1899-12-30 13:00:00.000"},         {"1:05 pm", "1899-12-30 13:05:00.000"},
        {"12:00 AM", "1899-12-30 00:00:00.000"},     {"12:30 PM", "1899-12-30 12:30:00.000"},
        {"13:04:05.123", "1899-12-30 13:04:05.123"}, {"13:04:05.5", "1899-12-30 13:04:05.500"},
        {"13:4:5", "1899-12-30 13:04:05.000"},       {" 13:04 ", "1899-12-30 13:04:00.000"},
        {"1:05PM", "1899-12-30 13:05:00.000"},
    };
    for (auto [text, iso] : good) {
        double v = -1;
        EXPECT_TRUE(TryStrToTime(text, v, fs)) << text;
        EXPECT_EQ(Iso(v), iso) << text;
    }
    // 13 PM and 0 AM fall outside the 12-hour range. Trailing text, a fourth field and an empty
    // minutes field also fail.
    for (const char* bad :
         {"25:00", "13:60", "", "x", "13:", "13 PM", "0 AM", "1:2:3:4", "13:04 x"}) {
        double v;
        EXPECT_FALSE(TryStrToTime(bad, v, fs)) << bad;
    }
    EXPECT_EQ(ErrorOf([&] { StrToTime("x", fs); }), "EConvertError: 'x' is not a valid time");
}

TEST(DateTime, ParseDatesInTheRegionalOrder) {
    TFormatSettings fs = DefaultFormatSettings();
    // -1 marks a text that must parse but whose value is not checked. A leading four-digit field
    // is taken as the year.
    const std::pair<const char*, double> good[] = {
        {"3/5/2024", 45356},  {"3/5/24", 45356},   {" 3/5/2024 ", 45356},
        {"0003/05/2024", -1}, {"2024/3/5", 45356}, {"12/31/9999", 2958465},
    };
    for (auto [text, serial] : good) {
        double v = 0;
        EXPECT_TRUE(TryStrToDate(text, v, fs)) << text;
        if (serial >= 0) {
            EXPECT_EQ(v, serial) << text;
        }
    }
    for (const char* bad :
         {"13/5/2024", "2/30/2024", "3-5-2024", "3/5/2024x", "", "3", "3/", "3/5/"}) {
        double v;
        EXPECT_FALSE(TryStrToDate(bad, v, fs)) << bad;
    }
    double v;
    // A date without a year takes the current year.
    ASSERT_TRUE(TryStrToDate("3/5", v, fs));
    EXPECT_EQ(v, EncodeDate(ThisYear(), 3, 5));
    fs.TwoDigitYearCenturyWindow = 0; // two digits land in the current century
    ASSERT_TRUE(TryStrToDate("3/5/80", v, fs));
    // ThisYear() / 100 * 100 truncates to the start of the century, and 80 is added to it.
    EXPECT_EQ(v, EncodeDate(ThisYear() / 100 * 100 + 80, 3, 5));

    // The field order comes from ShortDateFormat and the separator from DateSeparator, so both are
    // changed together. Single-digit fields are still accepted under a two-digit picture.
    fs.ShortDateFormat = "dd.mm.yyyy";
    fs.DateSeparator = '.';
    EXPECT_EQ(StrToDate("05.03.2024", fs), 45356);
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.DateSeparator = '-';
    EXPECT_EQ(StrToDate("2024-3-5", fs), 45356);
    EXPECT_EQ(ErrorOf([&] { StrToDate("soon", fs); }), "EConvertError: 'soon' is not a valid date");
}

TEST(DateTime, ParseDateTimes) {
    const TFormatSettings fs = DefaultFormatSettings();
    const std::pair<const char*, const char*> good[] = {
        {"3/5/2024 13:04", "2024-03-05 13:04:00.000"},
        {"3/5/2024", "2024-03-05 00:00:00.000"},
        {"13:04", "1899-12-30 13:04:00.000"},
        {"3/5/2024 1:04:05 PM", "2024-03-05 13:04:05.000"},
    };
    // A date alone gives midnight, and a time alone falls on day 0.
    for (auto [text, iso] : good) EXPECT_EQ(Iso(StrToDateTime(text, fs)), iso) << text;
    EXPECT_EQ(ErrorOf([&] { StrToDateTime("3/5/2024 x", fs); }),
              "EConvertError: '3/5/2024 x' is not a valid date and time");
    // The time of a date before day 0 counts away from zero, as in decoding.
    EXPECT_EQ(StrToDateTime("12/29/1899 6:00", fs), -1.25);

    double v;
    // The ISO form needs a two-digit month and day, a valid day, at least hours and minutes after
    // T, and nothing trailing. .25 seconds reads as 250 ms.
    ASSERT_TRUE(TryStrToDateTimeISO("2024-03-05T13:04:05.25", v));
    EXPECT_EQ(Iso(v), "2024-03-05 13:04:05.250");
    ASSERT_TRUE(TryStrToDateTimeISO("2024-03-05", v));
    EXPECT_EQ(v, 45356);
    for (const char* bad :
         {"2024-3-5", "2024-02-30", "2024-03-05T25:00", "2024-03-05T13", "2024-03-05x"})
        EXPECT_FALSE(TryStrToDateTimeISO(bad, v)) << bad;
}

// The millisecond time line: every millisecond of a day maps to a value and back, on days
// before and after 1899-12-30 and at both ends of the calendar; the value of a negative day
// counts its time of day backwards from the day.
TEST(DateCore, MillisecondTimeLineRoundTrips) {
    // Covers the first and last days of the calendar, days on both sides of 0, and one later day.
    const int64_t days[] = {kMinDayNumber, -693000, -1, 0, 1, 45000, kMaxDayNumber};
    for (int64_t day : days) {
        // A stride of 997 samples many positions across each day without visiting every
        // millisecond.
        for (int64_t ms = 0; ms < kMSecsPerDayInt; ms += 997) {
            const int64_t t = day * kMSecsPerDayInt + ms;
            const double v = MSecsToDateTime(t);
            int64_t back = -1;
            ASSERT_TRUE(TryDateTimeToMSecs(v, back)) << t;
            ASSERT_EQ(back, t) << "day " << day << " ms " << ms;
        }
        // The last millisecond of each day is checked separately, because the stride can step over
        // it.
        const int64_t last = day * kMSecsPerDayInt + kMSecsPerDayInt - 1;
        int64_t back = -1;
        ASSERT_TRUE(TryDateTimeToMSecs(MSecsToDateTime(last), back));
        EXPECT_EQ(back, last) << "23:59:59.999 of day " << day;
    }
    // 21600000 ms is 6 hours, so day -1 plus 6 hours gives -1.25, following the magnitude rule of
    // decoding.
    EXPECT_EQ(MSecsToDateTime(-kMSecsPerDayInt + 21600000), -1.25);
    EXPECT_EQ(Iso(MSecsToDateTime(kMaxMSecs)), "9999-12-31 23:59:59.999");
    EXPECT_EQ(Iso(MSecsToDateTime(kMinMSecs)), "0001-01-01 00:00:00.000");
    // A time of day that rounds up to midnight moves forward, on both sides of day 0.
    int64_t t;
    // Day -1 with a fraction just under a full day rounds to the midnight that ends it, which is t
    // = 0. Likewise 1.9999999999 reaches the start of day 2.
    ASSERT_TRUE(TryDateTimeToMSecs(-1.9999999999, t));
    EXPECT_EQ(t, 0);
    ASSERT_TRUE(TryDateTimeToMSecs(1.9999999999, t));
    EXPECT_EQ(t, 2 * kMSecsPerDayInt);
    ASSERT_TRUE(TryDateTimeToMSecs(-693593.75, t)); // 0001-01-01 18:00
    EXPECT_EQ(t, kMinMSecs + 18 * 3600000);
    // As a double, 2958465.99999999999 rounds to 2958466.0, so it fails like the day after the
    // range.
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), -693594.0, 2958466.0, 2958465.99999999999})
        EXPECT_FALSE(TryDateTimeToMSecs(bad, t)) << bad;
    // One millisecond past the range; the message shows the value as a day count.
    EXPECT_EQ(ErrorOf([] { CheckedMSecsToDateTime(kMaxMSecs + 1); }),
              "EConvertError: '2958466' is not a valid date and time");
}

// ISO weeks against their definition (the week of a day belongs to the year of its Thursday,
// week 1 holds 4 January), for every day of the calendar.
TEST(DateCore, IsoWeeksForEveryDay) {
    // The loop walks every day of the calendar and counts weeks on its own. Every 7 days from
    // weekStart begins a new week, and after a year's last week the new week's Monday must be that
    // year's week-one Monday.
    int64_t weekStart = IsoWeekOneMonday(1); // 0001-01-01 is a Monday
    ASSERT_EQ(weekStart, kMinDayNumber);
    int year = 1, week = 1;
    for (int64_t day = kMinDayNumber; day <= kMaxDayNumber; ++day) {
        if (day - weekStart == 7) {
            weekStart = day;
            if (week == IsoWeeksInYear(year)) {
                ++year;
                week = 1;
                ASSERT_EQ(IsoWeekOneMonday(year), day) << year;
            } else {
                ++week;
            }
        }
        const TIsoWeek w = IsoWeekOf(day);
        ASSERT_EQ(w.Year, year) << day;
        ASSERT_EQ(w.Week, week) << day;
        // Day runs from 1 on Monday to 7 on Sunday.
        ASSERT_EQ(w.Day, static_cast<int>(day - weekStart) + 1) << day;
    }
    EXPECT_EQ(IsoWeeksInYear(2020), 53);
    EXPECT_EQ(IsoWeeksInYear(2021), 52);
    EXPECT_EQ(IsoWeeksInYear(2004), 53);
}

TEST(DateCore, IncMonthsClampsAndKeepsTheTime) {
    // The 31st plus one month clamps to the last day of February, and the 0.75 fraction stays
    // 18:00.
    EXPECT_EQ(Iso(IncMonths(EncodeDate(2021, 1, 31) + 0.75, 1)), "2021-02-28 18:00:00.000");
    EXPECT_EQ(Iso(IncMonths(-1.25, -1)), "1899-11-29 06:00:00.000");
    // -12 * 2024 + 12 months moves back 2023 years, to year 1. That year is not a leap year, so
    // the 29th clamps to the 28th.
    EXPECT_EQ(Iso(IncMonths(EncodeDate(2024, 2, 29), -12 * 2024 + 12)), "0001-02-28 00:00:00.000");
    // The time of day that rounded up into the next day stays with that day.
    EXPECT_EQ(Iso(IncMonths(EncodeDate(2024, 1, 31) - 1e-10, 1)), "2024-02-29 00:00:00.000");
    // Going past the last month of the calendar, or moving by an extreme count, raises the encode
    // error instead of wrapping around.
    EXPECT_EQ(ErrorOf([] { IncMonths(EncodeDate(9999, 12, 1), 1); }),
              "EConvertError: Invalid argument to date encode");
    EXPECT_EQ(ErrorOf([] { IncMonths(0, INT64_MIN); }),
              "EConvertError: Invalid argument to date encode");
}

TEST(DateCore, LenientNumbersTakeEitherDecimalSeparator) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"5.5", 5.5},      {"5,5", 5.5},   {" 10 ", 10}, {"-3", -3},   {"+7", 7},
        {"10 (AEST)", 10}, {"1.5.3", 1.5}, {"2e1", 20},  {"2e", 2},    {"", 0},
        {"x", 0},          {"-", 0},       {".5", 0.5},  {"1e999", 0},
    };
    // Reads a numeric prefix in which either '.' or ',' acts as the decimal point. Reading stops
    // at a second separator or at other text, and a dangling exponent letter is ignored. No
    // digits, or an overflowing value, yields 0.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(LenientStrToFloat(c.text), c.value) << c.text;
}

TEST(DateCore, UtcNowIsTheLocalNowLessTheOffset) {
    // TZ is saved and restored by hand, with tzset after each change so the time functions read it
    // again.
    const char* old = getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    // 5:30 apart, give or take the moment between the two readings.
    EXPECT_NEAR((NowDateTime() - NowUtcDateTime()) * 1440, 330, 1);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
} // namespace pt
