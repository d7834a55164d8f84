/*
 * Registers grammar_js under the name JScript during static initialization.
 */
#include "script/front/fs_ijs.h"

#include "script/front/fs_iilparser.h"

namespace pt {

namespace {

[[maybe_unused]] const bool registered = (RegisterLanguage("JScript", grammar_js), true);

} // namespace

} // namespace pt
