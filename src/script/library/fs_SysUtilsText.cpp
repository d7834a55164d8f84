// Text, number, date and multi-byte routines of the "Misc" functions.
#include "script/library/fs_SysUtilsRoutines.h"

#include "script/runtime/fs_format.h"
#include "script/runtime/fs_sysfuncs.h"
#include "value/FormatSettings.h"
#include "value/TextUtil.h"
#include "value/fs_datetime.h"
#include "value/fs_errors.h"
#include "value/fs_variant.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace pt::fs_SysUtils {

namespace {

// Every routine that depends on separators, names or Boolean strings reads the settings through
// this one accessor.
const TFormatSettings& Fs() {
    return FormatSettings();
}

// Byte comparison: the difference of the first differing bytes, else of the lengths.
template <class Map> int32_t CompareBytes(std::string_view a, std::string_view b, Map map) {
    // Only the shared prefix is compared byte by byte. If it matches, the sign comes from the
    // lengths, so "ab" against "abc" gives -1.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Both mapped bytes are read as unsigned, so bytes from 0x80 up sort after ASCII. For
        // example, 'a' (97) against 'c' (99) returns -2.
        int d = static_cast<unsigned char>(map(a[i])) - static_cast<unsigned char>(map(b[i]));
        if (d != 0) return d;
    }
    const int64_t d = static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size());
    // A length difference beyond the int32 range is clamped rather than wrapped, so its sign
    // survives.
    return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

// Collation of whole characters: letters compare without case first (a < B < c); with case,
// a tie is broken by letter case, lower before upper, at the first position that differs.
int32_t Collate(std::string_view a, std::string_view b, bool withCase) {
    // i and j advance separately because equal characters may take different byte counts in a and
    // b. caseTie holds the first case-only difference seen.
    size_t i = 0, j = 0;
    int caseTie = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca, cb;
        const size_t na = DecodeUtf8At(a, i, ca);
        const size_t nb = DecodeUtf8At(b, j, cb);
        // A malformed byte sorts by its own value, after every well-formed character.
        const uint64_t ka = ca == kInvalidCodePoint ? 0x110000u + static_cast<unsigned char>(a[i])
                                                    : SysLowerChar(ca);
        const uint64_t kb = cb == kInvalidCodePoint ? 0x110000u + static_cast<unsigned char>(b[j])
                                                    : SysLowerChar(cb);
        // A difference that ignores case decides at once. So "a" against "B" compares keys 'a' and
        // 'b' and gives -1 before case is looked at.
        if (ka != kb) return ka < kb ? -1 : 1;
        // Only the first case-only difference counts. For "ab" against "Ab", the first characters
        // share a key and 'a' is lower case, so the result is -1 whatever follows.
        if (withCase && caseTie == 0 && ca != cb) caseTie = ca == SysLowerChar(ca) ? -1 : 1;
        i += na;
        j += nb;
    }
    // When one string is a prefix of the other without case, length wins over any recorded case
    // tie.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return caseTie;
}

// The message reads, for example, "'abc' is not a valid integer value". Because the function never
// returns, callers need no return after it.
[[noreturn]] void NotValid(std::string_view s, const char* what) {
    RaiseError(kEConvertError, "'" + std::string(s) + "' is not a valid " + what);
}

// Integer text: optional leading blanks, sign, decimal digits or hex digits after "$", "x",
// "X", "0x", "0X". A 32-bit hex value may use all 32 bits ($FFFFFFFF is -1).
bool TryInt32(std::string_view s, int32_t& out) {
    // The text is first read as a 64-bit number, and anything inside the int32 range is accepted
    // as is.
    int64_t v = 0;
    if (!TryTextToInt64(s, v)) return false;
    if (v >= INT32_MIN && v <= INT32_MAX) {
        out = static_cast<int32_t>(v);
        return true;
    }
    // Only hex text may go beyond int32: skip the blanks and the sign to find its prefix.
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // A '0' counts only when followed by 'x' or 'X', which the next test checks.
    const bool hex = i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X' || s[i] == '0');
    // mag is the absolute value of v. For "$FFFFFFFF", v is 4294967295, which is hex and not above
    // UINT32_MAX, so the bits are kept and the result is -1. Decimal "4294967295" is rejected.
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (!hex || (s[i] == '0' && (i + 1 >= s.size() || (s[i + 1] != 'x' && s[i + 1] != 'X'))) ||
        mag > UINT32_MAX)
        return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

// True strings are tried before false ones. Text matching neither falls back to a number, where
// any non-zero value means true, so "2" gives true and "0" gives false.
bool TryBool(std::string_view s, bool& out) {
    const TFormatSettings& fs = Fs();
    for (const std::string& t : fs.TrueBoolStrs)
        if (AnsiSameText(s, t)) return out = true, true;
    for (const std::string& f : fs.FalseBoolStrs)
        if (AnsiSameText(s, f)) return out = false, true;
    double d = 0;
    if (SysTryStrToFloat(s, d)) return out = d != 0, true;
    return false;
}

// This caps the width of the zero padding only; it never shortens the digits themselves.
constexpr int kMaxHexDigits = 255;

// The 16-byte buffer fits every hex digit of a 64-bit value. Digits are written from its end, and
// do-while makes zero produce "0".
std::string Hex(uint64_t v, int32_t digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    char buf[16];
    int n = 0;
    do {
        buf[15 - n++] = kDigits[v & 15];
        v >>= 4;
    } while (v != 0);
    // The cap keeps a huge Digits from allocating without bound.
    const int pad = std::clamp(digits, 0, kMaxHexDigits) - n;
    std::string out(pad > 0 ? static_cast<size_t>(pad) : 0, '0');
    out.append(buf + 16 - n, static_cast<size_t>(n));
    return out;
}

// The UTF-8 character length at byte i (0-based, inside s).
size_t CharLen(std::string_view s, size_t i) {
    // This gives the byte count of the character at i. The index loops below advance by it.
    char32_t cp;
    return DecodeUtf8At(s, i, cp);
}

} // namespace

// ---- case, comparison, trimming, quoting ----------------------------------------------------

std::string UpperCase(std::string_view s) {
    // This changes ASCII letters only; other bytes pass through. AnsiUpperCase is the one that
    // works on whole characters.
    return UpperCaseAscii(s);
}

std::string LowerCase(std::string_view s) {
    return LowerCaseAscii(s);
}

int32_t CompareStr(std::string_view s1, std::string_view s2) {
    // With the identity map the order is raw bytes, so "B" sorts before "a".
    return CompareBytes(s1, s2, [](char c) { return c; });
}

int32_t CompareText(std::string_view s1, std::string_view s2) {
    // Both sides go through UpperAscii, so "abc" against "ABD" gives 'C' - 'D' = -1.
    return CompareBytes(s1, s2, UpperAscii);
}

bool SameText(std::string_view s1, std::string_view s2) {
    return CompareText(s1, s2) == 0;
}

std::string AnsiUpperCase(std::string_view s) {
    return SysUpperCase(s);
}

std::string AnsiLowerCase(std::string_view s) {
    return SysLowerCase(s);
}

int32_t AnsiCompareStr(std::string_view s1, std::string_view s2) {
    return Collate(s1, s2, true);
}

bool AnsiSameStr(std::string_view s1, std::string_view s2) {
    // This is plain byte equality, not the collation used by AnsiCompareStr.
    return s1 == s2;
}

int32_t AnsiCompareText(std::string_view s1, std::string_view s2) {
    return Collate(s1, s2, false);
}

bool AnsiSameText(std::string_view s1, std::string_view s2) {
    return Collate(s1, s2, false) == 0;
}

std::string Trim(std::string_view s) {
    // pt::Trim's result is copied into an owned string.
    return std::string(pt::Trim(s));
}

std::string TrimLeft(std::string_view s) {
    return std::string(pt::TrimLeft(s));
}

std::string TrimRight(std::string_view s) {
    return std::string(pt::TrimRight(s));
}

std::string QuotedStr(std::string_view s) {
    return AnsiQuotedStr(s, '\'');
}

// Each quote inside is doubled: it's with quote ' becomes 'it''s'. The reserve covers the two
// outer quotes; doubling may grow the string further.
std::string AnsiQuotedStr(std::string_view s, char quote) {
    std::string r;
    r.reserve(s.size() + 2);
    r.push_back(quote);
    for (char c : s) {
        r.push_back(c);
        if (c == quote) r.push_back(quote);
    }
    r.push_back(quote);
    return r;
}

std::string AnsiDequotedStr(std::string_view s, char quote) {
    // Text that does not begin with the quote is returned as it is.
    if (s.empty() || s[0] != quote) return std::string(s);
    std::string r;
    size_t i = 1;
    bool closed = false;
    while (i < s.size()) {
        if (s[i] == quote) {
            // A doubled quote stands for one quote character and does not end the text.
            if (i + 1 < s.size() && s[i + 1] == quote) {
                r.push_back(quote);
                i += 2;
                continue;
            }
            // A single quote closes the text, and anything after it is dropped: 'it''s' x gives
            // it's.
            closed = true;
            break;
        }
        r.push_back(s[i++]);
    }
    // Without a closing quote the text after the opening one loses its last character.
    if (!closed && !r.empty()) r.pop_back();
    // An empty result returns the input instead, so '' stays '' and 'a (emptied by the trim above)
    // stays 'a.
    return r.empty() ? std::string(s) : r;
}

bool IsValidIdent(std::string_view ident) {
    if (ident.empty()) return false;
    // Only ASCII letters and underscore may start an identifier, and digits may follow. Any other
    // byte, including a dot or a UTF-8 byte, makes it invalid.
    auto alpha = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (!alpha(ident[0])) return false;
    for (char c : ident.substr(1))
        if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

int32_t AnsiPos(std::string_view substr, std::string_view s) {
    return SysPos(substr, s);
}

std::string WrapText(std::string_view line, int32_t maxCol) {
    // Break points are blanks, tabs and "-"; a line is cut after the last break point that
    // keeps it within maxCol, and the blanks that follow the cut are dropped. Line breaks
    // already in the text start a new line. Quotes mean nothing here: an apostrophe in a
    // sentence must not stop the wrapping of the rest of the line.
    auto isBreak = [](char c) { return c == ' ' || c == '\t' || c == '-'; };
    std::string out;
    out.reserve(line.size() + line.size() / 8);
    size_t lineStart = 0;                    // start of the current output line in `line`
    size_t breakAt = std::string_view::npos; // position after the last break point
    size_t i = 0;
    // col counts characters, not bytes, so a multi-byte character takes one column.
    int64_t col = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\r' || c == '\n') {
            // A CR LF pair is copied whole, so it never becomes two line breaks.
            size_t n = (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ? 2 : 1;
            out.append(line.substr(lineStart, i + n - lineStart));
            i += n;
            lineStart = i;
            breakAt = std::string_view::npos;
            col = 0;
            continue;
        }
        const size_t n = CharLen(line, i);
        i += n;
        ++col;
        // breakAt points just after the break character, so a blank or '-' stays at the end of the
        // cut line.
        if (isBreak(c)) breakAt = i;
        // The cut waits until the character after the break point has overflowed. Trace "aaa bbb"
        // with maxCol 5: the second 'b' reaches col 6, so "aaa " is written, followed by CR LF,
        // and "bbb" starts the next line.
        if (col > maxCol && breakAt != std::string_view::npos && breakAt > lineStart &&
            breakAt < i) {
            size_t end = breakAt;
            out.append(line.substr(lineStart, end - lineStart));
            size_t next = end;
            while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
            // No CR LF is added when the cut reaches the end or an existing line break, so no
            // empty line is made.
            if (next < line.size() && line[next] != '\r' && line[next] != '\n') out.append("\r\n");
            lineStart = next;
            breakAt = std::string_view::npos;
            // Count the characters already read into the new line.
            col = 0;
            // The characters between the new line start and i were already read and belong to the
            // new line, so they are counted again.
            for (size_t k = lineStart; k < i; k += CharLen(line, k)) ++col;
            // The blank skipping may pass i; reading resumes at the new line start.
            if (i < lineStart) i = lineStart;
        }
    }
    // Whatever follows the last cut or line break is copied unchanged.
    out.append(line.substr(std::min(lineStart, line.size())));
    return out;
}

// ---- numbers and Booleans in text -------------------------------------------------------------

std::string IntToStr(int32_t value) {
    return std::to_string(value);
}

std::string IntToStr64(int64_t value) {
    return std::to_string(value);
}

std::string IntToHex(int32_t value, int32_t digits) {
    // The value is cast to uint32_t first, so negatives give their 8-digit two's complement:
    // IntToHex(-1, 2) is "FFFFFFFF".
    return Hex(static_cast<uint32_t>(value), digits);
}

std::string IntToHex64(int64_t value, int32_t digits) {
    return Hex(static_cast<uint64_t>(value), digits);
}

int32_t StrToInt(std::string_view s) {
    int32_t v = 0;
    if (!TryInt32(s, v)) NotValid(s, "integer value");
    return v;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
    int32_t v = 0;
    return TryInt32(s, v) ? v : def;
}

int64_t StrToInt64(std::string_view s) {
    int64_t v = 0;
    // The 64-bit parse has none of TryInt32's hex wrap-around.
    if (!TryTextToInt64(s, v)) NotValid(s, "integer value");
    return v;
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
    int64_t v = 0;
    return TryTextToInt64(s, v) ? v : def;
}

bool StrToBool(std::string_view s) {
    bool b = false;
    if (!TryBool(s, b)) NotValid(s, "boolean value");
    return b;
}

bool StrToBoolDef(std::string_view s, bool def) {
    bool b = false;
    return TryBool(s, b) ? b : def;
}

std::string BoolToStr(bool b, bool useBoolStrs) {
    // Without the Boolean strings the result is the numeric form: -1 for true and 0 for false.
    if (!useBoolStrs) return b ? "-1" : "0";
    const TFormatSettings& fs = Fs();
    const auto& list = b ? fs.TrueBoolStrs : fs.FalseBoolStrs;
    // The first entry of the list is used. "True" or "False" is used only when the list is empty.
    return list.empty() ? std::string(b ? "True" : "False") : list.front();
}

std::string FloatToStr(double value) {
    return pt::FloatToStr(value, Fs());
}

std::string FormatFloat(std::string_view format, double value) {
    return pt::FormatFloat(format, value, Fs());
}

double StrToFloat(std::string_view s) {
    return SysStrToFloat(s);
}

double StrToFloatDef(std::string_view s, double def) {
    double v = 0;
    return SysTryStrToFloat(s, v) ? v : def;
}

// ---- dates --------------------------------------------------------------------------------------

double EncodeDate(uint16_t year, uint16_t month, uint16_t day) {
    return pt::EncodeDate(year, month, day);
}

double EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec) {
    return pt::EncodeTime(hour, min, sec, msec);
}

uint16_t DayOfWeek(double dateTime) {
    return static_cast<uint16_t>(pt::DayOfWeek(dateTime));
}

double Date() {
    // Date and Time each read the clock once and keep only their part of the value.
    return DatePart(NowDateTime());
}

double Time() {
    return TimePart(NowDateTime());
}

double GetTime() {
    return Time();
}

double Now() {
    return NowDateTime();
}

uint16_t CurrentYear() {
    int y, m, d;
    // Only the year from decoding the current date and time is kept.
    DecodeDate(NowDateTime(), y, m, d);
    return static_cast<uint16_t>(y);
}

double IncMonth(double dateTime, int32_t numberOfMonths) {
    return IncMonths(dateTime, numberOfMonths);
}

bool IsLeapYear(uint16_t year) {
    return pt::IsLeapYear(year);
}

std::string DateToStr(double dateTime) {
    return pt::DateToStr(dateTime, Fs());
}

std::string TimeToStr(double dateTime) {
    return pt::TimeToStr(dateTime, Fs());
}

std::string DateTimeToStr(double dateTime) {
    return pt::DateTimeToStr(dateTime, Fs());
}

double StrToDate(std::string_view s) {
    return pt::StrToDate(s, Fs());
}

double StrToDateDef(std::string_view s, double def) {
    double v = 0;
    // The Def variants use the Try parsers, so bad text returns def instead of raising.
    return TryStrToDate(s, v, Fs()) ? v : def;
}

double StrToTime(std::string_view s) {
    return pt::StrToTime(s, Fs());
}

double StrToTimeDef(std::string_view s, double def) {
    double v = 0;
    return TryStrToTime(s, v, Fs()) ? v : def;
}

double StrToDateTime(std::string_view s) {
    return pt::StrToDateTime(s, Fs());
}

double StrToDateTimeDef(std::string_view s, double def) {
    double v = 0;
    return TryStrToDateTime(s, v, Fs()) ? v : def;
}

std::string FormatDateTime(std::string_view format, double dateTime) {
    return pt::FormatDateTime(format, dateTime, Fs());
}

double FloatToDateTime(double value) {
    // Raises "'%g' is not a valid date and time" outside the calendar range.
    DecodeDateTime(value);
    // A value that decodes is returned unchanged; this call only checks the range.
    return value;
}

double FileDateToDateTime(int32_t fileDate) {
    // The packed layout has bits 25–31 for years since 1980, 21–24 for month, 16–20 for day, 11–15
    // for hour, 5–10 for minute, and 0–4 for seconds halved. For example, 0x00210000 decodes to
    // 1980-01-01 00:00:00.
    const uint32_t f = static_cast<uint32_t>(fileDate);
    const int year = static_cast<int>(f >> 25) + 1980;
    const int month = static_cast<int>((f >> 21) & 15);
    const int day = static_cast<int>((f >> 16) & 31);
    const int hour = static_cast<int>((f >> 11) & 31);
    const int minute = static_cast<int>((f >> 5) & 63);
    const int second = static_cast<int>(f & 31) * 2;
    return pt::EncodeDate(year, month, day) + pt::EncodeTime(hour, minute, second, 0);
}

int32_t DateTimeToFileDate(double dateTime) {
    TDateTimeParts p;
    // Seven year bits hold 1980 to 2107; other years, or values that don't decode, give 0.
    if (!TryDecodeDateTime(dateTime, p) || p.year < 1980 || p.year > 2107) return 0;
    // Seconds are stored halved, so 59 is stored as 29 and reads back as 58.
    const uint32_t f = static_cast<uint32_t>(p.year - 1980) << 25 |
                       static_cast<uint32_t>(p.month) << 21 | static_cast<uint32_t>(p.day) << 16 |
                       static_cast<uint32_t>(p.hour) << 11 | static_cast<uint32_t>(p.minute) << 5 |
                       static_cast<uint32_t>(p.second / 2);
    return static_cast<int32_t>(f);
}

// ---- multi-byte characters (UTF-8) ----------------------------------------------------------

int32_t ByteToCharIndex(std::string_view s, int32_t index) {
    // Byte indexes are 1-based, and the result counts the characters that start at or before that
    // byte. In "éa" ('é' takes two bytes), bytes 1 and 2 give 1 and byte 3 gives 2.
    if (index < 1 || static_cast<size_t>(index) > s.size()) return 0;
    int32_t n = 0;
    for (size_t i = 0; i < static_cast<size_t>(index); i += CharLen(s, i)) ++n;
    return n;
}

int32_t ByteToCharLen(std::string_view s, int32_t maxLen) {
    if (maxLen < 1) return 0;
    // maxLen is clamped to the string size, so an oversized limit counts every character.
    return ByteToCharIndex(s, static_cast<int32_t>(std::min<size_t>(s.size(), maxLen)));
}

// The result is the 1-based byte position where the index-th character starts: "éa" with index 2
// gives 3. Any index past the last character gives 0.
int32_t CharToByteIndex(std::string_view s, int32_t index) {
    if (index < 1) return 0;
    int32_t n = 0;
    for (size_t i = 0; i < s.size(); i += CharLen(s, i))
        if (++n == index) return static_cast<int32_t>(i + 1);
    return 0;
}

int32_t CharToByteLen(std::string_view s, int32_t maxLen) {
    if (maxLen < 1) return 0;
    int32_t n = 0;
    size_t i = 0;
    // This counts the bytes spanned by the first maxLen characters, so "éa" with maxLen 1 gives 2.
    while (i < s.size() && n < maxLen) {
        i += CharLen(s, i);
        ++n;
    }
    return static_cast<int32_t>(i);
}

int32_t CharLength(std::string_view s, int32_t index) {
    if (index < 1 || static_cast<size_t>(index) > s.size()) return 0;
    return static_cast<int32_t>(CharLen(s, static_cast<size_t>(index - 1)));
}

int32_t NextCharIndex(std::string_view s, int32_t index) {
    const int32_t n = CharLength(s, index);
    // An out-of-range index still advances by one. The 64-bit sum keeps INT32_MAX from
    // overflowing.
    return static_cast<int32_t>(std::min<int64_t>(int64_t{index} + (n ? n : 1), INT32_MAX));
}

// ---- system queries
// ------------------------------------------------------------------------------

std::string GetLocaleStr(int32_t locale, int32_t localeType, std::string_view def) {
    // The user's and the system's default locale (and the neutral one) read the format
    // settings; the invariant locale the conventional English defaults.
    TFormatSettings invariant;
    // fs stays null for any other locale, which then gets def.
    const TFormatSettings* fs = nullptr;
    if (locale == 0 || locale == 0x0400 || locale == 0x0800)
        fs = &Fs();
    else if (locale == 0x007F)
        fs = &(invariant = DefaultFormatSettings());
    if (!fs) return std::string(def);
    auto one = [](char c) { return std::string(1, c); };
    const int t = localeType;
    switch (t) {
    case 0x0C:
        return one(fs->ListSeparator); // LOCALE_SLIST
    case 0x0E:
        return one(fs->DecimalSeparator); // LOCALE_SDECIMAL
    case 0x0F:
        return one(fs->ThousandSeparator); // LOCALE_STHOUSAND
    case 0x14:
        return fs->CurrencyString; // LOCALE_SCURRENCY
    case 0x1D:
        return one(fs->DateSeparator); // LOCALE_SDATE
    case 0x1E:
        return one(fs->TimeSeparator); // LOCALE_STIME
    case 0x1F:
        return fs->ShortDateFormat; // LOCALE_SSHORTDATE
    case 0x20:
        return fs->LongDateFormat; // LOCALE_SLONGDATE
    case 0x28:
        return fs->TimeAMString; // LOCALE_S1159
    case 0x29:
        return fs->TimePMString; // LOCALE_S2359
    case 0x1003:
        return fs->LongTimeFormat; // LOCALE_STIMEFORMAT
    default:
        break;
    }
    // Day names start with Monday; month names with January.
    if (t >= 0x2A && t <= 0x30) return fs->LongDayNames[static_cast<size_t>((t - 0x2A + 1) % 7)];
    if (t >= 0x31 && t <= 0x37) return fs->ShortDayNames[static_cast<size_t>((t - 0x31 + 1) % 7)];
    if (t >= 0x38 && t <= 0x43) return fs->LongMonthNames[static_cast<size_t>(t - 0x38)];
    if (t >= 0x44 && t <= 0x4F) return fs->ShortMonthNames[static_cast<size_t>(t - 0x44)];
    return std::string(def);
}

char GetLocaleChar(int32_t locale, int32_t localeType, char def) {
    // The default character is passed as a one-character string. An empty result also falls back
    // to def.
    const std::string s = GetLocaleStr(locale, localeType, std::string_view(&def, 1));
    return s.empty() ? def : s[0];
}

} // namespace pt::fs_SysUtils
