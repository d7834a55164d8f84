/*
 * Implements the fs_DateUtils routines on a whole-millisecond time line. Most functions turn the
 * double into a TMoment through At and read its fields: Ms on the time line, Day number, calendar
 * Y/M/D, and Tod, the milliseconds since midnight. Results are rebuilt from day numbers and
 * milliseconds through MSecsToDateTime or CheckedMSecsToDateTime. Encoders validate their parts
 * first and raise EConvertError with fixed messages; increments go through Shift and differences
 * through SpanMs, so both work in exact integers. The functions share no state and need no order
 * of calls.
 */
#include "script/library/fs_DateUtilsRoutines.h"

#include "value/FormatSettings.h"
#include "value/fs_datetime.h"
#include "value/fs_errors.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace pt::fs_DateUtils {

namespace {

// Units are int64 milliseconds so that products such as day * kDay or n * unitMs do not overflow
// 32 bits.
constexpr int64_t kDay = kMSecsPerDayInt;
constexpr int64_t kHour = 3600000;
constexpr int64_t kMinute = 60000;
constexpr int64_t kSecond = 1000;
// RecodeDateTime keeps a part given as this value.
constexpr uint16_t kLeaveAsIs = 65535;

// The one place a double becomes a moment; every field read below comes from MomentOf.
TMoment At(double v) {
    return MomentOf(v);
}

// 00:00:00.000 of a day number, built in milliseconds and converted by CheckedMSecsToDateTime.
double DayStart(int64_t day) {
    return CheckedMSecsToDateTime(day * kDay);
}
// The last millisecond of the day: day 0 gives 86 399 999 ms, that is 23:59:59.999, never the next
// day's midnight.
double DayEnd(int64_t day) {
    return CheckedMSecsToDateTime(day * kDay + kDay - 1);
}

[[noreturn]] void EncodeError() {
    RaiseError(kEConvertError, "Invalid argument to date encode");
}

// The month is checked before DaysInMonth is called; the short-circuit keeps DaysInMonth from
// seeing a month outside 1..12.
bool ValidYmd(int y, int m, int d) {
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= pt::DaysInMonth(y, m);
}
// Only upper bounds: callers pass unsigned parts or parts derived from Tod, so none is negative.
// 24:00 is not accepted here.
bool ValidTime(int h, int n, int s, int ms) {
    return h < 24 && n < 60 && s < 60 && ms < 1000;
}

// Day number of a date; invalid parts raise "Invalid argument to date encode".
int64_t DayOfDate(int y, int m, int d) {
    if (!ValidYmd(y, m, d)) EncodeError();
    return DayNumberOf(y, m, d);
}

// Messages longer than the 160-byte buffer are cut by snprintf; the formats used here stay well
// below it.
template <class... A> [[noreturn]] void RaiseFmt(const char* fmt, A... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, args...);
    RaiseError(kEConvertError, buf);
}

// |now - then| in milliseconds of the time line.
int64_t SpanMs(double now, double then) {
    // Both sides are reduced to whole milliseconds first, so the argument order does not matter
    // and double rounding cannot make an exact span uneven.
    const int64_t d = At(now).Ms - At(then).Ms;
    return d < 0 ? -d : d;
}

// A value moved by n units of unitMs; a result outside the calendar raises.
double Shift(double v, int64_t n, int64_t unitMs) {
    // IncDay(v, 2) adds 2 * 86 400 000 ms to the moment's milliseconds; the built-ins catch a
    // product or sum beyond int64 before it wraps.
    const int64_t ms = At(v).Ms;
    int64_t delta, to;
    if (__builtin_mul_overflow(n, unitMs, &delta) || __builtin_add_overflow(ms, delta, &to))
        RaiseInvalidDateTime(v + static_cast<double>(n) * (static_cast<double>(unitMs) / kDay));
    return CheckedMSecsToDateTime(to);
}

double Recode(double v, uint16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t n, uint16_t s,
              uint16_t ms) {
    // A part given as kLeaveAsIs is taken from the original moment. The time parts come from Tod:
    // 45 296 789 ms gives 12 h, 34 min (754 % 60), 56 s and 789 ms.
    const TMoment t = At(v);
    const int py = y == kLeaveAsIs ? t.Y : y, pm = m == kLeaveAsIs ? t.M : m,
              pd = d == kLeaveAsIs ? t.D : d;
    const int ph = h == kLeaveAsIs ? static_cast<int>(t.Tod / kHour) : h,
              pn = n == kLeaveAsIs ? static_cast<int>(t.Tod / kMinute % 60) : n,
              ps = s == kLeaveAsIs ? static_cast<int>(t.Tod / kSecond % 60) : s,
              pz = ms == kLeaveAsIs ? static_cast<int>(t.Tod % 1000) : ms;
    // Validation runs on the merged parts: RecodeDay(v, 31) on a February date fails, and the
    // message shows the full merged date and time.
    if (!ValidYmd(py, pm, pd) || !ValidTime(ph, pn, ps, pz))
        RaiseFmt("'%04d-%02d-%02d %02d:%02d:%02d.%03d' is not a valid date and time", py, pm, pd,
                 ph, pn, ps, pz);
    // The parts are already bounded by ValidYmd and ValidTime, so this sum stays within the
    // calendar's milliseconds.
    return MSecsToDateTime(DayNumberOf(py, pm, pd) * kDay + ph * kHour + pn * kMinute +
                           ps * kSecond + pz);
}

// Day number of the Monday of week 1 of a month: the week holding the month's first Thursday.
int64_t MonthWeekOneMonday(int y, int m) {
    // IsoDayOfWeekOf counts Monday as 1. A month starting on a Wednesday (3) has week one's Monday
    // two days earlier, in the previous month. One starting on a Friday (5) has it three days
    // later.
    const int64_t first = DayNumberOf(y, m, 1);
    const int iso = IsoDayOfWeekOf(first);
    return iso <= 4 ? first - (iso - 1) : first + (8 - iso);
}

double Julian(double jd) {
    const double x = jd - 2415018.5; // days since 1899-12-30 00:00, linear
    // The bounds allow half a millisecond below the first day and below the day after the last, so
    // any value that rounds to a representable millisecond passes. The negated form also rejects
    // NaN.
    if (!(x > static_cast<double>(kMinDayNumber) - 0.5 / kDay &&
          x < static_cast<double>(kMaxDayNumber + 1) - 0.5 / kDay)) {
        // The message shows the Julian date with two decimals and the decimal separator of the
        // format settings in place of the dot.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", jd);
        std::string text = buf;
        const size_t dot = text.find('.');
        if (dot != std::string::npos) text[dot] = FormatSettings().DecimalSeparator;
        RaiseError(kEConvertError, text + " Julian cannot be represented as a DateTime");
    }
    // Rounds the day offset to the nearest whole millisecond.
    return MSecsToDateTime(std::llround(x * kMSecsPerDay));
}

} // namespace

// ---- parts and validity --------------------------------------------------------------------

double DateOf(double v) {
    // Goes through DatePart rather than At.
    return DatePart(v);
}
double TimeOf(double v) {
    return TimePart(v);
}
bool IsInLeapYear(double v) {
    return IsLeapYear(At(v).Y);
}
bool IsPM(double v) {
    // Noon exactly (43 200 000 ms) already counts as PM.
    return At(v).Tod >= 12 * kHour;
}
bool IsValidDate(uint16_t y, uint16_t m, uint16_t d) {
    return ValidYmd(y, m, d);
}
bool IsValidTime(uint16_t h, uint16_t n, uint16_t s, uint16_t ms) {
    // Only IsValidTime accepts 24:00:00.000, and only that exact value. EncodeDateTime and Recode
    // call ValidTime directly, so they refuse it.
    return ValidTime(h, n, s, ms) || (h == 24 && n == 0 && s == 0 && ms == 0);
}
bool IsValidDateTime(uint16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t n, uint16_t s,
                     uint16_t ms) {
    return IsValidDate(y, m, d) && IsValidTime(h, n, s, ms);
}
bool IsValidDateDay(uint16_t y, uint16_t doy) {
    // The day of the year may go up to 365 or, in a leap year, 366.
    return y >= 1 && y <= 9999 && doy >= 1 && doy <= DaysInAYear(y);
}
bool IsValidDateWeek(uint16_t y, uint16_t week, uint16_t dow) {
    // The week may go up to IsoWeeksInYear of that year.
    return y >= 1 && y <= 9999 && week >= 1 && week <= IsoWeeksInYear(y) && dow >= 1 && dow <= 7;
}
bool IsValidDateMonthWeek(uint16_t y, uint16_t m, uint16_t weekOfMonth, uint16_t dow) {
    // Week 5 passes for every month; EncodeDateMonthWeek then checks only that the resulting day
    // number lies in the calendar.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && weekOfMonth >= 1 && weekOfMonth <= 5 &&
           dow >= 1 && dow <= 7;
}

// ---- counts --------------------------------------------------------------------------------

uint16_t WeeksInYear(double v) {
    // The ISO week count of the moment's calendar year.
    return static_cast<uint16_t>(IsoWeeksInYear(At(v).Y));
}
uint16_t WeeksInAYear(uint16_t y) {
    return static_cast<uint16_t>(IsoWeeksInYear(y));
}
uint16_t DaysInYear(double v) {
    return DaysInAYear(static_cast<uint16_t>(At(v).Y));
}
uint16_t DaysInAYear(uint16_t y) {
    return IsLeapYear(y) ? 366 : 365;
}
uint16_t DaysInMonth(double v) {
    const TMoment t = At(v);
    return static_cast<uint16_t>(pt::DaysInMonth(t.Y, t.M));
}
uint16_t DaysInAMonth(uint16_t y, uint16_t m) {
    // Only the month is checked; the year goes to DaysInMonth as given.
    if (m < 1 || m > 12) EncodeError();
    return static_cast<uint16_t>(pt::DaysInMonth(y, m));
}

// ---- the current day -----------------------------------------------------------------------

double Today() {
    // Uses the date part of the current moment. Yesterday and Tomorrow add ±1 to that double.
    return DateOf(NowDateTime());
}
double Yesterday() {
    return Today() - 1;
}
double Tomorrow() {
    return Today() + 1;
}
bool IsToday(double v) {
    // Compares day numbers only, so the time of day never matters.
    return At(v).Day == At(NowDateTime()).Day;
}
bool IsSameDay(double v, double basis) {
    return At(v).Day == At(basis).Day;
}

// ---- decoding ------------------------------------------------------------------------------

uint16_t YearOf(double v) {
    return static_cast<uint16_t>(At(v).Y);
}
uint16_t MonthOf(double v) {
    return static_cast<uint16_t>(At(v).M);
}
uint16_t WeekOf(double v) {
    // Keeps only the week number of IsoWeekOf; the ISO year that week belongs to is dropped.
    return static_cast<uint16_t>(IsoWeekOf(At(v).Day).Week);
}
uint16_t DayOf(double v) {
    return static_cast<uint16_t>(At(v).D);
}
uint16_t HourOf(double v) {
    return static_cast<uint16_t>(At(v).Tod / kHour);
}
uint16_t MinuteOf(double v) {
    return static_cast<uint16_t>(At(v).Tod / kMinute % 60);
}
uint16_t SecondOf(double v) {
    return static_cast<uint16_t>(At(v).Tod / kSecond % 60);
}
uint16_t MilliSecondOf(double v) {
    return static_cast<uint16_t>(At(v).Tod % 1000);
}

// ---- starts and ends -----------------------------------------------------------------------

double StartOfTheYear(double v) {
    // The year comes from a valid moment, so DayNumberOf is called unchecked. StartOfAYear and
    // EndOfAYear validate through DayOfDate instead.
    return DayStart(DayNumberOf(At(v).Y, 1, 1));
}
double EndOfTheYear(double v) {
    return DayEnd(DayNumberOf(At(v).Y, 12, 31));
}
double StartOfAYear(uint16_t y) {
    return DayStart(DayOfDate(y, 1, 1));
}
double EndOfAYear(uint16_t y) {
    return DayEnd(DayOfDate(y, 12, 31));
}
double StartOfTheMonth(double v) {
    const TMoment t = At(v);
    return DayStart(DayNumberOf(t.Y, t.M, 1));
}
double EndOfTheMonth(double v) {
    const TMoment t = At(v);
    return DayEnd(DayNumberOf(t.Y, t.M, pt::DaysInMonth(t.Y, t.M)));
}
double StartOfAMonth(uint16_t y, uint16_t m) {
    return DayStart(DayOfDate(y, m, 1));
}
double EndOfAMonth(uint16_t y, uint16_t m) {
    // The month is checked before DaysInMonth; DayOfDate would validate only after DaysInMonth had
    // been called.
    if (m < 1 || m > 12) EncodeError();
    return DayEnd(DayOfDate(y, m, pt::DaysInMonth(y, m)));
}
double StartOfTheWeek(double v) {
    const TMoment t = At(v);
    // Back to Monday: a Thursday (4) moves back 3 days.
    return DayStart(t.Day - (IsoDayOfWeekOf(t.Day) - 1));
}
double EndOfTheWeek(double v) {
    const TMoment t = At(v);
    // Forward to Sunday, then its last millisecond.
    return DayEnd(t.Day + (7 - IsoDayOfWeekOf(t.Day)));
}
double StartOfAWeek(uint16_t y, uint16_t week, uint16_t dow) {
    // EncodeDateWeek returns a whole day number, so the result is already 00:00.
    return EncodeDateWeek(y, week, dow);
}
double EndOfAWeek(uint16_t y, uint16_t week, uint16_t dow) {
    return DayEnd(At(EncodeDateWeek(y, week, dow)).Day);
}
double StartOfTheDay(double v) {
    return DayStart(At(v).Day);
}
double EndOfTheDay(double v) {
    return DayEnd(At(v).Day);
}
double StartOfADay(uint16_t y, uint16_t m, uint16_t d) {
    return DayStart(DayOfDate(y, m, d));
}
double EndOfADay(uint16_t y, uint16_t m, uint16_t d) {
    return DayEnd(DayOfDate(y, m, d));
}
double StartOfADay2(uint16_t y, uint16_t doy) {
    return EncodeDateDay(y, doy);
}
double EndOfADay2(uint16_t y, uint16_t doy) {
    return DayEnd(At(EncodeDateDay(y, doy)).Day);
}

// ---- positions within larger units ---------------------------------------------------------
// Months, weeks and days count from 1; smaller units count those elapsed since the larger
// unit began.

namespace {
// Milliseconds since the period began. Jan 2 at 06:00 gives 108 000 000 ms, so DayOfTheYear is 108
// 000 000 / 86 400 000 + 1 = 2.
int64_t MsInYear(const TMoment& t) {
    return t.Ms - DayNumberOf(t.Y, 1, 1) * kDay;
}
int64_t MsInMonth(const TMoment& t) {
    return t.Ms - DayNumberOf(t.Y, t.M, 1) * kDay;
}
int64_t MsInWeek(const TMoment& t) {
    return t.Ms - (t.Day - (IsoDayOfWeekOf(t.Day) - 1)) * kDay;
}
} // namespace

uint16_t MonthOfTheYear(double v) {
    return MonthOf(v);
}
uint16_t WeekOfTheYear(double v) {
    return WeekOf(v);
}
uint16_t DayOfTheYear(double v) {
    return static_cast<uint16_t>(MsInYear(At(v)) / kDay + 1);
}
uint16_t HourOfTheYear(double v) {
    // At most 366 * 24 - 1 = 8783 hours, which fits 16 bits.
    return static_cast<uint16_t>(MsInYear(At(v)) / kHour);
}
uint32_t MinuteOfTheYear(double v) {
    return static_cast<uint32_t>(MsInYear(At(v)) / kMinute);
}
uint32_t SecondOfTheYear(double v) {
    return static_cast<uint32_t>(MsInYear(At(v)) / kSecond);
}
int64_t MilliSecondOfTheYear(double v) {
    return MsInYear(At(v));
}
uint16_t WeekOfTheMonth(double v) {
    // The week belongs to the month of its Thursday.
    const TMoment t = At(v);
    int y, m, d;
    // day - iso + 4 is the Thursday of the week. A Monday the 31st gives a Thursday on the 3rd of
    // the next month, so the result is week 1 even though the month is not returned.
    DateOfDayNumber(t.Day - IsoDayOfWeekOf(t.Day) + 4, y, m, d);
    return static_cast<uint16_t>((d - 1) / 7 + 1);
}
uint16_t DayOfTheMonth(double v) {
    return DayOf(v);
}
uint16_t HourOfTheMonth(double v) {
    return static_cast<uint16_t>(MsInMonth(At(v)) / kHour);
}
uint16_t MinuteOfTheMonth(double v) {
    // At most 31 * 1440 - 1 = 44 639 minutes, within 16 bits.
    return static_cast<uint16_t>(MsInMonth(At(v)) / kMinute);
}
uint32_t SecondOfTheMonth(double v) {
    return static_cast<uint32_t>(MsInMonth(At(v)) / kSecond);
}
uint32_t MilliSecondOfTheMonth(double v) {
    return static_cast<uint32_t>(MsInMonth(At(v)));
}
uint16_t DayOfTheWeek(double v) {
    return static_cast<uint16_t>(IsoDayOfWeekOf(At(v).Day));
}
uint16_t HourOfTheWeek(double v) {
    return static_cast<uint16_t>(MsInWeek(At(v)) / kHour);
}
uint16_t MinuteOfTheWeek(double v) {
    // At most 7 * 1440 - 1 = 10 079 minutes.
    return static_cast<uint16_t>(MsInWeek(At(v)) / kMinute);
}
uint32_t SecondOfTheWeek(double v) {
    return static_cast<uint32_t>(MsInWeek(At(v)) / kSecond);
}
uint32_t MilliSecondOfTheWeek(double v) {
    return static_cast<uint32_t>(MsInWeek(At(v)));
}
uint16_t HourOfTheDay(double v) {
    return HourOf(v);
}
uint16_t MinuteOfTheDay(double v) {
    return static_cast<uint16_t>(At(v).Tod / kMinute);
}
uint32_t SecondOfTheDay(double v) {
    return static_cast<uint32_t>(At(v).Tod / kSecond);
}
uint32_t MilliSecondOfTheDay(double v) {
    return static_cast<uint32_t>(At(v).Tod);
}
uint16_t MinuteOfTheHour(double v) {
    return MinuteOf(v);
}
uint16_t SecondOfTheHour(double v) {
    // Seconds since the hour began, 0..3599, not the second of the minute.
    return static_cast<uint16_t>(At(v).Tod % kHour / kSecond);
}
uint32_t MilliSecondOfTheHour(double v) {
    return static_cast<uint32_t>(At(v).Tod % kHour);
}
uint16_t SecondOfTheMinute(double v) {
    return SecondOf(v);
}
uint32_t MilliSecondOfTheMinute(double v) {
    return static_cast<uint32_t>(At(v).Tod % kMinute);
}
uint16_t MilliSecondOfTheSecond(double v) {
    return MilliSecondOf(v);
}

// ---- spans and differences -----------------------------------------------------------------
// The ...Between functions divide the whole milliseconds between the two values, so that an
// exact hour is one hour however the values' doubles round; years count 365.25 days (1461 / 4)
// and months 30.4375 days (487 / 16).

int32_t YearsBetween(double now, double then) {
    // Exactly 365 days gives 365 * 4 = 1460 quarter-days, below 1461, so the result is 0 years;
    // 366 days gives 1464, which is 1 year.
    return static_cast<int32_t>(SpanMs(now, then) * 4 / (1461 * kDay));
}
int32_t MonthsBetween(double now, double then) {
    // 30 days gives 30 * 16 = 480, below 487, so 0 months; 31 days gives 496, which is 1 month.
    return static_cast<int32_t>(SpanMs(now, then) * 16 / (487 * kDay));
}
int32_t WeeksBetween(double now, double then) {
    return static_cast<int32_t>(SpanMs(now, then) / (7 * kDay));
}
int32_t DaysBetween(double now, double then) {
    return static_cast<int32_t>(SpanMs(now, then) / kDay);
}
int64_t HoursBetween(double now, double then) {
    return SpanMs(now, then) / kHour;
}
int64_t MinutesBetween(double now, double then) {
    return SpanMs(now, then) / kMinute;
}
int64_t SecondsBetween(double now, double then) {
    return SpanMs(now, then) / kSecond;
}
int64_t MilliSecondsBetween(double now, double then) {
    return SpanMs(now, then);
}
bool WithinPastYears(double now, double then, int32_t n) {
    // Both sides are whole units truncated toward zero, and the comparison includes n itself.
    return YearsBetween(now, then) <= n;
}
bool WithinPastMonths(double now, double then, int32_t n) {
    return MonthsBetween(now, then) <= n;
}
bool WithinPastWeeks(double now, double then, int32_t n) {
    return WeeksBetween(now, then) <= n;
}
bool WithinPastDays(double now, double then, int32_t n) {
    return DaysBetween(now, then) <= n;
}
bool WithinPastHours(double now, double then, int64_t n) {
    return HoursBetween(now, then) <= n;
}
bool WithinPastMinutes(double now, double then, int64_t n) {
    return MinutesBetween(now, then) <= n;
}
bool WithinPastSeconds(double now, double then, int64_t n) {
    return SecondsBetween(now, then) <= n;
}
bool WithinPastMilliSeconds(double now, double then, int64_t n) {
    return MilliSecondsBetween(now, then) <= n;
}
double YearSpan(double now, double then) {
    // The fractional spans use the same 365.25-day year and 30.4375-day month as the Between
    // functions.
    return DaySpan(now, then) / 365.25;
}
double MonthSpan(double now, double then) {
    return DaySpan(now, then) / 30.4375;
}
double WeekSpan(double now, double then) {
    return DaySpan(now, then) / 7;
}
double DaySpan(double now, double then) {
    return static_cast<double>(SpanMs(now, then)) / kMSecsPerDay;
}
double HourSpan(double now, double then) {
    return static_cast<double>(SpanMs(now, then)) / kHour;
}
double MinuteSpan(double now, double then) {
    return static_cast<double>(SpanMs(now, then)) / kMinute;
}
double SecondSpan(double now, double then) {
    return static_cast<double>(SpanMs(now, then)) / kSecond;
}
double MilliSecondSpan(double now, double then) {
    return static_cast<double>(SpanMs(now, then));
}

// ---- increments ----------------------------------------------------------------------------
// Along the millisecond time line: exact for every count, and a step across 1899-12-30 moves
// the time of day forward like any other.

double IncYear(double v, int32_t n) {
    // n * 12 is formed in int64, so no int32 count can overflow here.
    return IncMonths(v, int64_t{n} * 12);
}
double IncWeek(double v, int32_t n) {
    // The int32 count widens to int64 in Shift before the overflow-checked product.
    return Shift(v, n, 7 * kDay);
}
double IncDay(double v, int32_t n) {
    return Shift(v, n, kDay);
}
double IncHour(double v, int64_t n) {
    return Shift(v, n, kHour);
}
double IncMinute(double v, int64_t n) {
    return Shift(v, n, kMinute);
}
double IncSecond(double v, int64_t n) {
    return Shift(v, n, kSecond);
}
double IncMilliSecond(double v, int64_t n) {
    return Shift(v, n, 1);
}

// ---- encoding and recoding -----------------------------------------------------------------

double EncodeDateTime(uint16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t n, uint16_t s,
                      uint16_t ms) {
    // The time is checked first, then the date through DayOfDate; both raise the same message.
    if (!ValidTime(h, n, s, ms)) EncodeError();
    return MSecsToDateTime(DayOfDate(y, m, d) * kDay + h * kHour + n * kMinute + s * kSecond + ms);
}
double EncodeDateWeek(uint16_t y, uint16_t week, uint16_t dow) {
    int64_t day = 0;
    const bool ok =
        IsValidDateWeek(y, week, dow) && (day = IsoWeekOneMonday(y) + (week - 1) * 7 + (dow - 1),
                                          day >= kMinDayNumber && day <= kMaxDayNumber);
    if (!ok) RaiseFmt("(%d, %d, %d) is not a valid DateWeek triplet", y, week, dow);
    return static_cast<double>(day);
}
double EncodeDateDay(uint16_t y, uint16_t doy) {
    if (!IsValidDateDay(y, doy)) RaiseFmt("(%d, %d) is not a valid DateDay pair", y, doy);
    // Jan 1 plus doy - 1: day 60 of a leap year is Feb 29.
    return static_cast<double>(DayNumberOf(y, 1, 1) + doy - 1);
}
double EncodeDateMonthWeek(uint16_t y, uint16_t m, uint16_t weekOfMonth, uint16_t dow) {
    int64_t day = 0;
    const bool ok = IsValidDateMonthWeek(y, m, weekOfMonth, dow) &&
                    (day = MonthWeekOneMonday(y, m) + (weekOfMonth - 1) * 7 + (dow - 1),
                     day >= kMinDayNumber && day <= kMaxDayNumber);
    if (!ok) RaiseFmt("(%d, %d, %d, %d) is not a valid DateMonthWeek quad", y, m, weekOfMonth, dow);
    return static_cast<double>(day);
}
double RecodeYear(double v, uint16_t y) {
    // Each single-part recode passes kLeaveAsIs for every other part; validation happens once in
    // Recode.
    return Recode(v, y, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs);
}
double RecodeMonth(double v, uint16_t m) {
    return Recode(v, kLeaveAsIs, m, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs);
}
double RecodeDay(double v, uint16_t d) {
    return Recode(v, kLeaveAsIs, kLeaveAsIs, d, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs);
}
double RecodeHour(double v, uint16_t h) {
    return Recode(v, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, h, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs);
}
double RecodeMinute(double v, uint16_t n) {
    return Recode(v, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, n, kLeaveAsIs, kLeaveAsIs);
}
double RecodeSecond(double v, uint16_t s) {
    return Recode(v, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, s, kLeaveAsIs);
}
double RecodeMilliSecond(double v, uint16_t ms) {
    return Recode(v, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, ms);
}
double RecodeDate(double v, uint16_t y, uint16_t m, uint16_t d) {
    return Recode(v, y, m, d, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs);
}
double RecodeTime(double v, uint16_t h, uint16_t n, uint16_t s, uint16_t ms) {
    return Recode(v, kLeaveAsIs, kLeaveAsIs, kLeaveAsIs, h, n, s, ms);
}
double RecodeDateTime(double v, uint16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t n,
                      uint16_t s, uint16_t ms) {
    return Recode(v, y, m, d, h, n, s, ms);
}

// ---- comparisons ---------------------------------------------------------------------------

bool SameDateTime(double a, double b) {
    // Compares the moments' whole milliseconds, not the raw doubles.
    return At(a).Ms == At(b).Ms;
}
bool SameDate(double a, double b) {
    return At(a).Day == At(b).Day;
}
bool SameTime(double a, double b) {
    return At(a).Tod == At(b).Tod;
}

// ---- weekdays in months --------------------------------------------------------------------

uint16_t NthDayOfWeek(double v) {
    // Days 1–7 give 1, days 8–14 give 2, and days 29–31 give 5.
    return static_cast<uint16_t>((At(v).D - 1) / 7 + 1);
}
double EncodeDayOfWeekInMonth(uint16_t y, uint16_t m, uint16_t nth, uint16_t dow) {
    int day = 0;
    if (y >= 1 && y <= 9999 && m >= 1 && m <= 12 && nth >= 1 && nth <= 5 && dow >= 1 && dow <= 7) {
        const int first = IsoDayOfWeekOf(DayNumberOf(y, m, 1));
        // If the month starts on a Wednesday (3), the first Monday is 1 + (1 - 3 + 7) % 7 = 6, and
        // the second is 13.
        day = 1 + (dow - first + 7) % 7 + (nth - 1) * 7;
        // A fifth weekday that the month does not have falls past its last day and is refused like
        // any invalid part.
        if (day > pt::DaysInMonth(y, m)) day = 0;
    }
    if (day == 0) RaiseFmt("(%d, %d, %d, %d) is not a valid DayOfWeekInMonth quad", y, m, nth, dow);
    return static_cast<double>(DayNumberOf(y, m, day));
}

// ---- Julian and Unix dates -----------------------------------------------------------------
// The Julian date of day number n at 00:00 is n + 2415018.5 for every date (the proleptic
// Gregorian day count of Fliegel and Van Flandern is linear in n); the time of day adds its
// fraction, also before 1899-12-30.

double DateTimeToJulianDate(double v) {
    const TMoment t = At(v);
    // Day number plus 2415018.5, plus the time of day as a fraction of a day.
    return static_cast<double>(t.Day) + 2415018.5 + static_cast<double>(t.Tod) / kMSecsPerDay;
}
double JulianDateToDateTime(double jd) {
    return Julian(jd);
}
double DateTimeToModifiedJulianDate(double v) {
    // The modified Julian date is the Julian date minus 2400000.5; the inverse adds it back before
    // Julian range-checks it.
    return DateTimeToJulianDate(v) - 2400000.5;
}
double ModifiedJulianDateToDateTime(double mjd) {
    return Julian(mjd + 2400000.5);
}
int64_t DateTimeToUnix(double v) {
    // Whole seconds since 1970-01-01, rounded half to even like Pascal's Round.
    const int64_t ms = At(v).Ms - 25569 * kDay;
    // FloorDiv leaves a remainder of 0..999 even for negative ms. 1500 ms gives 2 (q odd), 2500 ms
    // gives 2 (q even), and -500 ms gives 0.
    int64_t q = FloorDiv(ms, 1000);
    const int64_t r = ms - q * 1000;
    if (r > 500 || (r == 500 && (q & 1))) ++q;
    return q;
}
double UnixToDateTime(int64_t seconds) {
    // Beyond +-1e13 s lies outside the calendar; the bound keeps the product exact.
    const double approx = static_cast<double>(seconds) / 86400 + 25569;
    // The bound comes before the multiplication, so seconds * 1000 cannot overflow int64.
    if (seconds > 10'000'000'000'000 || seconds < -10'000'000'000'000) RaiseInvalidDateTime(approx);
    const int64_t ms = seconds * 1000 + 25569 * kDay;
    // The exact millisecond result is then checked against the calendar's range.
    if (ms < kMinMSecs || ms > kMaxMSecs) RaiseInvalidDateTime(approx);
    return MSecsToDateTime(ms);
}

} // namespace pt::fs_DateUtils
