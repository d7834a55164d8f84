/*
 * Registers sixty routines over AnsiString and AnsiChar values with the script engine. One
 * constant table pairs each declaration a script compiles against with the C++ routine behind it.
 * The module constructor hands that table to its base, and Info() exposes it under the module's
 * name and category, so what a script can call and what Info() lists come from the same array. The
 * declarations fix the types a script sees: Boolean for the tests, AnsiString for edited text, and
 * Longint for the length and reference-count queries. The single-character routines return Word,
 * Byte or AnsiChar, and the two conversions return Float and Integer.
 */
#include "script/library/fs_JclAnsiStrings.h"

#include "script/library/fs_JclAnsiStringsRoutines.h"

namespace pt::fs_JclAnsiStrings {

namespace {

// StrRefCount's routine takes a TStringRef: the text and its storage's reference count.
// clang-format off
constexpr TfsLibraryFunction kFunctions[] = {
    LibraryFunction<"function StrIsAlpha(const S: AnsiString): Boolean", StrIsAlpha>(),
    LibraryFunction<"function StrIsAlphaNum(const S: AnsiString): Boolean", StrIsAlphaNum>(),
    LibraryFunction<"function StrIsAlphaNumUnderscore(const S: AnsiString): Boolean", StrIsAlphaNumUnderscore>(),
    LibraryFunction<"function StrConsistsOfNumberChars(const S: AnsiString): Boolean", StrConsistsOfNumberChars>(),
    LibraryFunction<"function StrIsDigit(const S: AnsiString): Boolean", StrIsDigit>(),
    LibraryFunction<"function StrSame(const S1, S2: AnsiString): Boolean", StrSame>(),
    LibraryFunction<"function StrDoubleQuote(const S: AnsiString): AnsiString", StrDoubleQuote>(),
    LibraryFunction<"function StrEnsureNoPrefix(const Prefix, Text: AnsiString): AnsiString", StrEnsureNoPrefix>(),
    LibraryFunction<"function StrEnsureNoSuffix(const Suffix, Text: AnsiString): AnsiString", StrEnsureNoSuffix>(),
    LibraryFunction<"function StrEnsurePrefix(const Prefix, Text: AnsiString): AnsiString", StrEnsurePrefix>(),
    LibraryFunction<"function StrEnsureSuffix(const Suffix, Text: AnsiString): AnsiString", StrEnsureSuffix>(),
    LibraryFunction<"function StrEscapedToString(const S: AnsiString): AnsiString", StrEscapedToString>(),
    LibraryFunction<"function StrLower(const S: AnsiString): AnsiString", StrLower>(),
    LibraryFunction<"function StrProper(const S: AnsiString): AnsiString", StrProper>(),
    LibraryFunction<"function StrQuote(const S: AnsiString; C: AnsiChar): AnsiString", StrQuote>(),
    LibraryFunction<"function StrReplaceChar(const S: AnsiString; const Source, Replace: AnsiChar): AnsiString", StrReplaceChar>(),
    LibraryFunction<"function StrReverse(const S: AnsiString): AnsiString", StrReverse>(),
    LibraryFunction<"function StrSingleQuote(const S: AnsiString): AnsiString", StrSingleQuote>(),
    LibraryFunction<"function StrStringToEscaped(const S: AnsiString): AnsiString", StrStringToEscaped>(),
    LibraryFunction<"function StrStripNonNumberChars(const S: AnsiString): AnsiString", StrStripNonNumberChars>(),
    LibraryFunction<"function StrToHex(const Source: AnsiString): AnsiString", StrToHex>(),
    LibraryFunction<"function StrTrimCharLeft(const S: AnsiString; C: AnsiChar): AnsiString", StrTrimCharLeft>(),
    LibraryFunction<"function StrTrimCharRight(const S: AnsiString; C: AnsiChar): AnsiString", StrTrimCharRight>(),
    LibraryFunction<"function StrTrimQuotes(const S: AnsiString): AnsiString", StrTrimQuotes>(),
    LibraryFunction<"function StrTrimQuotes2(const S: AnsiString; QuoteChar: AnsiChar): AnsiString", StrTrimQuotes2>(),
    LibraryFunction<"function StrUpper(const S: AnsiString): AnsiString", StrUpper>(),
    LibraryFunction<"function StrOemToAnsi(const S: AnsiString): AnsiString", StrOemToAnsi>(),
    LibraryFunction<"function StrAnsiToOem(const S: AnsiString): AnsiString", StrAnsiToOem>(),
    LibraryFunction<"function StrLength(const S: AnsiString): Longint", StrLength>(),
    LibraryFunction<"function StrRefCount(const S: AnsiString): Longint", StrRefCount>(),
    LibraryFunction<"function StrAfter(const SubStr, S: AnsiString): AnsiString", StrAfter>(),
    LibraryFunction<"function StrBefore(const SubStr, S: AnsiString): AnsiString", StrBefore>(),
    LibraryFunction<"function StrBetween(const S: AnsiString; const Start, Stop: AnsiChar): AnsiString", StrBetween>(),
    LibraryFunction<"function CharEqualNoCase(const C1, C2: AnsiChar): Boolean", CharEqualNoCase>(),
    LibraryFunction<"function CharIsAlpha(const C: AnsiChar): Boolean", CharIsAlpha>(),
    LibraryFunction<"function CharIsAlphaNum(const C: AnsiChar): Boolean", CharIsAlphaNum>(),
    LibraryFunction<"function CharIsBlank(const C: AnsiChar): Boolean", CharIsBlank>(),
    LibraryFunction<"function CharIsControl(const C: AnsiChar): Boolean", CharIsControl>(),
    LibraryFunction<"function CharIsDelete(const C: AnsiChar): Boolean", CharIsDelete>(),
    LibraryFunction<"function CharIsDigit(const C: AnsiChar): Boolean", CharIsDigit>(),
    LibraryFunction<"function CharIsFracDigit(const C: AnsiChar): Boolean", CharIsFracDigit>(),
    LibraryFunction<"function CharIsHexDigit(const C: AnsiChar): Boolean", CharIsHexDigit>(),
    LibraryFunction<"function CharIsLower(const C: AnsiChar): Boolean", CharIsLower>(),
    LibraryFunction<"function CharIsNumberChar(const C: AnsiChar): Boolean", CharIsNumberChar>(),
    LibraryFunction<"function CharIsNumber(const C: AnsiChar): Boolean", CharIsNumber>(),
    LibraryFunction<"function CharIsPrintable(const C: AnsiChar): Boolean", CharIsPrintable>(),
    LibraryFunction<"function CharIsPunctuation(const C: AnsiChar): Boolean", CharIsPunctuation>(),
    LibraryFunction<"function CharIsReturn(const C: AnsiChar): Boolean", CharIsReturn>(),
    LibraryFunction<"function CharIsSpace(const C: AnsiChar): Boolean", CharIsSpace>(),
    LibraryFunction<"function CharIsUpper(const C: AnsiChar): Boolean", CharIsUpper>(),
    LibraryFunction<"function CharIsValidIdentifierLetter(const C: AnsiChar): Boolean", CharIsValidIdentifierLetter>(),
    LibraryFunction<"function CharIsWhiteSpace(const C: AnsiChar): Boolean", CharIsWhiteSpace>(),
    LibraryFunction<"function CharIsWildcard(const C: AnsiChar): Boolean", CharIsWildcard>(),
    LibraryFunction<"function CharType(const C: AnsiChar): Word", CharType>(),
    LibraryFunction<"function CharHex(const C: AnsiChar): Byte", CharHex>(),
    LibraryFunction<"function CharLower(const C: AnsiChar): AnsiChar", CharLower>(),
    LibraryFunction<"function CharUpper(const C: AnsiChar): AnsiChar", CharUpper>(),
    LibraryFunction<"function CharToggleCase(const C: AnsiChar): AnsiChar", CharToggleCase>(),
    LibraryFunction<"function StrToFloatSafe(const S: AnsiString): Float", StrToFloatSafe>(),
    LibraryFunction<"function StrToIntSafe(const S: AnsiString): Integer", StrToIntSafe>(),
};
// clang-format on
static_assert(std::size(kFunctions) == 60, "fs_JclAnsiStrings registers 60 functions");

// Built once with static storage and internal linkage, and holding the same kFunctions array the
// constructor registers, so editing the table changes both views at once. The static_assert above
// must then be moved to the new count, or the build stops.
const TfsLibraryModuleInfo kInfo{"fs_JclAnsiStrings", kCategory, kFunctions};

} // namespace

// Each TF made for a script passes that script, the category and the whole sixty-entry table to
// TfsLibraryModule. The entries are built as constants by the LibraryFunction template, so this
// constructor does no per-call work of its own.
TF::TF(TfsScript* script) : TfsLibraryModule(script, kCategory, kFunctions) {}

// Takes no script, so the module's name, category and functions can be read without building a TF;
// the functions come back in table order.
const TfsLibraryModuleInfo& Info() {
    // Returns a reference to the static descriptor rather than a copy, so callers may keep it for
    // as long as the program runs.
    return kInfo;
}

} // namespace pt::fs_JclAnsiStrings
