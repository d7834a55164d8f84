// TFunctions: the class module that declares the non-visual classes scripts create and use
// (lists, string lists, streams, collections, components and the XML tree), their constants and
// enumerations. Installed after the library modules.
#pragma once

#include "script/runtime/fs_iinterpreter.h"

namespace pt {

class TFunctions : public TfsRTTIModule {
public:
    explicit TFunctions(TfsScript* script);
};

} // namespace pt
