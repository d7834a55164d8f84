/*
 * Registers the module's script functions: each LibraryFunction entry pairs a script declaration,
 * given as text, with the C++ routine that runs it, and the entries sit in two constant tables,
 * the text side and the tail. AllFunctions builds, once, the single list in registration order by
 * appending the text table, the calendar side's entries from CalendarFunctions and then the tail
 * table. The module constructor and Info both hand out that same list. DateSettings owns the one
 * settings object that the routines consult, created on first use and shared by every caller.
 */
#include "script/library/fs_ESBPCSDateTime.h"

#include "script/library/fs_ESBPCSDateTimeRoutines.h"
#include "script/library/fs_ESBPCSDateTimeSettings.h"

#include <iterator>
#include <vector>

namespace pt::fs_ESBPCSDateTime {

namespace {

// clang-format off
// Entries 1-81 of the registration order (current date ... YearsJulian2Days).
constexpr TfsLibraryFunction kTextFunctions[] = {
    LibraryFunction<"function OptDate(): Integer", OptDate>(),
    LibraryFunction<"function ESBToday(): TDateTime", ESBToday>(),
    LibraryFunction<"function ESBYesterday(): TDateTime", ESBYesterday>(),
    LibraryFunction<"function ESBTomorrow(): TDateTime", ESBTomorrow>(),
    LibraryFunction<"function OptEncodeDateI(const Year, Month, Day: Integer): Integer", OptEncodeDateI>(),
    LibraryFunction<"function OptEncodeDateW(const Year, Month, Day: Word): Integer", OptEncodeDateW>(),
    LibraryFunction<"function OptDate2Year(const DT: TDateTime): Integer", OptDate2Year>(),
    LibraryFunction<"function OptDate2Month(const DT: TDateTime): Integer", OptDate2Month>(),
    LibraryFunction<"function OptDate2Day(const DT: TDateTime): Integer", OptDate2Day>(),
    LibraryFunction<"function ESBEncodeDate(const Year, Month, Day: Word): TDateTime", ESBEncodeDate>(),
    LibraryFunction<"function ESBEncodeTime(const Hour, Min, Sec, MSec: Word): TDateTime", ESBEncodeTime>(),
    LibraryFunction<"function Date2Str(const DT: TDateTime): string", Date2Str>(),
    LibraryFunction<"function DateTime2Str(const DT: TDateTime): string", DateTime2Str>(),
    LibraryFunction<"function Date2DigitStr(const DT: TDateTime): string", Date2DigitStr>(),
    LibraryFunction<"function Date2FormatStr(const DT: TDateTime; const Format: string): string", Date2FormatStr>(),
    LibraryFunction<"function Date2Day(const DT: TDateTime): Word", Date2Day>(),
    LibraryFunction<"function Date2Month(const DT: TDateTime): Word", Date2Month>(),
    LibraryFunction<"function Date2Year(const DT: TDateTime): Word", Date2Year>(),
    LibraryFunction<"function Time2Str(const DT: TDateTime): string", Time2Str>(),
    LibraryFunction<"function Time2FormatStr(const DT: TDateTime; const Format: string): string", Time2FormatStr>(),
    LibraryFunction<"function DateTime2FormatStr(const DT: TDateTime; const Format: string): string", DateTime2FormatStr>(),
    LibraryFunction<"function Minutes2HHMM(const Minutes: Double; const Separator: Char = ':'): string", Minutes2HHMM>(),
    LibraryFunction<"function Seconds2HHMMSS(const Seconds: Double; const Separator: Char = ':'): string", Seconds2HHMMSS>(),
    LibraryFunction<"function Time2Hr(const DT: TDateTime): Word", Time2Hr>(),
    LibraryFunction<"function Time2Min(const DT: TDateTime): Word", Time2Min>(),
    LibraryFunction<"function Time2Sec(const DT: TDateTime): Word", Time2Sec>(),
    LibraryFunction<"function Time2MSec(const DT: TDateTime): Word", Time2MSec>(),
    LibraryFunction<"function OptThisYear(): Integer", OptThisYear>(),
    LibraryFunction<"function OptThisMonth(): Integer", OptThisMonth>(),
    LibraryFunction<"function OptThisDay(): Integer", OptThisDay>(),
    LibraryFunction<"function ThisYear(): Word", ThisYear>(),
    LibraryFunction<"function ThisMonth(): Word", ThisMonth>(),
    LibraryFunction<"function ThisDay(): Word", ThisDay>(),
    LibraryFunction<"function ThisHr(): Word", ThisHr>(),
    LibraryFunction<"function ThisMin(): Word", ThisMin>(),
    LibraryFunction<"function ThisSec(): Word", ThisSec>(),
    LibraryFunction<"function ThisMSec(): Word", ThisMSec>(),
    LibraryFunction<"function Str2Time(const TimeStr: string): TDateTime", Str2Time>(),
    LibraryFunction<"function Str2TimeDef(const TimeStr: string; const Default: TDateTime): TDateTime", Str2TimeDef>(),
    LibraryFunction<"function Str2Date(const DateStr: string; const ImplyHistoric: Boolean = False): TDateTime", Str2Date>(),
    LibraryFunction<"function Str2Date2(const DateStr: string; const Year, StartMonth: Integer): TDateTime", Str2Date2>(),
    LibraryFunction<"function Str2DateDef(const DateStr: string; const Default: TDateTime; const ImplyHistoric: Boolean = False): TDateTime", Str2DateDef>(),
    LibraryFunction<"function Str2HistoricDate(const DateStr: string; const ImplyHistoric: Boolean = False): TDateTime", Str2HistoricDate>(),
    LibraryFunction<"function Str2CutOffDate(const DateStr: string; const CutOff: Word): TDateTime", Str2CutOffDate>(),
    LibraryFunction<"function StrFormat2Date(const DateStr: string; const Format: string): TDateTime", StrFormat2Date>(),
    LibraryFunction<"function StrFormat2DateDef(const DateStr: string; const Format: string; const Default: TDateTime): TDateTime", StrFormat2DateDef>(),
    LibraryFunction<"function DigitStr2Date(const DateStr: string): TDateTime", DigitStr2Date>(),
    LibraryFunction<"function Date2LongMonth(const DT: TDateTime): string", Date2LongMonth>(),
    LibraryFunction<"function Date2ShortMonth(const DT: TDateTime): string", Date2ShortMonth>(),
    LibraryFunction<"function Date2ShortMonthYY(const DT: TDateTime): string", Date2ShortMonthYY>(),
    LibraryFunction<"function Date2ShortMonthYYYY(const DT: TDateTime): string", Date2ShortMonthYYYY>(),
    LibraryFunction<"function Date2LongDOW(const DT: TDateTime): string", Date2LongDOW>(),
    LibraryFunction<"function Date2ShortDOW(const DT: TDateTime): string", Date2ShortDOW>(),
    LibraryFunction<"function MonthName2Month(const MonthName: string): Word", MonthName2Month>(),
    LibraryFunction<"function DayName2DOW(const DayName: string): Word", DayName2DOW>(),
    LibraryFunction<"function ThisDOW(): Word", ThisDOW>(),
    LibraryFunction<"function Date2YearMonth(const DT: TDateTime): LongWord", Date2YearMonth>(),
    LibraryFunction<"function Days2Hrs(const Days: Extended): Extended", Days2Hrs>(),
    LibraryFunction<"function Hrs2Days(const Hrs: Extended): Extended", Hrs2Days>(),
    LibraryFunction<"function Mins2Hrs(const Mins: Extended): Extended", Mins2Hrs>(),
    LibraryFunction<"function Hrs2Mins(const Hrs: Extended): Extended", Hrs2Mins>(),
    LibraryFunction<"function Mins2Secs(const Mins: Extended): Extended", Mins2Secs>(),
    LibraryFunction<"function Secs2Mins(const Secs: Extended): Extended", Secs2Mins>(),
    LibraryFunction<"function Days2Secs(const Days: Extended): Extended", Days2Secs>(),
    LibraryFunction<"function Secs2Days(const Secs: Extended): Extended", Secs2Days>(),
    LibraryFunction<"function Secs2Hrs(const Secs: Extended): Extended", Secs2Hrs>(),
    LibraryFunction<"function Hrs2Secs(const Hrs: Extended): Extended", Hrs2Secs>(),
    LibraryFunction<"function Days2Mins(const Days: Extended): Extended", Days2Mins>(),
    LibraryFunction<"function Mins2Days(const Mins: Extended): Extended", Mins2Days>(),
    LibraryFunction<"function Days2Weeks(const Days: Extended): Extended", Days2Weeks>(),
    LibraryFunction<"function Weeks2Days(const Weeks: Extended): Extended", Weeks2Days>(),
    LibraryFunction<"function Days2Fortnights(const Days: Extended): Extended", Days2Fortnights>(),
    LibraryFunction<"function Fortnights2Days(const Fortnights: Extended): Extended", Fortnights2Days>(),
    LibraryFunction<"function Days2Months(const Days: Extended): Extended", Days2Months>(),
    LibraryFunction<"function Months2Days(const Months: Extended): Extended", Months2Days>(),
    LibraryFunction<"function Days2Years(const Days: Extended): Extended", Days2Years>(),
    LibraryFunction<"function Years2Days(const Years: Extended): Extended", Years2Days>(),
    LibraryFunction<"function Days2YearsGregorian(const Days: Extended): Extended", Days2YearsGregorian>(),
    LibraryFunction<"function YearsGregorian2Days(const Years: Extended): Extended", YearsGregorian2Days>(),
    LibraryFunction<"function Days2YearsJulian(const Days: Extended): Extended", Days2YearsJulian>(),
    LibraryFunction<"function YearsJulian2Days(const Years: Extended): Extended", YearsJulian2Days>(),
};
// Entries 313-319 (Date2AccessStr ... SiderealMonths2Days) follow the calendar side's entries.
constexpr TfsLibraryFunction kTailFunctions[] = {
    LibraryFunction<"function Date2AccessStr(const DT: TDateTime): string", Date2AccessStr>(),
    LibraryFunction<"function Date2ANSISQLStr(const DT: TDateTime): string", Date2ANSISQLStr>(),
    LibraryFunction<"function Date2StarSign(const DT: TDateTime): string", Date2StarSign>(),
    LibraryFunction<"function Days2SiderealDays(const Days: Extended): Extended", Days2SiderealDays>(),
    LibraryFunction<"function SiderealDays2Days(const SiderealDays: Extended): Extended", SiderealDays2Days>(),
    LibraryFunction<"function Days2SiderealMonths(const Days: Extended): Extended", Days2SiderealMonths>(),
    LibraryFunction<"function SiderealMonths2Days(const SiderealMonths: Extended): Extended", SiderealMonths2Days>(),
};
// clang-format on
static_assert(std::size(kTextFunctions) == 81);
// Both counts are checked at compile time because the registration positions are fixed: the text
// table fills entries 1-81 and the tail must begin at 313, so adding or dropping an entry fails
// the build until the positions are revisited.
static_assert(std::size(kTailFunctions) == 7);

// Returns a reference to a list built on the first call and kept for the life of the program, so
// the constructor and Info share one copy instead of rebuilding it for each script.
const std::vector<TfsLibraryFunction>& AllFunctions() {
    // A function-local static is initialised once even when first callers race, so the table is
    // never assembled twice.
    static const std::vector<TfsLibraryFunction> all = [] {
        std::vector<TfsLibraryFunction> v(std::begin(kTextFunctions), std::end(kTextFunctions));
        // CalendarFunctions gives a span over the calendar side's entries; they are copied into
        // the list, so the span need only stay valid while this list is built.
        auto calendar = CalendarFunctions();
        v.insert(v.end(), calendar.begin(), calendar.end());
        // The tail goes last so that it lands at entries 313-319, which holds when the calendar
        // side supplies entries 82-312, that is 231 of them.
        v.insert(v.end(), std::begin(kTailFunctions), std::end(kTailFunctions));
        return v;
    }();
    return all;
}

} // namespace

// One settings object for the whole program, created on the first call; it is handed out by
// non-const reference, so a change made through it is seen by every routine that reads it
// afterwards, such as the working-day and date-text routines.
TESBDateSettings& DateSettings() noexcept {
    static TESBDateSettings settings;
    return settings;
}

// The module registers the full joined list under kCategory for the script it is built for.
TF::TF(TfsScript* script) : TfsLibraryModule(script, kCategory, AllFunctions()) {}

// Module name, category and the same joined list, built once on first call and returned by
// reference.
const TfsLibraryModuleInfo& Info() {
    static const TfsLibraryModuleInfo info{"fs_ESBPCSDateTime", kCategory, AllFunctions()};
    return info;
}

} // namespace pt::fs_ESBPCSDateTime
