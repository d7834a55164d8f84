#include "script/library/fs_ESBPCSDateTime.h"

#include "script/library/fs_ESBPCSDateTimeSettings.h"
#include "value/fs_datetime.h"

#include <cmath>
#include <vector>

namespace pt::fs_ESBPCSDateTime {

namespace {

double OptDate() {
    return std::floor(NowDateTime());
}

// clang-format off
// Entries 1-81 of the registration order (current date ... YearsJulian2Days).
constexpr TfsLibraryFunction kTextFunctions[] = {
    LibraryFunction<"function OptDate(): TDateTime", OptDate>(),
};
// Entries 313-319 (Date2AccessStr ... SiderealMonths2Days) follow the calendar side's entries.
// clang-format on

const std::vector<TfsLibraryFunction>& AllFunctions() {
    static const std::vector<TfsLibraryFunction> all = [] {
        std::vector<TfsLibraryFunction> v(std::begin(kTextFunctions), std::end(kTextFunctions));
        auto calendar = CalendarFunctions();
        v.insert(v.end(), calendar.begin(), calendar.end());
        return v;
    }();
    return all;
}

} // namespace

TESBDateSettings& DateSettings() noexcept {
    static TESBDateSettings settings;
    return settings;
}

TF::TF(TfsScript* script) : TfsLibraryModule(script, kCategory, AllFunctions()) {}

const TfsLibraryModuleInfo& Info() {
    static const TfsLibraryModuleInfo info{"fs_ESBPCSDateTime", kCategory, AllFunctions()};
    return info;
}

} // namespace pt::fs_ESBPCSDateTime
