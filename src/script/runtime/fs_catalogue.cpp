/*
 * Turns everything one script scope registers into an XML tree, and reads an entry's texts back
 * out of it. BuildCatalogue makes a single pass over the scope's items. Methods go under
 * Functions, in one child per category. Classes go under Classes, with one line per member.
 * Enum-typed variables are gathered by type name under Types. Other variables go to Variables, or
 * to Constants when read-only. A second pass turns the gathered type nodes into "item" entries.
 * CatalogueEntryOf reverses the text="..." description="..." layout that Attr writes.
 */
#include "script/runtime/fs_catalogue.h"

#include "script/front/fs_xml.h"
#include "script/runtime/fs_iclasses.h"

#include <typeinfo>

namespace pt {

namespace {

// The raw attribute text name="value", the value inserted as it is.
std::string Attr(std::string_view name, std::string_view value) {
    // The value is not escaped, so it may hold quotes. That is why CatalogueEntryOf cuts at the
    // last separator and the final quote rather than parsing attributes.
    std::string s(name);
    s += "=\"";
    s += value;
    s += '"';
    return s;
}

TfsXMLItem* NewItem(TfsXMLItem& parent, std::string text) {
    TfsXMLItem* item = parent.Add();
    item->Name = "item";
    item->Text = std::move(text);
    return item;
}

// Reuses a child of that name when one exists. This lets repeated BuildCatalogue calls into one
// root merge into the same five groups and the same category nodes.
TfsXMLItem& ChildNamed(TfsXMLItem& parent, std::string_view name) {
    const int at = parent.Find(name);
    if (at >= 0) return *parent.Items(at);
    TfsXMLItem* c = parent.Add();
    c->Name = name;
    return *c;
}

std::string MemberText(TfsCustomVariable& m) {
    if (auto* p = dynamic_cast<TfsPropertyHelper*>(&m))
        return "property " + p->Name() + ": " + TypeNameText(p->TypeCode, p->TypeName);
    if (auto* f = dynamic_cast<TfsMethodHelper*>(&m)) {
        if (!f->IsIndexProperty()) return f->Prototype;
        // Keeps everything from the first blank on. For example, "function Items(p0: Integer): T"
        // becomes "index property Items(p0: Integer): T". A prototype with no blank gives just
        // "index property".
        const size_t blank = f->Prototype.find(' ');
        return "index property" +
               (blank == std::string::npos ? std::string() : f->Prototype.substr(blank));
    }
    return "event " + m.Name();
}

bool IsVariable(TfsCustomVariable& v) {
    // Thread variables are matched by exact type only, so a class derived from TfsThreadVariable
    // is not counted here.
    return dynamic_cast<TfsVariable*>(&v) || typeid(v) == typeid(TfsThreadVariable);
}

} // namespace

void BuildCatalogue(const TfsScript& scope, TfsXMLItem& root, bool functionsOnly) {
    TfsXMLItem& functions = ChildNamed(root, "Functions");
    TfsXMLItem& classes = ChildNamed(root, "Classes");
    TfsXMLItem& types = ChildNamed(root, "Types");
    TfsXMLItem& variables = ChildNamed(root, "Variables");
    TfsXMLItem& constants = ChildNamed(root, "Constants");

    for (int i = 0; i < scope.ItemCount(); ++i) {
        TfsCustomVariable* v = scope.ItemAt(i)->AsVariable();
        if (!v) continue;
        auto* method = dynamic_cast<TfsMethodHelper*>(v);
        if (functionsOnly && !method) continue;
        if (method) {
            int at = functions.Find(method->Category);
            TfsXMLItem* category = at >= 0 ? functions.Items(at) : nullptr;
            if (!category) {
                category = functions.Add();
                category->Name = method->Category;
                category->Text = Attr("text", method->Category);
            }
            NewItem(*category, Attr("text", method->Prototype) + " " +
                                   Attr("description", method->Description));
        } else if (auto* cls = dynamic_cast<TfsClassVariable*>(v)) {
            TfsXMLItem* entry =
                NewItem(classes, Attr("text", cls->Name() + " = class(" + cls->AncestorName + ")"));
            for (int k = 0; k < cls->Members.Count(); ++k)
                NewItem(
                    *entry,
                    Attr("text", MemberText(*static_cast<TfsCustomVariable*>(cls->Members.At(k)))));
        } else if (IsVariable(*v) && v->TypeCode == fvtEnum) {
            // Enum values are gathered under a node named after their type, and its Text holds the
            // names so far, comma-separated. An item whose name equals the type name (ignoring
            // case) adds no value name.
            TfsXMLItem& type = ChildNamed(types, v->TypeName);
            if (!IsSameText(v->Name(), v->TypeName)) {
                if (!type.Text.empty()) type.Text += ',';
                type.Text += v->Name();
            }
        } else if (IsVariable(*v)) {
            std::string text = v->Name() + ": " + TypeNameText(v->TypeCode, v->TypeName);
            if (v->ReadOnly) text += " = " + v->Value.ToStrLoose();
            NewItem(v->ReadOnly ? constants : variables, Attr("text", text));
        }
    }

    // Turns each gathered type node into an item. For example, node TColor with Text
    // "clRed,clBlue" becomes an item with text="TColor: (clRed,clBlue)". Nodes already named
    // "item" come from an earlier call into the same root and are left alone.
    for (int i = 0; i < types.Count(); ++i) {
        TfsXMLItem* t = types.Items(i);
        if (t->Name == "item") continue;
        t->Text = Attr("text", t->Name + ": (" + t->Text + ")");
        t->Name = "item";
    }
}

TCatalogueEntry CatalogueEntryOf(const TfsXMLItem& item) {
    const std::string& raw = item.Text;
    TCatalogueEntry e;
    constexpr std::string_view open = "text=\"", separator = "\" description=\"";
    // Needs the opening text=" plus at least the closing quote; anything shorter or differently
    // started gives empty texts.
    if (raw.size() < open.size() + 1 || raw.compare(0, open.size(), open) != 0) return e;
    const size_t last = raw.size() - 1; // the closing quote
    const size_t sep = raw.rfind(separator);
    // The last separator is used, so a prototype containing the separator text is still cut at the
    // real one. For raw text="f" description="d", Text is "f" and Description is "d". The check
    // sep >= open.size() stops the separator from overlapping the opening.
    if (sep != std::string::npos && sep >= open.size()) {
        e.Text = raw.substr(open.size(), sep - open.size());
        e.Description = raw.substr(sep + separator.size(), last - sep - separator.size());
    } else {
        // No description: the text runs from after text=" to just before the final quote.
        e.Text = raw.substr(open.size(), last - open.size());
    }
    return e;
}

} // namespace pt
