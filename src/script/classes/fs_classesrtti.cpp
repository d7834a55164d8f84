#include "script/classes/fs_classesrtti.h"

#include "script/classes/fs_streamclasses.h"

namespace pt {

TFunctions::TFunctions(TfsScript* script) : TfsRTTIModule(script) {
    TfsScript& scope = *script;
    // Constants, TDuplicates, TPrinterOrientation, TObject ... TStringList.
    DeclareStreamClasses(scope);
    // TComponent.
    DeclareXMLClasses(scope);
}

} // namespace pt
