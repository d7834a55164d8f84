// The options dialog's behaviour, free of any toolkit: the form as a tree of components (so
// that the settings store saves and loads its controls by the module's entry list and the
// translator reaches its captions), opening, language and editor changes, Check, OK and
// Cancel, Load and Save of script files, the function tree and its menu. The Qt view
// (src/ui/qt/, libpipetask_ui.so) shows it and reports to it through OptionsDialogApi.h; the
// unit tests drive it through a recording view without any display.
#pragma once

#include "common/Classes.h"
#include "common/StdCtrls.h"
#include "ui/OptionsDialogApi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pt {

class TaPlugin;
class TfsScript;

namespace ui {

// A control with a caption and a hint (labels, buttons, menu items, the two hidden message
// items); the translator swaps these texts.
class TCaptionedControl : public TComponent {
    PT_PUBLISHED_CLASS;

public:
    TCaptionedControl(TComponent* owner, const std::string& name, std::string caption,
                      std::string hint = {});
    std::string Caption;
    std::string Hint;
};

// The script editor's model: its lines.
class TScriptEditorModel : public TComponent {
    PT_PUBLISHED_CLASS;

public:
    explicit TScriptEditorModel(TComponent* owner);
    TStringList& Lines() noexcept { return lines_; }

private:
    TStringList lines_;
};

// The function tree's model: its width and switches.
class TFunctionTreeModel : public TComponent {
    PT_PUBLISHED_CLASS;

public:
    explicit TFunctionTreeModel(TComponent* owner);
    int32_t Width = 157;
    bool ShowClasses = true, ShowFunctions = true, ShowTypes = false, ShowVariables = false;
    bool Expanded = true;
    int32_t ExpandLevel = 2;
};

// The form: bounds as designed and the controls the entry list and the translator name.
class TfrmOptions : public TComponent {
    PT_PUBLISHED_CLASS;

public:
    TfrmOptions();
    int32_t Left = 314, Top = 184, Width = 463, Height = 278;
    static constexpr int32_t kMinWidth = 460, kMinHeight = 270;
    std::string Caption;
    // Set by a language file's BiDi mode: any right-to-left mode mirrors the dialog.
    TBiDiMode BiDiMode = bdLeftToRight;

    TCustomComboBox* comboType;
    TScriptEditorModel* edtExpr;
    TFunctionTreeModel* fsTree1;
    TCaptionedControl *lblType, *btnLoad, *btnSave, *btnCheck, *btnOK, *btnCancel;
    TCaptionedControl *miPaste, *miCopy, *miCopyWithChildren;
    TCaptionedControl *MsgCompOK, *MsgPlsCheck;
};

// The file-dialog filter of script files, in the order of the languages.
extern const char* const kScriptFileFilter;
// Script files above this size are not loaded into the editor.
inline constexpr uint64_t kMaxScriptFileBytes = 16u << 20;

// The catalogue of `scope` (and its parents' global unit) as the function tree shows it.
TTreeNode BuildFunctionTree(const TFunctionTreeModel& options, const TfsScript* script);
// "Copy with children": the node's text, then per child CR LF and the child's block, each
// level indented by two more blanks.
std::string TreeTextWithChildren(const TTreeNode& node);

class TOptionsDialogPresenter final : public IOptionsDialogPresenter {
public:
    // Opens the dialog's model for `module`: caption, help file, translation, recorded bounds,
    // the stored settings, placement, the tree and the language. Failures while opening leave
    // whatever was loaded.
    explicit TOptionsDialogPresenter(TaPlugin& module);
    ~TOptionsDialogPresenter();

    TfrmOptions& Form() noexcept { return *form_; }
    bool ScriptAccepted() const noexcept { return accepted_; }
    const std::string& HelpFile() const noexcept { return helpFile_; }
    const TFileDialogRequest& OpenDialog() const noexcept { return open_; }
    const TFileDialogRequest& SaveDialog() const noexcept { return save_; }

    // IOptionsDialogPresenter
    int Abi() const override { return kOptionsDialogAbi; }
    const TDialogTexts& Texts() const override { return texts_; }
    TDialogRect Bounds() const override;
    TDialogRect MinimumSize() const override;
    bool HasOwnerPlacement() const override { return ownerPlacement_; }
    int TreeWidth() const override;
    std::vector<std::string> Languages() const override;
    int LanguageIndex() const override;
    std::string ScriptText() const override;
    const TTreeNode& Tree() const override { return tree_; }
    int ExpandLevel() const override;
    void Attach(IOptionsDialogView* view) override;
    void LanguageChanged(int index) override;
    void EditorChanged(const std::string& text) override;
    void CheckClicked(const std::string& text) override;
    bool OkClicked(const std::string& text) override;
    void LoadClicked() override;
    void SaveClicked(const std::string& text) override;
    void TreeAction(TTreeAction action, const std::vector<int>& path) override;
    void Closing(bool accepted, const TDialogRect& bounds, int treeWidth,
                 const std::string& text) override;

private:
    void SetEditorText(const std::string& text);
    void PrepareFileDialog(TFileDialogRequest& request);
    void ReadTexts();

    TaPlugin& module_;
    std::unique_ptr<TfrmOptions> form_;
    std::unique_ptr<TfsScript> fsScript1_;
    IOptionsDialogView* view_ = nullptr;
    TDialogTexts texts_;
    TTreeNode tree_;
    TFileDialogRequest open_, save_;
    std::string helpFile_;
    bool accepted_ = false;
    bool ownerPlacement_ = false;
};

// The module's dialog handler: shows the dialog modally through libpipetask_ui.so. Answers
// true when the user accepted (the configuration is then stored and, for a loaded module,
// installed). When no dialog can be shown (no display, no UI library, a dialog already
// showing, a call from a thread other than the one the toolkit runs on) it logs one line
// saying why and answers false at once.
bool ShowOptionsDialogModal(TaPlugin& module);

// Where libpipetask_ui.so is looked for: the module's directory, then the loader's search
// path. Tests point it elsewhere with PIPETASK_UI_LIBRARY.
std::string UiLibraryPath(const TaPlugin& module);

} // namespace ui
} // namespace pt
