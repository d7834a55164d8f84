// The catalogue: everything registered in a scope as an XML tree, for the options dialog's
// function tree and the host's `pipetask catalogue`.
//
// Shape: the root gets the children "Functions", "Classes", "Types", "Variables",
// "Constants" (found by name or added in this order). Every entry is an element named "item"
// whose raw attribute text is text="..." (and for functions also description="..."), with the
// texts inserted as they are, quotes unescaped:
//   Functions / <category> (text=category) / item: prototype, description
//   Classes / item "TFoo = class(TBar)" / item per member: "property Name: Type",
//       the method's prototype, "index property Name(p0: Integer): T", "event OnX"
//   Types / item "TEnum: (a,b,c)"
//   Variables / item "Name: Type";  Constants / item "Name: Type = value"
#pragma once

#include <string>

namespace pt {

class TfsScript;
class TfsXMLItem;

// Adds the scope's own items (not its parents') to the tree under root; with functionsOnly
// only registered functions. Calling it for several scopes into one root merges them.
void BuildCatalogue(const TfsScript& scope, TfsXMLItem& root, bool functionsOnly);

// The texts of one entry: its raw attribute text cut at the separator and the final quote
// (the texts may hold quotes). Empty for an element without text="...".
struct TCatalogueEntry {
    std::string Text, Description;
};
TCatalogueEntry CatalogueEntryOf(const TfsXMLItem& item);

} // namespace pt
