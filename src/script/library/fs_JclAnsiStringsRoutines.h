// The routines behind the "Strings" functions of module fs_JclAnsiStrings: character classes,
// quoting and trimming, escapes, hexadecimal text and the lenient number reader.
//
// Byte strings are UTF-8. The character-class and case tables classify the ASCII bytes (letters,
// digits, blanks, punctuation, control characters as in the C locale); a byte from 0x80 up is a
// piece of a multi-byte character and has no class, and the case tables leave it unchanged.
// Every routine works on bytes. See docs/library.md.
#pragma once

#include "script/library/fs_library.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pt::fs_JclAnsiStrings {

// Character-type flags of the class table.
enum : uint16_t {
    kCharUpper = 1,
    kCharLower = 2,
    kCharDigit = 4,
    kCharSpace = 8,
    kCharPunct = 16,
    kCharControl = 32,
    kCharBlank = 64,
    kCharHexDigit = 128,
    kCharAlpha = 256,
};

// The class of each byte, and its lower-case, upper-case and toggled forms.
uint16_t CharClass(char c) noexcept;
char ToLowerByte(char c) noexcept;
char ToUpperByte(char c) noexcept;

// ---- classes of strings and characters ----------------------------------------------------------
bool StrIsAlpha(std::string_view s);
bool StrIsAlphaNum(std::string_view s);
bool StrIsAlphaNumUnderscore(std::string_view s);
bool StrConsistsOfNumberChars(std::string_view s);
bool StrIsDigit(std::string_view s);
bool CharEqualNoCase(char c1, char c2);
bool CharIsAlpha(char c);
bool CharIsAlphaNum(char c);
bool CharIsBlank(char c);
bool CharIsControl(char c);
bool CharIsDelete(char c);
bool CharIsDigit(char c);
bool CharIsFracDigit(char c);
bool CharIsHexDigit(char c);
bool CharIsLower(char c);
bool CharIsNumberChar(char c);
bool CharIsNumber(char c);
bool CharIsPrintable(char c);
bool CharIsPunctuation(char c);
bool CharIsReturn(char c);
bool CharIsSpace(char c);
bool CharIsUpper(char c);
bool CharIsValidIdentifierLetter(char c);
bool CharIsWhiteSpace(char c);
bool CharIsWildcard(char c);
uint16_t CharType(char c);
uint8_t CharHex(char c);
char CharLower(char c);
char CharUpper(char c);
char CharToggleCase(char c);

// ---- case, quoting, trimming, affixes
// ---------------------------------------------------------------
bool StrSame(std::string_view s1, std::string_view s2);
std::string StrLower(std::string_view s);
std::string StrUpper(std::string_view s);
std::string StrProper(std::string_view s);
std::string StrDoubleQuote(std::string_view s);
std::string StrSingleQuote(std::string_view s);
std::string StrQuote(std::string_view s, char c);
std::string StrTrimQuotes(std::string_view s);
std::string StrTrimQuotes2(std::string_view s, char quote);
std::string StrTrimCharLeft(std::string_view s, char c);
std::string StrTrimCharRight(std::string_view s, char c);
std::string StrEnsurePrefix(std::string_view prefix, std::string_view text);
std::string StrEnsureSuffix(std::string_view suffix, std::string_view text);
std::string StrEnsureNoPrefix(std::string_view prefix, std::string_view text);
std::string StrEnsureNoSuffix(std::string_view suffix, std::string_view text);

// ---- other string functions
// -----------------------------------------------------------------------
std::string StrReplaceChar(std::string_view s, char source, char replace);
std::string StrReverse(std::string_view s);
std::string StrStripNonNumberChars(std::string_view s);
std::string StrOemToAnsi(std::string_view s); // UTF-8 on both sides: the identity
std::string StrAnsiToOem(std::string_view s); // likewise
int32_t StrLength(std::string_view s);
int32_t StrRefCount(TStringRef s);
// An empty SubStr is not found.
std::string StrAfter(std::string_view subStr, std::string_view s);
std::string StrBefore(std::string_view subStr, std::string_view s);
std::string StrBetween(std::string_view s, char start, char stop);

// ---- escapes and hexadecimal
// ------------------------------------------------------------------------
std::string StrStringToEscaped(std::string_view s);
// Raises EConvertError "Numeric constant too large (%d) at position %d." for an octal value
// above 255.
std::string StrEscapedToString(std::string_view s);
std::string StrToHex(std::string_view source);

// ---- lenient numbers
// ----------------------------------------------------------------------------------
double StrToFloatSafe(std::string_view s);
// Truncated toward zero; EInvalidOp when the value does not fit 32 bits.
int32_t StrToIntSafe(std::string_view s);

} // namespace pt::fs_JclAnsiStrings
