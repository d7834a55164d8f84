#include "script/library/fs_ESBPCSDateTime.h"

namespace pt::fs_ESBPCSDateTime {

// Entries 82-312 of the registration order (IsLeapYear ... DOWsInRange).
std::span<const TfsLibraryFunction> CalendarFunctions() {
    return {};
}

} // namespace pt::fs_ESBPCSDateTime
