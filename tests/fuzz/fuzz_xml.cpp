// Fuzz target for the XML reader and writer. Any input either fails with "Invalid file
// format" or loads; a loaded tree written out (with and without indentation) reads back to
// exactly the same tree (names and attribute texts, blanks included). Attributes set on the
// loaded elements read back unchanged.
#include <string>
#include <utility>
#include <vector>

#include "fuzz_target.h"
#include "script/front/fs_xml.h"
#include "value/fs_errors.h"

namespace {

bool LoadOrReject(pt::TfsXMLDocument& doc, std::string_view text) {
    try {
        doc.LoadFromString(text);
        return true;
    } catch (const pt::EScriptError& e) {
        PT_FUZZ_CHECK(e.message() == "Invalid file format");
        return false;
    }
}

// The tree as text: what a write and read must give back exactly.
std::string Shape(const pt::TfsXMLItem* root) {
    std::string out;
    std::vector<std::pair<const pt::TfsXMLItem*, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto& [item, next] = stack.back();
        if (next == 0)
            out.append("<").append(item->Name).append("|").append(item->Text).append(">");
        if (next < item->Count()) {
            const pt::TfsXMLItem* child = item->Items(next++);
            stack.emplace_back(child, 0);
        } else {
            out += "</>";
            stack.pop_back();
        }
    }
    return out;
}

void ExerciseProps(pt::TfsXMLItem* item, std::string_view input, int depth = 0) {
    if (depth > 32) return;
    // Values free of "&" survive escaping whatever else they hold.
    std::string value;
    for (char c : input.substr(0, 24))
        if (c != '&') value += c;
    for (int i = 0; i < item->Count() && i < 8; ++i) {
        pt::TfsXMLItem* child = item->Items(i);
        try {
            child->Prop("text");
        } catch (const pt::EScriptError& e) {
            PT_FUZZ_CHECK(e.className() == pt::kEConvertError);
        }
        child->SetProp("pos", value);
        PT_FUZZ_CHECK(child->Prop("pos") == value);
        ExerciseProps(child, input.substr(std::min<size_t>(1, input.size())), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        pt::UnescapeValue(input);
    } catch (const pt::EScriptError& e) {
        PT_FUZZ_CHECK(e.className() == pt::kEConvertError);
    }

    pt::TfsXMLDocument doc;
    if (!LoadOrReject(doc, input)) return 0;
    const std::string shape = Shape(doc.Root());
    const std::string flat = doc.SaveToString();
    doc.Indented = true;
    const std::string indented = doc.SaveToString();

    pt::TfsXMLDocument back;
    PT_FUZZ_CHECK(LoadOrReject(back, flat));
    PT_FUZZ_CHECK(Shape(back.Root()) == shape);
    PT_FUZZ_CHECK(LoadOrReject(back, indented));
    PT_FUZZ_CHECK(Shape(back.Root()) == shape);

    pt::TfsXMLItem copy;
    copy.CopyFrom(back.Root());
    ExerciseProps(&copy, input);
    return 0;
}
