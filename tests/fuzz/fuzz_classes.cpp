// Fuzz target for the classes scripts use: the input is a sequence of member calls, each on a
// member of a class the global unit declares (methods, constructors, properties read or
// written, indexed properties), with an arbitrary object reference as the instance - nil, a
// number that is no object, an object made by an earlier call, of this class or another, one
// that was freed - and arguments of arbitrary kinds and values. Calls go through the members'
// items as a script's designator makes them.
//
// Checks: every call returns or raises a script error (a stale or wrong reference must be an
// error, never a memory access); the objects the calls made are freed with their script at the
// end. Calls run in the sandbox and under a memory bound (fuzz_values.h).
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "fuzz_values.h"
#include "script/runtime/fs_iclasses.h"
#include "script/runtime/fs_iinterpreter.h"
#include "value/fs_errors.h"

namespace {

using fuzz::Reader;
using fuzz::ValueOf;
using pt::Variant;

struct Member {
    pt::TfsClassVariable* Class;
    pt::TfsCustomVariable* Item;
};

const std::vector<Member>& Members() {
    static const std::vector<Member> all = [] {
        std::vector<Member> v;
        pt::TfsScript* global = pt::GlobalUnit();
        for (int i = 0; global && i < global->ItemCount(); ++i) {
            auto* cls = dynamic_cast<pt::TfsClassVariable*>(global->ItemAt(i));
            if (!cls) continue;
            for (int m = 0; m < cls->Members.Count(); ++m)
                if (pt::TfsCustomVariable* item = cls->Members.At(m)->AsVariable())
                    v.push_back({cls, item});
        }
        return v;
    }();
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::vector<Member>& members = Members();
    if (members.empty()) return 0; // a build without class modules
    Reader in(data, size);

    pt::TMemoryAccount account = fuzz::Bound();
    pt::TMemoryAccountScope memory(&account);
    pt::TSandboxScope sandbox(&fuzz::Sandbox());
    // The script the calls run in: it keeps the objects constructors make and frees those
    // still alive when it is reset.
    pt::TfsScript script;
    script.Parent = pt::GlobalUnit();
    script.IsMainProgram = true;
    std::vector<Variant> references{Variant(0), Variant(1), Variant(-1)};

    for (int call = 0; call < 24 && !in.Empty(); ++call) {
        const Member& m = members[in.Number<uint16_t>() % members.size()];
        const uint8_t how = in.Byte();
        Variant instance;
        switch (how % 4) {
        case 0:
            instance = references[in.Byte() % references.size()];
            break;
        case 1:
            instance = Variant(static_cast<int32_t>(in.Number<uint16_t>()));
            break;
        case 2:
            instance = ValueOf(in, 0);
            break;
        default:
            break; // none: a constructor makes an object, a member of nothing raises
        }
        const int count = std::min(m.Item->ParamCount() + (how >> 6) % 2, 12);
        std::vector<Variant> slots;
        for (int i = 0; i < count; ++i)
            slots.push_back((how & 0x10) ? references[in.Byte() % references.size()]
                                         : ValueOf(in, 0));
        slots.push_back(ValueOf(in, 0)); // the value to set
        pt::TfsCallFrame frame(m.Item, slots.data(), count);
        frame.ParentValue = &instance;
        frame.ParentItem = m.Class;
        frame.Program = &script;
        try {
            if (how & 0x20) {
                m.Item->WriteCall(frame, slots.back());
            } else {
                Variant result = m.Item->ReadCall(frame);
                if (result.Kind() == pt::varInteger && references.size() < 64)
                    references.push_back(result);
                try {
                    (void)result.ToStrLoose();
                } catch (const pt::EScriptError&) {
                    // Some kinds have no text (arrays).
                }
            }
        } catch (const pt::EScriptError&) {
            // A run-time error of the script, among them the stale or wrong reference.
        } catch (const pt::ELengthLimit&) {
            // A string longer than a value holds: reported as "Out of memory".
        }
    }
    script.Reset();
    return 0;
}
