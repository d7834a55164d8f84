/*
 * Connects the header's test classes to the script runtime. It defines the enum name tables and
 * the published-property tables, plus dispatch functions that compare the member name against
 * upper-case strings. DeclareTestClasses declares each member with a Pascal-style signature and
 * points it at one of these dispatchers. Methods serves TTestThing and TTestChild, and separate
 * functions handle the scalar properties, TTestOther and TTestNumbers. RegisterTestClassesModule
 * adds a module whose constructor runs the declarations for each script it is built for.
 */
#include "support/ScriptTestClasses.h"

#include "script/runtime/fs_iclasses.h"
#include "value/fs_errors.h"

namespace pt::test {

namespace {

// The names are listed in value order, matching tmOff..tmFast in the header and the set bits of
// Kinds.
constexpr std::string_view kModeNames[] = {"tmOff", "tmSlow", "tmFast"};
constexpr std::string_view kKindNames[] = {"tkRed", "tkGreen", "tkBlue"};
constinit const TEnumType TestModeType{"TTestMode", kModeNames};
constinit const TEnumType TestKindsType{"TTestKinds", kKindNames};

// Copies the property info and sets its enum type. The set property Kinds uses it because its
// table entry is built by Published.
constexpr TPropInfo WithEnum(TPropInfo p, const TEnumType& type) {
    p.EnumType = &type;
    return p;
}

TTestThing& Self(TObject* instance) {
    // Members of TTestThing are only called with a live TTestThing: the runtime checks.
    return *static_cast<TTestThing*>(instance);
}

// Bounds-checks the index before returning a reference, so STRINGS.SET can assign through it. With
// two lines, index 3 raises EListError with "List index out of bounds (3)".
std::string& Line(TTestThing& t, const Variant& index) {
    const int32_t i = index.ToInt();
    if (i < 0 || static_cast<size_t>(i) >= t.Lines.size())
        RaiseError("EListError", "List index out of bounds (" + std::to_string(i) + ")");
    return t.Lines[static_cast<size_t>(i)];
}

// A constructor called on an existing instance returns that instance. Otherwise ConstructedClass
// decides whether a TTestChild or a TTestThing is made. FREE and CLASSNAME run before the cast to
// TTestThing. An unrecognised name answers Byte(0).
Variant Methods(TObject* instance, TfsClassRef cls, std::string_view name, TfsCallFrame& c) {
    if (name == "CREATE" || name == "CREATEWITH") {
        if (instance) return ObjectToVariant(instance);
        TfsClassRef made = ConstructedClass(c, cls);
        TTestThing* t = made == &TTestChild::ClassInfo ? new TTestChild : new TTestThing;
        if (name == "CREATEWITH") {
            t->Count = c.Param(0).ToInt();
            t->Caption = c.Param(1).ToStr();
        }
        return ObjectToVariant(t);
    }
    if (name == "FREE") {
        delete instance;
        return Variant::Null();
    }
    if (name == "CLASSNAME") return Variant(std::string(instance->ClassName()));
    TTestThing& t = Self(instance);
    if (name == "DESCRIBE")
        return Variant(c.Param(0).ToStr() + t.Caption + ":" + std::to_string(t.Count));
    if (name == "SWAP") {
        // A is copied before slot 0 is overwritten. SetParam writes the new values back into the
        // caller's var arguments.
        Variant a = c.Param(0);
        c.SetParam(0, c.Param(1));
        c.SetParam(1, a);
        return Variant::Null();
    }
    if (name == "SUM") return Variant(c.Param(0).ToInt() + c.Param(1).ToInt());
    if (name == "ADD") {
        t.Lines.push_back(c.Param(0).ToStr());
        // Returns the index of the new line, so the first Add gives 0.
        return Variant(static_cast<int32_t>(t.Lines.size() - 1));
    }
    if (name == "CHANGE") {
        t.Change();
        return Variant::Null();
    }
    if (name == "STRINGS.GET") return Variant(Line(t, c.Param(0)));
    if (name == "STRINGS.SET") {
        // The value to assign is read from Param(ParamCount()), the slot after the index.
        Line(t, c.Param(0)) = c.Param(c.ParamCount()).ToStr();
        return Variant::Null();
    }
    // Combines the two indices, so Cells[2, 3] gives 23.
    if (name == "CELLS.GET") return Variant(c.Param(0).ToInt() * 10 + c.Param(1).ToInt());
    // This name is declared only on TTestChild, which makes the downcast match the object.
    if (name == "CHILDONLY") return Variant(static_cast<TTestChild&>(t).Extra);
    return Variant::Byte(0);
}

// Doubled reads Count * 2. SetProp halves with integer division, so assigning 7 stores 3 and reads
// back as 6.
Variant GetProp(TObject* instance, TfsClassRef, std::string_view name) {
    TTestThing& t = Self(instance);
    if (name == "DOUBLED") return Variant(t.Count * 2);
    if (name == "SIZE") return Variant(static_cast<int32_t>(t.Lines.size()));
    if (name == "ENABLED") return Variant(t.Count); // normalised to a Boolean
    return Variant::Null();
}

void SetProp(TObject* instance, TfsClassRef, std::string_view name, const Variant& v) {
    if (name == "DOUBLED") Self(instance).Count = v.ToInt() / 2;
}

// A plain constructor and destructor for the unrelated class, with no fields to fill.
Variant OtherMethods(TObject* instance, TfsClassRef, std::string_view name, TfsCallFrame&) {
    if (name == "CREATE")
        return instance ? ObjectToVariant(instance) : ObjectToVariant(new TTestOther);
    if (name == "FREE") delete instance;
    return Variant::Null();
}

// Serves both reading and writing of Items, for 16 fixed slots. A write takes its value from
// Param(1), and either call returns the slot's current value.
Variant NumberItems(TObject* instance, TfsClassRef, std::string_view name, TfsCallFrame& c) {
    auto& n = *static_cast<TTestNumbers*>(instance);
    const int32_t i = c.Param(0).ToInt();
    if (i < 0 || i >= 16)
        RaiseError("EListError", "List index out of bounds (" + std::to_string(i) + ")");
    if (name == "ITEMS.SET") n.Items[i] = c.Param(1).ToInt();
    return Variant(n.Items[i]);
}

} // namespace

// Mode takes its names from TestModeType and Kinds from TestKindsType. Buddy is a class reference
// typed as TTestThing.
constinit const TPropInfo TTestThing::PublishedProps[] = {
    Published<tkInteger, &TTestThing::Count>("Count"),
    Published<tkString, &TTestThing::Caption>("Caption"),
    Published<tkFloat, &TTestThing::Ratio>("Ratio"),
    Published<tkChar, &TTestThing::Letter>("Letter"),
    PublishedEnum<&TTestThing::Flag>("Flag", BooleanType),
    PublishedEnum<&TTestThing::Mode>("Mode", TestModeType),
    WithEnum(Published<tkSet, &TTestThing::Kinds>("Kinds"), TestKindsType),
    Published<tkInt64, &TTestThing::Big>("Big"),
    Published<tkVariant, &TTestThing::Data>("Data"),
    Published<tkClass, &TTestThing::Buddy>("Buddy", &TTestThing::ClassInfo),
    Published<tkMethod, &TTestThing::OnChange>("OnChange"),
};
constinit const TClassInfo TTestThing::ClassInfo{"TTestThing", &TPersistent::ClassInfo,
                                                 TTestThing::PublishedProps};
constinit const TPropInfo TTestChild::PublishedProps[] = {
    Published<tkInteger, &TTestChild::Extra>("Extra"),
};
constinit const TClassInfo TTestChild::ClassInfo{"TTestChild", &TTestThing::ClassInfo,
                                                 TTestChild::PublishedProps};
constinit const TClassInfo TTestOther::ClassInfo{"TTestOther", &TPersistent::ClassInfo, {}};
constinit const TClassInfo TTestNumbers::ClassInfo{"TTestNumbers", &TPersistent::ClassInfo, {}};

void DeclareTestClasses(TfsScript& scope) {
    scope.DeclareEnum("TTestMode", "tmOff, tmSlow, tmFast");
    scope.DeclareEnumSet("TTestKinds", "tkRed, tkGreen, tkBlue");
    TfsClassVariable* thing = scope.DeclareClass(&TTestThing::ClassInfo, "");
    // When thing comes back null, nothing below is declared, including the child, other and
    // numbers classes.
    if (!thing) return; // declared before
    thing->DeclareConstructor("constructor Create", Methods);
    thing->DeclareConstructor("constructor CreateWith(ACount: Integer; const ACaption: String)",
                              Methods);
    thing->DeclareMethod("procedure Free", Methods);
    thing->DeclareMethod("function ClassName: String", Methods);
    thing->DeclareMethod("function Describe(const Prefix: String): String", Methods);
    thing->DeclareMethod("procedure Swap(var A, B: Integer)", Methods);
    thing->DeclareMethod("function Sum(A: Integer; B: Integer = 10): Integer", Methods);
    thing->DeclareMethod("function Add(const S: String): Integer", Methods);
    thing->DeclareMethod("procedure Change", Methods);
    thing->DeclareProperty("Doubled", "Integer", GetProp, SetProp);
    thing->DeclareProperty("Size", "Integer", GetProp);
    thing->DeclareProperty("Enabled", "Boolean", GetProp);
    thing->DeclareDefaultProperty("Strings", "Integer", "String", Methods);
    thing->DeclareIndexProperty("Cells", "Integer, Integer", "Integer", Methods, true);
    thing->DeclareEvent("OnChange", &TfsNotifyEvent::Class);

    // Naming TTestThing as the ancestor gives the child its inherited members. ChildOnly is added
    // only here.
    TfsClassVariable* child = scope.DeclareClass(&TTestChild::ClassInfo, "TTestThing");
    child->DeclareMethod("function ChildOnly: Integer", Methods);

    TfsClassVariable* other = scope.DeclareClass(&TTestOther::ClassInfo, "");
    other->DeclareConstructor("constructor Create", OtherMethods);
    other->DeclareMethod("procedure Free", OtherMethods);

    TfsClassVariable* numbers = scope.DeclareClass(&TTestNumbers::ClassInfo, "");
    numbers->DeclareDefaultProperty("Items", "Integer", "Integer", NumberItems);
}

namespace {
// Runs the declarations into the script it is constructed with.
struct TestClassesModule : TfsRTTIModule {
    explicit TestClassesModule(TfsScript* script) : TfsRTTIModule(script) {
        DeclareTestClasses(*script);
    }
};
} // namespace

void RegisterTestClassesModule() {
    RegisterModuleClass(ModuleClassOf<TestClassesModule>("TestClassesModule"));
}

} // namespace pt::test
