// The routines behind the "Misc" functions of the library (module fs_SysUtils): plain C++
// functions whose parameter and result types are the ones the library adapter gives their
// declared Pascal types (see fs_library.h). Conversion errors raise EScriptError with the
// documented messages; the file-system routines report failure through their results.
//
// Linux mapping: byte strings are UTF-8; the Ansi case and comparison routines work on whole
// characters; the path delimiter is "/" (a "\" is also recognised where names are split, never
// added); there are no drive letters; names holding a NUL byte fail without reaching the
// operating system. See docs/library.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pt::fs_SysUtils {

// ---- case, comparison, trimming, quoting ----------------------------------------------------
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
int32_t CompareStr(std::string_view s1, std::string_view s2);
int32_t CompareText(std::string_view s1, std::string_view s2);
bool SameText(std::string_view s1, std::string_view s2);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
int32_t AnsiCompareStr(std::string_view s1, std::string_view s2);
bool AnsiSameStr(std::string_view s1, std::string_view s2);
int32_t AnsiCompareText(std::string_view s1, std::string_view s2);
bool AnsiSameText(std::string_view s1, std::string_view s2);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string QuotedStr(std::string_view s);
std::string AnsiQuotedStr(std::string_view s, char quote);
std::string AnsiDequotedStr(std::string_view s, char quote);
bool IsValidIdent(std::string_view ident);
int32_t AnsiPos(std::string_view substr, std::string_view s);
std::string WrapText(std::string_view line, int32_t maxCol);

// ---- numbers and Booleans in text -------------------------------------------------------------
std::string IntToStr(int32_t value);
std::string IntToStr64(int64_t value);
std::string IntToHex(int32_t value, int32_t digits);
std::string IntToHex64(int64_t value, int32_t digits);
int32_t StrToInt(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t def);
int64_t StrToInt64(std::string_view s);
int64_t StrToInt64Def(std::string_view s, int64_t def);
bool StrToBool(std::string_view s);
bool StrToBoolDef(std::string_view s, bool def);
std::string BoolToStr(bool b, bool useBoolStrs);
std::string FloatToStr(double value);
std::string FormatFloat(std::string_view format, double value);
double StrToFloat(std::string_view s);
double StrToFloatDef(std::string_view s, double def);

// ---- dates --------------------------------------------------------------------------------------
double EncodeDate(uint16_t year, uint16_t month, uint16_t day);
double EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec);
uint16_t DayOfWeek(double dateTime);
double Date();
double Time();
double GetTime();
double Now();
uint16_t CurrentYear();
double IncMonth(double dateTime, int32_t numberOfMonths);
bool IsLeapYear(uint16_t year);
std::string DateToStr(double dateTime);
std::string TimeToStr(double dateTime);
std::string DateTimeToStr(double dateTime);
double StrToDate(std::string_view s);
double StrToDateDef(std::string_view s, double def);
double StrToTime(std::string_view s);
double StrToTimeDef(std::string_view s, double def);
double StrToDateTime(std::string_view s);
double StrToDateTimeDef(std::string_view s, double def);
std::string FormatDateTime(std::string_view format, double dateTime);
double FloatToDateTime(double value);
double FileDateToDateTime(int32_t fileDate);
int32_t DateTimeToFileDate(double dateTime);

// ---- multi-byte characters (UTF-8) ----------------------------------------------------------
int32_t ByteToCharLen(std::string_view s, int32_t maxLen);
int32_t CharToByteLen(std::string_view s, int32_t maxLen);
int32_t ByteToCharIndex(std::string_view s, int32_t index);
int32_t CharToByteIndex(std::string_view s, int32_t index);
int32_t CharLength(std::string_view s, int32_t index);
int32_t NextCharIndex(std::string_view s, int32_t index);

// ---- file names (text only) -------------------------------------------------------------------
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);
std::string ExtractFilePath(std::string_view fileName);
std::string ExtractFileDir(std::string_view fileName);
std::string ExtractFileDrive(std::string_view fileName);
std::string ExtractFileName(std::string_view fileName);
std::string ExtractFileExt(std::string_view fileName);
std::string ExpandFileName(std::string_view fileName);
std::string ExpandUNCFileName(std::string_view fileName);
std::string ExtractRelativePath(std::string_view baseName, std::string_view destName);
std::string ExtractShortPathName(std::string_view fileName);
bool IsPathDelimiter(std::string_view s, int32_t index);
bool IsDelimiter(std::string_view delimiters, std::string_view s, int32_t index);
std::string IncludeTrailingPathDelimiter(std::string_view s);
std::string IncludeTrailingBackslash(std::string_view s);
std::string ExcludeTrailingPathDelimiter(std::string_view s);
std::string ExcludeTrailingBackslash(std::string_view s);
int32_t LastDelimiter(std::string_view delimiters, std::string_view s);
int32_t AnsiCompareFileName(std::string_view s1, std::string_view s2);
bool SameFileName(std::string_view s1, std::string_view s2);
std::string AnsiLowerCaseFileName(std::string_view s);
std::string AnsiUpperCaseFileName(std::string_view s);

// ---- the file system ---------------------------------------------------------------------------
int32_t FileAge(std::string_view fileName);
bool FileExists(std::string_view fileName);
bool DirectoryExists(std::string_view directory);
bool ForceDirectories(std::string_view dir);
int32_t FileGetDate(int32_t handle);
int32_t FileGetAttr(std::string_view fileName);
bool FileIsReadOnly(std::string_view fileName);
bool DeleteFile(std::string_view fileName);
bool RenameFile(std::string_view oldName, std::string_view newName);
int64_t DiskFree(uint8_t drive);
int64_t DiskSize(uint8_t drive);
std::string GetCurrentDir();
bool CreateDir(std::string_view dir);
bool RemoveDir(std::string_view dir);

// ---- system queries -----------------------------------------------------------------------------
std::string SysErrorMessage(int32_t errorCode);
std::string GetLocaleStr(int32_t locale, int32_t localeType, std::string_view def);
char GetLocaleChar(int32_t locale, int32_t localeType, char def);
bool FindCmdLineSwitch(std::string_view sw);
bool FindCmdLineSwitch2(std::string_view sw, bool ignoreCase);
bool Win32Check(bool retVal);
std::string GetEnvironmentVariable(std::string_view name);

// The process's command-line arguments after the program name (from /proc/self/cmdline).
// Tests replace them.
void SetCommandLineForTests(const char* const* args, int count);

} // namespace pt::fs_SysUtils
