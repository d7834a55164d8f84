/*
 * ASCII case mapping, case-insensitive comparison, blank trimming, percent decoding, UTF-8
 * decoding and encoding, UTF-8/UTF-16 conversion and a small lower-case table for non-ASCII
 * letters, on byte strings taken as UTF-8. DecodeUtf8At is the one decoder: IsValidUtf8,
 * AppendUtf8AsUtf16 and LowerCaseUtf8 handle ASCII bytes in line and call it only for bytes of
 * 0x80 and up. They then advance by the length it returns, which is at least 1, so every loop
 * ends. AppendUtf8 is the one encoder, used by AppendUtf16AsUtf8 and LowerCaseUtf8.
 */
#include "value/TextUtil.h"

#include <algorithm>

namespace pt {

std::string LowerCaseAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string UpperCaseAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = UpperAscii(c);
    return out;
}

// Bytes are compared as unsigned after ASCII lowering, so a byte above 0x7F sorts after every
// ASCII letter. When one text is a prefix of the other, the shorter sorts first: ("abc", "ABCD")
// gives -1.
int CompareTextNoCase(std::string_view a, std::string_view b) noexcept {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Texts of different lengths are unequal at once, so only texts of the same length are walked.
bool IsSameText(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// IsBlank counts every byte up to 0x20, so tabs, line ends and other control characters are
// trimmed too. An all-blank text yields an empty view into the same buffer.
std::string_view TrimLeft(std::string_view s) noexcept {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) noexcept {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) noexcept {
    return TrimRight(TrimLeft(s));
}

// Precondition i < s.size(), since p[i] is read unchecked. Lead bytes 0xC0, 0xC1, 0xF5 and above,
// and bare continuation bytes 0x80-0xBF, fall to the else branch and are rejected with length 1.
size_t DecodeUtf8At(std::string_view s, size_t i, char32_t& cp) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    const unsigned c = p[i];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    unsigned need;
    char32_t v, min;
    if (c >= 0xC2 && c <= 0xDF)
        need = 1, v = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        need = 2, v = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        need = 3, v = c & 0x07, min = 0x10000;
    else {
        cp = kInvalidCodePoint;
        return 1;
    }
    size_t j = 1;
    // Stops at the first byte that is not a continuation, or at the text's end, so j counts the
    // lead plus the continuations read. Example: E2 82 at the end of the text leaves j = 2, and
    // both bytes are reported malformed together.
    for (; j <= need && i + j < n && (p[i + j] & 0xC0) == 0x80; ++j) v = v << 6 | (p[i + j] & 0x3F);
    // j <= need means the sequence is short. A complete sequence can still be invalid: E0 80 80
    // decodes to 0, below 0x800 (overlong), and ED A0 80 decodes to a surrogate. Then j is need +
    // 1 and the whole sequence is consumed.
    if (j <= need || v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        cp = kInvalidCodePoint;
        return j;
    }
    cp = v;
    return need + 1;
}

bool IsValidUtf8(std::string_view s) noexcept {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        i += DecodeUtf8At(s, i, cp);
        if (cp == kInvalidCodePoint) return false;
    }
    return true;
}

// Length by size: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise four. cp at
// most 0x10FFFF is a precondition.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf8AsUtf16(std::string_view s, std::u16string& out) {
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) { // the common case, without a call
            out += static_cast<char16_t>(c);
            ++i;
            continue;
        }
        char32_t cp;
        i += DecodeUtf8At(s, i, cp);
        // Each malformed sequence, whatever its length, becomes one U+FFFD.
        if (cp == kInvalidCodePoint) {
            out += u'\uFFFD';
        } else if (cp >= 0x10000) {
            // Surrogate pair example: U+1F600 gives 0xF600 after the subtraction, so the high unit
            // is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit (a 4-byte sequence yields two), so s.size()
    // units hold the whole result.
    out.reserve(s.size());
    AppendUtf8AsUtf16(s, out);
    return out;
}

void AppendUtf16AsUtf8(std::u16string_view s, std::string& out) {
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        // A high surrogate followed by a low one combines into one code point and consumes both
        // units: 0xD83D 0xDE00 gives 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    // This is a lower bound only, since units above 0x7F take two to four bytes each.
    out.reserve(s.size());
    AppendUtf16AsUtf8(s, out);
    return out;
}

int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string DecodePercentHex(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        int h, l;
        // Decoding needs two characters after the '%'. A "%4" at the end, or "%zz", copies the '%'
        // and goes on with the next character.
        if (s[i] == '%' && i + 2 < s.size() && (h = HexDigit(s[i + 1])) >= 0 &&
            (l = HexDigit(s[i + 2])) >= 0) {
            out += static_cast<char>(h * 16 + l);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

namespace {
// Maps Unicode code points by offset. ASCII A-Z and the Latin-1 capitals U+00C0-U+00DE except
// U+00D7 shift by 0x20. So do the Greek capitals U+0391-U+03AB except U+03A2, and Cyrillic
// U+0410-U+042F. Cyrillic U+0400-U+040F shifts by 0x50, so U+0401 becomes U+0451.
char32_t LowerCodePoint(char32_t c) noexcept {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c == 0x178) return 0xFF;
    if (c == 0x130) return 'i';
    // Latin Extended-A: pairs upper/lower, even/odd, with the run 0x139-0x148 and
    // 0x179-0x17E odd/even.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c % 2 == 0) ? c + 1 : c;
    // Example: U+0141 is odd, so it maps to U+0142; U+0142 is even and stays as it is.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    return c;
}
} // namespace

std::string LowerCaseUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += LowerAscii(static_cast<char>(b));
            ++i;
            continue;
        }
        char32_t cp;
        const size_t n = DecodeUtf8At(s, i, cp);
        // A malformed sequence is copied byte for byte, all n bytes that DecodeUtf8At took, so
        // that stretch of the output matches the input.
        if (cp == kInvalidCodePoint)
            out.append(s.substr(i, n));
        else
            AppendUtf8(out, LowerCodePoint(cp));
        i += n;
    }
    return out;
}

} // namespace pt
