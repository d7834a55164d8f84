// The function library's registration pattern. A library module is a table of
// (prototype, routine) pairs; LibraryFunction<"prototype", routine>() turns each pair into a
// table entry whose handler is generated for that routine alone:
//
//   const TfsLibraryFunction kTable[] = {
//       LibraryFunction<"function UpperCase(const S: string): string", UpperCase>(),
//       ...
//   };
//
// The prototype is read at compile time: the routine's C++ parameter and result types must be
// the ones its declared Pascal types call for (table below), a default must be a literal of the
// parameter's type, and any mismatch is a compile error. At run time the handler follows one
// protocol for every function:
//  1. arguments are read in order from the call frame and converted by declared type, each
//     before the next is looked at (a conversion error raises out of the handler);
//  2. a character parameter takes the first character of a non-empty string argument;
//     anything else counts as missing;
//  3. a missing argument (Empty, Null - an unassigned variable -, or for a character parameter
//     anything but a non-empty string) takes the prototype's default; without a default the
//     routine is not called and the call yields Empty, raising nothing;
//  4. the routine's result is stored with the kind of the declared result type.
// Numeric arguments and results never allocate; a string argument that already is a byte
// string reaches the routine as a view of the script's text.
//
// Declared type (case ignored)           C++ parameter      C++ result     Result kind
// string, String, AnsiString             std::string_view   std::string    varString
// Char, AnsiChar                         char               char           varString (1 char)
// Integer, LongInt                       int32_t            int32_t        varInteger
// Word                                   uint16_t           uint16_t       varWord
// Byte                                   uint8_t            uint8_t        varByte
// Cardinal, LongWord                     uint32_t           uint32_t       varLongWord
// Int64                                  int64_t            int64_t        varInt64
// Boolean, BOOL                          bool               bool           varBoolean
// Double, Extended, Single, Float        double             double         varDouble
// TDateTime                              double             double         varDate
// Integer and LongInt arguments go through the 32-bit conversion (out of range raises); Word,
// Byte, Cardinal, LongWord and Int64 through the 64-bit one and keep its low bits.
//
// See docs/library.md for how to add a function or a module.
#pragma once

#include "script/runtime/fs_iinterpreter.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pt {

// One function of a library module.
struct TfsLibraryFunction {
    const char* Prototype;
    Variant (*Handler)(TObject* instance, TfsClassRef classRef, std::string_view methodName,
                       TfsCallFrame& caller);
    // The same call as a direct handler (TfsMethodHelper::SetDirectCall; no context), or null.
    Variant (*Direct)(const void* context, TfsCallFrame& caller);
    // For a function whose result is a text: the same call giving the text (TfsDirectText).
    bool (*DirectText)(TfsCallFrame& caller, void* place) = nullptr;
};

// Base of the library modules: declares the library's type names ("AnsiChar", "AnsiString",
// and "Float", "Int64", "LongWord", "BOOL" which the prototypes use) and then the functions of
// the table, in table order, under one category with an empty description.
class TfsLibraryModule : public TfsRTTIModule {
public:
    TfsLibraryModule(TfsScript* script, std::string_view category,
                     std::span<const TfsLibraryFunction> table);
};

// The library's modules by name, with their category and table, for tests and tools that walk
// every function (the generated call-every-function script, the catalogue counts).
struct TfsLibraryModuleInfo {
    const char* Name;
    const char* Category;
    std::span<const TfsLibraryFunction> Table;
};
// Adds a module to the list LibraryModules() returns (start-up only).
void AddLibraryModuleInfo(const TfsLibraryModuleInfo* info);
std::span<const TfsLibraryModuleInfo* const> LibraryModules();

// Start-up's line for a library module: its class joins RegisteredModules (at this point of the
// installation order) and its table joins LibraryModules().
template <class T> void RegisterLibraryModule(const TfsLibraryModuleInfo& info) {
    RegisterModuleClass(ModuleClassOf<T>(info.Name));
    AddLibraryModuleInfo(&info);
}

// A failed consistency check of a library routine raises EAssertionFailed "Assertion failure
// (<file>, line <n>)", naming the source file and line of the check.
inline constexpr const char* kEAssertionFailed = "EAssertionFailed";
[[noreturn]] void RaiseAssertionFailed(const char* file, int line);

// A string parameter that also carries the reference count of the argument's storage during the
// call (for StrRefCount): the count of the shared string (every variable, literal and argument
// slot holding it; -1 for a constant that is never freed), 0 for the empty string, 1 for an
// argument converted to a string for the call. A routine may take it in
// place of std::string_view for a parameter declared as a string.
struct TStringRef {
    std::string_view Text;
    int32_t RefCount = 0;
};

// ---- the compile-time prototype reader -------------------------------------------------------

namespace lib {

enum class TArgType : uint8_t { Str, Char, Int32, Word, Byte, Card, Int64, Bool, Float, Date };

template <size_t N> struct TProtoText {
    char Text[N]{};
    consteval TProtoText(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) Text[i] = s[i];
    }
    constexpr std::string_view View() const { return {Text, N - 1}; }
};

inline constexpr int kMaxParams = 12;

struct TProtoInfo {
    int Count = 0;
    TArgType Types[kMaxParams]{};
    // Default literal text of each parameter (empty: none), as written after "=".
    size_t DefaultAt[kMaxParams]{};
    size_t DefaultLen[kMaxParams]{};
    TArgType Result = TArgType::Str;
};

// Raised (at compile time) for a prototype the reader does not accept.
void ProtoError(const char*);

constexpr char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
constexpr bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}
constexpr bool IsIdent(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr TArgType TypeOf(std::string_view t) {
    if (Same(t, "string") || Same(t, "AnsiString")) return TArgType::Str;
    if (Same(t, "Char") || Same(t, "AnsiChar")) return TArgType::Char;
    if (Same(t, "Integer") || Same(t, "LongInt")) return TArgType::Int32;
    if (Same(t, "Word")) return TArgType::Word;
    if (Same(t, "Byte")) return TArgType::Byte;
    if (Same(t, "Cardinal") || Same(t, "LongWord")) return TArgType::Card;
    if (Same(t, "Int64")) return TArgType::Int64;
    if (Same(t, "Boolean") || Same(t, "BOOL")) return TArgType::Bool;
    if (Same(t, "Double") || Same(t, "Extended") || Same(t, "Single") || Same(t, "Float"))
        return TArgType::Float;
    if (Same(t, "TDateTime")) return TArgType::Date;
    ProtoError("type name the library adapter does not know");
    return TArgType::Str;
}

// "function Name(const A, B: T1; C: T2 = lit {comment}): R"
constexpr TProtoInfo ReadProto(std::string_view p) {
    TProtoInfo info;
    size_t i = 0;
    auto skip = [&] {
        for (;;) {
            while (i < p.size() && p[i] == ' ') ++i;
            if (i < p.size() && p[i] == '{') {
                while (i < p.size() && p[i] != '}') ++i;
                if (i < p.size()) ++i;
                continue;
            }
            return;
        }
    };
    auto word = [&] {
        skip();
        size_t b = i;
        while (i < p.size() && IsIdent(p[i])) ++i;
        return p.substr(b, i - b);
    };
    auto expect = [&](char c) {
        skip();
        if (i >= p.size() || p[i] != c) ProtoError("unexpected character in prototype");
        ++i;
    };
    if (!Same(word(), "function")) ProtoError("library prototypes are functions");
    if (word().empty()) ProtoError("function name missing");
    expect('(');
    skip();
    if (p[i] == ')') {
        ++i;
    } else {
        for (;;) {
            int first = info.Count;
            std::string_view w = word();
            if (Same(w, "const")) w = word();
            for (;;) {
                if (w.empty()) ProtoError("parameter name missing");
                if (info.Count == kMaxParams) ProtoError("too many parameters");
                ++info.Count;
                skip();
                if (p[i] != ',') break;
                ++i;
                w = word();
            }
            expect(':');
            const TArgType t = TypeOf(word());
            for (int k = first; k < info.Count; ++k) info.Types[k] = t;
            skip();
            if (p[i] == '=') {
                ++i;
                skip();
                size_t b = i;
                bool quoted = false;
                while (i < p.size() && (quoted || (p[i] != ';' && p[i] != ')' && p[i] != '{'))) {
                    if (p[i] == '\'') quoted = !quoted;
                    ++i;
                }
                size_t e = i;
                while (e > b && p[e - 1] == ' ') --e;
                info.DefaultAt[info.Count - 1] = b;
                info.DefaultLen[info.Count - 1] = e - b;
                skip();
            }
            if (p[i] == ';') {
                ++i;
                continue;
            }
            expect(')');
            break;
        }
    }
    expect(':');
    info.Result = TypeOf(word());
    skip();
    if (i < p.size() && p[i] == ';') ++i;
    skip();
    if (i != p.size()) ProtoError("text after the result type");
    return info;
}

// The C++ type of a parameter and of a result of each declared type.
template <TArgType T> struct TArgTraits;
template <> struct TArgTraits<TArgType::Str> {
    using Param = std::string_view;
    using Result = std::string;
};
template <> struct TArgTraits<TArgType::Char> {
    using Param = char;
    using Result = char;
};
template <> struct TArgTraits<TArgType::Int32> {
    using Param = int32_t;
    using Result = int32_t;
};
template <> struct TArgTraits<TArgType::Word> {
    using Param = uint16_t;
    using Result = uint16_t;
};
template <> struct TArgTraits<TArgType::Byte> {
    using Param = uint8_t;
    using Result = uint8_t;
};
template <> struct TArgTraits<TArgType::Card> {
    using Param = uint32_t;
    using Result = uint32_t;
};
template <> struct TArgTraits<TArgType::Int64> {
    using Param = int64_t;
    using Result = int64_t;
};
template <> struct TArgTraits<TArgType::Bool> {
    using Param = bool;
    using Result = bool;
};
template <> struct TArgTraits<TArgType::Float> {
    using Param = double;
    using Result = double;
};
template <> struct TArgTraits<TArgType::Date> {
    using Param = double;
    using Result = double;
};

// A default literal read as the parameter's C++ type.
template <class T> constexpr T ReadDefault(std::string_view lit) {
    if constexpr (std::is_same_v<T, bool>) {
        if (Same(lit, "True")) return true;
        if (Same(lit, "False")) return false;
        ProtoError("Boolean default must be True or False");
        return false;
    } else if constexpr (std::is_same_v<T, char>) {
        if (lit.size() != 3 || lit[0] != '\'' || lit[2] != '\'')
            ProtoError("character default must be one quoted character");
        return lit[1];
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        if (lit.size() < 2 || lit.front() != '\'' || lit.back() != '\'')
            ProtoError("string default must be quoted");
        std::string_view inner = lit.substr(1, lit.size() - 2);
        for (char c : inner)
            if (c == '\'') ProtoError("string default with a quote inside");
        return inner;
    } else if constexpr (std::is_same_v<T, double>) {
        size_t i = 0;
        bool neg = false;
        if (i < lit.size() && lit[i] == '-') neg = true, ++i;
        double v = 0, scale = 1;
        bool point = false, digits = false;
        for (; i < lit.size(); ++i) {
            char c = lit[i];
            if (c == '.' && !point) {
                point = true;
            } else if (c >= '0' && c <= '9') {
                digits = true;
                if (point) scale /= 10;
                v = v * 10 + (c - '0');
            } else {
                ProtoError("real default must be a plain decimal number");
            }
        }
        if (!digits) ProtoError("real default without digits");
        return (neg ? -v : v) * scale;
    } else {
        size_t i = 0;
        bool neg = false;
        if (i < lit.size() && lit[i] == '-') neg = true, ++i;
        if (i == lit.size()) ProtoError("integer default without digits");
        int64_t v = 0;
        for (; i < lit.size(); ++i) {
            if (lit[i] < '0' || lit[i] > '9') ProtoError("integer default must be decimal");
            v = v * 10 + (lit[i] - '0');
        }
        v = neg ? -v : v;
        if (static_cast<int64_t>(static_cast<T>(v)) != v)
            ProtoError("integer default outside the parameter's range");
        return static_cast<T>(v);
    }
}

// ---- the run-time side ----------------------------------------------------------------------

// Whether an argument counts as missing (an unassigned value).
inline bool IsMissing(const Variant& v) noexcept {
    return v.Kind() == varEmpty || v.Kind() == varNull;
}

// Storage of one converted argument. A string argument views the script's text when the value
// is a byte string, else a converted copy held here.
template <class T> struct TArg { T Value{}; };
template <> struct TArg<std::string_view> {
    std::string_view Value;
    std::string Own;
};
template <> struct TArg<TStringRef> {
    TStringRef Value;
    std::string Own;
};

// Converts v (not missing) into a.
template <TArgType K, class T> inline bool Convert(const Variant& v, TArg<T>& a) {
    if constexpr (std::is_same_v<T, TStringRef>) {
        if (v.Kind() == varString) {
            a.Value.Text = v.StrView();
            const char* p = v.Raw().u.str;
            a.Value.RefCount = p ? __atomic_load_n(pt_str_refp(p), __ATOMIC_RELAXED) : 0;
        } else {
            a.Own = v.ToStr();
            a.Value.Text = a.Own;
            a.Value.RefCount = a.Own.empty() ? 0 : 1;
        }
    } else if constexpr (K == TArgType::Str) {
        if (v.Kind() == varString) {
            a.Value = v.StrView();
        } else {
            a.Own = v.ToStr();
            a.Value = a.Own;
        }
    } else if constexpr (K == TArgType::Char) {
        if (v.Kind() == varString) {
            std::string_view s = v.StrView();
            if (s.empty()) return false;
            a.Value = s[0];
        } else if (v.Kind() == varOleStr) {
            std::string s = v.ToStr();
            if (s.empty()) return false;
            a.Value = s[0];
        } else {
            return false;
        }
    } else if constexpr (K == TArgType::Int32) {
        a.Value = v.Kind() == varInteger ? v.Raw().u.i32 : v.ToInt();
    } else if constexpr (K == TArgType::Word || K == TArgType::Byte || K == TArgType::Card ||
                         K == TArgType::Int64) {
        a.Value = static_cast<T>(v.Kind() == varInteger ? int64_t{v.Raw().u.i32} : v.ToInt64());
    } else if constexpr (K == TArgType::Bool) {
        a.Value = v.ToBool();
    } else {
        a.Value = v.Kind() == varDouble || v.Kind() == varDate ? v.Raw().u.f64 : v.ToDouble();
    }
    return true;
}

template <TArgType K, class R> inline Variant Store(R&& r) {
    if constexpr (K == TArgType::Str)
        return Variant(std::string_view(r));
    else if constexpr (K == TArgType::Char)
        return Variant(std::string_view(&r, 1));
    else if constexpr (K == TArgType::Word)
        return Variant::Word(r);
    else if constexpr (K == TArgType::Byte)
        return Variant::Byte(r);
    else if constexpr (K == TArgType::Card)
        return Variant::LongWord(r);
    else if constexpr (K == TArgType::Date)
        return Variant::Date(r);
    else
        return Variant(r);
}

template <auto Fn> struct TRoutine;
template <class R, class... A, R (*Fn)(A...)> struct TRoutine<Fn> {
    using Result = R;
    using Params = std::tuple<A...>;
    static constexpr size_t Count = sizeof...(A);
};

template <TProtoText P, auto Fn> struct TAdapter {
    static constexpr TProtoInfo kInfo = ReadProto(P.View());
    using Routine = TRoutine<Fn>;
    static_assert(Routine::Count == static_cast<size_t>(kInfo.Count),
                  "the routine takes another number of parameters than the prototype declares");

    template <size_t I> using ParamT = std::tuple_element_t<I, typename Routine::Params>;
    template <size_t I> static constexpr bool ParamMatches() {
        return std::is_same_v<ParamT<I>, typename TArgTraits<kInfo.Types[I]>::Param> ||
               (kInfo.Types[I] == TArgType::Str && std::is_same_v<ParamT<I>, TStringRef>);
    }
    template <size_t... I> static constexpr bool AllMatch(std::index_sequence<I...>) {
        return (ParamMatches<I>() && ...);
    }
    static_assert(AllMatch(std::make_index_sequence<Routine::Count>()),
                  "a routine parameter has not the C++ type its declared type calls for");
    static_assert(
        std::is_same_v<typename Routine::Result, typename TArgTraits<kInfo.Result>::Result>,
        "the routine's result has not the C++ type the declared result calls for");

    template <size_t I> static constexpr bool kHasDefault = kInfo.DefaultLen[I] != 0;
    template <size_t I> static constexpr ParamT<I> DefaultOf() {
        constexpr ParamT<I> d =
            ReadDefault<ParamT<I>>(P.View().substr(kInfo.DefaultAt[I], kInfo.DefaultLen[I]));
        return d;
    }

    // Reads argument I into a; false when the call must stop (missing, no default).
    template <size_t I> static bool Take(const TfsCallFrame& f, TArg<ParamT<I>>& a) {
        const Variant& v =
            static_cast<int>(I) < f.ParamCount() ? f.Slot(static_cast<int>(I)) : f.NullValue();
        if (!IsMissing(v) && Convert<kInfo.Types[I]>(v, a)) return true;
        if constexpr (kHasDefault<I>) {
            a.Value = DefaultOf<I>();
            return true;
        } else {
            return false;
        }
    }

    template <size_t... I> static Variant Run(TfsCallFrame& f, std::index_sequence<I...>) {
        std::tuple<TArg<ParamT<I>>...> args;
        if (!(Take<I>(f, std::get<I>(args)) && ...)) return Variant();
        return Store<kInfo.Result>(Fn(std::get<I>(args).Value...));
    }

    static Variant Handler(TObject*, TfsClassRef, std::string_view, TfsCallFrame& caller) {
        return Run(caller, std::make_index_sequence<Routine::Count>());
    }
    static Variant Direct(const void*, TfsCallFrame& caller) {
        return Run(caller, std::make_index_sequence<Routine::Count>());
    }

    // Run for a text result, the text made at `place` (false, nothing made, where Run gives
    // Empty).
    template <size_t... I>
    static bool RunText(TfsCallFrame& f, void* place, std::index_sequence<I...>) {
        if constexpr (kInfo.Result == TArgType::Str) {
            std::tuple<TArg<ParamT<I>>...> args;
            if (!(Take<I>(f, std::get<I>(args)) && ...)) return false;
            ::new (place) std::string(Fn(std::get<I>(args).Value...));
            return true;
        } else {
            return false; // not given for other results (kDirectText)
        }
    }
    static bool DirectText(TfsCallFrame& caller, void* place) {
        return RunText(caller, place, std::make_index_sequence<Routine::Count>());
    }
    static constexpr auto kDirectText = kInfo.Result == TArgType::Str ? &DirectText : nullptr;
};

} // namespace lib

// One table line: the prototype and the routine that does the work.
template <lib::TProtoText P, auto Fn> consteval TfsLibraryFunction LibraryFunction() {
    return {P.Text, &lib::TAdapter<P, Fn>::Handler, &lib::TAdapter<P, Fn>::Direct,
            lib::TAdapter<P, Fn>::kDirectText};
}

} // namespace pt
