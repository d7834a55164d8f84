// The fast reader of jsonl lines: one walk of the line with simdjson's on-demand API, each value
// added to the builder as it is met. simdjson builds its on-demand walk for the CPU the code
// is compiled for, so the walk is compiled twice, for any x86-64 (or other) CPU and for CPUs
// with AVX2, and the CPU picks one at run time.
#pragma once

#include "Formats.h"

#include <memory>
#include <optional>

namespace pt::host {

class JsonlWalker {
public:
    virtual ~JsonlWalker() = default;
    // Reads the line in `padded` (`len` bytes of it; the buffer holds `capacity` bytes, at
    // least simdjson's padding more). It takes only the common shapes (an object of scalars,
    // an array of such objects); nullopt for anything else (an error, a nested value, an
    // integer beyond 64 bits, a long mantissa, trailing text), which the complete reader
    // then decides.
    virtual std::optional<PacketParser::Result> read(const char* padded, size_t len,
                                                     size_t capacity, PacketBuilder& out) = 0;
    // The kernel's name ("haswell", "fallback"...).
    virtual const char* kernel() const = 0;
};

// The walk for this CPU.
std::unique_ptr<JsonlWalker> makeJsonlWalker();
// The walk built for any CPU of the architecture, and the AVX2 one (nullptr where the build
// or the CPU has none); for tests that hold them against each other.
std::unique_ptr<JsonlWalker> makeGenericJsonlWalker();
std::unique_ptr<JsonlWalker> makeAvx2JsonlWalker();
// The jsonl reader with the given fast walk in front of the complete reader.
std::unique_ptr<PacketParser> makeJsonlParser(std::unique_ptr<JsonlWalker> walker);

} // namespace pt::host
