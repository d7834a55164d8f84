/*
 * Registers the C++Script grammar when static objects are initialised.
 */
#include "script/front/fs_icpp.h"

#include "script/front/fs_iilparser.h"

namespace pt {

namespace {

// The comma yields true so the call can initialise a constant.
[[maybe_unused]] const bool registered = (RegisterLanguage("C++Script", grammar_cpp), true);

} // namespace

} // namespace pt
