/*
 * Builds the class records and published-property tables for the control models in the header, so
 * that code walking a TClassInfo can find a class's name, its base's record and its own
 * properties. Each record points at its base's record, so TCustomComboBox chains through
 * TWinControl and TControl to TComponent. Plain fields and getters are published through the
 * Published templates. Sub-objects such as Font, Items and Panels are reached instead through the
 * GetObj functions in the anonymous namespace. Enum properties take their value names from the
 * TEnumType tables built here.
 */
#include "common/StdCtrls.h"

namespace pt {

namespace {

// Names are listed in the order of the TBiDiMode enumerators in the header, starting with
// bdLeftToRight, and must stay in step with them.
constexpr std::string_view kBiDiModeNames[] = {"bdLeftToRight", "bdRightToLeft",
                                               "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"};
constexpr std::string_view kComboBoxStyleNames[] = {"csDropDown", "csSimple", "csDropDownList"};

// Each GetObj accessor casts the persistent back to the class whose table lists it, so it may only
// be called with that class's objects. It hands back the owned sub-object as a mutable TObject*,
// which is why const is cast away.
TObject* ControlFont(const TPersistent& o) {
    return const_cast<TFont*>(&static_cast<const TControl&>(o).Font());
}
TObject* ComboItems(const TPersistent& o) {
    return const_cast<TStringList*>(&static_cast<const TCustomComboBox&>(o).Items());
}
TObject* StatusPanels(const TPersistent& o) {
    // TStatusBar offers only a non-const Panels(), so the object itself is made non-const before
    // the call.
    return &const_cast<TStatusBar&>(static_cast<const TStatusBar&>(o)).Panels();
}
TObject* TreeItems(const TPersistent& o) {
    return &const_cast<TTreeView&>(static_cast<const TTreeView&>(o)).Items();
}

} // namespace

constinit const TEnumType BiDiModeType{"TBiDiMode", kBiDiModeNames};
constinit const TEnumType ComboBoxStyleType{"TComboBoxStyle", kComboBoxStyleNames};

constinit const TPropInfo TFont::PublishedProps[] = {
    Published<tkString, &TFont::Name>("Name"),
    Published<tkInteger, &TFont::Height>("Height"),
    Published<tkInteger, &TFont::Charset>("Charset"),
};
constinit const TClassInfo TFont::ClassInfo{"TFont", &TPersistent::ClassInfo,
                                            TFont::PublishedProps};

// Font is a sub-object rather than a field, so it is described by PropClass and GetObj instead of
// a member pointer.
constinit const TPropInfo TControl::PublishedProps[] = {
    Published<tkString, &TControl::Caption>("Caption"),
    Published<tkString, &TControl::Hint>("Hint"),
    PublishedEnum<&TControl::BiDiMode>("BiDiMode", BiDiModeType),
    TPropInfo{
        .Name = "Font", .Kind = tkClass, .PropClass = &TFont::ClassInfo, .GetObj = ControlFont},
};
constinit const TClassInfo TControl::ClassInfo{"TControl", &TComponent::ClassInfo,
                                               TControl::PublishedProps};

constinit const TPropInfo TWinControl::PublishedProps[] = {
    Published<tkInteger, &TWinControl::HelpContext>("HelpContext"),
};
constinit const TClassInfo TWinControl::ClassInfo{"TWinControl", &TControl::ClassInfo,
                                                  TWinControl::PublishedProps};

// Publishes nothing of its own; its properties come from the TWinControl chain.
constinit const TClassInfo TCustomForm::ClassInfo{"TCustomForm", &TWinControl::ClassInfo, {}};

constinit const TPropInfo TCustomEdit::PublishedProps[] = {
    Published<tkString, &TCustomEdit::Text>("Text"),
};
constinit const TClassInfo TCustomEdit::ClassInfo{"TCustomEdit", &TWinControl::ClassInfo,
                                                  TCustomEdit::PublishedProps};

// ItemIndex is published with its setter, so writes go through SetItemIndex's range check: setting
// 5 on a three-item list stores -1. Text is the read-only selected-item method, with no setter
// given.
constinit const TPropInfo TCustomComboBox::PublishedProps[] = {
    TPropInfo{
        .Name = "Items", .Kind = tkClass, .PropClass = &TStrings::ClassInfo, .GetObj = ComboItems},
    Published<tkInteger, &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex>("ItemIndex"),
    PublishedEnum<&TCustomComboBox::Style>("Style", ComboBoxStyleType),
    Published<tkString, &TCustomComboBox::Text>("Text"),
};
constinit const TClassInfo TCustomComboBox::ClassInfo{"TCustomComboBox", &TWinControl::ClassInfo,
                                                      TCustomComboBox::PublishedProps};

constinit const TPropInfo TStatusPanel::PublishedProps[] = {
    Published<tkString, &TStatusPanel::Text>("Text"),
};
// A panel derives from TCollectionItem, not from any control, so it has no caption, font or hint.
constinit const TClassInfo TStatusPanel::ClassInfo{"TStatusPanel", &TCollectionItem::ClassInfo,
                                                   TStatusPanel::PublishedProps};

constinit const TPropInfo TStatusBar::PublishedProps[] = {
    TPropInfo{.Name = "Panels",
              .Kind = tkClass,
              .PropClass = &TCollection::ClassInfo,
              .GetObj = StatusPanels},
};
constinit const TClassInfo TStatusBar::ClassInfo{"TStatusBar", &TWinControl::ClassInfo,
                                                 TStatusBar::PublishedProps};

// Fills the panel before handing ownership to the collection. The returned reference is cast back
// to TStatusPanel because the item added is one.
TStatusPanel& TStatusBar::AddPanel(std::string text) {
    auto panel = std::make_unique<TStatusPanel>();
    panel->Text = std::move(text);
    return static_cast<TStatusPanel&>(panels_.Add(std::move(panel)));
}

// The tree's lines are published under the TStrings class record, like the combo box's items.
constinit const TPropInfo TTreeView::PublishedProps[] = {
    TPropInfo{
        .Name = "Items", .Kind = tkClass, .PropClass = &TStrings::ClassInfo, .GetObj = TreeItems},
};
constinit const TClassInfo TTreeView::ClassInfo{"TTreeView", &TWinControl::ClassInfo,
                                                TTreeView::PublishedProps};

} // namespace pt
