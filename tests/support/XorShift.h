// A small deterministic generator for tests that compare two code paths over many values:
// the same seed gives the same cases on every run and machine.
#pragma once

#include <cstdint>

namespace pt::test {

class XorShift64 {
public:
    explicit XorShift64(uint64_t seed) : state_(seed) {}
    uint64_t operator()() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

private:
    uint64_t state_;
};

} // namespace pt::test
