#include "script/library/fs_library.h"

#include <mutex>
#include <vector>

namespace pt {

TfsLibraryModule::TfsLibraryModule(TfsScript* script, std::string_view category,
                                   std::span<const TfsLibraryFunction> table)
    : TfsRTTIModule(script) {
    TfsScript& s = *script;
    s.DeclareType("AnsiChar", fvtChar);
    s.DeclareType("AnsiString", fvtString);
    // Names the prototypes use that the system functions do not register. With these codes the
    // functions take ordinary numeric and Boolean arguments and their results take part in
    // arithmetic. DeclareType keeps the first registration, so every module may repeat them.
    s.DeclareType("Float", fvtFloat);
    s.DeclareType("Int64", fvtInt64);
    s.DeclareType("LongWord", fvtInt);
    s.DeclareType("BOOL", fvtBool);
    for (const TfsLibraryFunction& f : table)
        s.DeclareMethod(f.Prototype, TfsHelperCallEvent(f.Handler), category);
}

namespace {
std::mutex g_infoLock;
std::vector<const TfsLibraryModuleInfo*>& InfoList() {
    static std::vector<const TfsLibraryModuleInfo*> list;
    return list;
}
} // namespace

void AddLibraryModuleInfo(const TfsLibraryModuleInfo* info) {
    std::lock_guard<std::mutex> g(g_infoLock);
    InfoList().push_back(info);
}

std::span<const TfsLibraryModuleInfo* const> LibraryModules() {
    std::lock_guard<std::mutex> g(g_infoLock);
    return InfoList();
}

} // namespace pt
