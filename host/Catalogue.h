// `pipetask catalogue`: everything a script can call, as the options dialog's function tree
// lists it (the global unit's system and library functions, classes, types, variables and
// constants, then the plug-in's host functions), written as an indented tree or as JSON. The
// same for every script language.
#pragma once

#include <string>

namespace pt::host {

// The catalogue as text. Tree: one line per entry, two blanks per level, a function's
// description (when it says more than the name) on the line below it. JSON:
//   {"Functions": [{"category": C, "functions": [{"prototype": P, "description": D}]}],
//    "Classes": [{"class": "TFoo = class(TBar)", "members": [M, ...]}],
//    "Types": [T, ...], "Variables": [V, ...], "Constants": [K, ...]}
// Functions without a category (the host functions) are in the category "".
std::string catalogueText(bool json, bool functionsOnly);

// Writes it to standard output; answers the exit code.
int printCatalogue(bool json, bool functionsOnly);

} // namespace pt::host
