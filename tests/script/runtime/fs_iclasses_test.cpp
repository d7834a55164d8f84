// Class members outside the script tests: forms and their components, what a script object
// keeps of the objects it creates and the events it binds, and members called directly.
#include "script/runtime/fs_iclasses.h"

#include "script/front/fs_iilparser.h"
#include "script/runtime/model_fixture.h"
#include "support/AllocCounter.h"
#include "support/ScriptTestClasses.h"
#include "value/fs_errors.h"

#include <gtest/gtest.h>

namespace pt {
namespace {

using test::TTestThing;

// Stand-ins for the platform's container classes, which DeclareForm recognises by name.
struct FakeDataModule : TComponent {
    static const TClassInfo Info;
    using TComponent::TComponent;
    const TClassInfo& ClassType() const noexcept override { return Info; }
};
struct ProbeModule : FakeDataModule {
    static const TClassInfo Info;
    using FakeDataModule::FakeDataModule;
    const TClassInfo& ClassType() const noexcept override { return Info; }
};
const TClassInfo FakeDataModule::Info{"TDataModule", &TComponent::ClassInfo, {}};
const TClassInfo ProbeModule::Info{"TProbeModule", &FakeDataModule::Info, {}};

// The types script holds the basic types and the test classes and is set as script's Parent, so
// names such as TTestThing compile in script and can also be looked up directly in types.
class ClassesTest : public ::testing::Test {
protected:
    ClassesTest() {
        test::DeclareBasicTypes(types);
        test::DeclareTestClasses(types);
        // Registers TComponent with "TPersistent" as its ancestor name, so a form's components can
        // be typed as TComponent.
        types.DeclareClass(&TComponent::ClassInfo, "TPersistent");
        script.Parent = &types;
    }
    // An ASSERT here returns only from Run, so the calling test still goes on after a failed
    // compile; only the message shows the location and text.
    void Run(const std::string& text) {
        script.Lines = SplitLines(text);
        ASSERT_TRUE(script.Compile()) << script.ErrorLocation << " " << script.ErrorText;
        script.Execute();
    }
    TfsScript types;
    TfsScript script;
};

TEST_F(ClassesTest, DeclareFormMakesTheClassItsComponentsAndTheObjectKnown) {
    // The module has no owner, while the gauge component is created with the module as its owner;
    // DeclareForm is expected to expose it as a member named after it.
    auto* module = new ProbeModule(nullptr);
    module->SetName("Probe");
    auto* lines = new TComponent(module);
    lines->SetName("Gauge");
    script.DeclareForm(module);
    TfsClassVariable* cls = script.LookupClass("TProbeModule");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->AncestorName, "TDataModule");
    // The member is asked for as "gauge" although the component is named "Gauge", so this lookup
    // does not depend on case.
    auto* gauge = dynamic_cast<TfsComponentHelper*>(cls->FindMember("gauge"));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->TypeCode, fvtClass);
    EXPECT_EQ(gauge->TypeName, "TComponent");
    TfsCustomVariable* probe = script.LookupLocal("Probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(VariantToObject(probe->Value, cls->ClassRef), module);

    Run("begin Probe.Gauge.Tag := 5; end.");
    EXPECT_EQ(lines->Tag(), 5);
    // A component that is gone leaves a stale handle, not an address.
    delete module;
    // The compiled program runs again after the module is deleted; reaching FAIL means the write
    // through the stale handle did not raise.
    try {
        script.Execute();
        FAIL();
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.className(), "EAccessViolation");
    }

    // A component of no known container class: nothing at all.
    TComponent plain;
    plain.SetName("Plain");
    // A fresh script with no form declared, so any item found could only come from
    // DeclareComponent.
    TfsScript bare;
    bare.DeclareComponent(&plain);
    EXPECT_EQ(bare.ItemCount(), 0);
}

TEST_F(ClassesTest, CreatedObjectsAreFreedByResetAndDestruction) {
    // Live is compared against its value at the start, so objects left by other tests do not
    // count.
    const int before = TTestThing::Live.load();
    const std::string text = "var a, b, c: TTestThing;\n"
                             "begin\n"
                             "  a := TTestThing.Create;\n"
                             "  b := TTestThing.Create;\n"
                             "  b.Buddy := a;\n"
                             "  c := TTestThing.Create;\n"
                             "  c.Free;\n" // freed at once: not kept
                             "end.";
    Run(text);
    script.Execute();
    // Two runs each keep a and b, which makes 4, while c is freed within each run.
    EXPECT_EQ(TTestThing::Live.load() - before, 4);
    EXPECT_EQ(script.Objects().LiveCount(), 4u);
    script.Reset();
    EXPECT_EQ(TTestThing::Live.load(), before);
    {
        // A second script runs the same text once, giving 2 objects; leaving this block destroys
        // it, which must release them.
        TfsScript other;
        other.Parent = &types;
        other.Lines = SplitLines(text);
        ASSERT_TRUE(other.Compile());
        other.Execute();
        EXPECT_EQ(TTestThing::Live.load() - before, 2);
    }
    EXPECT_EQ(TTestThing::Live.load(), before);
}

TEST_F(ClassesTest, AnEventFiringAfterResetDoesNothing) {
    TTestThing native;
    script.DeclareObject("Native", &native);
    Run("var n: Integer;\n"
        "procedure Changed(Sender: TTestThing); begin n := n + 1; Sender.Count := n; end;\n"
        "begin Native.OnChange := 'Changed'; Native.Change; Native.OnChange := 'Changed'; end.");
    // The script's own call of Native.Change ran Changed once, so n and Count are 1.
    EXPECT_EQ(native.Count, 1);
    EXPECT_EQ(script.Objects().AdapterCount(), 1u); // binding again replaced the adapter
    // Firing from the native side still reaches the script procedure: n becomes 2.
    native.Change();
    EXPECT_EQ(native.Count, 2);
    script.Reset();
    ASSERT_TRUE(native.OnChange); // still set on the native side, but inert
    native.Change();
    EXPECT_EQ(native.Count, 2);
}

TEST_F(ClassesTest, PropertiesOfNoObjectReadNullAndRefuseWrites) {
    TfsClassVariable* cls = types.LookupClass("TTestThing");
    auto* count = dynamic_cast<TfsPropertyHelper*>(cls->FindMember("Count"));
    auto* doubled = dynamic_cast<TfsPropertyHelper*>(cls->FindMember("Doubled"));
    ASSERT_TRUE(count && doubled);
    EXPECT_TRUE(count->IsPublished);
    EXPECT_FALSE(doubled->IsPublished);
    // Count is published and Doubled is not, yet both read Null and refuse writes without an
    // object.
    for (TfsPropertyHelper* p : {count, doubled}) {
        EXPECT_TRUE(p->Get(nullptr).IsNull());
        EXPECT_THROW(p->Set(nullptr, Variant(int32_t(1))), EScriptError);
    }
    TTestThing t;
    // Writing 8 through Doubled leaves Count at 4.
    doubled->Set(&t, Variant(int32_t(8)));
    EXPECT_EQ(count->Get(&t).ToInt(), 4);
    // A read-only property ignores writes.
    auto* size = dynamic_cast<TfsPropertyHelper*>(cls->FindMember("Size"));
    ASSERT_TRUE(size && size->ReadOnly);
    size->Set(&t, Variant(int32_t(3)));
    // The write of 3 leaves the read-only Size at its initial 0.
    EXPECT_EQ(size->Get(&t).ToInt(), 0);
}

// Numeric members cost no allocation: property reads and writes (published and through
// handlers), method calls and the default property.
TEST_F(ClassesTest, NumericMembersDoNotAllocate) {
#ifdef PT_UNDER_SANITIZER
    GTEST_SKIP() << "allocations are not counted under a sanitizer";
#endif
    TTestThing thing;
    test::TTestNumbers numbers;
    script.DeclareObject("T", &thing);
    script.DeclareObject("N", &numbers);
    Run("var i, x: Integer;\n"
        "begin\n"
        "  for i := 1 to 100 do begin\n"
        "    T.Count := i; x := T.Count; T.Doubled := x; x := T.Doubled + T.Sum(i, 2);\n"
        "    N[3] := x; x := N[3]; T.Ratio := 1.5; T.Flag := True;\n"
        "  end;\n"
        "end.");
    // Run has already executed the program once, so only the second run is counted.
    EXPECT_EQ(test::AllocationsOf([&] { script.Execute(); }), 0);
    // The expected value is written as 100 + 102: what T.Doubled and T.Sum(100, 2) give on the
    // last pass.
    EXPECT_EQ(numbers.Items[3], 100 + 102);
    EXPECT_TRUE(thing.Flag);
}

TEST(EventPropertyTest, TakesOnlyHandlersOfItsOwnType) {
    TTestThing t;
    // The name is given in lower case, yet it finds the OnChange property.
    const TPropInfo* p = GetPropInfo(t, "onchange");
    ASSERT_NE(p, nullptr);
    int calls = 0;
    SetMethodProp(t, *p, TNotifyEvent([&](TObject*) { ++calls; }));
    t.Change();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(GetMethodProp(t, *p).has_value());
    // A handler of another signature is refused rather than stored.
    EXPECT_THROW(SetMethodProp(t, *p, std::function<void(int)>()), EPropertyError);
    // An empty std::any clears the handler, so OnChange becomes unset and reads back as no value.
    SetMethodProp(t, *p, std::any());
    EXPECT_FALSE(t.OnChange);
    EXPECT_FALSE(GetMethodProp(t, *p).has_value());
}

} // namespace
} // namespace pt
