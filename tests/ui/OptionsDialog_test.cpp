// The options dialog's presenter driven through a recording view, without any display: opening
// from the stored configuration, the editor and language rules, Check, OK, closing, Load and
// Save, the function tree and its menu; and the module's dialog handler without a display.
#include <gtest/gtest.h>

#include "plugin/noxPluginEntry.h"
#include "plugin/noxPluginRegistry.h"
#include "processing/PluginDM.h"
#include "support/TempFolder.h"
#include "ui/OptionsDialog.h"

#include <cstdlib>
#include <fstream>

using namespace pt;
using namespace pt::ui;

namespace {

using ListPtr = std::unique_ptr<TnoxParamsList, TnoxParamsListDeleter>;

// A host window whose sends fail: every log line waits in the module's list.
NoxMessageWindow g_hungWindow = [] {
    // Value-initialised, so every member not set below is null or zero; post answers 1 and send 0
    // on every call.
    NoxMessageWindow w{};
    w.magic = NOX_MESSAGE_WINDOW_MAGIC;
    w.post = [](NoxMessageWindow*, uint32_t, uintptr_t, intptr_t) -> int { return 1; };
    w.send = [](NoxMessageWindow*, uint32_t, uintptr_t, intptr_t, uint32_t, intptr_t*) -> int {
        return 0;
    };
    return w;
}();

// Records what the presenter asks of the view; file dialogs answer `pick`.
struct RecordingView : IOptionsDialogView {
    // Each setter overwrites its field, except InsertAtCaret, which appends so repeated inserts
    // add up; the counters count calls.
    std::string text, hint, status, clipboard, inserted, warningTitle, warningText;
    int highlighting = -1, caretLine = 0, caretColumn = 0, warnings = 0, focus = 0, picks = 0;
    bool enabled = false;
    std::string pick; // empty: the user cancels
    TFileDialogRequest lastRequest;

    void SetScriptText(const std::string& t) override { text = t; }
    void SetHighlighting(int i) override { highlighting = i; }
    void SetLanguageHint(const std::string& h) override { hint = h; }
    void SetSaveCheckEnabled(bool e) override { enabled = e; }
    void SetStatusText(const std::string& s) override { status = s; }
    void SetCaret(int l, int c) override { caretLine = l, caretColumn = c; }
    void FocusEditor() override { ++focus; }
    void InsertAtCaret(const std::string& t) override { inserted += t; }
    void SetClipboardText(const std::string& t) override { clipboard = t; }
    void ShowWarning(const std::string& title, const std::string& t) override {
        ++warnings, warningTitle = title, warningText = t;
    }
    // Keeps a copy of the request for the checks and answers the path in pick; false with an empty
    // pick.
    bool PickFile(bool, TFileDialogRequest& request, std::string& path) override {
        ++picks;
        lastRequest = request;
        path = pick;
        return !pick.empty();
    }
};

class OptionsDialogTest : public ::testing::Test {
protected:
    // Set before any LOAD, since Loaded casts every object it finds to TaPlugin.
    void SetUp() override { SetPluginClass(&CreateTaPlugin); }
    // Releases every object the test loaded, with the release flag, through the same entry point.
    void TearDown() override {
        for (uint32_t id : ids_) {
            TPluginCallRec r = Rec(id);
            r.ReleaseFlag = PT_RELEASE_FLAG;
            entry::ExecutePluginCommand(&r);
        }
    }
    // Value-initialised, so every field but signature, id and params is zero.
    static TPluginCallRec Rec(uint32_t id, PtParamsList* params = nullptr) {
        TPluginCallRec r{};
        r.Signature = PT_CALL_SIGNATURE;
        r.InstanceId = id;
        r.Params = params;
        return r;
    }
    // A loaded module object over the test's INI file (section prefix P).
    TaPlugin& Loaded(const std::string& iniText = {}, const char* registryPath = "Software\\T") {
        // An empty text leaves the INI as it is, or absent.
        if (!iniText.empty()) test::TempFolder::Write(ini, iniText);
        // Static across all tests, so ids never repeat in the process: the first is 91001.
        static uint32_t next = 91000;
        const uint32_t id = ++next;
        ids_.push_back(id);
        ListPtr p(TnoxParamsList::Create());
        p->Add("COMMAND", WideValue("LOAD"));
        p->Add("INISectionPrefix", WideValue("P"));
        p->Add("RegistryPath", WideValue(registryPath));
        p->Add("INI-FILE", WideValue(ini));
        // The hung window's address travels as a 64-bit integer.
        p->Add("MessagesProcessorHandle",
               Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(&g_hungWindow))));
        TPluginCallRec r = Rec(id, p.get());
        EXPECT_EQ(entry::ExecutePluginCommand(&r), 0);
        // The object is found by the id it was just loaded under.
        return *dynamic_cast<TaPlugin*>(PluginRegistry()->Find(id).get());
    }
    std::string IniText() const {
        std::ifstream in(ini, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Declared before ini, which needs it in its initializer: members start in declaration order.
    test::TempFolder tmp;
    std::string ini = tmp.File("host.ini");
    std::vector<uint32_t> ids_;
};

} // namespace

TEST_F(OptionsDialogTest, OpeningAnEmptyStoreGivesTheDesignedDialog) {
    TaPlugin& m = Loaded();
    TOptionsDialogPresenter p(m);
    const TDialogRect b = p.Bounds();
    // With nothing stored the defaults are 314, 184, 463 and 278; the module's right and bottom
    // follow as left plus width and top plus height.
    EXPECT_EQ(b.Left, 314);
    EXPECT_EQ(b.Top, 184);
    EXPECT_EQ(b.Width, 463);
    EXPECT_EQ(b.Height, 278);
    EXPECT_EQ(p.TreeWidth(), 157);
    EXPECT_EQ(p.LanguageIndex(), 0);
    EXPECT_EQ(p.ScriptText(), "");
    EXPECT_FALSE(p.ScriptAccepted());
    EXPECT_FALSE(p.HasOwnerPlacement()); // no owner window
    EXPECT_EQ(p.Texts().Caption, m.Description + " " + m.VersionText);
    EXPECT_EQ(m.DialogBounds.Right, 314 + 463);
    EXPECT_EQ(m.DialogBounds.Bottom, 184 + 278);
    ASSERT_EQ(p.Tree().Children.size(), 2u);
    EXPECT_EQ(p.Tree().Children[0].Text, "Classes");
    EXPECT_EQ(p.Tree().Children[1].Text, "Functions");
    EXPECT_EQ(p.ExpandLevel(), 2);
    EXPECT_NE(p.HelpFile().find(".chm"), std::string::npos);
}

// The dialog opens in the module's language: captions from the language file, and a file
// that sets a right-to-left reading order mirrors the dialog.
TEST_F(OptionsDialogTest, OpensTranslatedAndMirroredForARightToLeftLanguage) {
    struct Case {
        const char* directive;
        bool rightToLeft;
    } cases[] = {{"", false},
                 {"BiDiMode=RightToLeft", true},
                 {"BiDiMode=RightToLeftReadingOnly", true}};
    // The same file with no reading-order directive and with both right-to-left forms.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directive);
        TaPlugin& m = Loaded();
        const std::string lng = tmp.File("m.lng");
        // One block translates Check into the second language; OK has none and keeps its base
        // text.
        test::TempFolder::Write(lng, std::string("[Languages]\n$EN = English\n$AR = Arabic\n"
                                                 "Default = EN\n") +
                                         c.directive + "\n\nEN:>Check\nAR:>\xd9\x81\xd8\xad\xd8\xb5\n\n");
        m.Translator()->SetLanguageFile(lng);
        ListPtr p(TnoxParamsList::Create());
        // NOOP with LANGUAGE switches the module's language through the command entry; its result
        // is not checked.
        p->Add("COMMAND", WideValue("NOOP"));
        p->Add("LANGUAGE", WideValue("AR"));
        TPluginCallRec r = Rec(ids_.back(), p.get());
        entry::ExecutePluginCommand(&r);
        TOptionsDialogPresenter presenter(m);
        EXPECT_EQ(presenter.Texts().Check, "\xd9\x81\xd8\xad\xd8\xb5");
        EXPECT_EQ(presenter.Texts().OK, "OK"); // no block: the base text
        EXPECT_EQ(presenter.Texts().RightToLeft, c.rightToLeft);
    }
}

TEST_F(OptionsDialogTest, OpeningRestoresTheStoreAndMendsBadValues) {
    struct Case {
        const char* stored;
        int language, width, height, left;
        const char* script;
    } cases[] = {
        {"Language=2\r\nScript=a%0d%0ab\r\nLeft=10\r\nWidth=900\r\nHeight=600\r\n", 2, 900, 600,
         10, "a\nb"},
        {"Language=9\r\nWidth=-50\r\nHeight=0\r\n", 0, 460, 270, 314, ""}, // out of range
        {"Language=-3\r\nLeft=-99999\r\n", 0, 463, 278, -99999, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TaPlugin& m = Loaded(std::string("[P.Common]\r\n") + c.stored);
        TOptionsDialogPresenter p(m);
        EXPECT_EQ(p.LanguageIndex(), c.language);
        EXPECT_EQ(p.Bounds().Width, c.width);
        EXPECT_EQ(p.Bounds().Height, c.height);
        EXPECT_EQ(p.Bounds().Left, c.left);
        EXPECT_EQ(p.ScriptText(), c.script);
        RecordingView v;
        p.Attach(&v);
        EXPECT_EQ(v.text, c.script);
        EXPECT_EQ(v.highlighting, c.language);
        // The hint is the language's name as listed by Languages().
        EXPECT_EQ(v.hint, p.Languages()[static_cast<size_t>(c.language)]);
    }
}

TEST_F(OptionsDialogTest, EditorChangeEnablesSaveAndCheckForNonBlankText) {
    TaPlugin& m = Loaded();
    TOptionsDialogPresenter p(m);
    RecordingView v;
    p.Attach(&v);
    struct Case {
        const char* text;
        bool enabled;
    } cases[] = {{"", false}, {" \r\n\t ", false}, {"x", true}, {"  begin end.\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        p.EditorChanged(c.text);
        EXPECT_EQ(v.enabled, c.enabled);
        EXPECT_EQ(p.ScriptAccepted(), !c.enabled); // blank counts as accepted
    }
    // Changing the language withdraws acceptance, since the text has not been checked in the new
    // one.
    p.LanguageChanged(3);
    EXPECT_EQ(v.highlighting, 3);
    EXPECT_EQ(v.hint, "BasicScript");
    EXPECT_FALSE(p.ScriptAccepted());
}

TEST_F(OptionsDialogTest, CheckReportsTheErrorAtItsPlaceOrCompiledOK) {
    TaPlugin& m = Loaded();
    TOptionsDialogPresenter p(m);
    RecordingView v;
    p.Attach(&v);
    p.CheckClicked("begin\n  x := ;\nend.");
    EXPECT_FALSE(p.ScriptAccepted());
    EXPECT_EQ(v.focus, 1);
    EXPECT_EQ(v.caretLine, 2);
    EXPECT_GT(v.caretColumn, 1);
    EXPECT_FALSE(v.status.empty());
    EXPECT_NE(v.status, "Compiled OK");
    // The host functions are known to the check.
    p.CheckClicked("begin\n  SetVariable('a', 1);\nend.");
    EXPECT_TRUE(p.ScriptAccepted());
    EXPECT_EQ(v.status, "Compiled OK");
}

TEST_F(OptionsDialogTest, OkChecksFirstAndWarnsOnErrors) {
    TaPlugin& m = Loaded();
    TOptionsDialogPresenter p(m);
    RecordingView v;
    p.Attach(&v);
    p.EditorChanged("begin x := ; end.");
    // OK compiles first; on an error it shows the warning and returns false so the dialog stays
    // open.
    EXPECT_FALSE(p.OkClicked("begin x := ; end."));
    EXPECT_EQ(v.warnings, 1);
    EXPECT_EQ(v.warningTitle, "Warning");
    EXPECT_EQ(v.warningText,
              "Your script contains errors. Please, change it or click the 'Cancel' button.");
    p.EditorChanged("begin end.");
    EXPECT_TRUE(p.OkClicked("begin end."));
    p.EditorChanged("   ");
    // The warning count is still 1, so neither the valid nor the blank script warned.
    EXPECT_TRUE(p.OkClicked("   ")); // blank: accepted without compiling
    EXPECT_EQ(v.warnings, 1);
}

TEST_F(OptionsDialogTest, ClosingSavesTheWholeListOnOkAndTheGeometryOnCancel) {
    TaPlugin& m = Loaded("[P.Common]\r\nScript=old\r\nLanguage=0\r\n");
    {
        TOptionsDialogPresenter p(m);
        // Closing without acceptance saves the geometry and editor width, but the stored script
        // stays "old".
        p.Closing(false, TDialogRect{20, 30, 500, 300}, 120, "new text");
    }
    std::string s = IniText();
    EXPECT_NE(s.find("Left=20"), std::string::npos) << s;
    EXPECT_NE(s.find("Editor width=120"), std::string::npos) << s;
    EXPECT_NE(s.find("Script=old"), std::string::npos) << s;
    {
        TOptionsDialogPresenter p(m);
        EXPECT_EQ(p.Bounds().Left, 20);
        p.LanguageChanged(1);
        // Accepted this time: the script and the language chosen in this presenter are stored as
        // well.
        p.Closing(true, TDialogRect{20, 30, 500, 300}, 120, "int a;");
    }
    s = IniText();
    EXPECT_NE(s.find("Script=int a;"), std::string::npos) << s;
    EXPECT_NE(s.find("Language=1"), std::string::npos) << s;
}

TEST_F(OptionsDialogTest, LoadAndSaveScriptFiles) {
    TaPlugin& m = Loaded("[P.Common]\r\nLanguage=2\r\n");
    TOptionsDialogPresenter p(m);
    RecordingView v;
    p.Attach(&v);
    p.EditorChanged("kept");
    v.text = "kept";

    // The dialog is prepared for the language; cancelling changes nothing.
    p.LoadClicked();
    // Language 2 gives filter index 3, counted from 1, and the default extension "js".
    EXPECT_EQ(v.lastRequest.FilterIndex, 3);
    EXPECT_EQ(v.lastRequest.DefaultExt, "js");
    EXPECT_EQ(v.lastRequest.InitialDir, m.ModuleDir + "Samples");
    EXPECT_EQ(v.lastRequest.Filter, kScriptFileFilter);
    EXPECT_EQ(v.text, "kept");

    struct Case {
        const char* name;
        std::string content;
        bool loads;
    } cases[] = {
        {"good.js", "var a = 1;\n", true},
        {"zero.bin", std::string("ab\0cd", 5), false},
        {"latin1.txt", "caf\xe9", false},
        {"missing.js", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.File(c.name);
        if (std::string(c.name) != "missing.js") test::TempFolder::Write(path, c.content);
        v.text = "kept";
        v.status.clear();
        v.pick = path;
        p.LoadClicked();
        EXPECT_EQ(v.text, c.loads ? c.content : "kept");
        EXPECT_EQ(v.status.empty(), c.loads) << v.status;
    }
    // Too large for the editor.
    const std::string big = tmp.File("big.js");
    {
        std::ofstream out(big, std::ios::binary);
        // Seeking to the limit and writing one byte makes a file of exactly one byte over the
        // limit without writing its contents.
        out.seekp(static_cast<std::streamoff>(kMaxScriptFileBytes));
        out.put('x');
    }
    v.pick = big;
    v.text = "kept";
    p.LoadClicked();
    EXPECT_EQ(v.text, "kept");
    EXPECT_NE(v.status.find("too large"), std::string::npos);

    const std::string out = tmp.File("saved.js");
    v.pick = out;
    // Saving writes the text byte for byte.
    p.SaveClicked("var b;\n");
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "var b;\n");
}

TEST_F(OptionsDialogTest, FunctionTreeAndItsMenu) {
    TaPlugin& m = Loaded();
    TOptionsDialogPresenter p(m);
    RecordingView v;
    p.Attach(&v);
    const TTreeNode& functions = p.Tree().Children[1];
    ASSERT_FALSE(functions.Children.empty());
    // Categories are renamed, prototypes lose their keyword.
    for (const TTreeNode& cat : functions.Children) {
        // rfind from position 0 tests the prefix: no category name may start with "ct".
        EXPECT_NE(cat.Text.rfind("ct", 0), 0u) << cat.Text;
        for (const TTreeNode& f : cat.Children) {
            EXPECT_NE(f.Text.rfind("function ", 0), 0u) << f.Text;
            EXPECT_LE(f.Text.size(), 255u);
        }
    }
    // Only the listed classes appear.
    for (const TTreeNode& c : p.Tree().Children[0].Children) {
        // The class name is the part before " = ".
        const std::string name = c.Text.substr(0, c.Text.find(" = "));
        EXPECT_TRUE(name == "TStringList" || name == "TStrings" || name == "TList" ||
                    name == "TStream" || name == "TMemoryStream" || name == "TFileStream" ||
                    name == "TfsXMLDocument" || name == "TfsXMLItem")
            << c.Text;
        EXPECT_TRUE(c.Children.empty());
    }

    // Node paths are child indexes from the root: {1, 0} is the first category under Functions,
    // {1, 0, 0} its first function.
    const std::vector<int> category{1, 0}, leaf{1, 0, 0};
    const TTreeNode& cat = functions.Children[0];
    // Copy on a node without children leaves the clipboard empty.
    p.TreeAction(TTreeAction::Copy, leaf); // no children: nothing
    EXPECT_EQ(v.clipboard, "");
    p.TreeAction(TTreeAction::Copy, category);
    EXPECT_EQ(v.clipboard, cat.Text);
    p.TreeAction(TTreeAction::CopyWithChildren, category);
    // Children follow after CRLF, each indented two spaces.
    EXPECT_EQ(v.clipboard.substr(0, cat.Text.size() + 4), cat.Text + "\r\n  ");
    p.TreeAction(TTreeAction::DoubleClick, leaf);
    EXPECT_EQ(v.inserted, cat.Children[0].Text);
    // A path to no node is ignored: nothing more is inserted.
    p.TreeAction(TTreeAction::PasteToEditor, {7, 7}); // no such node
    EXPECT_EQ(v.inserted, cat.Children[0].Text);
}

TEST(OptionsDialogTree, CopyWithChildrenIndentsEachLevel) {
    const TTreeNode n{"A", {{"B", {{"C", {}}, {"D", {}}}}, {"E", {}}}};
    // Each level adds two spaces, lines are joined with CRLF, and nothing trails the last line; a
    // single node is just its text.
    EXPECT_EQ(TreeTextWithChildren(n), "A\r\n  B\r\n    C\r\n    D\r\n  E");
    EXPECT_EQ(TreeTextWithChildren(TTreeNode{"leaf", {}}), "leaf");
}

// Without any display the export answers "not accepted" at once with one log line.
TEST_F(OptionsDialogTest, WithoutADisplayTheDialogFailsCleanly) {
    struct Env {
        std::vector<std::pair<std::string, std::string>> saved;
        // The constructor keeps and unsets the display variables; the destructor puts back the
        // saved ones even when the test leaves early.
        Env() {
            for (const char* n : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
                if (const char* v = std::getenv(n)) saved.emplace_back(n, v);
                unsetenv(n);
            }
        }
        ~Env() {
            for (auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
        }
    } env;
    TaPlugin& m = Loaded();
    const size_t before = m.LogLines.Count();
    TPluginCallRec r = Rec(m.InstanceId);
    entry::ShowOptionsDialog(&r);
    EXPECT_EQ(+r.ResultValue, 0);
    // Exactly one new line for the failure.
    ASSERT_EQ(m.LogLines.Count(), before + 1);
    // Reads the new line under the list's own lock.
    const std::string line = m.LogLines.Locked([&](auto& l) { return l[before]; });
    EXPECT_NE(line.find("no display"), std::string::npos) << line;
    // The flag is cleared again after the failure, so a later dialog is not refused as a second
    // one.
    EXPECT_FALSE(m.DialogShowing.load());
}
