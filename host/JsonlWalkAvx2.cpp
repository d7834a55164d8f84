// The on-demand walk built for CPUs with AVX2, BMI, PCLMUL and LZCNT (this unit alone is
// compiled with them). Its copy of simdjson's inline code lives in a namespace of its own, so
// that no function compiled here can stand in for the generic unit's copy of the same inline
// function (which would bring AVX2 instructions to CPUs without them); the few things it needs
// from the library itself are declared first under the library's own symbol names.
#include "JsonlWalk.h"

#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__AVX2__)

namespace pt_simdjson_avx2 {
class implementation;
namespace internal {
template <typename T> class atomic_ptr;
double from_chars(const char* first) noexcept __asm__("_ZN8simdjson8internal10from_charsEPKc");
double from_chars(const char* first, const char* end) noexcept
    __asm__("_ZN8simdjson8internal10from_charsEPKcS2_");
extern const bool structural_or_whitespace_negated[256] __asm__(
    "_ZN8simdjson8internal32structural_or_whitespace_negatedE");
extern const bool
    structural_or_whitespace[256] __asm__("_ZN8simdjson8internal24structural_or_whitespaceE");
extern const uint32_t digit_to_val32[886] __asm__("_ZN8simdjson8internal14digit_to_val32E");
extern const double power_of_ten[] __asm__("_ZN8simdjson8internal12power_of_tenE");
extern const uint64_t power_of_five_128[] __asm__("_ZN8simdjson8internal17power_of_five_128E");
extern const unsigned char
    BitsSetTable256mul2[256] __asm__("_ZN8simdjson8internal19BitsSetTable256mul2E");
extern const uint8_t
    pshufb_combine_table[272] __asm__("_ZN8simdjson8internal20pshufb_combine_tableE");
extern const uint64_t thintable_epi8[256] __asm__("_ZN8simdjson8internal14thintable_epi8E");
} // namespace internal
internal::atomic_ptr<const implementation>&
get_active_implementation() __asm__("_ZN8simdjson25get_active_implementationEv");
} // namespace pt_simdjson_avx2

#define simdjson pt_simdjson_avx2
#define SIMDJSON_EXCEPTIONS 0 // nothing here throws; its messages are the library's
#include <simdjson.h>

#include "JsonlWalk.inl"
#undef simdjson

namespace pt::host {
std::unique_ptr<JsonlWalker> makeAvx2JsonlWalker() {
    return std::make_unique<Walker>();
}
} // namespace pt::host

#else

namespace pt::host {
std::unique_ptr<JsonlWalker> makeAvx2JsonlWalker() {
    return nullptr;
}
} // namespace pt::host

#endif
