/*
 * Converts date-time values to and from calendar parts, millisecond counts, ISO weeks and text; a
 * value is a double counting days from 1899-12-30, with the time of day as its fraction.
 * DaysFromCivil and CivilFromDays do the calendar on days counted from 1970-01-01, and
 * kEpochOffset moves between the two day counts. Every decoding passes through TryDateTimeToMSecs,
 * which rounds a value once to whole milliseconds and range-checks it, so the parts, the formatter
 * and month arithmetic agree on one split of day and time. Text goes out through DateFormatter
 * over a picture and comes in through Scanner with ScanDate and ScanTime. Failures raise
 * kEConvertError.
 */
#include "value/fs_datetime.h"
#include "value/TextUtil.h"

#include "value/fs_errors.h"
#include "value/fs_variant.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <sys/time.h>

namespace pt {

namespace {

// Milliseconds in a day, as an integer, for the FloorDiv splits into day and time of day.
constexpr int64_t kMSecs = 86400000;
// days_from_civil(1899, 12, 30) relative to 1970-01-01.
constexpr int64_t kEpochOffset = 25569;

} // namespace

// Counts years from March, so a leap day ends its year. An era is 400 years of 146097 days, and
// 719468 moves day 0 from 0000-03-01 to 1970-01-01. Example: 1899-12-30 gives y 1899, era 4, yoe
// 299, doy 304 and doe 109511, so 584388 + 109511 - 719468 = -25569.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // For negative years the era is rounded toward minus infinity, so yoe stays in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, so z = 0 yields 1970-01-01. The era division floors for negative z,
// keeping doe in 0..146096. The year, counted from March, is moved on by one for January and
// February.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

namespace {

// Pads with leading zeros up to width; longer numbers are kept whole. Pad(5, 2) is "05".
std::string Pad(int value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
    return s;
}

// An empty 'what' never matches, so an empty AM or PM string in the settings is never taken by
// Scanner::Text.
bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view what) {
    if (what.empty() || s.size() - pos < what.size()) return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (UpperAscii(s[pos + i]) != UpperAscii(what[i])) return false;
    return true;
}

// An am/pm marker in a picture: 1 "am/pm", 2 "a/p", 3 "ampm", 0 none; `len` its length.
int AmPmMarker(std::string_view f, size_t i, size_t& len) {
    if (StartsWithNoCase(f, i, "am/pm")) return len = 5, 1;
    if (StartsWithNoCase(f, i, "a/p")) return len = 3, 2;
    if (StartsWithNoCase(f, i, "ampm")) return len = 4, 3;
    return len = 0, 0;
}

// True when the picture holds an am/pm marker (outside quotes): its hours use the 12-hour clock.
bool HasAmPm(std::string_view f) {
    // Quoted text, in either quote character, is skipped, so a literal "am" inside quotes leaves
    // the hours on the 24-hour clock.
    char quote = 0;
    size_t i = 0;
    for (; i < f.size(); ++i) {
        char c = f[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        size_t len;
        if (UpperAscii(c) == 'A' && AmPmMarker(f, i, len)) return true;
    }
    return false;
}

// Writes one set of parts through a picture into out_. Run may recurse into the regional pictures,
// all writing to the same out_, and Take hands the text over at the end.
class DateFormatter {
public:
    DateFormatter(const TDateTimeParts& p, const TFormatSettings& fs) : p_(p), fs_(fs) {}

    void Run(std::string_view f, int depth) {
        if (depth > 2) return; // regional pictures naming each other
        char lastToken = 0;
        size_t i = 0;
        while (i < f.size()) {
            const char c = f[i];
            // A run of the same letter, in either case, is one token of length n: "yyyy" gives Y
            // with n = 4.
            const char u = UpperAscii(c);
            size_t n = 1;
            while (i + n < f.size() && UpperAscii(f[i + n]) == u) ++n;
            switch (u) {
            case '"':
            case '\'': {
                // Text between quotes is copied without the quotes. A quote that is never closed
                // copies to the end, and i then passes the end, which ends the loop.
                size_t end = f.find(c, i + 1);
                if (end == std::string_view::npos) end = f.size();
                out_.append(f.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            case 'Y':
            case 'E':
                // Two letters or fewer give the year modulo 100, more give four digits: 2024
                // prints as "24" or "2024".
                out_ += n <= 2 ? Pad(p_.year % 100, 2) : Pad(p_.year, 4);
                lastToken = 'Y';
                break;
            case 'M':
                // An M run after an hour token means minutes, as long as nothing between them sets
                // lastToken (separators, quotes and unhandled characters do not). So "hh:mm" gives
                // the minute and "dd/mm" the month.
                if (lastToken == 'H') {
                    out_ += n == 1 ? std::to_string(p_.minute) : Pad(p_.minute, 2);
                    lastToken = 'N';
                } else {
                    if (n == 1)
                        out_ += std::to_string(p_.month);
                    else if (n == 2)
                        out_ += Pad(p_.month, 2);
                    else if (n == 3)
                        out_ += fs_.ShortMonthNames[p_.month - 1];
                    else
                        out_ += fs_.LongMonthNames[p_.month - 1];
                    lastToken = 'M';
                }
                break;
            case 'D':
                // dayOfWeek counts from 1 = Sunday, so index 0 of the day names is Sunday. Five D
                // run the short date picture and six or more the long one, one level deeper.
                if (n == 1)
                    out_ += std::to_string(p_.day);
                else if (n == 2)
                    out_ += Pad(p_.day, 2);
                else if (n == 3)
                    out_ += fs_.ShortDayNames[p_.dayOfWeek - 1];
                else if (n == 4)
                    out_ += fs_.LongDayNames[p_.dayOfWeek - 1];
                else if (n == 5)
                    Run(fs_.ShortDateFormat, depth + 1);
                else
                    Run(fs_.LongDateFormat, depth + 1);
                lastToken = 'D';
                break;
            case 'H': {
                int h = p_.hour;
                // The whole picture is scanned for an am/pm marker at each hour token. With a
                // marker, hours 0 and 12 print as 12 and 13 prints as 1.
                if (HasAmPm(f)) {
                    h %= 12;
                    if (h == 0) h = 12;
                }
                out_ += n == 1 ? std::to_string(h) : Pad(h, 2);
                lastToken = 'H';
                break;
            }
            case 'N':
                out_ += n == 1 ? std::to_string(p_.minute) : Pad(p_.minute, 2);
                lastToken = 'N';
                break;
            case 'S':
                out_ += n == 1 ? std::to_string(p_.second) : Pad(p_.second, 2);
                lastToken = 'S';
                break;
            case 'Z':
                out_ += n == 1 ? std::to_string(p_.msec) : Pad(p_.msec, 3);
                lastToken = 'Z';
                break;
            case 'T':
                Run(n == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, depth + 1);
                lastToken = 'T';
                break;
            case 'C':
                Run(fs_.ShortDateFormat, depth + 1);
                // The time follows the short date only when the value is not exactly midnight, so
                // a whole day prints as a date alone.
                if (p_.hour || p_.minute || p_.second || p_.msec) {
                    out_ += ' ';
                    Run(fs_.LongTimeFormat, depth + 1);
                }
                lastToken = 'C';
                // Setting n to 1 makes "cc" print the date and time twice instead of taking the
                // run as one token.
                n = 1;
                break;
            case 'A': {
                size_t len;
                // Kind 1 copies "am" or "pm" from the picture itself and keeps its case, so
                // "AM/PM" at 14:00 gives "PM". Kind 2 copies one letter of "a/p", and kind 3 uses
                // the settings' strings. An A that starts no marker is copied as it is.
                int kind = AmPmMarker(f, i, len);
                bool pm = p_.hour >= 12;
                if (kind == 1)
                    out_.append(f.substr(pm ? i + 3 : i, 2));
                else if (kind == 2)
                    out_.append(f.substr(pm ? i + 2 : i, 1));
                else if (kind == 3)
                    out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
                else {
                    out_ += c;
                    len = 1;
                }
                i += len;
                continue;
            }
            case '/':
                // Each / and : stands for the settings' separator; n is 1, so "//" writes the
                // separator twice.
                out_ += fs_.DateSeparator;
                n = 1;
                break;
            case ':':
                out_ += fs_.TimeSeparator;
                n = 1;
                break;
            default:
                // Any other character, including letters with no meaning here, is copied one at a
                // time.
                out_ += c;
                n = 1;
                break;
            }
            i += n;
        }
    }

    std::string Take() { return std::move(out_); }

private:
    const TDateTimeParts& p_;
    const TFormatSettings& fs_;
    std::string out_;
};

// ---- reading -------------------------------------------------------------------------------

struct Scanner {
    std::string_view s;
    size_t pos = 0;

    // Skips spaces only; tabs count as text.
    void Blanks() {
        while (pos < s.size() && s[pos] == ' ') ++pos;
    }
    bool AtEnd() {
        Blanks();
        return pos >= s.size();
    }
    // Up to 9 digits after optional blanks; `digits` receives how many were read.
    bool Number(int& value, int& digits) {
        Blanks();
        size_t start = pos;
        int64_t v = 0;
        // At most nine digits are read, which keeps the value within int; a tenth digit is left
        // for the next read.
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 9)
            v = v * 10 + (s[pos++] - '0');
        digits = static_cast<int>(pos - start);
        value = static_cast<int>(v);
        return digits > 0;
    }
    bool Char(char c) {
        Blanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool Text(std::string_view what) {
        Blanks();
        if (StartsWithNoCase(s, pos, what)) {
            pos += what.size();
            return true;
        }
        return false;
    }
};

enum DateOrder { doMDY, doDMY, doYMD };

// The first D, Y or M in the picture, in either case, sets the order of the typed fields.
// "dd/mm/yyyy" gives doDMY, and a picture with none of them gives doMDY.
DateOrder OrderOf(const std::string& picture) {
    for (char c : picture) {
        switch (UpperAscii(c)) {
        case 'D':
            return doDMY;
        case 'Y':
            return doYMD;
        case 'M':
            return doMDY;
        default:
            break;
        }
    }
    return doMDY;
}

// The year of the local date now, used for dates typed without a year and for two-digit years.
int CurrentYear() {
    time_t t = time(nullptr);
    struct tm tmv;
    localtime_r(&t, &tmv);
    return tmv.tm_year + 1900;
}

bool ScanDate(Scanner& sc, double& value, const TFormatSettings& fs) {
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    // The text needs at least two numbers joined by the date separator. A third number is
    // optional, but once its separator has been read it is required.
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
    bool three = false;
    if (sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n3, l3)) return false;
        three = true;
    }
    // With three numbers, a first number of three or more digits that is above 31 is read as the
    // year, whatever the order.
    DateOrder order = OrderOf(fs.ShortDateFormat);
    int y, m, d, yDigits;
    // Day and month alone take the current year; yDigits = 4 keeps the century rule below from
    // changing it.
    if (!three) {
        y = CurrentYear();
        yDigits = 4;
        if (order == doDMY)
            d = n1, m = n2;
        else
            m = n1, d = n2;
    } else if (order == doYMD || (l1 > 2 && n1 > 31)) { // "2024/3/5" in any order
        y = n1, m = n2, d = n3, yDigits = l1;
    } else if (order == doDMY) {
        d = n1, m = n2, y = n3, yDigits = l3;
    } else {
        m = n1, d = n2, y = n3, yDigits = l3;
    }
    // Years of one or two digits go into the century window. With the year 2025 and a window of
    // 50, base is 1975: 30 becomes 1930, which is below base, so 2030, and 80 becomes 1980. A
    // window of 0 puts every such year in the current century.
    if (yDigits <= 2) {
        int base = CurrentYear() - fs.TwoDigitYearCenturyWindow;
        y += base / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
    }
    // The calendar check (year 1-9999, month 1-12, day within the month) happens only here.
    return TryEncodeDate(y, m, d, value);
}

// The settings' strings are tried before the literal AM and PM, all without regard to case. ampm
// is 1 for AM, 2 for PM and 0 when nothing matched.
bool ScanAmPm(Scanner& sc, const TFormatSettings& fs, int& ampm) {
    ampm = 0;
    if (sc.Text(fs.TimeAMString) || sc.Text("AM"))
        ampm = 1;
    else if (sc.Text(fs.TimePMString) || sc.Text("PM"))
        ampm = 2;
    return ampm != 0;
}

bool ScanTime(Scanner& sc, double& value, const TFormatSettings& fs) {
    int ampm = 0;
    int h, n = 0, s = 0, ms = 0, len;
    // The marker may come before the hour or after the last field, but only one is read. An hour
    // alone, as in "5 PM", is accepted.
    bool leadingMarker = ScanAmPm(sc, fs, ampm);
    if (!sc.Number(h, len)) return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(n, len)) return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(s, len)) return false;
            if (sc.Char(fs.DecimalSeparator)) {
                if (!sc.Number(ms, len)) return false;
                // Fraction digits are a fraction of a second: .5 is 500 ms.
                while (len < 3) ms *= 10, ++len;
                while (len > 3) ms /= 10, --len;
            }
        }
    }
    if (!leadingMarker) ScanAmPm(sc, fs, ampm);
    if (ampm) {
        // With a marker the hour must be 1-12: 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes
        // 13.
        if (h < 1 || h > 12) return false;
        if (h == 12) h = 0;
        if (ampm == 2) h += 12;
    }
    return TryEncodeTime(h, n, s, ms, value);
}

// Replaces the first %s in fmt with the text; every caller passes a fmt that holds one.
[[noreturn]] void RaiseConvert(const char* fmt, std::string_view text) {
    std::string msg = fmt;
    size_t p = msg.find("%s");
    msg.replace(p, 2, text);
    RaiseError(kEConvertError, std::move(msg));
}

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returns 0 for a month out of range, so every day fails the day check in TryEncodeDate.
    if (month < 1 || month > 12) return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, double& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // Example: 2000-01-01 gives 10957 + 25569 = 36526.
    value = static_cast<double>(DaysFromCivil(year, month, day) + kEpochOffset);
    return true;
}

double EncodeDate(int year, int month, int day) {
    double v;
    if (!TryEncodeDate(year, month, day, v))
        RaiseError(kEConvertError, "Invalid argument to date encode");
    return v;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, double& value) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        msec < 0 || msec >= 1000)
        return false;
    // The time is a fraction of a day: 12:00:00.000 is 43200000 ms, which gives 0.5.
    value = ((hour * 3600000.0) + minute * 60000.0 + second * 1000.0 + msec) / kMSecsPerDay;
    return true;
}

double EncodeTime(int hour, int minute, int second, int msec) {
    double v;
    if (!TryEncodeTime(hour, minute, second, msec, v))
        RaiseError(kEConvertError, "Invalid argument to time encode");
    return v;
}

// Unlike TryEncodeDate it has no range check and takes a 64-bit year, for the ISO week arithmetic.
int64_t DayNumberOf(int64_t year, int month, int day) {
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
           kEpochOffset;
}

void DateOfDayNumber(int64_t dayNumber, int& year, int& month, int& day) {
    CivilFromDays(dayNumber - kEpochOffset, year, month, day);
}

// The double modulo keeps negative day numbers in range: day -1 gives (4 + 7) % 7 + 1 = 5, a
// Friday.
int IsoDayOfWeekOf(int64_t dayNumber) {
    // Day 0 (1899-12-30) was a Saturday, ISO day 6.
    return static_cast<int>(((dayNumber + 5) % 7 + 7) % 7) + 1;
}

// The Monday of the week that holds January 4, which the ISO rule puts in week one.
int64_t IsoWeekOneMonday(int64_t year) {
    const int64_t jan4 = DayNumberOf(year, 1, 4);
    return jan4 - (IsoDayOfWeekOf(jan4) - 1);
}

TIsoWeek IsoWeekOf(int64_t dayNumber) {
    // The week belongs to the year of its Thursday.
    const int isoDay = IsoDayOfWeekOf(dayNumber);
    // isoDay runs 1-7 from Monday, so this is the Thursday of the same week. Example: Friday
    // 2021-01-01 has its Thursday on 2020-12-31, 365 days after January 1, so it is week 365 / 7 +
    // 1 = 53 of 2020.
    const int64_t thursday = dayNumber - isoDay + 4;
    int y, m, d;
    DateOfDayNumber(thursday, y, m, d);
    const int64_t first = DayNumberOf(y, 1, 1);
    return {y, static_cast<int>((thursday - first) / 7) + 1, isoDay};
}

int IsoWeeksInYear(int64_t year) {
    const int jan1 = IsoDayOfWeekOf(DayNumberOf(year, 1, 1));
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // A year has 53 weeks when January 1 is a Thursday, or a Wednesday in a leap year; otherwise
    // it has 52.
    return jan1 == 4 || (leap && jan1 == 3) ? 53 : 52;
}

// A negative value keeps its fraction as a time after the start of its whole day. For -1.25 the
// whole part is -1 and the fraction is 21600000 ms, so msecs = -86400000 + 21600000, which floors
// back to day -1 at 06:00.
bool TryDateTimeToMSecs(double value, int64_t& msecs) {
    // Day -693593 (0001-01-01) holds the values down to -693593.99999...
    if (!(value > kMinDateTime - 1.0 && value < kMaxDateTime)) return false; // also NaN
    const double whole = std::trunc(value);                                  // the calendar day
    // value - whole is exact (same binade), so only the final rounding rounds.
    const int64_t ms = std::llround(std::fabs(value - whole) * kMSecsPerDay);
    msecs = static_cast<int64_t>(whole) * kMSecs + ms;
    // Rounding can carry the last millisecond of the last day past kMaxMSecs, so the sum is
    // checked again.
    return msecs <= kMaxMSecs;
}

void RaiseInvalidDateTime(double value) {
    RaiseError(kEConvertError,
               "'" + FloatToText(value, FormatSettings()) + "' is not a valid date and time");
}

int64_t DateTimeToMSecs(double value) {
    int64_t ms;
    if (!TryDateTimeToMSecs(value, ms)) RaiseInvalidDateTime(value);
    return ms;
}

double MSecsToDateTime(int64_t msecs) {
    // FloorDiv keeps the time of day non-negative, and for a negative day the time is subtracted,
    // reversing TryDateTimeToMSecs. -64800000 ms gives day -1 and 0.25, so -1.25.
    const int64_t day = FloorDiv(msecs, kMSecs);
    const double time = static_cast<double>(msecs - day * kMSecs) / kMSecsPerDay;
    const double d = static_cast<double>(day);
    return day >= 0 ? d + time : d - time;
}

double CheckedMSecsToDateTime(int64_t msecs) {
    if (msecs < kMinMSecs || msecs > kMaxMSecs)
        RaiseInvalidDateTime(static_cast<double>(msecs) / kMSecsPerDay);
    return MSecsToDateTime(msecs);
}

// Ms holds the rounded milliseconds, Day their day number, Tod the milliseconds into that day, and
// Y, M and D the date of that day.
TMoment MomentOf(double value) {
    TMoment t;
    t.Ms = DateTimeToMSecs(value);
    t.Day = FloorDiv(t.Ms, kMSecs);
    t.Tod = t.Ms - t.Day * kMSecs;
    DateOfDayNumber(t.Day, t.Y, t.M, t.D);
    return t;
}

// The floored day number as a double. For -1.25 it is -1, and TimePart gives 0.25.
double DatePart(double value) {
    return static_cast<double>(FloorDiv(DateTimeToMSecs(value), kMSecs));
}

double TimePart(double value) {
    const int64_t ms = DateTimeToMSecs(value);
    return static_cast<double>(ms - FloorDiv(ms, kMSecs) * kMSecs) / kMSecsPerDay;
}

// Keeps the time of day and clamps the day to the length of the target month: 2024-01-31 plus one
// month is 2024-02-29.
double IncMonths(double value, int64_t months) {
    const int64_t ms = DateTimeToMSecs(value);
    const int64_t day = FloorDiv(ms, kMSecs);
    int y, m, d;
    DateOfDayNumber(day, y, m, d);
    // |months| beyond 12 * 10000 leaves the calendar whatever the start.
    if (months > 120000 || months < -120000)
        RaiseError(kEConvertError, "Invalid argument to date encode");
    // Months are counted from year 0, so FloorDiv handles both directions. 2024-01 minus one month
    // gives total 24287, which is year 2023, month 12.
    const int64_t total = int64_t{y} * 12 + (m - 1) + months;
    const int64_t year = FloorDiv(total, 12);
    const int month = static_cast<int>(total - year * 12) + 1;
    if (year < 1 || year > 9999) RaiseError(kEConvertError, "Invalid argument to date encode");
    const int newDay = std::min(d, DaysInMonth(static_cast<int>(year), month));
    return MSecsToDateTime(DayNumberOf(year, month, newDay) * kMSecs + (ms - day * kMSecs));
}

bool TryDecodeDateTime(double value, TDateTimeParts& p) {
    int64_t ms;
    if (!TryDateTimeToMSecs(value, ms)) return false;
    const int64_t day = FloorDiv(ms, kMSecs);
    ms -= day * kMSecs;
    DateOfDayNumber(day, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    // IsoDayOfWeekOf gives 7 for Sunday, so % 7 + 1 makes Sunday 1 and Monday 2.
    p.dayOfWeek = IsoDayOfWeekOf(day) % 7 + 1; // 1 = Sunday
    return true;
}

TDateTimeParts DecodeDateTime(double value) {
    TDateTimeParts p;
    if (!TryDecodeDateTime(value, p)) RaiseInvalidDateTime(value);
    return p;
}

void DecodeDate(double value, int& year, int& month, int& day) {
    TDateTimeParts p = DecodeDateTime(value);
    year = p.year, month = p.month, day = p.day;
}

void DecodeTime(double value, int& hour, int& minute, int& second, int& msec) {
    TDateTimeParts p = DecodeDateTime(value);
    hour = p.hour, minute = p.minute, second = p.second, msec = p.msec;
}

int DayOfWeek(double value) {
    return DecodeDateTime(value).dayOfWeek;
}

std::string FormatDateTime(std::string_view format, double value, const TFormatSettings& fs) {
    TDateTimeParts p = DecodeDateTime(value);
    DateFormatter f(p, fs);
    // An empty picture prints as "c": the short date, plus the time unless it is midnight.
    if (format.empty())
        f.Run("c", 0);
    else
        f.Run(format, 0);
    return f.Take();
}

std::string DateToStr(double value, const TFormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

std::string TimeToStr(double value, const TFormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}

std::string DateTimeToStr(double value, const TFormatSettings& fs) {
    return FormatDateTime("c", value, fs);
}

std::string VarDateToStr(double value, const TFormatSettings& fs) {
    TDateTimeParts p = DecodeDateTime(value);
    // On day zero, a value with a time prints the time alone; day zero at midnight still prints as
    // a date.
    bool hasTime = p.hour || p.minute || p.second || p.msec;
    bool dayZero = p.year == 1899 && p.month == 12 && p.day == 30;
    if (dayZero && hasTime) return FormatDateTime(fs.LongTimeFormat, value, fs);
    return FormatDateTime("c", value, fs);
}

bool TryStrToDate(std::string_view text, double& value, const TFormatSettings& fs) {
    Scanner sc{text};
    double v;
    // The whole text must be read, apart from trailing spaces; value is left unchanged on failure.
    if (!ScanDate(sc, v, fs) || !sc.AtEnd()) return false;
    value = v;
    return true;
}

bool TryStrToTime(std::string_view text, double& value, const TFormatSettings& fs) {
    Scanner sc{text};
    double v;
    if (!ScanTime(sc, v, fs) || !sc.AtEnd()) return false;
    value = v;
    return true;
}

bool TryStrToDateTime(std::string_view text, double& value, const TFormatSettings& fs) {
    Scanner sc{text};
    double date, time = 0;
    if (ScanDate(sc, date, fs)) {
        // A time may follow the date. Once a date has been read, a bad time fails the whole text
        // without trying the time-only reading.
        if (!sc.AtEnd() && (!ScanTime(sc, time, fs) || !sc.AtEnd())) return false;
        // A negative date subtracts its time, the same encoding that MSecsToDateTime produces.
        value = date < 0 ? date - time : date + time;
        return true;
    }
    // When no date was read, the whole text is tried as a time alone, from its start.
    return TryStrToTime(text, value, fs);
}

double StrToDate(std::string_view text, const TFormatSettings& fs) {
    double v;
    if (!TryStrToDate(text, v, fs)) RaiseConvert("'%s' is not a valid date", text);
    return v;
}

double StrToTime(std::string_view text, const TFormatSettings& fs) {
    double v;
    if (!TryStrToTime(text, v, fs)) RaiseConvert("'%s' is not a valid time", text);
    return v;
}

double StrToDateTime(std::string_view text, const TFormatSettings& fs) {
    double v;
    if (!TryStrToDateTime(text, v, fs)) RaiseConvert("'%s' is not a valid date and time", text);
    return v;
}

// Reads YYYY-MM-DD in fixed-width digits, then optionally a T or a space with HH:MM, an optional
// :SS and a fraction. No zone suffix is read, so a trailing Z fails the end check.
bool TryStrToDateTimeISO(std::string_view text, double& value) {
    Scanner sc{text};
    sc.Blanks();
    auto fixed = [&](int width, int& out) {
        // fixed reads exactly width digits without skipping blanks.
        if (sc.s.size() - sc.pos < static_cast<size_t>(width)) return false;
        out = 0;
        for (int k = 0; k < width; ++k) {
            char c = sc.s[sc.pos + k];
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        sc.pos += width;
        return true;
    };
    auto lit = [&](char c) {
        if (sc.pos < sc.s.size() && sc.s[sc.pos] == c) return ++sc.pos, true;
        return false;
    };
    int y, m, d, h = 0, n = 0, s = 0, ms = 0;
    if (!fixed(4, y) || !lit('-') || !fixed(2, m) || !lit('-') || !fixed(2, d)) return false;
    double date, time = 0;
    if (!TryEncodeDate(y, m, d, date)) return false;
    if (lit('T') || lit(' ')) {
        if (!fixed(2, h) || !lit(':') || !fixed(2, n)) return false;
        if (lit(':')) {
            if (!fixed(2, s)) return false;
            if (lit('.')) {
                int digits = 0;
                ms = 0;
                while (sc.pos < sc.s.size() && sc.s[sc.pos] >= '0' && sc.s[sc.pos] <= '9') {
                    // Only the first three fraction digits count; later ones are read and dropped.
                    // .5 is 500 ms and .1239 is 123 ms.
                    if (digits < 3) ms = ms * 10 + (sc.s[sc.pos] - '0');
                    ++digits, ++sc.pos;
                }
                if (digits == 0) return false;
                for (int k = digits; k < 3; ++k) ms *= 10;
            }
        }
        if (!TryEncodeTime(h, n, s, ms, time)) return false;
    }
    if (!sc.AtEnd()) return false;
    value = date + time;
    return true;
}

namespace {
// NaN means the clock is not pinned; any other value is returned by NowDateTime as it is.
// NowUtcDateTime does not read it.
std::atomic<double> gFixedNow{std::numeric_limits<double>::quiet_NaN()};
} // namespace

void SetFixedNowForTests(double localDateTime) noexcept {
    gFixedNow.store(localDateTime, std::memory_order_relaxed);
}

double NowDateTime() {
    if (const double fixed = gFixedNow.load(std::memory_order_relaxed); !std::isnan(fixed))
        return fixed;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t t = tv.tv_sec;
    struct tm tmv;
    localtime_r(&t, &tmv);
    // Local wall time from localtime_r, with the milliseconds truncated from the microseconds.
    double date = static_cast<double>(
        DaysFromCivil(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday) + kEpochOffset);
    double time = (tmv.tm_hour * 3600000.0 + tmv.tm_min * 60000.0 + tmv.tm_sec * 1000.0 +
                   static_cast<double>(tv.tv_usec / 1000)) /
                  kMSecsPerDay;
    return date + time;
}

double NowUtcDateTime() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    // Unix milliseconds, moved by kEpochOffset days onto the day count from 1899-12-30.
    return MSecsToDateTime(ms + kEpochOffset * kMSecsPerDayInt);
}

// Reads the leading number of a text and ignores the rest. It takes spaces and tabs, a sign,
// digits with one '.' or ',' as the decimal point, and an exponent only when digits follow it. "
// -3,5e2kg" gives -350. Text without digits gives 0, as does a result out of range.
double LenientStrToFloat(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // The number in the form from_chars reads: sign, digits, "." and an exponent.
    std::string num;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        // A '+' is dropped, since from_chars does not take one.
        if (text[i] == '-') num += '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            num += c;
            digits = true;
        } else if ((c == '.' || c == ',') && !point) {
            num += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    // An 'e' needs at least one character after it, and its part is added only when it has digits:
    // "2e" and "2ex" both give 2.
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (text[j] == '+' || text[j] == '-') exp += text[j++];
        size_t k = j;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') exp += text[k++];
        if (k > j) num += exp;
    }
    double v = 0;
    const auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    if (r.ec == std::errc::result_out_of_range) return 0;
    return v;
}

} // namespace pt
