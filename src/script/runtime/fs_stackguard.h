// The native stack left to script calls. Nested script calls run on the native stack, and how
// much one call takes depends on the statements and expressions around it, so a count of calls
// alone cannot keep a deep recursion from overflowing the stack: a call also stops with
// "Stack overflow" when the calling thread's stack is nearly used up.
#pragma once

#include <cstdint>

namespace pt {

// The lowest stack address of the calling thread that a script call may start at; 0 when the
// thread's stack cannot be found (then only the count of calls guards it). The part below it
// is kept for what runs between two calls (nested statements and expressions, library
// functions) and for raising and handling the error. Computed once per thread.
uintptr_t ScriptStackFloor() noexcept;

// Reading the stack pointer itself, where that is one instruction, spares the calling
// function a frame pointer (a register, and two instructions on every script call).
[[gnu::always_inline]] inline bool StackBelow(uintptr_t floor) noexcept {
#if defined(__x86_64__)
    uintptr_t sp;
    asm("movq %%rsp, %0" : "=r"(sp));
    return sp < floor;
#else
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor;
#endif
}

} // namespace pt
