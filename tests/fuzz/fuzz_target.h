// Shared by every fuzz target: the entry point libFuzzer calls and the check that turns a
// broken invariant into a crash the fuzzer (or the standalone driver) reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "processing/Startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Runs once before the first input (libFuzzer calls it; so does the standalone driver): the
// module's start-up, as when the library loads. Kept even where nothing in the target calls
// it: libFuzzer looks it up as a weak symbol, and an inline function that no code uses would
// not be there (nothing would be registered, and every target would fuzz an empty core).
extern "C" [[gnu::used]] inline int LLVMFuzzerInitialize(int*, char***) {
    pt::Startup();
    return 0;
}

#define PT_FUZZ_CHECK(cond)                                                                        \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
