// The catalogue of a scope against hand-written trees.
#include "script/runtime/fs_catalogue.h"

#include "script/front/fs_xml.h"
#include "script/runtime/fs_iclasses.h"
#include "script/runtime/model_fixture.h"
#include "support/ScriptTestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pt {
namespace {

// The tree as indented XML, without the header and with LF line ends.
std::string Tree(TfsXMLDocument& doc) {
    // Renaming the root changes the document itself, so the expected strings can open with the
    // catalogue tag.
    doc.Root()->Name = "catalogue";
    doc.Indented = true;
    std::string s = doc.SaveToString();
    std::erase(s, '\r');
    return s.substr(s.find('\n') + 1);
}

// Handler for every declaration here; the tests only read the catalogue and never call it.
Variant Nothing(TObject*, TfsClassRef, std::string_view, TfsCallFrame&) {
    return Variant();
}

// types holds the basic types so that scope can resolve names such as Integer; the expected trees
// show only scope's own items, not its parent's.
class CatalogueTest : public ::testing::Test {
protected:
    CatalogueTest() {
        test::DeclareBasicTypes(types);
        scope.Parent = &types;
    }
    TfsScript types;
    TfsScript scope;
    TfsXMLDocument doc;
};

// Methods declared without a category go under an element with an empty name and text, sorted by
// name (Discard before GetVariable).
TEST_F(CatalogueTest, HostFunctionsOnlyGoUnderAnUnnamedCategory) {
    scope.DeclareMethod("function GetVariable(const Name: String): Variant", Nothing);
    scope.DeclareMethod("procedure Discard", Nothing);
    // With false all five sections are built, even the ones left empty.
    BuildCatalogue(scope, *doc.Root(), false);
    EXPECT_EQ(Tree(doc), R"xml(<catalogue>
  <Functions>
    < text="">
      <item text="procedure Discard" description="Discard"/>
      <item text="function GetVariable(const Name: String): Variant" description="GetVariable"/>
    </>
  </Functions>
  <Classes/>
  <Types/>
  <Variables/>
  <Constants/>
</catalogue>
)xml");
}

TEST_F(CatalogueTest, EveryKindOfItemInItsPlace) {
    scope.DeclareMethod("function Twice(X: Integer): Integer", Nothing, "Maths", "Doubles \"X\"");
    scope.DeclareMethod("function Half(X: Double): Double", Nothing, "Maths");
    scope.DeclareMethod("procedure Beep", Nothing, "Misc");
    scope.DeclareEnum("TColour", "clRed, clBlue");
    scope.DeclareConst("Limit", "Integer", Variant(int32_t(10)));
    scope.DeclareConst("Greeting", "String", Variant("hi"));
    scope.DeclareVariable("Counter", "Double", Variant(1.5));
    TfsClassVariable* base = scope.DeclareClass(&TComponent::ClassInfo, "TPersistent");
    base->DeclareConstructor("constructor Create(AOwner: TComponent)", Nothing);
    base->DeclareProperty("Owner", "TComponent", {});
    base->DeclareDefaultProperty("Components", "Integer", "TComponent", Nothing, true);
    base->DeclareIndexProperty("Cells", "Integer, String", "Variant", Nothing);
    base->DeclareEvent("OnChange", &TfsNotifyEvent::Class);
    // Categories follow the first function of each in name order: Beep (Misc) precedes Half and
    // Twice (Maths), so Misc comes first although it was declared last. Enum values are sorted, a
    // Double variable shows as Extended, and index parameters are named p0, p1.
    BuildCatalogue(scope, *doc.Root(), false);
    // Items in table order (sorted by name); published properties of TComponent (Name, Tag)
    // come first among its members; quotes in texts are not escaped.
    EXPECT_EQ(Tree(doc), R"xml(<catalogue>
  <Functions>
    <Misc text="Misc">
      <item text="procedure Beep" description="Beep"/>
    </Misc>
    <Maths text="Maths">
      <item text="function Half(X: Double): Double" description="Half"/>
      <item text="function Twice(X: Integer): Integer" description="Doubles "X""/>
    </Maths>
  </Functions>
  <Classes>
    <item text="TComponent = class(TPersistent)">
      <item text="property Name: String"/>
      <item text="property Tag: Integer"/>
      <item text="function Create(AOwner: TComponent): Constructor"/>
      <item text="property Owner: TComponent"/>
      <item text="index property Components(p0: Integer): TComponent"/>
      <item text="index property Cells(p0: Integer; p1: String): Variant"/>
      <item text="event OnChange"/>
    </item>
  </Classes>
  <Types>
    <item text="TColour: (clBlue,clRed)"/>
  </Types>
  <Variables>
    <item text="Counter: Extended"/>
  </Variables>
  <Constants>
    <item text="Greeting: String = hi"/>
    <item text="Limit: Integer = 10"/>
  </Constants>
</catalogue>
)xml");
}

// The test classes give four classes, and TTestThing sorts last among them.
TEST_F(CatalogueTest, PublishedPropertiesMapToScriptTypes) {
    test::DeclareTestClasses(scope);
    BuildCatalogue(scope, *doc.Root(), false);
    TfsXMLItem* classes = doc.Root()->FindItem("Classes");
    ASSERT_EQ(classes->Count(), 4);
    TfsXMLItem* thing = classes->Items(3); // by name: TTestThing is last
    EXPECT_EQ(thing->Prop("text"), "TTestThing = class()");
    std::vector<std::string> members;
    for (int i = 0; i < thing->Count(); ++i) members.push_back(thing->Items(i)->Prop("text"));
    // Published first, in table order, event properties left to DeclareEvent.
    const std::vector<std::string> published = {
        "property Count: Integer",    "property Caption: String", "property Ratio: Extended",
        "property Letter: Char",      "property Flag: Boolean",   "property Mode: TTestMode",
        "property Kinds: TTestKinds", "property Big: Integer",    "property Data: Variant",
        "property Buddy: TTestThing",
    };
    ASSERT_GE(members.size(), published.size());
    EXPECT_EQ(std::vector<std::string>(members.begin(), members.begin() + published.size()),
              published);
    // The published OnChange property is not listed as a property, so DeclareEvent's entry is its
    // only one.
    EXPECT_EQ(std::count(members.begin(), members.end(), "event OnChange"), 1);
    // A descendant lists its own published properties, inherited ones included.
    TfsXMLItem* child = classes->Items(0);
    EXPECT_EQ(child->Prop("text"), "TTestChild = class(TTestThing)");
    // The child's own entries come last: its published Extra, then its method ChildOnly.
    EXPECT_EQ(child->Items(child->Count() - 2)->Prop("text"), "property Extra: Integer");
    EXPECT_EQ(child->Items(child->Count() - 1)->Prop("text"), "function ChildOnly: Integer");
    EXPECT_EQ(doc.Root()->FindItem("Types")->Count(), 2);
}

// With true only functions are listed, yet the other four sections still appear, empty.
TEST_F(CatalogueTest, FunctionsOnlySkipsTheRestAndCallsMergeIntoOneRoot) {
    scope.DeclareMethod("function A: Integer", Nothing, "X");
    scope.DeclareConst("K", "Integer", Variant(int32_t(1)));
    TfsScript second;
    second.Parent = &types;
    second.DeclareMethod("function B: Integer", Nothing, "X");
    second.DeclareVariable("V", "Integer", Variant(int32_t(1)));
    // Children that are there already are found whatever their letter case.
    doc.Root()->Add()->Name = "functions";
    BuildCatalogue(scope, *doc.Root(), true);
    // The second scope's B joins the X category built by the first call, not a second X element.
    BuildCatalogue(second, *doc.Root(), true);
    EXPECT_EQ(Tree(doc), R"xml(<catalogue>
  <functions>
    <X text="X">
      <item text="function A: Integer" description="A"/>
      <item text="function B: Integer" description="B"/>
    </X>
  </functions>
  <Classes/>
  <Types/>
  <Variables/>
  <Constants/>
</catalogue>
)xml");
}

// The global unit: the documented top level, every registered function under a category.
TEST(GlobalCatalogueTest, HasTheTopLevelAndEveryFunction) {
    TfsXMLDocument doc;
    BuildCatalogue(*GlobalUnit(), *doc.Root(), false);
    TfsXMLItem* root = doc.Root();
    // The five sections always appear in this fixed order.
    ASSERT_EQ(root->Count(), 5);
    const char* top[] = {"Functions", "Classes", "Types", "Variables", "Constants"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(root->Items(i)->Name, top[i]);
    int registered = 0, classes = 0;
    // Counts the function helpers and the classes among the global unit's own items.
    for (int i = 0; i < GlobalUnit()->ItemCount(); ++i) {
        TfsItem* item = GlobalUnit()->ItemAt(i);
        registered += dynamic_cast<TfsMethodHelper*>(item) != nullptr;
        classes += dynamic_cast<TfsClassVariable*>(item) != nullptr;
    }
    int listed = 0;
    TfsXMLItem* functions = root->Items(0);
    // Sums the items of every category, the unnamed one included.
    for (int i = 0; i < functions->Count(); ++i) listed += functions->Items(i)->Count();
    EXPECT_GT(registered, 50);
    // The totals must match, so each registered function is listed under some category.
    EXPECT_EQ(listed, registered);
    EXPECT_EQ(root->Items(1)->Count(), classes);
}

} // namespace
} // namespace pt
