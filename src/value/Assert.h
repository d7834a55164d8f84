// PT_ASSERT(condition, what): an invariant stated in the code, checked in the Debug and the
// sanitizer builds (PT_CHECKED, set by the build). A broken invariant prints `what`, the
// condition and its place to standard error and aborts, so that a test (and the sanitizer's
// report) stops at the fault instead of running on with corrupted state. In other builds the
// condition is not evaluated. Inputs from outside (a host's list with a wrong magic, a bad
// record) are not invariants: they get their documented errors in every build.
#pragma once

namespace pt {

[[noreturn]] void AssertionFailed(const char* what, const char* condition, const char* file,
                                  int line) noexcept;

} // namespace pt

#if defined(PT_CHECKED)
#define PT_ASSERT(condition, what)                                                                 \
    ((condition) ? (void)0 : ::pt::AssertionFailed(what, #condition, __FILE__, __LINE__))
#else
#define PT_ASSERT(condition, what) ((void)0)
#endif
