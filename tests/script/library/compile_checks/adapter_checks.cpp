// Table lines the library adapter must refuse at compile time; tests.cmake compiles this file
// once per PT_CASE and expects the diagnostic of that case (case 0 must compile).
#include "script/library/fs_library.h"

namespace pt {
namespace {

std::string Str(std::string_view s) {
    return std::string(s);
}
uint16_t Word(uint16_t w) {
    return w;
}
int32_t Int(int32_t i) {
    return i;
}

constexpr TfsLibraryFunction kTable[] = {
#if PT_CASE == 0
    LibraryFunction<"function A(const S: string = 'x'): string", Str>(),
    LibraryFunction<"function B(W: Word = 7): Word", Word>(),
#elif PT_CASE == 1
    LibraryFunction<"function A(const S, T: string): string", Str>(), // one parameter too many
#elif PT_CASE == 2
    LibraryFunction<"function B(W: Word): Word", Int>(), // int32_t is not Word's uint16_t
#elif PT_CASE == 3
    LibraryFunction<"function B(W: Word): Integer", Word>(), // the result is uint16_t
#elif PT_CASE == 4
    LibraryFunction<"function A(const S: Variant): string", Str>(), // unknown to the adapter
#elif PT_CASE == 5
    LibraryFunction<"function B(W: Word = 'x'): Word", Word>(), // not an integer literal
#elif PT_CASE == 6
    LibraryFunction<"function B(W: Word = 70000): Word", Word>(), // outside Word
#elif PT_CASE == 7
    LibraryFunction<"procedure B(W: Word)", Word>(), // library functions are functions
#endif
};

} // namespace
} // namespace pt

int main() {
    return static_cast<int>(std::size(pt::kTable)) == 2 ? 0 : 1;
}
