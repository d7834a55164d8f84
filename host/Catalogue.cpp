/*
 * Builds the listing of everything a script can call. It declares the host function prototypes on
 * a scope below the global unit, then has BuildCatalogue fill one XML tree from the global unit
 * first and that scope second. The tree is rendered either as indented text by addTree or as JSON
 * by json. json reads the root's first five children by position (functions, classes, types,
 * variables, constants), so it relies on BuildCatalogue producing them in that order.
 */
#include "Catalogue.h"

#include "HostValue.h"
#include "Sources.h"

#include "processing/PluginDM.h"
#include "script/front/fs_xml.h"
#include "script/runtime/fs_catalogue.h"
#include "script/runtime/fs_iinterpreter.h"
#include "value/TextUtil.h"

namespace pt::host {

namespace {

// Text and description of one catalogue node, moved out of CatalogueEntryOf's result.
struct Entry {
    std::string text, description;
};
Entry entryOf(const TfsXMLItem* item) {
    TCatalogueEntry e = CatalogueEntryOf(*item);
    return {std::move(e.Text), std::move(e.Description)};
}

// "function Copy(s: String ...": "Copy".
std::string nameOf(const std::string& prototype) {
    // Example: "function Copy(s: String)" has its blank at 8 and '(' at 13, giving substr(9, 4) =
    // "Copy". With no blank the whole prototype is the name; with no terminator after the blank,
    // the rest of the string is.
    const size_t blank = prototype.find(' ');
    if (blank == std::string::npos) return prototype;
    const size_t end = prototype.find_first_of("(:; ", blank + 1);
    return prototype.substr(blank + 1, end == std::string::npos ? end : end - blank - 1);
}

// Depth-first walk, two blanks per depth. Top-level children print their element name, deeper
// non-"item" nodes with empty text print "(no category)", and all others print their entry text.
void addTree(std::string& out, const TfsXMLItem* node, int depth) {
    for (int i = 0; i < node->Count(); ++i) {
        const TfsXMLItem* c = node->Items(i);
        const Entry e = entryOf(c);
        out.append(static_cast<size_t>(depth) * 2, ' ');
        if (depth == 0)
            out += c->Name;
        else if (c->Name != "item" && e.text.empty())
            out += "(no category)";
        else
            out += e.text;
        out += '\n';
        // A description that only repeats the name says nothing.
        if (!e.description.empty() && !IsSameText(e.description, nameOf(e.text))) {
            // The description is indented one level deeper than the entry it belongs to.
            out.append(static_cast<size_t>(depth + 1) * 2, ' ');
            out += e.description;
            out += '\n';
        }
        // Recursing after the entry and its description puts each node before its own subtree.
        addTree(out, c, depth + 1);
    }
}

// JSON array of each child's entry text only; descriptions are dropped here.
void addStrings(std::string& out, const TfsXMLItem* list) {
    out += '[';
    for (int i = 0; i < list->Count(); ++i) {
        if (i) out += ',';
        appendJsonString(entryOf(list->Items(i)).text, out);
    }
    out += ']';
}

std::string json(const TfsXMLItem& root) {
    std::string out = "{\"Functions\":[";
    // Children are taken by fixed position: 0 functions by category, 1 classes, and 2 to 4 below.
    const TfsXMLItem* functions = root.Items(0);
    for (int i = 0; i < functions->Count(); ++i) {
        const TfsXMLItem* cat = functions->Items(i);
        if (i) out += ',';
        out += "{\"category\":";
        appendJsonString(entryOf(cat).text, out);
        out += ",\"functions\":[";
        for (int k = 0; k < cat->Count(); ++k) {
            if (k) out += ',';
            const Entry e = entryOf(cat->Items(k));
            out += "{\"prototype\":";
            appendJsonString(e.text, out);
            out += ",\"description\":";
            appendJsonString(e.description, out);
            out += '}';
        }
        out += "]}";
    }
    out += "],\"Classes\":[";
    const TfsXMLItem* classes = root.Items(1);
    for (int i = 0; i < classes->Count(); ++i) {
        if (i) out += ',';
        out += "{\"class\":";
        // The class's own text is its declaration line, and its children's texts become "members".
        appendJsonString(entryOf(classes->Items(i)).text, out);
        out += ",\"members\":";
        addStrings(out, classes->Items(i));
        out += '}';
    }
    out += "],\"Types\":";
    addStrings(out, root.Items(2));
    out += ",\"Variables\":";
    addStrings(out, root.Items(3));
    out += ",\"Constants\":";
    addStrings(out, root.Items(4));
    out += "}\n";
    return out;
}

} // namespace

std::string catalogueText(bool asJson, bool functionsOnly) {
    TfsScript* global = GlobalUnit();
    // A null global unit means there is nothing to declare or list, so the call fails with an
    // exception instead of producing a partial catalogue.
    if (!global) throw std::runtime_error("the script engine is shutting down");
    // The host functions as the plug-in declares them on every script, never called here.
    TfsScript hostScope;
    hostScope.Parent = global;
    // The handler only lets the prototypes be declared, and it answers an empty Variant.
    TfsHelperCallEvent never = [](TObject*, TfsClassRef, std::string_view, TfsCallFrame&) {
        return Variant();
    };
    for (std::string_view proto : HostFunctionPrototypes) hostScope.DeclareMethod(proto, never);

    TfsXMLItem root;
    // Both calls fill the same root, the global unit first, so the host functions come after the
    // global unit's own entries.
    BuildCatalogue(*global, root, functionsOnly);
    BuildCatalogue(hostScope, root, functionsOnly);
    if (asJson) return json(root);
    std::string out;
    addTree(out, &root, 0);
    return out;
}

int printCatalogue(bool asJson, bool functionsOnly) {
    // Errors reach the caller as exceptions from catalogueText, so on return the answer is always
    // 0 after the flush.
    auto out = ByteSink::open("-", 1);
    out->write(catalogueText(asJson, functionsOnly));
    out->flush();
    return 0;
}

} // namespace pt::host
