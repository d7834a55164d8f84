// The stream classes (TStream, TFileStream, TMemoryStream) and the XML classes (TfsXMLItem,
// TfsXMLDocument) of the TFunctions class module, declared into the module's scope at their
// place in its declaration order.
#pragma once

namespace pt {

class TfsScript;

void DeclareStreamClasses(TfsScript& scope);
void DeclareXMLClasses(TfsScript& scope);

} // namespace pt
