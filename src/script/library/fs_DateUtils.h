// Library module fs_DateUtils: the 131 "Date and time" functions of parts of dates, starts and
// ends of periods, ISO 8601 weeks, spans and differences, increments, encoding and recoding,
// Julian and Unix dates. Installed first of the library modules; fs_ESBPCSDateTime, installed
// after it, hides its DaysInMonth, DaysInYear, IsPM, SameDate, SameDateTime and SameTime.
#pragma once

#include "script/library/fs_library.h"

namespace pt::fs_DateUtils {

inline constexpr const char* kCategory = "Date and time";

class TF : public TfsLibraryModule {
public:
    explicit TF(TfsScript* script);
};

// The module's name, category and functions in registration order.
const TfsLibraryModuleInfo& Info();

} // namespace pt::fs_DateUtils
