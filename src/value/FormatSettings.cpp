/*
 * Builds and holds the process-wide format record, and fills it from the environment's locale. The
 * first read fills one static record from FormatSettingsFromLocale, and SetFormatSettings later
 * overwrites that record in place. FormatSettingsFromLocale keeps the English defaults for the "C"
 * locale or a locale that reports its values. Otherwise it copies the separators, names and AM/PM
 * strings from nl_langinfo_l. It also turns the strftime date and time pictures into classic
 * pictures.
 */
#include "value/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>

namespace pt {

namespace {

// The record lives for the whole process; it is built on first use from the environment.
TFormatSettings& Current() {
    // A function-local static, so the locale is read once, on the first call, and that call's
    // initialisation is thread-safe.
    static TFormatSettings settings = FormatSettingsFromLocale();
    return settings;
}

// A one-byte separator from a locale text; multi-byte (UTF-8) and empty separators have no
// single-byte form and fall back to `fallback`.
char SeparatorChar(const char* text, char fallback) {
    // Only one ASCII byte is taken: a radix "," gives ','. A multi-byte UTF-8 space or an empty or
    // null text gives the fallback.
    if (text && text[0] != 0 && text[1] == 0 && static_cast<unsigned char>(text[0]) < 0x80)
        return text[0];
    return fallback;
}

// Translates a strftime picture ("%d.%m.%Y", "%H:%M:%S", "%I:%M:%S %p") into the classic
// date-time picture ("dd.mm.yyyy", "hh:nn:ss", "hh:nn:ss ampm"). Unknown directives are dropped.
std::string PictureFromStrftime(std::string_view f, bool timePicture) {
    // Directives that are dropped can leave trailing spaces, which are trimmed at the end:
    // "%H:%M:%S %Z" gives "hh:nn:ss".
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c != '%') {
            if (c == '\'' || c == '"') continue;
            out += c;
            continue;
        }
        // A lone '%' at the end of the picture adds nothing.
        if (++i >= f.size()) break;
        c = f[i];
        // Modifier flags are skipped, so "%Od" and "%-d" map like "%d". A flag that is the
        // picture's last character falls through to default and is dropped.
        while ((c == 'E' || c == 'O' || c == '-' || c == '_' || c == '0') && i + 1 < f.size())
            c = f[++i];
        switch (c) {
        case 'd':
            out += "dd";
            break;
        case 'e':
            out += "d";
            break;
        case 'm':
            out += "mm";
            break;
        case 'y':
            out += "yy";
            break;
        case 'Y':
            out += "yyyy";
            break;
        case 'b':
        case 'h':
            out += "mmm";
            break;
        case 'B':
            out += "mmmm";
            break;
        case 'a':
            out += "ddd";
            break;
        case 'A':
            out += "dddd";
            break;
        case 'H':
            out += "hh";
            break;
        case 'k':
            out += "h";
            break;
        case 'I':
            out += "hh";
            break;
        case 'l':
            out += "h";
            break;
        case 'M':
            // In a time picture minutes become "nn". In a date picture "%M" is written as "mm".
            out += timePicture ? "nn" : "mm";
            break;
        case 'S':
            out += "ss";
            break;
        case 'p':
        case 'P':
            out += "ampm";
            break;
        case 'T':
            out += "hh:nn:ss";
            break;
        case 'R':
            out += "hh:nn";
            break;
        case 'r':
            out += "hh:nn:ss ampm";
            break;
        case 'D':
            out += "mm/dd/yy";
            break;
        case 'F':
            out += "yyyy-mm-dd";
            break;
        case '%':
            out += '%';
            break;
        default:
            break;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Returns the first character that is not a letter, space or comma. "dd.mm.yyyy" gives '.', and
// "yyyy-mm-dd" gives '-'. A picture of letters alone gives the fallback.
char FirstSeparator(const std::string& picture, char fallback) {
    for (char c : picture) {
        if (c == ' ' || c == ',') continue;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return c;
    }
    return fallback;
}

// Drops the seconds group (":ss") of a long time picture to obtain the short one.
std::string WithoutSeconds(std::string t) {
    // Walks back from "ss" to just after the last 'n' or 'm' and erases that span. In "hh:nn:ss
    // ampm" the span is ":ss", so the result is "hh:nn ampm".
    size_t p = t.find("ss");
    if (p == std::string::npos) return t;
    size_t start = p;
    while (start > 0 && t[start - 1] != 'n' && t[start - 1] != 'm') --start;
    t.erase(start, p + 2 - start);
    return t;
}

} // namespace

// The reference stays valid for the process, because the record is only ever assigned in place.
const TFormatSettings& FormatSettings() noexcept {
    return Current();
}

void SetFormatSettings(const TFormatSettings& settings) {
    // Readers holding the reference from FormatSettings see the new values.
    Current() = settings;
}

TFormatSettings DefaultFormatSettings() {
    return TFormatSettings{};
}

TFormatSettings FormatSettingsFromLocale() {
    TFormatSettings fs;
    // The "C"/"POSIX" locales (also "C.UTF-8") map to the English defaults.
    const char* envName = nullptr;
    // The first non-empty variable, in this precedence, decides only whether the locale is "C".
    // newlocale below reads the environment itself.
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            envName = v;
            break;
        }
    }
    std::string_view name = envName ? envName : "C";
    // "C.UTF-8" is matched by the "C." prefix.
    if (name == "C" || name == "POSIX" || name.starts_with("C.")) return fs;
    // An empty name builds every category from the environment. If that fails, the defaults are
    // kept.
    locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return fs;
    const char* dfmt = nl_langinfo_l(D_FMT, loc);
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    std::string_view dfmtv = dfmt ? dfmt : "";
    // A locale that reports exactly the C locale's values keeps the defaults. It therefore keeps
    // "M/d/yyyy" rather than taking the translated "mm/dd/yy".
    bool isC = dfmtv == "%m/%d/%y" && radix && std::string_view(radix) == "." &&
               std::string_view(nl_langinfo_l(AM_STR, loc)) == "AM" &&
               std::string_view(nl_langinfo_l(MON_1, loc)) == "January" &&
               std::string_view(nl_langinfo_l(THOUSEP, loc)).empty();
    if (isC) {
        freelocale(loc);
        return fs;
    }
    fs.DecimalSeparator = SeparatorChar(radix, '.');
    // The fallback is whichever of '.' and ',' the decimal separator is not. With radix ',' and an
    // empty THOUSEP, the result is '.'.
    fs.ThousandSeparator =
        SeparatorChar(nl_langinfo_l(THOUSEP, loc), fs.DecimalSeparator == ',' ? '.' : ',');
    if (fs.ThousandSeparator == fs.DecimalSeparator)
        fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
    // The list separator becomes ';' when the decimal separator is ',', so numbers in a list stay
    // apart.
    fs.ListSeparator = fs.DecimalSeparator == ',' ? ';' : ',';

    std::string shortDate = PictureFromStrftime(dfmtv, false);
    // If the picture translates to nothing, the default is kept.
    if (!shortDate.empty()) fs.ShortDateFormat = shortDate;
    fs.DateSeparator = FirstSeparator(fs.ShortDateFormat, '/');
    // Day-first and year-first orders get a long picture in the same order.
    size_t dpos = fs.ShortDateFormat.find('d'), mpos = fs.ShortDateFormat.find('m'),
           ypos = fs.ShortDateFormat.find('y');
    // A letter that is absent gives npos, which is greater than any position. "yyyy-mm-dd" has y0
    // < m5 < d8, so it gets the year-first picture. "dd.mm.yyyy" has d0 < m3, so it gets the
    // day-first picture.
    if (ypos < mpos && mpos < dpos)
        fs.LongDateFormat = "yyyy mmmm d, dddd";
    else if (dpos < mpos)
        fs.LongDateFormat = "dddd, d mmmm yyyy";
    else
        fs.LongDateFormat = "dddd, mmmm d, yyyy";

    std::string longTime = PictureFromStrftime(nl_langinfo_l(T_FMT, loc), true);
    if (!longTime.empty()) {
        fs.LongTimeFormat = longTime;
        fs.ShortTimeFormat = WithoutSeconds(longTime);
        fs.TimeSeparator = FirstSeparator(longTime, ':');
    }
    fs.TimeAMString = nl_langinfo_l(AM_STR, loc);
    fs.TimePMString = nl_langinfo_l(PM_STR, loc);
    // If either string is empty, both fall back to "AM" and "PM", so they stay a matching pair.
    if (fs.TimeAMString.empty() || fs.TimePMString.empty()) {
        fs.TimeAMString = "AM";
        fs.TimePMString = "PM";
    }
    static const nl_item mon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                    MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    static const nl_item abmon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                      ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    // DAY_1 is Sunday, which matches index 0 of the day-name arrays.
    static const nl_item day[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
    static const nl_item abday[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    for (int i = 0; i < 12; ++i) {
        fs.LongMonthNames[i] = nl_langinfo_l(mon[i], loc);
        fs.ShortMonthNames[i] = nl_langinfo_l(abmon[i], loc);
    }
    for (int i = 0; i < 7; ++i) {
        fs.LongDayNames[i] = nl_langinfo_l(day[i], loc);
        fs.ShortDayNames[i] = nl_langinfo_l(abday[i], loc);
    }
    // CRNCYSTR: a leading '-' puts the symbol before the value, '+' after it.
    std::string_view cur = nl_langinfo_l(CRNCYSTR, loc);
    // Needs a sign and at least one symbol character. "-$" gives "$" before the value with
    // CurrencyFormat 0. A '+' gives CurrencyFormat 3, which is "1 $".
    if (cur.size() > 1) {
        fs.CurrencyString = std::string(cur.substr(1));
        fs.CurrencyFormat = cur[0] == '+' ? 3 : 0;
        fs.NegCurrFormat = cur[0] == '+' ? 8 : 1;
    }
    // Every nl_langinfo_l text, including the one dfmtv views, has been copied or used before the
    // locale is freed.
    freelocale(loc);
    return fs;
}

} // namespace pt
