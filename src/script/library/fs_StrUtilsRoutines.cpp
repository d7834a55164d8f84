/*
 * Implements the Strings routines over UTF-8 byte strings, splitting them into characters with
 * DecodeUtf8At and lower-casing them with LowerAscii and SysLowerChar. Slices that count
 * characters go through CharStarts and CharSlice, and slices that count bytes go through
 * ByteSlice. Both clip out-of-range positions to an empty or shorter result instead of failing.
 * Case-blind tests lower both sides first, and case-blind replacement searches a lowered copy,
 * mapping each hit back to the original bytes through LowerWithMap's offset table. Every
 * sound-code routine starts from Soundex, which uses Digit to turn letters into their group
 * numbers.
 */
#include "script/library/fs_StrUtilsRoutines.h"

#include "script/runtime/fs_sysfuncs.h"
#include "value/TextUtil.h"
#include "value/fs_memory.h"
#include "value/fs_variant.h"

#include <algorithm>
#include <new>
#include <vector>

namespace pt::fs_StrUtils {

namespace {

// Byte offsets where the characters of s start, and s.size() last.
std::vector<size_t> CharStarts(std::string_view s) {
    std::vector<size_t> starts;
    starts.reserve(s.size() + 1);
    char32_t cp;
    // Each step advances by the byte length DecodeUtf8At reports for the character at i; for "aé",
    // with é two bytes, the starts are {0, 1, 3}, and the final entry lets callers take character
    // k as bytes starts[k]..starts[k+1].
    for (size_t i = 0; i < s.size(); i += DecodeUtf8At(s, i, cp)) starts.push_back(i);
    starts.push_back(s.size());
    return starts;
}

// Characters [from, from + count) of s (0-based, clipped to the text).
std::string CharSlice(std::string_view s, int64_t from, int64_t count) {
    // A negative from or a count of zero or less gives an empty text, as does a from at or past
    // the last character.
    if (count <= 0 || from < 0) return {};
    const std::vector<size_t> starts = CharStarts(s);
    const auto n = static_cast<int64_t>(starts.size()) - 1;
    if (from >= n) return {};
    // With s = "aéb" the starts are {0, 1, 3, 4} and n is 3; from 1 with count 5 clips to to = 3
    // and yields bytes 1..4, "éb".
    const int64_t to = std::min(n, from + count);
    return std::string(s.substr(starts[from], starts[to] - starts[from]));
}

// Bytes [from, from + count) of s (0-based, clipped to the text).
std::string ByteSlice(std::string_view s, int64_t from, int64_t count) {
    // substr clips count to what is left after from, so only from is checked against the size;
    // "abc" from 1 with count 9 gives "bc".
    if (count <= 0 || from < 0 || from >= static_cast<int64_t>(s.size())) return {};
    return std::string(s.substr(static_cast<size_t>(from), static_cast<size_t>(count)));
}

// s mapped to lower case character by character; map[k] is the byte offset in s of the
// character whose lower-case form starts at byte k of the result (and s.size() at the end).
std::string LowerWithMap(std::string_view s, std::vector<size_t>* map) {
    std::string out;
    out.reserve(s.size());
    if (map) map->reserve(s.size() + 1);
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) { // ASCII: one byte each way
            if (map) map->push_back(i);
            out += LowerAscii(s[i++]);
            continue;
        }
        const size_t n = DecodeUtf8At(s, i, cp);
        const size_t at = out.size();
        // An undecodable byte is copied unchanged, so it stays one character of its own, as
        // CharStarts counts it.
        if (cp == kInvalidCodePoint)
            out.append(s.substr(i, n));
        else
            AppendUtf8(out, SysLowerChar(cp));
        // The map grows to the new output length with each new entry marked -1, then the first
        // entry of this character's lower form gets i; a two-byte lower form written at output
        // offset 5 gives map[5] = i and map[6] = -1, marking 6 as inside a character.
        if (map) map->resize(out.size(), static_cast<size_t>(-1)), (*map)[at] = i;
        i += n;
    }
    // The closing entry lets map[k + length] be looked up for a match that ends at the end of the
    // lowered text.
    if (map) map->push_back(s.size());
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view fromText, std::string_view toText,
                       bool ignoreCase) {
    // An empty fromText would match everywhere, so the text comes back unchanged. Matches are
    // taken left to right without overlap: replacing "aa" in "aaa" makes one replacement and keeps
    // the last "a".
    if (fromText.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    if (!ignoreCase) {
        size_t i = 0;
        // Each search resumes after the previous match, so inserted text is never searched again,
        // even when toText contains fromText.
        for (size_t p; (p = text.find(fromText, i)) != std::string_view::npos;
             i = p + fromText.size()) {
            out.append(text.substr(i, p - i));
            out.append(toText);
        }
        out.append(text.substr(i));
        return out;
    }
    // Search the lower-case forms; a match counts where it begins and ends on characters.
    std::vector<size_t> map;
    // The pattern is lowered the same way as the text so both sides use the same mapping; it needs
    // no map because only hits in the text are mapped back.
    const std::string lower = LowerWithMap(text, &map);
    const std::string pattern = LowerWithMap(fromText, nullptr);
    size_t copied = 0; // in text
    for (size_t k = 0; (k = lower.find(pattern, k)) != std::string::npos;) {
        const size_t end = k + pattern.size();
        // A hit whose start or end falls on a -1 entry lies partly inside one character's lower
        // form; it is dropped and the search tries again one byte later.
        if (map[k] == static_cast<size_t>(-1) || map[end] == static_cast<size_t>(-1)) {
            ++k;
            continue;
        }
        // map turns lowered offsets back into offsets in text, so the bytes between matches keep
        // their original case, and a replaced span may differ in byte length from the pattern.
        out.append(text.substr(copied, map[k] - copied));
        out.append(toText);
        copied = map[end];
        k = end;
    }
    out.append(text.substr(copied));
    return out;
}

std::string Lower(std::string_view s) {
    return LowerWithMap(s, nullptr);
}

// Soundex group number of a byte compared in upper case: 1 to 6 for the consonant groups, 0 for
// bytes that separate repeats, and -1 for the two letters that are skipped.
int Digit(char c) {
    switch (UpperAscii(c)) {
    case 'B':
    case 'F':
    case 'P':
    case 'V':
        return 1;
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z':
        return 2;
    case 'D':
    case 'T':
        return 3;
    case 'L':
        return 4;
    case 'M':
    case 'N':
        return 5;
    case 'R':
        return 6;
    case 'H':
    case 'W':
        return -1; // leaves the previous digit
    default:
        return 0; // vowels, Y and anything that is no letter
    }
}

} // namespace

// Texts resemble each other when their Soundex codes are equal; two empty texts both give "" and
// so match.
bool AnsiResemblesText(std::string_view text, std::string_view other) {
    return SoundexProc(text, other);
}
bool AnsiContainsText(std::string_view text, std::string_view subText) {
    // An empty subText never counts as contained, whereas the Starts and Ends forms accept an
    // empty subText for any text.
    return !subText.empty() && Lower(text).find(Lower(subText)) != std::string::npos;
}
bool AnsiStartsText(std::string_view subText, std::string_view text) {
    return std::string_view(Lower(text)).starts_with(Lower(subText));
}
bool AnsiEndsText(std::string_view subText, std::string_view text) {
    return std::string_view(Lower(text)).ends_with(Lower(subText));
}
std::string AnsiReplaceText(std::string_view text, std::string_view fromText,
                            std::string_view toText) {
    return ReplaceAll(text, fromText, toText, true);
}
bool AnsiContainsStr(std::string_view text, std::string_view subText) {
    // As in AnsiContainsText, an empty subText gives false.
    return !subText.empty() && text.find(subText) != std::string_view::npos;
}
bool AnsiStartsStr(std::string_view subText, std::string_view text) {
    return text.starts_with(subText);
}
bool AnsiEndsStr(std::string_view subText, std::string_view text) {
    return text.ends_with(subText);
}
std::string AnsiReplaceStr(std::string_view text, std::string_view fromText,
                           std::string_view toText) {
    return ReplaceAll(text, fromText, toText, false);
}

std::string DupeString(std::string_view text, int32_t count) {
    // A count below 1 or an empty text gives "" without charging any memory.
    if (count < 1 || text.empty()) return {};
    // A text longer than a string value holds, or than the script's memory bound allows, fails
    // before it is built, as SetLength does: the text is charged before it exists.
    if (static_cast<size_t>(count) > StringLimit() / text.size()) throw ELengthLimit();
    // Because the check above divides the limit by the text length, text.size() * count cannot
    // overflow here.
    const size_t bytes = GrownStrBytes(text.size() * static_cast<size_t>(count));
    ChargeScriptMemory(bytes);
    std::string out;
    out.reserve(bytes);
    // Doubling: a handful of copies however short the text (one character repeated millions of
    // times is not millions of appends; a single call is not interrupted by the time limit).
    out.append(text);
    while (out.size() <= bytes / 2) out.append(out);
    // Doubling stops once the text is longer than half of bytes, and this append copies the
    // missing prefix; with "ab", count 5 and bytes at 10, the sizes run 2, 4, 8 and this step adds
    // 2.
    out.append(out, 0, bytes - out.size());
    return out;
}
std::string ReverseString(std::string_view text) {
    // Reverses bytes, so a multi-byte character comes out with its bytes in reverse order.
    return std::string(text.rbegin(), text.rend());
}
std::string AnsiReverseString(std::string_view text) {
    const std::vector<size_t> starts = CharStarts(text);
    std::string out;
    out.reserve(text.size());
    // Walks the character starts from the end and appends each character's bytes in their own
    // order; "aé" becomes "éa".
    for (size_t k = starts.size() - 1; k > 0; --k)
        out.append(text.substr(starts[k - 1], starts[k] - starts[k - 1]));
    return out;
}
std::string StuffString(std::string_view text, uint32_t start, uint32_t length,
                        std::string_view subText) {
    // Copy(AText, 1, AStart - 1) + ASubText + Copy(AText, AStart + ALength, MaxInt)
    const int64_t head = std::min<int64_t>(int64_t{start} - 1, static_cast<int64_t>(text.size()));
    std::string out = ByteSlice(text, 0, head);
    out.append(subText);
    // Computed in 64 bits so start + length cannot wrap around, as it could in uint32_t
    // arithmetic.
    const int64_t tail = int64_t{start} + length - 1;
    // Passing the whole size as count takes everything from tail onward, since ByteSlice clips it.
    out.append(ByteSlice(text, std::max<int64_t>(tail, 0), static_cast<int64_t>(text.size())));
    return out;
}
std::string IfThen(bool value, std::string_view ifTrue, std::string_view ifFalse) {
    return std::string(value ? ifTrue : ifFalse);
}
std::string LeftStr(std::string_view text, int32_t count) {
    return CharSlice(text, 0, count);
}
std::string RightStr(std::string_view text, int32_t count) {
    // With three characters and count 2, from is 1 and the last two characters come back; a count
    // above the length clamps from to 0 and returns the whole text.
    if (count <= 0) return {};
    const std::vector<size_t> starts = CharStarts(text);
    const auto n = static_cast<int64_t>(starts.size()) - 1;
    const int64_t from = std::max<int64_t>(0, n - count);
    return std::string(text.substr(starts[from]));
}
std::string MidStr(std::string_view text, int32_t start, int32_t count) {
    // As Copy: a start below 1 counts from the first character.
    return CharSlice(text, std::max<int64_t>(start, 1) - 1, count);
}
std::string LeftBStr(std::string_view text, int32_t count) {
    return ByteSlice(text, 0, count);
}
std::string RightBStr(std::string_view text, int32_t count) {
    if (count <= 0) return {};
    const auto n = static_cast<int64_t>(text.size());
    return ByteSlice(text, std::max<int64_t>(0, n - count), count);
}
std::string MidBStr(std::string_view text, int32_t start, int32_t count) {
    return ByteSlice(text, std::max<int64_t>(start, 1) - 1, count);
}

int32_t PosEx(std::string_view subStr, std::string_view s, uint32_t offset) {
    // offset is 1-based and so is the result; PosEx("b", "abcb", 3) searches from index 2 and
    // returns 4. An offset past the last byte gives 0 without searching.
    if (subStr.empty() || offset < 1 || offset > s.size()) return 0;
    const size_t p = s.find(subStr, offset - 1);
    return p == std::string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

std::string Soundex(std::string_view text) {
    if (text.empty()) return {};
    // The first byte is kept as an upper-case letter rather than coded, but its group still seeds
    // previous, so a next letter of the same group adds no digit.
    std::string code(1, UpperAscii(text[0]));
    int previous = Digit(text[0]);
    for (size_t i = 1; i < text.size() && code.size() < 4; ++i) {
        const int d = Digit(text[i]);
        if (d < 0) continue;
        // A vowel sets previous to 0, so the same digit may follow again after a vowel, while H
        // and W leave it unchanged. "Ashcraft" gives A, then 2 for s, nothing for c (same group as
        // s with only h between), 6 for r and 1 for f: "A261".
        if (d > 0 && d != previous) code += static_cast<char>('0' + d);
        previous = d;
    }
    // Short codes are padded with '0': "Lee" gives "L000".
    code.resize(4, '0');
    return code;
}

std::string DecodeSoundexInt(int32_t value) {
    int64_t v = value;
    // value mod 9 gives the code length n when it is above 2. The rest of value holds, from the
    // low end, n - 2 base-7 digits, one base-26 digit and then the letter's offset from 'A'. Each
    // digit is inserted at the front, so the lowest one ends up last. For n of 2 or less, only the
    // letter is produced.
    const int64_t n = v % 9;
    v /= 9;
    std::string digits;
    for (int64_t k = 2; k < n; ++k) {
        digits.insert(digits.begin(), static_cast<char>('0' + v % 7));
        v /= 7;
    }
    if (n > 2) {
        digits.insert(digits.begin(), static_cast<char>('0' + v % 26));
        v /= 26;
    }
    return static_cast<char>('A' + v) + digits;
}

uint16_t SoundexWord(std::string_view text) {
    const std::string code = Soundex(text);
    // An empty text gives 0, the same number as "A000".
    if (code.empty()) return 0;
    // The letter and three digits are packed with weights 1274 (26 * 49), 49 and 7; "R163" gives
    // 17 * 1274 + 1 * 49 + 6 * 7 + 3 = 21752, and DecodeSoundexWord(21752) returns "R163".
    const int v =
        (code[0] - 'A') * 1274 + (code[1] - '0') * 49 + (code[2] - '0') * 7 + (code[3] - '0');
    return static_cast<uint16_t>(v);
}

std::string DecodeSoundexWord(uint16_t value) {
    std::string code(1, static_cast<char>('A' + value / 1274));
    code += static_cast<char>('0' + (value / 49) % 26);
    code += static_cast<char>('0' + (value / 7) % 7);
    code += static_cast<char>('0' + value % 7);
    return code;
}

bool SoundexProc(std::string_view text, std::string_view other) {
    return Soundex(text) == Soundex(other);
}

} // namespace pt::fs_StrUtils
