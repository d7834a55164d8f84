// Library module fs_ESBPCSTimeZones: the 23 "Date and time (time zones)" functions: the local
// time zone's bias and name, conversions between local and Greenwich time, zone offsets as GMT
// and RFC 822 texts, and RFC 822 date-time texts. Installed after the date modules.
#pragma once

#include "script/library/fs_library.h"

namespace pt::fs_ESBPCSTimeZones {

inline constexpr const char* kCategory = "Date and time (time zones)";

class TF : public TfsLibraryModule {
public:
    explicit TF(TfsScript* script);
};

// The module's name, category and functions in registration order.
const TfsLibraryModuleInfo& Info();

} // namespace pt::fs_ESBPCSTimeZones
