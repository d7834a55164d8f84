// The C++Script language unit: its grammar text, entered into the language registry under
// "C++Script" at start-up (processing/Startup.cpp).
#pragma once

namespace pt {

// The grammar (src/script/front/grammars/cpp.xml), compiled into the library.
extern const char grammar_cpp[];

} // namespace pt
