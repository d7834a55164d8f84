// The BasicScript language unit: its grammar text, entered into the language registry under
// "BasicScript" at start-up (processing/Startup.cpp).
#pragma once

namespace pt {

// The grammar (src/script/front/grammars/basic.xml), compiled into the library.
extern const char grammar_basic[];

} // namespace pt
