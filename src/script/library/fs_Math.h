// Library module fs_Math: the 79 "Math" functions (trigonometry, hyperbolic functions,
// logarithms and powers, rounding, minimum and maximum, ranges, comparisons with tolerance,
// random numbers, depreciation). Installed after fs_JclUnitConv, so its twelve angle conversions
// hide those of the unit conversions, and before fs_StrUtils, whose string IfThen hides its own.
#pragma once

#include "script/library/fs_library.h"

namespace pt::fs_Math {

inline constexpr const char* kCategory = "Math";

class TF : public TfsLibraryModule {
public:
    explicit TF(TfsScript* script);
};

// The module's name, category and functions in registration order.
const TfsLibraryModuleInfo& Info();

} // namespace pt::fs_Math
