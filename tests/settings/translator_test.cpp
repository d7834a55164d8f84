/*
 * Tests for the TWtransl translator. Each test writes a language file into a temporary folder,
 * points a translator at it and checks the results. They cover string lookup, the directives at
 * the head of the file, encoding detection, the "[Languages]" section, translation of component
 * trees (tags, names, events, custom translators), collect and output side files, failed loads,
 * the idle timer and concurrent use. The file is only read at the first translation for a language
 * pair, so a file may be written after SetLanguageFile and still be picked up. Tables stay loaded
 * until another pair is asked for or the idle timer drops them.
 */
#include <gtest/gtest.h>

#include "support/TempFolder.h"

#include "common/StdCtrls.h"
#include "settings/MsgArray.h"
#include "settings/TWtranslator.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace pt {
namespace {

using test::TempFolder;

// A translator over a language file written by the test.
class TranslatorTest : public ::testing::Test {
protected:
    // Writes the text as a file named name in tmp and makes it the language file. The path is
    // returned so a test can rewrite the file later and force a reread.
    std::string Lng(const std::string& text, const std::string& name = "app.lng") {
        const std::string path = tmp.File(name);
        TempFolder::Write(path, text);
        tr.SetLanguageFile(path);
        return path;
    }
    // The source language is always "EN" here, and the default target is "DE".
    std::string T(const std::string& text, const std::string& target = "DE") {
        return tr.TranslateString(target, text, "EN");
    }
    // tmp is declared before tr, so members are destroyed in reverse order and tr is destroyed
    // before tmp.
    TempFolder tmp;
    TWtransl tr;
};

// ---- lookups --------------------------------------------------------------------------------

TEST_F(TranslatorTest, LooksUpExactlyWithoutAmpersandAndLowerCased) {
    // The table stores the source exactly as written, for example "&Open". Lookup tries the source
    // as given, then without its "&", then lower-cased, and only the source is stripped, never the
    // key.
    Lng("EN:>&Open\nDE:>&Öffnen\n\n"
        "EN:>Save\nDE:>&Speichern\n\n"
        "EN:>Über alles\nDE:>Above all\n\n");
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"&Open", "&Öffnen"},        // exact
        {"Open", "Open"},            // no form of it equals "&Open" or "&open"
        {"Save", "Speichern"},       // the "&" goes: the source has none
        {"&Save", "&Speichern"},     // found without "&": kept
        {"  Save  ", "Speichern"},   // blanks around are dropped
        {"SAVE", "Speichern"},       // lower-case table
        {"ÜBER ALLES", "Above all"}, // lower case beyond ASCII
        {"", ""},
        {"Nothing", "Nothing"},
    };
    // Streaming c.source names the failing case in the message.
    for (const auto& c : cases) EXPECT_EQ(T(c.source), c.expected) << c.source;
    // There are three blocks, each with an EN and a DE line, loaded for the pair whose codes are
    // joined as "EN" + "DE".
    EXPECT_EQ(tr.PairCount(), 3);
    EXPECT_EQ(tr.LoadedPair(), "ENDE");
}

TEST_F(TranslatorTest, ControlCharactersAreLookedUpEscapedAndComeBack) {
    // The file spells CR LF as %0D%0A, so a source with control characters must be escaped the
    // same way before lookup. The translation's escapes are then turned back into the characters.
    Lng("EN:>Line one%0D%0ALine two\nDE:>Zeile eins%0D%0AZeile zwei\n\n"
        "EN:>Percent\nDE:>100%41\n\n");
    EXPECT_EQ(T("Line one\r\nLine two"), "Zeile eins\r\nZeile zwei");
    // Only a text that had escapes has the translation's escapes turned back.
    EXPECT_EQ(T("Percent"), "100%41");
}

TEST_F(TranslatorTest, BlocksPairsAndTheirEdges) {
    // A block runs up to an empty line, and each "CODE:>text" line in it gives the block's text in
    // that language. A lookup needs the source code's line and a non-empty target line in the same
    // block. The final block is never closed by an empty line, so it is not loaded.
    Lng("// a comment line\n"
        "EN:>One\nDE:>Eins\nFR:>Un\n\n"
        "EN:>Two\nFR:>Deux\n\n"             // no German line: nothing
        "EN:>Three\nDE:>\n\n"               // empty target: nothing
        "EN:>Four\n// inside\nDE:>Vier\n\n" // a comment does not end a block
        "EN:>Five\nDE:>Fünf\nDE:>Fuenf\n\n" // the last line of a code counts
        "EN:>One\nDE:>Noch eins\n\n"        // a source again: the first block counts
        "EN:>Six\r\nDE:>Sechs\r\n\r\n"      // CR LF
        "EN:>Se\rven\nDE:>Sie\rben\n\n"     // a lone CR belongs to the line
        "   EN:>Eight   \nDE:>Acht  \n  \n" // blanks stripped; a blank line ends blocks
        "EN:>Lost\nDE:>Verloren\n");        // no empty line after it
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {{"One", "Eins"},         {"Two", "Two"},    {"Three", "Three"},
                 {"Four", "Vier"},        {"Five", "Fuenf"}, {"Six", "Sechs"},
                 {"Se\rven", "Sie\rben"}, {"Eight", "Acht"}, {"Lost", "Lost"}};
    for (const auto& c : cases) EXPECT_EQ(T(c.source), c.expected) << c.source;
    // The same loaded file serves another target. "Two" has no DE line but does have an FR line,
    // so it translates only into French.
    EXPECT_EQ(T("One", "FR"), "Un");
    EXPECT_EQ(T("Two", "FR"), "Deux");
}

// ---- directives -----------------------------------------------------------------------------

TEST_F(TranslatorTest, DirectivesInTheFirstNineteenLines) {
    // Pairs one directive line with the full set of directives it should leave behind.
    struct Case {
        const char* line;
        TLanguageDirectives expected;
    };
    // Starts from a default TLanguageDirectives and applies one change, so each case names only
    // the field it sets. "Locale=-5" expects all defaults, so a negative locale is ignored.
    auto with = [](auto f) {
        TLanguageDirectives d;
        f(d);
        return d;
    };
    const Case cases[] = {
        {"Encoding=UTF-8", with([](auto& d) { d.Encoding = encUtf8; })},
        {"Encoding=utf-16", with([](auto& d) { d.Encoding = encUtf16; })},
        {"Encoding=Unicode", with([](auto& d) { d.Encoding = encUnicode; })},
        {"BiDiMode=RightToLeft", with([](auto& d) { d.BiDiMode = 1; })},
        {"BiDiMode=RightToLeftNoAlign", with([](auto& d) { d.BiDiMode = 2; })},
        {"BiDiMode=RightToLeftReadingOnly", with([](auto& d) { d.BiDiMode = 3; })},
        {"Locale=1049", with([](auto& d) { d.ThreadLocale = 1049; })},
        {"Locale=0x0419", with([](auto& d) { d.ThreadLocale = 0x419; })},
        {"Locale=-5", with([](auto&) {})},
        {"Charset=windows-1251", with([](auto& d) { d.FontCharset = 204, d.CodePage = 1251; })},
        {"Charset=Shift-JIS", with([](auto& d) { d.FontCharset = 128, d.CodePage = 932; })},
        {"Charset=johab", with([](auto& d) { d.FontCharset = 130, d.CodePage = 1361; })},
        {"//saveuntr", with([](auto& d) { d.CollectMode = 1; })},
        {"//saveall", with([](auto& d) { d.CollectMode = 2; })},
        {"//saveunused", with([](auto& d) { d.CollectMode = 3; })},
        {"//saveuntrobj", with([](auto& d) { d.CollectMode = 4; })},
        {"//filerewrite", with([](auto& d) { d.OutputFileMode = 1; })},
        {"//fileappend", with([](auto& d) { d.OutputFileMode = 2; })},
        {"  //filenew  ", with([](auto& d) { d.OutputFileMode = 0; })},
    };
    // A fresh translator for each case, because a later load keeps the collect and file modes of
    // an earlier one.
    for (const Case& c : cases) {
        TWtransl t;
        t.SetLanguageFile(tmp.File("d.lng"));
        TempFolder::Write(tmp.File("d.lng"), std::string("\n\n") + c.line + "\nEN:>a\nDE:>b\n\n");
        // The directives are only parsed by this load.
        t.TranslateString("DE", "a", "EN");
        const TLanguageDirectives d = t.Directives();
        EXPECT_EQ(d.Encoding, c.expected.Encoding) << c.line;
        EXPECT_EQ(d.BiDiMode, c.expected.BiDiMode) << c.line;
        EXPECT_EQ(d.ThreadLocale, c.expected.ThreadLocale) << c.line;
        EXPECT_EQ(d.FontCharset, c.expected.FontCharset) << c.line;
        EXPECT_EQ(d.CodePage, c.expected.CodePage) << c.line;
        EXPECT_EQ(d.CollectMode, c.expected.CollectMode) << c.line;
        EXPECT_EQ(d.OutputFileMode, c.expected.OutputFileMode) << c.line;
    }
}

TEST_F(TranslatorTest, DirectivesAfterLineNineteenAreOrdinaryLines) {
    std::string text(19, '\n');
    // The Charset and BiDiMode lines form a block with no EN line, so they only add a block with
    // nothing to translate. "//saveall" sits inside the a/b block, where a comment line does not
    // end the block.
    text += "Charset=windows-1251\nBiDiMode=RightToLeft:>x\n\n//saveall\nEN:>a\nDE:>b\n\n";
    Lng(text);
    EXPECT_EQ(T("a"), "b");
    // A FontCharset of 1 is what a load with no Charset directive leaves, as the reset test below
    // shows too.
    EXPECT_EQ(tr.Directives().FontCharset, 1);
    EXPECT_EQ(tr.Directives().BiDiMode, 0);
    EXPECT_EQ(tr.Directives().CollectMode, 0);
}

TEST_F(TranslatorTest, ALaterLoadResetsDirectivesButKeepsCollectAndFileModes) {
    // Sets code page, BiDi mode, collect mode and file mode in one load.
    Lng("Charset=windows-1250\nBiDiMode=RightToLeft\n//saveall\n//fileappend\nEN:>a\nDE:>b\n\n");
    T("a");
    EXPECT_EQ(tr.Directives().CodePage, 1250);
    // Asking for EN to DE again would reuse the loaded tables. Only the FR request makes the
    // translator reread the rewritten file.
    Lng("EN:>a\nDE:>b\n\n");
    T("a", "FR"); // another pair: the file is read again
    const TLanguageDirectives d = tr.Directives();
    // Charset, code page and BiDi mode go back to their defaults (FontCharset 1). The collect mode
    // (2, saveall) and output mode (2, fileappend) from the first load survive.
    EXPECT_EQ(d.CodePage, 0);
    EXPECT_EQ(d.FontCharset, 1);
    EXPECT_EQ(d.BiDiMode, 0);
    EXPECT_EQ(d.CollectMode, 2);
    EXPECT_EQ(d.OutputFileMode, 2);
}

// ---- encodings ------------------------------------------------------------------------------

std::string Utf16(const std::u16string& s, bool bigEndian, bool mark) {
    // Emits each UTF-16 code unit as two bytes, high byte first when bigEndian. When mark is set,
    // the byte order mark 0xFEFF comes first.
    std::string out;
    auto put = [&](char16_t c) {
        if (bigEndian)
            out += char(c >> 8), out += char(c & 0xFF);
        else
            out += char(c & 0xFF), out += char(c >> 8);
    };
    if (mark) put(0xFEFF);
    for (char16_t c : s) put(c);
    return out;
}

TEST_F(TranslatorTest, FilesInUtf8Utf16AndAnsiCodePages) {
    // CR LF line ends and a character outside Latin-1, so only a real UTF-16 decode gives the
    // expected text.
    const std::u16string body = u"EN:>Open\r\nDE:>Öffnen ✓\r\n\r\n";
    // Some literals are split after a hex escape because a following letter from A to F would
    // otherwise be read as part of that escape.
    const struct {
        const char* name;
        std::string bytes;
        const char* source;
        const char* expected;
    } cases[] = {
        {"utf8 marked",
         "\xEF\xBB\xBF"
         "EN:>Open\nDE:>Öffnen ✓\n\n",
         "Open", "Öffnen ✓"},
        {"utf8 directive", "Encoding=utf-8\nEN:>Open\nDE:>Öffnen ✓\n\n", "Open", "Öffnen ✓"},
        {"utf16le marked", Utf16(body, false, true), "Open", "Öffnen ✓"},
        {"utf16be marked", Utf16(body, true, true), "Open", "Öffnen ✓"},
        {"utf16le unmarked", Utf16(body, false, false), "Open", "Öffnen ✓"},
        // windows-1251: "Открыть"
        {"cp1251", "Charset=windows-1251\nEN:>Open\nDE:>\xCE\xF2\xEA\xF0\xFB\xF2\xFC\n\n", "Open",
         "Открыть"},
        // Locale 0x419 (Russian) chooses the same page.
        {"locale", "Locale=0x419\nEN:>Open\nDE:>\xCE\xF2\xEA\xF0\xFB\xF2\xFC\n\n", "Open",
         "Открыть"},
        // No directive: UTF-8 when the bytes are UTF-8, windows-1252 otherwise.
        {"plain latin1",
         "EN:>Open\nDE:>\xD6"
         "ffnen\n\n",
         "Open", "Öffnen"},
        {"source in cp1252", "EN:>Caf\xE9\nDE:>Kaffee\n\n", "Café", "Kaffee"},
    };
    // A fresh translator and file for each case, so no encoding or tables carry over.
    for (const auto& c : cases) {
        TWtransl t;
        t.SetLanguageFile(tmp.File("e.lng"));
        TempFolder::Write(tmp.File("e.lng"), c.bytes);
        EXPECT_EQ(t.TranslateString("DE", c.source, "EN"), c.expected) << c.name;
    }
}

// ---- the "[Languages]" section --------------------------------------------------------------

TEST_F(TranslatorTest, ReadLanguagesGivesTheDefaultAndTheList) {
    // "$CODE = name" lines list languages, and "$XX =" with an empty name is left out. Only the
    // first "default" line counts, whatever its case, so "Default = FR" is ignored. A language
    // named twice is listed twice.
    Lng("[Languages]\n$EN = English\n$DE = Deutsch\n$XX =\ndefault = DE\nDefault = FR\n"
        "$DE = Deutsch again\n\nEN:>a\nDE:>b\n\n");
    // The stale entry checks that ReadLanguages replaces the list's contents rather than appending
    // to them.
    TStringList list;
    list.Add("stale");
    EXPECT_EQ(tr.ReadLanguages(&list), "DE");
    EXPECT_EQ(tr.DefaultLanguage(), "DE");
    // Entries come out as "CODE,Name", one per CR LF line.
    EXPECT_EQ(list.Text(), "EN,English\r\nDE,Deutsch\r\nDE,Deutsch again\r\n");
    EXPECT_EQ(T("a"), "b"); // the section is a block without ":>" lines
}

// ---- components -----------------------------------------------------------------------------

// A dialog as the options dialog's presenter builds it.
struct Dialog {
    // The form is the root. Each control is created with the form, or the panel, as its owner, and
    // only the form is deleted in the destructor.
    TCustomForm* form = new TCustomForm;
    TControl* label;
    TControl* button;
    TCustomEdit* edit;
    TCustomComboBox* combo;
    TCustomComboBox* list;
    TStatusBar* status;
    TTreeView* tree;
    TControl* panel;
    TControl* inPanel;

    // Builds one component of each kind the translator handles. There is a label and a button with
    // hints, an edit whose Caption and Text differ in meaning, a combo with a selected item, an
    // empty drop-down list, a status bar with two panels, a tree, and a panel owning a child.
    Dialog() {
        form->SetName("frmOption");
        form->Caption = "Options";
        label = Control("lblType", "Script type", "Open");
        button = Control("btnLoad", "&Open", "Open");
        edit = new TCustomEdit(form);
        edit->SetName("edtName");
        edit->Caption = "Open";
        edit->Text = "Open";
        combo = new TCustomComboBox(form);
        combo->SetName("comboType");
        combo->Items().SetText("Open\nSave\nOther");
        combo->SetItemIndex(1);
        list = new TCustomComboBox(form);
        list->SetName("comboList");
        list->Style = csDropDownList;
        status = new TStatusBar(form);
        status->SetName("sbStatus");
        status->AddPanel("Open");
        status->AddPanel("Ready");
        tree = new TTreeView(form);
        tree->SetName("fsTree1");
        tree->Items().SetText("Functions\nOpen");
        panel = Control("panTop", "Open", "Open");
        inPanel = new TControl(panel);
        inPanel->SetName("btnInner");
        inPanel->Caption = "Save";
    }
    ~Dialog() { delete form; }
    // The owner defaults to the form. Passing another component nests the new control under it.
    TControl* Control(const char* name, const char* caption, const char* hint,
                      TComponent* owner = nullptr) {
        auto* c = new TControl(owner ? owner : form);
        c->SetName(name);
        c->Caption = caption;
        c->Hint = hint;
        return c;
    }
};

// Holds both "&Open" and "Open", so an ampersand caption finds its own entry, "Ö&ffnen". "Other"
// has no entry, so it stays as it is.
constexpr const char* kDialogFile = "EN:>Options\nDE:>Optionen\n\n"
                                    "EN:>Script type\nDE:>Skriptsprache\n\n"
                                    "EN:>&Open\nDE:>Ö&ffnen\n\n"
                                    "EN:>Open\nDE:>Öffnen\n\n"
                                    "EN:>Save\nDE:>Speichern\n\n"
                                    "EN:>Ready\nDE:>Bereit\n\n"
                                    "EN:>Functions\nDE:>Funktionen\n\n";

TEST_F(TranslatorTest, TranslatesAComponentTree) {
    Lng(kDialogFile);
    Dialog d;
    // Translate returns true once the tree has been walked with loaded tables.
    EXPECT_TRUE(tr.Translate("DE", d.form, nullptr, "EN"));
    EXPECT_EQ(d.form->Caption, "Optionen");
    EXPECT_EQ(d.label->Caption, "Skriptsprache");
    EXPECT_EQ(d.label->Hint, "Öffnen");
    EXPECT_EQ(d.button->Caption, "Ö&ffnen");
    EXPECT_EQ(d.button->Hint, "Öffnen");
    EXPECT_EQ(d.edit->Caption, "Öffnen");
    EXPECT_EQ(d.edit->Text, "Open"); // an edit's text is the user's
    EXPECT_EQ(d.combo->Items().Text(), "Öffnen\r\nSpeichern\r\nOther\r\n");
    // The combo's items are replaced with translations while the selected index stays at 1.
    EXPECT_EQ(d.combo->ItemIndex(), 1);
    EXPECT_EQ(d.status->Panels().Count(), 2);
    EXPECT_EQ(static_cast<TStatusPanel&>(d.status->Panels().Items(0)).Text, "Öffnen");
    EXPECT_EQ(static_cast<TStatusPanel&>(d.status->Panels().Items(1)).Text, "Bereit");
    // Tree items are translated one by one: "Functions" becomes "Funktionen" and "Open" becomes
    // "Öffnen".
    EXPECT_EQ(d.tree->Items().Text(), "Funktionen\r\nÖffnen\r\n");
    EXPECT_EQ(d.inPanel->Caption, "Speichern");
}

TEST_F(TranslatorTest, TagsNamesAndHelpContextsKeepTexts) {
    Lng(kDialogFile);
    struct Case {
        const char* what;
        std::function<void(Dialog&)> setup;
        std::function<void(Dialog&)> check;
    };
    const Case cases[] = {
        {"9999 keeps the component and its children", [](Dialog& d) { d.panel->SetTag(9999); },
         [](Dialog& d) {
             EXPECT_EQ(d.panel->Caption, "Open");
             EXPECT_EQ(d.inPanel->Caption, "Save");
         }},
        {"9998 keeps the component's own texts", [](Dialog& d) { d.panel->SetTag(9998); },
         [](Dialog& d) {
             EXPECT_EQ(d.panel->Caption, "Open");
             EXPECT_EQ(d.inPanel->Caption, "Speichern");
         }},
        {"a name with _ keeps the children", [](Dialog& d) { d.panel->SetName("_panTop"); },
         [](Dialog& d) {
             EXPECT_EQ(d.panel->Caption, "Öffnen");
             EXPECT_EQ(d.inPanel->Caption, "Save");
         }},
        {"a name with __ keeps both", [](Dialog& d) { d.panel->SetName("__panTop"); },
         [](Dialog& d) {
             EXPECT_EQ(d.panel->Caption, "Open");
             EXPECT_EQ(d.inPanel->Caption, "Save");
         }},
        {"10001 keeps the hint", [](Dialog& d) { d.label->SetTag(10001); },
         [](Dialog& d) {
             EXPECT_EQ(d.label->Hint, "Open");
             EXPECT_EQ(d.label->Caption, "Skriptsprache");
         }},
        {"10002 keeps the caption", [](Dialog& d) { d.label->SetTag(10002); },
         [](Dialog& d) {
             EXPECT_EQ(d.label->Hint, "Öffnen");
             EXPECT_EQ(d.label->Caption, "Script type");
         }},
        {"10004 keeps a combo box's items", [](Dialog& d) { d.combo->SetTag(10004); },
         [](Dialog& d) { EXPECT_EQ(d.combo->Items().Text(), "Open\r\nSave\r\nOther\r\n"); }},
        {"10003 keeps hint and caption", [](Dialog& d) { d.label->SetTag(10003); },
         [](Dialog& d) {
             EXPECT_EQ(d.label->Hint, "Open");
             EXPECT_EQ(d.label->Caption, "Script type");
         }},
        {"help context -1 keeps a windowed control", [](Dialog& d) { d.combo->HelpContext = -1; },
         [](Dialog& d) { EXPECT_EQ(d.combo->Items()[0], "Open"); }},
    };
    // A new dialog for each case, so a tag or name set by one case cannot affect the next. Setup
    // runs before Translate, and SCOPED_TRACE labels any failure with the case.
    for (const Case& c : cases) {
        Dialog d;
        c.setup(d);
        tr.Translate("DE", d.form, nullptr, "EN");
        SCOPED_TRACE(c.what);
        c.check(d);
    }
}

TEST_F(TranslatorTest, EventsSteerTheTranslation) {
    Lng(kDialogFile);
    Dialog d;
    // Tag 9997 makes the translator hand the panel to OnCustomTranslate instead of translating its
    // texts.
    d.panel->SetTag(9997);
    std::vector<std::string> calls;
    tr.OnBeforeTranslate = [&](TWtransl&, TWtranslLanguagesList&) { calls.push_back("before"); };
    tr.OnAfterTranslate = [&](TWtransl&, TWtranslLanguagesList&) { calls.push_back("after"); };
    // Clearing allow skips this component, so the button keeps "&Open".
    tr.OnBeforeTranslateComponent = [&](TWtransl&, TPersistent& c, TWtranslLanguagesList&,
                                        bool& allow) {
        if (&c == d.button) allow = false;
    };
    tr.OnCustomTranslate = [&](TWtransl&, TComponent& c, TWtranslLanguagesList& lng) {
        // The language list's Exact map holds the loaded pairs, so "Open" gives "Öffnen".
        if (&c == d.panel) calls.push_back("custom panTop " + lng.Exact.at("Open"));
    };
    // The handler is called per property with the old value and whether a translation was found.
    // Setting doDefault to false keeps the old value, and assigning newValue supplies a different
    // result.
    tr.OnPropertyTranslate = [&](TWtransl&, TPersistent* obj, const TPropInfo* pi,
                                 const std::string& oldValue, std::string& newValue, bool found,
                                 bool& doDefault) {
        if (obj == d.label && pi && pi->Name == "Hint") {
            EXPECT_TRUE(found);
            EXPECT_EQ(oldValue, "Open");
            doDefault = false;
        }
        if (obj == d.label && pi && pi->Name == "Caption") newValue = "Mine";
    };
    tr.Translate("DE", d.form, nullptr, "EN");
    // Before and after wrap the whole run, and the custom call for the panel falls between them.
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "custom panTop Öffnen", "after"}));
    EXPECT_EQ(d.button->Caption, "&Open");
    EXPECT_EQ(d.panel->Caption, "Open");        // handed to OnCustomTranslate instead
    EXPECT_EQ(d.inPanel->Caption, "Speichern"); // its children still translated
    EXPECT_EQ(d.label->Hint, "Open");
    EXPECT_EQ(d.label->Caption, "Mine");
}

TEST_F(TranslatorTest, CharsetAndBiDiGoIntoFormsFontsAndControls) {
    // The same windows-1251 directive that gives FontCharset 204 in the directive test is applied
    // here.
    Lng("Charset=windows-1251\nBiDiMode=RightToLeft\nEN:>Open\nDE:>Öffnen\n\n");
    Dialog d;
    // A symbol charset on the label checks that such fonts are exempt from the charset directive.
    d.label->Font().Charset = SYMBOL_CHARSET;
    tr.Translate("DE", d.form, nullptr, "EN");
    EXPECT_EQ(d.form->Font().Charset, 204);
    EXPECT_EQ(d.button->Font().Charset, 204);
    EXPECT_EQ(d.label->Font().Charset, SYMBOL_CHARSET); // a symbol font keeps its set
    EXPECT_EQ(d.form->BiDiMode, bdRightToLeft);
    EXPECT_EQ(d.button->BiDiMode, bdRightToLeft);
}

namespace {
// Translates a component's "Secret" field by upper-casing the translation.
struct Secretive : TComponent {
    using TComponent::TComponent;
    std::string Secret = "Open";
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const noexcept override { return ClassInfo; }
};
const TClassInfo Secretive::ClassInfo{"TSecretive", &TComponent::ClassInfo, {}};
struct SecretTranslator : TWtranslatorCustom {
    // Receives a lookup function tr and writes the upper-cased result back. "Open" becomes
    // "Öffnen" and then "ÖFFNEN", because UpperCaseAscii changes only the ASCII letters. The upper
    // case shows the result came through this path.
    bool Translate(TObject& obj, const std::string&,
                   const std::function<std::string(const std::string&)>& tr) override {
        // The cast depends on the registration below tying this translator to Secretive's class.
        auto& s = static_cast<Secretive&>(obj);
        s.Secret = UpperCaseAscii(tr(s.Secret));
        return true;
    }
};
} // namespace

TEST_F(TranslatorTest, CustomTranslatorsTakeWholeComponentsOfTheirClass) {
    // The registration is global, so call_once keeps repeated runs of this test in one process
    // from registering it twice.
    static std::once_flag once;
    std::call_once(
        once, [] { RegisterCustomTranslator<SecretTranslator>(&Secretive::ClassInfo, "Secret"); });
    Lng(kDialogFile);
    Dialog d;
    auto* s = new Secretive(d.form);
    s->SetName("sec");
    tr.Translate("DE", d.form, nullptr, "EN");
    EXPECT_EQ(s->Secret, "ÖFFNEN");
    EXPECT_EQ(d.button->Caption, "Ö&ffnen"); // other classes are not its business
}

TEST_F(TranslatorTest, MessageTableTextsAreTranslatedThroughTheirView) {
    // The key must match the record's text byte for byte.
    Lng("EN:>Data packet has been discarted\nDE:>Datenpaket verworfen%0D%0A!\n\n");
    TMsgArray table;
    for (auto r : PluginMessageRecords) table.MessagesArray().Add(std::string(r));
    // Adding "MessagesText" to the component properties makes the translator visit the table's
    // messages through that property.
    tr.ComponentProperties().Add("MessagesText");
    tr.Translate("DE", &table, nullptr, "EN");
    // The translated message has its %0D%0A escapes turned back into CR LF. MsgCompile has no
    // entry and keeps its base text.
    EXPECT_EQ(table.MessageText("MsgDiscard"), "Datenpaket verworfen\r\n!");
    EXPECT_EQ(table.MessageText("MsgCompile"), "\"%s\" script has been compiled successfully");
}

// With only a target, Translate walks every form owned by Application, translating from
// CurrentLanguage. Afterwards it makes the target the current language.
TEST_F(TranslatorTest, AllFormsOfTheApplicationAndTheCurrentLanguage) {
    Lng(kDialogFile);
    TComponent app;
    auto* f1 = new TCustomForm(&app);
    f1->Caption = "Options";
    auto* f2 = new TCustomForm(&app);
    f2->Caption = "Options";
    // Tag 9999 keeps this form and everything under it untranslated.
    f2->SetTag(9999);
    tr.Application = &app;
    tr.SetCurrentLanguage("EN");
    EXPECT_TRUE(tr.Translate("DE"));
    EXPECT_EQ(f1->Caption, "Optionen");
    EXPECT_EQ(f2->Caption, "Options");
    EXPECT_EQ(tr.CurrentLanguage(), "DE");
}

// ---- collect modes --------------------------------------------------------------------------

TEST_F(TranslatorTest, CollectModesWriteTheirSideFiles) {
    // Each side file starts with a "[Languages]" section naming the source and target, with the
    // target marked as the default.
    const std::string header =
        "[Languages]\r\n$EN = #1\r\n$DE = #2 (Default)\r\nDefault = DE\r\n\r\n";
    struct Case {
        const char* directives;
        const char* sideFile;
        std::string expected;
    };
    // In saveuntr, texts met without a translation appear once each, sorted, with an empty DE
    // line. In saveunused, entries never asked for are written with their escapes. In saveuntrobj,
    // each entry is prefixed by its owner chain with class names and the property.
    const Case cases[] = {
        {"//saveuntr", "app.lng.new",
         header + "EN:>Other\r\nDE:>\r\n\r\nEN:>Ready\r\nDE:>\r\n\r\nEN:>Script "
                  "type\r\nDE:>\r\n\r\n\r\n"},
        {"//saveunused", "app.lng.unused", header + "EN:>Never%0D%0Aused\r\nDE:>\r\n\r\n\r\n"},
        {"//saveuntrobj", "app.lng.new",
         header +
             "EN:>[TCustomForm]frmOption -> [TControl]lblType.Caption=Script type\r\nDE:>\r\n\r\n"
             "EN:>[TCustomForm]frmOption -> [TCustomComboBox]comboType.Items=Other\r\nDE:>\r\n\r\n"
             "EN:>[TCustomForm]frmOption -> [TStatusBar]sbStatus -> "
             "[TStatusPanel].Text=Ready\r\nDE:>\r\n\r\n\r\n"},
        {"//saveall", "app.lng.new", ""}, // nothing recorded, no file
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string lng = folder.File("app.lng");
        TempFolder::Write(lng,
                          std::string(c.directives) +
                              "\nEN:>Options\nDE:>Optionen\n\nEN:>Open\nDE:>Öffnen\n\n"
                              "EN:>&Open\nDE:>Ö&ffnen\n\nEN:>Save\nDE:>Speichern\n\n"
                              "EN:>Functions\nDE:>Funktionen\n\nEN:>Never%0D%0Aused\nDE:>Nie\n\n");
        {
            TWtransl t;
            t.SetLanguageFile(lng);
            Dialog d;
            EXPECT_TRUE(t.Translate("DE", d.form, nullptr, "EN")) << c.directives;
            EXPECT_EQ(d.form->Caption, "Options") << "nothing is translated in a collect mode";
            EXPECT_EQ(d.button->Caption, "&Open");
        }
        EXPECT_EQ(TempFolder::Read(folder.File(c.sideFile)), c.expected) << c.directives;
    }
}

// Both runs use the same file, containing only "//saveuntr" and one output directive, with a new
// translator each time. With filenew the second run writes a numbered file, app.lng.1.new, and
// leaves app.lng.new alone. Rewrite replaces the file and append adds to it.
TEST_F(TranslatorTest, OutputModesNumberReplaceOrAppend) {
    const struct {
        const char* directive;
        const char* file;
        int occurrences; // of "EN:>Untranslated" in it after two runs
        bool numbered;
    } cases[] = {
        {"//filenew", "app.lng.new", 1, true},
        {"//filerewrite", "app.lng.new", 1, false},
        {"//fileappend", "app.lng.new", 2, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string lng = folder.File("app.lng");
        TempFolder::Write(lng, std::string("//saveuntr\n") + c.directive + "\n");
        for (int run = 0; run < 2; ++run) {
            TWtransl t;
            t.SetLanguageFile(lng);
            t.TranslateString("DE", "Untranslated", "EN");
        }
        const std::string text = TempFolder::Read(folder.File(c.file));
        int n = 0;
        // Counts matches, moving one character past each one so the search continues after it.
        for (size_t p = 0; (p = text.find("EN:>Untranslated", p)) != std::string::npos; ++p) ++n;
        EXPECT_EQ(n, c.occurrences) << c.directive;
        EXPECT_EQ(text.find("[Languages]"), 0u) << c.directive;
        EXPECT_EQ(std::filesystem::exists(folder.File("app.lng.1.new")), c.numbered) << c.directive;
    }
}

// ---- bad files ------------------------------------------------------------------------------

TEST_F(TranslatorTest, BadFilesLeaveTheBaseTextsAndSayWhy) {
    // Each case builds a bad or empty language file and gives the text its load problem must
    // contain. An empty problem text means the file loads but yields no pairs.
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> make; // returns the path to use
        const char* problem; // part of the one line; empty: no problem, just nothing found
    };
    const Case cases[] = {
        {"missing", [](const std::string& p) { return p + ".missing"; }, "cannot be read"},
        {"empty",
         [](const std::string& p) {
             TempFolder::Write(p, "");
             return p;
         },
         ""},
        {"binary",
         [](const std::string& p) {
             // The length 25 is passed explicitly because the literal holds NUL bytes: 18 bytes of
             // a valid block, then 7 bytes that are not text. The block in front does not save the
             // file.
             TempFolder::Write(p, std::string("EN:>Open\nDE:>Auf\n\n\x7f"
                                              "ELF\0\0\x01",
                                              25));
             return p;
         },
         "is not a text file"},
        {"100 MB",
         [](const std::string& p) {
             TempFolder::Write(p, "EN:>Open\nDE:>Auf\n\n");
             // truncate grows the file to 100 << 20 bytes, which is 104,857,600.
             EXPECT_EQ(truncate(p.c_str(), 100 << 20), 0);
             return p;
         },
         "is too large"},
        {"a directory",
         [](const std::string& p) {
             // The path itself becomes a directory.
             std::filesystem::create_directory(p);
             return p;
         },
         "is not a regular file"},
        {"block of one line",
         [](const std::string& p) {
             // A block with only a source line gives no pair and is not a problem.
             TempFolder::Write(p, "EN:>Open\n\n");
             return p;
         },
         ""},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        TWtransl t;
        t.SetLanguageFile(c.make(folder.File("x.lng")));
        // In every case, Translate with no component returns false.
        EXPECT_FALSE(t.Translate("DE", nullptr, nullptr, "EN")) << c.what;
        EXPECT_EQ(t.TranslateString("DE", "Open", "EN"), "Open") << c.what;
        // TakeLoadProblem hands over the message and clears it, so a second call returns empty. A
        // PairCount of -1 marks a failed load, and 0 marks a load that found nothing.
        const std::string problem = t.TakeLoadProblem();
        if (*c.problem) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
            EXPECT_NE(problem.find("texts stay in the base language"), std::string::npos);
            EXPECT_EQ(t.PairCount(), -1) << c.what;
        } else {
            EXPECT_EQ(problem, "") << c.what;
            EXPECT_EQ(t.PairCount(), 0) << c.what;
        }
        EXPECT_EQ(t.TakeLoadProblem(), "") << c.what << ": said once";
    }
}

TEST_F(TranslatorTest, LongLinesAndALanguageNamedTwice) {
    // A 1 MiB source line checks that long lines are read whole and used as keys.
    const std::string longText(1 << 20, 'x');
    Lng("[Languages]\n$DE = Deutsch\n$DE = German\nDefault = DE\n\n"
        "EN:>" +
        longText + "\nDE:>lang\n\nEN:>Open\nDE:>Auf\nDE:>Öffnen\n\n");
    TStringList list;
    EXPECT_EQ(tr.ReadLanguages(&list), "DE");
    // The two "$DE" lines give two list entries.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(T(longText), "lang");
    EXPECT_EQ(T("Open"), "Öffnen");
}

TEST_F(TranslatorTest, AFailedLoadKeepsTheTablesItHad) {
    // The file serves both pairs, and the first T loads EN to DE.
    const std::string path = Lng("EN:>Open\nDE:>Öffnen\n\nEN:>Open\nFR:>Ouvrir\n\n");
    EXPECT_EQ(T("Open"), "Öffnen");
    // Three NUL bytes make the next load fail.
    TempFolder::Write(path, std::string("\0\0\0", 3));
    EXPECT_EQ(T("Open", "FR"), "Open"); // the FR pair failed: nothing is translated
    EXPECT_EQ(tr.PairCount(), -1);
    // The failed pair is still recorded as the loaded one.
    EXPECT_EQ(tr.LoadedPair(), "ENFR");
}

// ---- idle timer -----------------------------------------------------------------------------

TEST_F(TranslatorTest, IdleTimerDropsTheTablesSoTheFileIsReadAgain) {
    const std::string path = Lng("EN:>Open\nDE:>Öffnen\n\n");
    // A tiny idle interval lets the timer fire soon after the load.
    tr.SetIdleInterval(1);
    EXPECT_EQ(T("Open"), "Öffnen");
    // The drop happens on the timer thread; wait for it (no time limit is asserted).
    while (tr.TablesLoaded()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Dropping the tables also clears the loaded pair and disables the timer until the next load.
    EXPECT_EQ(tr.LoadedPair(), "");
    EXPECT_FALSE(tr.IdleTimerEnabled());
    TempFolder::Write(path, "EN:>Open\nDE:>Auf\n\n");
    tr.SetIdleInterval(20000);
    // The file is read again, so the rewritten "Auf" is found. The load turns the timer back on.
    EXPECT_EQ(T("Open"), "Auf");
    EXPECT_TRUE(tr.IdleTimerEnabled());
}

// ---- threads --------------------------------------------------------------------------------

// Two threads translate with one translator while the idle timer drops the tables under
// them and a third rewrites the file: every result is a whole translation of one version.
TEST_F(TranslatorTest, ConcurrentTranslationsSeeWholeTables) {
    // Both versions are self-consistent, so a result mixing one version's "Open" with the other's
    // "Save" would show a table seen half loaded.
    const std::string v1 = "EN:>Open\nDE:>Öffnen\n\nEN:>Save\nDE:>Speichern\n\n";
    const std::string v2 = "EN:>Open\nDE:>Auf\n\nEN:>Save\nDE:>Sichern\n\n";
    const std::string path = Lng(v1);
    tr.SetIdleInterval(1);
    std::atomic<bool> stop{false};
    // Each version is written to a side path and renamed over the language file, so a reader opens
    // either old or new bytes, never a partly written file. i = 0 writes v2 and the writes then
    // alternate, 200 in all.
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            const std::string tmpPath = path + ".tmp";
            TempFolder::Write(tmpPath, i % 2 ? v1 : v2);
            std::filesystem::rename(tmpPath, path);
        }
        stop = true;
    });
    // Runs at least 50 rounds and keeps going until the writer has finished. The label's hint and
    // the inner button's caption must come from one version, or both stay untranslated.
    auto worker = [&](bool components) {
        int rounds = 0;
        while (!stop || rounds < 50) {
            ++rounds;
            if (components) {
                Dialog d;
                tr.Translate("DE", d.form, nullptr, "EN");
                const std::string open = d.label->Hint, save = d.inPanel->Caption;
                EXPECT_TRUE((open == "Öffnen" && save == "Speichern") ||
                            (open == "Auf" && save == "Sichern") ||
                            (open == "Open" && save == "Save"))
                    << open << " " << save;
            } else {
                const std::string t = T("Save");
                EXPECT_TRUE(t == "Speichern" || t == "Sichern" || t == "Save") << t;
            }
        }
    };
    // One thread translates whole dialogs and the other single strings, both through the shared
    // tr.
    std::thread a(worker, true), b(worker, false);
    writer.join();
    a.join();
    b.join();
}

} // namespace
} // namespace pt
