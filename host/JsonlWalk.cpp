#include "JsonlWalk.h"

#include <simdjson.h>

#include <climits>
#include <cstring>

#include "JsonlWalk.inl"

namespace pt::host {

std::unique_ptr<JsonlWalker> makeGenericJsonlWalker() {
    return std::make_unique<Walker>();
}

std::unique_ptr<JsonlWalker> makeJsonlWalker() {
    // The library's own check of the CPU for the kernel the AVX2 unit is built with.
    const simdjson::implementation* avx2 = simdjson::get_available_implementations()["haswell"];
    if (avx2 && avx2->supported_by_runtime_system()) {
        if (auto w = makeAvx2JsonlWalker()) return w;
    }
    return makeGenericJsonlWalker();
}

} // namespace pt::host
