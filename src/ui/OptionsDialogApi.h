// The seam between the options dialog's presenter (in the core) and its Qt view (in
// libpipetask_ui.so, loaded with dlopen when a dialog is first shown). The view library links
// nothing of the core: both sides meet only through these two abstract classes and the one C
// function below, so the core's symbols stay hidden inside libpipetask.so. Texts are UTF-8.
// Both sides are built from this one header by the same compiler; kOptionsDialogAbi changes
// whenever a declaration here does.
#pragma once

#include <string>
#include <vector>

namespace pt::ui {

inline constexpr int kOptionsDialogAbi = 2;

struct TDialogRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// A node of the function tree as shown.
struct TTreeNode {
    std::string Text;
    std::vector<TTreeNode> Children;
};

enum class TTreeAction { PasteToEditor, Copy, CopyWithChildren, DoubleClick };

// What a file dialog is to show: the filter as "Name (*.ext)|*.ext|..." pairs, the entry to
// select first (1-based), the extension added to a bare name, the folder to start in.
struct TFileDialogRequest {
    std::string Filter;
    int FilterIndex = 1;
    std::string DefaultExt;
    std::string InitialDir;
};

// The control captions after translation; the view shows these, never texts of its own.
struct TDialogTexts {
    std::string Caption; // the window title
    std::string LabelType = "Script type";
    std::string Load = "Load", Save = "Save", Check = "Check", OK = "OK", Cancel = "Cancel";
    std::string PasteToEditor = "Paste to editor", Copy = "Copy",
                CopyWithChildren = "Copy with children";
    // The language's reading order: right to left mirrors the whole dialog.
    bool RightToLeft = false;
};

// The view, as the presenter drives it.
class IOptionsDialogView {
public:
    virtual void SetScriptText(const std::string& text) = 0;
    virtual void SetHighlighting(int languageIndex) = 0; // 0..3 in the order of the languages
    virtual void SetLanguageHint(const std::string& hint) = 0;
    virtual void SetSaveCheckEnabled(bool enabled) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetCaret(int line, int column) = 0; // both from 1
    virtual void FocusEditor() = 0;
    virtual void InsertAtCaret(const std::string& text) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    // A modal box with a warning icon and no owner.
    virtual void ShowWarning(const std::string& title, const std::string& text) = 0;
    // Asks for a file; false when the user cancelled. request.InitialDir follows the folder the
    // user went to.
    virtual bool PickFile(bool save, TFileDialogRequest& request, std::string& path) = 0;

protected:
    ~IOptionsDialogView() = default;
};

// The presenter, as the view reports to it. Opening has happened when the view gets it.
class IOptionsDialogPresenter {
public:
    virtual int Abi() const = 0;
    virtual const TDialogTexts& Texts() const = 0;
    virtual TDialogRect Bounds() const = 0;            // the form's bounds after opening
    virtual TDialogRect MinimumSize() const = 0;       // Width and Height only
    virtual bool HasOwnerPlacement() const = 0;        // bounds were centred over the owner
    virtual int TreeWidth() const = 0;
    virtual std::vector<std::string> Languages() const = 0;
    virtual int LanguageIndex() const = 0;
    virtual std::string ScriptText() const = 0;
    virtual const TTreeNode& Tree() const = 0;         // the invisible root; sections below
    virtual int ExpandLevel() const = 0;

    // Attaches the view and brings it to the opened state (text, language, enabling).
    virtual void Attach(IOptionsDialogView* view) = 0;
    virtual void LanguageChanged(int index) = 0;
    virtual void EditorChanged(const std::string& text) = 0;
    virtual void CheckClicked(const std::string& text) = 0;
    // True: close with OK; false: stay open.
    virtual bool OkClicked(const std::string& text) = 0;
    virtual void LoadClicked() = 0;
    virtual void SaveClicked(const std::string& text) = 0;
    // `path` indexes from the root: {section, category, function}.
    virtual void TreeAction(TTreeAction action, const std::vector<int>& path) = 0;
    // The dialog closes; the view's present geometry and text.
    virtual void Closing(bool accepted, const TDialogRect& bounds, int treeWidth,
                         const std::string& text) = 0;

protected:
    ~IOptionsDialogPresenter() = default;
};

} // namespace pt::ui

// Exported by libpipetask_ui.so. Shows the dialog modally on the calling thread. Answers 1
// accepted, 0 cancelled, -1 not shown (error says why).
extern "C" {
using TptRunOptionsDialog = int (*)(pt::ui::IOptionsDialogPresenter* presenter,
                                    std::string* error);
}
inline constexpr const char* kRunOptionsDialogSymbol = "pt_ui_RunOptionsDialog";
