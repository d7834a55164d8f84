// The PascalScript language unit: its grammar text, entered into the language registry under
// "PascalScript" at start-up (processing/Startup.cpp).
#pragma once

namespace pt {

// The grammar (src/script/front/grammars/pascal.xml), compiled into the library.
extern const char grammar_pascal[];

} // namespace pt
