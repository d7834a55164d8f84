// The library's handler protocol, over a table of test routines: conversion by declared type,
// character parameters, defaults for unassigned arguments, the empty result when a required
// argument is missing, and the kind of each result.
#include <gtest/gtest.h>

#include "script/library/fs_library.h"
#include "support/AllocCounter.h"
#include "value/fs_errors.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pt {
namespace {

// RChar, RWord, RDate and RTwo count their calls here, and the tests read it to learn whether a
// routine actually ran. SetUp resets it.
int g_calls = 0;

std::string RChar(char c) {
    ++g_calls;
    return std::string(1, c);
}
uint16_t RWord(uint16_t w) {
    ++g_calls;
    return w;
}
uint8_t RByte(uint8_t b) {
    return b;
}
uint32_t RCard(uint32_t c) {
    return c;
}
int32_t RInt(int32_t i) {
    return i;
}
int64_t RInt64(int64_t i) {
    return i;
}
// Adds N days to D. TDate's prototype gives N a default of 1.
double RDate(double d, int32_t n) {
    ++g_calls;
    return d + n;
}
int32_t RTwo(int32_t a, int32_t b) {
    ++g_calls;
    return a * 10 + b;
}
std::string RStr(std::string_view s) {
    return "<" + std::string(s) + ">";
}
bool RBool(bool b) {
    return b;
}
double RReal(double x) {
    return x;
}
// Gives Sep when S is empty, otherwise the first character of S.
char RFirst(std::string_view s, char sep) {
    return s.empty() ? sep : s[0];
}
int64_t RNone() {
    return 42;
}

// Each entry binds a prototype to a C++ routine. The tests below expect arguments to be converted
// by the prototype's declared type, which may differ from the routine's own. The prototypes also
// cover a brace comment between parameters, a default on a Char, and empty parentheses followed by
// a semicolon.
const TfsLibraryFunction kTable[] = {
    LibraryFunction<"function TChar(C: Char): string", RChar>(),
    LibraryFunction<"function TCharDef(const C: AnsiChar = ':'): string", RChar>(),
    LibraryFunction<"function TWord(W: Word): Word", RWord>(),
    LibraryFunction<"function TByte(B: Byte): Byte", RByte>(),
    LibraryFunction<"function TCard(C: LongWord): LongWord", RCard>(),
    LibraryFunction<"function TInt(I: Integer): Integer", RInt>(),
    LibraryFunction<"function TInt64(I: Int64): Int64", RInt64>(),
    LibraryFunction<"function TDate(const D: TDateTime; N: Integer = 1): TDateTime", RDate>(),
    LibraryFunction<"function TTwo(A, {first} B: LongInt): LongInt", RTwo>(),
    LibraryFunction<"function TStr(const S: String = 'x'): AnsiString", RStr>(),
    LibraryFunction<"function TBool(B: BOOL = False): Boolean", RBool>(),
    LibraryFunction<"function TReal(X: Float = 0.5): Extended", RReal>(),
    LibraryFunction<"function TFirst(const S: string; Sep: Char = '-'): Char", RFirst>(),
    LibraryFunction<"function TNone(): Int64;", RNone>(),
};

class LibraryAdapter : public ::testing::Test {
protected:
    // Registers every table function in the fixture's own scope under the category "Test", with
    // the global unit as parent.
    void SetUp() override {
        scope_.Parent = GlobalUnit();
        for (const TfsLibraryFunction& f : kTable)
            scope_.DeclareMethod(f.Prototype, TfsHelperCallEvent(f.Handler), "Test");
        // Reset after registration, so the count covers only the test body.
        g_calls = 0;
    }
    // Calls a function with the given arguments (missing ones are Null, as unassigned).
    Variant Call(const char* name, std::vector<Variant> args) {
        // Looks only in the fixture scope, not in its parent.
        auto* item = dynamic_cast<TfsMethodHelper*>(scope_.LookupLocal(name));
        EXPECT_NE(item, nullptr) << name;
        const int n = item->ParamCount();
        TfsArgSlots slots(n);
        // Arguments beyond ParamCount are dropped; slots left without an argument keep their
        // initial value.
        for (int i = 0; i < n && i < static_cast<int>(args.size()); ++i) slots.Data()[i] = args[i];
        TfsCallFrame frame(item, slots.Data(), n);
        return item->ReadCall(frame);
    }
    TfsScript scope_;
};

// Turns a script error into "Class: message", and gives "no error" when f returns normally. Other
// exceptions pass through.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EScriptError& e) {
        return e.className() + ": " + e.message();
    }
    return "no error";
}

TEST_F(LibraryAdapter, ConvertsArgumentsByDeclaredType) {
    struct Case {
        const char* name;
        Variant arg;
        uint16_t kind;
        const char* text;
    };
    // Integer results keep the low bits of the target size. For example, Word turns 65537 into 1
    // and "70000" into 70000 - 65536 = 4464, and LongWord turns 0x100000002 into 2.
    const Case cases[] = {
        {"TWord", Variant(65537), varWord, "1"}, // low 16 bits
        {"TWord", Variant(-1), varWord, "65535"},
        {"TWord", Variant("70000"), varWord, "4464"},
        {"TByte", Variant(int64_t{0x1FF}), varByte, "255"},
        {"TCard", Variant(-1), varLongWord, "4294967295"},
        {"TCard", Variant(int64_t{0x100000002}), varLongWord, "2"},
        {"TInt", Variant(2.5), varInteger, "2"}, // ties to even
        {"TInt", Variant("12"), varInteger, "12"},
        {"TInt64", Variant(5000000000.0), varInt64, "5000000000"},
        {"TInt64", Variant("$FFFFFFFFFF"), varInt64, "1099511627775"},
        {"TStr", Variant(12), varString, "<12>"},
        {"TStr", Variant::Wide(u"w\u00e9"), varString, "<w\xc3\xa9>"},
        {"TBool", Variant("true"), varBoolean, "True"},
        {"TBool", Variant(0), varBoolean, "False"},
        {"TReal", Variant(3), varDouble, "3"},
        {"TReal", Variant::Date(1.5), varDouble, "1.5"},
        {"TChar", Variant("ab"), varString, "a"}, // the first character only
        {"TChar", Variant::Wide(u"xy"), varString, "x"},
        {"TFirst", Variant("zq"), varString, "z"}, // Char result: one character
    };
    for (const Case& c : cases) {
        // Each case passes a single argument, so any further parameter has none.
        Variant r = Call(c.name, {c.arg});
        EXPECT_EQ(r.Kind(), c.kind) << c.name << " " << c.text;
        EXPECT_EQ(r.ToStrLoose(), c.text) << c.name;
    }
    // The result kind follows the declared TDateTime even though the routine returns a plain
    // double: 2 + 3 = 5.
    Variant d = Call("TDate", {Variant(2.0), Variant(3)});
    EXPECT_EQ(d.Kind(), varDate);
    EXPECT_EQ(d.ToDouble(), 5.0);
    // A function without parameters still takes its result kind from the prototype.
    EXPECT_EQ(Call("TNone", {}).Kind(), varInt64);
}

TEST_F(LibraryAdapter, MissingArgumentsTakeDefaultsOrStopTheCall) {
    // Unassigned (Null or Empty) arguments take the prototype's default.
    EXPECT_EQ(Call("TDate", {Variant(2.0), Variant::Null()}).ToDouble(), 3.0);
    // Null and Empty both count as unassigned: 2 plus the default 1 gives 3.
    EXPECT_EQ(Call("TDate", {Variant(2.0), Variant()}).ToDouble(), 3.0);
    EXPECT_EQ(Call("TStr", {Variant::Null()}).ToStr(), "<x>");
    EXPECT_EQ(Call("TBool", {Variant()}).ToBool(), false);
    EXPECT_EQ(Call("TReal", {Variant::Null()}).ToDouble(), 0.5);
    EXPECT_EQ(Call("TFirst", {Variant("k"), Variant("")}).ToStr(), "k");
    // The empty Sep takes its default '-', and because S is empty that default is the result.
    EXPECT_EQ(Call("TFirst", {Variant(""), Variant("")}).ToStr(), "-");
    // A character parameter counts only a non-empty string.
    EXPECT_EQ(Call("TCharDef", {Variant("")}).ToStr(), ":");
    // A number is not taken as a character either, so 65 gives the default ':'.
    EXPECT_EQ(Call("TCharDef", {Variant(65)}).ToStr(), ":");

    // Without a default the routine is not called and the result is Empty, without error.
    g_calls = 0;
    // None of Null, Empty, the empty string or the number 7 supplies TChar's required character,
    // so each result is Empty.
    for (Variant v : {Variant::Null(), Variant(), Variant(""), Variant(7)}) {
        Variant r = Call("TChar", {v});
        EXPECT_EQ(r.Kind(), varEmpty);
    }
    EXPECT_TRUE(Call("TDate", {Variant::Null(), Variant(1)}).IsEmpty());
    // A missing second argument stops the call just as a missing first one does.
    EXPECT_TRUE(Call("TTwo", {Variant(1), Variant::Null()}).IsEmpty());
    EXPECT_TRUE(Call("TWord", {Variant()}).IsEmpty());
    EXPECT_EQ(g_calls, 0);
    // The only call that reaches a routine counts once: 1 * 10 + 2 = 12.
    EXPECT_EQ(Call("TTwo", {Variant(1), Variant(2)}).ToInt(), 12);
    EXPECT_EQ(g_calls, 1);
}

TEST_F(LibraryAdapter, ConversionErrorsRaiseInArgumentOrder) {
    // The first argument is converted before the second is looked at: its error wins even
    // though the second is missing.
    EXPECT_EQ(ErrorOf([&] {
                  Call("TTwo", {Variant("abc"), Variant::Null()});
              }),
              "EVariantTypeCastError: Could not convert variant of type (String) into type "
              "(Boolean)");
    // 3e9 is above the Integer range, so the conversion raises an overflow error instead of
    // wrapping.
    EXPECT_EQ(ErrorOf([&] { Call("TInt", {Variant(3e9)}); }),
              "EVariantOverflowError: Overflow while converting variant of type (Double) into "
              "type (Integer)");
    EXPECT_EQ(ErrorOf([&] { Call("TReal", {Variant("x")}); }),
              "EVariantTypeCastError: Could not convert variant of type (String) into type "
              "(Double)");
    // RInt and RReal do not count calls, so this shows only that RTwo did not run.
    EXPECT_EQ(g_calls, 0);
}

TEST_F(LibraryAdapter, UnassignedVariablesInScriptsTakeDefaults) {
    TfsScript script;
    // With the fixture scope as parent, the script sees the test functions and, through that
    // scope, the global unit.
    script.Parent = &scope_;
    std::vector<std::string> out;
    script.DeclareMethod(
        "procedure Print(v: Variant)",
        TfsHelperCallEvent([&out](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
            // Each entry is the loose text, a slash, and the numeric kind, so that both the value
            // and the kind are compared.
            out.push_back(f.Param(0).ToStrLoose() + "/" + std::to_string(f.Param(0).Kind()));
            return Variant();
        }));
    // v is a declared Variant that is never assigned, and w is a Word.
    script.Lines = {"var v: Variant; w: Word;", "begin",
                    "  Print(TDate(1));",    // default from the compiler
                    "  Print(TDate(1, v));", // default from the handler
                    "  Print(TDate(v));",    // required and unassigned
                    "  w := TWord(65537);",     "  Print(w + TInt64(2));",
                    "  Print(TChar('ab'));",    "end."};
    ASSERT_TRUE(script.Compile()) << script.ErrorLocation << ": " << script.ErrorText;
    script.Execute();
    // TDate(1) and TDate(1, v) both give day 1 + 1 = 2 printed as a date. TDate(v) prints empty
    // text with kind 0. w keeps 1 of 65537, so w + 2 gives 3. TChar keeps "a".
    EXPECT_EQ(out, (std::vector<std::string>{"1/1/1900/7", "1/1/1900/7", "/0", "3/20", "a/256"}));
}

TEST_F(LibraryAdapter, NumericCallsDoNotAllocate) {
#ifdef PT_UNDER_SANITIZER
    GTEST_SKIP() << "the allocation counter does not run under a sanitizer";
#else
    // One frame is reused for 100 calls. Its second slot is Null, so the default path runs on
    // every call as well.
    auto* item = dynamic_cast<TfsMethodHelper*>(scope_.LookupLocal("TDate"));
    TfsArgSlots slots(2);
    slots.Data()[0] = Variant::Date(2.0);
    slots.Data()[1] = Variant::Null();
    TfsCallFrame frame(item, slots.Data(), 2);
    Variant r;
    // AllocationsOf counts heap allocations made while the lambda runs. Numeric arguments and
    // results must go through the call without any.
    EXPECT_EQ(test::AllocationsOf([&] {
                  for (int i = 0; i < 100; ++i) r = item->ReadCall(frame);
              }),
              0);
    // The last result is checked too: 2 plus the default 1.
    EXPECT_EQ(r.ToDouble(), 3.0);
#endif
}

// Handlers keep nothing between calls: two threads call the shared global unit's functions at
// once and each sees only its own arguments.
TEST(LibraryAdapterThreads, CallsOnTwoThreadsKeepTheirArguments) {
    // Both helpers come from the shared global unit, so the two threads call the very same
    // objects.
    auto* upper = dynamic_cast<TfsMethodHelper*>(GlobalUnit()->LookupLocal("UpperCase"));
    auto* inc = dynamic_cast<TfsMethodHelper*>(GlobalUnit()->LookupLocal("IncMonth"));
    ASSERT_TRUE(upper && inc);
    std::atomic<int> wrong{0};
    // Each thread puts its own id into the text, the date and the month count, so a value taken
    // from the other thread shows up as a wrong result.
    auto work = [&](int id) {
        const std::string text = "thread" + std::to_string(id);
        const std::string expected = "THREAD" + std::to_string(id);
        for (int i = 0; i < 20000; ++i) {
            // Slots and frames are made per call on the thread's own stack; only the helpers are
            // shared between the threads.
            TfsArgSlots a(1);
            a.Data()[0] = Variant(text);
            TfsCallFrame fa(upper, a.Data(), 1);
            if (upper->ReadCall(fa).ToStr() != expected) ++wrong;
            TfsArgSlots b(2);
            b.Data()[0] = Variant::Date(100.0 * id);
            b.Data()[1] = Variant(id);
            TfsCallFrame fb(inc, b.Data(), 2);
            const double want = id == 1 ? 130.0 : 262.0; // 1900-04-09 + 1 month, 1900-07-18 + 2
            if (inc->ReadCall(fb).ToDouble() != want) ++wrong;
        }
    };
    std::thread t1(work, 1), t2(work, 2);
    t1.join();
    t2.join();
    // wrong is atomic because both threads increment it.
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace pt
