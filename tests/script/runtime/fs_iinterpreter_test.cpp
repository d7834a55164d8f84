/*
 * Exercises the script runtime: scopes whose item tables are sorted case-insensitively and
 * searched up through parent scopes, declaration of types, constants, variables, enums and
 * methods, module install and reset, the call protocol through frames and argument arrays, classes
 * with their members and ancestry, line hooks and recorded code lines, recursive script
 * procedures, and a global unit that two threads use at once. CallItem mirrors how the evaluator
 * calls an item: it fills a TfsArgSlots block, wraps it in a TfsCallFrame, calls ReadCall and
 * copies the slots back so var parameters reach the caller. The ScopeTest fixture gives each test
 * a script whose parent is a scope holding the basic types, so Lookup finds them there while
 * LookupLocal does not. Module classes are installed in registration order. ModelTestModule is
 * registered by RegisterModelTestModule before the global unit exists, so the GlobalUnit tests
 * find its functions there.
 */
#include "script/runtime/fs_iinterpreter.h"
#include "value/fs_errors.h"

#include "model_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pt {
namespace {

// Calls item through a frame as the evaluator does; args come back with var parameters set.
Variant CallItem(TfsCustomVariable* item, std::vector<Variant>& args,
                 const Variant& parent = TfsCallFrame::NullValue()) {
    // The slot count comes from the item's own parameter count, not from args: extra arguments are
    // dropped and missing ones keep the slots' initial values.
    const int n = item->ParamCount();
    TfsArgSlots slots(n);
    // Copies at most min(n, args.size()) values. For ModelTestJoin, two parameters and two
    // arguments copy both.
    for (int i = 0; i < n && i < static_cast<int>(args.size()); ++i) slots.Data()[i] = args[i];
    // The frame only points at the slot storage, so the slots must outlive both the frame and the
    // call.
    TfsCallFrame frame(item, slots.Data(), n);
    // Only the address is stored, so parent must outlive the call. Member calls take their
    // instance from this value; plain functions get the shared null value.
    frame.ParentValue = &parent;
    Variant result = item->ReadCall(frame);
    // args is resized to n and refilled from the slots, so whatever the handler wrote into var
    // parameters comes back. In the Sum test, args[10] goes from 11 to 55.
    args.assign(slots.Data(), slots.Data() + n);
    return result;
}

// Copies the list into a local vector, so any write-back is discarded; this overload is for calls
// where only the result matters.
Variant CallItem(TfsCustomVariable* item, std::initializer_list<Variant> args) {
    std::vector<Variant> a(args);
    return CallItem(item, a);
}

// Builds a helper-style handler that ignores instance, class, name and frame and gives value, so
// declarations of one name can be told apart by their result.
TfsHelperCallEvent Returns(int32_t value) {
    return
        [value](TObject*, TfsClassRef, std::string_view, TfsCallFrame&) { return Variant(value); };
}

class ScopeTest : public ::testing::Test {
protected:
    // The basic types go into global, and script points at it as its parent, so names such as
    // Integer are found only by walking up.
    ScopeTest() {
        test::DeclareBasicTypes(global);
        script.Parent = &global;
    }
    // Members are built in declaration order and destroyed in reverse, so script, whose Parent
    // points at global, goes before global.
    TfsScript global, script;
};

// ---- the item table ------------------------------------------------------------------------

TEST_F(ScopeTest, LaterOfTwoFunctionsOfOneNameWins) {
    // The two names differ only in case, so the second declaration replaces the first in the table
    // and the lookup returns it, giving 2.
    script.DeclareMethod("function Twice: Integer", Returns(1));
    script.DeclareMethod("function TWICE: Integer", Returns(2));
    TfsCustomVariable* found = script.Lookup("twice");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(CallItem(found, {}).ToInt(), 2);
    // Reading a parameterless method as a value also runs its handler, giving 2 again.
    EXPECT_EQ(found->ReadValue().ToInt(), 2);
    // A third declaration of the same name wins once more, so the call now returns 3.
    script.DeclareMethod("function Twice: Integer", Returns(3));
    EXPECT_EQ(CallItem(script.Lookup("Twice"), {}).ToInt(), 3);
}

TEST_F(ScopeTest, TableIsSortedCaseInsensitivelyAndSearchesWalkTheParents) {
    // The names are added out of order and in mixed case; ItemAt shows the table kept in
    // case-insensitive order.
    for (const char* n : {"delta", "Alpha", "charlie", "BRAVO"})
        script.AddItem(n, new TfsVariable(n, fvtInt, "Integer"));
    std::vector<std::string> order;
    for (int i = 0; i < script.ItemCount(); ++i)
        order.push_back(script.ItemAt(i)->AsVariable()->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "BRAVO", "charlie", "delta"}));

    EXPECT_EQ(script.LookupLocal("ALPHA")->Name(), "Alpha");
    // LookupLocal stops at this scope, while Lookup reaches the parent's Integer.
    EXPECT_EQ(script.LookupLocal("Integer"), nullptr);
    EXPECT_EQ(script.Lookup("integer")->TypeCode, fvtInt);
    EXPECT_EQ(script.Lookup("nowhere"), nullptr);
    // An unknown name falls back to fvtClass, while STRING is found in the parent
    // case-insensitively and gives fvtString.
    EXPECT_EQ(TypeCodeOf("nowhere", &script), fvtClass);
    EXPECT_EQ(TypeCodeOf("STRING", &script), fvtString);
}

TEST_F(ScopeTest, AnonymousEntriesAndModulesAreNotFoundByName) {
    // A bare module subclass that only inherits the constructor, enough to put a module entry in
    // the table.
    struct Module : TfsRTTIModule {
        using TfsRTTIModule::TfsRTTIModule;
    };
    // A module added under the empty name is not found by LookupLocal(""), while a plain variable
    // added under that name is.
    script.AddItem("", new Module(&script));
    EXPECT_EQ(script.LookupLocal(""), nullptr);
    script.AddItem("", new TfsVariable("", fvtVariant, ""));
    EXPECT_NE(script.LookupLocal(""), nullptr);
}

// Scopes of many names are also searched through a hash index: they answer as small ones.
TEST_F(ScopeTest, ScopesOfFewAndOfManyNamesAnswerAlike) {
    // Up to eight entries a scope is searched in order, then by binary search, from 16 on
    // through the index (which grows as names come).
    for (int fill : {3, 6, 7, 13, 14, 300}) {
        // Labels any failure with the fill size. The two Dup entries bring each scope to fill + 2
        // names before the lookups, so 6 and 7 give 8 and 9, and 13 and 14 give 15 and 16, on
        // either side of the bounds the comment above names.
        SCOPED_TRACE(fill);
        // A fresh scope per fill, so each size builds its table and index from empty.
        TfsScript scope;
        scope.Parent = &global;
        for (int i = 0; i < fill; ++i) {
            const std::string n = "Fill" + std::to_string(i);
            scope.AddItem(n, new TfsVariable(n, fvtInt, "Integer"));
        }
        // Both entries use one table name in different case; the newer one replaces the older, and
        // Name() reports the item's own name, not the key.
        scope.AddItem("Dup", new TfsVariable("Older", fvtInt, "Integer"));
        scope.AddItem("DUP", new TfsVariable("Newer", fvtInt, "Integer"));
        EXPECT_EQ(scope.LookupLocal("dup")->Name(), "Newer");
        EXPECT_EQ(scope.Lookup("fill2")->Name(), "Fill2");
        EXPECT_EQ(scope.Lookup("INTEGER")->TypeCode, fvtInt); // from the parent
        EXPECT_EQ(scope.LookupLocal("Integer"), nullptr);
        // Before an entry is added under the empty name, the empty lookup finds nothing at every
        // size.
        EXPECT_EQ(scope.LookupLocal(""), nullptr);
        scope.AddItem("", new TfsVariable("", fvtVariant, ""));
        EXPECT_NE(scope.LookupLocal(""), nullptr);

        // A name declared in the scope hides the parent's until the scope is reset.
        scope.AddItem("Integer", new TfsVariable("Own", fvtString, "String"));
        EXPECT_EQ(scope.Lookup("integer")->Name(), "Own");
        // Reset drops every item added here. The parent's Integer shows through again, and a later
        // AddItem is found under the rebuilt table.
        scope.Reset();
        EXPECT_EQ(scope.LookupLocal("Fill2"), nullptr);
        EXPECT_EQ(scope.LookupLocal("Dup"), nullptr);
        EXPECT_EQ(scope.Lookup("integer")->TypeCode, fvtInt);
        scope.AddItem("Dup", new TfsVariable("Again", fvtInt, "Integer"));
        EXPECT_EQ(scope.LookupLocal("DUP")->Name(), "Again");
    }
}

TEST_F(ScopeTest, ItemNameMayDifferFromTheTableName) {
    // The table key and the item's own name are separate: lookups match the key "Alias" only,
    // never "Real".
    script.AddItem("Alias", new TfsVariable("Real", fvtInt, "Integer"));
    EXPECT_EQ(script.LookupLocal("alias")->Name(), "Real");
    EXPECT_EQ(script.LookupLocal("Real"), nullptr);
}

// ---- registration ----------------------------------------------------------------------------

TEST_F(ScopeTest, DeclareTypeConstVariableKeepAnExistingVisibleName) {
    // Integer, True and String are already visible through the parent, so each of the three
    // declarations below is skipped without an error.
    const int before = script.ItemCount();
    script.DeclareType("Integer", fvtString);
    script.DeclareConst("True", "Integer", Variant(int32_t(5)));
    script.DeclareVariable("String", "Integer", Variant(int32_t(5)));
    // Nothing was added, and Integer keeps its original type code instead of taking fvtString.
    EXPECT_EQ(script.ItemCount(), before);
    EXPECT_EQ(script.Lookup("Integer")->TypeCode, fvtInt);
}

TEST_F(ScopeTest, DeclareConstConvertsByTypeAndIsReadOnly) {
    // The string "42" is converted by the Integer type on declaration, so the stored value is
    // varInteger 42.
    script.DeclareConst("Answer", "Integer", Variant("42"));
    TfsCustomVariable* c = script.LookupLocal("Answer");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Value.Kind(), varInteger);
    EXPECT_EQ(c->Value.ToInt(), 42);
    EXPECT_TRUE(c->ReadOnly);
    // Writing to a read-only constant does not throw, and the value stays 42.
    c->WriteValue(Variant(int32_t(7)));
    EXPECT_EQ(c->ReadValue().ToInt(), 42);
}

TEST_F(ScopeTest, DeclareConstThatDoesNotConvertAddsNothing) {
    const int before = script.ItemCount();
    // A value the type cannot convert, whether "x" or Null for Integer, throws EScriptError, and
    // no item is left behind.
    EXPECT_THROW(script.DeclareConst("Bad", "Integer", Variant("x")), EScriptError);
    EXPECT_THROW(script.DeclareVariable("Bad", "Integer", Variant::Null()), EScriptError);
    EXPECT_EQ(script.ItemCount(), before);
}

TEST_F(ScopeTest, DeclareVariableIsWritableAndConvertsWhatItStores) {
    script.DeclareVariable("Count", "Integer", Variant(int32_t(1)));
    TfsCustomVariable* v = script.LookupLocal("Count");
    // A write goes through the variable's type, so "12" is stored as the integer 12.
    v->WriteValue(Variant("12"));
    EXPECT_EQ(v->ReadValue().Kind(), varInteger);
    EXPECT_EQ(v->ReadValue().ToInt(), 12);
    // A failed conversion throws and leaves the previous value 12 in place.
    EXPECT_THROW(v->WriteValue(Variant("x")), EScriptError);
    EXPECT_EQ(v->ReadValue().ToInt(), 12);
}

TEST_F(ScopeTest, EnumAndEnumSetValues) {
    // Spaces around the commas are trimmed ("alRight ,alNone"). Enum members count up from 0,
    // while set members take powers of two: ssShift 1, ssAlt 2, ssCtrl 4.
    script.DeclareEnum("TAlign", "alLeft, alRight ,alNone");
    script.DeclareEnumSet("TShiftState", "ssShift, ssAlt, ssCtrl");
    const struct {
        const char* name;
        int32_t value;
        const char* type;
    } expected[] = {{"alLeft", 0, "TAlign"},     {"alRight", 1, "TAlign"},
                    {"alNone", 2, "TAlign"},     {"ssShift", 1, "TShiftState"},
                    {"ssAlt", 2, "TShiftState"}, {"ssCtrl", 4, "TShiftState"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        TfsCustomVariable* v = script.LookupLocal(e.name);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Value.Kind(), varInteger);
        EXPECT_EQ(v->Value.ToInt(), e.value);
        EXPECT_EQ(v->TypeCode, fvtEnum);
        EXPECT_EQ(v->TypeName, e.type);
        EXPECT_TRUE(v->ReadOnly);
    }
    // The type item itself has code fvtEnum and a Null value, and TypeCodeOf reports fvtEnum for
    // its name.
    TfsCustomVariable* type = script.LookupLocal("TShiftState");
    EXPECT_EQ(type->TypeCode, fvtEnum);
    EXPECT_TRUE(type->Value.IsNull());
    EXPECT_EQ(TypeCodeOf("TShiftState", &script), fvtEnum);
}

TEST_F(ScopeTest, DeclareMethodFillsCategoryAndDescription) {
    // With no description given, Description falls back to the method name "A", and TypeCode
    // follows the Integer return type.
    TfsMethodHelper* a = script.DeclareMethod("function A: Integer", Returns(1), "ctMisc");
    TfsMethodHelper* b = script.DeclareMethod("function B: Integer", Returns(1), "", "Does B");
    EXPECT_EQ(a->Category, "ctMisc");
    EXPECT_EQ(a->Description, "A");
    EXPECT_EQ(b->Description, "Does B");
    EXPECT_EQ(a->TypeCode, fvtInt);
}

TEST_F(ScopeTest, SetValueOfWritesAnExistingItemOrDeclaresAVariant) {
    script.DeclareVariable("Count", "Integer", Variant(int32_t(0)));
    // The existing item is found case-insensitively, and the write converts "5" through its
    // Integer type.
    script.SetValueOf("COUNT", Variant("5"));
    EXPECT_EQ(script.LookupLocal("Count")->Value.Kind(), varInteger);
    // An unknown name gets a new Variant-typed variable holding the value unchanged.
    script.SetValueOf("Fresh", Variant("text"));
    TfsCustomVariable* fresh = script.LookupLocal("Fresh");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->TypeCode, fvtVariant);
    EXPECT_EQ(fresh->Value.ToStr(), "text");
}

TEST_F(ScopeTest, VariableHookReplacesWhatIsReadButNotWhatIsStored) {
    // Returning Null from the hook leaves the stored value to be read, as Plain shows. For Hooked,
    // the stored 1 reads back as 101, while Value keeps 1.
    script.OnGetVarValue = [](const std::string& name, TfsVarType, const Variant& old) {
        return name == "Hooked" ? Variant(old.ToInt() + 100) : Variant::Null();
    };
    script.DeclareVariable("Hooked", "Integer", Variant(int32_t(1)));
    script.DeclareVariable("Plain", "Integer", Variant(int32_t(1)));
    EXPECT_EQ(script.LookupLocal("Hooked")->ReadValue().ToInt(), 101);
    EXPECT_EQ(script.LookupLocal("Hooked")->Value.ToInt(), 1);
    EXPECT_EQ(script.LookupLocal("Plain")->ReadValue().ToInt(), 1);
}

TEST(StringVariable, StoresTheStrictStringConversion) {
    // A new string variable reads as an empty varString. An integer write is stored as its text,
    // 15 becoming "15". A Null write throws and keeps "15".
    TfsStringVariable s("s", fvtString, "String");
    EXPECT_EQ(s.ReadValue().Kind(), varString);
    EXPECT_EQ(s.ReadValue().ToStr(), "");
    s.WriteValue(Variant(int32_t(15)));
    EXPECT_EQ(s.ReadValue().Kind(), varString);
    EXPECT_EQ(s.ReadValue().ToStr(), "15");
    EXPECT_THROW(s.WriteValue(Variant::Null()), EScriptError);
    EXPECT_EQ(s.ReadValue().ToStr(), "15");
}

// ---- reset and modules -------------------------------------------------------------------------

int g_moduleOrder = 0;
// Each module constructor takes the next number from g_moduleOrder, so comparing the two shows
// which was installed first.
int g_firstSeen = 0, g_secondSeen = 0;

// When installed, it declares a method in the script it is given.
struct FirstModule : TfsRTTIModule {
    explicit FirstModule(TfsScript* s) : TfsRTTIModule(s) {
        g_firstSeen = ++g_moduleOrder;
        s->DeclareMethod("function ModelFromModule: Integer", Returns(7));
    }
};
// When installed, it declares a constant in the script it is given.
struct SecondModule : TfsRTTIModule {
    explicit SecondModule(TfsScript* s) : TfsRTTIModule(s) {
        g_secondSeen = ++g_moduleOrder;
        s->DeclareConst("ModelModuleConst", "Integer", Variant(int32_t(3)));
    }
};

TEST(Modules, InstallRemoveAndResetKeepModuleItemsApart) {
    // The classes are made second-first but registered first-first; the list below follows
    // registration order.
    const TfsModuleClass* second = ModuleClassOf<SecondModule>("SecondModule");
    const TfsModuleClass* first = ModuleClassOf<FirstModule>("FirstModule");
    RegisterModuleClass(first);
    RegisterModuleClass(second);
    // The destructor unregisters both classes when the test ends, including an early return from a
    // failed ASSERT, so later tests do not install them.
    struct Unregister {
        const TfsModuleClass *a, *b;
        ~Unregister() {
            UnregisterModuleClass(a);
            UnregisterModuleClass(b);
        }
    } cleanup{first, second};

    auto modules = RegisteredModules();
    ASSERT_GE(modules.size(), 2u);
    EXPECT_EQ(modules[modules.size() - 2], first); // in the order of registration
    EXPECT_EQ(modules.back(), second);

    TfsScript s;
    // Restarts the counter so the numbers below come from this install alone.
    g_moduleOrder = 0;
    s.InstallModules();
    EXPECT_LT(g_firstSeen, g_secondSeen);
    EXPECT_TRUE(s.ModulesInstalled());
    const int installed = g_moduleOrder;
    // A second InstallModules runs no constructor again, so the counter does not move.
    s.InstallModules(); // installed once only
    EXPECT_EQ(g_moduleOrder, installed);
    // Items declared while modules are installed are marked kAddedByModules; the script's own
    // declarations get 0.
    EXPECT_EQ(s.LookupLocal("ModelFromModule")->AddedBy, kAddedByModules);

    s.DeclareVariable("Own", "Integer", Variant(int32_t(1)));
    s.DeclareMethod("function Host: Integer", Returns(1));
    EXPECT_EQ(s.LookupLocal("Own")->AddedBy, 0);
    s.ErrorText = "x";
    s.RecordCodeLine("", "3:1");
    // Reset removes the items with AddedBy 0, keeps the module items, and clears ErrorText and the
    // recorded unit lines.
    s.Reset();
    EXPECT_EQ(s.LookupLocal("Own"), nullptr);
    EXPECT_EQ(s.LookupLocal("Host"), nullptr);
    EXPECT_NE(s.LookupLocal("ModelFromModule"), nullptr);
    EXPECT_NE(s.LookupLocal("ModelModuleConst"), nullptr);
    EXPECT_EQ(s.ErrorText, "");
    EXPECT_TRUE(s.UnitLines().empty());

    // RemoveModules also takes out the module items, leaving an empty table.
    s.RemoveModules();
    EXPECT_FALSE(s.ModulesInstalled());
    EXPECT_EQ(s.ItemCount(), 0);
}

// A function of a test module in the global unit (installed at its creation).
struct ModelTestModule : TfsRTTIModule {
    // Installed when the global unit is created, it puts these items there for the GlobalUnit
    // tests.
    explicit ModelTestModule(TfsScript* s) : TfsRTTIModule(s) {
        s->DeclareMethod("function ModelTestAdd(a, b: Integer): Integer",
                         [](TObject*, TfsClassRef, std::string_view name, TfsCallFrame& c) {
                             // The handler answers only the upper-cased name, which shows that
                             // names arrive upper-cased.
                             if (name != "MODELTESTADD") return Variant::Null();
                             return Variant(c.Param(0).ToInt() + c.Param(1).ToInt());
                         });
        // The second parameter has the default '!', though the calls here pass it explicitly.
        s->DeclareMethod("function ModelTestJoin(a: String; b: String = '!'): String",
                         [](TObject*, TfsClassRef, std::string_view, TfsCallFrame& c) {
                             return Variant(c.Param(0).ToStr() + c.Param(1).ToStr());
                         });
        // Swaps its two var arguments; the count is passed by value and changing it is lost.
        s->DeclareMethod("procedure ModelTestSwap(var a, b: Variant; count: Integer)",
                         [](TObject*, TfsClassRef, std::string_view, Variant& p) {
                             Variant t = p[0];
                             p[0] = p[1];
                             p[1] = t;
                             p[2] = Variant(int32_t(-1));
                             return Variant::Null();
                         });
        // Starts as "none". The thread test checks that the value its threads wrote is not seen
        // from this thread.
        s->DeclareVariable("ModelTestLast", "Variant", Variant("none"));
    }
};

TEST(GlobalUnit, IsSharedAndHoldsTheRegisteredModules) {
    // GlobalUnit returns the same unit on every call. That unit is marked as shared across
    // threads, and so is each module item in it.
    TfsScript* g = GlobalUnit();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g, GlobalUnit());
    EXPECT_TRUE(g->SharedAcrossThreads);
    TfsCustomVariable* add = g->Lookup("ModelTestAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->Shared);
    EXPECT_EQ(add->AddedBy, kAddedByModules);
    // Two plus three through the frame gives 5.
    EXPECT_EQ(CallItem(add, {Variant(int32_t(2)), Variant(int32_t(3))}).ToInt(), 5);
}

TEST(GlobalUnit, ScriptVariableHidesABuiltInUntilReset) {
    TfsScript s;
    s.Parent = GlobalUnit();
    // A script variable of the same name hides the global method for Lookup; the dynamic_casts
    // check which kind of item is found.
    s.AddItem("ModelTestAdd", new TfsVariable("ModelTestAdd", fvtInt, "Integer"));
    EXPECT_NE(dynamic_cast<TfsVariable*>(s.Lookup("modeltestadd")), nullptr);
    // Reset removes the script's own variable, so the global method is visible again.
    s.Reset();
    EXPECT_NE(dynamic_cast<TfsMethodHelper*>(s.Lookup("modeltestadd")), nullptr);
}

TEST(GlobalUnit, DeclareVariableOfAGlobalNameAddsNothing) {
    TfsScript s;
    s.Parent = GlobalUnit();
    // Both names already exist in the global unit, one in different case, so nothing is added and
    // Lookup returns the global item itself.
    s.DeclareVariable("ModelTestLast", "Integer", Variant(int32_t(1)));
    s.DeclareVariable("modeltestadd", "Integer", Variant(int32_t(1)));
    EXPECT_EQ(s.ItemCount(), 0);
    EXPECT_EQ(s.Lookup("ModelTestLast"), GlobalUnit()->LookupLocal("ModelTestLast"));
}

// ---- the call protocol ---------------------------------------------------------------------

TEST_F(ScopeTest, OneHandlerServesSeveralFunctionsByUpperCaseName) {
    std::vector<std::string> seen;
    // One handler serves both functions and tells them apart by the upper-cased name. A plain
    // function gets a null instance and class.
    TfsHelperCallEvent h = [&](TObject* inst, TfsClassRef cls, std::string_view name,
                               TfsCallFrame&) {
        EXPECT_EQ(inst, nullptr);
        EXPECT_EQ(cls, nullptr);
        seen.emplace_back(name);
        return Variant(name == "INTTOSTR" ? "i" : name == "FLOATTOSTR" ? "f" : "?");
    };
    script.DeclareMethod("function IntToStr(i: Integer): String", h);
    script.DeclareMethod("function FloatToStr(e: Extended): String", h);
    EXPECT_EQ(CallItem(script.Lookup("inttostr"), {Variant(int32_t(1))}).ToStr(), "i");
    EXPECT_EQ(CallItem(script.Lookup("FloatToStr"), {Variant(1.5)}).ToStr(), "f");
    EXPECT_EQ(seen, (std::vector<std::string>{"INTTOSTR", "FLOATTOSTR"}));
}

TEST_F(ScopeTest, ArrayStyleVarParametersReachTheCallerByValueOnesDoNot) {
    TfsCustomVariable* swap = GlobalUnit()->Lookup("ModelTestSwap");
    // Arguments "a", 2, 3 come back as 2, "a", 3: the two var parameters are swapped, and the
    // by-value count keeps 3 despite the handler's -1.
    std::vector<Variant> args{Variant("a"), Variant(int32_t(2)), Variant(int32_t(3))};
    CallItem(swap, args);
    EXPECT_EQ(args[0].ToInt(), 2);
    EXPECT_EQ(args[1].ToStr(), "a");
    EXPECT_EQ(args[2].ToInt(), 3);
}

TEST_F(ScopeTest, ArrayStyleWithTheParametersOfTheItem) {
    // Without a frame the parameters' own values are used and var parameters are updated.
    std::vector<Variant> got;
    TfsMethodHelper* inc =
        script.DeclareMethod("procedure Inc(var i: Integer; incr: Integer = 1)",
                             [&](TObject*, TfsClassRef, std::string_view, Variant& p) {
                                 got = {p[0], p[1]};
                                 p[0] = Variant(p[0].ToInt() + p[1].ToInt());
                                 p[1] = Variant(int32_t(0));
                                 return Variant::Null();
                             });
    // The parameters' own Values are set directly and ReadValue is called with no frame; incr
    // takes its declared default, 1.
    inc->Param(0)->Value = Variant(int32_t(10));
    inc->Param(1)->Value = inc->Param(1)->DefaultValue;
    inc->ReadValue();
    EXPECT_EQ(got[0].ToInt(), 10);
    EXPECT_EQ(got[1].ToInt(), 1);
    // The var parameter i becomes 10 + 1 = 11, while the value parameter incr keeps 1 although the
    // handler wrote 0.
    EXPECT_EQ(inc->Param(0)->Value.ToInt(), 11);
    EXPECT_EQ(inc->Param(1)->Value.ToInt(), 1);
}

TEST_F(ScopeTest, ArrayKeptByAHandlerIsNeitherClearedNorReused) {
    std::vector<Variant> kept;
    TfsMethodHelper* f =
        script.DeclareMethod("function Keep(x: Integer): Integer",
                             [&](TObject*, TfsClassRef, std::string_view, Variant& p) {
                                 // Copies the argument array. The copies must keep their own
                                 // values, so later calls may not clear or overwrite them:
                                 // kept[i][0] stays i + 1.
                                 kept.push_back(p);
                                 return std::as_const(p)[0]; // a read that leaves the array shared
                             });
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(CallItem(f, {Variant(i)}).ToInt(), i);
    ASSERT_EQ(kept.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(kept[i][0].ToInt(), i + 1);
}

TEST_F(ScopeTest, ArgumentArrayLetsGoOfItsValuesAfterTheCall) {
    TfsMethodHelper* f =
        script.DeclareMethod("function Len(x: String): Integer",
                             [&](TObject*, TfsClassRef, std::string_view, Variant& p) {
                                 return Variant(static_cast<int32_t>(p[0].ToStr().size()));
                             });
    // A 100-character string; after the call, its reference count is back to 1, held by text
    // alone.
    Variant text(std::string(100, 'x'));
    EXPECT_EQ(CallItem(f, {text}).ToInt(), 100);
    EXPECT_EQ(*pt_str_refp(text.Raw().u.str), 1); // the cached array holds no reference
}

TEST_F(ScopeTest, FunctionWithoutParametersGetsEmptyAndWithoutHandlerGivesByteZero) {
    // 0xFFFF is a sentinel that shows whether the handler ran and what it saw.
    uint16_t kind = 0xFFFF;
    script.DeclareMethod("function NoArgs: Integer",
                         [&](TObject*, TfsClassRef, std::string_view, Variant& p) {
                             // A function without parameters receives an empty Variant, not an
                             // empty array.
                             kind = p.Kind();
                             return Variant(int32_t(1));
                         });
    CallItem(script.Lookup("NoArgs"), {});
    EXPECT_EQ(kind, varEmpty);
    // A method with no handler returns a varByte 0 instead of throwing.
    script.DeclareMethod("function Nothing(a: Integer): Integer", TfsHelperCallEvent{});
    Variant r = CallItem(script.Lookup("Nothing"), {Variant(int32_t(4))});
    EXPECT_EQ(r.Kind(), varByte);
    EXPECT_EQ(r.ToInt(), 0);
}

TEST_F(ScopeTest, HelperStyleSetParamReturnsVarParameters) {
    TfsMethodHelper* dec =
        script.DeclareMethod("procedure DecodePair(v: Integer; var hi, lo: Integer)",
                             [](TObject*, TfsClassRef, std::string_view, TfsCallFrame& c) {
                                 const int32_t v = c.Param(0).ToInt();
                                 // 1234 / 100 gives hi 12 and 1234 % 100 gives lo 34, both written
                                 // back into the caller's var arguments.
                                 c.SetParam(1, Variant(v / 100));
                                 c.SetParam(2, Variant(v % 100));
                                 // With three parameters, index 4 is out of range and Param throws
                                 // EScriptError.
                                 EXPECT_THROW(c.Param(4), EScriptError);
                                 return Variant::Null();
                             });
    std::vector<Variant> args{Variant(int32_t(1234)), Variant(int32_t(0)), Variant(int32_t(0))};
    CallItem(dec, args);
    EXPECT_EQ(args[1].ToInt(), 12);
    EXPECT_EQ(args[2].ToInt(), 34);
}

TEST_F(ScopeTest, NestedCallsOfOneFunctionKeepTheirOwnArguments) {
    // A handler that calls its own function again before reading its arguments a second
    // time: per-item argument storage would be overwritten by the inner call.
    TfsMethodHelper* self = nullptr;
    // SumDown(3, "t") gives "t3" followed by the inner results "x2", "x1" and "x0". A read of n
    // after the inner call that saw the inner arguments would change the digits.
    self = script.DeclareMethod(
        "function SumDown(n: Integer; tag: String): String",
        [&](TObject*, TfsClassRef, std::string_view, TfsCallFrame& c) {
            const int32_t n = c.Param(0).ToInt();
            std::string inner;
            if (n > 0) inner = CallItem(self, {Variant(n - 1), Variant("x")}).ToStr();
            return Variant(c.Param(1).ToStr() + std::to_string(c.Param(0).ToInt()) + inner);
        });
    EXPECT_EQ(CallItem(self, {Variant(int32_t(3)), Variant("t")}).ToStr(), "t3x2x1x0");

    TfsMethodHelper* arr = nullptr;
    arr = script.DeclareMethod("function ArrDown(n: Integer): Integer",
                               [&](TObject*, TfsClassRef, std::string_view, Variant& p) {
                                   const int32_t n = p[0].ToInt();
                                   int32_t inner =
                                       n > 0 ? CallItem(arr, {Variant(n - 1)}).ToInt() : 0;
                                   return Variant(p[0].ToInt() * 10 + inner);
                               });
    // ArrDown(3) = 30 + ArrDown(2) = 30 + 20 + ArrDown(1) = 30 + 20 + 10 + 0 = 60; p[0] read after
    // the inner call must still be this call's 3.
    EXPECT_EQ(CallItem(arr, {Variant(int32_t(3))}).ToInt(), 30 + 20 + 10);
}

TEST_F(ScopeTest, ManyParametersUseSlotsOutsideTheFrame) {
    // Eleven parameters. The first ten, 1 to 10, sum to 55, which is also written into the var
    // parameter total, replacing its 11.
    TfsMethodHelper* sum = script.DeclareMethod(
        "function Sum(a, b, c, d, e, f, g, h, i, j: Integer; var total: Integer): Integer",
        [](TObject*, TfsClassRef, std::string_view, TfsCallFrame& c) {
            int32_t t = 0;
            for (int k = 0; k < 10; ++k) t += c.Param(k).ToInt();
            c.SetParam(10, Variant(t));
            return Variant(t);
        });
    std::vector<Variant> args;
    for (int32_t k = 1; k <= 11; ++k) args.push_back(Variant(k));
    EXPECT_EQ(CallItem(sum, args).ToInt(), 55);
    EXPECT_EQ(args[10].ToInt(), 55);
}

TEST_F(ScopeTest, HandlerErrorsPassThroughUnchanged) {
    // An array-style handler that throws a script error.
    script.DeclareMethod("function Boom: Integer",
                         [](TObject*, TfsClassRef, std::string_view, Variant&) -> Variant {
                             throw EScriptError("EDivByZero", "Division by zero");
                         });
    try {
        CallItem(script.Lookup("Boom"), {});
        FAIL();
    } catch (const EScriptError& e) {
        // The error's class name and message arrive as thrown, without being wrapped.
        EXPECT_EQ(e.className(), "EDivByZero");
        EXPECT_EQ(e.message(), "Division by zero");
    }
}

// ---- classes and members -------------------------------------------------------------------

struct ModelList : TObject {
    // Each test class gives its own static class info through ClassType, which the member calls
    // below use to check the instance's class.
    static const TClassInfo Info;
    const TClassInfo& ClassType() const noexcept override { return Info; }
    std::vector<std::string> items{"a", "b", "c"};
};
struct ModelSorted : ModelList {
    static const TClassInfo Info;
    const TClassInfo& ClassType() const noexcept override { return Info; }
};
struct ModelOther : TObject {
    static const TClassInfo Info;
    const TClassInfo& ClassType() const noexcept override { return Info; }
};
// TModelSorted derives from TModelList, which derives from TObject; TModelOther derives from
// TObject alone.
const TClassInfo ModelList::Info{"TModelList", &TObject::ClassInfo, {}};
const TClassInfo ModelSorted::Info{"TModelSorted", &ModelList::Info, {}};
const TClassInfo ModelOther::Info{"TModelOther", &TObject::ClassInfo, {}};
// The class references are the addresses of these infos.
const TfsClassRef kListClass = &ModelList::Info;
const TfsClassRef kSortedClass = &ModelSorted::Info;
const TfsClassRef kOtherClass = &ModelOther::Info;

TEST_F(ScopeTest, IndexedPropertiesGetAndSetThroughTheirHandlers) {
    TfsClassVariable* cls = script.DeclareClass(kListClass, "TObject");
    ASSERT_NE(cls, nullptr);
    std::vector<std::string> names;
    // Registers Items as the class's default property, with an Integer index and String values;
    // its prototype becomes "function Items(p0: Integer): String".
    TfsMethodHelper* items = cls->DeclareDefaultProperty(
        "Items", "Integer", "String",
        [&](TObject* inst, TfsClassRef ref, std::string_view name, TfsCallFrame& c) {
            names.emplace_back(name);
            EXPECT_EQ(ref, kListClass);
            auto* list = static_cast<ModelList*>(inst);
            // at() throws std::out_of_range for an index outside the three items.
            auto& slot = list->items.at(static_cast<size_t>(c.Param(0).ToInt()));
            // For a set, the new value sits one past the last parameter, at Param(ParamCount()).
            if (name == "ITEMS.SET") slot = c.Param(c.ParamCount()).ToStr();
            return Variant(slot);
        });
    EXPECT_EQ(cls->DefaultProperty, items);
    EXPECT_TRUE(items->IsIndexProperty());
    EXPECT_EQ(items->Prototype, "function Items(p0: Integer): String");

    ModelList list;
    // The object is passed as a handle Variant in ParentValue; the handler receives the object as
    // inst and kListClass as ref.
    Variant self = ObjectToVariant(&list);
    TfsArgSlots slots(1);
    slots.Data()[0] = Variant(int32_t(1));
    TfsCallFrame frame(items, slots.Data(), 1);
    frame.ParentValue = &self;
    EXPECT_EQ(items->ReadCall(frame).ToStr(), "b");
    // The write calls the handler as ITEMS.SET, which stores "B" at index 1; afterwards the
    // frame's ValueToSet is Null.
    items->WriteCall(frame, Variant("B"));
    EXPECT_EQ(list.items[1], "B");
    EXPECT_TRUE(frame.ValueToSet().IsNull());
    EXPECT_EQ(names, (std::vector<std::string>{"ITEMS.GET", "ITEMS.SET"}));

    // Array style: the value to set follows the parameters.
    std::vector<Variant> setArgs;
    // An empty ancestor name is accepted.
    TfsClassVariable* other = script.DeclareClass(kOtherClass, "");
    TfsMethodHelper* cells =
        other->DeclareIndexProperty("Cells", "Integer, Integer", "Variant", {});
    // Dropping the helper handler and setting an array handler makes the write use the array form.
    cells->OnHelperCall = nullptr;
    cells->OnParamsCall = [&](TObject*, TfsClassRef, std::string_view name, Variant& p) {
        EXPECT_EQ(name, "CELLS.SET");
        // The array holds the two indexes and then the value: 1, 2 and "v".
        for (int32_t i = 0; i < p.ArrayCount(); ++i) setArgs.push_back(p[i]);
        return Variant::Null();
    };
    Variant none = Variant::Null();
    TfsArgSlots two(2);
    two.Data()[0] = Variant(int32_t(1));
    two.Data()[1] = Variant(int32_t(2));
    TfsCallFrame f2(cells, two.Data(), 2);
    // The parent value is Null; this handler never uses an instance.
    f2.ParentValue = &none;
    cells->WriteCall(f2, Variant("v"));
    ASSERT_EQ(setArgs.size(), 3u);
    EXPECT_EQ(setArgs[2].ToStr(), "v");
}

TEST_F(ScopeTest, MemberCallsRefuseStaleHandlesAndOtherClasses) {
    TfsClassVariable* cls = script.DeclareClass(kListClass, "");
    int calls = 0;
    TfsMethodHelper* count =
        cls->DeclareMethod("function Count: Integer",
                           [&](TObject* inst, TfsClassRef, std::string_view, TfsCallFrame&) {
                               ++calls;
                               return Variant(int32_t(inst ? 3 : -1));
                           });
    // Calls Count on the instance given as self, through a frame with no parameters.
    auto callOn = [&](const Variant& self) {
        TfsArgSlots s(0);
        TfsCallFrame f(count, s.Data(), 0);
        f.ParentValue = &self;
        return count->ReadCall(f).ToInt();
    };
    // Declared outside the block, so the handle outlives the object it points at.
    Variant stale;
    {
        ModelList list;
        stale = ObjectToVariant(&list);
        EXPECT_EQ(callOn(stale), 3);
    }
    try {
        // Calling on a handle whose object has been destroyed throws EAccessViolation before the
        // handler runs.
        callOn(stale);
        FAIL();
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.className(), "EAccessViolation");
        EXPECT_NE(e.message().find("Invalid object reference"), std::string::npos);
    }
    ModelSorted derived;
    EXPECT_EQ(callOn(ObjectToVariant(&derived)), 3); // a descendant is accepted
    ModelOther other;
    try {
        // An object of an unrelated class throws EInvalidCast, also without reaching the handler.
        callOn(ObjectToVariant(&other));
        FAIL();
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.className(), "EInvalidCast");
    }
    EXPECT_EQ(callOn(Variant(int32_t(0))), -1); // nil: the handler decides
    // Three calls reached the handler: the live list, the descendant and nil. The two refused
    // calls did not.
    EXPECT_EQ(calls, 3);
}

TEST_F(ScopeTest, ClassesAnswerAncestryQuestions) {
    TfsClassVariable* list = script.DeclareClass(kListClass, "TObject");
    list->DeclareDefaultProperty("Items", "Integer", "String", {});
    TfsClassVariable* sorted = script.DeclareClass(kSortedClass, "TModelList");
    ASSERT_NE(sorted, nullptr);
    // Declaring a class a second time returns nullptr.
    EXPECT_EQ(script.DeclareClass(kListClass, "TObject"), nullptr);
    // The descendant inherits the default property, and FindMember searches the ancestors
    // case-insensitively.
    EXPECT_EQ(sorted->DefaultProperty, list->DefaultProperty);
    EXPECT_EQ(sorted->FindMember("items"), list->DefaultProperty);
    EXPECT_EQ(sorted->FindMember("Nope"), nullptr);
    EXPECT_EQ(script.LookupClass("tmodelsorted"), sorted);
    // LookupClass returns nullptr for a name that is a type but not a class.
    EXPECT_EQ(script.LookupClass("Integer"), nullptr);

    // The script is used through its TfsClassAncestry interface.
    const TfsClassAncestry& a = script;
    EXPECT_TRUE(a.IsRegisteredClass("TModelList"));
    EXPECT_FALSE(a.IsRegisteredClass("Integer"));
    EXPECT_TRUE(a.DescendsFrom("TModelSorted", "TModelList"));
    // A class counts as descending from itself, and the names match case-insensitively.
    EXPECT_TRUE(a.DescendsFrom("TModelSorted", "tmodelsorted"));
    EXPECT_FALSE(a.DescendsFrom("TModelList", "TModelSorted"));
    // An unknown class descends from nothing.
    EXPECT_FALSE(a.DescendsFrom("Unknown", "TModelList"));
}

TEST_F(ScopeTest, DeclareObjectGivesAHandleVariableOfTheObjectsClass) {
    ModelList list;
    // The variable's type name comes from the object's class info, and its value is an integer
    // handle that VariantToObject turns back into &list.
    script.DeclareObject("Items", &list);
    TfsCustomVariable* v = script.LookupLocal("Items");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->TypeName, "TModelList");
    EXPECT_EQ(v->Value.Kind(), varInteger);
    EXPECT_EQ(VariantToObject(v->Value, kListClass), &list);
}

TEST_F(ScopeTest, ConstructorPrototypeIsRewritten) {
    TfsClassVariable* cls = script.DeclareClass(kListClass, "");
    // A constructor prototype is rewritten as a function returning Constructor; the item gets
    // fvtConstructor and the class's reference.
    TfsMethodHelper* create = cls->DeclareConstructor("constructor Create(AOwner: TComponent)", {});
    EXPECT_EQ(create->Prototype, "function Create(AOwner: TComponent): Constructor");
    EXPECT_EQ(create->TypeCode, fvtConstructor);
    EXPECT_EQ(create->ClassRef, kListClass);
}

TEST_F(ScopeTest, ClassNameAsValueIsACastOrNull) {
    TfsClassVariable* cls = script.DeclareClass(kListClass, "");
    // Calling a class name with an argument casts it: Null stays Null and 77 gives 77.
    EXPECT_TRUE(CallItem(cls, {Variant::Null()}).IsNull());
    EXPECT_EQ(CallItem(cls, {Variant(int32_t(77))}).ToInt(), 77);
    // Without a frame, ReadValue takes the value from Param(0) and then clears it, so a second
    // read gives Null.
    cls->Param(0)->Value = Variant(int32_t(5));
    EXPECT_EQ(cls->ReadValue().ToInt(), 5);
    EXPECT_TRUE(cls->Param(0)->Value.IsNull());
    EXPECT_TRUE(cls->ReadValue().IsNull());
}

// ---- hooks and code lines --------------------------------------------------------------------

TEST_F(ScopeTest, ReportLineCallsTheNearestHandlerWithTheStartingScope) {
    std::vector<std::string> log;
    // Only global has a handler at first, so the report from script climbs to it with script as
    // the sender.
    global.OnRunLine = [&](TfsScript* sender, const std::string& unit, const std::string& pos) {
        log.push_back((sender == &script ? "script " : "other ") + unit + "@" + pos);
    };
    script.ReportLine("", "3:5");
    TfsScript inner;
    inner.Parent = &script;
    // Once script has its own handler, a report from inner stops there instead of at global, and
    // the sender is inner.
    script.OnRunLine = [&](TfsScript* sender, const std::string&, const std::string& pos) {
        log.push_back((sender == &inner ? "inner " : "? ") + pos);
    };
    inner.ReportLine("u", "4:1");
    EXPECT_EQ(log, (std::vector<std::string>{"script @3:5", "inner 4:1"}));
}

TEST_F(ScopeTest, RecordCodeLineKeepsSortedDistinctLinesPerUnit) {
    // Only the line before the colon is kept, once each and in numeric order: 10:3 and 10:8 give
    // one "10", and "9" sorts before "10" and "100" after.
    for (const char* pos : {"10:3", "9:1", "10:8", "2:1", "100:1"}) script.RecordCodeLine("", pos);
    // Unit names match case-insensitively, so LIB.PAS joins the unit first recorded as Lib.pas,
    // which keeps that spelling.
    script.RecordCodeLine("Lib.pas", "5:1");
    script.RecordCodeLine("LIB.PAS", "4:2");
    ASSERT_EQ(script.UnitLines().size(), 2u);
    EXPECT_EQ(script.UnitLines()[0].Lines, (std::vector<std::string>{"2", "9", "10", "100"}));
    EXPECT_EQ(script.UnitLines()[1].UnitName, "Lib.pas");
    EXPECT_EQ(script.UnitLines()[1].Lines, (std::vector<std::string>{"4", "5"}));
}

TEST_F(ScopeTest, RecordCodeLinesMergesWithTheLinesAUnitHasAlready) {
    // The first lines of a unit are taken as they come (sorted, once each); later ones are
    // merged in order, a line already there kept once, also after single lines.
    script.RecordCodeLines("", {3, 9, 10, 120});
    EXPECT_EQ(script.UnitLines()[0].Lines, (std::vector<std::string>{"3", "9", "10", "120"}));
    // The merge of {1, 9, 11, 99, 1000} into {3, 9, 10, 120} keeps 9 once and places each new line
    // in numeric order.
    script.RecordCodeLines("", {1, 9, 11, 99, 1000});
    // A single line, 100, goes in the same way; the later 100 from the next list is not added
    // twice.
    script.RecordCodeLine("", "100:4");
    script.RecordCodeLines("", {2, 100, 101});
    ASSERT_EQ(script.UnitLines().size(), 1u);
    EXPECT_EQ(script.UnitLines()[0].Lines,
              (std::vector<std::string>{"1", "2", "3", "9", "10", "11", "99", "100", "101", "120",
                                        "1000"}));
    // An empty list adds no entry for a new unit.
    script.RecordCodeLines("u", {});
    EXPECT_EQ(script.UnitLines().size(), 1u);
}

// ---- script procedures -----------------------------------------------------------------------

// Result := n * Fact(n - 1) (1 for n = 0); reads n again after the inner call.
struct FactStmt : TfsStatement {
    // A statement of the procedure's body that reads and writes the procedure's parameter and
    // result items.
    TfsProcVariable* proc;
    FactStmt(TfsProcVariable* p) : TfsStatement(p->Body(), TfsSourcePos::At(1, 1), ""), proc(p) {}
    void Perform() override {
        // The parameter item's Value holds the argument of the call currently running.
        const int32_t n = proc->Param(0)->Value.ToInt();
        // The base case stores 1 in Result, the procedure's linked item.
        if (n == 0) return proc->LinkedItem->WriteValue(Variant(int32_t(1)));
        std::vector<Variant> args{Variant(n - 1)};
        Variant inner = CallItem(proc, args);
        // n is read again after the inner call. Fact(5) only gives 5 * 24 = 120 if the outer
        // call's parameter was restored once the inner call returned.
        proc->LinkedItem->WriteValue(Variant(proc->Param(0)->Value.ToInt() * inner.ToInt()));
    }
};

TEST_F(ScopeTest, RecursiveProcedureCallsSeeTheirOwnValues) {
    // Adding a parameter also makes it visible in the body scope (found as "N"), and the body
    // holds Result as the linked item.
    auto* fact = new TfsProcVariable("Fact", fvtInt, "Integer", &script);
    fact->AddParam(new TfsParamItem("n", fvtInt, "Integer", false, false));
    fact->Body()->Statements->Add(new FactStmt(fact));
    script.AddItem("Fact", fact);
    EXPECT_EQ(fact->Body()->LookupLocal("N"), fact->Param(0));
    EXPECT_EQ(fact->Body()->LookupLocal("Result"), fact->LinkedItem);
    EXPECT_EQ(CallItem(fact, {Variant(int32_t(5))}).ToInt(), 120);
    // Once the call returns, the parameter still holds the outer call's 5, and the procedure is no
    // longer marked as executing.
    EXPECT_EQ(fact->Param(0)->Value.ToInt(), 5); // the outer call's values remain
    EXPECT_FALSE(fact->Executing);
}

// Bump(var x; depth): Bump(x, depth - 1) on its own parameter, then x := x + 1.
struct BumpStmt : TfsStatement {
    TfsProcVariable* proc;
    BumpStmt(TfsProcVariable* p) : TfsStatement(p->Body(), TfsSourcePos::At(1, 1), ""), proc(p) {}
    void Perform() override {
        // x is read through its parameter item, which the recursive call restores on return.
        TfsParamItem* x = proc->Param(0);
        const int32_t depth = proc->Param(1)->Value.ToInt();
        if (depth > 0) {
            // Passes x's current value and one less depth to the inner call.
            std::vector<Variant> args{x->Value, Variant(depth - 1)};
            CallItem(proc, args);
            x->Value = args[0]; // the evaluator's write-back into the argument
        }
        // The increment comes after the write-back. Bump(0, 3) traces 0 -> 1 at depth 0, then 2, 3
        // and finally 4 on the way out.
        x->Value = Variant(x->Value.ToInt() + 1);
    }
};

TEST_F(ScopeTest, VarParameterOfARecursiveCallSurvivesTheRestore) {
    // The call returns Null instead of a value, as the check below shows.
    auto* bump = new TfsProcVariable("Bump", fvtInt, "", &script, false);
    bump->AddParam(new TfsParamItem("x", fvtInt, "Integer", false, true));
    bump->AddParam(new TfsParamItem("depth", fvtInt, "Integer", false, false));
    bump->Body()->Statements->Add(new BumpStmt(bump));
    script.AddItem("Bump", bump);
    std::vector<Variant> args{Variant(int32_t(0)), Variant(int32_t(3))};
    EXPECT_TRUE(CallItem(bump, args).IsNull());
    // The var argument ends at 4, one increment per level from depth 3 down to 0.
    EXPECT_EQ(args[0].ToInt(), 4);
}

struct ForeverStmt : TfsStatement {
    TfsProcVariable* proc;
    ForeverStmt(TfsProcVariable* p)
        : TfsStatement(p->Body(), TfsSourcePos::At(1, 1), ""), proc(p) {}
    // Calls itself with 1 on every level, so recursion never ends unless the runtime stops it.
    void Perform() override {
        if (proc->Param(0)->Value.ToInt() == 0) return;
        CallItem(proc, {Variant(int32_t(1))});
    }
};

TEST_F(ScopeTest, RunawayRecursionStopsWithStackOverflow) {
    auto* p = new TfsProcVariable("Forever", fvtInt, "", &script, false);
    p->AddParam(new TfsParamItem("go", fvtInt, "Integer", false, false));
    p->Body()->Statements->Add(new ForeverStmt(p));
    script.AddItem("Forever", p);
    try {
        // The runtime stops the recursion with an EScriptError whose message is "Stack overflow".
        CallItem(p, {Variant(int32_t(1))});
        FAIL();
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.message(), "Stack overflow");
    }
    // After the error, Executing is cleared, and a call with 0 runs normally, so the depth count
    // went back down.
    EXPECT_FALSE(p->Executing);
    EXPECT_TRUE(CallItem(p, {Variant(int32_t(0))}).IsNull()); // depth count was unwound
}

struct FlagStmt : TfsStatement {
    int* runs;
    bool setBreak;
    FlagStmt(TfsScript* s, int* r, bool b)
        : TfsStatement(s, TfsSourcePos::At(1, 1), ""), runs(r), setBreak(b) {}
    // Counts its runs and may ask its program to stop the statement list.
    void Perform() override {
        ++*runs;
        if (setBreak) Program->BreakRequested = true;
    }
};

TEST(ScriptObject, IsAComponentWithDefaults) {
    TComponent form;
    // The form owns the script, finds it by name case-insensitively, and frees it.
    auto* s = new TfsScript(&form);
    s->SetName("fsScript1");
    EXPECT_EQ(form.FindComponent("FSSCRIPT1"), s);
    EXPECT_EQ(s->SyntaxType, "PascalScript");
    EXPECT_EQ(s->IncludePath, std::vector<std::string>{""});
    EXPECT_EQ(s->ItemCount(), 0);
    EXPECT_EQ(s->Statements->Count(), 0);
    EXPECT_EQ(s->Parent, nullptr);
    // The property is looked up by a lower-case name and set through RTTI.
    const TPropInfo* p = GetPropInfo(*s, "syntaxtype");
    ASSERT_NE(p, nullptr);
    SetStrProp(*s, *p, "JScript");
    EXPECT_EQ(s->SyntaxType, "JScript");
    EXPECT_EQ(s->ClassName(), "TfsScript");
} // the form frees the script

TEST(Execute, StatementListStopsAtAFlagAndExecuteClearsIt) {
    TfsScript s;
    int runs = 0;
    // Three statements, of which the second sets BreakRequested.
    s.Statements->Add(new FlagStmt(&s, &runs, false));
    s.Statements->Add(new FlagStmt(&s, &runs, true));
    s.Statements->Add(new FlagStmt(&s, &runs, false));
    s.Execute();
    // The third statement never ran; Execute clears the flag on return, is no longer running, and
    // marks the script as the main program.
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(s.BreakRequested);
    EXPECT_FALSE(s.IsRunning);
    EXPECT_TRUE(s.IsMainProgram);
}

TEST(Compile, WithoutAFrontEndTheLanguageIsNotFound) {
    TfsScript s;
    // Compile looks up the language by SyntaxType, and none is found under this name.
    s.SyntaxType = "Klingon";
    try {
        s.Compile();
        FAIL();
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.message(), "Language 'Klingon' not found");
    }
}

// ---- two threads, one global unit ----------------------------------------------------------

TEST(GlobalUnitThreads, TwoThreadsCallTheSameFunctionsAtOnce) {
    TfsScript* g = GlobalUnit();
    TfsCustomVariable* add = g->Lookup("ModelTestAdd");
    TfsCustomVariable* join = g->Lookup("ModelTestJoin");
    TfsCustomVariable* swap = g->Lookup("ModelTestSwap");
    TfsCustomVariable* last = g->Lookup("ModelTestLast");
    ASSERT_TRUE(add && join && swap && last);
    // Counts the mismatches from both threads.
    std::atomic<int> failures{0};
    // Each thread waits here until both have started, so their loops overlap.
    std::atomic<int> ready{0};
    auto worker = [&](int32_t id) {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        const std::string tag = "t" + std::to_string(id) + ":";
        for (int32_t k = 0; k < 20000; ++k) {
            // a differs between the threads (id * 1000000 + k), so one thread reading the other's
            // arguments would show as a failure.
            const int32_t a = id * 1000000 + k;
            if (CallItem(add, {Variant(a), Variant(k)}).ToInt() != a + k) ++failures;

            const std::string s = tag + std::to_string(k);
            if (CallItem(join, {Variant(s), Variant("!")}).ToStr() != s + "!") ++failures;

            // After the swap, the two var arguments are exchanged and the by-value count keeps k.
            std::vector<Variant> args{Variant(a), Variant(s), Variant(k)};
            CallItem(swap, args);
            if (args[0].ToStr() != s || args[1].ToInt() != a || args[2].ToInt() != k) ++failures;

            // Each thread writes and reads back its own value of the shared global variable.
            last->WriteValue(Variant(s));
            if (last->ReadValue().ToStr() != s) ++failures;
        }
    };
    std::thread t1(worker, 1), t2(worker, 2);
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
    // Each thread had its own value; this one never wrote it.
    EXPECT_EQ(last->ReadValue().ToStr(), "none");
}

} // namespace
} // namespace pt

namespace pt::test {
// Called by the test program's main after start-up, before the global unit exists.
void RegisterModelTestModule() {
    // Registers the test module before the global unit is created, which installs it there.
    RegisterModuleClass(ModuleClassOf<ModelTestModule>("ModelTestModule"));
}
} // namespace pt::test
