#include "script/library/fs_ESBPCSTimeZonesRoutines.h"

#include "script/runtime/fs_format.h"
#include "value/FormatSettings.h"
#include "value/TextUtil.h"
#include "value/fs_datetime.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <time.h>

namespace pt::fs_ESBPCSTimeZones {

namespace {

constexpr int64_t kUnixEpochMSecs = 25569 * kMSecsPerDayInt; // 1970-01-01 on the time line

// A moment given on the time line as seconds since 1970-01-01 (rounded down) and the
// milliseconds; false for values that are no date.
bool SecondsOf(double dt, int64_t& ms, int64_t& seconds) {
    if (!TryDateTimeToMSecs(dt, ms)) return false;
    seconds = FloorDiv(ms - kUnixEpochMSecs, 1000);
    return true;
}

// dt moved by a number of seconds: exact on the millisecond time line for dates, plain
// arithmetic for values outside the calendar (which convert without raising, like numbers).
double ShiftSeconds(double dt, double seconds) {
    int64_t ms = 0;
    if (TryDateTimeToMSecs(dt, ms) && std::fabs(seconds) < 1e12)
        return MSecsToDateTime(ms + std::llround(seconds * 1000));
    return dt + seconds / 86400;
}

int32_t BiasOfOffset(int32_t offsetSeconds) {
    return -offsetSeconds / 60;
}

int32_t OffsetNow() {
    return LocalZoneAt(time(nullptr)).OffsetSeconds;
}

// The offset in force at a local date-time value; the current one for values that are no date.
int32_t OffsetAtLocal(double dt) {
    int64_t ms = 0, seconds = 0;
    if (!SecondsOf(dt, ms, seconds)) return OffsetNow();
    return OffsetAtLocalTime(seconds);
}

std::string TwoDigits(int64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
    return buf;
}

// "dd Mmm yy hh:nn:ss (+hhmm)" with the given month name.
std::string Rfc822Text(const TDateTimeParts& p, std::string_view month, int32_t bias) {
    std::string s = TwoDigits(p.day);
    s += ' ';
    s += month;
    s += ' ';
    s += TwoDigits(p.year % 100);
    s += ' ';
    s += TwoDigits(p.hour) + ":" + TwoDigits(p.minute) + ":" + TwoDigits(p.second);
    s += ' ';
    s += Bias2RFC822(bias);
    return s;
}

constexpr const char* kEnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kEnglishDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string EnglishText(double dt, int32_t bias, bool withDay) {
    const TDateTimeParts p = DecodeDateTime(dt);
    std::string s = withDay ? std::string(kEnglishDays[p.dayOfWeek - 1]) + ", " : std::string();
    return s + Rfc822Text(p, kEnglishMonths[p.month - 1], bias);
}

std::string LocalText(double dt, int32_t bias, bool withDay) {
    const TDateTimeParts p = DecodeDateTime(dt);
    const TFormatSettings& fs = FormatSettings();
    std::string s = withDay ? fs.ShortDayNames[p.dayOfWeek - 1] + ", " : std::string();
    return s + Rfc822Text(p, fs.ShortMonthNames[p.month - 1], bias);
}

} // namespace

// ---- the local zone -------------------------------------------------------------------------

TZoneAt LocalZoneAt(time_t utcSeconds) {
    // localtime_r need not look at TZ again; tzset does, so a changed TZ counts.
    tzset();
    struct tm t {};
    TZoneAt z;
    if (!localtime_r(&utcSeconds, &t)) return z; // beyond the C library's years: Greenwich
    z.OffsetSeconds = static_cast<int32_t>(t.tm_gmtoff);
    z.IsDst = t.tm_isdst > 0 ? 1 : t.tm_isdst;
    if (t.tm_zone) z.Name = t.tm_zone;
    return z;
}

int32_t OffsetAtLocalTime(int64_t localSeconds) {
    // The offsets a day before and a day after bracket any single change of the clocks; a
    // candidate offset is right when the moment it gives has that offset.
    const int32_t before = LocalZoneAt(static_cast<time_t>(localSeconds - 86400)).OffsetSeconds;
    const int32_t after = LocalZoneAt(static_cast<time_t>(localSeconds + 86400)).OffsetSeconds;
    auto fits = [&](int32_t offset) {
        return LocalZoneAt(static_cast<time_t>(localSeconds - offset)).OffsetSeconds == offset;
    };
    const bool beforeFits = fits(before), afterFits = fits(after);
    if (beforeFits && afterFits) return std::max(before, after); // twice: the earlier moment
    if (afterFits) return after;
    return before; // also for a skipped time
}

int32_t StandardOffsetSeconds() {
    const time_t now = time(nullptr);
    const TZoneAt z = LocalZoneAt(now);
    if (z.IsDst == 0) return z.OffsetSeconds;
    // In daylight time (or unknown): the offset of standard time within half a year either side.
    for (int days = 30; days <= 200; days += 30) {
        for (int sign : {-1, 1}) {
            const TZoneAt o = LocalZoneAt(now + sign * static_cast<time_t>(days) * 86400);
            if (o.IsDst == 0) return o.OffsetSeconds;
        }
    }
    return z.OffsetSeconds; // no standard time to be found: the base is what is in force
}

// ---- the functions --------------------------------------------------------------------------

int32_t GetLocalTZBias() {
    return BiasOfOffset(OffsetNow());
}

std::string GetTimeZoneName() {
    const TZoneAt z = LocalZoneAt(time(nullptr));
    return z.IsDst < 0 ? std::string() : z.Name;
}

std::string GetGMTDifference() {
    const int32_t bias = BiasOfOffset(StandardOffsetSeconds());
    if (bias == 0) return "GMT";
    const double hours = std::fabs(bias) / 60.0;
    const std::string number =
        bias % 60 == 0 ? std::to_string(std::abs(bias) / 60) : FloatToStr(hours, FormatSettings());
    return (bias < 0 ? "GMT+" : "GMT-") + number;
}

double GMTStr2Value(std::string_view gmtStr) {
    const size_t plus = gmtStr.find('+');
    if (plus != std::string_view::npos) return LenientStrToFloat(gmtStr.substr(plus + 1));
    const size_t minus = gmtStr.find('-');
    if (minus != std::string_view::npos) return -LenientStrToFloat(gmtStr.substr(minus + 1));
    return 0;
}

double GetGMTTime(double dt) {
    return ShiftSeconds(dt, -OffsetAtLocal(dt));
}

double GetLocalTime(double dt) {
    int64_t ms = 0, seconds = 0;
    const int32_t offset = SecondsOf(dt, ms, seconds)
                               ? LocalZoneAt(static_cast<time_t>(seconds)).OffsetSeconds
                               : OffsetNow();
    return ShiftSeconds(dt, offset);
}

double ConvertGMTStrTimes(std::string_view fromGMTStr, double fromDT, std::string_view toGMTStr) {
    return ShiftSeconds(fromDT, (GMTStr2Value(toGMTStr) - GMTStr2Value(fromGMTStr)) * 3600);
}

double GMTNow() {
    return NowUtcDateTime();
}

double GMTDate() {
    return DatePart(NowUtcDateTime());
}

double GMTTime() {
    return TimePart(NowUtcDateTime());
}

std::string Bias2RFC822(int32_t bias) {
    // Minutes east of Greenwich, in 64 bits so that the lowest bias turns round safely.
    const int64_t east = -static_cast<int64_t>(bias);
    const int64_t m = east < 0 ? -east : east;
    return std::string("(") + (east < 0 ? "-" : "+") + TwoDigits(m / 60) + TwoDigits(m % 60) + ")";
}

int32_t RFC8222Bias(std::string_view rfc822) {
    return static_cast<int32_t>(-std::nearbyint(RFC822Value(rfc822) * 60));
}

std::string GetRFC822Difference() {
    return Bias2RFC822(GetLocalTZBias());
}

double RFC822Value(std::string_view rfc822) {
    const std::string s = UpperCaseAscii(Trim(rfc822));
    static constexpr struct {
        const char* Name;
        double Hours;
    } kZones[] = {
        {"", 0},     {"GMT", 0},  {"UT", 0},   {"Z", 0},    {"EST", -5}, {"CDT", -5},
        {"EDT", -4}, {"CST", -6}, {"MDT", -6}, {"MST", -7}, {"PDT", -7}, {"PST", -8},
        {"A", -1},   {"M", -12},  {"N", 1},    {"Y", 12},
    };
    for (const auto& z : kZones)
        if (s == z.Name) return z.Hours;
    // A signed integer HHMM, the thousands separator left out.
    std::string digits;
    const char thousands = FormatSettings().ThousandSeparator;
    for (char c : s)
        if (c != thousands) digits += c;
    if (digits.empty()) return 0;
    size_t i = digits[0] == '+' ? 1 : 0;
    if (i == 1 && (digits.size() == 1 || digits[1] == '-')) return 0;
    int32_t n = 0;
    const auto r = std::from_chars(digits.data() + i, digits.data() + digits.size(), n);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return 0;
    return n / 100 + (n % 100) / 60.0;
}

double ConvertRFC822Times(std::string_view fromRFC822, double fromDT, std::string_view toRFC822) {
    return ShiftSeconds(fromDT, (RFC822Value(toRFC822) - RFC822Value(fromRFC822)) * 3600);
}

std::string RFC822DateTime2Str(double dt, int32_t bias) {
    return EnglishText(dt, bias, false);
}
std::string RFC822DateTime2Str2(double dt) {
    return EnglishText(dt, BiasOfOffset(OffsetAtLocal(dt)), false);
}
std::string RFC822DateTime2LongStr(double dt, int32_t bias) {
    return EnglishText(dt, bias, true);
}
std::string RFC822DateTime2LongStr2(double dt) {
    return EnglishText(dt, BiasOfOffset(OffsetAtLocal(dt)), true);
}
std::string LocalRFC822DateTime2Str(double dt, int32_t bias) {
    return LocalText(dt, bias, false);
}
std::string LocalRFC822DateTime2Str2(double dt) {
    return LocalText(dt, BiasOfOffset(OffsetAtLocal(dt)), false);
}
std::string LocalRFC822DateTime2LongStr(double dt, int32_t bias) {
    return LocalText(dt, bias, true);
}
std::string LocalRFC822DateTime2LongStr2(double dt) {
    return LocalText(dt, BiasOfOffset(OffsetAtLocal(dt)), true);
}

} // namespace pt::fs_ESBPCSTimeZones
