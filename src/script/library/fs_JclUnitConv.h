// Library module fs_JclUnitConv: the 87 "Unit conversion" functions (a percentage, temperature
// scales, angles, degrees-minutes-seconds, length, volume, mass, pressure, speed and power).
// Every parameter and result is typed Float. Its twelve angle conversions are hidden by those of
// fs_Math, installed after it (both use the same routines).
#pragma once

#include "script/library/fs_library.h"

namespace pt::fs_JclUnitConv {

inline constexpr const char* kCategory = "Unit conversion";

class TF : public TfsLibraryModule {
public:
    explicit TF(TfsScript* script);
};

// The module's name, category and functions in registration order.
const TfsLibraryModuleInfo& Info();

} // namespace pt::fs_JclUnitConv
