/*
 * Registers the time-zone routines with the script engine. A single constant table pairs each
 * declaration a script compiles against with the C++ routine behind it. The module constructor and
 * Info() both hand out that same table, so what a script can call and what Info() reports cannot
 * drift apart. Adding a routine takes three changes: a table entry here, its declaration in the
 * routines header, and the new count in the static_assert.
 */
#include "script/library/fs_ESBPCSTimeZones.h"

#include "script/library/fs_ESBPCSTimeZonesRoutines.h"

#include <iterator>

namespace pt::fs_ESBPCSTimeZones {

namespace {

// clang-format off
constexpr TfsLibraryFunction kFunctions[] = {
    LibraryFunction<"function GetLocalTZBias(): LongInt", GetLocalTZBias>(),
    LibraryFunction<"function GetTimeZoneName(): string", GetTimeZoneName>(),
    LibraryFunction<"function GetGMTDifference(): string", GetGMTDifference>(),
    LibraryFunction<"function GMTStr2Value(const GMTStr: string): Extended", GMTStr2Value>(),
    LibraryFunction<"function GetGMTTime(const DT: TDateTime): TDateTime", GetGMTTime>(),
    LibraryFunction<"function GetLocalTime(const DT: TDateTime): TDateTime", GetLocalTime>(),
    LibraryFunction<"function ConvertGMTStrTimes(const FromGMTStr: string; const FromDT: TDateTime; const ToGMTStr: string): TDateTime", ConvertGMTStrTimes>(),
    LibraryFunction<"function GMTNow(): TDateTime", GMTNow>(),
    LibraryFunction<"function GMTDate(): TDateTime", GMTDate>(),
    LibraryFunction<"function GMTTime(): TDateTime", GMTTime>(),
    LibraryFunction<"function Bias2RFC822(const Bias: LongInt): string", Bias2RFC822>(),
    LibraryFunction<"function RFC8222Bias(const RFC822: string): LongInt", RFC8222Bias>(),
    LibraryFunction<"function GetRFC822Difference(): string", GetRFC822Difference>(),
    LibraryFunction<"function RFC822Value(const RFC822: string): Extended", RFC822Value>(),
    LibraryFunction<"function ConvertRFC822Times(const FromRFC822: string; const FromDT: TDateTime; const ToRFC822: string): TDateTime", ConvertRFC822Times>(),
    LibraryFunction<"function RFC822DateTime2Str(const DT: TDateTime; const Bias: LongInt): string", RFC822DateTime2Str>(),
    LibraryFunction<"function RFC822DateTime2Str2(const DT: TDateTime): string", RFC822DateTime2Str2>(),
    LibraryFunction<"function RFC822DateTime2LongStr(const DT: TDateTime; const Bias: LongInt): string", RFC822DateTime2LongStr>(),
    LibraryFunction<"function RFC822DateTime2LongStr2(const DT: TDateTime): string", RFC822DateTime2LongStr2>(),
    LibraryFunction<"function LocalRFC822DateTime2Str(const DT: TDateTime; const Bias: LongInt): string", LocalRFC822DateTime2Str>(),
    LibraryFunction<"function LocalRFC822DateTime2Str2(const DT: TDateTime): string", LocalRFC822DateTime2Str2>(),
    LibraryFunction<"function LocalRFC822DateTime2LongStr(const DT: TDateTime; const Bias: LongInt): string", LocalRFC822DateTime2LongStr>(),
    LibraryFunction<"function LocalRFC822DateTime2LongStr2(const DT: TDateTime): string", LocalRFC822DateTime2LongStr2>(),
};
// clang-format on
static_assert(std::size(kFunctions) == 23, "fs_ESBPCSTimeZones registers 23 functions");

// Static storage and internal linkage, so the reference Info() returns stays valid for the whole
// program; it holds the very kFunctions array the constructor registers, not a second list.
const TfsLibraryModuleInfo kInfo{"fs_ESBPCSTimeZones", kCategory, kFunctions};

} // namespace

// Passes the script, the category and the same table that kInfo describes to the base class; the
// module keeps no state of its own.
TF::TF(TfsScript* script) : TfsLibraryModule(script, kCategory, kFunctions) {}

// Takes no script and needs no TF instance, so the module's name, category and functions can be
// read before any script is set up.
const TfsLibraryModuleInfo& Info() {
    return kInfo;
}

} // namespace pt::fs_ESBPCSTimeZones
