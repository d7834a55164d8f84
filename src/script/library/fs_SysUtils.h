// Library module fs_SysUtils: the 106 "Misc" functions (general conversion and formatting,
// file names and the file system, multi-byte characters, system queries). Installed after the
// other library modules but the file module, so its definitions hide the system functions of
// the same names.
#pragma once

#include "script/library/fs_library.h"

namespace pt::fs_SysUtils {

inline constexpr const char* kCategory = "Misc";

class TF : public TfsLibraryModule {
public:
    explicit TF(TfsScript* script);
};

// The module's name, category and functions in registration order.
const TfsLibraryModuleInfo& Info();

} // namespace pt::fs_SysUtils
