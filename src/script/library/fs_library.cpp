#include "script/library/fs_library.h"

#include "value/fs_errors.h"

#include <mutex>
#include <string>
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
        if (TfsMethodHelper* h =
                s.DeclareMethod(f.Prototype, TfsHelperCallEvent(f.Handler), category))
            if (f.Direct) h->SetDirectCall(f.Direct, nullptr, f.DirectText);
}

void RaiseAssertionFailed(const char* file, int line) {
    RaiseError(kEAssertionFailed,
               "Assertion failure (" + std::string(file) + ", line " + std::to_string(line) + ")");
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
