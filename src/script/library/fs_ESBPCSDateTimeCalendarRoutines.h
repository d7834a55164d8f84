// The calendar side of fs_ESBPCSDateTime: the computus, calendar arithmetic with clamping of
// days, months and quarters, differences, ages, Sunday-based ("DOW") and ISO 8601 weeks, tests
// of dates, working days and weekday counts. Values are date-time doubles read on the
// millisecond time line of the date core (value/fs_datetime.h); an undecodable value (NaN,
// outside 0001..9999) raises "'%g' is not a valid date and time", a result outside the calendar
// the same or "Invalid argument to date encode".
//
// Suffixes: for the year-based families the plain form takes a Word year, "2" an Integer year
// and "3" a date-time; for the month-based families the plain form takes a date-time, "2" Word
// (or Byte) numbers and "3" Integer numbers; for the week-number families and AdjustDateYear the
// plain form takes Word numbers and "2" Integer numbers. Opt forms give Integer results. This...
// and ...Now forms work on the current local date and time.
#pragma once

#include "value/fs_datetime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pt::fs_ESBPCSDateTime {

// ---- the calendar and the computus ----------------------------------------------------------
bool IsLeapYear(uint16_t year);
// IsLeapYear2 takes an Integer year, so it accepts values that a Word cannot hold, such as
// negative years. The date-time form below reads the year from the date instead.
bool IsLeapYear2(int32_t year);
bool IsLeapYear3(double dt);
int32_t GetGoldenNumber(uint16_t year);
int32_t GetGoldenNumber2(int32_t year);
int32_t GetGoldenNumber3(double dt);
int32_t GetEpact(uint16_t year);
int32_t GetEpact2(int32_t year);
int32_t GetEpact3(double dt);
// GetEasterSunday returns a date-time double, not day and month numbers, so its result can go
// straight into the arithmetic and test routines in this header without being encoded again.
double GetEasterSunday(uint16_t year);
double GetEasterSunday2(int32_t year);
double GetEasterSunday3(double dt);
double GetGoodFriday(uint16_t year);
double GetGoodFriday2(int32_t year);
double GetGoodFriday3(double dt);
double GetChristmasDay(uint16_t year);
double GetChristmasDay2(int32_t year);
double GetChristmasDay3(double dt);
double GetFirstDayOfYear(uint16_t year);
double GetFirstDayOfYear2(int32_t year);
double GetFirstDayOfYear3(double dt);
double GetLastDayOfYear(uint16_t year);
double GetLastDayOfYear2(int32_t year);
double GetLastDayOfYear3(double dt);
double GetFirstSundayOfYear(uint16_t year);
double GetFirstSundayOfYear2(int32_t year);
double GetFirstSundayOfYear3(double dt);

// ---- time apart -----------------------------------------------------------------------------
int32_t MinutesApart(double dt1, double dt2);
double TimeApartInDays(double dt1, double dt2);
double TimeApartInWeeks(double dt1, double dt2);
double TimeApartInFortnights(double dt1, double dt2);
double TimeApartInHrs(double dt1, double dt2);
// TimeApartInMins returns a fractional double, while MinutesApart above returns a whole int32_t
// count for the same pair of dates.
double TimeApartInMins(double dt1, double dt2);
double TimeApartInSecs(double dt1, double dt2);
std::string TimeApartStr(double dt1, double dt2);
// MS2TimeStr is the only routine here that takes a raw int64_t millisecond count. Every other
// routine takes a date-time double or calendar numbers.
std::string MS2TimeStr(int64_t ms);
std::string GetDateTimeStamp();

// ---- arithmetic -----------------------------------------------------------------------------
double AdjustDateYear(double dt, uint16_t year);
// The date comes first and the new year second, the same order as AdjustDateYear; only the type of
// the year differs.
double AdjustDateYear2(double dt, int32_t year);
double AddSecs(double dt, double secs);
double AddMins(double dt, double mins);
double AddHrs(double dt, double hrs);
double AddDays(double dt, double days);
double AddWeeks(double dt, double weeks);
double AddFortnights(double dt, double fortnights);
double AddMonths(double dt, double months);
// AddCalendarMonths and AddCalendarYears take whole int32_t counts, while AddMonths and AddYears
// take doubles. The subtract family below keeps the same split.
double AddCalendarMonths(double dt, int32_t months);
double AddQuarters(double dt, double qtrs);
double AddSemesters(double dt, double sems);
double AddYrs(double dt, double yrs);
double AddYears(double dt, double yrs);
double AddCalendarYears(double dt, int32_t yrs);
double SubtractSecs(double dt, double secs);
double SubtractMins(double dt, double mins);
double SubtractHrs(double dt, double hrs);
double SubtractDays(double dt, double days);
double SubtractWeeks(double dt, double weeks);
double SubtractFortnights(double dt, double fortnights);
double SubtractMonths(double dt, double months);
double SubtractCalendarMonths(double dt, int32_t months);
double SubtractYears(double dt, double yrs);
double SubtractCalendarYears(double dt, int32_t yrs);
double SubtractQuarters(double dt, double qtrs);
double SubtractSemesters(double dt, double sems);
double SubtractYrs(double dt, double yrs);

// ---- months and quarters --------------------------------------------------------------------
double GetLastDayOfMonth(double dt);
// In both two-number forms the month comes before the year: Word numbers in the 2 form and Integer
// numbers in the 3 form.
double GetLastDayOfMonth2(uint16_t month, uint16_t year);
double GetLastDayOfMonth3(int32_t month, int32_t year);
double GetFirstDayOfMonth(double dt);
double GetFirstDayOfMonth2(uint16_t month, uint16_t year);
double GetFirstDayOfMonth3(int32_t month, int32_t year);
double StartOfWeek(double dt);
double EndOfWeek(double dt);
bool DatesInSameMonth(double dt1, double dt2);
bool DatesInSameYear(double dt1, double dt2);
bool DatesInSameMonthYear(double dt1, double dt2);

// ---- differences ----------------------------------------------------------------------------
int32_t DaysApart(double dt1, double dt2);
// ExactWeeksApart returns a double, while WeeksApart and CalendarWeeksApart return whole int32_t
// counts.
double ExactWeeksApart(double dt1, double dt2);
int32_t WeeksApart(double dt1, double dt2);
int32_t CalendarWeeksApart(double dt1, double dt2);
int32_t CalendarMonthsApart(double dt1, double dt2);
int32_t CalendarYearsApart(double dt1, double dt2);

// ---- lengths and positions ------------------------------------------------------------------
uint8_t DaysInMonth(double dt);
// The arguments are month and then year. Month lengths fit in uint8_t and year lengths, in
// DaysInYear, fit in uint16_t.
uint8_t DaysInMonth2(uint16_t month, uint16_t year);
uint8_t DaysInMonth3(int32_t month, int32_t year);
uint8_t DaysInThisMonth();
uint8_t DaysLeftInMonth(double dt);
uint8_t DaysLeftInThisMonth();
uint16_t DaysInYear(double dt);
uint16_t DaysInYear2(uint16_t year);
uint16_t DaysInYear3(int32_t year);
uint16_t DayOfYear(double dt);
// OptDayOfYear gives the same day position as DayOfYear but as an int32_t instead of a uint16_t.
// The other Opt forms in this section follow the same pattern.
int32_t OptDayOfYear(double dt);
uint16_t ThisDayOfYear();
int32_t OptThisDayOfYear();
uint16_t DaysLeftInYear(double dt);
int32_t OptDaysLeftInYear(double dt);
uint16_t DaysLeftInThisYear();
int32_t OptDaysLeftInThisYear();
uint8_t WhichSemester(double dt);
uint8_t WhichQuarter(double dt);
double GetFirstDayOfQuarter(double dt);
// The quarter number comes first and the year second. The quarter is a uint8_t in the 2 form and
// an int32_t in the 3 form.
double GetFirstDayofQuarter2(uint8_t qtr, uint16_t year);
double GetFirstDayofQuarter3(int32_t qtr, int32_t year);
double GetLastDayOfQuarter(double dt);
double GetLastDayofQuarter2(uint8_t qtr, uint16_t year);
double GetLastDayofQuarter3(int32_t qtr, int32_t year);

// ---- ages -----------------------------------------------------------------------------------
int32_t AgeAtDate(double dob, double dt);
int32_t AgeNow(double dob);
// AgeAtDate, AgeAtDateInMonths and AgeAtDateInWeeks all take the date of birth first and the
// reference date second.
int32_t AgeAtDateInMonths(double dob, double dt);
int32_t AgeNowInMonths(double dob);
int32_t AgeAtDateInWeeks(double dob, double dt);
int32_t AgeNowInWeeks(double dob);
// LastBirthday reverses the age order: the reference date comes first and the date of birth
// second.
double LastBirthday(double dt, double dob);
// YMDApartStr takes the labels for years, months and days from the caller, whereas YMDApartStr2
// takes no labels at all.
std::string YMDApartStr(double dt1, double dt2, std::string_view yearsStr,
                        std::string_view monthsStr, std::string_view daysStr);
std::string YMDApartStr2(double dt1, double dt2);

// ---- Sunday-based weeks ---------------------------------------------------------------------
int32_t Date2WeekNo(double dt);
bool DatesInSameWeekNo(double dt1, double dt2);
int32_t WeekNosApart(double dt1, double dt2);
int32_t ThisWeekNo();
// The week number comes first and the year second; both are Word in the plain form and Integer in
// the 2 form.
double StartOfWeekNo(uint16_t weekNo, uint16_t year);
double StartOfWeekNo2(int32_t weekNo, int32_t year);
double EndOfWeekNo(uint16_t weekNo, uint16_t year);
double EndOfWeekNo2(int32_t weekNo, int32_t year);
// DWY2Date takes the day of week, then the week number, then the year. This is the reverse of
// ISOYWD2Date, which takes the year first.
double DWY2Date(uint16_t dow, uint16_t weekNo, uint16_t year);
double DWY2Date2(int32_t dow, int32_t weekNo, int32_t year);

// ---- ISO 8601 weeks -------------------------------------------------------------------------
int32_t ISODayOfWeek(double dt);
int32_t ThisISODOW();
// ISODOW2DOW and DOW2ISODOW convert single uint8_t day numbers between ISO numbering and DOW
// numbering. IsDow does the same mapping inline rather than calling either of them.
uint8_t ISODOW2DOW(uint8_t isoDow);
uint8_t DOW2ISODOW(uint8_t dow);
int32_t ISOWeeksInYear(uint16_t year);
int32_t ISOWeeksInYear2(int32_t year);
int32_t ISOWeeksInYear3(double dt);
double GetFirstMondayOfYear(uint16_t year);
double GetFirstMondayOfYear2(int32_t year);
double GetFirstMondayOfYear3(double dt);
double StartOfISOWeek(double dt);
double EndOfISOWeek(double dt);
std::string Date2ISOWeekStr(double dt);
std::string Date2ISOWeekEnhStr(double dt);
std::string Date2ISOWeekOnlyStr(double dt);
std::string Date2ISOWeekOnlyEnhStr(double dt);
std::string Date2ISOStr(double dt);
std::string Date2ISOEnhStr(double dt);
uint32_t Date2ISOInt(double dt);
bool DatesInSameISOWeekNo(double dt1, double dt2);
// ISOWeekNosApart returns an int64_t, whereas WeekNosApart and ISOWeeksApart return int32_t.
int64_t ISOWeekNosApart(double dt1, double dt2);
double StartOfISOWeekNo(uint16_t weekNo, uint16_t year);
double StartOfISOWeekNo2(int32_t weekNo, int32_t year);
double EndOfISOWeekNo(uint16_t weekNo, uint16_t year);
double EndOfISOWeekNo2(int32_t weekNo, int32_t year);
// The year comes first, then the week and the day. Only the year is a Word in the plain form; the
// week and the day are Integer in both forms.
double ISOYWD2Date(uint16_t year, int32_t weekNo, int32_t dow);
double ISOYWD2Date2(int32_t year, int32_t weekNo, int32_t dow);
int32_t ISOWeeksApart(double dt1, double dt2);

// ---- tests ----------------------------------------------------------------------------------
bool SameDate(double dt1, double dt2);
bool SameTime(double dt1, double dt2);
bool SameDateTime(double dt1, double dt2);
bool NotSameDate(double dt1, double dt2);
bool NotSameTime(double dt1, double dt2);
bool NotSameDateTime(double dt1, double dt2);
// The month tests, IsJanuary ... IsDecember and their Now forms.
template <int Month> bool IsMonth(double dt) {
    // Compares the M field from MomentOf directly with the template argument, so Month must use
    // the same numbering that MomentOf stores in M. No range check is made, so a Month outside
    // that numbering simply never matches.
    return MomentOf(dt).M == Month;
}
template <int Month> bool IsMonthNow() {
    // Each call reads NowDateTime afresh. Two Now tests made one after the other can therefore
    // straddle a month boundary and disagree.
    return IsMonth<Month>(NowDateTime());
}
// The weekday tests by DOW number, IsSunday (1) ... IsSaturday (7), and their Now forms.
template <int Dow> bool IsDow(double dt) {
    // Maps the ISO weekday of the day count (Monday 1 ... Sunday 7) to DOW numbering. For example,
    // Sunday gives 7 % 7 + 1 = 1, Monday gives 1 % 7 + 1 = 2 and Saturday gives 6 % 7 + 1 = 7. Dow
    // must therefore lie in 1..7, and any other value always gives false. The time of day plays no
    // part.
    return IsoDayOfWeekOf(MomentOf(dt).Day) % 7 + 1 == Dow;
}
template <int Dow> bool IsDowNow() {
    // As with IsMonthNow, the current date and time is read once per call, so consecutive calls
    // that span midnight test different days.
    return IsDow<Dow>(NowDateTime());
}
bool IsAM(double dt);
bool IsAMNow();
bool IsPM(double dt);
bool IsPMNow();
bool IsNoon(double dt);
bool IsNoonNow();
bool IsMidnight(double dt);
bool IsMidnightNow();
bool IsWeekend(double dt);
bool IsWeekendNow();
bool IsWeekday(double dt);
bool IsWeekdayNow();
bool IsValidShortMonth(std::string_view name);
bool IsValidLongMonth(std::string_view name);
bool IsValidShortDOW(std::string_view name);
bool IsValidLongDOW(std::string_view name);
bool IsFirstDayOfMonth(double dt);
bool IsFirstDayOfMonthNow();
bool IsLastDayOfMonth(double dt);
bool IsLastDayOfMonthNow();
bool IsFirstDayOfYear(double dt);
bool IsFirstDayOfYearNow();
bool IsLastDayOfYear(double dt);
bool IsLastDayOfYearNow();

// ---- working days and weekday counts --------------------------------------------------------
bool IsWorkingDay(double dt);
int32_t CountWorkingDays(double dt1, double dt2);
double NextWorkingDay(double dt);
double PrevWorkingDay(double dt);
double AddWorkingDays(double dt, int32_t days);
// DOWsInMonth takes the weekday number first, then the month and year as Words. WeekendDaysInMonth
// and WeekDaysInMonth take only the month and the year.
int32_t DOWsInMonth(uint8_t dow, uint16_t month, uint16_t year);
int32_t WeekendDaysInMonth(uint16_t month, uint16_t year);
int32_t WeekDaysInMonth(uint16_t month, uint16_t year);
// DOWsInRange counts one weekday between two date-times, rather than within a single calendar
// month as DOWsInMonth does.
int32_t DOWsInRange(uint8_t dow, double startDT, double endDT);

} // namespace pt::fs_ESBPCSDateTime
