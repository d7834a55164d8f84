/*
 * Registers the Misc library functions: each entry of a compile-time table pairs a Pascal-style
 * declaration, given as a template argument, with the routine from fs_SysUtilsRoutines.h that
 * carries it out. Default parameter values, such as MaxCol = 45 for WrapText or UseBoolStrs =
 * False for BoolToStr, are written into that declaration text. The same table and category feed
 * both the module object a script installs and the record that Info returns, so the two cannot
 * list different functions. A static_assert pins the table at 106 entries, so adding or removing a
 * function stops the build until the count is changed as well.
 */
#include "script/library/fs_SysUtils.h"

#include "script/library/fs_SysUtilsRoutines.h"

#include <iterator>

namespace pt::fs_SysUtils {

namespace {

// clang-format off
constexpr TfsLibraryFunction kFunctions[] = {
    LibraryFunction<"function UpperCase(const S: string): string", UpperCase>(),
    LibraryFunction<"function LowerCase(const S: string): string", LowerCase>(),
    LibraryFunction<"function CompareStr(const S1, S2: string): Integer", CompareStr>(),
    LibraryFunction<"function CompareText(const S1, S2: string): Integer", CompareText>(),
    LibraryFunction<"function SameText(const S1, S2: string): Boolean", SameText>(),
    LibraryFunction<"function AnsiUpperCase(const S: string): string", AnsiUpperCase>(),
    LibraryFunction<"function AnsiLowerCase(const S: string): string", AnsiLowerCase>(),
    LibraryFunction<"function AnsiCompareStr(const S1, S2: string): Integer", AnsiCompareStr>(),
    LibraryFunction<"function AnsiSameStr(const S1, S2: string): Boolean", AnsiSameStr>(),
    LibraryFunction<"function AnsiCompareText(const S1, S2: string): Integer", AnsiCompareText>(),
    LibraryFunction<"function AnsiSameText(const S1, S2: string): Boolean", AnsiSameText>(),
    LibraryFunction<"function Trim(const S: string): string", Trim>(),
    LibraryFunction<"function TrimLeft(const S: string): string", TrimLeft>(),
    LibraryFunction<"function TrimRight(const S: string): string", TrimRight>(),
    LibraryFunction<"function QuotedStr(const S: string): string", QuotedStr>(),
    LibraryFunction<"function AnsiQuotedStr(const S: string; Quote: Char): string", AnsiQuotedStr>(),
    LibraryFunction<"function AnsiDequotedStr(const S: string; AQuote: Char): string", AnsiDequotedStr>(),
    LibraryFunction<"function IsValidIdent(const Ident: string): Boolean", IsValidIdent>(),
    LibraryFunction<"function IntToStr(Value: Integer): string", IntToStr>(),
    LibraryFunction<"function IntToStr64(Value: Int64): string", IntToStr64>(),
    LibraryFunction<"function IntToHex(Value: Integer; Digits: Integer): string", IntToHex>(),
    LibraryFunction<"function IntToHex64(Value: Int64; Digits: Integer): string", IntToHex64>(),
    LibraryFunction<"function StrToInt(const S: string): Integer", StrToInt>(),
    LibraryFunction<"function StrToIntDef(const S: string; Default: Integer): Integer", StrToIntDef>(),
    LibraryFunction<"function StrToInt64(const S: string): Int64", StrToInt64>(),
    LibraryFunction<"function StrToInt64Def(const S: string; const Default: Int64): Int64", StrToInt64Def>(),
    LibraryFunction<"function StrToBool(const S: string): Boolean", StrToBool>(),
    LibraryFunction<"function StrToBoolDef(const S: string; const Default: Boolean): Boolean", StrToBoolDef>(),
    LibraryFunction<"function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string", BoolToStr>(),
    LibraryFunction<"function FileAge(const FileName: string): Integer", FileAge>(),
    LibraryFunction<"function FileExists(const FileName: string): Boolean", FileExists>(),
    LibraryFunction<"function DirectoryExists(const Directory: string): Boolean", DirectoryExists>(),
    LibraryFunction<"function ForceDirectories(Dir: string): Boolean", ForceDirectories>(),
    LibraryFunction<"function FileGetDate(Handle: Integer): Integer", FileGetDate>(),
    LibraryFunction<"function FileGetAttr(const FileName: string): Integer", FileGetAttr>(),
    LibraryFunction<"function FileIsReadOnly(const FileName: string): Boolean", FileIsReadOnly>(),
    LibraryFunction<"function DeleteFile(const FileName: string): Boolean", DeleteFile>(),
    LibraryFunction<"function RenameFile(const OldName, NewName: string): Boolean", RenameFile>(),
    LibraryFunction<"function ChangeFileExt(const FileName, Extension: string): string", ChangeFileExt>(),
    LibraryFunction<"function ExtractFilePath(const FileName: string): string", ExtractFilePath>(),
    LibraryFunction<"function ExtractFileDir(const FileName: string): string", ExtractFileDir>(),
    LibraryFunction<"function ExtractFileDrive(const FileName: string): string", ExtractFileDrive>(),
    LibraryFunction<"function ExtractFileName(const FileName: string): string", ExtractFileName>(),
    LibraryFunction<"function ExtractFileExt(const FileName: string): string", ExtractFileExt>(),
    LibraryFunction<"function ExpandFileName(const FileName: string): string", ExpandFileName>(),
    LibraryFunction<"function ExpandUNCFileName(const FileName: string): string", ExpandUNCFileName>(),
    LibraryFunction<"function ExtractRelativePath(const BaseName, DestName: string): string", ExtractRelativePath>(),
    LibraryFunction<"function ExtractShortPathName(const FileName: string): string", ExtractShortPathName>(),
    LibraryFunction<"function DiskFree(Drive: Byte): Int64", DiskFree>(),
    LibraryFunction<"function DiskSize(Drive: Byte): Int64", DiskSize>(),
    LibraryFunction<"function FileDateToDateTime(FileDate: Integer): TDateTime", FileDateToDateTime>(),
    LibraryFunction<"function DateTimeToFileDate(DateTime: TDateTime): Integer", DateTimeToFileDate>(),
    LibraryFunction<"function GetCurrentDir(): string", GetCurrentDir>(),
    LibraryFunction<"function CreateDir(const Dir: string): Boolean", CreateDir>(),
    LibraryFunction<"function RemoveDir(const Dir: string): Boolean", RemoveDir>(),
    LibraryFunction<"function FloatToStr(Value: Extended): string", FloatToStr>(),
    LibraryFunction<"function FormatFloat(const Format: string; Value: Extended): string", FormatFloat>(),
    LibraryFunction<"function StrToFloat(const S: string): Extended", StrToFloat>(),
    LibraryFunction<"function StrToFloatDef(const S: string; const Default: Extended): Extended", StrToFloatDef>(),
    LibraryFunction<"function EncodeDate(Year, Month, Day: Word): TDateTime", EncodeDate>(),
    LibraryFunction<"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", EncodeTime>(),
    LibraryFunction<"function DayOfWeek(const DateTime: TDateTime): Word", DayOfWeek>(),
    LibraryFunction<"function Date(): TDateTime", Date>(),
    LibraryFunction<"function Time(): TDateTime", Time>(),
    LibraryFunction<"function GetTime(): TDateTime", GetTime>(),
    LibraryFunction<"function Now(): TDateTime", Now>(),
    LibraryFunction<"function CurrentYear(): Word", CurrentYear>(),
    LibraryFunction<"function IncMonth(const DateTime: TDateTime; NumberOfMonths: Integer = 1): TDateTime", IncMonth>(),
    LibraryFunction<"function IsLeapYear(Year: Word): Boolean", IsLeapYear>(),
    LibraryFunction<"function DateToStr(const DateTime: TDateTime): string", DateToStr>(),
    LibraryFunction<"function TimeToStr(const DateTime: TDateTime): string", TimeToStr>(),
    LibraryFunction<"function DateTimeToStr(const DateTime: TDateTime): string", DateTimeToStr>(),
    LibraryFunction<"function StrToDate(const S: string): TDateTime", StrToDate>(),
    LibraryFunction<"function StrToDateDef(const S: string; const Default: TDateTime): TDateTime", StrToDateDef>(),
    LibraryFunction<"function StrToTime(const S: string): TDateTime", StrToTime>(),
    LibraryFunction<"function StrToTimeDef(const S: string; const Default: TDateTime): TDateTime", StrToTimeDef>(),
    LibraryFunction<"function StrToDateTime(const S: string): TDateTime", StrToDateTime>(),
    LibraryFunction<"function StrToDateTimeDef(const S: string; const Default: TDateTime): TDateTime", StrToDateTimeDef>(),
    LibraryFunction<"function FormatDateTime(const Format: string; DateTime: TDateTime): string", FormatDateTime>(),
    LibraryFunction<"function FloatToDateTime(const Value: Extended): TDateTime", FloatToDateTime>(),
    LibraryFunction<"function SysErrorMessage(ErrorCode: Integer): string", SysErrorMessage>(),
    LibraryFunction<"function GetLocaleStr(Locale, LocaleType: Integer; const Default: string): string", GetLocaleStr>(),
    LibraryFunction<"function GetLocaleChar(Locale, LocaleType: Integer; Default: Char): Char", GetLocaleChar>(),
    LibraryFunction<"function ByteToCharLen(const S: string; MaxLen: Integer): Integer", ByteToCharLen>(),
    LibraryFunction<"function CharToByteLen(const S: string; MaxLen: Integer): Integer", CharToByteLen>(),
    LibraryFunction<"function ByteToCharIndex(const S: string; Index: Integer): Integer", ByteToCharIndex>(),
    LibraryFunction<"function CharToByteIndex(const S: string; Index: Integer): Integer", CharToByteIndex>(),
    LibraryFunction<"function CharLength(const S: string; Index: Integer): Integer", CharLength>(),
    LibraryFunction<"function NextCharIndex(const S: string; Index: Integer): Integer", NextCharIndex>(),
    LibraryFunction<"function IsPathDelimiter(const S: string; Index: Integer): Boolean", IsPathDelimiter>(),
    LibraryFunction<"function IsDelimiter(const Delimiters, S: string; Index: Integer): Boolean", IsDelimiter>(),
    LibraryFunction<"function IncludeTrailingPathDelimiter(const S: string): string", IncludeTrailingPathDelimiter>(),
    LibraryFunction<"function IncludeTrailingBackslash(const S: string): string", IncludeTrailingBackslash>(),
    LibraryFunction<"function ExcludeTrailingPathDelimiter(const S: string): string", ExcludeTrailingPathDelimiter>(),
    LibraryFunction<"function ExcludeTrailingBackslash(const S: string): string", ExcludeTrailingBackslash>(),
    LibraryFunction<"function LastDelimiter(const Delimiters, S: string): Integer", LastDelimiter>(),
    LibraryFunction<"function AnsiCompareFileName(const S1, S2: string): Integer", AnsiCompareFileName>(),
    LibraryFunction<"function SameFileName(const S1, S2: string): Boolean", SameFileName>(),
    LibraryFunction<"function AnsiLowerCaseFileName(const S: string): string", AnsiLowerCaseFileName>(),
    LibraryFunction<"function AnsiUpperCaseFileName(const S: string): string", AnsiUpperCaseFileName>(),
    LibraryFunction<"function AnsiPos(const Substr, S: string): Integer", AnsiPos>(),
    LibraryFunction<"function WrapText(const Line: string; MaxCol: Integer = 45): string", WrapText>(),
    LibraryFunction<"function FindCmdLineSwitch(const Switch: string): Boolean", FindCmdLineSwitch>(),
    LibraryFunction<"function FindCmdLineSwitch2(const Switch: string; IgnoreCase: Boolean): Boolean", FindCmdLineSwitch2>(),
    LibraryFunction<"function Win32Check(RetVal: BOOL): BOOL", Win32Check>(),
    LibraryFunction<"function GetEnvironmentVariable(const Name: string): string", GetEnvironmentVariable>(),
};
// clang-format on
static_assert(std::size(kFunctions) == 106, "fs_SysUtils registers 106 functions");

// kInfo names the module "fs_SysUtils" and reuses kCategory and kFunctions as they stand, so the
// functions it reports come in the table's order. Because it lives at namespace scope, it exists
// for the whole run of the program.
const TfsLibraryModuleInfo kInfo{"fs_SysUtils", kCategory, kFunctions};

} // namespace

// The constructor only passes the script, the category and the function table on to
// TfsLibraryModule. Every TF made for a script refers to the same static table, so no per-script
// copy of the 106 entries is built here.
TF::TF(TfsScript* script) : TfsLibraryModule(script, kCategory, kFunctions) {}

// Returns a reference to the static kInfo, which stays valid for the life of the program, so
// callers can keep it without copying, and no TF has to exist for the module to be described.
const TfsLibraryModuleInfo& Info() {
    return kInfo;
}

} // namespace pt::fs_SysUtils
