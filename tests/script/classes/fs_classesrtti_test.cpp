// The class module's classes from scripts where a test needs more than a script file: text
// files in a temporary folder, streams, the event adapters through a native class with events
// of every adapter type, and a generated script that calls every member of every class the
// module declares.
#include "script/classes/fs_classesrtti.h"

#include "common/StdCtrls.h"
#include "common/Streams.h"
#include "script/front/fs_iilparser.h"
#include "script/runtime/fs_iclasses.h"
#include "script/runtime/model_fixture.h"
#include "support/TempFolder.h"
#include "value/fs_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace pt {
namespace {

// Reads the whole file in binary mode, so CR LF pairs and a byte order mark come back exactly as
// stored on disk.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes in binary mode, so the bytes land on disk untranslated; an existing file is truncated
// first.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A scope with Print, the exception variables and Dir (a temporary folder) over the global
// unit, which holds the module's classes.
class ScriptClasses : public ::testing::Test {
protected:
    // Lookups chain script → system → global unit, so a script sees Print and Dir from system and
    // the module's classes from the global unit.
    ScriptClasses() {
        system.Parent = GlobalUnit();
        system.DeclareVariable("ExceptionClassName", "String", Variant(""));
        system.DeclareVariable("ExceptionMessage", "String", Variant(""));
        system.DeclareConst("Dir", "String", Variant(folder.Path()));
        system.DeclareMethod(
            "procedure Print(v: Variant)",
            TfsHelperCallEvent([this](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
                // Each Print call appends the loose string form of its one argument; the Null
                // result is what a procedure returns.
                out.push_back(f.Param(0).ToStrLoose());
                return Variant::Null();
            }));
        script.Parent = &system;
    }
    // Clears the output first, so Joined() reflects only this run's prints.
    void Run(const std::string& text) {
        out.clear();
        script.Lines = SplitLines(text);
        // On a compile failure ASSERT_TRUE returns from Run alone, so Execute is skipped while the
        // calling test goes on and fails on its own expectations.
        ASSERT_TRUE(script.Compile()) << script.ErrorLocation << " " << script.ErrorText;
        script.Execute();
    }
    // Ends every printed line with '|', so prints "a", "b" give "a|b|" and no prints give "".
    std::string Joined() const {
        std::string s;
        for (const auto& line : out) s += line + "|";
        return s;
    }
    test::TempFolder folder;
    TfsScript system;
    TfsScript script;
    std::vector<std::string> out;
};

TEST_F(ScriptClasses, TextFilesAreUtf8WithCrLfWrittenAndAnyLineBreakRead) {
    // The input starts with a UTF-8 byte order mark and mixes LF, CR LF, a lone CR and a last line
    // with no break, giving four lines.
    WriteFile(folder.Path() + "/in.txt", "\xEF\xBB\xBF"
                                         "caf\xC3\xA9\nb\r\nc\rd");
    Run("var sl: TStringList;\n"
        "begin\n"
        "  sl := TStringList.Create;\n"
        "  sl.LoadFromFile(Dir + '/in.txt');\n"
        "  Print(sl.Count); Print(sl[0]); Print(sl[3]);\n"
        "  sl.Add('\xC3\xBC');\n"
        "  sl.SaveToFile(Dir + '/out.txt');\n"
        "  sl.Free;\n"
        "end.");
    EXPECT_EQ(Joined(), "4|caf\xC3\xA9|d|");
    // The saved file has no byte order mark and ends every line, the last one too, with CR LF.
    EXPECT_EQ(ReadFile(folder.Path() + "/out.txt"), "caf\xC3\xA9\r\nb\r\nc\r\nd\r\n\xC3\xBC\r\n");
}

// Opening a missing file gives EFOpenError and creating a file in a missing folder gives
// EFCreateError; each message quotes the full path followed by the system's error text.
TEST_F(ScriptClasses, FilesThatCannotBeOpenedGiveTheFileErrors) {
    Run("var sl: TStringList;\n"
        "begin\n"
        "  sl := TStringList.Create;\n"
        "  try sl.LoadFromFile(Dir + '/missing.txt'); except\n"
        "    Print(ExceptionClassName); Print(ExceptionMessage); end;\n"
        "  try sl.SaveToFile(Dir + '/no/such/folder/x.txt'); except\n"
        "    Print(ExceptionClassName); Print(ExceptionMessage); end;\n"
        "  sl.Free;\n"
        "end.");
    EXPECT_EQ(Joined(), "EFOpenError|Cannot open file \"" + folder.Path() +
                            "/missing.txt\". No such file or directory|EFCreateError|"
                            "Cannot create file \"" +
                            folder.Path() + "/no/such/folder/x.txt\". No such file or directory|");
}

// A stream over a string, for the string lists' stream members without the stream classes.
class StringStream : public TStream {
public:
    // The whole stream content; Pos is the next byte to read or write.
    std::string Bytes;
    int64_t Pos = 0;
    int64_t Read(void* buffer, int64_t count) override {
        // Reads at most the bytes left after Pos, and never a negative count: with 14 bytes, Pos 5
        // and count 100, n is 9.
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, Bytes.size() - Pos));
        std::memcpy(buffer, Bytes.data() + Pos, static_cast<size_t>(n));
        Pos += n;
        return n;
    }
    int64_t Write(const void* buffer, int64_t count) override {
        // Overwrites count bytes from Pos and lengthens the string when the write runs past its
        // end.
        Bytes.replace(static_cast<size_t>(Pos), static_cast<size_t>(count),
                      static_cast<const char*>(buffer), static_cast<size_t>(count));
        Pos += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        // Origin picks the base (0, Pos or the size) and offset is added without clamping; the new
        // position is returned.
        const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                             : origin == TSeekOrigin::soCurrent ? Pos
                                                                : int64_t(Bytes.size());
        return Pos = base + offset;
    }
};

TEST(StringListStreams, ReadFromThePositionToTheEndAndWriteAtThePosition) {
    StringStream s;
    // Pos 5 skips "skip|", so loading starts at "one".
    s.Bytes = "skip|one\ntwo\r\n";
    s.Pos = 5;
    TStringList sl;
    sl.LoadFromStream(s);
    EXPECT_EQ(sl.CommaText(), "one,two");
    // Loading reads to the end of the 14 bytes and leaves the position there.
    EXPECT_EQ(s.Pos, 14);
    s.Pos = 4;
    // Writing at 4 overwrites from the '|' onwards: the 10 bytes "one\r\ntwo\r\n" replace bytes 4
    // to 13, so the size stays 14.
    sl.SaveToStream(s);
    EXPECT_EQ(s.Bytes, "skipone\r\ntwo\r\n");
}

// ---- events ------------------------------------------------------------------------------------

// A control with one event of every adapter type.
class TTestControl : public TComponent {
    PT_PUBLISHED_CLASS;

public:
    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TCanResizeEvent OnCanResize;
};

// Each event is published as a method property under its own name, which is how the script side
// finds it by name.
constinit const TPropInfo TTestControl::PublishedProps[] = {
    Published<tkMethod, &TTestControl::OnClick>("OnClick"),
    Published<tkMethod, &TTestControl::OnMouseDown>("OnMouseDown"),
    Published<tkMethod, &TTestControl::OnMouseMove>("OnMouseMove"),
    Published<tkMethod, &TTestControl::OnKeyDown>("OnKeyDown"),
    Published<tkMethod, &TTestControl::OnKeyPress>("OnKeyPress"),
    Published<tkMethod, &TTestControl::OnClose>("OnClose"),
    Published<tkMethod, &TTestControl::OnCloseQuery>("OnCloseQuery"),
    Published<tkMethod, &TTestControl::OnCanResize>("OnCanResize"),
};
// Registers the control under TComponent's class info, with the eight published events above.
constinit const TClassInfo TTestControl::ClassInfo{"TTestControl", &TComponent::ClassInfo,
                                                   TTestControl::PublishedProps};

class EventAdapters : public ScriptClasses {
protected:
    EventAdapters() {
        // The class is declared with TComponent as its script parent, and each DeclareEvent ties a
        // published event to the adapter class that turns its native arguments into script ones.
        TfsClassVariable* c = system.DeclareClass(&TTestControl::ClassInfo, "TComponent");
        c->DeclareEvent("OnClick", &TfsNotifyEvent::Class);
        c->DeclareEvent("OnMouseDown", &TfsMouseEvent::Class);
        c->DeclareEvent("OnMouseMove", &TfsMouseMoveEvent::Class);
        c->DeclareEvent("OnKeyDown", &TfsKeyEvent::Class);
        c->DeclareEvent("OnKeyPress", &TfsKeyPressEvent::Class);
        c->DeclareEvent("OnClose", &TfsCloseEvent::Class);
        c->DeclareEvent("OnCloseQuery", &TfsCloseQueryEvent::Class);
        c->DeclareEvent("OnCanResize", &TfsCanResizeEvent::Class);
        // Fires OnKeyPress from a script, so that a handler can fire its own event.
        c->DeclareMethod("function Press(const Key: String): String",
                         [](TObject* self, TfsClassRef, std::string_view, TfsCallFrame& f) {
                             auto& ctl = *static_cast<TTestControl*>(self);
                             // Only the first character of the script string is used as the key.
                             char key = f.Param(0).ToStr()[0];
                             if (ctl.OnKeyPress) ctl.OnKeyPress(&ctl, key);
                             // Returns the key after the handler has run, so a change made through
                             // the handler's var parameter shows in the result.
                             return Variant(std::string(1, key));
                         });
        // Exposes this fixture's control to scripts as Ctl.
        system.DeclareObject("Ctl", &ctl);
    }
    TTestControl ctl;
};

// Handlers are attached by assigning procedure names as strings; the native calls below then run
// the script procedures through the adapters.
TEST_F(EventAdapters, ArgumentsReachTheProcedureAndVarArgumentsComeBack) {
    Run("procedure Click(Sender: TObject); begin Print('click ' + Sender.ClassName); end;\n"
        "procedure Down(Sender: TObject; Button, Shift, X, Y: Integer);\n"
        "begin Print(IntToStr(Button) + ' ' + IntToStr(Shift) + ' ' + IntToStr(X) + ',' +\n"
        "  IntToStr(Y)); end;\n"
        "procedure Move(Sender: TObject; Shift, X, Y: Integer);\n"
        "begin Print(IntToStr(Shift) + ' ' + IntToStr(X) + ',' + IntToStr(Y)); end;\n"
        "procedure KeyDown(Sender: TObject; var Key: Integer; Shift: Integer);\n"
        "begin Key := Key + Shift; end;\n"
        "procedure KeyPress(Sender: TObject; var Key: String);\n"
        "begin Key := UpperCase(Key); end;\n"
        "procedure Close(Sender: TObject; var Action: Integer); begin Action := 2; end;\n"
        "procedure CloseQuery(Sender: TObject; var CanClose: Boolean);\n"
        "begin CanClose := False; end;\n"
        "procedure CanResize(Sender: TObject; var W, H: Integer; var Resize: Boolean);\n"
        "begin W := W * 2; H := 7; Resize := not Resize; end;\n"
        "begin\n"
        "  Ctl.OnClick := 'Click'; Ctl.OnMouseDown := 'Down'; Ctl.OnMouseMove := 'Move';\n"
        "  Ctl.OnKeyDown := 'KeyDown'; Ctl.OnKeyPress := 'KeyPress'; Ctl.OnClose := 'Close';\n"
        "  Ctl.OnCloseQuery := 'CloseQuery'; Ctl.OnCanResize := 'CanResize';\n"
        "end.");
    ctl.OnClick(&ctl);
    // mbRight reaches the script as 1, as the expected "1 5 10,20" shows.
    ctl.OnMouseDown(&ctl, mbRight, 5, 10, 20);
    ctl.OnMouseMove(&ctl, 1, -3, 4);
    EXPECT_EQ(Joined(), "click TTestControl|1 5 10,20|1 -3,4|");
    uint16_t key = 40;
    // KeyDown adds Shift to Key, so 40 + 2 comes back as 42.
    ctl.OnKeyDown(&ctl, key, 2);
    EXPECT_EQ(key, 42);
    char press = 'q';
    ctl.OnKeyPress(&ctl, press);
    EXPECT_EQ(press, 'Q');
    TCloseAction action = caHide;
    // The script sets Action to 2, which comes back as caFree.
    ctl.OnClose(&ctl, action);
    EXPECT_EQ(action, caFree);
    bool canClose = true;
    ctl.OnCloseQuery(&ctl, canClose);
    EXPECT_FALSE(canClose);
    int32_t w = 10, h = 5;
    bool resize = false;
    // W doubles from 10 to 20, H is set to 7, and Resize flips from false to true.
    ctl.OnCanResize(&ctl, w, h, resize);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 7);
    EXPECT_TRUE(resize);
}

TEST_F(EventAdapters, AnEventFiredFromItsOwnHandlerDoesNothing) {
    // Outer Press('k') runs KeyPress once. Inside it, Press('a') fires the same event again, which
    // is skipped, so it returns 'a' unchanged. The handler then sets Key to 'x', which the outer
    // call returns.
    Run("var calls: Integer;\n"
        "procedure KeyPress(Sender: TObject; var Key: String);\n"
        "begin\n"
        "  calls := calls + 1;\n"
        "  Print('inner ' + Ctl.Press('a'));\n" // fires again: not called, key unchanged
        "  Key := 'x';\n"
        "end;\n"
        "begin\n"
        "  Ctl.OnKeyPress := 'KeyPress';\n"
        "  Print('outer ' + Ctl.Press('k'));\n"
        "  Print(calls);\n"
        "end.");
    EXPECT_EQ(Joined(), "inner a|outer x|1|");
}

// Assigning a procedure whose parameter count differs from the event's raises an exception naming
// the procedure, the required count and the event.
TEST_F(EventAdapters, AProcedureWithAnotherParameterCountIsRefused) {
    Run("procedure P(Sender: TObject); begin end;\n"
        "begin try Ctl.OnCanResize := 'P'; except Print(ExceptionMessage); end; end.");
    EXPECT_EQ(Joined(), "Event handler P must have 4 parameter(s) for OnCanResize|");
}

// ---- every member ------------------------------------------------------------------------------

// How the generated script gets an object of each class (abstract classes through a
// descendant). A class the module declares without an entry here fails the test.
const std::map<std::string, std::string> kMakeObject = {
    {"TObject", "TObject.Create"},
    {"TPersistent", "TStringList.Create"},
    {"TCollectionItem", ""},
    {"TCollection", "TCollection.Create"},
    {"TList", "TList.Create"},
    {"TStrings", "TStringList.Create"},
    {"TStringList", "TStringList.Create"},
    {"TStream", "TMemoryStream.Create"},
    {"TFileStream", "TFileStream.Create(Dir + '/every.bin', fmCreate)"},
    {"TMemoryStream", "TMemoryStream.Create"},
    {"TComponent", "TComponent.Create(nil)"},
    {"TfsXMLItem", "TfsXMLItem.Create"},
    {"TfsXMLDocument", "TfsXMLDocument.Create"},
};

// An argument or assigned value of a type: a live object for the classes members take, text
// that also works as a file name in the temporary folder.
std::string ValueOf(const TfsScript& scope, TfsVarType code, const std::string& typeName) {
    switch (code) {
    case fvtString:
    case fvtChar:
    case fvtVariant:
        // Every text-like parameter gets the same path inside the temporary folder, so members
        // that take file names stay in that folder.
        return "Dir + '/every.txt'";
    case fvtBool:
        return "False";
    case fvtFloat:
        return "0.5";
    case fvtClass: {
        // nil until the class that makes the object is declared.
        auto it = kMakeObject.find(typeName);
        // A class missing from the table, one with an empty entry, and TFileStream always give
        // nil.
        if (it == kMakeObject.end() || it->second.empty() || typeName == "TFileStream")
            return "nil";
        // The class name is the text before the first '.', e.g. "TFileStream" from
        // "TFileStream.Create(...)"; an object is made only when that class can be looked up from
        // the given scope.
        const std::string maker = it->second.substr(0, it->second.find('.'));
        return scope.LookupClass(maker) ? it->second : "nil";
    }
    default:
        return "1";
    }
}

std::string ArgumentsOf(const TfsScript& scope, const TfsCustomVariable& m) {
    std::string args;
    // A by-reference parameter needs a variable, so it gets vi when it is an integer and vs
    // otherwise. Example: (Index: Integer; const S: String) gives "(1, Dir + '/every.txt')".
    for (int i = 0; i < m.ParamCount(); ++i) {
        const TfsParamItem& p = *m.Param(i);
        if (i) args += ", ";
        if (p.ByReference)
            args += p.TypeCode == fvtInt ? "vi" : "vs";
        else
            args += ValueOf(scope, p.TypeCode, p.TypeName);
    }
    // No parameters gives "", so a member with none is called without parentheses.
    return args.empty() ? args : "(" + args + ")";
}

std::string IndexOf(const TfsScript& scope, const TfsCustomVariable& m) {
    std::string args = ArgumentsOf(scope, m);
    // Swaps the parentheses for brackets: "(1)" becomes "[1]".
    return "[" + args.substr(1, args.size() - 2) + "]";
}

struct Reached {
    int calls = 0;
    int unknown = 0; // calls that the handler did not recognise (the 0 of unknown names)
};

TEST(ClassModule, AGeneratedScriptReachesEveryMemberOfEveryClass) {
    test::TempFolder folder;
    TfsScript types;
    // Scopes chain types → module → system → script; the loop below walks only the module's own
    // items.
    test::DeclareBasicTypes(types);
    types.DeclareType("Word", fvtInt);
    types.DeclareType("Longint", fvtInt);
    types.DeclareConst("nil", "Variant", Variant::Byte(0));
    TfsScript module;
    module.Parent = &types;
    TFunctions declarations(&module);
    TfsScript system;
    system.Parent = &module;
    system.DeclareConst("Dir", "String", Variant(folder.Path()));
    std::map<std::string, Reached> reached;

    // Every handler of the module's members reports what it was called with.
    auto tally = [&reached](const std::string& key, const Variant& result) {
        Reached& r = reached[key];
        ++r.calls;
        if (result.Kind() == varByte) ++r.unknown;
    };
    std::ostringstream decl, body;
    int classes = 0;
    for (int i = 0; i < module.ItemCount(); ++i) {
        auto* cls = dynamic_cast<TfsClassVariable*>(module.ItemAt(i));
        // Items of the module that are not classes are skipped.
        if (!cls) continue;
        ++classes;
        const std::string cn = cls->Name();
        ASSERT_TRUE(kMakeObject.count(cn)) << "no way to make an object of " << cn;
        const std::string make = kMakeObject.at(cn);
        // One script variable per class, e.g. oTStringList, declared in the var section.
        const std::string r = "o" + cn;
        decl << "  " << r << ": " << cn << ";\n";
        for (int m = 0; m < cls->Members.Count(); ++m) {
            auto* member = static_cast<TfsCustomVariable*>(cls->Members.At(m));
            const std::string key = cn + "." + member->Name();
            ASSERT_FALSE(make.empty()) << key << " has no object to run on";
            // A fresh object is made before each member's statements, so a member that frees or
            // changes the object does not affect later ones.
            body << "  " << r << " := " << make << ";\n";
            if (auto* h = dynamic_cast<TfsMethodHelper*>(member)) {
                ASSERT_TRUE(h->OnHelperCall) << key;
                // Wraps the handler so each call is tallied. A throwing handler is tallied with
                // Null, which counts as a call and not as unknown, and the exception is rethrown
                // for the script's try/except.
                h->OnHelperCall = [key, tally, inner = h->OnHelperCall](TObject* o, TfsClassRef c,
                                                                        std::string_view n,
                                                                        TfsCallFrame& f) {
                    Variant v;
                    try {
                        v = inner(o, c, n, f);
                    } catch (...) {
                        tally(key, Variant::Null()); // the handler knew the member
                        throw;
                    }
                    tally(key, v);
                    return v;
                };
                // Registering the key up front makes a member that is never called show up with
                // zero calls at the end.
                reached[key];
                const std::string call = r + "." + member->Name();
                // Constructors are called on the class name and not on the object variable.
                if (h->TypeCode == fvtConstructor)
                    body << "  try v := " << cn << "." << member->Name() << ArgumentsOf(module, *h)
                         << "; except end;\n";
                else if (h->IsIndexProperty()) {
                    body << "  try v := " << call << IndexOf(module, *h) << "; except end;\n";
                    // A writable index property also gets a write statement, assigning a value of
                    // the property's own type.
                    if (!h->ReadOnly) {
                        reached[key + ":set"];
                        body << "  try " << call << IndexOf(module, *h)
                             << " := " << ValueOf(module, h->TypeCode, h->TypeName)
                             << "; except end;\n";
                    }
                } else {
                    body << "  try " << call << ArgumentsOf(module, *h) << "; except end;\n";
                }
                if (h->IsIndexProperty() && !h->ReadOnly) {
                    // Writes come through the same handler under ".SET".
                    h->OnHelperCall =
                        [key, tally, inner = h->OnHelperCall](TObject* o, TfsClassRef c,
                                                              std::string_view n, TfsCallFrame& f) {
                            if (n.ends_with(".SET")) tally(key + ":set", Variant::Null());
                            return inner(o, c, n, f);
                        };
                }
            } else if (auto* p = dynamic_cast<TfsPropertyHelper*>(member)) {
                // Published properties get no statements beyond the object creation above.
                if (p->IsPublished) continue; // served by the published-property table
                ASSERT_TRUE(p->OnGetValue) << key;
                p->OnGetValue = [key, tally, inner = p->OnGetValue](TObject* o, TfsClassRef c,
                                                                    std::string_view n) {
                    Variant v = inner(o, c, n);
                    tally(key, v);
                    return v;
                };
                reached[key];
                body << "  try v := " << r << "." << member->Name() << "; except end;\n";
                if (!p->ReadOnly) {
                    // The setter runs first, so a throwing setter is not tallied under ":set".
                    p->OnSetValue = [key, tally, inner = p->OnSetValue](TObject* o, TfsClassRef c,
                                                                        std::string_view n,
                                                                        const Variant& v) {
                        inner(o, c, n, v);
                        tally(key + ":set", Variant::Null());
                    };
                    reached[key + ":set"];
                    body << "  try " << r << "." << member->Name()
                         << " := " << ValueOf(module, p->TypeCode, p->TypeName)
                         << "; except end;\n";
                }
            }
        }
    }
    // At least eight classes must come from the module.
    EXPECT_GE(classes, 8);
    // Each generated statement sits in its own try/except, so one failing member does not stop the
    // ones after it.
    const std::string text =
        "var v: Variant; vs: String; vi: Integer;\n" + decl.str() + "begin\n" + body.str() + "end.";
    TfsScript script;
    script.Parent = &system;
    script.Lines = SplitLines(text);
    // On a compile failure the whole generated text is printed, so the failing statement can be
    // found.
    ASSERT_TRUE(script.Compile()) << script.ErrorLocation << " " << script.ErrorText << "\n"
                                  << text;
    script.Execute();
    // Every registered member must have been called at least once, and at least one of its calls
    // must have returned something other than varByte.
    for (const auto& [key, r] : reached) {
        EXPECT_GT(r.calls, 0) << key << " was not reached";
        EXPECT_LT(r.unknown, r.calls) << key << " is not served by its handler";
    }
}

} // namespace
} // namespace pt
