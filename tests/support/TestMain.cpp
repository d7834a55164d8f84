// The unit-test program's entry: the module's start-up first, as when the library loads, then
// the modules that only tests install into the global unit, then the tests.
#include "processing/Startup.h"

#include <gtest/gtest.h>

namespace pt::test {
void RegisterModelTestModule();   // script/runtime/fs_iinterpreter_test.cpp
void RegisterTestClassesModule(); // support/ScriptTestClasses.cpp
}

int main(int argc, char** argv) {
    pt::Startup();
    pt::test::RegisterModelTestModule();
    pt::test::RegisterTestClassesModule();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
