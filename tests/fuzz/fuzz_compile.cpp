// Fuzz target for compiling: arbitrary bytes as a script in PascalScript, C++Script, JScript
// and BasicScript, through the parser and the program builder into a script object (never
// run). The first units the script names are the input itself. Dictionary: compile.dict.
//
// Checks: a compile either succeeds with no error text or fails with one, at a position inside
// the text when it has a position; compiling the same text again after a reset gives the same
// result (nothing of the first compile leaks into the second).
//
// The builder evaluates constants, array bounds and parameter defaults while compiling; the
// target builds only programs whose compile-time expressions call nothing and whose array
// bounds are small, so that a generated endless loop or a gigabyte array cannot stop the run.
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "script/front/fs_ibuilder.h"
#include "script/front/fs_iilparser.h"
#include "value/TextUtil.h"
#include "value/fs_errors.h"

namespace {

bool IsPosition(const std::string& pos, int lines) {
    const size_t colon = pos.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == pos.size()) return false;
    long line = 0, column = 0;
    for (size_t i = 0; i < pos.size(); ++i) {
        if (i == colon) continue;
        if (pos[i] < '0' || pos[i] > '9' || i > 20) return false;
        long& n = i < colon ? line : column;
        n = n * 10 + (pos[i] - '0');
    }
    return line >= 1 && line <= lines + 1 && column >= 1;
}

bool Is(const pt::TfsXMLItem* item, const char* name) {
    return pt::IsSameText(item->Name, name);
}

// True when a compile-time expression of the program could call a routine or make a large
// array: a designator inside a constant, an array bound or a parameter default, or a bound
// written with more than three digits.
bool EvaluatesRiskily(const pt::TfsXMLItem* root) {
    struct Entry {
        const pt::TfsXMLItem* item;
        bool compileTime, inDim, inParameters;
    };
    std::vector<Entry> stack{{root, false, false, false}};
    while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        const pt::TfsXMLItem* item = e.item;
        if (e.compileTime && (Is(item, "dsgn") || Is(item, "new"))) return true;
        if (e.inDim && Is(item, "number") && item->Prop("text").size() > 3) return true;
        const bool inParameters = e.inParameters || Is(item, "parameters");
        const bool compileTime = e.compileTime || Is(item, "const") || Is(item, "dim") ||
                                 (inParameters && Is(item, "init"));
        const bool inDim = e.inDim || Is(item, "dim");
        for (int i = 0; i < item->Count(); ++i)
            stack.push_back({item->Items(i), compileTime, inDim, inParameters});
    }
    return false;
}

struct Outcome {
    bool built = false, ok = false;
    std::string errorText, errorLocation, errorUnit;
    bool operator==(const Outcome&) const = default;
};

Outcome Compile(pt::TfsScript& script, const std::string& text, const char* language) {
    script.Reset();
    int units = 0;
    script.OnGetUnit = [&text, &units](pt::TfsScript*, const std::string&, std::string& out) {
        out = ++units <= 3 ? text : std::string();
    };
    Outcome o;
    pt::TfsILParser parser(script);
    parser.SelectLanguage(language);
    o.ok = parser.MakeIL(text);
    if (o.ok && !EvaluatesRiskily(parser.ILDocument().Root())) {
        o.built = true;
        pt::BuildProgram(parser, script);
        o.ok = script.ErrorText.empty();
    }
    o.errorText = script.ErrorText;
    o.errorLocation = script.ErrorLocation;
    o.errorUnit = script.ErrorUnitName;
    return o;
}

pt::TfsScript& System() {
    static pt::TfsScript* system = [] {
        auto* s = new pt::TfsScript;
        using namespace pt;
        for (const char* n : {"Byte", "Word", "Integer", "Longint", "Cardinal"})
            s->DeclareType(n, fvtInt);
        s->DeclareType("Int64", fvtInt64);
        s->DeclareType("Boolean", fvtBool);
        for (const char* n : {"Real", "Single", "Double", "Extended", "Currency"})
            s->DeclareType(n, fvtFloat);
        s->DeclareType("Char", fvtChar);
        s->DeclareType("String", fvtString);
        s->DeclareType("Variant", fvtVariant);
        s->DeclareConst("True", "Boolean", Variant(true));
        s->DeclareConst("False", "Boolean", Variant(false));
        s->DeclareConst("Null", "Variant", Variant::Null());
        DeclareElementHelpers(*s);
        return s;
    }();
    return *system;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int lines = 1;
    for (char c : text) lines += c == '\n';

    for (const char* language : {"PascalScript", "C++Script", "JScript", "BasicScript"}) {
        pt::TfsScript script;
        script.Parent = &System();
        Outcome first;
        try {
            first = Compile(script, text, language);
        } catch (const pt::EScriptError& e) {
            // Documented: a character code beyond 32 bits, an unknown language named by a
            // "#language" directive.
            const std::string& m = e.message();
            PT_FUZZ_CHECK(e.className() == pt::kEConvertError ||
                          (m.starts_with("Language '") && m.ends_with("' not found")));
            continue;
        }
        if (first.ok) {
            PT_FUZZ_CHECK(first.errorText.empty());
        } else if (!first.errorText.empty() && !first.errorLocation.empty() &&
                   first.errorUnit.empty()) {
            PT_FUZZ_CHECK(IsPosition(first.errorLocation, lines));
        }
        const Outcome second = Compile(script, text, language);
        PT_FUZZ_CHECK(second == first);
    }
    return 0;
}
