// Small text helpers shared by every layer (the core and the host alike): ASCII case, blanks,
// UTF-8 and UTF-16. Byte strings are UTF-8; "ASCII case" leaves every byte above 0x7F alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pt {

constexpr char LowerAscii(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
constexpr char UpperAscii(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
std::string LowerCaseAscii(std::string_view s);
std::string UpperCaseAscii(std::string_view s);
// The value of a hexadecimal digit (either case); -1 for any other character.
int HexDigit(char c) noexcept;
// "%" and two hexadecimal digits (either case) become that byte; every other character,
// also a "%" not followed by two digits, is copied.
std::string DecodePercentHex(std::string_view s);

// Lower case of UTF-8 text for the letters of Latin-1, Latin Extended-A, Greek and Cyrillic
// (the scripts of the classic ANSI code pages); other characters and malformed bytes are
// copied.
std::string LowerCaseUtf8(std::string_view s);

// Compares two texts without regard to ASCII letter case (<0, 0, >0; bytes unsigned).
int CompareTextNoCase(std::string_view a, std::string_view b) noexcept;
bool IsSameText(std::string_view a, std::string_view b) noexcept;

// A blank is a control character or the space (every byte up to 0x20).
constexpr bool IsBlank(char c) noexcept {
    return static_cast<unsigned char>(c) <= ' ';
}
std::string_view Trim(std::string_view s) noexcept;
std::string_view TrimLeft(std::string_view s) noexcept;
std::string_view TrimRight(std::string_view s) noexcept;

// Copies `n` bytes, for the short texts most copies are (names, numbers, separators): up to
// 16 bytes in line with two overlapping moves instead of a call of memcpy.
inline void CopySmall(char* to, const char* from, size_t n) noexcept {
    if (n >= 8 && n <= 16) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
}

// UTF-8 decoding of one sequence at s[i] (i < s.size()). Returns the number of bytes taken;
// cp is kInvalidCodePoint for a malformed sequence (overlong forms, surrogates, values past
// U+10FFFF, a lead byte without its continuation bytes), whose length is then that of its
// longest well-formed start (at least 1), so that a caller can copy or replace it.
constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;
size_t DecodeUtf8At(std::string_view s, size_t i, char32_t& cp) noexcept;
// Appends the UTF-8 form of cp (cp <= U+10FFFF; surrogates are written as they are).
void AppendUtf8(std::string& out, char32_t cp);
// True when every sequence of s is well-formed UTF-8.
bool IsValidUtf8(std::string_view s) noexcept;

// Malformed UTF-8 sequences become U+FFFD; lone surrogates of UTF-16 become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
void AppendUtf8AsUtf16(std::string_view s, std::u16string& out);
std::string Utf16ToUtf8(std::u16string_view s);
void AppendUtf16AsUtf8(std::u16string_view s, std::string& out);

} // namespace pt
