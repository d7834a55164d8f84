// The routines behind fs_DateUtils. Plain C++ over date-time values (double, days since
// 1899-12-30) that compute through the date core of value/fs_datetime.h: the millisecond time
// line, day numbers and ISO weeks. Errors are EScriptError (EConvertError) with the documented
// texts.
#pragma once

#include <cstdint>

namespace pt::fs_DateUtils {

// Parts and validity
double DateOf(double v);
double TimeOf(double v);
bool IsInLeapYear(double v);
bool IsPM(double v);
// The IsValid* checks take every part as uint16_t, so a caller holding signed or wider script
// integers must narrow them before the call; the answer comes back as a bool.
bool IsValidDate(uint16_t y, uint16_t m, uint16_t d);
bool IsValidTime(uint16_t h, uint16_t n, uint16_t s, uint16_t ms);
bool IsValidDateTime(uint16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t n, uint16_t s,
                     uint16_t ms);
// doy is a day of the year; the same year-plus-day pair is taken by EncodeDateDay, StartOfADay2
// and EndOfADay2.
bool IsValidDateDay(uint16_t y, uint16_t doy);
// week and dow name a week of the year and a day within it, the same pair that EncodeDateWeek,
// StartOfAWeek and EndOfAWeek take after the year.
bool IsValidDateWeek(uint16_t y, uint16_t week, uint16_t dow);
bool IsValidDateMonthWeek(uint16_t y, uint16_t m, uint16_t weekOfMonth, uint16_t dow);
// Counts
uint16_t WeeksInYear(double v);
// Throughout, a name with "The" takes a date-time value and its "A" twin takes the year (and
// month) as plain numbers, as WeeksInYear and WeeksInAYear show.
uint16_t WeeksInAYear(uint16_t y);
uint16_t DaysInYear(double v);
uint16_t DaysInAYear(uint16_t y);
uint16_t DaysInMonth(double v);
uint16_t DaysInAMonth(uint16_t y, uint16_t m);
// The current day
double Today();
// Today, Yesterday and Tomorrow take no argument, so their result depends on the clock at the
// moment of the call.
double Yesterday();
double Tomorrow();
bool IsToday(double v);
bool IsSameDay(double v, double basis);
// Decoding
uint16_t YearOf(double v);
uint16_t MonthOf(double v);
uint16_t WeekOf(double v);
uint16_t DayOf(double v);
uint16_t HourOf(double v);
uint16_t MinuteOf(double v);
uint16_t SecondOf(double v);
uint16_t MilliSecondOf(double v);
// Starts and ends
double StartOfTheYear(double v);
double EndOfTheYear(double v);
double StartOfAYear(uint16_t y);
double EndOfAYear(uint16_t y);
double StartOfTheMonth(double v);
double EndOfTheMonth(double v);
double StartOfAMonth(uint16_t y, uint16_t m);
double EndOfAMonth(uint16_t y, uint16_t m);
double StartOfTheWeek(double v);
double EndOfTheWeek(double v);
double StartOfAWeek(uint16_t y, uint16_t week, uint16_t dow);
double EndOfAWeek(uint16_t y, uint16_t week, uint16_t dow);
double StartOfTheDay(double v);
double EndOfTheDay(double v);
double StartOfADay(uint16_t y, uint16_t m, uint16_t d);
double EndOfADay(uint16_t y, uint16_t m, uint16_t d);
// The "2" forms of the day bounds take a year and a day of the year instead of a year, month and
// day.
double StartOfADay2(uint16_t y, uint16_t doy);
double EndOfADay2(uint16_t y, uint16_t doy);
// Positions within larger units
uint16_t MonthOfTheYear(double v);
uint16_t WeekOfTheYear(double v);
uint16_t DayOfTheYear(double v);
// uint16_t is wide enough here: a leap year has 366 × 24 = 8784 hours.
uint16_t HourOfTheYear(double v);
// A leap year has 366 × 1440 = 527040 minutes, past the 65535 that uint16_t holds, hence uint32_t.
uint32_t MinuteOfTheYear(double v);
uint32_t SecondOfTheYear(double v);
// A leap year has 366 × 86400000 = 31622400000 milliseconds, more than uint32_t's 4294967295, so
// this count alone is int64_t.
int64_t MilliSecondOfTheYear(double v);
uint16_t WeekOfTheMonth(double v);
uint16_t DayOfTheMonth(double v);
uint16_t HourOfTheMonth(double v);
// The longest month has 31 × 1440 = 44640 minutes, which still fits uint16_t.
uint16_t MinuteOfTheMonth(double v);
uint32_t SecondOfTheMonth(double v);
// A 31-day month has 2678400000 milliseconds, which still fits uint32_t.
uint32_t MilliSecondOfTheMonth(double v);
uint16_t DayOfTheWeek(double v);
uint16_t HourOfTheWeek(double v);
uint16_t MinuteOfTheWeek(double v);
// A week has 604800 seconds, more than uint16_t can hold.
uint32_t SecondOfTheWeek(double v);
uint32_t MilliSecondOfTheWeek(double v);
uint16_t HourOfTheDay(double v);
uint16_t MinuteOfTheDay(double v);
uint32_t SecondOfTheDay(double v);
uint32_t MilliSecondOfTheDay(double v);
uint16_t MinuteOfTheHour(double v);
uint16_t SecondOfTheHour(double v);
uint32_t MilliSecondOfTheHour(double v);
uint16_t SecondOfTheMinute(double v);
uint32_t MilliSecondOfTheMinute(double v);
uint16_t MilliSecondOfTheSecond(double v);
// Spans and differences
bool WithinPastYears(double now, double then, int32_t n);
bool WithinPastMonths(double now, double then, int32_t n);
bool WithinPastWeeks(double now, double then, int32_t n);
bool WithinPastDays(double now, double then, int32_t n);
// From hours down the span count n is int64_t, while the year to day forms take int32_t.
bool WithinPastHours(double now, double then, int64_t n);
bool WithinPastMinutes(double now, double then, int64_t n);
bool WithinPastSeconds(double now, double then, int64_t n);
bool WithinPastMilliSeconds(double now, double then, int64_t n);
int32_t YearsBetween(double now, double then);
int32_t MonthsBetween(double now, double then);
int32_t WeeksBetween(double now, double then);
int32_t DaysBetween(double now, double then);
// Whole differences from hours down come back as int64_t; years to days come back as int32_t.
int64_t HoursBetween(double now, double then);
int64_t MinutesBetween(double now, double then);
int64_t SecondsBetween(double now, double then);
int64_t MilliSecondsBetween(double now, double then);
// The Span forms return double where the Between forms above return integers.
double YearSpan(double now, double then);
double MonthSpan(double now, double then);
double WeekSpan(double now, double then);
double DaySpan(double now, double then);
double HourSpan(double now, double then);
double MinuteSpan(double now, double then);
double SecondSpan(double now, double then);
double MilliSecondSpan(double now, double then);
// Increments
double IncYear(double v, int32_t n);
// The count is signed: int32_t for years, weeks and days, int64_t from hours down.
double IncWeek(double v, int32_t n);
double IncDay(double v, int32_t n);
double IncHour(double v, int64_t n);
double IncMinute(double v, int64_t n);
double IncSecond(double v, int64_t n);
double IncMilliSecond(double v, int64_t n);
// Encoding and recoding
double EncodeDateTime(uint16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t n, uint16_t s,
                      uint16_t ms);
double EncodeDateWeek(uint16_t y, uint16_t week, uint16_t dow);
double EncodeDateDay(uint16_t y, uint16_t doy);
double EncodeDateMonthWeek(uint16_t y, uint16_t m, uint16_t weekOfMonth, uint16_t dow);
// Each Recode form takes the value first, then the replacement part or parts.
double RecodeYear(double v, uint16_t y);
double RecodeMonth(double v, uint16_t m);
double RecodeDay(double v, uint16_t d);
double RecodeHour(double v, uint16_t h);
double RecodeMinute(double v, uint16_t n);
double RecodeSecond(double v, uint16_t s);
double RecodeMilliSecond(double v, uint16_t ms);
double RecodeDate(double v, uint16_t y, uint16_t m, uint16_t d);
double RecodeTime(double v, uint16_t h, uint16_t n, uint16_t s, uint16_t ms);
double RecodeDateTime(double v, uint16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t n,
                      uint16_t s, uint16_t ms);
// Comparisons
bool SameDateTime(double a, double b);
bool SameDate(double a, double b);
bool SameTime(double a, double b);
// Weekdays in months
uint16_t NthDayOfWeek(double v);
// nth and dow select a weekday occurrence inside the given year and month.
double EncodeDayOfWeekInMonth(uint16_t y, uint16_t m, uint16_t nth, uint16_t dow);
// Julian and Unix dates
double DateTimeToJulianDate(double v);
double JulianDateToDateTime(double jd);
double DateTimeToModifiedJulianDate(double v);
double ModifiedJulianDateToDateTime(double mjd);
// DateTimeToUnix returns a count of seconds as int64_t, and UnixToDateTime takes a count in the
// same unit.
int64_t DateTimeToUnix(double v);
double UnixToDateTime(int64_t seconds);

} // namespace pt::fs_DateUtils
