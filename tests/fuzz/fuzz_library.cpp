// Fuzz target for the function library: the input picks a function of LibraryModules() and
// gives it arguments of arbitrary kinds and values (empty, null, integers of every width,
// doubles with NaN and infinities, dates, currency, byte and wide strings, booleans, arrays),
// called through the function's handler as a script's call would be.
//
// Checks: a call either returns a value or raises a script error (a run-time error of the
// script); anything else escapes and is a finding. The result converts to text without
// failing in an undocumented way. Calls run in the sandbox (reads only below a folder of the
// target's own, nothing written, no program started) and under a memory bound, so that a
// function asked for a gigabyte answers "Out of memory" instead of taking the machine.
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "fuzz_values.h"
#include "script/library/fs_library.h"
#include "value/fs_errors.h"

namespace {

using fuzz::Reader;
using fuzz::ValueOf;
using pt::Variant;

struct Function {
    const char* Name;
    const pt::TfsLibraryFunction* F;
};

const std::vector<Function>& Functions() {
    static const std::vector<Function> all = [] {
        std::vector<Function> v;
        for (const pt::TfsLibraryModuleInfo* m : pt::LibraryModules())
            for (const pt::TfsLibraryFunction& f : m->Table) v.push_back({m->Name, &f});
        return v;
    }();
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::vector<Function>& functions = Functions();
    PT_FUZZ_CHECK(!functions.empty());
    Reader in(data, size);
    const Function& fn = functions[in.Number<uint16_t>() % functions.size()];
    const int count = in.Byte() % (pt::lib::kMaxParams + 1);
    std::vector<Variant> slots;
    for (int i = 0; i < count; ++i) slots.push_back(ValueOf(in, 0));
    slots.emplace_back(); // the value to set

    pt::TMemoryAccount account = fuzz::Bound();
    pt::TMemoryAccountScope memory(&account);
    pt::TSandboxScope sandbox(&fuzz::Sandbox());
    pt::TfsCallFrame frame(nullptr, slots.data(), count);
    try {
        Variant result = fn.F->Handler(nullptr, nullptr, {}, frame);
        try {
            (void)result.ToStrLoose();
        } catch (const pt::EScriptError&) {
            // Some kinds have no text (arrays).
        }
    } catch (const pt::EScriptError&) {
        // A run-time error of the script: the documented way for a function to fail.
    } catch (const pt::ELengthLimit&) {
        // A string longer than a value holds: reported as "Out of memory".
    }
    return 0;
}
