// Toolkit-free models of standard controls that other layers address by type: the settings
// store's combo-box handler, the translator (which treats forms, edits, combo boxes, status
// bars and tree views each in its own way, and sets fonts' character sets and BiDi modes) and
// the dialog's presenter, whose view mirrors them into real widgets.
#pragma once

#include "common/Classes.h"

namespace pt {

// Native events of controls and forms (event properties of these types are published with
// Published<tkMethod, ...>). A set of shift states is a bit set of ssShift (bit 0), ssAlt,
// ssCtrl, ssLeft, ssRight, ssMiddle and ssDouble (bit 6).
enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
using TShiftState = uint16_t;
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift,
                                       int32_t x, int32_t y)>;
using TMouseMoveEvent =
    std::function<void(TObject* sender, TShiftState shift, int32_t x, int32_t y)>;
using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TCanResizeEvent =
    std::function<void(TObject* sender, int32_t& newWidth, int32_t& newHeight, bool& resize)>;

// Character sets of fonts, as the classic window system numbers them.
inline constexpr int32_t DEFAULT_CHARSET = 1;
inline constexpr int32_t SYMBOL_CHARSET = 2;

class TFont : public TPersistent {
    PT_PUBLISHED_CLASS;

public:
    std::string Name = "MS Sans Serif";
    int32_t Height = -11;
    int32_t Charset = DEFAULT_CHARSET;
};

// Reading order of a control's texts.
enum TBiDiMode : uint8_t {
    bdLeftToRight,
    bdRightToLeft,
    bdRightToLeftNoAlign,
    bdRightToLeftReadingOnly,
};
extern const TEnumType BiDiModeType;

// A visible element: caption, hint, font and reading order.
class TControl : public TComponent {
    PT_PUBLISHED_CLASS;

public:
    explicit TControl(TComponent* owner = nullptr) : TComponent(owner) {}

    std::string Caption;
    std::string Hint;
    TBiDiMode BiDiMode = bdLeftToRight;
    TFont& Font() noexcept { return font_; }
    const TFont& Font() const noexcept { return font_; }

private:
    TFont font_;
};

// A control with a window of its own; a help context of -1 or 9999 keeps the translator away
// from it.
class TWinControl : public TControl {
    PT_PUBLISHED_CLASS;

public:
    using TControl::TControl;
    int32_t HelpContext = 0;
};

// A top-level window (a dialog).
class TCustomForm : public TWinControl {
    PT_PUBLISHED_CLASS;

public:
    using TWinControl::TWinControl;
};

// A one-line text entry: its Text is the user's, never translated.
class TCustomEdit : public TWinControl {
    PT_PUBLISHED_CLASS;

public:
    using TWinControl::TWinControl;
    std::string Text;
};

enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList };
extern const TEnumType ComboBoxStyleType;

// A drop-down list: its items and the selected index (-1: none).
class TCustomComboBox : public TWinControl {
    PT_PUBLISHED_CLASS;

public:
    explicit TCustomComboBox(TComponent* owner = nullptr) : TWinControl(owner) {}

    TStringList& Items() noexcept { return items_; }
    const TStringList& Items() const noexcept { return items_; }
    int32_t ItemIndex() const noexcept { return itemIndex_ < items_.Count() ? itemIndex_ : -1; }
    // An index outside the items selects none.
    void SetItemIndex(int32_t index) noexcept {
        itemIndex_ = (index >= 0 && index < items_.Count()) ? index : -1;
    }
    // The selected item's text; empty when none is selected.
    std::string Text() const { return ItemIndex() >= 0 ? items_[ItemIndex()] : std::string(); }
    TComboBoxStyle Style = csDropDown;

private:
    TStringList items_;
    int32_t itemIndex_ = -1;
};

class TStatusPanel : public TCollectionItem {
    PT_PUBLISHED_CLASS;

public:
    std::string Text;
};

// A status line made of panels (a collection of TStatusPanel).
class TStatusBar : public TWinControl {
    PT_PUBLISHED_CLASS;

public:
    using TWinControl::TWinControl;
    TCollection& Panels() noexcept { return panels_; }
    TStatusPanel& AddPanel(std::string text);

private:
    TCollection panels_;
};

// A tree of text nodes; Items holds one line per node, depth first (the node's place in the
// tree lives in the view, the texts here).
class TTreeView : public TWinControl {
    PT_PUBLISHED_CLASS;

public:
    using TWinControl::TWinControl;
    TStringList& Items() noexcept { return items_; }

private:
    TStringList items_;
};

} // namespace pt
