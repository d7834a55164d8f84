// The process-wide settings of the fs_ESBPCSDateTime functions. Scripts read them only through
// the functions' behaviour; hosts and tests may change them at start-up.
#pragma once

#include <array>

namespace pt::fs_ESBPCSDateTime {

struct TESBDateSettings {
    // Indexed by DOW number 1 = Sunday ... 7 = Saturday (index 0 unused).
    std::array<bool, 8> NonWorkingDays{false, true, false, false, false, false, false, true};
    // The working-day functions skip Good Friday, Easter Sunday, Christmas Day and, with the
    // next two on, Easter Saturday and Easter Monday.
    bool UseHolidays = true;
    bool EasterSaturdayIsHoliday = true;
    bool EasterMondayIsHoliday = true;
    // Errors in the formatting functions are raised (off: the functions yield an empty text).
    bool RaiseDateErrors = true;
    // A zero date formats as the empty text.
    bool BlankZeroDates = false;
    // Two-digit years yy read as 1900 + yy when that is at least this year, else 2000 + yy.
    int CutOffYear = 1920;
};

TESBDateSettings& DateSettings() noexcept;

} // namespace pt::fs_ESBPCSDateTime
