// The lenient date and time readers of fs_ESBPCSDateTime over a table of texts in the three
// orders of parts (day-month-year, month-day-year, year-month-day short date formats) with a
// fixed today, their variations (historic years, cut-off, periods, explicit formats), bad input,
// and the library settings that change formatting.
#include <gtest/gtest.h>

#include "script/library/fs_ESBPCSDateTimeRoutines.h"
#include "script/library/fs_ESBPCSDateTimeSettings.h"
#include "value/FormatSettings.h"
#include "value/fs_datetime.h"
#include "value/fs_errors.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace pt {
namespace {

using namespace fs_ESBPCSDateTime;

// Today is Friday 15 March 2024, 10:30; the format settings are the English defaults with the
// given short date format; the library settings are the defaults. All are restored after.
class ESBText : public ::testing::Test {
protected:
    // Both kinds of settings are saved before anything overwrites them, then reset to their
    // defaults. The fixed clock makes every reading that depends on today give the same result.
    void SetUp() override {
        saved_ = FormatSettings();
        savedLib_ = DateSettings();
        SetFormatSettings(DefaultFormatSettings());
        SetFixedNowForTests(EncodeDate(2024, 3, 15) + EncodeTime(10, 30, 0, 0));
    }
    void TearDown() override {
        // NaN turns the fixed clock off again; TheFixedClockIsToday checks this.
        SetFixedNowForTests(std::numeric_limits<double>::quiet_NaN());
        SetFormatSettings(saved_);
        DateSettings() = savedLib_;
    }
    // Each call starts from the defaults and changes only the short date picture.
    static void UseShortDate(const char* picture) {
        TFormatSettings fs = DefaultFormatSettings();
        fs.ShortDateFormat = picture;
        SetFormatSettings(fs);
    }
    TFormatSettings saved_;
    TESBDateSettings savedLib_;
};

// "YYYY-MM-DD" for a date, the value with its fraction otherwise, "0" for zero, "!" plus the
// message for an error.
template <typename F> std::string Show(F f) {
    // f is called inside the try, so a raised error becomes the text instead of failing the test.
    try {
        const double v = f();
        // Zero is reported before any decoding, so the empty date is not shown as 1899-12-30.
        if (v == 0) return "0";
        int y, m, d;
        DecodeDate(v, y, m, d);
        char buf[64];
        // A whole value shows only the date. Otherwise the fraction is added with four decimals:
        // "+1,5" gives 45366 + 1.5 = 45367.5, shown as "2024-03-16+0.5000".
        if (v == std::floor(v))
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        else
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d+%.4f", y, m, d, v - std::floor(v));
        return buf;
    } catch (const EScriptError& e) {
        // The "!" marks an error and keeps it apart from any date text.
        return "!" + e.className() + ": " + e.message();
    }
}

struct ParseRow {
    const char* Text;
    const char* Dmy; // "!" for "Invalid Date - <text>"
    // The expected result under the "M/d/yyyy" short date format.
    const char* Mdy;
    // The expected result under the "yyyy-MM-dd" short date format.
    const char* Ymd;
};

// clang-format off
const ParseRow kParseTable[] = {
    // Names of months and days; numbers in the order of the format.
    {"5 March 2024",          "2024-03-05", "2024-05-03", "!"},
    {"5-Mar-2024",            "2024-03-05", "2024-05-03", "!"},
    {"5March2024",            "2024-03-05", "2024-05-03", "!"},
    {"March 5, 2024",         "2024-05-03", "2024-03-05", "!"},
    {"Tuesday, 5 March 2024", "2024-03-05", "2024-05-03", "!"},
    {"Tue 5 Mar 2024",        "2024-03-05", "2024-05-03", "!"},
    {"Mon 4 March 2024",      "2024-03-04", "2024-04-03", "!"},
    {"2024 March 5",          "!",          "!",          "2024-03-05"},
    {"September 5 2024",      "2024-05-09", "2024-09-05", "!"},
    {"5-march-24",            "1924-03-05", "1924-05-03", "2005-03-24"},
    {"25 December 99",        "1999-12-25", "!",          "!"},
    {"1 jan 19",              "2019-01-01", "2019-01-01", "2001-01-19"},
    {"JAN 1 2000",            "2000-01-01", "2000-01-01", "!"},
    {"29 feb 2023",           "!",          "!",          "!"},
    {"29 feb 2024",           "2024-02-29", "!",          "!"},
    {"31 apr 2024",           "!",          "!",          "!"},
    {"30 apr 2024",           "2024-04-30", "!",          "!"},
    {"Dec 25",                "!",          "2024-12-25", "2024-12-25"},
    {"25 Dec",                "2024-12-25", "!",          "!"},
    {"May 31",                "!",          "2024-05-31", "2024-05-31"},
    {"June 31",               "!",          "!",          "!"},
    {"MAY 2024",              "!",          "!",          "!"},
    // A lone month name is a lone number: the day of the current month.
    {"January",               "2024-03-01", "2024-03-01", "2024-03-01"},
    {"Jun",                   "2024-03-06", "2024-03-06", "2024-03-06"},
    {"feb",                   "2024-03-02", "2024-03-02", "2024-03-02"},
    // A day name alone leaves nothing: the empty date.
    {"Friday",                "0",          "0",          "0"},
    {"Wednesday",             "0",          "0",          "0"},
    // Short names are found inside longer words.
    {"5 mars 2024",           "!",          "!",          "!"},
    {"Sept 5 2024",           "!",          "!",          "!"},
    {"Xyzzy",                 "!",          "!",          "!"},
    {"x",                     "!",          "!",          "!"},
    // Digits only: 4, 6 and 8 digits are cut into parts.
    {"05032024",              "2024-03-05", "2024-05-03", "!"},
    {"20240305",              "!",          "!",          "2024-03-05"},
    {"19991231",              "!",          "!",          "1999-12-31"},
    {"31121999",              "1999-12-31", "!",          "!"},
    {"12311999",              "!",          "1999-12-31", "!"},
    {"0503",                  "2024-03-05", "2024-05-03", "2024-05-03"},
    {"0229",                  "!",          "2024-02-29", "2024-02-29"},
    {"2902",                  "2024-02-29", "!",          "!"},
    {"050324",                "1924-03-05", "1924-05-03", "2005-03-24"},
    {"311299",                "1999-12-31", "!",          "!"},
    {"991231",                "!",          "!",          "1999-12-31"},
    {"123199",                "!",          "1999-12-31", "!"},
    {"12345",                 "!",          "!",          "!"},
    {"1234567",               "!",          "!",          "!"},
    {"123456789",             "!",          "!",          "!"},
    // One number: the day of the current month and year.
    {"5",                     "2024-03-05", "2024-03-05", "2024-03-05"},
    {"15",                    "2024-03-15", "2024-03-15", "2024-03-15"},
    {"31",                    "2024-03-31", "2024-03-31", "2024-03-31"},
    {"32",                    "!",          "!",          "!"},
    {"0",                     "!",          "!",          "!"},
    // Two numbers: the current year.
    {"5/3",                   "2024-03-05", "2024-05-03", "2024-05-03"},
    {"5.3.",                  "2024-03-05", "2024-05-03", "2024-05-03"},
    {"29/2",                  "2024-02-29", "!",          "!"},
    {"2/29",                  "!",          "2024-02-29", "2024-02-29"},
    {"12/31",                 "!",          "2024-12-31", "2024-12-31"},
    {"31/12",                 "2024-12-31", "!",          "!"},
    {"1/13",                  "!",          "2024-01-13", "2024-01-13"},
    // Three numbers, separators of every kind.
    {"3/5/24",                "1924-05-03", "1924-03-05", "2003-05-24"},
    {"05.03.2024",            "2024-03-05", "2024-05-03", "!"},
    {"5,3,2024",              "2024-03-05", "2024-05-03", "!"},
    {"5 \\ 3 \\ 2024",        "2024-03-05", "2024-05-03", "!"},
    {"5//3//2024",            "2024-03-05", "2024-05-03", "!"},
    {"/5/3/2024/",            "2024-03-05", "2024-05-03", "!"},
    {"  5/3/2024  ",          "2024-03-05", "2024-05-03", "!"},
    {"\t5/3/2024\n",          "2024-03-05", "2024-05-03", "!"},
    {"05 03 2024",            "2024-03-05", "2024-05-03", "!"},
    {"000005/03/2024",        "2024-03-05", "2024-05-03", "!"},
    {"2024-03-05",            "!",          "!",          "2024-03-05"},
    {"2024/3/15",             "!",          "!",          "2024-03-15"},
    {"2000.1.1",              "!",          "!",          "2000-01-01"},
    {"1.1.2000",              "2000-01-01", "2000-01-01", "!"},
    {"15/3/2024",             "2024-03-15", "!",          "!"},
    {"3/15/2024",             "!",          "2024-03-15", "!"},
    {"16/03/2024",            "2024-03-16", "!",          "!"},
    {"5/13/2024",             "!",          "2024-05-13", "!"},
    {"13/5/2024",             "2024-05-13", "!",          "!"},
    {"9999/12/31",            "!",          "!",          "9999-12-31"},
    {"31/12/9999",            "9999-12-31", "!",          "!"},
    {"31/02/2024",            "!",          "!",          "!"},
    {"29/2/2023",             "!",          "!",          "!"},
    {"29/02/00",              "2000-02-29", "!",          "!"},
    {"0/3/2024",              "!",          "!",          "!"},
    {"5/3/10000",             "!",          "!",          "!"},
    {"1/1/100",               "0100-01-01", "0100-01-01", "!"},
    // Two-digit years: 00-19 are 2000-2019, 20-99 are 1920-1999 (also when written 0001).
    {"1/1/19",                "2019-01-01", "2019-01-01", "2001-01-19"},
    {"1/1/20",                "1920-01-01", "1920-01-01", "2001-01-20"},
    {"1/1/99",                "1999-01-01", "1999-01-01", "!"},
    {"1/1/00",                "2000-01-01", "2000-01-01", "!"},
    {"5/3/0",                 "2000-03-05", "2000-05-03", "!"},
    {"1/1/1",                 "2001-01-01", "2001-01-01", "2001-01-01"},
    {"0001/01/01",            "2001-01-01", "2001-01-01", "2001-01-01"},
    // Anything else in a part, or more than three parts.
    {"5/3/2024/1",            "!",          "!",          "!"},
    {"5 3 2024 10:30",        "!",          "!",          "!"},
    {"5a/3/2024",             "!",          "!",          "!"},
    {"5/3/2024x",             "!",          "!",          "!"},
    // Days from today.
    {"+7",                    "2024-03-22", "2024-03-22", "2024-03-22"},
    {"  +  7 ",               "2024-03-22", "2024-03-22", "2024-03-22"},
    {"-1",                    "2024-03-14", "2024-03-14", "2024-03-14"},
    {"+0",                    "2024-03-15", "2024-03-15", "2024-03-15"},
    {"-",                     "2024-03-15", "2024-03-15", "2024-03-15"},
    {"+36500",                "2124-02-20", "2124-02-20", "2124-02-20"},
    {"-36500",                "1924-04-09", "1924-04-09", "1924-04-09"},
    {"+1,5",                  "2024-03-16+0.5000", "2024-03-16+0.5000", "2024-03-16+0.5000"},
    {"+9999999",              "!",          "!",          "!"},
    {"-1e300",                "!",          "!",          "!"},
    // Nothing left.
    {"",                      "0",          "0",          "0"},
    {"   ",                   "0",          "0",          "0"},
    {"//",                    "0",          "0",          "0"},
};
// clang-format on

TEST_F(ESBText, Str2DateReadsTheTableInAllThreeOrders) {
    // Fails the build if the table falls below 100 rows.
    static_assert(std::size(kParseTable) >= 100);
    struct Order {
        const char* Picture;
        // A pointer to a ParseRow member, which picks the column of expected results that belongs
        // to this picture.
        const char* ParseRow::*Column;
    };
    const Order orders[] = {{"dd/MM/yyyy", &ParseRow::Dmy},
                            {"M/d/yyyy", &ParseRow::Mdy},
                            {"yyyy-MM-dd", &ParseRow::Ymd}};
    for (const Order& order : orders) {
        UseShortDate(order.Picture);
        for (const ParseRow& row : kParseTable) {
            // row.*order.Column reads the chosen column of the row.
            std::string expected = row.*order.Column;
            // The error text always quotes the row's text exactly as given.
            if (expected == "!") expected = "!EConvertError: Invalid Date - " + std::string(row.Text);
            // Called with false, so no missing year is moved into the past;
            // MissingYearsAndTwoDigitYears tests that case.
            EXPECT_EQ(Show([&] { return Str2Date(row.Text, false); }), expected)
                << "'" << row.Text << "' in " << order.Picture;
            // The explicit format reads the same way whatever the settings say.
            UseShortDate("yyyy.MM.dd");
            // The settings now hold a different picture, so agreeing with Str2Date shows the
            // explicit format alone decides the order.
            EXPECT_EQ(Show([&] { return StrFormat2Date(row.Text, order.Picture); }), expected)
                << "'" << row.Text << "' as " << order.Picture;
            // Puts the order's picture back before the next row's Str2Date.
            UseShortDate(order.Picture);
        }
    }
}

TEST_F(ESBText, TheOrderComesFromTheFirstPartLetter) {
    struct {
        const char* Picture;
        TDateOrder Order;
    } const cases[] = {
        {"dd/MM/yyyy", TDateOrder::DMY},  {"M/d/yy", TDateOrder::MDY},
        {"yyyy-MM-dd", TDateOrder::YMD},  {"dddd, MMMM d, yyyy", TDateOrder::MDY},
        {"ddd M/d/yyyy", TDateOrder::MDY}, {"dddd d.M.yyyy", TDateOrder::DMY},
        {"ee/MM/dd", TDateOrder::YMD},    {"MMM d yyyy", TDateOrder::MDY},
    };
    // As the cases show, runs of three or four d name the weekday and are passed over. MMM still
    // counts as the month, and e counts as a year letter.
    for (const auto& c : cases) EXPECT_EQ(DateOrderOf(c.Picture), c.Order) << c.Picture;
}

TEST_F(ESBText, MissingYearsAndTwoDigitYears) {
    UseShortDate("dd/MM/yyyy");
    // ImplyHistoric: a day and month after today's are last year's.
    EXPECT_EQ(Show([] { return Str2Date("16/3", true); }), "2023-03-16");
    // Today itself stays in this year.
    EXPECT_EQ(Show([] { return Str2Date("15/3", true); }), "2024-03-15");
    EXPECT_EQ(Show([] { return Str2Date("14/3", true); }), "2024-03-14");
    // December comes after March, so it moves back to 2023 with the flag and stays in 2024 without
    // it.
    EXPECT_EQ(Show([] { return Str2Date("1/12", true); }), "2023-12-01");
    EXPECT_EQ(Show([] { return Str2Date("1/12", false); }), "2024-12-01");
    // With one number, only the day of the current month is given, and it is not moved back even
    // though 20 March is after today.
    EXPECT_EQ(Show([] { return Str2Date("20", true); }), "2024-03-20"); // one number: this month
    // An explicit year is never changed.
    EXPECT_EQ(Show([] { return Str2Date("1/12/2025", true); }), "2025-12-01");
    // A period that begins in July of 2023.
    EXPECT_EQ(Show([] { return Str2Date2("5/3", 2023, 7); }), "2024-03-05");
    EXPECT_EQ(Show([] { return Str2Date2("5/8", 2023, 7); }), "2023-08-05");
    // The period's first month belongs to its first year.
    EXPECT_EQ(Show([] { return Str2Date2("5/7", 2023, 7); }), "2023-07-05");
    // A lone day takes the current month, March, which lies in the period's second year.
    EXPECT_EQ(Show([] { return Str2Date2("5", 2023, 7); }), "2024-03-05");
    // With a period starting in March, March belongs to the first year.
    EXPECT_EQ(Show([] { return Str2Date2("5", 2023, 3); }), "2023-03-05");
    EXPECT_EQ(Show([] { return Str2Date2("5/3/2020", 2023, 7); }), "2020-03-05");
    // A period starting in January 9999 fits within the calendar.
    EXPECT_EQ(Show([] { return Str2Date2("31/12", 9999, 1); }), "9999-12-31");
    // A period starting in July 9999 puts March in year 10000, which the calendar does not have.
    EXPECT_EQ(Show([] { return Str2Date2("5/3", 9999, 7); }), "!EConvertError: Invalid Date - 5/3");
    // Year 0 is outside the calendar as well.
    EXPECT_EQ(Show([] { return Str2Date2("5/3", 0, 1); }), "!EConvertError: Invalid Date - 5/3");
    // The cut-off year of one call.
    EXPECT_EQ(Show([] { return Str2CutOffDate("1/1/20", 1950); }), "2020-01-01");
    EXPECT_EQ(Show([] { return Str2CutOffDate("1/1/49", 1950); }), "2049-01-01");
    EXPECT_EQ(Show([] { return Str2CutOffDate("1/1/50", 1950); }), "1950-01-01");
    // Four-digit years are not affected by the cut-off.
    EXPECT_EQ(Show([] { return Str2CutOffDate("1/1/2020", 2100); }), "2020-01-01");
    // The cut-off year of the settings.
    DateSettings().CutOffYear = 1950;
    EXPECT_EQ(Show([] { return Str2Date("1/1/20", false); }), "2020-01-01");
    EXPECT_EQ(Show([] { return Str2Date("1/1/50", false); }), "1950-01-01");
    // Historic years: the past century unless 20yy is not after this year.
    EXPECT_EQ(Show([] { return Str2HistoricDate("1/1/24", false); }), "2024-01-01");
    EXPECT_EQ(Show([] { return Str2HistoricDate("31/12/24", false); }), "2024-12-31");
    // 2025 is after this year, so 25 becomes 1925.
    EXPECT_EQ(Show([] { return Str2HistoricDate("1/1/25", false); }), "1925-01-01");
    EXPECT_EQ(Show([] { return Str2HistoricDate("1/1/00", false); }), "2000-01-01");
    EXPECT_EQ(Show([] { return Str2HistoricDate("1/1/99", false); }), "1999-01-01");
    // Historic reading also moves a day and month after today into last year when the year is
    // missing.
    EXPECT_EQ(Show([] { return Str2HistoricDate("16/3", true); }), "2023-03-16");
}

TEST_F(ESBText, DefaultsForTextsThatAreNoDate) {
    UseShortDate("dd/MM/yyyy");
    // Texts that reduce to nothing return the default here, although Str2Date gives 0 for them.
    EXPECT_EQ(Str2DateDef("", 7, false), 7);
    EXPECT_EQ(Str2DateDef("  ", 7, false), 7);
    EXPECT_EQ(Str2DateDef("x", 7, false), 7);
    EXPECT_EQ(Str2DateDef("31/02/2024", 7, false), 7);
    EXPECT_EQ(Show([] { return Str2DateDef("5/3/2024", 7, false); }), "2024-03-05");
    EXPECT_EQ(Show([] { return Str2DateDef("16/3", 7, true); }), "2023-03-16");
    // The explicit-format variant also returns the default for empty and unreadable texts. A
    // picture with lower-case mm still reads the month.
    EXPECT_EQ(StrFormat2DateDef("x", "yyyy/mm/dd", 7), 7);
    EXPECT_EQ(StrFormat2DateDef("", "yyyy/mm/dd", 7), 7);
    EXPECT_EQ(Show([] { return StrFormat2DateDef("2024/3/5", "yyyy/mm/dd", 7); }), "2024-03-05");
}

TEST_F(ESBText, BadInputRaisesInvalidDateWithTheOriginalText) {
    UseShortDate("dd/MM/yyyy");
    // A 10,000-digit run, which must be refused as a whole.
    const std::string digits(10000, '7');
    // Impossible dates, words, the long digit run, and stray high bytes placed between, before and
    // after good dates. Each must raise, with the whole text copied unchanged into the message.
    const std::string texts[] = {
        "31/02/2024", "Xyzzy Foo 2024", digits, "5\xff" "3\xfe" "2024", "\xc3", "\xe2\x82",
        "5/3/2024\xff", "\xef\xbb\xbf" "5/3/2024",
    };
    for (const std::string& t : texts) {
        EXPECT_EQ(Show([&] { return Str2Date(t, false); }), "!EConvertError: Invalid Date - " + t)
            << t.substr(0, 20);
        // The Def form turns each of these errors into the default.
        EXPECT_EQ(Str2DateDef(t, 7, false), 7);
    }
    // Texts that reduce to nothing are the empty date, not an error.
    EXPECT_EQ(Str2Date("", false), 0);
    EXPECT_EQ(Str2Date(" \t ", false), 0);
    // A date whose day count leaves the calendar.
    EXPECT_EQ(Show([] { return Str2Date("+1e20", false); }),
              "!EConvertError: Invalid Date - +1e20");
    // DigitStr2Date reads eight digits.
    EXPECT_EQ(Show([] { return DigitStr2Date(" 20240305 "); }), "2024-03-05");
    // Characters after the eight digits are ignored.
    EXPECT_EQ(Show([] { return DigitStr2Date("20240305T1030"); }), "2024-03-05");
    // Too few digits, empty text, separators, 30 February, year 0, letters and high bytes all
    // raise. The message here has no text after it.
    for (const char* t : {"2024035", "", "2024-3-5", "20240230", "00000101", "2024ab05", "\xff\xff\xff\xff\xff\xff\xff\xff"})
        EXPECT_EQ(Show([&] { return DigitStr2Date(t); }), "!EConvertError: Invalid Date") << t;
    // More than eight digits in a row are refused, unlike eight digits followed by other
    // characters.
    EXPECT_EQ(Show([&] { return DigitStr2Date(digits); }), "!EConvertError: Invalid Date");
}

struct TimeRow {
    const char* Text;
    // The time as formatted with "hh:nn:ss.zzz".
    const char* Expected; // "hh:nn:ss.zzz", "!" for "Invalid Time"
};

TEST_F(ESBText, Str2TimeReadsTimes) {
    // Rows worth noting: 24 wraps to 00; a fourth part after a colon is a fraction of a second, so
    // ":5" gives 500 ms. Four and six digits without separators are read as hhmm and hhmmss, while
    // three digits are refused, as is a fourth digit of milliseconds.
    const TimeRow rows[] = {
        {"", "00:00:00.000"},        {"9:05", "09:05:00.000"},        {"09.05", "09:05:00.000"},
        {"0905", "09:05:00.000"},    {"090530", "09:05:30.000"},      {"9:05:30", "09:05:30.000"},
        {"9.05.30", "09:05:30.000"}, {"9:05:30.250", "09:05:30.250"}, {"9:05:30:5", "09:05:30.500"},
        {"9:05:30.25", "09:05:30.250"}, {"9:05:", "09:05:00.000"},    {"9:", "09:00:00.000"},
        {"9", "09:00:00.000"},       {"  9:05  ", "09:05:00.000"},    {"23:59:59.999", "23:59:59.999"},
        {"24:00", "00:00:00.000"},   {"24:30", "00:30:00.000"},       {"2400", "00:00:00.000"},
        {"0:00", "00:00:00.000"},    {"9:05::", "!"},                 {"25:00", "!"},
        {"9:60", "!"},               {"9:05:60", "!"},                {"x", "!"},
        {"930", "!"},                {"12345", "!"},                  {"9:05:30.2500", "!"},
        {"9 :05", "!"},              {"-1:00", "!"},                  {":", "!"},
        {"9:05:30:250:1", "!"},      {"9:05 PM", "!"},                {"\xff:05", "!"},
        {"99999999999999999999:00", "!"},
    };
    for (const TimeRow& row : rows) {
        std::string got;
        try {
            const double v = Str2Time(row.Text);
            // Formatted with the current settings, which the fixture has set to the defaults.
            got = FormatDateTime("hh:nn:ss.zzz", v, FormatSettings());
            // The result must be below 1, with no day part.
            EXPECT_LT(v, 1.0) << row.Text; // the time alone
        } catch (const EScriptError& e) {
            // Any other message is recorded as unexpected, so the comparison below fails and shows
            // it.
            got = e.message() == "Invalid Time" ? "!" : "unexpected: " + e.message();
        }
        EXPECT_EQ(got, row.Expected) << "'" << row.Text << "'";
        // The default is returned both for bad texts and for empty text, although Str2Time reads
        // empty text as midnight. Every other row must match Str2Time exactly.
        const double def = Str2TimeDef(row.Text, 0.75);
        if (std::string(row.Expected) == "!" || row.Text[0] == '\0')
            EXPECT_EQ(def, 0.75) << row.Text;
        else
            EXPECT_EQ(def, Str2Time(row.Text)) << row.Text;
    }
}

TEST_F(ESBText, NamesMatchWholeOrLeadingParts) {
    const TFormatSettings& fs = FormatSettings();
    EXPECT_EQ(MonthName2Month("mar"), 3);
    // March comes before May in the month list, so "Ma" matches March.
    EXPECT_EQ(MonthName2Month("Ma"), 3); // the first name with that start
    EXPECT_EQ(MonthName2Month("SEPT"), 9);
    // Surrounding spaces are trimmed.
    EXPECT_EQ(MonthName2Month(" june "), 6);
    EXPECT_EQ(MonthName2Month("xyz"), 0);
    EXPECT_EQ(MonthName2Month(""), 0);
    // A whole name followed by more letters does not match.
    EXPECT_EQ(MonthName2Month("Marchx"), 0);
    EXPECT_EQ(DayName2DOW("mo"), 2);
    // Day names are numbered from Sunday = 1, and "S" matches Sunday before Saturday.
    EXPECT_EQ(DayName2DOW("S"), 1);
    EXPECT_EQ(DayName2DOW("sa"), 7);
    EXPECT_EQ(DayName2DOW("thursday"), 5);
    EXPECT_EQ(DayName2DOW("\xff"), 0);
    // With false, only a whole name matches, ignoring case; with true, a leading part is enough.
    EXPECT_EQ(MatchName("JANUARY", fs.LongMonthNames, false), 1);
    EXPECT_EQ(MatchName("Janu", fs.LongMonthNames, false), 0);
    EXPECT_EQ(MatchName("Janu", fs.LongMonthNames, true), 1);
    // Whole characters fold, beyond ASCII.
    TFormatSettings de = DefaultFormatSettings();
    // The index starts at 0, so index 2 is March.
    de.LongMonthNames[2] = "M\xc3\xa4rz"; // März
    SetFormatSettings(de);
    // The upper-case text matches the name, so case is folded over whole multibyte characters.
    EXPECT_EQ(MonthName2Month("M\xc3\x84RZ"), 3);
    de.ShortDateFormat = "dd.MM.yyyy";
    SetFormatSettings(de);
    // The folded name is also found inside a full date under a day-month-year picture.
    EXPECT_EQ(Show([] { return Str2Date("5. M\xc3\x84RZ 2024", false); }), "2024-03-05");
}

TEST_F(ESBText, SettingsChangeTheFormatting) {
    // The default short date format puts the month first.
    EXPECT_EQ(Date2Str(0), "12/30/1899");
    EXPECT_EQ(Time2Str(0.5), "12:00");
    DateSettings().BlankZeroDates = true;
    EXPECT_EQ(Date2Str(0), "");
    // Only the day part decides blanking, so 0.25, 06:00 of the zero date, is blank too.
    EXPECT_EQ(Date2Str(0.25), "");
    EXPECT_EQ(DateTime2Str(0), "");
    EXPECT_EQ(Date2LongMonth(0), "");
    EXPECT_EQ(Time2Str(0.25), "6:00"); // a time alone is no date
    EXPECT_EQ(Date2Str(1), "12/31/1899");
    DateSettings().BlankZeroDates = false;
    // The comma operator throws away the text and returns 0.0, so Show can run the call and catch
    // its error. Only the first 15 characters are compared.
    EXPECT_EQ(Show([] { return Date2Str(1e10), 0.0; }).substr(0, 15), "!EConvertError:");
    EXPECT_EQ(Show([] { return Date2FormatStr(std::nan(""), "yyyy"), 0.0; }).substr(0, 15),
              "!EConvertError:");
    // With errors off, every date text is empty for a value that is no date.
    DateSettings().RaiseDateErrors = false;
    EXPECT_EQ(Date2Str(1e10), "");
    EXPECT_EQ(DateTime2Str(std::nan("")), "");
    EXPECT_EQ(Date2FormatStr(-1e9, "yyyy"), "");
    EXPECT_EQ(Date2ShortDOW(1e10), "");
    // Real dates still format: 45366 is the fixture's 15 March 2024.
    EXPECT_EQ(Date2Str(45366), "3/15/2024");
    // The Access and SQL forms are empty for a value that is no date, whatever the settings.
    DateSettings().RaiseDateErrors = true;
    // These two forms ignore RaiseDateErrors.
    EXPECT_EQ(Date2AccessStr(1e10), "");
    EXPECT_EQ(Date2ANSISQLStr(std::nan("")), "");
}

TEST_F(ESBText, TheFixedClockIsToday) {
    // 45366 is the fixture's 15 March 2024; yesterday and tomorrow are one day either side.
    EXPECT_EQ(OptDate(), 45366);
    EXPECT_EQ(ESBToday(), 45366);
    EXPECT_EQ(ESBYesterday(), 45365);
    EXPECT_EQ(ESBTomorrow(), 45367);
    EXPECT_EQ(ThisHr(), 10);
    EXPECT_EQ(ThisMin(), 30);
    // Sunday counts as 1, so Friday is 6.
    EXPECT_EQ(ThisDOW(), 6); // Friday
    // NaN switches back to the machine's clock. Now then differs from the fixed moment, and local
    // time and UTC are less than a day apart.
    SetFixedNowForTests(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NE(NowDateTime(), EncodeDate(2024, 3, 15) + EncodeTime(10, 30, 0, 0));
    EXPECT_LT(std::fabs(NowDateTime() - NowUtcDateTime()), 1.0); // the machine's clock again
}

TEST_F(ESBText, DurationsAsText) {
    EXPECT_EQ(Minutes2HHMM(125, ':'), "2:05");
    EXPECT_EQ(Minutes2HHMM(0, ':'), "0:00");
    // 59.5 minutes rounds to 60, which carries into the hour: "1.00".
    EXPECT_EQ(Minutes2HHMM(59.5, '.'), "1.00");
    // 0.5 rounds to 0.
    EXPECT_EQ(Minutes2HHMM(0.5, ':'), "0:00"); // half to even, as Round
    EXPECT_EQ(Minutes2HHMM(-90, ':'), "-1:30");
    // Hours are not wrapped at 24.
    EXPECT_EQ(Minutes2HHMM(6000, 'h'), "100h00");
    EXPECT_EQ(Seconds2HHMMSS(3725, ':'), "1:02:05");
    // 119.6 seconds rounds to 120, which carries into the minutes.
    EXPECT_EQ(Seconds2HHMMSS(119.6, ':'), "0:02:00");
    EXPECT_EQ(Seconds2HHMMSS(-3725, ':'), "-1:02:05");
    EXPECT_EQ(Seconds2HHMMSS(360000, '-'), "100-00-00");
    // Values with no whole number of minutes or seconds raise EInvalidOp rather than the date
    // error. The comma operator again lets Show catch the error.
    for (double bad : {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(Show([&] { return Minutes2HHMM(bad, ':'), 0.0; }),
                  "!EInvalidOp: Invalid floating point operation");
        EXPECT_EQ(Show([&] { return Seconds2HHMMSS(bad, ':'), 0.0; }),
                  "!EInvalidOp: Invalid floating point operation");
    }
}

} // namespace
} // namespace pt
