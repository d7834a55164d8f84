// The stream classes (TStream, TFileStream, TMemoryStream) and the XML classes (TfsXMLItem,
// TfsXMLDocument) of the TFunctions class module, declared into the module's scope at their
// place in its declaration order. The native classes are in common/Streams.h and
// script/front/fs_xml.h; docs/classes.md "Streams" and "XML tree" tell what scripts see.
#pragma once

namespace pt {

class TfsScript;
class TStream;
class Variant;

void DeclareStreamClasses(TfsScript& scope);
void DeclareXMLClasses(TfsScript& scope);

// The stream a script passes as an argument; nil raises EStreamError "The stream is nil", a
// freed or foreign object the handle error.
TStream& StreamArgument(const Variant& value);

} // namespace pt
