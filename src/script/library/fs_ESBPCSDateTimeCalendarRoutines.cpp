/*
 * Implements the calendar side of the date routines over the core of value/fs_datetime.h: each
 * script-facing routine decodes its date-time through At into a TMoment (year, month, day, day
 * number, time of day and millisecond position), computes in integer day numbers or milliseconds,
 * and builds a value again through DayValue or ShiftMs, which raise EConvertError outside the
 * calendar. DayOf, EasterDay and the week helpers reject years outside 1..9999 with "Invalid
 * argument to date encode". The numbered overloads take wider integers or a date-time and funnel
 * into the same helpers. Text output goes through DateText and Printf, and the working-day
 * routines read non-working weekdays and holidays from the shared DateSettings(), so changing
 * those settings changes their results.
 */
#include "script/library/fs_ESBPCSDateTimeCalendarRoutines.h"
#include "script/library/fs_ESBPCSDateTimeRoutines.h"

#include "script/library/fs_ESBPCSDateTimeSettings.h"
#include "value/FormatSettings.h"
#include "value/TextUtil.h"
#include "value/fs_datetime.h"
#include "value/fs_errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pt::fs_ESBPCSDateTime {

namespace {

// Unit sizes in milliseconds; arithmetic on the time line is done in int64_t milliseconds so that
// sums and quotients stay exact.
constexpr int64_t kDay = kMSecsPerDayInt;
constexpr int64_t kHour = 3600000;
constexpr int64_t kMinute = 60000;
constexpr int64_t kSecond = 1000;
constexpr int64_t kWeek = 7 * kDay;

constexpr const char* kInvalidDow = "Invalid Day of the Week";
constexpr const char* kInvalidMonth = "Invalid Month";

// Every public routine decodes through At, so a value that cannot be decoded raises there before
// any other work is done.
TMoment At(double v) {
    return MomentOf(v);
}
TMoment Now() {
    return MomentOf(NowDateTime());
}

[[noreturn]] void EncodeError() {
    RaiseError(kEConvertError, "Invalid argument to date encode");
}
void CheckDow(int64_t dow) {
    if (dow < 1 || dow > 7) RaiseError(kEConvertError, kInvalidDow);
}
void CheckMonth(int64_t month) {
    if (month < 1 || month > 12) RaiseError(kEConvertError, kInvalidMonth);
}

// Remainder with the sign of b, paired with FloorDiv: FloorMod(-1, 30) is 29 where -1 % 30 is -1,
// which keeps the epact and the minute wrap in range.
int64_t FloorMod(int64_t a, int64_t b) {
    return a - FloorDiv(a, b) * b;
}

// Day number of a date whose year may lie outside the calendar: such a date raises
// "Invalid argument to date encode" (the day itself is always valid here).
int64_t DayOf(int64_t year, int month, int day) {
    if (year < 1 || year > 9999) EncodeError();
    return DayNumberOf(year, month, day);
}
// The value of a day at 00:00, or of a day at a time of day; outside the calendar raises.
double DayValue(int64_t day) {
    if (day < kMinDayNumber || day > kMaxDayNumber) EncodeError();
    return MSecsToDateTime(day * kDay);
}
double DayValue(int64_t day, int64_t tod) {
    if (day < kMinDayNumber || day > kMaxDayNumber) EncodeError();
    return MSecsToDateTime(day * kDay + tod);
}

// 1 = Sunday ... 7 = Saturday.
int DowOf(int64_t day) {
    // ISO numbers Monday 1 through Sunday 7; % 7 turns Sunday into 0, so Sunday maps to 1, Monday
    // to 2 and Saturday (6) to 7.
    return IsoDayOfWeekOf(day) % 7 + 1;
}

int64_t FirstDayOfYear(int64_t year) {
    return DayOf(year, 1, 1);
}
int DaysInYearOf(int year) {
    return pt::IsLeapYear(year) ? 366 : 365;
}

// ---- the computus ----------------------------------------------------------------------------

int32_t GoldenNumber(int64_t year) {
    // Range 1..19; 2024 gives 2024 mod 19 = 10, plus 1 = 11.
    return static_cast<int32_t>(FloorMod(year, 19) + 1);
}

int32_t Epact(int64_t year) {
    const int64_t g = GoldenNumber(year), c = FloorDiv(year, 100);
    const int64_t e =
        FloorMod(11 * g - 11, 30) + FloorDiv(8 * c + 13, 25) - FloorDiv(3 * c + 3, 4) + 8;
    // Shifting by one before the floor mod maps e into 1..30 rather than 0..29. For 2024: g = 11,
    // c = 20, e = 20 + 6 - 15 + 8 = 19, giving 19.
    return static_cast<int32_t>(FloorMod(e - 1, 30) + 1);
}

// Day number of Easter Sunday in the Gregorian calendar.
int64_t EasterDay(int64_t year) {
    if (year < 1 || year > 9999) EncodeError();
    // Plain / and % are used here after the year has been checked to lie in 1..9999.
    const int64_t g = year % 19, c = year / 100;
    const int64_t h = (c - c / 4 - (8 * c + 13) / 25 + 19 * g + 15) % 30;
    const int64_t i = h - (h / 28) * (1 - (h / 28) * (29 / (h + 1)) * ((21 - g) / 11));
    const int64_t j = (year + year / 4 + i + 2 - c + c / 4) % 7;
    const int64_t l = i - j;
    // Trace for 2024: g = 10, c = 20, h = 214 mod 30 = 4, i = 4, j = 2521 mod 7 = 1, l = 3, so
    // month = 3 + 43 / 44 = 3 and day = 3 + 28 = 31, that is 31 March 2024.
    const int month = static_cast<int>(3 + (l + 40) / 44);
    const int day = static_cast<int>(l + 28 - 31 * (month / 4));
    return DayNumberOf(year, month, day);
}

// ---- fixed-point arithmetic on the time line -------------------------------------------------

// The value moved by a (possibly fractional) number of milliseconds, rounded to the
// millisecond; NaN, infinite or out-of-calendar results raise.
double ShiftMs(double dt, double deltaMs) {
    // Starting from the decoded milliseconds rather than dt keeps the result on whole
    // milliseconds.
    const int64_t ms = At(dt).Ms;
    // Twice the calendar's span: anything beyond cannot land inside it.
    constexpr double kLimit = 2.0 * static_cast<double>(kMaxMSecs - kMinMSecs);
    // The negated <= also catches NaN, which compares false to everything, and keeps the value
    // later handed to llround far inside int64_t; the raise is given the would-be target in days.
    if (!(std::fabs(deltaMs) <= kLimit)) RaiseInvalidDateTime(dt + deltaMs / kMSecsPerDay);
    // llround rounds half away from zero: a shift of 2.5 ms becomes 3 and -2.5 ms becomes -3;
    // CheckedMSecsToDateTime then rejects sums outside the calendar.
    return CheckedMSecsToDateTime(ms + std::llround(deltaMs));
}

// The whole part of months (toward zero) moves by calendar months with the day clamped; the
// fraction counts as that many times 30 days.
double AddMonthsAndDays(double dt, double months) {
    // 10000 years of months: anything beyond leaves the calendar.
    if (!(std::fabs(months) <= 120000.0)) EncodeError();
    // Example: 1.5 months moves one calendar month by IncMonths and then 0.5 × 30 = 15 days; -1.5
    // moves back one month and 15 days, because trunc rounds toward zero.
    const double whole = std::trunc(months);
    const double moved = IncMonths(dt, static_cast<int64_t>(whole));
    const double frac = months - whole;
    return frac == 0 ? moved : ShiftMs(moved, frac * 30 * kMSecsPerDay);
}

// Whole years (toward zero) with 29 February clamped, and the fraction as that many times
// daysPerYear days.
double AddYearsAndDays(double dt, double yrs, double daysPerYear) {
    // The 10000-year bound also keeps whole × 12 and the cast to int64_t small.
    if (!(std::fabs(yrs) <= 10000.0)) EncodeError();
    const double whole = std::trunc(yrs);
    const double moved = IncMonths(dt, static_cast<int64_t>(whole) * 12);
    const double frac = yrs - whole;
    // Example: AddYrs(dt, 2.5) moves 24 months and then 0.5 × 365.25 = 182.625 days, rounded to
    // the millisecond.
    return frac == 0 ? moved : ShiftMs(moved, frac * daysPerYear * kMSecsPerDay);
}

// ---- dates as text -------------------------------------------------------------------------

// A formatting routine under the library's settings: a zero date may format as empty text, and
// an undecodable value either raises or yields empty text.
template <class F> std::string DateText(double dt, F format) {
    const TESBDateSettings& s = DateSettings();
    // With BlankZeroDates set, exactly 0.0 formats as empty text and is never decoded.
    if (s.BlankZeroDates && dt == 0) return {};
    TMoment t;
    try {
        t = At(dt);
    } catch (const EScriptError&) {
        // Rethrowing keeps the original error and its text; otherwise the failure becomes empty
        // text.
        if (s.RaiseDateErrors) throw;
        return {};
    }
    return format(t);
}

template <class... A> std::string Printf(const char* fmt, A... args) {
    char buf[96];
    // snprintf returns the length it would have written, or a negative value on error; clamping to
    // 0..95 keeps only what the 96-byte buffer holds, so longer output is cut short.
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    return std::string(buf,
                       static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

// Rounds a non-negative count of milliseconds to whole seconds, half to even.
int64_t RoundToSeconds(int64_t ms) {
    const int64_t q = ms / 1000, r = ms % 1000;
    // Ties go to the even second: 2500 ms gives 2, 3500 ms gives 4, and 59500 ms gives 60, which
    // TimeApartStr then carries into the next minute.
    return q + (r > 500 || (r == 500 && (q & 1)));
}

// ---- ages ------------------------------------------------------------------------------------

// The birthday of a date of birth in a year: 29 February falls on 28 February outside leap
// years.
int64_t BirthdayIn(int64_t year, const TMoment& dob) {
    // Example: for a birth on 29 February and the year 2023, DaysInMonth gives 28, so the birthday
    // is the day number of 28 February 2023.
    const int day = std::min(dob.D, pt::DaysInMonth(static_cast<int>(year), dob.M));
    return DayOf(year, dob.M, day);
}

// ---- weeks -----------------------------------------------------------------------------------

// The Sunday that starts week 1 of a year's "DOW" weeks (the week holding 1 January).
int64_t DowWeekOneSunday(int64_t year) {
    const int64_t jan1 = FirstDayOfYear(year);
    // Steps back from 1 January by its DOW less one, so the Sunday may lie in the previous year: 1
    // January 2024 is a Monday (DOW 2), giving 31 December 2023.
    return jan1 - (DowOf(jan1) - 1);
}
int32_t DowWeekNo(const TMoment& t) {
    const int64_t sunday = DowWeekOneSunday(t.Y);
    // The day never lies before that Sunday, so the count divided is non-negative: 6 January 2024
    // is 6 days on, week 1; 7 January is 7 days on, week 2.
    return static_cast<int32_t>((t.Day - sunday) / 7 + 1);
}
double DowWeekDay(int64_t dow, int64_t weekNo, int64_t year) {
    CheckDow(dow);
    // DOW 1 of week 1 is the Sunday from DowWeekOneSunday, and DOW 7 lies six days after it.
    return DayValue(DowWeekOneSunday(year) + 7 * (weekNo - 1) + (dow - 1));
}
double IsoWeekDay(int64_t year, int64_t weekNo, int64_t isoDow) {
    CheckDow(isoDow);
    // The year is checked here because IsoWeekOneMonday is handed the year directly, without
    // DayOf's range check.
    if (year < 1 || year > 9999) EncodeError();
    return DayValue(IsoWeekOneMonday(year) + 7 * (weekNo - 1) + (isoDow - 1));
}
int64_t IsoMonday(int64_t day) {
    // Steps back to the Monday of the ISO week; a Sunday (ISO 7) goes back six days.
    return day - (IsoDayOfWeekOf(day) - 1);
}

// ---- working days ----------------------------------------------------------------------------

int WorkingWeekdays(const TESBDateSettings& s) {
    int n = 0;
    // NonWorkingDays is indexed by DOW, 1 = Sunday through 7 = Saturday.
    for (int dow = 1; dow <= 7; ++dow) n += !s.NonWorkingDays[dow];
    return n;
}

// The holidays of a year that the working-day functions skip (distinct days), by the settings.
struct THolidays {
    // Five slots fit the most a year can have: Good Friday, Easter Saturday, Easter Sunday, Easter
    // Monday and Christmas Day.
    int64_t Days[5];
    int Count = 0;
};
THolidays HolidaysOf(int64_t year, const TESBDateSettings& s) {
    THolidays h;
    // Years outside 1..9999 yield no holidays instead of raising, so the counters can ask about
    // any day number.
    if (!s.UseHolidays || year < 1 || year > 9999) return h;
    const int64_t easter = EasterDay(year);
    h.Days[h.Count++] = easter - 2; // Good Friday
    if (s.EasterSaturdayIsHoliday) h.Days[h.Count++] = easter - 1;
    // The Easter days are consecutive and cannot reach 25 December, so the stored days are
    // distinct.
    h.Days[h.Count++] = easter;
    if (s.EasterMondayIsHoliday) h.Days[h.Count++] = easter + 1;
    h.Days[h.Count++] = DayNumberOf(year, 12, 25);
    return h;
}

bool IsWorkingDayNumber(int64_t day, const TESBDateSettings& s) {
    // The weekday test comes first, so the year's holidays are computed only for days that are
    // otherwise working days.
    if (s.NonWorkingDays[DowOf(day)]) return false;
    int y, m, d;
    DateOfDayNumber(day, y, m, d);
    const THolidays h = HolidaysOf(y, s);
    // A working weekday counts as a working day only when it is not among the year's holidays.
    return std::find(h.Days, h.Days + h.Count, day) == h.Days + h.Count;
}

// Occurrences of a DOW weekday among the days first..last (0 when last < first).
int64_t CountDow(int dow, int64_t first, int64_t last) {
    if (last < first) return 0;
    const int64_t n = last - first + 1;
    // offset is how many days after first the first such weekday falls. Example: first a Wednesday
    // (DOW 4), dow 1, 10 days: offset = (1 - 4 + 7) % 7 = 4, count = (10 - 1 - 4) / 7 + 1 = 1.
    const int64_t offset = (dow - DowOf(first) + 7) % 7;
    return offset >= n ? 0 : (n - 1 - offset) / 7 + 1;
}

// Working days among first..last, inclusive: whole weeks by arithmetic, then the holidays of
// each year in the range that fall on a working weekday. Bounded by the years spanned.
int64_t CountWorking(int64_t first, int64_t last, const TESBDateSettings& s) {
    if (last < first) return 0;
    int64_t n = 0;
    // Counting per weekday keeps this part's cost fixed however long the range is.
    for (int dow = 1; dow <= 7; ++dow)
        if (!s.NonWorkingDays[dow]) n += CountDow(dow, first, last);
    if (!s.UseHolidays) return n;
    int y1, y2, m, d;
    DateOfDayNumber(first, y1, m, d);
    DateOfDayNumber(last, y2, m, d);
    // Runs once per calendar year the range touches.
    for (int y = y1; y <= y2; ++y) {
        const THolidays h = HolidaysOf(y, s);
        // Only holidays that were counted, that is on a working weekday, are taken back out; one
        // on a non-working weekday was never counted.
        for (int i = 0; i < h.Count; ++i)
            if (h.Days[i] >= first && h.Days[i] <= last && !s.NonWorkingDays[DowOf(h.Days[i])]) --n;
    }
    return n;
}

// The nearest working day after (step 1) or before (step -1) a day. A run of non-working days is
// at most two weeks long (holidays never hit the same weekday in consecutive weeks), so a longer
// search means no weekday is a working day.
int64_t StepToWorkingDay(int64_t day, int step, const TESBDateSettings& s) {
    for (int i = 0; i < 21; ++i) {
        day += step;
        // Leaving the calendar during the search raises the encode error.
        if (day < kMinDayNumber || day > kMaxDayNumber) EncodeError();
        if (IsWorkingDayNumber(day, s)) return day;
    }
    RaiseError(kEConvertError, "Invalid Date");
}

} // namespace

// ---- the calendar and the computus -----------------------------------------------------------

bool IsLeapYear(uint16_t year) {
    return pt::IsLeapYear(year);
}
bool IsLeapYear2(int32_t year) {
    return pt::IsLeapYear(year);
}
// The "3" forms use the decoded year of a date-time; the plain and "2" forms differ only in the
// width of the year argument.
bool IsLeapYear3(double dt) {
    return pt::IsLeapYear(At(dt).Y);
}
int32_t GetGoldenNumber(uint16_t year) {
    return GoldenNumber(year);
}
int32_t GetGoldenNumber2(int32_t year) {
    return GoldenNumber(year);
}
int32_t GetGoldenNumber3(double dt) {
    return GoldenNumber(At(dt).Y);
}
int32_t GetEpact(uint16_t year) {
    return Epact(year);
}
int32_t GetEpact2(int32_t year) {
    return Epact(year);
}
int32_t GetEpact3(double dt) {
    return Epact(At(dt).Y);
}
double GetEasterSunday(uint16_t year) {
    // DayValue gives the day at 00:00; a year outside 1..9999 raises in EasterDay.
    return DayValue(EasterDay(year));
}
double GetEasterSunday2(int32_t year) {
    return DayValue(EasterDay(year));
}
double GetEasterSunday3(double dt) {
    return DayValue(EasterDay(At(dt).Y));
}
double GetGoodFriday(uint16_t year) {
    // Good Friday is two day numbers before Easter Sunday.
    return DayValue(EasterDay(year) - 2);
}
double GetGoodFriday2(int32_t year) {
    return DayValue(EasterDay(year) - 2);
}
double GetGoodFriday3(double dt) {
    return DayValue(EasterDay(At(dt).Y) - 2);
}
double GetChristmasDay(uint16_t year) {
    return DayValue(DayOf(year, 12, 25));
}
double GetChristmasDay2(int32_t year) {
    return DayValue(DayOf(year, 12, 25));
}
double GetChristmasDay3(double dt) {
    return DayValue(DayOf(At(dt).Y, 12, 25));
}
double GetFirstDayOfYear(uint16_t year) {
    return DayValue(DayOf(year, 1, 1));
}
double GetFirstDayOfYear2(int32_t year) {
    return DayValue(DayOf(year, 1, 1));
}
double GetFirstDayOfYear3(double dt) {
    return DayValue(DayOf(At(dt).Y, 1, 1));
}
double GetLastDayOfYear(uint16_t year) {
    return DayValue(DayOf(year, 12, 31));
}
double GetLastDayOfYear2(int32_t year) {
    return DayValue(DayOf(year, 12, 31));
}
double GetLastDayOfYear3(double dt) {
    return DayValue(DayOf(At(dt).Y, 12, 31));
}
double GetFirstSundayOfYear(uint16_t year) {
    return GetFirstSundayOfYear2(year);
}
double GetFirstSundayOfYear2(int32_t year) {
    const int64_t jan1 = FirstDayOfYear(year);
    // (8 - DOW) % 7 is the number of days to the next Sunday, 0 when 1 January is itself a Sunday;
    // a Monday (DOW 2) gives 6.
    return DayValue(jan1 + (8 - DowOf(jan1)) % 7);
}
double GetFirstSundayOfYear3(double dt) {
    return GetFirstSundayOfYear2(At(dt).Y);
}

// ---- time apart ------------------------------------------------------------------------------

int32_t MinutesApart(double dt1, double dt2) {
    const int64_t m1 = At(dt1).Tod / kMinute, m2 = At(dt2).Tod / kMinute;
    // The wrap gives the forward distance on the clock in 0..1439 with dates ignored: 23:00 to
    // 01:00 gives (60 - 1380) mod 1440 = 120.
    return static_cast<int32_t>(FloorMod(m2 - m1, 1440));
}

namespace {
double Apart(double dt1, double dt2, int64_t unit) {
    // Signed, positive when dt2 is later; date and time both count through the full millisecond
    // positions.
    return static_cast<double>(At(dt2).Ms - At(dt1).Ms) / static_cast<double>(unit);
}
} // namespace

double TimeApartInDays(double dt1, double dt2) {
    return Apart(dt1, dt2, kDay);
}
double TimeApartInWeeks(double dt1, double dt2) {
    return Apart(dt1, dt2, kWeek);
}
double TimeApartInFortnights(double dt1, double dt2) {
    return Apart(dt1, dt2, 2 * kWeek);
}
double TimeApartInHrs(double dt1, double dt2) {
    return Apart(dt1, dt2, kHour);
}
double TimeApartInMins(double dt1, double dt2) {
    return Apart(dt1, dt2, kMinute);
}
double TimeApartInSecs(double dt1, double dt2) {
    return Apart(dt1, dt2, kSecond);
}

std::string TimeApartStr(double dt1, double dt2) {
    // Only the magnitude is printed, so swapping the two arguments does not change the text.
    const int64_t ms = At(dt1).Ms - At(dt2).Ms;
    // Rounding the whole span to seconds first carries 59.5 seconds into the minute, so the
    // seconds never read 60.
    const int64_t secs = RoundToSeconds(ms < 0 ? -ms : ms);
    // Days are not capped: 90061 seconds print as "1 days 1 hours 1 mins 1 secs".
    return Printf("%lld days %lld hours %lld mins %lld secs", static_cast<long long>(secs / 86400),
                  static_cast<long long>(secs / 3600 % 24), static_cast<long long>(secs / 60 % 60),
                  static_cast<long long>(secs % 60));
}

std::string MS2TimeStr(int64_t ms) {
    // The magnitude as unsigned, so that the most negative count has one too.
    const uint64_t u = ms < 0 ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    // Hours are not wrapped at 24: -3723004 ms prints as -1:02:03.004.
    return Printf("%s%llu:%02llu:%02llu.%03llu", ms < 0 ? "-" : "",
                  static_cast<unsigned long long>(u / 3600000),
                  static_cast<unsigned long long>(u / 60000 % 60),
                  static_cast<unsigned long long>(u / 1000 % 60),
                  static_cast<unsigned long long>(u % 1000));
}

std::string GetDateTimeStamp() {
    const TMoment t = Now();
    // Printed as yyyymmdd-hhnnsszzz from one reading of the clock, so the date and time parts
    // agree.
    return Printf(
        "%04d%02d%02d-%02lld%02lld%02lld%03lld", t.Y, t.M, t.D,
        static_cast<long long>(t.Tod / kHour), static_cast<long long>(t.Tod / kMinute % 60),
        static_cast<long long>(t.Tod / kSecond % 60), static_cast<long long>(t.Tod % 1000));
}

// ---- arithmetic ------------------------------------------------------------------------------

double AdjustDateYear(double dt, uint16_t year) {
    return AdjustDateYear2(dt, year);
}
double AdjustDateYear2(double dt, int32_t year) {
    const TMoment t = At(dt);
    // A 29 February moved into a common year becomes 1 March; the time of day is dropped, since
    // DayValue gives 00:00.
    if (t.M == 2 && t.D == 29 && !pt::IsLeapYear(year)) return DayValue(DayOf(year, 3, 1));
    return DayValue(DayOf(year, t.M, t.D));
}

double AddSecs(double dt, double secs) {
    return ShiftMs(dt, secs * kSecond);
}
double AddMins(double dt, double mins) {
    return ShiftMs(dt, mins * kMinute);
}
double AddHrs(double dt, double hrs) {
    return ShiftMs(dt, hrs * kHour);
}
double AddDays(double dt, double days) {
    // The Add* forms scale to milliseconds and let ShiftMs round, so fractional counts work:
    // AddDays(dt, 0.5) moves 12 hours.
    return ShiftMs(dt, days * kDay);
}
double AddWeeks(double dt, double weeks) {
    return ShiftMs(dt, weeks * kWeek);
}
double AddFortnights(double dt, double fortnights) {
    return ShiftMs(dt, fortnights * 2 * kWeek);
}
double AddMonths(double dt, double months) {
    return AddMonthsAndDays(dt, months);
}
double AddCalendarMonths(double dt, int32_t months) {
    // The Calendar* forms take whole counts and move by calendar months only, with no day part.
    return IncMonths(dt, months);
}
double AddQuarters(double dt, double qtrs) {
    return AddMonthsAndDays(dt, qtrs * 3);
}
double AddSemesters(double dt, double sems) {
    return AddMonthsAndDays(dt, sems * 6);
}
double AddYrs(double dt, double yrs) {
    // AddYrs counts the fraction of a year as 365.25 days, AddYears as 365.
    return AddYearsAndDays(dt, yrs, 365.25);
}
double AddYears(double dt, double yrs) {
    return AddYearsAndDays(dt, yrs, 365);
}
double AddCalendarYears(double dt, int32_t yrs) {
    return IncMonths(dt, static_cast<int64_t>(yrs) * 12);
}
double SubtractSecs(double dt, double secs) {
    // The Subtract* forms negate the count and reuse the matching Add*, so rounding and month
    // clamping work the same in both directions.
    return AddSecs(dt, -secs);
}
double SubtractMins(double dt, double mins) {
    return AddMins(dt, -mins);
}
double SubtractHrs(double dt, double hrs) {
    return AddHrs(dt, -hrs);
}
double SubtractDays(double dt, double days) {
    return AddDays(dt, -days);
}
double SubtractWeeks(double dt, double weeks) {
    return AddWeeks(dt, -weeks);
}
double SubtractFortnights(double dt, double fortnights) {
    return AddFortnights(dt, -fortnights);
}
double SubtractMonths(double dt, double months) {
    return AddMonths(dt, -months);
}
double SubtractCalendarMonths(double dt, int32_t months) {
    // The negation is done in int64_t so that the lowest int32_t count does not overflow.
    return IncMonths(dt, -static_cast<int64_t>(months));
}
double SubtractYears(double dt, double yrs) {
    return AddYears(dt, -yrs);
}
double SubtractCalendarYears(double dt, int32_t yrs) {
    return IncMonths(dt, -static_cast<int64_t>(yrs) * 12);
}
double SubtractQuarters(double dt, double qtrs) {
    return AddQuarters(dt, -qtrs);
}
double SubtractSemesters(double dt, double sems) {
    return AddSemesters(dt, -sems);
}
double SubtractYrs(double dt, double yrs) {
    return AddYrs(dt, -yrs);
}

// ---- months and quarters ---------------------------------------------------------------------

namespace {
double FirstOfMonth(int64_t month, int64_t year) {
    CheckMonth(month);
    return DayValue(DayOf(year, static_cast<int>(month), 1));
}
double LastOfMonth(int64_t month, int64_t year) {
    CheckMonth(month);
    // The year is checked here before DaysInMonth is asked about it, not only later inside DayOf.
    if (year < 1 || year > 9999) EncodeError();
    const int m = static_cast<int>(month);
    return DayValue(DayOf(year, m, pt::DaysInMonth(static_cast<int>(year), m)));
}
// Quarters begin in January, April, July and October.
double FirstOfQuarter(int64_t qtr, int64_t year) {
    if (qtr < 1 || qtr > 4) EncodeError();
    // Quarter q starts in month 3q - 2 and ends in month 3q: quarter 2 runs April through June.
    return FirstOfMonth(qtr * 3 - 2, year);
}
double LastOfQuarter(int64_t qtr, int64_t year) {
    if (qtr < 1 || qtr > 4) EncodeError();
    return LastOfMonth(qtr * 3, year);
}
} // namespace

double GetLastDayOfMonth(double dt) {
    const TMoment t = At(dt);
    // Keeps the time of day, unlike the month-and-year forms, which return 00:00.
    return DayValue(t.Day + (pt::DaysInMonth(t.Y, t.M) - t.D), t.Tod);
}
double GetLastDayOfMonth2(uint16_t month, uint16_t year) {
    return LastOfMonth(month, year);
}
double GetLastDayOfMonth3(int32_t month, int32_t year) {
    return LastOfMonth(month, year);
}
double GetFirstDayOfMonth(double dt) {
    const TMoment t = At(dt);
    return DayValue(t.Day - (t.D - 1), t.Tod);
}
double GetFirstDayOfMonth2(uint16_t month, uint16_t year) {
    return FirstOfMonth(month, year);
}
double GetFirstDayOfMonth3(int32_t month, int32_t year) {
    return FirstOfMonth(month, year);
}
double StartOfWeek(double dt) {
    const TMoment t = At(dt);
    // Sunday-based: the week runs Sunday through Saturday, and the time of day is kept.
    return DayValue(t.Day - (DowOf(t.Day) - 1), t.Tod);
}
double EndOfWeek(double dt) {
    const TMoment t = At(dt);
    return DayValue(t.Day + (7 - DowOf(t.Day)), t.Tod);
}
bool DatesInSameMonth(double dt1, double dt2) {
    // Compares months only, so March 2023 and March 2024 count as the same; DatesInSameMonthYear
    // also compares the year.
    return At(dt1).M == At(dt2).M;
}
bool DatesInSameYear(double dt1, double dt2) {
    return At(dt1).Y == At(dt2).Y;
}
bool DatesInSameMonthYear(double dt1, double dt2) {
    const TMoment a = At(dt1), b = At(dt2);
    return a.M == b.M && a.Y == b.Y;
}

// ---- differences -----------------------------------------------------------------------------

int32_t DaysApart(double dt1, double dt2) {
    // Day numbers only, so times of day do not count: 23:59 to 00:01 on the next day gives 1.
    return static_cast<int32_t>(At(dt2).Day - At(dt1).Day);
}
double ExactWeeksApart(double dt1, double dt2) {
    return DaysApart(dt1, dt2) / 7.0;
}
int32_t WeeksApart(double dt1, double dt2) {
    // Integer division truncates toward zero: 13 days give 1 week and -13 give -1.
    return DaysApart(dt1, dt2) / 7;
}
int32_t CalendarWeeksApart(double dt1, double dt2) {
    const int64_t s1 = At(dt1).Day, s2 = At(dt2).Day;
    // Compares the Sundays that start each date's week, so a Saturday and the next day, a Sunday,
    // are one week apart.
    return static_cast<int32_t>(((s2 - (DowOf(s2) - 1)) - (s1 - (DowOf(s1) - 1))) / 7);
}
int32_t CalendarMonthsApart(double dt1, double dt2) {
    const TMoment a = At(dt1), b = At(dt2);
    // Only year and month count: 31 January to 1 February gives 1.
    return (b.Y * 12 + b.M) - (a.Y * 12 + a.M);
}
int32_t CalendarYearsApart(double dt1, double dt2) {
    return At(dt2).Y - At(dt1).Y;
}

// ---- lengths and positions -------------------------------------------------------------------

uint8_t DaysInMonth(double dt) {
    const TMoment t = At(dt);
    return static_cast<uint8_t>(pt::DaysInMonth(t.Y, t.M));
}
uint8_t DaysInMonth2(uint16_t month, uint16_t year) {
    return DaysInMonth3(month, year);
}
uint8_t DaysInMonth3(int32_t month, int32_t year) {
    CheckMonth(month);
    return static_cast<uint8_t>(pt::DaysInMonth(year, month));
}
uint8_t DaysInThisMonth() {
    return DaysInMonth(NowDateTime());
}
uint8_t DaysLeftInMonth(double dt) {
    const TMoment t = At(dt);
    // Days after this one in the month; on the last day it is 0.
    return static_cast<uint8_t>(pt::DaysInMonth(t.Y, t.M) - t.D);
}
uint8_t DaysLeftInThisMonth() {
    return DaysLeftInMonth(NowDateTime());
}
uint16_t DaysInYear(double dt) {
    return static_cast<uint16_t>(DaysInYearOf(At(dt).Y));
}
uint16_t DaysInYear2(uint16_t year) {
    return static_cast<uint16_t>(DaysInYearOf(year));
}
uint16_t DaysInYear3(int32_t year) {
    return static_cast<uint16_t>(DaysInYearOf(year));
}
uint16_t DayOfYear(double dt) {
    const TMoment t = At(dt);
    // 1 January is day 1: the difference of day numbers plus one.
    return static_cast<uint16_t>(t.Day - DayNumberOf(t.Y, 1, 1) + 1);
}
int32_t OptDayOfYear(double dt) {
    return DayOfYear(dt);
}
uint16_t ThisDayOfYear() {
    return DayOfYear(NowDateTime());
}
int32_t OptThisDayOfYear() {
    return ThisDayOfYear();
}
uint16_t DaysLeftInYear(double dt) {
    // On 31 December this is 0.
    return static_cast<uint16_t>(DaysInYear(dt) - DayOfYear(dt));
}
int32_t OptDaysLeftInYear(double dt) {
    return DaysLeftInYear(dt);
}
uint16_t DaysLeftInThisYear() {
    return DaysLeftInYear(NowDateTime());
}
int32_t OptDaysLeftInThisYear() {
    return DaysLeftInThisYear();
}
uint8_t WhichSemester(double dt) {
    return At(dt).M <= 6 ? 1 : 2;
}
uint8_t WhichQuarter(double dt) {
    // Example: May gives (5 + 2) / 3 = 2.
    return static_cast<uint8_t>((At(dt).M + 2) / 3);
}
double GetFirstDayOfQuarter(double dt) {
    const TMoment t = At(dt);
    return FirstOfQuarter((t.M + 2) / 3, t.Y);
}
double GetFirstDayofQuarter2(uint8_t qtr, uint16_t year) {
    return FirstOfQuarter(qtr, year);
}
double GetFirstDayofQuarter3(int32_t qtr, int32_t year) {
    return FirstOfQuarter(qtr, year);
}
double GetLastDayOfQuarter(double dt) {
    const TMoment t = At(dt);
    return LastOfQuarter((t.M + 2) / 3, t.Y);
}
double GetLastDayofQuarter2(uint8_t qtr, uint16_t year) {
    return LastOfQuarter(qtr, year);
}
double GetLastDayofQuarter3(int32_t qtr, int32_t year) {
    return LastOfQuarter(qtr, year);
}

// ---- ages ------------------------------------------------------------------------------------

int32_t AgeAtDate(double dob, double dt) {
    const TMoment b = At(dob), t = At(dt);
    // A date before the birth gives -1 rather than a negative age.
    if (t.Day < b.Day) return -1;
    // One less until this year's birthday is reached: born 29 February 2000, on 28 February 2023
    // the birthday is 28 February, so the age is already 23.
    return t.Y - b.Y - (t.Day < BirthdayIn(t.Y, b) ? 1 : 0);
}
int32_t AgeNow(double dob) {
    return AgeAtDate(dob, NowDateTime());
}
int32_t AgeAtDateInMonths(double dob, double dt) {
    const TMoment b = At(dob), t = At(dt);
    if (t.Day < b.Day) return -1;
    // The monthly birthday is the day of birth, or the month's last day in shorter months.
    const int monthly = std::min(b.D, pt::DaysInMonth(t.Y, t.M));
    // Example: born 31 January, on 28 February 2023 the monthly birthday is day 28, so the age is
    // 1 month.
    return (t.Y * 12 + t.M) - (b.Y * 12 + b.M) - (t.D < monthly ? 1 : 0);
}
int32_t AgeNowInMonths(double dob) {
    return AgeAtDateInMonths(dob, NowDateTime());
}
int32_t AgeAtDateInWeeks(double dob, double dt) {
    const TMoment b = At(dob), t = At(dt);
    if (t.Day < b.Day) return -1;
    // Whole weeks of days since the birth; times of day are ignored.
    return static_cast<int32_t>((t.Day - b.Day) / 7);
}
int32_t AgeNowInWeeks(double dob) {
    return AgeAtDateInWeeks(dob, NowDateTime());
}
double LastBirthday(double dt, double dob) {
    const TMoment t = At(dt), b = At(dob);
    // Before the birth there is no birthday yet: the date of birth itself.
    if (t.Day <= b.Day) return DayValue(b.Day);
    const int64_t thisYear = BirthdayIn(t.Y, b);
    // While this year's birthday is still ahead, the previous year's is taken, clamped the same
    // way for 29 February.
    return DayValue(thisYear <= t.Day ? thisYear : BirthdayIn(t.Y - 1, b));
}

std::string YMDApartStr(double dt1, double dt2, std::string_view yearsStr,
                        std::string_view monthsStr, std::string_view daysStr) {
    TMoment a = At(dt1), b = At(dt2);
    // Ordering by day number means the arguments can come in either order.
    if (b.Day < a.Day) std::swap(a, b);
    int years = b.Y - a.Y, months = b.M - a.M, days = b.D - a.D;
    if (days < 0) { // borrow a month: the days of the earlier date's month
        --months;
        // Example: 31 January to 1 March 2023 starts at 0 years, 2 months, -30 days; borrowing
        // January's 31 days gives 0 years 1 months 1 days.
        days += pt::DaysInMonth(a.Y, a.M);
    }
    if (months < 0) {
        --years;
        months += 12;
    }
    // The caller's labels go in unchanged, each with a single space on either side.
    std::string out = std::to_string(years);
    out.append(" ").append(yearsStr).append(" ").append(std::to_string(months));
    out.append(" ").append(monthsStr).append(" ").append(std::to_string(days));
    out.append(" ").append(daysStr);
    return out;
}
std::string YMDApartStr2(double dt1, double dt2) {
    return YMDApartStr(dt1, dt2, "years", "months", "days");
}

// ---- Sunday-based weeks ----------------------------------------------------------------------

int32_t Date2WeekNo(double dt) {
    return DowWeekNo(At(dt));
}
bool DatesInSameWeekNo(double dt1, double dt2) {
    const TMoment a = At(dt1), b = At(dt2);
    // Sunday-based week numbers restart each year, so the years must match as well.
    return a.Y == b.Y && DowWeekNo(a) == DowWeekNo(b);
}
int32_t WeekNosApart(double dt1, double dt2) {
    const TMoment a = At(dt1), b = At(dt2);
    // -999 marks dates in different years instead of a difference.
    return a.Y != b.Y ? -999 : DowWeekNo(b) - DowWeekNo(a);
}
int32_t ThisWeekNo() {
    return DowWeekNo(Now());
}
double StartOfWeekNo(uint16_t weekNo, uint16_t year) {
    // The start is DOW 1 (Sunday) and the end DOW 7 (Saturday) of the given week.
    return DowWeekDay(1, weekNo, year);
}
double StartOfWeekNo2(int32_t weekNo, int32_t year) {
    return DowWeekDay(1, weekNo, year);
}
double EndOfWeekNo(uint16_t weekNo, uint16_t year) {
    return DowWeekDay(7, weekNo, year);
}
double EndOfWeekNo2(int32_t weekNo, int32_t year) {
    return DowWeekDay(7, weekNo, year);
}
double DWY2Date(uint16_t dow, uint16_t weekNo, uint16_t year) {
    return DowWeekDay(dow, weekNo, year);
}
double DWY2Date2(int32_t dow, int32_t weekNo, int32_t year) {
    return DowWeekDay(dow, weekNo, year);
}

// ---- ISO 8601 weeks --------------------------------------------------------------------------

int32_t ISODayOfWeek(double dt) {
    // Monday 1 through Sunday 7.
    return IsoDayOfWeekOf(At(dt).Day);
}
int32_t ThisISODOW() {
    return IsoDayOfWeekOf(Now().Day);
}
uint8_t ISODOW2DOW(uint8_t isoDow) {
    CheckDow(isoDow);
    // ISO to Sunday-based: Monday 1 becomes 2 and Sunday 7 becomes 1.
    return static_cast<uint8_t>(isoDow % 7 + 1);
}
uint8_t DOW2ISODOW(uint8_t dow) {
    CheckDow(dow);
    // Sunday 1 becomes 7 and each other day drops by one.
    return static_cast<uint8_t>(dow == 1 ? 7 : dow - 1);
}
int32_t ISOWeeksInYear(uint16_t year) {
    return IsoWeeksInYear(year);
}
int32_t ISOWeeksInYear2(int32_t year) {
    return IsoWeeksInYear(year);
}
int32_t ISOWeeksInYear3(double dt) {
    return IsoWeeksInYear(At(dt).Y);
}
double GetFirstMondayOfYear(uint16_t year) {
    return GetFirstMondayOfYear2(year);
}
double GetFirstMondayOfYear2(int32_t year) {
    const int64_t jan1 = FirstDayOfYear(year);
    // (8 - ISO day) % 7 is the number of days to the next Monday, 0 when 1 January is a Monday.
    return DayValue(jan1 + (8 - IsoDayOfWeekOf(jan1)) % 7);
}
double GetFirstMondayOfYear3(double dt) {
    return GetFirstMondayOfYear2(At(dt).Y);
}
double StartOfISOWeek(double dt) {
    const TMoment t = At(dt);
    // The ISO week runs Monday through Sunday; the time of day is kept.
    return DayValue(IsoMonday(t.Day), t.Tod);
}
double EndOfISOWeek(double dt) {
    const TMoment t = At(dt);
    return DayValue(IsoMonday(t.Day) + 6, t.Tod);
}

std::string Date2ISOWeekStr(double dt) {
    return DateText(dt, [](const TMoment& t) {
        // IsoWeekOf gives the ISO week-year, which can differ from the calendar year near 1
        // January; 31 March 2024 formats as 2024W137.
        const TIsoWeek w = IsoWeekOf(t.Day);
        return Printf("%04dW%02d%d", w.Year, w.Week, w.Day);
    });
}
std::string Date2ISOWeekEnhStr(double dt) {
    return DateText(dt, [](const TMoment& t) {
        const TIsoWeek w = IsoWeekOf(t.Day);
        return Printf("%04d-W%02d-%d", w.Year, w.Week, w.Day);
    });
}
std::string Date2ISOWeekOnlyStr(double dt) {
    return DateText(dt, [](const TMoment& t) {
        const TIsoWeek w = IsoWeekOf(t.Day);
        return Printf("%04dW%02d", w.Year, w.Week);
    });
}
std::string Date2ISOWeekOnlyEnhStr(double dt) {
    return DateText(dt, [](const TMoment& t) {
        const TIsoWeek w = IsoWeekOf(t.Day);
        return Printf("%04d-W%02d", w.Year, w.Week);
    });
}
std::string Date2ISOStr(double dt) {
    return DateText(dt, [](const TMoment& t) { return Printf("%04d%02d%02d", t.Y, t.M, t.D); });
}
std::string Date2ISOEnhStr(double dt) {
    return DateText(dt, [](const TMoment& t) { return Printf("%04d-%02d-%02d", t.Y, t.M, t.D); });
}
uint32_t Date2ISOInt(double dt) {
    // Packs the date as decimal yyyymmdd, so 31 March 2024 gives 20240331; unlike the text forms
    // it does not consult the settings.
    const TMoment t = At(dt);
    return static_cast<uint32_t>(t.Y * 10000 + t.M * 100 + t.D);
}
bool DatesInSameISOWeekNo(double dt1, double dt2) {
    // The same ISO Monday means the same week, also across a year boundary.
    return IsoMonday(At(dt1).Day) == IsoMonday(At(dt2).Day);
}
int64_t ISOWeekNosApart(double dt1, double dt2) {
    const TIsoWeek a = IsoWeekOf(At(dt1).Day), b = IsoWeekOf(At(dt2).Day);
    // -999 marks dates in different ISO week-years.
    return a.Year != b.Year ? -999 : b.Week - a.Week;
}
double StartOfISOWeekNo(uint16_t weekNo, uint16_t year) {
    return IsoWeekDay(year, weekNo, 1);
}
double StartOfISOWeekNo2(int32_t weekNo, int32_t year) {
    return IsoWeekDay(year, weekNo, 1);
}
double EndOfISOWeekNo(uint16_t weekNo, uint16_t year) {
    return IsoWeekDay(year, weekNo, 7);
}
double EndOfISOWeekNo2(int32_t weekNo, int32_t year) {
    return IsoWeekDay(year, weekNo, 7);
}
double ISOYWD2Date(uint16_t year, int32_t weekNo, int32_t dow) {
    return IsoWeekDay(year, weekNo, dow);
}
double ISOYWD2Date2(int32_t year, int32_t weekNo, int32_t dow) {
    return IsoWeekDay(year, weekNo, dow);
}
int32_t ISOWeeksApart(double dt1, double dt2) {
    // Both ends are Mondays, so the distance divides evenly into weeks.
    return static_cast<int32_t>((IsoMonday(At(dt2).Day) - IsoMonday(At(dt1).Day)) / 7);
}

// ---- tests -----------------------------------------------------------------------------------

bool SameDate(double dt1, double dt2) {
    // The same day number, whatever the time of day.
    return At(dt1).Day == At(dt2).Day;
}
bool SameTime(double dt1, double dt2) {
    return At(dt1).Tod == At(dt2).Tod;
}
bool SameDateTime(double dt1, double dt2) {
    return At(dt1).Ms == At(dt2).Ms;
}
bool NotSameDate(double dt1, double dt2) {
    return !SameDate(dt1, dt2);
}
bool NotSameTime(double dt1, double dt2) {
    return !SameTime(dt1, dt2);
}
bool NotSameDateTime(double dt1, double dt2) {
    return !SameDateTime(dt1, dt2);
}

bool IsAM(double dt) {
    // Noon and later count as PM.
    return At(dt).Tod < 12 * kHour;
}
bool IsAMNow() {
    return IsAM(NowDateTime());
}
bool IsPM(double dt) {
    return !IsAM(dt);
}
bool IsPMNow() {
    return IsPM(NowDateTime());
}
bool IsNoon(double dt) {
    return At(dt).Tod == 12 * kHour;
}
bool IsNoonNow() {
    return IsNoon(NowDateTime());
}
bool IsMidnight(double dt) {
    return At(dt).Tod == 0;
}
bool IsMidnightNow() {
    return IsMidnight(NowDateTime());
}
bool IsWeekend(double dt) {
    const int dow = DowOf(At(dt).Day);
    // Saturday and Sunday, whatever NonWorkingDays says.
    return dow == 1 || dow == 7;
}
bool IsWeekendNow() {
    return IsWeekend(NowDateTime());
}
bool IsWeekday(double dt) {
    return !IsWeekend(dt);
}
bool IsWeekdayNow() {
    return IsWeekday(NowDateTime());
}
bool IsValidShortMonth(std::string_view name) {
    // A nonzero result from MatchName against the current format settings' names counts as a valid
    // name.
    return MatchName(name, FormatSettings().ShortMonthNames, false) != 0;
}
bool IsValidLongMonth(std::string_view name) {
    return MatchName(name, FormatSettings().LongMonthNames, false) != 0;
}
bool IsValidShortDOW(std::string_view name) {
    return MatchName(name, FormatSettings().ShortDayNames, false) != 0;
}
bool IsValidLongDOW(std::string_view name) {
    return MatchName(name, FormatSettings().LongDayNames, false) != 0;
}
bool IsFirstDayOfMonth(double dt) {
    return At(dt).D == 1;
}
bool IsFirstDayOfMonthNow() {
    return IsFirstDayOfMonth(NowDateTime());
}
bool IsLastDayOfMonth(double dt) {
    const TMoment t = At(dt);
    return t.D == pt::DaysInMonth(t.Y, t.M);
}
bool IsLastDayOfMonthNow() {
    return IsLastDayOfMonth(NowDateTime());
}
bool IsFirstDayOfYear(double dt) {
    const TMoment t = At(dt);
    return t.M == 1 && t.D == 1;
}
bool IsFirstDayOfYearNow() {
    return IsFirstDayOfYear(NowDateTime());
}
bool IsLastDayOfYear(double dt) {
    const TMoment t = At(dt);
    return t.M == 12 && t.D == 31;
}
bool IsLastDayOfYearNow() {
    return IsLastDayOfYear(NowDateTime());
}

// ---- working days and weekday counts ---------------------------------------------------------

bool IsWorkingDay(double dt) {
    // Reads the shared settings at call time, so changing them changes the answer.
    return IsWorkingDayNumber(At(dt).Day, DateSettings());
}
int32_t CountWorkingDays(double dt1, double dt2) {
    // Both ends count, and the order matters: a later dt1 gives 0.
    return static_cast<int32_t>(CountWorking(At(dt1).Day, At(dt2).Day, DateSettings()));
}
double NextWorkingDay(double dt) {
    const TMoment t = At(dt);
    // The search starts from the next day, so the given day itself is never returned; the time of
    // day is kept.
    return DayValue(StepToWorkingDay(t.Day, 1, DateSettings()), t.Tod);
}
double PrevWorkingDay(double dt) {
    const TMoment t = At(dt);
    return DayValue(StepToWorkingDay(t.Day, -1, DateSettings()), t.Tod);
}

double AddWorkingDays(double dt, int32_t days) {
    const TMoment t = At(dt);
    // Zero returns dt unchanged, after At has decoded it.
    if (days == 0) return dt;
    const TESBDateSettings& s = DateSettings();
    const int perWeek = WorkingWeekdays(s);
    // With no working weekday at all there is no target to find.
    if (perWeek == 0) RaiseError(kEConvertError, "Invalid Date");
    const int dir = days > 0 ? 1 : -1;
    // The magnitude is taken in int64_t so that -2147483648 can be negated.
    const int64_t want = days > 0 ? days : -static_cast<int64_t>(days);
    // edge is how many days remain before the calendar ends in the chosen direction.
    const int64_t edge = dir > 0 ? kMaxDayNumber - t.Day : t.Day - kMinDayNumber;
    // Working days strictly between the start and k days away (inclusive).
    auto countTo = [&](int64_t k) {
        return dir > 0 ? CountWorking(t.Day + 1, t.Day + k, s)
                       : CountWorking(t.Day - k, t.Day - 1, s);
    };
    // The target is the smallest distance whose count reaches the wanted number. A first guess
    // from the working days per week, widened until it holds, then bisection: each count costs
    // the years it spans, so small requests stay cheap and any request ends; past the calendar's
    // end raises.
    int64_t hi = std::min(edge, want * 7 / perWeek + 21);
    // Example: 10 days with five working weekdays starts hi at 10 × 7 / 5 + 21 = 35. On the
    // calendar's last day edge is 0, countTo(0) is 0, and the loop raises at once.
    while (countTo(hi) < want) {
        if (hi == edge) EncodeError();
        hi = std::min(edge, hi * 2);
    }
    int64_t lo = 1;
    // Bisection keeps countTo(hi) >= want and ends at the first distance that completes the count,
    // which is itself a working day.
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (countTo(mid) >= want)
            hi = mid;
        else
            lo = mid + 1;
    }
    // The time of day of the start is kept.
    return DayValue(t.Day + dir * lo, t.Tod);
}

int32_t DOWsInMonth(uint8_t dow, uint16_t month, uint16_t year) {
    CheckDow(dow);
    CheckMonth(month);
    const int64_t first = DayOf(year, month, 1);
    // The month's days run from its first day number through first + length - 1.
    return static_cast<int32_t>(CountDow(dow, first, first + pt::DaysInMonth(year, month) - 1));
}
int32_t WeekendDaysInMonth(uint16_t month, uint16_t year) {
    // Sundays (DOW 1) plus Saturdays (DOW 7).
    return DOWsInMonth(1, month, year) + DOWsInMonth(7, month, year);
}
int32_t WeekDaysInMonth(uint16_t month, uint16_t year) {
    CheckMonth(month);
    return pt::DaysInMonth(year, month) - WeekendDaysInMonth(month, year);
}
int32_t DOWsInRange(uint8_t dow, double startDT, double endDT) {
    CheckDow(dow);
    const int64_t a = At(startDT).Day, b = At(endDT).Day;
    // The two ends may come in either order, and both count.
    return static_cast<int32_t>(CountDow(dow, std::min(a, b), std::max(a, b)));
}

} // namespace pt::fs_ESBPCSDateTime
