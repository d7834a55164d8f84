/*
 * Reads and writes a combo box's selected index as a settings value: ReadValue gives ItemIndex as
 * a Variant, and WriteValue accepts an integer or decimal text and selects that index, leaving the
 * selection as it is for anything else.
 */
#include "settings/WregComboBoxProp.h"
#include "value/TextUtil.h"

#include <charconv>

#include "common/StdCtrls.h"

namespace pt {

namespace {

// Gives -2 when the trimmed text is empty, is not a number or has characters after it: "  3 "
// gives 3, "3x" and "" give -2.
int64_t TextToIndex(std::string_view t) {
    t = Trim(t);
    int64_t x = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return -2;
    return x;
}

} // namespace

bool TWregComboBoxProp::ReadValue(TObject& obj, Variant& value) {
    auto* combo = dynamic_cast<TCustomComboBox*>(&obj);
    if (!combo) return false;
    value = Variant(combo->ItemIndex());
    return true;
}

bool TWregComboBoxProp::WriteValue(TObject& obj, const Variant& value) {
    auto* combo = dynamic_cast<TCustomComboBox*>(&obj);
    if (!combo) return false;
    int64_t index = -2;
    switch (value.Kind()) {
    case varEmpty:
    case varNull:
        return true;
    case varString:
        index = value.StrView().empty() ? -2 : TextToIndex(value.StrView());
        break;
    case varInteger:
        index = value.Raw().u.i32;
        break;
    default:
        return true;
    }
    // An unparsed value or one outside the int32 range leaves the selection unchanged but still
    // reports the write as handled.
    if (index == -2 || index < INT32_MIN || index > INT32_MAX) return true;
    combo->SetItemIndex(static_cast<int32_t>(index));
    return true;
}

} // namespace pt
