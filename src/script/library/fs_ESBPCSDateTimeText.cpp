// The text side of fs_ESBPCSDateTime without the parsers: the current date, encoding and
// decoding, formatting, durations as text, duration conversions and star signs.
#include "script/library/fs_ESBPCSDateTimeRoutines.h"
#include "script/library/fs_ESBPCSDateTimeSettings.h"
#include "script/runtime/fs_sysfuncs.h"
#include "value/TextUtil.h"
#include "value/fs_datetime.h"
#include "value/fs_errors.h"

#include <cmath>
#include <cstdio>

namespace pt::fs_ESBPCSDateTime {

namespace {

// Each call reads the clock anew, so ThisYear, ThisMonth and ThisDay called across midnight can
// mix two days.
TDateTimeParts Now() {
    return DecodeDateTime(NowDateTime());
}

int64_t TodayDay() {
    // Rounded down, so a moment before day 0 falls on the previous day.
    return FloorDiv(DateTimeToMSecs(NowDateTime()), kMSecsPerDayInt);
}

std::string Pad(int64_t v, int width) {
    char buf[32];
    // The width counts a sign too: -5 at width 2 gives "-5", and 7 gives "07".
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
    return buf;
}

// A zero date: day 0 (1899-12-30), whatever the time of day.
bool IsZeroDate(double dt) {
    // Both sides of day 0 count, so 0.75 and -0.25 are zero dates.
    return std::fabs(dt) < 1.0;
}

// Runs a formatting step under the library settings: blank for a zero date when asked, and
// errors raised or turned into the empty text.
template <class F> std::string Formatted(double dt, bool dateShown, F format) {
    // The settings are read on each call, so a host's change applies to the next formatting.
    const TESBDateSettings& settings = DateSettings();
    // The time formatters pass dateShown false because every time of day on day 0 is below 1 and
    // would be blanked: Time2Str(0.5) still gives noon.
    if (dateShown && settings.BlankZeroDates && IsZeroDate(dt)) return {};
    try {
        return format();
    } catch (const EScriptError&) {
        // Only script errors are caught; any other exception passes through whatever
        // RaiseDateErrors says.
        if (settings.RaiseDateErrors) throw;
        return {};
    }
}

// A rounded count as a whole number; EInvalidOp when it is no number or is beyond any
// duration a text can show.
int64_t WholeUnits(double x) {
    // nearbyint uses the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives
    // 4.
    const double r = std::nearbyint(x);
    // The 1e15 bound keeps the value exact in a double and far inside int64_t, so the callers'
    // negation cannot overflow.
    if (!std::isfinite(r) || std::fabs(r) > 1e15)
        RaiseError(kEInvalidOp, "Invalid floating point operation");
    return static_cast<int64_t>(r);
}

} // namespace

// ---- current date ---------------------------------------------------------------------------

int32_t OptDate() {
    return static_cast<int32_t>(TodayDay());
}
double ESBToday() {
    // The whole day number is turned back into milliseconds at midnight, so the result has no time
    // part.
    return CheckedMSecsToDateTime(TodayDay() * kMSecsPerDayInt);
}
double ESBYesterday() {
    return CheckedMSecsToDateTime((TodayDay() - 1) * kMSecsPerDayInt);
}
double ESBTomorrow() {
    return CheckedMSecsToDateTime((TodayDay() + 1) * kMSecsPerDayInt);
}

// ---- encoding and decoding ------------------------------------------------------------------

int32_t OptEncodeDateI(int32_t year, int32_t month, int32_t day) {
    return static_cast<int32_t>(EncodeDate(year, month, day));
}
int32_t OptEncodeDateW(uint16_t year, uint16_t month, uint16_t day) {
    return static_cast<int32_t>(EncodeDate(year, month, day));
}
int32_t OptDate2Year(double dt) {
    return DecodeDateTime(dt).year;
}
int32_t OptDate2Month(double dt) {
    return DecodeDateTime(dt).month;
}
int32_t OptDate2Day(double dt) {
    return DecodeDateTime(dt).day;
}
double ESBEncodeDate(uint16_t year, uint16_t month, uint16_t day) {
    return EncodeDate(year, month, day);
}
double ESBEncodeTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t msec) {
    return EncodeTime(hour, minute, second, msec);
}
uint16_t Date2Day(double dt) {
    return static_cast<uint16_t>(DecodeDateTime(dt).day);
}
uint16_t Date2Month(double dt) {
    return static_cast<uint16_t>(DecodeDateTime(dt).month);
}
uint16_t Date2Year(double dt) {
    return static_cast<uint16_t>(DecodeDateTime(dt).year);
}
uint16_t Time2Hr(double dt) {
    return static_cast<uint16_t>(DecodeDateTime(dt).hour);
}
uint16_t Time2Min(double dt) {
    return static_cast<uint16_t>(DecodeDateTime(dt).minute);
}
uint16_t Time2Sec(double dt) {
    return static_cast<uint16_t>(DecodeDateTime(dt).second);
}
uint16_t Time2MSec(double dt) {
    return static_cast<uint16_t>(DecodeDateTime(dt).msec);
}
int32_t OptThisYear() {
    return Now().year;
}
int32_t OptThisMonth() {
    return Now().month;
}
int32_t OptThisDay() {
    return Now().day;
}
uint16_t ThisYear() {
    return static_cast<uint16_t>(Now().year);
}
uint16_t ThisMonth() {
    return static_cast<uint16_t>(Now().month);
}
uint16_t ThisDay() {
    return static_cast<uint16_t>(Now().day);
}
uint16_t ThisHr() {
    return static_cast<uint16_t>(Now().hour);
}
uint16_t ThisMin() {
    return static_cast<uint16_t>(Now().minute);
}
uint16_t ThisSec() {
    return static_cast<uint16_t>(Now().second);
}
uint16_t ThisMSec() {
    return static_cast<uint16_t>(Now().msec);
}
uint16_t ThisDOW() {
    return static_cast<uint16_t>(Now().dayOfWeek);
}
uint32_t Date2YearMonth(double dt) {
    const TDateTimeParts p = DecodeDateTime(dt);
    // March 2024 gives 202403; the month takes the last two digits.
    return static_cast<uint32_t>(p.year * 100 + p.month);
}

// ---- formatting -----------------------------------------------------------------------------

namespace {
std::string DateText(double dt) {
    // DatePart drops the time of day before the locale's short date form is written.
    return DateToStr(DatePart(dt), FormatSettings());
}
std::string TimeText(double dt) {
    const TDateTimeParts p = DecodeDateTime(dt);
    // The hour is not padded, the minutes are, and seconds are left out: 9:05 with ':' as
    // separator.
    return std::to_string(p.hour) + FormatSettings().TimeSeparator + Pad(p.minute, 2);
}
} // namespace

std::string Date2Str(double dt) {
    return Formatted(dt, true, [&] { return DateText(dt); });
}
std::string Time2Str(double dt) {
    return Formatted(dt, false, [&] { return TimeText(dt); });
}
std::string DateTime2Str(double dt) {
    return Formatted(dt, true, [&] { return DateText(dt) + " " + TimeText(dt); });
}
std::string Date2DigitStr(double dt) {
    return Formatted(dt, true, [&] { return FormatDateTime("YYYYMMDD", dt, FormatSettings()); });
}
std::string Date2FormatStr(double dt, std::string_view format) {
    return Formatted(dt, true, [&] { return FormatDateTime(format, dt, FormatSettings()); });
}
std::string Time2FormatStr(double dt, std::string_view format) {
    return Formatted(dt, false, [&] { return FormatDateTime(format, dt, FormatSettings()); });
}
std::string DateTime2FormatStr(double dt, std::string_view format) {
    return Formatted(dt, true, [&] { return FormatDateTime(format, dt, FormatSettings()); });
}
std::string Date2LongMonth(double dt) {
    return Formatted(dt, true,
                     [&] { return FormatSettings().LongMonthNames[DecodeDateTime(dt).month - 1]; });
}
std::string Date2ShortMonth(double dt) {
    return Formatted(
        dt, true, [&] { return FormatSettings().ShortMonthNames[DecodeDateTime(dt).month - 1]; });
}
std::string Date2ShortMonthYY(double dt) {
    return Formatted(dt, true, [&] {
        const TDateTimeParts p = DecodeDateTime(dt);
        return FormatSettings().ShortMonthNames[p.month - 1] + " " + Pad(p.year % 100, 2);
    });
}
std::string Date2ShortMonthYYYY(double dt) {
    return Formatted(dt, true, [&] {
        const TDateTimeParts p = DecodeDateTime(dt);
        return FormatSettings().ShortMonthNames[p.month - 1] + " " + Pad(p.year, 4);
    });
}
std::string Date2LongDOW(double dt) {
    return Formatted(
        dt, true, [&] { return FormatSettings().LongDayNames[DecodeDateTime(dt).dayOfWeek - 1]; });
}
std::string Date2ShortDOW(double dt) {
    return Formatted(
        dt, true, [&] { return FormatSettings().ShortDayNames[DecodeDateTime(dt).dayOfWeek - 1]; });
}

std::string Date2AccessStr(double dt) {
    TDateTimeParts p;
    // These two skip Formatted: a value that does not decode gives the empty text whatever
    // RaiseDateErrors says, and a zero date is written out even with BlankZeroDates on.
    if (!TryDecodeDateTime(dt, p)) return {};
    // 2024-03-05 gives "#03/05/2024#"; Date2ANSISQLStr gives "{ d '2024-03-05' }".
    return "#" + Pad(p.month, 2) + "/" + Pad(p.day, 2) + "/" + Pad(p.year, 4) + "#";
}
std::string Date2ANSISQLStr(double dt) {
    TDateTimeParts p;
    if (!TryDecodeDateTime(dt, p)) return {};
    return "{ d '" + Pad(p.year, 4) + "-" + Pad(p.month, 2) + "-" + Pad(p.day, 2) + "' }";
}

std::string Date2StarSign(double dt) {
    const TDateTimeParts p = DecodeDateTime(dt);
    // Month and day as one comparable number: 25 March gives 325.
    const int md = p.month * 100 + p.day;
    struct Sign {
        int From;
        const char* Name;
    };
    // Each sign runs from its day to the day before the next one's.
    static constexpr Sign kSigns[] = {
        {101, "Capricorn"},  {120, "Aquarius"}, {219, "Pisces"},   {321, "Aries"},
        {420, "Taurus"},     {521, "Gemini"},   {622, "Cancer"},   {723, "Leo"},
        {823, "Virgo"},      {923, "Libra"},    {1023, "Scorpio"}, {1122, "Sagittarius"},
        {1222, "Capricorn"},
    };
    const char* name = kSigns[0].Name;
    // The table ascends, so the last start at or below md wins: 325 stops at Aries, 1225 reaches
    // the second Capricorn, and 110 only the first.
    for (const Sign& s : kSigns)
        if (md >= s.From) name = s.Name;
    return name;
}

// ---- durations as text ----------------------------------------------------------------------
// A negative duration is written with one leading "-" and the magnitude's parts.

std::string Minutes2HHMM(double minutes, char separator) {
    const int64_t u = WholeUnits(minutes);
    const int64_t a = u < 0 ? -u : u;
    // 125 minutes gives "2:05" and -90 gives "-1:30"; the hours are unpadded and may pass 24.
    return (u < 0 ? "-" : "") + std::to_string(a / 60) + separator + Pad(a % 60, 2);
}

// The seconds are rounded before they are split, so 119.6 seconds is 0:02:00, never 0:01:60.
std::string Seconds2HHMMSS(double seconds, char separator) {
    const int64_t u = WholeUnits(seconds);
    const int64_t a = u < 0 ? -u : u;
    // 3725 seconds gives "1:02:05", with minutes and seconds each padded to two digits.
    return (u < 0 ? "-" : "") + std::to_string(a / 3600) + separator + Pad(a / 60 % 60, 2) +
           separator + Pad(a % 60, 2);
}

// ---- duration conversions (computed in the extended type, rounded once) ---------------------

namespace {
using Ext = long double;
double Mul(double v, Ext k) {
    // The factor is applied in long double and rounded to double once; where long double is no
    // wider than double this is plain double arithmetic.
    return static_cast<double>(static_cast<Ext>(v) * k);
}
double Div(double v, Ext k) {
    return static_cast<double>(static_cast<Ext>(v) / k);
}
constexpr Ext kSynodicMonth = 29.53059L;
constexpr Ext kTropicalYear = 365.242191L;
constexpr Ext kGregorianYear = 365.2425L;
constexpr Ext kJulianYear = 365.25L;
constexpr Ext kSiderealDayHours = 23.934469638888888888L;
constexpr Ext kSiderealMonth = 27.321527777777777777L;
} // namespace

double Days2Hrs(double days) {
    return Mul(days, 24);
}
double Hrs2Days(double hrs) {
    return Div(hrs, 24);
}
double Mins2Hrs(double mins) {
    return Div(mins, 60);
}
double Hrs2Mins(double hrs) {
    return Mul(hrs, 60);
}
double Mins2Secs(double mins) {
    return Mul(mins, 60);
}
double Secs2Mins(double secs) {
    return Div(secs, 60);
}
double Days2Secs(double days) {
    return Mul(days, 86400);
}
double Secs2Days(double secs) {
    return Div(secs, 86400);
}
double Secs2Hrs(double secs) {
    return Div(secs, 3600);
}
double Hrs2Secs(double hrs) {
    return Mul(hrs, 3600);
}
double Days2Mins(double days) {
    return Mul(days, 1440);
}
double Mins2Days(double mins) {
    return Div(mins, 1440);
}
double Days2Weeks(double days) {
    return Div(days, 7);
}
double Weeks2Days(double weeks) {
    return Mul(weeks, 7);
}
double Days2Fortnights(double days) {
    return Div(days, 14);
}
double Fortnights2Days(double fortnights) {
    return Mul(fortnights, 14);
}
double Days2Months(double days) {
    // A month here is the fixed kSynodicMonth length in days, not a calendar month.
    return Div(days, kSynodicMonth);
}
double Months2Days(double months) {
    return Mul(months, kSynodicMonth);
}
double Days2Years(double days) {
    return Div(days, kTropicalYear);
}
double Years2Days(double years) {
    return Mul(years, kTropicalYear);
}
double Days2YearsGregorian(double days) {
    return Div(days, kGregorianYear);
}
double YearsGregorian2Days(double years) {
    return Mul(years, kGregorianYear);
}
double Days2YearsJulian(double days) {
    return Div(days, kJulianYear);
}
double YearsJulian2Days(double years) {
    return Mul(years, kJulianYear);
}
double Days2SiderealDays(double days) {
    // The product with 24 and the division by the sidereal day's hours both stay in long double,
    // so only the final cast rounds.
    return static_cast<double>(static_cast<Ext>(days) * 24 / kSiderealDayHours);
}
double SiderealDays2Days(double siderealDays) {
    // The inverse of Days2SiderealDays, with the multiplication done before the division.
    return static_cast<double>(static_cast<Ext>(siderealDays) * kSiderealDayHours / 24);
}
double Days2SiderealMonths(double days) {
    return Div(days, kSiderealMonth);
}
double SiderealMonths2Days(double siderealMonths) {
    return Mul(siderealMonths, kSiderealMonth);
}

} // namespace pt::fs_ESBPCSDateTime
