/*
 * Registers the script's built-in vocabulary on the script it is given. It maps type names to the
 * interpreter's type codes, declares the literal constants and two exception-info variables, and
 * adds the element helpers. Each entry of the system function table becomes a method, and each
 * variant kind code becomes an Integer constant. A method's call event and its optional direct
 * call both run the entry's body on the caller frame's slots, starting at slot 0.
 */
#include "script/runtime/fs_isysrtti.h"

#include "script/runtime/fs_iexpression.h"
#include "script/runtime/fs_sysfuncs.h"

namespace pt {

namespace {

struct KindConst {
    const char* Name;
    int32_t Value;
};

// Name and kind-code pairs; each one becomes an Integer constant whose value is the kind code, so
// scripts can compare them with VarType results.
const KindConst kKindConsts[] = {
    {"varEmpty", varEmpty},       {"varNull", varNull},         {"varSmallint", varSmallint},
    {"varInteger", varInteger},   {"varSingle", varSingle},     {"varDouble", varDouble},
    {"varCurrency", varCurrency}, {"varDate", varDate},         {"varOleStr", varOleStr},
    {"varDispatch", varDispatch}, {"varError", varError},       {"varBoolean", varBoolean},
    {"varVariant", varVariant},   {"varUnknown", varUnknown},   {"varShortInt", varShortInt},
    {"varByte", varByte},         {"varWord", varWord},         {"varLongWord", varLongWord},
    {"varInt64", varInt64},       {"varStrArg", varStrArg},     {"varString", varString},
    {"varAny", varAny},           {"varTypeMask", varTypeMask}, {"varArray", varArray},
    {"varByRef", varByRef},
};

} // namespace

TfsSysFunctions::TfsSysFunctions(TfsScript* script) : TfsRTTIModule(script) {
    TfsScript& s = *script;
    for (const char* name :
         {"Byte", "Word", "Integer", "Longint", "Cardinal", "TColor", "TAlphaColor"})
        s.DeclareType(name, fvtInt);
    s.DeclareType("Boolean", fvtBool);
    for (const char* name :
         {"Real", "Single", "Double", "Extended", "Currency", "TDate", "TTime", "TDateTime"})
        s.DeclareType(name, fvtFloat);
    s.DeclareType("Char", fvtChar);
    s.DeclareType("String", fvtString);
    s.DeclareType("Variant", fvtVariant);
    s.DeclareType("Pointer", fvtVariant);
    s.DeclareType("Array", fvtArray);
    s.DeclareType("Constructor", fvtConstructor);

    s.DeclareConst("True", "Boolean", Variant(true));
    s.DeclareConst("False", "Boolean", Variant(false));
    // nil is a Byte zero, not Null or Empty, so it compares equal to 0.
    s.DeclareConst("nil", "Variant", Variant::Byte(0));
    s.DeclareConst("Null", "Variant", Variant::Null());
    s.DeclareVariable("ExceptionClassName", "String", Variant(""));
    s.DeclareVariable("ExceptionMessage", "String", Variant(""));

    DeclareElementHelpers(s);

    int count = 0;
    // SysFunctionTable writes the entry count into count and returns the first entry.
    const TSysFunctionDef* table = SysFunctionTable(count);
    for (int i = 0; i < count; ++i) {
        TSysFunctionBody body = table[i].Body;
        // The call event captures only the body pointer; arguments arrive in caller slots, so the
        // body reads them from Slot(0) on.
        TfsMethodHelper* h = s.DeclareMethod(
            table[i].Prototype,
            TfsHelperCallEvent([body](void*, TfsClassRef, std::string_view, TfsCallFrame& caller) {
                return body(&caller.Slot(0));
            }),
            table[i].Category);
        // When DeclareMethod gives no helper, the entry keeps only its call event. The direct
        // call's lambda captures nothing and gets the entry back through the stored &table[i], so
        // the table must outlive the helper.
        if (h)
            h->SetDirectCall(
                [](const void* def, TfsCallFrame& caller) {
                    return static_cast<const TSysFunctionDef*>(def)->Body(&caller.Slot(0));
                },
                &table[i]);
    }

    // Declared last, after the function table.
    for (const KindConst& k : kKindConsts) s.DeclareConst(k.Name, "Integer", Variant(k.Value));
}

} // namespace pt
