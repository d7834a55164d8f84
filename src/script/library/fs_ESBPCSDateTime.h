// Library module fs_ESBPCSDateTime: the 319 "Date and time" functions of the second date unit:
// formatting and lenient parsing of dates and times, durations as text, calendar arithmetic,
// the computus, ISO and Sunday-based weeks, ages, working days and star signs. Installed after
// fs_DateUtils, so that its DaysInMonth, DaysInYear, IsPM, SameDate, SameDateTime and SameTime
// are the ones scripts call.
#pragma once

#include "script/library/fs_library.h"

#include <span>

namespace pt::fs_ESBPCSDateTime {

inline constexpr const char* kCategory = "Date and time";

class TF : public TfsLibraryModule {
public:
    explicit TF(TfsScript* script);
};

// The module's name, category and functions in registration order.
const TfsLibraryModuleInfo& Info();

// The module's table is kept in two source files along a real seam: the text side (current
// date, encoding, formatting, parsing, duration conversions; fs_ESBPCSDateTime.cpp) and the
// calendar side (the computus, arithmetic, differences, weeks, tests, working days;
// fs_ESBPCSDateTimeCalendar.cpp). Info() joins them in registration order.
std::span<const TfsLibraryFunction> CalendarFunctions();

} // namespace pt::fs_ESBPCSDateTime
