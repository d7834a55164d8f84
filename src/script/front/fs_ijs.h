// The JScript language unit: its grammar text, entered into the language registry under
// "JScript" at start-up (processing/Startup.cpp).
#pragma once

namespace pt {

// The grammar (src/script/front/grammars/js.xml), compiled into the library.
extern const char grammar_js[];

} // namespace pt
