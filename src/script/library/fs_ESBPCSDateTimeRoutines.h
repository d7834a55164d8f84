// Routines of the text side of fs_ESBPCSDateTime: the current date, encoding and decoding,
// formatting, durations as text, the lenient time and date parsers, duration conversions and
// star signs. Plain functions over C++ values; every date computation goes through the date
// core (value/fs_datetime.h). "Today" is NowDateTime(), which tests can fix.
#pragma once

#include "value/FormatSettings.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pt::fs_ESBPCSDateTime {

// ---- names ----------------------------------------------------------------------------------
// The 1-based index of the first name that Text matches, without regard to case (whole
// characters, as LowerCaseUtf8 folds them), or 0. With leadingPart, Text may be any non-empty
// leading part of a name (DayName2DOW('mo') is Monday); otherwise it must be the whole name.
// One matcher for the name functions of both halves of the module (MonthName2Month,
// DayName2DOW, IsValidShortMonth, IsValidLongDOW, ...).
int MatchName(std::string_view text, std::span<const std::string> names, bool leadingPart);

// ---- current date ---------------------------------------------------------------------------
int32_t OptDate();
double ESBToday();
double ESBYesterday();
double ESBTomorrow();

// ---- encoding and decoding ------------------------------------------------------------------
int32_t OptEncodeDateI(int32_t year, int32_t month, int32_t day);
int32_t OptEncodeDateW(uint16_t year, uint16_t month, uint16_t day);
int32_t OptDate2Year(double dt);
int32_t OptDate2Month(double dt);
int32_t OptDate2Day(double dt);
double ESBEncodeDate(uint16_t year, uint16_t month, uint16_t day);
double ESBEncodeTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t msec);
uint16_t Date2Day(double dt);
uint16_t Date2Month(double dt);
uint16_t Date2Year(double dt);
uint16_t Time2Hr(double dt);
uint16_t Time2Min(double dt);
uint16_t Time2Sec(double dt);
uint16_t Time2MSec(double dt);
int32_t OptThisYear();
int32_t OptThisMonth();
int32_t OptThisDay();
uint16_t ThisYear();
uint16_t ThisMonth();
uint16_t ThisDay();
uint16_t ThisHr();
uint16_t ThisMin();
uint16_t ThisSec();
uint16_t ThisMSec();
uint16_t ThisDOW(); // 1 = Sunday
uint32_t Date2YearMonth(double dt);

// ---- formatting -----------------------------------------------------------------------------
// The formatting functions honour the library settings: a zero date (day 0) gives the empty
// text when BlankZeroDates is on; a value that is no date raises its error, or gives the empty
// text when RaiseDateErrors is off.
std::string Date2Str(double dt);
std::string DateTime2Str(double dt);
std::string Date2DigitStr(double dt);
std::string Date2FormatStr(double dt, std::string_view format);
std::string Time2Str(double dt);
std::string Time2FormatStr(double dt, std::string_view format);
std::string DateTime2FormatStr(double dt, std::string_view format);
std::string Date2LongMonth(double dt);
std::string Date2ShortMonth(double dt);
std::string Date2ShortMonthYY(double dt);
std::string Date2ShortMonthYYYY(double dt);
std::string Date2LongDOW(double dt);
std::string Date2ShortDOW(double dt);
// "#MM/DD/YYYY#" and "{ d 'YYYY-MM-DD' }"; the empty text for a value that is no date.
std::string Date2AccessStr(double dt);
std::string Date2ANSISQLStr(double dt);
std::string Date2StarSign(double dt);

// ---- durations as text ----------------------------------------------------------------------
std::string Minutes2HHMM(double minutes, char separator);
std::string Seconds2HHMMSS(double seconds, char separator);

// ---- parsing --------------------------------------------------------------------------------
// The order of a date's parts, from the first of D, M and Y (E counts as Y) in a picture.
enum class TDateOrder { DMY, MDY, YMD };
TDateOrder DateOrderOf(std::string_view picture);

// How a date text is completed and read (the variations of Str2Date).
struct TDateReading {
    TDateOrder Order = TDateOrder::MDY;
    bool ImplyHistoric = false; // a missing year is last year's when the date lies after today
    int CutOffYear = 1920;      // yy reads as 1900 + yy when that is at least this, else 2000 + yy
    bool HistoricYears = false; // yy reads as 2000 + yy unless that is after this year
    int PeriodYear = 0;         // > 0: a missing year is PeriodYear, or PeriodYear + 1 before
    int PeriodStartMonth = 1;   //      the month PeriodStartMonth (Str2Date2)
};
// Reads a date; false when the text is no date. An empty text (also one that is empty once
// names and separators are taken out) reads as 0 and sets empty.
bool TryReadDate(std::string_view text, const TDateReading& how, const TFormatSettings& fs,
                 double& value, bool& empty);
// Reads a time of day; false when the text is no time. The empty text reads as 0.
bool TryReadTime(std::string_view text, double& value, bool& empty);

double Str2Time(std::string_view timeStr);
double Str2TimeDef(std::string_view timeStr, double defaultValue);
double Str2Date(std::string_view dateStr, bool implyHistoric);
double Str2Date2(std::string_view dateStr, int32_t year, int32_t startMonth);
double Str2DateDef(std::string_view dateStr, double defaultValue, bool implyHistoric);
double Str2HistoricDate(std::string_view dateStr, bool implyHistoric);
double Str2CutOffDate(std::string_view dateStr, uint16_t cutOff);
double StrFormat2Date(std::string_view dateStr, std::string_view format);
double StrFormat2DateDef(std::string_view dateStr, std::string_view format, double defaultValue);
double DigitStr2Date(std::string_view dateStr);
uint16_t MonthName2Month(std::string_view monthName);
uint16_t DayName2DOW(std::string_view dayName);

// ---- duration conversions -------------------------------------------------------------------
double Days2Hrs(double days);
double Hrs2Days(double hrs);
double Mins2Hrs(double mins);
double Hrs2Mins(double hrs);
double Mins2Secs(double mins);
double Secs2Mins(double secs);
double Days2Secs(double days);
double Secs2Days(double secs);
double Secs2Hrs(double secs);
double Hrs2Secs(double hrs);
double Days2Mins(double days);
double Mins2Days(double mins);
double Days2Weeks(double days);
double Weeks2Days(double weeks);
double Days2Fortnights(double days);
double Fortnights2Days(double fortnights);
double Days2Months(double days);
double Months2Days(double months);
double Days2Years(double days);
double Years2Days(double years);
double Days2YearsGregorian(double days);
double YearsGregorian2Days(double years);
double Days2YearsJulian(double days);
double YearsJulian2Days(double years);
double Days2SiderealDays(double days);
double SiderealDays2Days(double siderealDays);
double Days2SiderealMonths(double days);
double SiderealMonths2Days(double siderealMonths);

} // namespace pt::fs_ESBPCSDateTime
