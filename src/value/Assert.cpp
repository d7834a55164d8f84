/*
 * Prints a broken invariant with its file, line and condition to standard error, flushes it, and
 * aborts.
 */
#include "value/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace pt {

void AssertionFailed(const char* what, const char* condition, const char* file,
                     int line) noexcept {
    std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", file, line, what, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace pt
