// Date-time values: a double counting days since 1899-12-30, the fraction being the time of
// day. For negative values the fraction is taken as a magnitude: -1.25 is 1899-12-29 06:00.
// Valid calendar dates run from 0001-01-01 to 9999-12-31.
//
// Every function that reads or writes text takes the format settings explicitly; the value
// conversions pass the process-wide record.
#pragma once

#include "value/FormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pt {

inline constexpr double kMinDateTime = -693593.0; // 0001-01-01 00:00
inline constexpr double kMaxDateTime = 2958466.0; // 10000-01-01 00:00, exclusive
inline constexpr double kMSecsPerDay = 86400000.0;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Hinnant's algorithms; any
// year, no range check).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t daysSince1970, int& year, int& month, int& day);

bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// ---- the date arithmetic core ---------------------------------------------------------------
// Everything that computes with dates goes through the day numbers and the millisecond time
// line below (docs/dates.md): the library modules, the system functions and the host's text
// forms.

inline constexpr int64_t kMSecsPerDayInt = 86400000;
inline constexpr int64_t kMinDayNumber = -693593; // 0001-01-01
inline constexpr int64_t kMaxDayNumber = 2958465; // 9999-12-31
// The time line's ends: 0001-01-01 00:00:00.000 and 9999-12-31 23:59:59.999.
inline constexpr int64_t kMinMSecs = kMinDayNumber * kMSecsPerDayInt;
inline constexpr int64_t kMaxMSecs = (kMaxDayNumber + 1) * kMSecsPerDayInt - 1;

// Day number (days since 1899-12-30) of a proleptic Gregorian date, and back; no range check.
int64_t DayNumberOf(int64_t year, int month, int day);
void DateOfDayNumber(int64_t dayNumber, int& year, int& month, int& day);
// 1 = Monday ... 7 = Sunday.
int IsoDayOfWeekOf(int64_t dayNumber);
// The ISO 8601 week of a day: week-year, week (1..53), day (1 = Monday).
struct TIsoWeek {
    int Year, Week, Day;
};
TIsoWeek IsoWeekOf(int64_t dayNumber);
// Day number of the Monday of week 1 of an ISO week-year (the week holding 4 January).
int64_t IsoWeekOneMonday(int64_t year);
int IsoWeeksInYear(int64_t year); // 52 or 53

// The millisecond time line: a value is the whole count of milliseconds since 1899-12-30 00:00
// (negative before). The calendar day of a value is its integral part, its time of day the
// fraction's magnitude rounded to the nearest millisecond (-1.25 is 1899-12-29 06:00, one
// millisecond after -1.2499999884...). Both directions are exact for every millisecond of
// 0001-01-01 .. 9999-12-31.
// False for NaN, infinities and values outside the calendar range.
bool TryDateTimeToMSecs(double value, int64_t& msecs);
// As above, but raises "'%g' is not a valid date and time" (EConvertError).
int64_t DateTimeToMSecs(double value);
// The value of a point on the time line (any int64; no range check).
double MSecsToDateTime(int64_t msecs);
// As above, but a point outside 0001..9999 raises "'%g' is not a valid date and time".
double CheckedMSecsToDateTime(int64_t msecs);
// Raises "'%g' is not a valid date and time" (EConvertError) for the value.
[[noreturn]] void RaiseInvalidDateTime(double value);
inline int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
// A value read once on the time line: its millisecond, calendar day number, time of day in
// milliseconds (0 .. 86399999) and date. Undecodable values raise
// "'%g' is not a valid date and time".
struct TMoment {
    int64_t Ms, Day, Tod;
    int Y, M, D;
};
TMoment MomentOf(double value);
// The day (at 00:00) and the time of day (on day 0) of a value, split on the time line: a time
// that rounds to midnight belongs to the next day. Undecodable values raise.
double DatePart(double value);
double TimePart(double value);
// A value moved by whole months, the day limited to the target month's length, the time of day
// kept; a result outside 0001..9999 raises "Invalid argument to date encode".
double IncMonths(double value, int64_t months);

// Raise "Invalid argument to date encode" / "Invalid argument to time encode" (EConvertError).
bool TryEncodeDate(int year, int month, int day, double& value);
double EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, double& value);
double EncodeTime(int hour, int minute, int second, int msec);

struct TDateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 7; // 1 = Sunday ... 7 = Saturday
};
// Splits a value (rounded to the millisecond). False for NaN, infinities and values outside
// the calendar range.
bool TryDecodeDateTime(double value, TDateTimeParts& parts);
// As above, but an undecodable value raises "'%g' is not a valid date and time" (EConvertError).
TDateTimeParts DecodeDateTime(double value);
void DecodeDate(double value, int& year, int& month, int& day);
void DecodeTime(double value, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(double value); // 1 = Sunday

// The classic date-time picture: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after
// an hour), y yy yyyy (e like y), h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, / :, and
// quoted text; letters in either case. Other characters are copied.
std::string FormatDateTime(std::string_view format, double value, const TFormatSettings& fs);
std::string DateToStr(double value, const TFormatSettings& fs);     // short date
std::string TimeToStr(double value, const TFormatSettings& fs);     // long time
std::string DateTimeToStr(double value, const TFormatSettings& fs); // time left out at midnight
// The text of a varDate value: the date only when there is no time, the time only on day 0,
// else both.
std::string VarDateToStr(double value, const TFormatSettings& fs);

// Reading text in the regional formats: separators and date order of the settings; a year of
// one or two digits falls in the settings' century window; a first number of three or more
// digits above 31 reads as year-month-day. Errors: "'%s' is not a valid date",
// "'%s' is not a valid time", "'%s' is not a valid date and time" (EConvertError).
bool TryStrToDate(std::string_view text, double& value, const TFormatSettings& fs);
bool TryStrToTime(std::string_view text, double& value, const TFormatSettings& fs);
bool TryStrToDateTime(std::string_view text, double& value, const TFormatSettings& fs);
double StrToDate(std::string_view text, const TFormatSettings& fs);
double StrToTime(std::string_view text, const TFormatSettings& fs);
double StrToDateTime(std::string_view text, const TFormatSettings& fs);
// ISO 8601 "yyyy-mm-dd", optionally followed by "T" or a blank and "hh:nn[:ss[.zzz]]".
bool TryStrToDateTimeISO(std::string_view text, double& value);

// The current local date and time (the fixed moment below while one is set).
double NowDateTime();
// Test hook: while a moment is set, NowDateTime() answers it instead of the clock, so that
// "today" of the date parsers and of the This.../...Now functions is fixed. NaN clears it.
// Tests and the script test driver only; NowUtcDateTime() always reads the clock.
void SetFixedNowForTests(double localDateTime) noexcept;
// The current Greenwich (UTC) date and time.
double NowUtcDateTime();

// The date library's lenient number reader (zone offsets in "GMT+5.5", day counts in "+7"):
// blanks around the text are skipped, then an optional sign, digits with "." or "," as the
// decimal separator (whichever comes first; the locale does not matter) and an optional
// exponent are read; reading stops at the first other character. A text that starts with no
// number yields 0.
double LenientStrToFloat(std::string_view text);

} // namespace pt
