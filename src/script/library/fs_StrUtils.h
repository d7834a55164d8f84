// Library module fs_StrUtils: "Strings" functions (see fs_StrUtilsRoutines.h for what they do).
#pragma once

#include "script/library/fs_library.h"

namespace pt::fs_StrUtils {

inline constexpr const char* kCategory = "Strings";

class TF : public TfsLibraryModule {
public:
    explicit TF(TfsScript* script);
};

// The module's name, category and functions in registration order.
const TfsLibraryModuleInfo& Info();

} // namespace pt::fs_StrUtils
