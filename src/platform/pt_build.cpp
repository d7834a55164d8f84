/*
 * Returns the version text that the build compiles in as PT_VERSION_TEXT.
 */
#include "platform/pt_build.h"

namespace pt {
const char* BuildVersionText() noexcept { return PT_VERSION_TEXT; }
} // namespace pt
