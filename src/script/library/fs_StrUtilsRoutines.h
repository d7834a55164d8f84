// The routines behind the "Strings" functions of module fs_StrUtils: searching, replacing,
// slicing, reversing and sound codes.
//
// Byte strings are UTF-8. LeftStr, RightStr, MidStr, their Ansi forms and AnsiReverseString count
// characters (a well-formed UTF-8 sequence is one character, any other byte a character of its
// own); ReverseString, LeftBStr, RightBStr, MidBStr, StuffString, DupeString and PosEx count
// bytes. The Text forms compare without case by whole characters, as AnsiLowerCase maps them.
// See docs/library.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pt::fs_StrUtils {

bool AnsiResemblesText(std::string_view text, std::string_view other);
bool AnsiContainsText(std::string_view text, std::string_view subText);
bool AnsiStartsText(std::string_view subText, std::string_view text);
bool AnsiEndsText(std::string_view subText, std::string_view text);
std::string AnsiReplaceText(std::string_view text, std::string_view fromText,
                            std::string_view toText);
bool AnsiContainsStr(std::string_view text, std::string_view subText);
bool AnsiStartsStr(std::string_view subText, std::string_view text);
bool AnsiEndsStr(std::string_view subText, std::string_view text);
std::string AnsiReplaceStr(std::string_view text, std::string_view fromText,
                           std::string_view toText);
std::string DupeString(std::string_view text, int32_t count);
std::string ReverseString(std::string_view text);
std::string AnsiReverseString(std::string_view text);
std::string StuffString(std::string_view text, uint32_t start, uint32_t length,
                        std::string_view subText);
std::string IfThen(bool value, std::string_view ifTrue, std::string_view ifFalse);
std::string LeftStr(std::string_view text, int32_t count);
std::string RightStr(std::string_view text, int32_t count);
std::string MidStr(std::string_view text, int32_t start, int32_t count);
std::string LeftBStr(std::string_view text, int32_t count);
std::string RightBStr(std::string_view text, int32_t count);
std::string MidBStr(std::string_view text, int32_t start, int32_t count);
// Offsets below 1 give 0, as does an empty SubStr.
int32_t PosEx(std::string_view subStr, std::string_view s, uint32_t offset);
// The four-character sound code of a text ("" for an empty text).
std::string Soundex(std::string_view text);
std::string DecodeSoundexInt(int32_t value);
uint16_t SoundexWord(std::string_view text);
std::string DecodeSoundexWord(uint16_t value);
bool SoundexProc(std::string_view text, std::string_view other);

} // namespace pt::fs_StrUtils
