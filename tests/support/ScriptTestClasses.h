// Native classes that tests and benchmarks make visible to scripts: one member of every kind
// (published properties of every type kind, handler properties, methods with var and default
// parameters, constructors, indexed and default properties, an event), a descendant that
// inherits them, and an unrelated class for foreign-handle checks.
#pragma once

#include "script/runtime/fs_iinterpreter.h"

#include <atomic>
#include <string>
#include <vector>

namespace pt::test {

enum TTestMode : uint8_t { tmOff, tmSlow, tmFast };

class TTestThing : public TPersistent {
    PT_PUBLISHED_CLASS;

public:
    TTestThing() { ++Live; }
    ~TTestThing() override { --Live; }
    static inline std::atomic<int> Live{0}; // objects alive, for leak checks

    int32_t Count = 0;
    std::string Caption;
    double Ratio = 0;
    char Letter = 'a';
    bool Flag = false;
    TTestMode Mode = tmOff;
    int32_t Kinds = 0; // a set of TTestKind
    int64_t Big = 0;
    Variant Data;
    TTestThing* Buddy = nullptr; // not owned
    TNotifyEvent OnChange;
    std::vector<std::string> Lines;

    void Change() {
        if (OnChange) OnChange(this);
    }
};

class TTestChild : public TTestThing {
    PT_PUBLISHED_CLASS;

public:
    int32_t Extra = 7;
};

class TTestOther : public TPersistent {
    PT_PUBLISHED_CLASS;
};

// Numbers behind a default property of numeric type: Items[i] (0..15).
class TTestNumbers : public TPersistent {
    PT_PUBLISHED_CLASS;

public:
    int32_t Items[16] = {};
};

// Declares TTestMode, TTestKind, TTestThing (no ancestor), TTestChild (ancestor TTestThing),
// TTestOther and TTestNumbers into the scope.
void DeclareTestClasses(TfsScript& scope);
// Appends a registration module that declares them into the global unit (test programs call it
// after start-up, before the global unit is made).
void RegisterTestClassesModule();

} // namespace pt::test
