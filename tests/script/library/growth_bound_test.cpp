// Routines that build a long text from a short one (repeating, padding) charge the script's
// memory bound before the text exists: a script bound to a few MiB must not make the process
// allocate and fill gigabytes on its way to "Out of memory".
#include <gtest/gtest.h>

#include "script/library/fs_StrUtilsRoutines.h"
#include "script/runtime/fs_sysfuncs.h"
#include "value/fs_errors.h"
#include "value/fs_memory.h"

#include <functional>
#include <string>

namespace pt {
namespace {

int64_t NothingHeld(void*) {
    return 0;
}

TEST(GrowthBound, RepeatedAndPaddedTextIsChargedBeforeItIsBuilt) {
    const struct {
        const char* what;
        std::function<void()> grow;
    } cases[] = {
        {"DupeString", [] { (void)fs_StrUtils::DupeString("ab", 100'000'000); }},
        {"SetLength", [] { (void)SysSetLength(Variant("x"), 200'000'000); }},
        {"SetLength of a wide string",
         [] { (void)SysSetLength(Variant::Wide(u"x"), 100'000'000); }},
    };
    for (const auto& c : cases) {
        TMemoryAccount account;
        account.Limit = 1 << 20;
        account.Measure = &NothingHeld;
        TMemoryAccountScope scope(&account);
        try {
            c.grow();
            ADD_FAILURE() << c.what << " built its text past the bound";
        } catch (const EScriptError& e) {
            EXPECT_EQ(e.className() + ": " + e.message(), "EOutOfMemory: Out of memory") << c.what;
        }
    }
    // Within the bound, and without one, the text is built.
    TMemoryAccount account;
    account.Limit = 1 << 20;
    account.Measure = &NothingHeld;
    {
        TMemoryAccountScope scope(&account);
        EXPECT_EQ(fs_StrUtils::DupeString("ab", 1000).size(), 2000u);
    }
    EXPECT_EQ(fs_StrUtils::DupeString("ab", 3'000'000).size(), 6'000'000u);
    // Built by doubling: every count comes out whole.
    for (int32_t count : {1, 2, 3, 4, 5, 7, 8, 9, 1000, 1023}) {
        std::string expected;
        for (int32_t i = 0; i < count; ++i) expected += "xyz";
        EXPECT_EQ(fs_StrUtils::DupeString("xyz", count), expected) << count;
    }
}

} // namespace
} // namespace pt
