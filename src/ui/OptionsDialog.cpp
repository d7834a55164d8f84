/*
 * Models the script options dialog. Published property tables expose the form's components by name
 * to code that walks published properties, such as translation and settings load and save.
 * BuildFunctionTree turns the script catalogue into a node tree. TOptionsDialogPresenter owns the
 * form model and a script engine and drives an IOptionsDialogView. Its constructor translates the
 * form, restores settings, builds the tree and selects a language; view events then update the
 * form model and the accepted_ flag, and Closing writes bounds back and saves settings. A script
 * counts as accepted only after a successful compile or while the editor is blank, and OK compiles
 * first when needed.
 */
#include "ui/OptionsDialog.h"

#include "processing/CfgOptionsProxy.h"
#include "processing/PluginDM.h"
#include "script/front/fs_xml.h"
#include "script/runtime/fs_catalogue.h"
#include "script/runtime/fs_iinterpreter.h"
#include "value/TextUtil.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace pt::ui {

// ---- published tables ----------------------------------------------------------------------

constinit const TPropInfo TCaptionedControl::PublishedProps[] = {
    Published<tkString, &TCaptionedControl::Caption>("Caption"),
    Published<tkString, &TCaptionedControl::Hint>("Hint"),
};
// Caption and Hint are published so code that reads properties by name can reach them; the message
// holders reuse them, MsgPlsCheck carrying its warning in both.
constinit const TClassInfo TCaptionedControl::ClassInfo{"TCaptionedControl", &TComponent::ClassInfo,
                                                        TCaptionedControl::PublishedProps};

namespace {
// Hands the editor's line list out as a mutable object for the "Lines" property; the cast is
// needed because the getter receives a const object.
TObject* EditorLines(const TPersistent& o) {
    return &const_cast<TScriptEditorModel&>(static_cast<const TScriptEditorModel&>(o)).Lines();
}
} // namespace

// Lines is published as a TStrings object, not a single string, so a property walker handles it as
// a list of lines.
constinit const TPropInfo TScriptEditorModel::PublishedProps[] = {
    TPropInfo{
        .Name = "Lines", .Kind = tkClass, .PropClass = &TStrings::ClassInfo, .GetObj = EditorLines},
};
constinit const TClassInfo TScriptEditorModel::ClassInfo{
    "TScriptEditorModel", &TComponent::ClassInfo, TScriptEditorModel::PublishedProps};

// Width, the show flags and the expand state are published so stored settings can restore them.
constinit const TPropInfo TFunctionTreeModel::PublishedProps[] = {
    Published<tkInteger, &TFunctionTreeModel::Width>("Width"),
    PublishedEnum<&TFunctionTreeModel::ShowClasses>("ShowClasses", BooleanType),
    PublishedEnum<&TFunctionTreeModel::ShowFunctions>("ShowFunctions", BooleanType),
    PublishedEnum<&TFunctionTreeModel::ShowTypes>("ShowTypes", BooleanType),
    PublishedEnum<&TFunctionTreeModel::ShowVariables>("ShowVariables", BooleanType),
    PublishedEnum<&TFunctionTreeModel::Expanded>("Expanded", BooleanType),
    Published<tkInteger, &TFunctionTreeModel::ExpandLevel>("ExpandLevel"),
};
constinit const TClassInfo TFunctionTreeModel::ClassInfo{
    "TFunctionTreeModel", &TComponent::ClassInfo, TFunctionTreeModel::PublishedProps};

// The bounds published here are what the presenter compares after loading settings to tell whether
// anything was restored.
constinit const TPropInfo TfrmOptions::PublishedProps[] = {
    Published<tkInteger, &TfrmOptions::Left>("Left"),
    Published<tkInteger, &TfrmOptions::Top>("Top"),
    Published<tkInteger, &TfrmOptions::Width>("Width"),
    Published<tkInteger, &TfrmOptions::Height>("Height"),
    Published<tkString, &TfrmOptions::Caption>("Caption"),
    PublishedEnum<&TfrmOptions::BiDiMode>("BiDiMode", BiDiModeType),
};
constinit const TClassInfo TfrmOptions::ClassInfo{"TfrmOptions", &TComponent::ClassInfo,
                                                  TfrmOptions::PublishedProps};

TCaptionedControl::TCaptionedControl(TComponent* owner, const std::string& name,
                                     std::string caption, std::string hint)
    : TComponent(owner), Caption(std::move(caption)), Hint(std::move(hint)) {
    SetName(name);
}

TScriptEditorModel::TScriptEditorModel(TComponent* owner) : TComponent(owner) {
    SetName("edtExpr");
}

TFunctionTreeModel::TFunctionTreeModel(TComponent* owner) : TComponent(owner) {
    SetName("fsTree1");
}

// Builds the form model. The combo's language order matters: its index is also used as the
// highlighting index and, plus one, as the file-filter entry, so it must match kScriptFileFilter.
TfrmOptions::TfrmOptions() {
    SetName("frmOptions");
    comboType = new TCustomComboBox(this);
    comboType->SetName("comboType");
    for (const char* l : {"PascalScript", "C++Script", "JScript", "BasicScript"})
        comboType->Items().Add(l);
    comboType->SetItemIndex(0);
    edtExpr = new TScriptEditorModel(this);
    fsTree1 = new TFunctionTreeModel(this);
    lblType = new TCaptionedControl(this, "lblType", "Script type");
    btnLoad = new TCaptionedControl(this, "btnLoad", "Load");
    btnSave = new TCaptionedControl(this, "btnSave", "Save");
    btnCheck = new TCaptionedControl(this, "btnCheck", "Check");
    btnOK = new TCaptionedControl(this, "btnOK", "OK");
    btnCancel = new TCaptionedControl(this, "btnCancel", "Cancel");
    miPaste = new TCaptionedControl(this, "miPaste", "Paste to editor");
    miCopy = new TCaptionedControl(this, "miCopy", "Copy");
    miCopyWithChildren = new TCaptionedControl(this, "miCopyWithChildren", "Copy with children");
    MsgCompOK = new TCaptionedControl(this, "MsgCompOK", "Compiled OK");
    MsgPlsCheck = new TCaptionedControl(
        this, "MsgPlsCheck",
        "Your script contains errors. Please, change it or click the 'Cancel' button.", "Warning");
}

// Fields alternate name and pattern, so entry n (from 0) has its pattern at field 2n+1; entries
// follow the combo's language order.
const char* const kScriptFileFilter =
    "PascalScript files (*.pas)|*.pas|C++Script files (*.cpp)|*.cpp|JScript files "
    "(*.js)|*.js|BasicScript files (*.vb)|*.vb";

// ---- the function tree ---------------------------------------------------------------------

namespace {

// Function and type texts are cut to this many bytes; variable texts are not.
constexpr size_t kMaxNodeText = 255;

// Known category codes get a caption, e.g. "ctMath" gives "Mathematical"; any other code is
// returned unchanged.
std::string CategoryCaption(const std::string& category) {
    static const std::pair<const char*, const char*> names[] = {
        {"ctConv", "Conversion"},  {"ctFormat", "Formatting"},      {"ctDate", "Date/Time"},
        {"ctString", "String routines"}, {"ctMath", "Mathematical"}, {"ctOther", "Other"},
    };
    for (const auto& [from, to] : names)
        if (category == from) return to;
    return category;
}

// Only the listed classes are shown. The name is the part before " = ", compared ignoring case;
// without " = " the whole entry is the name, so "TList = x" and "tlist" both pass.
bool ShownClass(const std::string& entry) {
    static const char* const shown[] = {"TFileStream", "TfsXMLDocument", "TfsXMLItem",
                                        "TMemoryStream", "TStream", "TList", "TStringList",
                                        "TStrings"};
    const size_t eq = entry.find(" = ");
    const std::string name = entry.substr(0, eq);
    for (const char* s : shown)
        if (IsSameText(name, s)) return true;
    return false;
}

// First direct child whose name matches ignoring case, or null.
const TfsXMLItem* Section(const TfsXMLItem& root, std::string_view name) {
    for (int i = 0; i < root.Count(); ++i)
        if (IsSameText(root.Items(i)->Name, name)) return root.Items(i);
    return nullptr;
}

} // namespace

// Merges the global unit's catalogue and then the script's into one catalogue. Sections come in
// the fixed order Classes, Functions, Types, Variables, each only when its flag is on; a section
// node is added even when the catalogue has no such section, so it is then empty.
TTreeNode BuildFunctionTree(const TFunctionTreeModel& options, const TfsScript* script) {
    TfsXMLItem catalogue;
    if (TfsScript* global = GlobalUnit()) BuildCatalogue(*global, catalogue, false);
    if (script) BuildCatalogue(*script, catalogue, false);
    TTreeNode root;
    auto section = [&](const char* name) -> TTreeNode& {
        root.Children.push_back(TTreeNode{name, {}});
        return root.Children.back();
    };
    if (options.ShowClasses) {
        TTreeNode& node = section("Classes");
        if (const TfsXMLItem* s = Section(catalogue, "Classes"))
            for (int i = 0; i < s->Count(); ++i) {
                std::string text = CatalogueEntryOf(*s->Items(i)).Text;
                if (ShownClass(text)) node.Children.push_back(TTreeNode{std::move(text), {}});
            }
    }
    if (options.ShowFunctions) {
        TTreeNode& node = section("Functions");
        if (const TfsXMLItem* s = Section(catalogue, "Functions"))
            for (int i = 0; i < s->Count(); ++i) {
                const TfsXMLItem* cat = s->Items(i);
                TTreeNode category{CategoryCaption(CatalogueEntryOf(*cat).Text), {}};
                for (int k = 0; k < cat->Count(); ++k) {
                    const std::string proto = CatalogueEntryOf(*cat->Items(k)).Text;
                    // A prototype loses everything up to its first blank, e.g. "function Foo(x)"
                    // gives "Foo(x)"; one without a blank is kept whole.
                    const size_t blank = proto.find(' ');
                    std::string text = blank == std::string::npos ? proto : proto.substr(blank + 1);
                    if (text.size() > kMaxNodeText) text.resize(kMaxNodeText);
                    category.Children.push_back(TTreeNode{std::move(text), {}});
                }
                node.Children.push_back(std::move(category));
            }
    }
    // Types are cut to kMaxNodeText, Variables are not.
    auto plain = [&](bool on, const char* name, bool limit) {
        if (!on) return;
        TTreeNode& node = section(name);
        if (const TfsXMLItem* s = Section(catalogue, name))
            for (int i = 0; i < s->Count(); ++i) {
                std::string text = CatalogueEntryOf(*s->Items(i)).Text;
                if (limit && text.size() > kMaxNodeText) text.resize(kMaxNodeText);
                node.Children.push_back(TTreeNode{std::move(text), {}});
            }
    };
    plain(options.ShowTypes, "Types", true);
    plain(options.ShowVariables, "Variables", false);
    return root;
}

namespace {
// Indents each level by two more spaces and puts each child on a new CRLF line with no trailing
// break: "A" with child "B" gives "A\r\n  B".
void AppendBlock(std::string& out, const TTreeNode& node, size_t indent) {
    out.append(indent, ' ');
    out += node.Text;
    for (const TTreeNode& child : node.Children) {
        out += "\r\n";
        AppendBlock(out, child, indent + 2);
    }
}
} // namespace

std::string TreeTextWithChildren(const TTreeNode& node) {
    std::string out;
    AppendBlock(out, node, 0);
    return out;
}

// ---- the presenter -------------------------------------------------------------------------

namespace {

// Swallows any exception so a failing step (translation, settings, engine set-up) leaves the
// dialog usable.
template <class F> void Ignoring(F&& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}

// "12:5" -> 12 and 5; false for anything else.
bool ParseLocation(const std::string& location, int& line, int& column) {
    // A location with only a line, such as "12", matches once and gives false, so the caret is not
    // moved.
    return std::sscanf(location.c_str(), "%d:%d", &line, &column) == 2;
}

// Splits as TStringList splits its text, so line-break handling follows that class.
std::vector<std::string> SplitLines(const std::string& text) {
    TStringList l;
    l.SetText(text);
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(l.Count()));
    for (int i = 0; i < l.Count(); ++i) lines.push_back(l[i]);
    return lines;
}

// Joins with "\n" and no trailing break; an empty list gives "".
std::string JoinLines(const TStrings& lines) {
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

// Reads a script file for the editor; an empty answer with `error` set when it is too large,
// unreadable or not text (a zero byte or bytes that are not UTF-8).
bool ReadScriptFile(const std::string& path, std::string& text, std::string& error) {
    // Checks the file before reading so that directories, other non-regular files and files over
    // kMaxScriptFileBytes are refused without reading them.
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "Cannot read " + path;
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxScriptFileBytes) {
        error = "The file is too large for the editor: " + path;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    // A file that could not be opened leaves the stream failed without end-of-file, and is
    // reported as unreadable.
    if (!in && !in.eof()) {
        error = "Cannot read " + path;
        return false;
    }
    text = ss.str();
    if (text.find('\0') != std::string::npos || !IsValidUtf8(text)) {
        error = "Not a text file: " + path;
        return false;
    }
    return true;
}

} // namespace

// The order matters: the form is translated, its designed bounds are recorded, then stored
// settings are loaded over it, so comparing with the recorded bounds tells whether settings moved
// or resized the form.
TOptionsDialogPresenter::TOptionsDialogPresenter(TaPlugin& module)
    : module_(module), form_(std::make_unique<TfrmOptions>()),
      fsScript1_(std::make_unique<TfsScript>()) {
    TfrmOptions& f = *form_;
    open_.Filter = save_.Filter = kScriptFileFilter;
    // 1. Caption: description and version.
    f.Caption = module.Description + " " + module.VersionText;
    // 2. Help file next to the module, named after it.
    {
        std::string name = module.ModuleFileName;
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.resize(dot);
        // The help file is the module's name with its last extension replaced by ".chm" in the
        // module's directory, e.g. "plugin.dll" gives ModuleDir + "plugin.chm"; a name without a
        // dot just gets ".chm" appended.
        helpFile_ = module.ModuleDir + name + ".chm";
    }
    // 3. Translation of the form's texts.
    Ignoring([&] { module.TranslateDialog(f); });
    // 4. The designed bounds, before anything is restored.
    const TDialogRect designed{f.Left, f.Top, f.Width, f.Height};
    // DialogBounds holds left, top, right, bottom: left 10 and width 300 give right 310.
    module.DialogBounds = {f.Left, f.Top, f.Left + f.Width, f.Top + f.Height};
    // 5. The stored settings with the form as root.
    Ignoring([&] { module.SettingsOperation(TSettingsKind::skLoad, module.Properties, &f); });
    // A stored size below the minimum (or negative) gives the minimum.
    f.Width = std::max(f.Width, TfrmOptions::kMinWidth);
    f.Height = std::max(f.Height, TfrmOptions::kMinHeight);
    // 6. Nothing restored and an owner window: the view centres the form. A host window on
    // this platform is a message endpoint without geometry, so the view centres over the
    // screen the dialog appears on.
    ownerPlacement_ = module.OwnerWindow.load() != 0 && designed.Left == f.Left &&
                      designed.Top == f.Top && designed.Width == f.Width &&
                      designed.Height == f.Height;
    // 7. The function tree.
    Ignoring([&] {
        // The flags are forced whatever settings loaded, so the tree always shows classes and
        // functions and never types or variables; no script is passed, so only global-unit entries
        // appear.
        f.fsTree1->ShowFunctions = f.fsTree1->ShowClasses = true;
        f.fsTree1->ShowVariables = f.fsTree1->ShowTypes = false;
        tree_ = BuildFunctionTree(*f.fsTree1, nullptr);
    });
    // 8. A language, always.
    if (f.comboType->ItemIndex() < 0) f.comboType->SetItemIndex(0);
    // Runs after translation and loading so the texts and language handed to the view are final;
    // LanguageChanged also resets the engine and clears acceptance.
    ReadTexts();
    LanguageChanged(f.comboType->ItemIndex());
}

TOptionsDialogPresenter::~TOptionsDialogPresenter() = default;

// Copies the form's final texts for the view; any BiDiMode other than left-to-right counts as
// right-to-left.
void TOptionsDialogPresenter::ReadTexts() {
    const TfrmOptions& f = *form_;
    texts_.Caption = f.Caption;
    texts_.RightToLeft = f.BiDiMode != bdLeftToRight;
    texts_.LabelType = f.lblType->Caption;
    texts_.Load = f.btnLoad->Caption;
    texts_.Save = f.btnSave->Caption;
    texts_.Check = f.btnCheck->Caption;
    texts_.OK = f.btnOK->Caption;
    texts_.Cancel = f.btnCancel->Caption;
    texts_.PasteToEditor = f.miPaste->Caption;
    texts_.Copy = f.miCopy->Caption;
    texts_.CopyWithChildren = f.miCopyWithChildren->Caption;
}

TDialogRect TOptionsDialogPresenter::Bounds() const {
    return {form_->Left, form_->Top, form_->Width, form_->Height};
}

TDialogRect TOptionsDialogPresenter::MinimumSize() const {
    return {0, 0, TfrmOptions::kMinWidth, TfrmOptions::kMinHeight};
}

int TOptionsDialogPresenter::TreeWidth() const { return form_->fsTree1->Width; }

std::vector<std::string> TOptionsDialogPresenter::Languages() const {
    std::vector<std::string> out;
    const TStringList& items = form_->comboType->Items();
    for (int i = 0; i < items.Count(); ++i) out.push_back(items[i]);
    return out;
}

int TOptionsDialogPresenter::LanguageIndex() const { return form_->comboType->ItemIndex(); }

std::string TOptionsDialogPresenter::ScriptText() const { return JoinLines(form_->edtExpr->Lines()); }

// Gives 0 when the tree is not expanded, whatever level is stored.
int TOptionsDialogPresenter::ExpandLevel() const {
    return form_->fsTree1->Expanded ? form_->fsTree1->ExpandLevel : 0;
}

// Pushes the current text, language and enabling to a new view; a null view detaches, and every
// later call checks view_ before using it.
void TOptionsDialogPresenter::Attach(IOptionsDialogView* view) {
    view_ = view;
    if (!view_) return;
    const std::string text = ScriptText();
    view_->SetScriptText(text);
    const int index = form_->comboType->ItemIndex();
    view_->SetHighlighting(index);
    view_->SetLanguageHint(form_->comboType->Text());
    // Enabling as the text gives it; ScriptAccepted stays as opening left it.
    view_->SetSaveCheckEnabled(!Trim(text).empty());
}

// The index is read back from the combo after setting it, and a negative selection stops here with
// acceptance unchanged. Otherwise the engine is reset with host functions registered again, and
// the script must be checked anew under the new language.
void TOptionsDialogPresenter::LanguageChanged(int index) {
    form_->comboType->SetItemIndex(index);
    if (form_->comboType->ItemIndex() < 0) return;
    if (view_) {
        view_->SetLanguageHint(form_->comboType->Text());
        view_->SetHighlighting(form_->comboType->ItemIndex());
    }
    Ignoring([&] {
        fsScript1_->Reset();
        module_.RegisterHostFunctions(*fsScript1_);
    });
    accepted_ = false;
}

void TOptionsDialogPresenter::SetEditorText(const std::string& text) {
    form_->edtExpr->Lines().SetText(text);
}

// A blank text counts as accepted, so OK with an empty editor succeeds without compiling; any
// other edit clears acceptance.
void TOptionsDialogPresenter::EditorChanged(const std::string& text) {
    SetEditorText(text);
    const bool blank = Trim(text).empty();
    accepted_ = blank;
    if (view_) view_->SetSaveCheckEnabled(!blank);
}

// Compiles the text under the selected language with the global unit as parent. An exception
// becomes the error text with no unit or location, so the caret stays where it is; on failure the
// editor gets focus, the caret goes to a parsed location and the status shows "unit: error" or the
// error alone.
void TOptionsDialogPresenter::CheckClicked(const std::string& text) {
    SetEditorText(text);
    accepted_ = false;
    if (form_->comboType->ItemIndex() < 0) return;
    TfsScript& s = *fsScript1_;
    bool ok = false;
    try {
        s.Reset();
        s.Lines = SplitLines(text);
        s.SyntaxType = form_->comboType->Text();
        s.Parent = GlobalUnit();
        module_.RegisterHostFunctions(s);
        ok = s.Compile();
    } catch (const std::exception& e) {
        s.ErrorText = e.what();
        s.ErrorUnitName.clear();
        s.ErrorLocation.clear();
    }
    if (ok) {
        accepted_ = true;
        if (view_) view_->SetStatusText(form_->MsgCompOK->Caption);
        return;
    }
    if (!view_) return;
    view_->FocusEditor();
    int line = 0, column = 0;
    if (ParseLocation(s.ErrorLocation, line, column)) view_->SetCaret(line, column);
    view_->SetStatusText(s.ErrorUnitName.empty() ? s.ErrorText
                                                 : s.ErrorUnitName + ": " + s.ErrorText);
}

// Compiles only when the text is not already accepted; on failure the view shows MsgPlsCheck's
// texts and the caller gets false.
bool TOptionsDialogPresenter::OkClicked(const std::string& text) {
    SetEditorText(text);
    if (!accepted_) CheckClicked(text);
    if (accepted_) return true;
    if (view_) view_->ShowWarning(form_->MsgPlsCheck->Hint, form_->MsgPlsCheck->Caption);
    return false;
}

// Fills defaults for the open or save request: the module's Samples directory when none is given,
// and a 1-based filter index from the language. For index 1 (C++Script), FilterIndex is 2 and
// field 3 is "*.cpp", giving DefaultExt "cpp". A negative index counts as 0.
void TOptionsDialogPresenter::PrepareFileDialog(TFileDialogRequest& request) {
    if (request.InitialDir.empty()) request.InitialDir = module_.ModuleDir + "Samples";
    const int index = std::max(form_->comboType->ItemIndex(), 0);
    request.FilterIndex = index + 1;
    // The pattern of that entry without "*.": fields alternate name, pattern.
    std::vector<std::string> fields;
    std::string_view filter = request.Filter;
    for (size_t start = 0;;) {
        const size_t bar = filter.find('|', start);
        // Without another bar the npos count takes the rest of the filter as the last field.
        fields.emplace_back(filter.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    const size_t pattern = static_cast<size_t>(index) * 2 + 1;
    request.DefaultExt.clear();
    // A missing entry or a pattern not starting with "*." leaves DefaultExt empty.
    if (pattern < fields.size() && fields[pattern].rfind("*.", 0) == 0)
        request.DefaultExt = fields[pattern].substr(2);
}

void TOptionsDialogPresenter::LoadClicked() {
    if (!view_) return;
    PrepareFileDialog(open_);
    std::string path;
    if (!view_->PickFile(false, open_, path)) return;
    std::string text, error;
    if (!ReadScriptFile(path, text, error)) {
        // The editor keeps its text; the status line says why.
        view_->SetStatusText(error);
        return;
    }
    // After a successful read the view shows the text and EditorChanged updates the model and
    // acceptance, so a blank file counts as accepted.
    view_->SetScriptText(text);
    EditorChanged(text);
}

// Writes the text's bytes exactly, replacing the file; the status line changes only when writing
// fails.
void TOptionsDialogPresenter::SaveClicked(const std::string& text) {
    if (!view_) return;
    SetEditorText(text);
    PrepareFileDialog(save_);
    std::string path;
    if (!view_->PickFile(true, save_, path)) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) view_->SetStatusText("Cannot write " + path);
}

// Each path index selects a child from the root, so {1, 0} is the second section's first child;
// any out-of-range index ends silently, and an empty path (the root) is ignored. A double click
// inserts leaf text only, while the menu actions need a node with children.
void TOptionsDialogPresenter::TreeAction(TTreeAction action, const std::vector<int>& path) {
    const TTreeNode* node = &tree_;
    for (int i : path) {
        if (i < 0 || static_cast<size_t>(i) >= node->Children.size()) return;
        node = &node->Children[static_cast<size_t>(i)];
    }
    if (path.empty() || !view_) return;
    if (action == TTreeAction::DoubleClick) {
        if (node->Children.empty()) view_->InsertAtCaret(node->Text);
        return;
    }
    // The menu acts on nodes with children only.
    if (node->Children.empty()) return;
    switch (action) {
    case TTreeAction::PasteToEditor: view_->InsertAtCaret(node->Text); break;
    case TTreeAction::Copy: view_->SetClipboardText(node->Text); break;
    case TTreeAction::CopyWithChildren: view_->SetClipboardText(TreeTextWithChildren(*node)); break;
    case TTreeAction::DoubleClick: break;
    }
}

// Bounds and tree width are written into the form before saving so they are stored. On accept the
// full property list is saved with the editor text; on cancel only the entries up to and including
// kShortListMarker are saved, or the whole list when the marker is absent.
void TOptionsDialogPresenter::Closing(bool accepted, const TDialogRect& bounds, int treeWidth,
                                      const std::string& text) {
    TfrmOptions& f = *form_;
    f.Left = bounds.Left;
    f.Top = bounds.Top;
    f.Width = bounds.Width;
    f.Height = bounds.Height;
    f.fsTree1->Width = treeWidth;
    if (accepted) SetEditorText(text);
    Ignoring([&] {
        if (accepted) {
            module_.SettingsOperation(TSettingsKind::skSave, module_.Properties, &f);
            return;
        }
        TStringList shortList;
        for (int i = 0; i < module_.Properties.Count(); ++i) {
            shortList.Add(module_.Properties[i]);
            if (module_.Properties[i] == kShortListMarker) break;
        }
        module_.SettingsOperation(TSettingsKind::skSave, shortList, &f);
    });
}

} // namespace pt::ui
