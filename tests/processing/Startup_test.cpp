/*
 * Checks what Startup registers: the order of script modules, that repeated calls add no modules
 * or languages, and that the four script languages are present. ModuleNames reads the registry and
 * drops the two modules the test program registers itself, so the order comparison sees only the
 * modules Startup adds.
 */
#include "processing/Startup.h"

#include "script/front/fs_iilparser.h"
#include "script/runtime/fs_iinterpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pt {
namespace {

std::vector<std::string> ModuleNames() {
    std::vector<std::string> names;
    for (const TfsModuleClass* cls : RegisteredModules()) {
        const std::string name = cls->Name;
        if (name != "ModelTestModule" && name != "TestClassesModule") // the test program's own
            names.push_back(name);
    }
    return names;
}

// Scripts observe this order: a name registered by several modules resolves to the last.
TEST(Startup, RegistersModulesInTheDocumentedOrder) {
    const std::vector<std::string> expected = {
        "TfsSysFunctions", "fs_DateUtils",      "fs_ESBPCSDateTime", "fs_ESBPCSTimeZones",
        "fs_JclAnsiStrings", "fs_JclUnitConv", "fs_Math",           "fs_StrUtils",
        "fs_SysUtils",     "FS_File",           "TFunctions"};
    EXPECT_EQ(ModuleNames(), expected);
}

TEST(Startup, RunsOnceHoweverOftenCalled) {
    const auto before = RegisteredModules().size();
    const auto languages = LanguageNames();
    // The counts were taken before these calls, so a repeated registration by either call would
    // change the size or the language list.
    Startup();
    Startup();
    EXPECT_EQ(RegisteredModules().size(), before);
    EXPECT_EQ(LanguageNames(), languages);
}

TEST(Startup, RegistersTheLanguages) {
    const auto names = LanguageNames();
    // The streamed name tells which language is missing when the check fails.
    for (const char* language : {"PascalScript", "C++Script", "JScript", "BasicScript"})
        EXPECT_NE(std::find(names.begin(), names.end(), language), names.end()) << language;
}

} // namespace
} // namespace pt
