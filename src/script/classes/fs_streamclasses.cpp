#include "script/classes/fs_streamclasses.h"

namespace pt {

void DeclareStreamClasses(TfsScript&) {}

void DeclareXMLClasses(TfsScript&) {}

} // namespace pt
