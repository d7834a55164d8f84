/*
 * Provides the byte-wise string and character routines behind the script's string functions: ASCII
 * classification and case mapping, quoting, trimming and affix handling, C-style escapes,
 * hexadecimal decoding and a lenient number reader. MakeTables fills one constant table at compile
 * time. Has, CharClass and the case accessors read that table, the Char* predicates are built on
 * them, and the Str* tests pass those predicates to AllOf. Apart from the table, the only outside
 * state is FormatSettings, which the number-related routines construct afresh on each call to get
 * the separators. StrToFloatSafe cleans its text and hands it to fs_SysUtils::StrToFloat, and
 * StrToIntSafe builds on it.
 */
#include "script/library/fs_JclAnsiStringsRoutines.h"

#include "script/library/fs_MathRoutines.h"
#include "script/library/fs_SysUtilsRoutines.h"
#include "value/FormatSettings.h"
#include "value/fs_errors.h"

#include <array>
#include <cmath>

namespace pt::fs_JclAnsiStrings {

namespace {

// Indexed by a byte's unsigned value: Class holds the kChar* flags, and Lower and Upper hold the
// byte each value maps to.
struct TCharTables {
    std::array<uint16_t, 256> Class{};
    std::array<char, 256> Lower{}, Upper{};
};

// Built once, at compile time: the ASCII classification of the C locale.
constexpr TCharTables MakeTables() {
    TCharTables t;
    // Every index from 0 to 255 is written, so bytes from 128 up end with no flags and map to
    // themselves. For 'G' (71), Upper and Alpha are set but not HexDigit, and Lower[71] is 103,
    // which is 'g'.
    for (int i = 0; i < 256; ++i) {
        uint16_t f = 0;
        const bool upper = i >= 'A' && i <= 'Z', lower = i >= 'a' && i <= 'z';
        const bool digit = i >= '0' && i <= '9';
        if (upper) f |= kCharUpper | kCharAlpha;
        if (lower) f |= kCharLower | kCharAlpha;
        if (digit) f |= kCharDigit;
        if (digit || (i >= 'A' && i <= 'F') || (i >= 'a' && i <= 'f')) f |= kCharHexDigit;
        // Space covers bytes 9 through 13 plus the space itself; Blank, on the next line, covers
        // only tab and space.
        if ((i >= 9 && i <= 13) || i == ' ') f |= kCharSpace;
        if (i == 9 || i == ' ') f |= kCharBlank;
        // Bytes 0 to 31 and 127 are control. The space, 32, is not, so CharIsPrintable accepts it.
        if (i < 32 || i == 127) f |= kCharControl;
        // Punctuation is any visible byte from 33 to 126 that is not a letter or digit, such as
        // '_', '~' or '@'.
        if (i > 32 && i < 127 && !upper && !lower && !digit) f |= kCharPunct;
        t.Class[i] = f;
        t.Lower[i] = static_cast<char>(upper ? i + 32 : i);
        t.Upper[i] = static_cast<char>(lower ? i - 32 : i);
    }
    return t;
}
// Evaluated by the compiler, so the table exists before any dynamic initialization and costs
// nothing at run time.
constexpr TCharTables kTables = MakeTables();

// Converts through unsigned so that a byte from 0x80 up, which is negative where char is signed,
// indexes slots 128 to 255 instead of a negative slot.
uint8_t U(char c) {
    return static_cast<uint8_t>(c);
}
// True when any of the given bits is set, which lets callers test a union such as kCharAlpha |
// kCharDigit in one lookup.
bool Has(char c, uint16_t flags) {
    return (kTables.Class[U(c)] & flags) != 0;
}
template <class Pred> bool AllOf(std::string_view s, Pred p) {
    // An empty string fails every test, so StrIsDigit("") and StrIsAlpha("") are false.
    if (s.empty()) return false;
    for (char c : s)
        if (!p(c)) return false;
    return true;
}
std::string Mapped(std::string_view s, const std::array<char, 256>& map) {
    std::string out(s);
    for (char& c : out) c = map[U(c)];
    return out;
}
// Built from a new FormatSettings on each call rather than cached.
char DecimalSeparator() {
    return FormatSettings().DecimalSeparator;
}

} // namespace

uint16_t CharClass(char c) noexcept {
    return kTables.Class[U(c)];
}
char ToLowerByte(char c) noexcept {
    return kTables.Lower[U(c)];
}
char ToUpperByte(char c) noexcept {
    return kTables.Upper[U(c)];
}

// ---- classes of strings and characters
// ------------------------------------------------------------

bool StrIsAlpha(std::string_view s) {
    return AllOf(s, CharIsAlpha);
}
bool StrIsAlphaNum(std::string_view s) {
    return AllOf(s, CharIsAlphaNum);
}
bool StrIsAlphaNumUnderscore(std::string_view s) {
    // The underscore is accepted alongside letters and digits, so "a_1" passes while "a-1" does
    // not.
    return AllOf(s, [](char c) { return c == '_' || CharIsAlphaNum(c); });
}
bool StrConsistsOfNumberChars(std::string_view s) {
    // Signs and the decimal separator may appear anywhere and any number of times, so "1-2+"
    // passes.
    return AllOf(s, CharIsNumberChar);
}
bool StrIsDigit(std::string_view s) {
    return AllOf(s, CharIsDigit);
}
bool CharEqualNoCase(char c1, char c2) {
    // Identical bytes match first. Otherwise both must be ASCII letters whose lower-case forms
    // agree, so 'a' and 'A' match but a non-letter only matches itself.
    return c1 == c2 || (CharIsAlpha(c1) && CharIsAlpha(c2) && ToLowerByte(c1) == ToLowerByte(c2));
}
bool CharIsAlpha(char c) {
    return Has(c, kCharAlpha);
}
bool CharIsAlphaNum(char c) {
    return Has(c, kCharAlpha | kCharDigit);
}
bool CharIsBlank(char c) {
    return Has(c, kCharBlank);
}
bool CharIsControl(char c) {
    return Has(c, kCharControl);
}
bool CharIsDelete(char c) {
    // Only byte 8 counts; 127 does not.
    return c == '\b';
}
bool CharIsDigit(char c) {
    return Has(c, kCharDigit);
}
bool CharIsFracDigit(char c) {
    // Always tests a literal '.', unlike CharIsNumber, which follows the configured decimal
    // separator.
    return c == '.' || CharIsDigit(c);
}
bool CharIsHexDigit(char c) {
    return Has(c, kCharHexDigit);
}
bool CharIsLower(char c) {
    return Has(c, kCharLower);
}
bool CharIsNumberChar(char c) {
    // With ',' as the decimal separator, '.' is rejected here while ',' is accepted.
    return CharIsDigit(c) || c == '-' || c == '+' || c == DecimalSeparator();
}
bool CharIsNumber(char c) {
    return CharIsDigit(c) || c == DecimalSeparator();
}
bool CharIsPrintable(char c) {
    // Anything without the control flag counts, so the space and every byte from 128 up are
    // printable.
    return !CharIsControl(c);
}
bool CharIsPunctuation(char c) {
    return Has(c, kCharPunct);
}
bool CharIsReturn(char c) {
    return c == '\r' || c == '\n';
}
bool CharIsSpace(char c) {
    return Has(c, kCharSpace);
}
bool CharIsUpper(char c) {
    return Has(c, kCharUpper);
}
bool CharIsValidIdentifierLetter(char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool CharIsWhiteSpace(char c) {
    return (c >= 9 && c <= 13) || c == ' ' || CharIsSpace(c);
}
bool CharIsWildcard(char c) {
    return c == '*' || c == '?';
}
uint16_t CharType(char c) {
    return CharClass(c);
}
// Returns 255 as the not-a-digit marker, which StrToHex and the \x escape reader test for. For
// example, 'c' gives 12 and 'F' gives 15.
uint8_t CharHex(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 255;
}
char CharLower(char c) {
    return ToLowerByte(c);
}
char CharUpper(char c) {
    return ToUpperByte(c);
}
char CharToggleCase(char c) {
    // Only ASCII letters change; every other byte is returned as it is.
    return CharIsUpper(c) ? ToLowerByte(c) : CharIsLower(c) ? ToUpperByte(c) : c;
}

// ---- case, quoting, trimming, affixes
// ---------------------------------------------------------------

bool StrSame(std::string_view s1, std::string_view s2) {
    // Unequal lengths fail at once. The bytes then compare through the lower-case table, so bytes
    // from 128 up must match exactly.
    if (s1.size() != s2.size()) return false;
    for (size_t i = 0; i < s1.size(); ++i)
        if (ToLowerByte(s1[i]) != ToLowerByte(s2[i])) return false;
    return true;
}
std::string StrLower(std::string_view s) {
    return Mapped(s, kTables.Lower);
}
std::string StrUpper(std::string_view s) {
    return Mapped(s, kTables.Upper);
}
std::string StrProper(std::string_view s) {
    std::string out = StrLower(s);
    // Lower-cases everything, then raises only the first byte, and only if it is an ASCII letter:
    // "hELLO wORLD" becomes "Hello world".
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
    return out;
}
std::string StrDoubleQuote(std::string_view s) {
    return '"' + std::string(s) + '"';
}
std::string StrSingleQuote(std::string_view s) {
    return '\'' + std::string(s) + '\'';
}
std::string StrQuote(std::string_view s, char c) {
    // An empty input stays empty instead of becoming a pair of quotes.
    if (s.empty()) return {};
    std::string out;
    out.reserve(s.size() + 2);
    // Each end gets c only when it lacks one. StrQuote("a'", '\'') gives "'a'", and a lone "'"
    // comes back unchanged because it both starts and ends with the quote.
    if (s.front() != c) out += c;
    out += s;
    if (s.back() != c) out += c;
    return out;
}
std::string StrTrimQuotes2(std::string_view s, char quote) {
    // At least two bytes are required so that a lone quote is not taken for a matched pair.
    // "'abc'" gives "abc", while "'abc" stays as it is.
    if (s.size() >= 2 && s.front() == quote && s.back() == quote)
        return std::string(s.substr(1, s.size() - 2));
    return std::string(s);
}
std::string StrTrimQuotes(std::string_view s) {
    // The quote kind comes from the first byte and the last byte must match it, so a string opened
    // with ' and closed with " is left alone.
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"')) return StrTrimQuotes2(s, s[0]);
    return std::string(s);
}
std::string StrTrimCharLeft(std::string_view s, char c) {
    // A string made only of c yields empty, because find_first_not_of returns npos for it.
    const size_t b = s.find_first_not_of(c);
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}
std::string StrTrimCharRight(std::string_view s, char c) {
    const size_t e = s.find_last_not_of(c);
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}
std::string StrEnsurePrefix(std::string_view prefix, std::string_view text) {
    return text.starts_with(prefix) ? std::string(text) : std::string(prefix) += text;
}
std::string StrEnsureSuffix(std::string_view suffix, std::string_view text) {
    return text.ends_with(suffix) ? std::string(text) : std::string(text) += suffix;
}
std::string StrEnsureNoPrefix(std::string_view prefix, std::string_view text) {
    // Removes one occurrence only: prefix "ab" on "ababc" gives "abc".
    return std::string(text.starts_with(prefix) ? text.substr(prefix.size()) : text);
}
std::string StrEnsureNoSuffix(std::string_view suffix, std::string_view text) {
    return std::string(text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text);
}

// ---- other string functions
// ---------------------------------------------------------------------------

std::string StrReplaceChar(std::string_view s, char source, char replace) {
    std::string out(s);
    for (char& c : out)
        if (c == source) c = replace;
    return out;
}
std::string StrReverse(std::string_view s) {
    return std::string(s.rbegin(), s.rend());
}
std::string StrStripNonNumberChars(std::string_view s) {
    std::string out;
    for (char c : s)
        if (CharIsNumberChar(c)) out += c;
    return out;
}
std::string StrOemToAnsi(std::string_view s) {
    return std::string(s);
}
std::string StrAnsiToOem(std::string_view s) {
    return std::string(s);
}
int32_t StrLength(std::string_view s) {
    return static_cast<int32_t>(s.size()); // script strings stay below 2 GiB
}
int32_t StrRefCount(TStringRef s) {
    return s.RefCount;
}

namespace {
// Position of subStr in s without regard to ASCII case, npos when absent or empty.
size_t FindNoCase(std::string_view subStr, std::string_view s) {
    if (subStr.empty()) return std::string_view::npos;
    // Both sides are upper-cased before searching. The case tables keep every byte in place, so
    // the index found in the copy is also the index in s.
    return StrUpper(s).find(StrUpper(subStr));
}
} // namespace

std::string StrAfter(std::string_view subStr, std::string_view s) {
    const size_t p = FindNoCase(subStr, s);
    // When subStr is not found, this returns empty, whereas StrBefore returns the whole of s. For
    // example, StrAfter("b", "aBc") finds 'B' at 1 and returns "c".
    return p == std::string_view::npos ? std::string() : std::string(s.substr(p + subStr.size()));
}
std::string StrBefore(std::string_view subStr, std::string_view s) {
    const size_t p = FindNoCase(subStr, s);
    return std::string(p == std::string_view::npos ? s : s.substr(0, p));
}
std::string StrBetween(std::string_view s, char start, char stop) {
    const size_t b = s.find(start);
    if (b == std::string_view::npos) return {};
    // The stop is searched from just after the start, so start and stop may be the same byte:
    // "x'ab'y" with ' for both gives "ab".
    const size_t e = s.find(stop, b + 1);
    if (e == std::string_view::npos) return {};
    return std::string(s.substr(b + 1, e - b - 1));
}

// ---- escapes and hexadecimal
// --------------------------------------------------------------------------

std::string StrStringToEscaped(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const char* esc = nullptr;
        // Named C escapes come first. Other bytes below 32 become \x with two lower-case hex
        // digits, so byte 1 is written \x01. Every byte from 127 up, UTF-8 pieces included, passes
        // through.
        switch (c) {
        case '\a':
            esc = "\\a";
            break;
        case '\b':
            esc = "\\b";
            break;
        case '\t':
            esc = "\\t";
            break;
        case '\n':
            esc = "\\n";
            break;
        case '\v':
            esc = "\\v";
            break;
        case '\f':
            esc = "\\f";
            break;
        case '\r':
            esc = "\\r";
            break;
        case '"':
            esc = "\\\"";
            break;
        case '\\':
            esc = "\\\\";
            break;
        default:
            break;
        }
        if (esc) {
            out += esc;
        } else if (U(c) < 32) {
            out += "\\x";
            out += kHex[U(c) >> 4];
            out += kHex[U(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string StrEscapedToString(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // A backslash as the last byte has nothing to escape and is copied as is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i++];
            continue;
        }
        const char c = s[i + 1];
        switch (c) {
        // These four stand for themselves; the encoder never writes \' or \?, but both are read.
        case '"':
        case '\'':
        case '?':
        case '\\':
            out += c;
            i += 2;
            continue;
        case 'a':
            out += '\a';
            i += 2;
            continue;
        case 'b':
            out += '\b';
            i += 2;
            continue;
        case 'f':
            out += '\f';
            i += 2;
            continue;
        case 'n':
            out += '\n';
            i += 2;
            continue;
        case 'r':
            out += '\r';
            i += 2;
            continue;
        case 't':
            out += '\t';
            i += 2;
            continue;
        case 'v':
            out += '\v';
            i += 2;
            continue;
        default:
            break;
        }
        // Octal takes at most three digits after the backslash: "\101" gives 'A' (65), and "\1012"
        // gives 'A' then '2'. Three digits can reach 511, hence the range check below.
        if (c >= '0' && c <= '7') {
            const size_t first = i + 1;
            size_t j = first;
            int value = 0;
            while (j < s.size() && j < first + 3 && s[j] >= '0' && s[j] <= '7')
                value = value * 8 + (s[j++] - '0');
            // The position is first + 1, the one-based index of the first digit. For "\400" at the
            // start of s, value 256 is reported at position 2.
            if (value > 255)
                RaiseError(kEConvertError, "Numeric constant too large (" + std::to_string(value) +
                                               ") at position " + std::to_string(first + 1) + ".");
            out += static_cast<char>(value);
            i = j;
        } else if (c == 'x') {
            size_t j = i + 2;
            int value = 0;
            // At most two hex digits follow \x: "\x41" gives 'A', and "\x414" gives 'A' then '4'.
            while (j < s.size() && j < i + 4 && CharHex(s[j]) != 255)
                value = value * 16 + CharHex(s[j++]);
            if (j == i + 2) {
                out += "\\x"; // no digit: both characters stay
            } else {
                out += static_cast<char>(value);
            }
            i = j;
        } else {
            // Any other escape keeps its backslash, so "\q" comes through unchanged.
            out += '\\';
            out += c;
            i += 2;
        }
    }
    return out;
}

// Reads pairs of hex digits into one byte each. Any non-hex byte makes the whole result empty, and
// an empty source gives empty.
std::string StrToHex(std::string_view source) {
    std::string out;
    out.reserve(source.size() / 2 + 1);
    size_t i = 0;
    int hi = -1;
    if (source.size() % 2 == 1) hi = 0; // an odd length reads as if prefixed with "0"
    for (; i < source.size(); ++i) {
        const uint8_t v = CharHex(source[i]);
        if (v == 255) return {};
        // Trace for "ABC": hi starts at 0, so 'A' completes byte 0x0A, then 'B' and 'C' give 0xBC.
        if (hi < 0) {
            hi = v;
        } else {
            out += static_cast<char>(hi * 16 + v);
            hi = -1;
        }
    }
    return out;
}

// ---- lenient numbers
// ------------------------------------------------------------------------------------

double StrToFloatSafe(std::string_view s) {
    const char ds = FormatSettings().DecimalSeparator;
    const char ts = FormatSettings().ThousandSeparator;
    // 1. Leading signs, blanks and brackets; the last character is never skipped.
    bool negative = false;
    size_t i = 0;
    // Signs toggle, so "--5" is positive and "-(5" is negative; spaces, '(' and '+' are skipped.
    // Stopping before the last byte keeps t non-empty, so "-" alone stays as the text "-" and
    // later reads as 0.
    while (i + 1 < s.size() && (s[i] == '-' || s[i] == ' ' || s[i] == '(' || s[i] == '+')) {
        if (s[i] == '-') negative = !negative;
        ++i;
    }
    std::string t(s.substr(i));
    // 2. Whether the separators are swapped.
    bool swapped = false;
    // Swapped means the text uses the two separators the other way round: it starts with the
    // thousand separator, or the decimal separator occurs twice, or it comes before the thousand
    // separator. With '.' as decimal and ',' as thousand, "1.234,5" and "1.234.567" are swapped,
    // but ".5" is not, since firstDs must be above 0.
    if (!t.empty() && t[0] == ts) {
        swapped = true;
    } else {
        const size_t firstDs = t.find(ds);
        if (firstDs != std::string::npos && firstDs > 0) {
            const bool several = t.find(ds, firstDs + 1) != std::string::npos;
            const size_t firstTs = t.find(ts);
            swapped = several || (firstTs != std::string::npos && firstDs < firstTs);
        }
    }
    // 3.-4. Exchange them back when swapped; keep the digits and the decimal separator.
    std::string kept;
    kept.reserve(t.size() + 2);
    for (char c : t) {
        // After the exchange, every byte other than a digit or the decimal separator is dropped,
        // thousand separators included: swapped "1.234,5" becomes "1,234.5" and then "1234.5".
        if (swapped) c = c == ds ? ts : c == ts ? ds : c;
        if ((c >= '0' && c <= '9') || c == ds) kept += c;
    }
    // 5. Convert.
    if (kept.empty()) return 0;
    // Padding gives StrToFloat a digit on both sides: ".5" becomes "0.5" and "5." becomes "5.0".
    if (kept.front() == ds) kept.insert(kept.begin(), '0');
    if (kept.back() == ds) kept += '0';
    const double v = fs_SysUtils::StrToFloat(kept);
    // The sign gathered in step 1 is applied last, since the cleaned text never holds one.
    return negative ? -v : v;
}

int32_t StrToIntSafe(std::string_view s) {
    // For example, "-3.9" reads as -3.9 and truncates to -3 before ToInt32OrRaise checks the
    // range.
    return fs_Math::ToInt32OrRaise(std::trunc(static_cast<long double>(StrToFloatSafe(s))));
}

} // namespace pt::fs_JclAnsiStrings
