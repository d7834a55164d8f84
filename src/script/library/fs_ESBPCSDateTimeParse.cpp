// The lenient date and time parsers of fs_ESBPCSDateTime (Str2Date and its relatives,
// Str2Time) and the month and day name matcher. docs/dates.md describes the rules.
#include "script/library/fs_ESBPCSDateTimeRoutines.h"
#include "script/library/fs_ESBPCSDateTimeSettings.h"
#include "value/TextUtil.h"
#include "value/fs_datetime.h"
#include "value/fs_errors.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pt::fs_ESBPCSDateTime {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// False for the empty text, so every check for a run of digits also rules out nothing at all; the
// date and time readers rely on this before they cut texts by position.
bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!IsDigit(c)) return false;
    return true;
}

// The value of a part of digits; false for anything else and for more than nine significant
// digits (no date or time part is that large, and a 10,000-digit text stays cheap).
bool PartValue(std::string_view s, int& value) {
    if (!AllDigits(s)) return false;
    // Leading zeros are skipped but the last digit is always kept, so "000" reads as 0 and
    // "0000000000123" stays within the nine-digit limit.
    size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    // Nine digits are at most 999,999,999, which fits in an int, so the loop below cannot
    // overflow.
    if (s.size() - i > 9) return false;
    value = 0;
    for (; i < s.size(); ++i) value = value * 10 + (s[i] - '0');
    return true;
}

// Today's calendar date together with its day number; Today fills it, and TryReadDate reads it
// only when a date needs completing.
struct TToday {
    int Year, Month, Day;
    int64_t DayNumber;
};

bool Today(TToday& t) {
    int64_t ms;
    // Fails when the current moment has no millisecond value; the readers then fail rather than
    // complete a date from a wrong today.
    if (!TryDateTimeToMSecs(NowDateTime(), ms)) return false;
    // FloorDiv rounds towards minus infinity, so a moment before day 0 belongs to the day before
    // it, not to day 0.
    t.DayNumber = FloorDiv(ms, kMSecsPerDayInt);
    DateOfDayNumber(t.DayNumber, t.Year, t.Month, t.Day);
    return true;
}

// The locale's separator is added to the fixed set and may repeat one of its characters.
bool IsDateSeparator(char c, const TFormatSettings& fs) {
    return c == '-' || c == '/' || c == '\\' || c == '.' || c == ',' || IsBlank(c) ||
           c == fs.DateSeparator;
}

// Replaces the first of the names found in s (compared folded) by its number between blanks,
// or by a blank; true when one was found.
bool ReplaceFirstName(std::string& s, std::span<const std::string> names, bool numbered) {
    // Names are tried in list order, and only the first name found is replaced, at its first place
    // in s; callers try long names before short ones so a long name is taken whole before a short
    // name it contains could leave its rest behind.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& raw = names[i];
        if (raw.empty()) continue;
        // ASCII names (the usual case) are folded while searching, others once.
        bool ascii = true;
        for (char c : raw) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        const std::string folded = ascii ? std::string() : LowerCaseUtf8(raw);
        const std::string_view name = ascii ? std::string_view(raw) : std::string_view(folded);
        const auto same = [](char a, char b) { return a == LowerAscii(b); };
        // s is already lower case because TryReadDate folds it, so only the name side is folded
        // here, byte by byte.
        const auto it = std::search(s.begin(), s.end(), name.begin(), name.end(), same);
        if (it == s.end()) continue;
        // The number is the 1-based list position, so the third month name becomes " 3 "; day
        // names become a lone blank and drop out of the parts.
        const size_t at = static_cast<size_t>(it - s.begin());
        // Blanks around the number keep "5March2024" apart as 5, 3 and 2024.
        s.replace(at, name.size(), numbered ? " " + std::to_string(i + 1) + " " : " ");
        return true;
    }
    return false;
}

// Splits a date text into its numbers' texts (steps 4 to 6 of the reading).
std::vector<std::string_view> DateParts(std::string& s, TDateOrder order,
                                        const TFormatSettings& fs) {
    // The returned views point into s, so s must stay unchanged and alive while they are used.
    std::vector<std::string_view> parts;
    const std::string_view v(s);
    // Digits alone are cut by position: "15032024" gives 15, 03 and 2024 in DMY or MDY order,
    // "20240315" gives 2024, 03 and 15 in YMD order, and "1503" gives 15 and 03.
    if (AllDigits(v) && (v.size() == 4 || v.size() == 6 || v.size() == 8)) {
        if (v.size() == 8 && order == TDateOrder::YMD)
            parts = {v.substr(0, 4), v.substr(4, 2), v.substr(6, 2)};
        else if (v.size() == 8)
            parts = {v.substr(0, 2), v.substr(2, 2), v.substr(4, 4)};
        else
            for (size_t i = 0; i < v.size(); i += 2) parts.push_back(v.substr(i, 2));
        return parts;
    }
    // Names hold letters; a text of digits and separators has none to replace.
    bool letters = false;
    for (char c : s) letters = letters || static_cast<unsigned char>(c) >= 'A';
    if (letters) {
        // Months are replaced before days: "friday 15 march 2024" becomes "  15  3  2024" and
        // splits into 15, 3 and 2024.
        if (!ReplaceFirstName(s, fs.LongMonthNames, true))
            ReplaceFirstName(s, fs.ShortMonthNames, true);
        if (!ReplaceFirstName(s, fs.LongDayNames, false))
            ReplaceFirstName(s, fs.ShortDayNames, false);
    }
    const std::string_view t(s);
    size_t i = 0;
    // Runs of separators are skipped, so leading or doubled separators make no empty parts.
    while (i < t.size()) {
        while (i < t.size() && IsDateSeparator(t[i], fs)) ++i;
        const size_t start = i;
        while (i < t.size() && !IsDateSeparator(t[i], fs)) ++i;
        if (i > start) parts.push_back(t.substr(start, i - start));
    }
    return parts;
}

} // namespace

int MatchName(std::string_view text, std::span<const std::string> names, bool leadingPart) {
    const std::string t = LowerCaseUtf8(text);
    // Without this an empty leading part would match the first name.
    if (t.empty()) return 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // Each name is folded on every call, and the first of any duplicates wins.
        const std::string name = LowerCaseUtf8(names[i]);
        if (leadingPart ? name.starts_with(t) : name == t) return static_cast<int>(i) + 1;
    }
    return 0;
}

TDateOrder DateOrderOf(std::string_view picture) {
    std::string p = UpperCaseAscii(picture);
    // Day-name pictures are taken out first, DDDD before DDD, so "dddd, yyyy-mm-dd" is ordered by
    // its Y; taking DDD first would leave one D of each DDDD behind.
    for (const char* drop : {"DDDD", "DDD"})
        for (size_t at; (at = p.find(drop)) != std::string::npos;)
            p.erase(at, std::string_view(drop).size());
    for (char c : p) {
        if (c == 'D') return TDateOrder::DMY;
        if (c == 'M') return TDateOrder::MDY;
        if (c == 'Y' || c == 'E') return TDateOrder::YMD;
    }
    return TDateOrder::DMY; // a picture without parts: day first
}

bool TryReadDate(std::string_view text, const TDateReading& how, const TFormatSettings& fs,
                 double& value, bool& empty) {
    empty = false;
    value = 0;
    // Trimmed and folded once; the name search and the digit tests below work on this copy.
    std::string s = LowerCaseUtf8(Trim(text));
    if (s.empty()) {
        empty = true;
        return true;
    }
    // Today is read only when the text leaves something to complete.
    TToday today{};
    bool haveToday = false;
    // The first successful clock read is cached in today; only paths that complete a missing part
    // call this, so a full date never depends on the clock.
    auto readToday = [&] { return haveToday || (haveToday = Today(today)); };
    // A leading sign gives a day offset from today: "+7" is a week ahead, and "-1.5" is today's
    // day number minus 1.5, keeping a fraction.
    if (s[0] == '+' || s[0] == '-') {
        if (!readToday()) return false;
        const double n = LenientStrToFloat(std::string_view(s).substr(1));
        const double v = static_cast<double>(today.DayNumber) + (s[0] == '-' ? -n : n);
        // Written as a negated range test so that NaN, which fails every comparison, is rejected
        // too.
        if (!(v >= kMinDateTime && v < kMaxDateTime)) return false;
        value = v;
        return true;
    }
    const std::vector<std::string_view> parts = DateParts(s, how.Order, fs);
    // A text of only names and separators, such as "friday", has no numbers left and reads as
    // empty.
    if (parts.empty()) {
        empty = true;
        return true;
    }
    if (parts.size() > 3) return false;
    int n[3] = {0, 0, 0};
    for (size_t i = 0; i < parts.size(); ++i)
        if (!PartValue(parts[i], n[i])) return false;
    int y = 0, m = 0, d = 0;
    if (parts.size() == 3) {
        switch (how.Order) {
        case TDateOrder::DMY:
            d = n[0], m = n[1], y = n[2];
            break;
        case TDateOrder::MDY:
            m = n[0], d = n[1], y = n[2];
            break;
        case TDateOrder::YMD:
            y = n[0], m = n[1], d = n[2];
            break;
        }
        // With HistoricYears a two-digit year is never in the future: in 2024, "30" reads as 1930
        // and "24" as 2024.
        if (y < 100 && how.HistoricYears) {
            if (!readToday()) return false;
            y = 2000 + y > today.Year ? 1900 + y : 2000 + y;
        } else if (y < 100) {
            y = 1900 + y >= how.CutOffYear ? 1900 + y : 2000 + y;
        }
    } else {
        // One number is a day in today's month; two follow the order, with YMD read month first
        // like MDY.
        if (!readToday()) return false;
        if (parts.size() == 1)
            d = n[0], m = today.Month;
        else if (how.Order == TDateOrder::DMY)
            d = n[0], m = n[1];
        else
            m = n[0], d = n[1];
        // Str2Date2 with year 2023 and start month 7 reads "15/02" as 2024-02-15 and "15/08" as
        // 2023-08-15. Without a period, ImplyHistoric moves a two-number date after today back a
        // year: on 2024-03-10, "20/03" becomes 2023-03-20.
        if (how.PeriodYear > 0)
            y = m >= how.PeriodStartMonth ? how.PeriodYear : how.PeriodYear + 1;
        else if (parts.size() == 2 && how.ImplyHistoric &&
                 (m > today.Month || (m == today.Month && d > today.Day)))
            y = today.Year - 1;
        else
            y = today.Year;
    }
    // Every path meets this check, so a completed year outside 1 to 9999 (a period year of 10000,
    // say) or a day past the month's end such as 31/04 fails.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
    value = static_cast<double>(DayNumberOf(y, m, d));
    return true;
}

bool TryReadTime(std::string_view text, double& value, bool& empty) {
    empty = false;
    value = 0;
    // The text is not folded: only digits and the separators ':' and '.' can pass.
    const std::string_view s = Trim(text);
    if (s.empty()) {
        empty = true;
        return true;
    }
    std::vector<std::string_view> parts;
    // Four or six digits alone are cut into pairs: "1430" is 14:30 and "143005" is 14:30:05.
    if (AllDigits(s) && (s.size() == 4 || s.size() == 6)) {
        for (size_t i = 0; i < s.size(); i += 2) parts.push_back(s.substr(i, 2));
    } else {
        std::string_view rest = s;
        if (rest.back() == ':' || rest.back() == '.') rest.remove_suffix(1); // one trailing one
        // Only one trailing separator is dropped; "14::30" leaves an empty part, which PartValue
        // rejects.
        size_t start = 0;
        for (size_t i = 0; i <= rest.size(); ++i)
            if (i == rest.size() || rest[i] == ':' || rest[i] == '.') {
                parts.push_back(rest.substr(start, i - start));
                start = i + 1;
            }
    }
    // Up to three parts are hours, minutes and seconds, with the missing ones 0, so "9" is 9:00; a
    // fourth part is the seconds' fraction.
    if (parts.empty() || parts.size() > 4) return false;
    int n[3] = {0, 0, 0};
    for (size_t i = 0; i < parts.size() && i < 3; ++i)
        if (!PartValue(parts[i], n[i])) return false;
    // The milliseconds are the decimals of the seconds: ".5" is 500, ".25" 250, ".250" 250.
    int ms = 0;
    if (parts.size() == 4) {
        const std::string_view f = parts[3];
        if (!AllDigits(f) || f.size() > 3) return false;
        // Short fractions are padded on the right to three digits: "5" gives 500 and "05" gives
        // 50.
        for (size_t i = 0; i < 3; ++i) ms = ms * 10 + (i < f.size() ? f[i] - '0' : 0);
    }
    int h = n[0];
    if (h == 24) h = 0; // a text beginning with 24 is the midnight hour
    // Once 24 maps to 0, "24:30" reads as 0:30.
    if (h > 23 || n[1] > 59 || n[2] > 59) return false;
    // The count is milliseconds since midnight: 14:30:05.250 gives 52,205,250.
    value = MSecsToDateTime(((h * 60LL + n[1]) * 60 + n[2]) * 1000 + ms);
    return true;
}

namespace {

// The defaults of every Str2Date variant: the order comes from the locale's short date format and
// the cut-off from the library settings, and each variant then overrides its own fields.
TDateReading Reading() {
    TDateReading how;
    how.Order = DateOrderOf(FormatSettings().ShortDateFormat);
    how.CutOffYear = DateSettings().CutOffYear;
    return how;
}

[[noreturn]] void InvalidDate(std::string_view original) {
    // The message carries the text as given, before trimming.
    RaiseError(kEConvertError, "Invalid Date - " + std::string(original));
}

double ReadDate(std::string_view text, const TDateReading& how) {
    double v;
    bool empty;
    // An empty text passes as 0 here rather than raising.
    if (!TryReadDate(text, how, FormatSettings(), v, empty)) InvalidDate(text);
    return v;
}

double ReadDateDef(std::string_view text, const TDateReading& how, double defaultValue) {
    double v;
    bool empty;
    // A failed read and an empty text both give the default.
    if (!TryReadDate(text, how, FormatSettings(), v, empty) || empty) return defaultValue;
    return v;
}

} // namespace

double Str2Time(std::string_view timeStr) {
    double v;
    bool empty;
    if (!TryReadTime(timeStr, v, empty)) RaiseError(kEConvertError, "Invalid Time");
    return v;
}

double Str2TimeDef(std::string_view timeStr, double defaultValue) {
    double v;
    bool empty;
    if (!TryReadTime(timeStr, v, empty) || empty) return defaultValue;
    return v;
}

double Str2Date(std::string_view dateStr, bool implyHistoric) {
    TDateReading how = Reading();
    how.ImplyHistoric = implyHistoric;
    return ReadDate(dateStr, how);
}

double Str2Date2(std::string_view dateStr, int32_t year, int32_t startMonth) {
    TDateReading how = Reading();
    // A year outside the calendar leaves the date to fail its check instead of being read
    // against the current year.
    how.PeriodYear = year >= 1 && year <= 9999 ? year : 10000;
    // startMonth is not checked: with 1 or less every month gets the period year, and above 12
    // every month gets the year after it.
    how.PeriodStartMonth = startMonth;
    return ReadDate(dateStr, how);
}

double Str2DateDef(std::string_view dateStr, double defaultValue, bool implyHistoric) {
    TDateReading how = Reading();
    how.ImplyHistoric = implyHistoric;
    return ReadDateDef(dateStr, how, defaultValue);
}

double Str2HistoricDate(std::string_view dateStr, bool implyHistoric) {
    TDateReading how = Reading();
    how.ImplyHistoric = implyHistoric;
    // ImplyHistoric completes a missing year, while HistoricYears widens a two-digit one.
    how.HistoricYears = true;
    return ReadDate(dateStr, how);
}

double Str2CutOffDate(std::string_view dateStr, uint16_t cutOff) {
    TDateReading how = Reading();
    // The cut-off is a full year and holds for this call only: 1950 makes "49" 2049 and "50" 1950.
    how.CutOffYear = cutOff;
    return ReadDate(dateStr, how);
}

double StrFormat2Date(std::string_view dateStr, std::string_view format) {
    TDateReading how = Reading();
    // Only the order of the format's parts is taken; its separators and widths place no limit on
    // the text.
    how.Order = DateOrderOf(format);
    return ReadDate(dateStr, how);
}

double StrFormat2DateDef(std::string_view dateStr, std::string_view format, double defaultValue) {
    TDateReading how = Reading();
    how.Order = DateOrderOf(format);
    return ReadDateDef(dateStr, how, defaultValue);
}

double DigitStr2Date(std::string_view dateStr) {
    const std::string_view s = Trim(dateStr);
    int y, m, d;
    // Only the first eight characters after trimming are read, so "20240315T1200" is 2024-03-15;
    // the error does not quote the text.
    if (s.size() < 8 || !PartValue(s.substr(0, 4), y) || !PartValue(s.substr(4, 2), m) ||
        !PartValue(s.substr(6, 2), d) || y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        RaiseError(kEConvertError, "Invalid Date");
    return static_cast<double>(DayNumberOf(y, m, d));
}

uint16_t MonthName2Month(std::string_view monthName) {
    const TFormatSettings& fs = FormatSettings();
    const std::string_view t = Trim(monthName);
    // Both lists accept a leading part, and short names go first, so "ma" gives the first short
    // name beginning with it; 0 when none matches.
    int i = MatchName(t, fs.ShortMonthNames, true);
    if (i == 0) i = MatchName(t, fs.LongMonthNames, true);
    return static_cast<uint16_t>(i);
}

uint16_t DayName2DOW(std::string_view dayName) {
    const TFormatSettings& fs = FormatSettings();
    const std::string_view t = Trim(dayName);
    // As with months: short names first, and the result follows the day lists' order.
    int i = MatchName(t, fs.ShortDayNames, true);
    if (i == 0) i = MatchName(t, fs.LongDayNames, true);
    return static_cast<uint16_t>(i);
}

} // namespace pt::fs_ESBPCSDateTime
