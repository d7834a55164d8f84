/*
 * Publishes the string routines of fs_StrUtilsRoutines.h as 28 script functions, each row pairing
 * a Pascal-style prototype with the routine that runs it. The static_assert keeps the count and
 * the table from drifting apart. AnsiLeftStr, AnsiRightStr and AnsiMidStr are bound to the same
 * routines as LeftStr, RightStr and MidStr, so each pair behaves the same. As in fs_Math, one
 * table feeds both the TF constructor and Info(), so the two always list the same functions.
 */
#include "script/library/fs_StrUtils.h"

#include "script/library/fs_StrUtilsRoutines.h"

namespace pt::fs_StrUtils {

namespace {

// clang-format off
constexpr TfsLibraryFunction kFunctions[] = {
    LibraryFunction<"function AnsiResemblesText(const AText, AOther: string): Boolean", AnsiResemblesText>(),
    LibraryFunction<"function AnsiContainsText(const AText, ASubText: string): Boolean", AnsiContainsText>(),
    LibraryFunction<"function AnsiStartsText(const ASubText, AText: string): Boolean", AnsiStartsText>(),
    LibraryFunction<"function AnsiEndsText(const ASubText, AText: string): Boolean", AnsiEndsText>(),
    LibraryFunction<"function AnsiReplaceText(const AText, AFromText, AToText: string): string", AnsiReplaceText>(),
    LibraryFunction<"function AnsiContainsStr(const AText, ASubText: string): Boolean", AnsiContainsStr>(),
    LibraryFunction<"function AnsiStartsStr(const ASubText, AText: string): Boolean", AnsiStartsStr>(),
    LibraryFunction<"function AnsiEndsStr(const ASubText, AText: string): Boolean", AnsiEndsStr>(),
    LibraryFunction<"function AnsiReplaceStr(const AText, AFromText, AToText: string): string", AnsiReplaceStr>(),
    LibraryFunction<"function DupeString(const AText: string; ACount: Integer): string", DupeString>(),
    LibraryFunction<"function ReverseString(const AText: string): string", ReverseString>(),
    LibraryFunction<"function AnsiReverseString(const AText: AnsiString): AnsiString", AnsiReverseString>(),
    LibraryFunction<"function StuffString(const AText: string; AStart, ALength: Cardinal; const ASubText: string): string", StuffString>(),
    LibraryFunction<"function IfThen(AValue: Boolean; const ATrue: string; AFalse: string = ''): string", IfThen>(),
    LibraryFunction<"function LeftStr(const AText: AnsiString; const ACount: Integer): AnsiString", LeftStr>(),
    LibraryFunction<"function RightStr(const AText: AnsiString; const ACount: Integer): AnsiString", RightStr>(),
    LibraryFunction<"function MidStr(const AText: AnsiString; const AStart, ACount: Integer): AnsiString", MidStr>(),
    LibraryFunction<"function LeftBStr(const AText: AnsiString; const AByteCount: Integer): AnsiString", LeftBStr>(),
    LibraryFunction<"function RightBStr(const AText: AnsiString; const AByteCount: Integer): AnsiString", RightBStr>(),
    LibraryFunction<"function MidBStr(const AText: AnsiString; const AByteStart, AByteCount: Integer): AnsiString", MidBStr>(),
    LibraryFunction<"function AnsiLeftStr(const AText: AnsiString; const ACount: Integer): AnsiString", LeftStr>(),
    LibraryFunction<"function AnsiRightStr(const AText: AnsiString; const ACount: Integer): AnsiString", RightStr>(),
    LibraryFunction<"function AnsiMidStr(const AText: AnsiString; const AStart, ACount: Integer): AnsiString", MidStr>(),
    LibraryFunction<"function PosEx(const SubStr, S: string; Offset: Cardinal = 1): Integer", PosEx>(),
    LibraryFunction<"function DecodeSoundexInt(AValue: Integer): string", DecodeSoundexInt>(),
    LibraryFunction<"function SoundexWord(const AText: string): Word", SoundexWord>(),
    LibraryFunction<"function DecodeSoundexWord(AValue: Word): string", DecodeSoundexWord>(),
    LibraryFunction<"function SoundexProc(const AText, AOther: string): Boolean", SoundexProc>(),
};
// clang-format on
static_assert(std::size(kFunctions) == 28, "fs_StrUtils registers 28 functions");

// The module description returned by Info(). It holds the name string, the category and the same
// kFunctions array the constructor receives, and its namespace-scope lifetime keeps the returned
// reference valid.
const TfsLibraryModuleInfo kInfo{"fs_StrUtils", kCategory, kFunctions};

} // namespace

// Adds no logic of its own: it passes the script, the category and the table to the
// TfsLibraryModule base. Adding a function therefore needs only a new row and the new count in the
// static_assert.
TF::TF(TfsScript* script) : TfsLibraryModule(script, kCategory, kFunctions) {}

// Returns the same kInfo object on every call, without needing a TF instance or a script.
const TfsLibraryModuleInfo& Info() {
    return kInfo;
}

} // namespace pt::fs_StrUtils
