// The system functions as scripts reach them: registered by TfsSysFunctions, called through a
// frame as the evaluator does.
#include <gtest/gtest.h>

#include "value/FormatSettings.h"
#include "value/fs_errors.h"
#include "script/runtime/fs_isysrtti.h"
#include "script/runtime/fs_sysfuncs.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace pt {
namespace {

// Fixture that gives each test its own script scope, filled with the system functions. It also
// pins the global format settings so that date and number text comes out the same on every
// machine. scope_ is declared before module_, so it is built first and destroyed last, and it
// outlives the module that was handed its address.
class SysFunctionsTest : public ::testing::Test {
protected:
    // Saves the process-wide settings first so that TearDown can restore them. The module is built
    // only after the defaults are in place, so anything it registers or caches sees those
    // defaults.
    void SetUp() override {
        saved_ = FormatSettings();
        SetFormatSettings(TFormatSettings{}); // the conventional English defaults
        module_ = std::make_unique<TfsSysFunctions>(&scope_);
    }
    void TearDown() override { SetFormatSettings(saved_); }

    // Calls a registered function; `args` comes back with the var parameters written.
    Variant Call(const char* name, std::vector<Variant>& args) {
        TfsCustomVariable* item = scope_.LookupLocal(name);
        // EXPECT rather than ASSERT, because ASSERT cannot return a value here; an unknown name
        // records a failure and yields an empty Variant.
        EXPECT_NE(item, nullptr) << name;
        if (!item) return Variant();
        const int n = item->ParamCount();
        TfsArgSlots slots(n);
        for (int i = 0; i < n && i < static_cast<int>(args.size()); ++i) slots.Data()[i] = args[i];
        TfsCallFrame frame(item, slots.Data(), n);
        Variant result = item->ReadCall(frame);
        args.assign(slots.Data(), slots.Data() + n);
        return result;
    }
    Variant Call(const char* name, std::initializer_list<Variant> args = {}) {
        std::vector<Variant> a(args);
        return Call(name, a);
    }
    // Gives back "ClassName: message" for an EScriptError, or "no error" when the call returns.
    // Any other exception type escapes and fails the test. Tests that only care that a call fails
    // compare against "no error".
    std::string ErrorOf(const char* name, std::initializer_list<Variant> args) {
        try {
            Call(name, args);
        } catch (const EScriptError& e) {
            return e.className() + ": " + e.message();
        }
        return "no error";
    }

    TfsScript scope_;
    std::unique_ptr<TfsSysFunctions> module_;
    TFormatSettings saved_;
};

// Fixes the integer overload, so a literal becomes a varInteger rather than whatever Variant would
// pick for an int literal.
Variant I(int32_t v) {
    return Variant(v);
}
// Same for double, so D(45637) is a float even when written as a whole number.
Variant D(double v) {
    return Variant(v);
}

TEST_F(SysFunctionsTest, IsTheFirstRegisteredModule) {
    auto modules = RegisteredModules();
    ASSERT_FALSE(modules.empty());
    EXPECT_STREQ(modules[0]->Name, "TfsSysFunctions");
    // Uses Lookup on the global unit, not LookupLocal on the fixture scope, to show that the
    // functions are reachable process-wide.
    TfsScript* g = GlobalUnit();
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->Lookup("NameCase"), nullptr);
}

TEST_F(SysFunctionsTest, TypesConstantsAndVariables) {
    const std::map<std::string, TfsVarType> types = {
        {"Byte", fvtInt},        {"Cardinal", fvtInt},   {"TAlphaColor", fvtInt},
        {"Boolean", fvtBool},    {"Extended", fvtFloat}, {"TDateTime", fvtFloat},
        {"Currency", fvtFloat},  {"Char", fvtChar},      {"String", fvtString},
        {"Pointer", fvtVariant}, {"Array", fvtArray},    {"Constructor", fvtConstructor}};
    for (const auto& [name, code] : types) {
        TfsCustomVariable* t = scope_.LookupLocal(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->TypeCode, code) << name;
    }
    // nil reads as a varByte zero, not as Null; the Null constant below is the one for which
    // IsNull holds.
    EXPECT_EQ(scope_.LookupLocal("True")->ReadValue().Kind(), varBoolean);
    EXPECT_TRUE(scope_.LookupLocal("True")->ReadValue().ToBool());
    EXPECT_TRUE(scope_.LookupLocal("False")->ReadOnly);
    Variant nil = scope_.LookupLocal("nil")->ReadValue();
    EXPECT_EQ(nil.Kind(), varByte);
    EXPECT_EQ(nil.ToInt(), 0);
    EXPECT_TRUE(scope_.LookupLocal("Null")->ReadValue().IsNull());
    // These two are writable string variables that start empty, unlike the read-only constants
    // around them.
    for (const char* v : {"ExceptionClassName", "ExceptionMessage"}) {
        TfsCustomVariable* item = scope_.LookupLocal(v);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->ReadOnly);
        EXPECT_EQ(item->TypeCode, fvtString);
        EXPECT_EQ(item->ReadValue().ToStr(), "");
    }
    TfsCustomVariable* sh = scope_.LookupLocal("__StringHelper");
    TfsCustomVariable* ah = scope_.LookupLocal("__ArrayHelper");
    ASSERT_NE(sh, nullptr);
    ASSERT_NE(ah, nullptr);
    EXPECT_EQ(sh->TypeCode, fvtChar);
    EXPECT_EQ(ah->TypeCode, fvtVariant);
    // __ArrayHelper must be called with one argument; the type codes of both helpers are checked
    // as registered.
    EXPECT_EQ(ah->RequiredParamCount(), 1);
    const std::map<std::string, int> kinds = {
        {"varEmpty", 0},     {"varNull", 1},      {"varDate", 7},        {"varBoolean", 11},
        {"varVariant", 12},  {"varShortInt", 16}, {"varInt64", 20},      {"varStrArg", 72},
        {"varString", 256},  {"varAny", 257},     {"varTypeMask", 4095}, {"varArray", 8192},
        {"varByRef", 16384}, {"varUnknown", 13}};
    // Every kind constant is a read-only int whose value must match the table exactly.
    for (const auto& [name, value] : kinds) {
        TfsCustomVariable* c = scope_.LookupLocal(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->ReadValue().ToInt(), value) << name;
        EXPECT_EQ(c->TypeCode, fvtInt) << name;
        EXPECT_TRUE(c->ReadOnly) << name;
    }
}

// Walks the registration table and checks that each entry is reachable by name with its prototype,
// category and description.
TEST_F(SysFunctionsTest, SixtyEightFunctionsWithPrototypeAndCategory) {
    int count = 0;
    const TSysFunctionDef* table = SysFunctionTable(count);
    ASSERT_EQ(count, 68);
    std::map<std::string, int> perCategory;
    for (int i = 0; i < count; ++i) {
        std::string proto = table[i].Prototype;
        // The name starts after the first space and ends at the first '(', ':' or ';'. For
        // "function Pi: Extended" that gives b after the space and e at ':', so the name is "Pi".
        // When none of those characters occurs, e is npos and substr takes the rest of the text.
        size_t b = proto.find(' ') + 1;
        size_t e = proto.find_first_of("(:;", b);
        std::string name = proto.substr(b, e == std::string::npos ? e : e - b);
        auto* m = dynamic_cast<TfsMethodHelper*>(scope_.LookupLocal(name));
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->Prototype, proto);
        EXPECT_EQ(m->Category, table[i].Category);
        EXPECT_EQ(m->Description, name);
        ++perCategory[table[i].Category];
    }
    // The per-category counts add up to 14+4+10+14+13+13 = 68, matching the table size asserted
    // above.
    EXPECT_EQ(perCategory, (std::map<std::string, int>{{"ctConv", 14},
                                                       {"ctFormat", 4},
                                                       {"ctDate", 10},
                                                       {"ctString", 14},
                                                       {"ctMath", 13},
                                                       {"ctOther", 13}}));
    // "Int64" is no registered type name: the result of StrToInt64 is class-typed.
    EXPECT_EQ(scope_.LookupLocal("StrToInt64")->TypeCode, fvtClass);
    TfsCustomVariable* inc = scope_.LookupLocal("Inc");
    // Inc declares two parameters, of which only the first is required; that first one is by
    // reference, so the script variable is updated in place.
    ASSERT_EQ(inc->ParamCount(), 2);
    EXPECT_EQ(inc->RequiredParamCount(), 1);
    EXPECT_TRUE(inc->Param(0)->ByReference);
}

TEST_F(SysFunctionsTest, Conversions) {
    // The first argument is int64 and the second a numeric string; both go through to the same
    // text.
    EXPECT_EQ(Call("IntToStr", {Variant(int64_t{5000000000})}).ToStr(), "5000000000");
    EXPECT_EQ(Call("IntToStr", {Variant("-12")}).ToStr(), "-12");
    EXPECT_EQ(Call("FloatToStr", {D(0.1)}).ToStr(), "0.1");
    // True converts to "-1", not "1".
    EXPECT_EQ(Call("BoolToStr", {Variant(true)}).ToStr(), "-1");
    EXPECT_EQ(Call("BoolToStr", {Variant(false)}).ToStr(), "0");
    EXPECT_EQ(Call("VarToStr", {Variant::Null()}).ToStr(), "");
    Variant b = Call("StrToBool", {Variant("true")});
    EXPECT_EQ(b.Kind(), varBoolean);
    EXPECT_TRUE(b.ToBool());
    // A "$" prefix is read as hex: $1F = 16 + 15 = 31, and the result kind is varInteger.
    EXPECT_EQ(Call("StrToInt", {Variant("$1F")}).Kind(), varInteger);
    EXPECT_EQ(Call("StrToInt", {Variant("$1F")}).ToInt(), 31);
    Variant big = Call("StrToInt64", {Variant("5000000000")});
    EXPECT_EQ(big.Kind(), varInt64);
    EXPECT_EQ(big.ToInt64(), 5000000000LL);
    EXPECT_EQ(Call("StrToFloat", {Variant("2.5")}).Kind(), varDouble);
    EXPECT_EQ(ErrorOf("StrToInt", {Variant("12a")}),
              "EConvertError: '12a' is not a valid integer value");
    EXPECT_EQ(ErrorOf("StrToFloat", {Variant("x")}),
              "EConvertError: 'x' is not a valid floating point value");
    // Under the default settings the text is read month first. 12/11/2024 is December 11, serial
    // 45637, which FormatDateTime below also gives back as 2024-12-11.
    Variant d = Call("StrToDate", {Variant("12/11/2024")});
    EXPECT_EQ(d.Kind(), varDate);
    EXPECT_EQ(d.ToDouble(), 45637.0);
    // Month 31 cannot exist, so the conversion raises instead of rolling over.
    EXPECT_EQ(ErrorOf("StrToDate", {Variant("31/31/2024")}),
              "EConvertError: '31/31/2024' is not a valid date");
    EXPECT_EQ(Call("DateToStr", {D(45637.5)}).ToStr(), "12/11/2024");
    // The .5 fraction is noon, shown in 12-hour form with PM.
    EXPECT_EQ(Call("TimeToStr", {D(45637.5)}).ToStr(), "12:00:00 PM");
    // A whole-number date time prints only the date part.
    EXPECT_EQ(Call("DateTimeToStr", {D(45637)}).ToStr(), "12/11/2024");
}

TEST_F(SysFunctionsTest, Formatting) {
    // The arguments arrive as one array, matched to the format specifiers in order. The
    // 300-character string checks that a long argument comes through whole.
    Variant args = Variant::Array({Variant("x"), I(5), D(2.5), Variant(std::string(300, 'z'))});
    EXPECT_EQ(Call("Format", {Variant("%s-%d-%.2f-%s"), args}).ToStr(),
              "x-5-2.50-" + std::string(300, 'z'));
    EXPECT_EQ(ErrorOf("Format", {Variant("%d"), Variant::Array({Variant("x")})}),
              "EConvertError: Format '%d' invalid or incompatible with argument");
    // Any numeric kind (and number text) is accepted by FormatFloat.
    EXPECT_EQ(Call("FormatFloat", {Variant("0.00"), I(3)}).ToStr(), "3.00");
    EXPECT_EQ(Call("FormatFloat", {Variant("0.00"), Variant("1.5")}).ToStr(), "1.50");
    // Currency is passed as its raw integer. The expected "1,234,567" implies a scale of 10000
    // (12345670000 / 10000 = 1234567), with a comma inserted every three digits.
    EXPECT_EQ(Call("FormatFloat", {Variant("#,##0"), Variant::Currency(12345670000)}).ToStr(),
              "1,234,567");
    EXPECT_EQ(Call("FormatDateTime", {Variant("yyyy-mm-dd"), Variant::Date(45637)}).ToStr(),
              "2024-12-11");
    // The digits of the value fill the '0' places of the mask in order, giving "(123) 456".
    EXPECT_EQ(Call("FormatMaskText", {Variant("(000) 000;0"), Variant("123456")}).ToStr(),
              "(123) 456");
}

TEST_F(SysFunctionsTest, Dates) {
    Variant d = Call("EncodeDate", {I(2024), I(12), I(11)});
    EXPECT_EQ(d.Kind(), varDate);
    EXPECT_EQ(d.ToDouble(), 45637.0);
    // 2023 is not a leap year, so February 29 is rejected.
    EXPECT_EQ(ErrorOf("EncodeDate", {I(2023), I(2), I(29)}),
              "EConvertError: Invalid argument to date encode");
    // Hour 24 is out of range; the valid maximum is one tick less than 24:00.
    EXPECT_EQ(ErrorOf("EncodeTime", {I(24), I(0), I(0), I(0)}),
              "EConvertError: Invalid argument to time encode");
    // 18 hours is 18/24 = 0.75 of a day.
    EXPECT_DOUBLE_EQ(Call("EncodeTime", {I(18), I(0), I(0), I(0)}).ToDouble(), 0.75);
    // DecodeDate writes year, month and day into var slots 1..3 as varWord values. The .75 time
    // part does not change the date.
    std::vector<Variant> args{D(45637.75), Variant(), Variant(), Variant()};
    Call("DecodeDate", args);
    EXPECT_EQ(args[1].Kind(), varWord);
    EXPECT_EQ(args[1].ToInt(), 2024);
    EXPECT_EQ(args[2].ToInt(), 12);
    EXPECT_EQ(args[3].ToInt(), 11);
    // 0.37850702546 of a day is about 32703.007 seconds, which is 9 h (32400) + 5 min (300) + 3 s,
    // and 7 ms.
    std::vector<Variant> t{D(45637.37850702546), Variant(), Variant(), Variant(), Variant()};
    Call("DecodeTime", t);
    EXPECT_EQ(t[1].ToInt(), 9);
    EXPECT_EQ(t[2].ToInt(), 5);
    EXPECT_EQ(t[3].ToInt(), 3);
    EXPECT_EQ(t[4].ToInt(), 7);
    EXPECT_EQ(Call("DayOfWeek", {D(45637)}).ToInt(), 4);
    EXPECT_EQ(Call("DayOfWeek", {D(45637)}).Kind(), varWord);
    // The century rule: 2000 is divisible by 400 and is a leap year, while 1900 is not.
    EXPECT_TRUE(Call("IsLeapYear", {I(2000)}).ToBool());
    EXPECT_FALSE(Call("IsLeapYear", {I(1900)}).ToBool());
    EXPECT_EQ(Call("DaysInMonth", {I(2000), I(2)}).ToInt(), 29);
    EXPECT_EQ(Call("DaysInMonth", {I(1900), I(2)}).ToInt(), 28);
    // Months 0, 13 and -1 must all raise rather than return a day count.
    for (int bad : {0, 13, -1}) EXPECT_NE(ErrorOf("DaysInMonth", {I(2000), I(bad)}), "no error");
    Variant today = Call("Date"), now = Call("Now"), time = Call("Time");
    EXPECT_EQ(today.Kind(), varDate);
    EXPECT_EQ(today.ToDouble(), std::floor(today.ToDouble()));
    EXPECT_GE(now.ToDouble(), today.ToDouble());
    // The two-day bound tolerates midnight passing between the Date and Now calls.
    EXPECT_LT(now.ToDouble(), today.ToDouble() + 2);
    EXPECT_GE(time.ToDouble(), 0.0);
    EXPECT_LT(time.ToDouble(), 1.0);
    EXPECT_TRUE(Call("ValidDate", {Variant("2/29/2000")}).ToBool());
    EXPECT_FALSE(Call("ValidDate", {Variant("2/30/2000")}).ToBool());
    EXPECT_TRUE(Call("ValidDate", {Variant::Date(45637)}).ToBool());
    // A serial of 1e12 is out of the date range and gives false, not an error.
    EXPECT_FALSE(Call("ValidDate", {Variant::Date(1e12)}).ToBool());
}

TEST_F(SysFunctionsTest, Strings) {
    // A start index of 0 acts like 1, and a start past the end yields an empty string.
    EXPECT_EQ(Call("Copy", {Variant("abcdef"), I(0), I(2)}).ToStr(), "ab");
    EXPECT_EQ(Call("Copy", {Variant("abc"), I(5), I(1)}).ToStr(), "");
    EXPECT_EQ(Call("Pos", {Variant("c"), Variant("abc")}).ToInt(), 3);
    // Positions are 1-based. Deleting 3 characters from position 2 of "hello" removes "ell",
    // leaving "ho" in the var slot.
    std::vector<Variant> del{Variant("hello"), I(2), I(3)};
    Call("Delete", del);
    EXPECT_EQ(del[0].ToStr(), "ho");
    // Insert writes into its second argument: "XX" goes before position 2 of "ho".
    std::vector<Variant> ins{Variant("XX"), del[0], I(2)};
    Call("Insert", ins);
    EXPECT_EQ(ins[1].ToStr(), "hXXo");
    std::vector<Variant> del2{Variant("hello"), I(1), I(1)};
    Call("DeleteStr", del2);
    EXPECT_EQ(del2[0].ToStr(), "ello");
    EXPECT_EQ(Call("NameCase", {Variant("jOHN smith")}).ToStr(), "John Smith");
    EXPECT_EQ(Call("Uppercase", {Variant("abc")}).ToStr(), "ABC");
    EXPECT_EQ(Call("Lowercase", {Variant("ABC")}).ToStr(), "abc");
    EXPECT_EQ(Call("Trim", {Variant("  a  ")}).ToStr(), "a");
    EXPECT_EQ(Call("CompareText", {Variant("abc"), Variant("ABD")}).ToInt(), -1);
    // The code point is taken modulo 256: 321 - 256 = 65, the Ord of "A" checked below.
    EXPECT_EQ(Call("Chr", {I(321)}).ToStr(), "A");
    Variant ord = Call("Ord", {Variant("A")});
    EXPECT_EQ(ord.Kind(), varByte);
    EXPECT_EQ(ord.ToInt(), 65);
    EXPECT_NE(ErrorOf("Ord", {Variant("")}), "no error");
    EXPECT_EQ(Call("Length", {Variant("hello")}).ToInt(), 5);
    // A non-string value is measured by its text, so 12345 has length 5.
    EXPECT_EQ(Call("Length", {I(12345)}).ToInt(), 5);
    // Bounds [0, 4] give five elements.
    Variant arr = Call("VarArrayCreate", {Variant::Array({I(0), I(4)}), I(varVariant)});
    EXPECT_EQ(Call("Length", {arr}).ToInt(), 5);

    std::vector<Variant> sl{Variant("hello"), I(2)};
    Call("SetLength", sl);
    EXPECT_EQ(sl[0].ToStr(), "he");
    sl = {Variant("ab"), I(4)};
    Call("SetLength", sl);
    // Growing a string keeps the old prefix; the content of the new characters is not checked.
    EXPECT_EQ(sl[0].ToStr().size(), 4u);
    EXPECT_EQ(sl[0].ToStr().substr(0, 2), "ab");
    sl = {Variant::Array({I(1), I(2), I(3)}), I(2)};
    Call("SetLength", sl);
    ASSERT_TRUE(sl[0].IsArray());
    // ArrayHigh returns the last index, so a length of 2 gives a high of 1. The surviving elements
    // keep their values.
    EXPECT_EQ(sl[0].ArrayHigh(1), 1);
    EXPECT_EQ(sl[0][1].ToInt(), 2);
    sl = {Variant::Array({I(1)}), I(3)};
    Call("SetLength", sl);
    EXPECT_EQ(sl[0].ArrayHigh(1), 2);
    EXPECT_EQ(sl[0][0].ToInt(), 1);
    // Negative lengths, and values that are neither string nor array, must raise.
    EXPECT_NE(ErrorOf("SetLength", {Variant("abc"), I(-1)}), "no error");
    EXPECT_NE(ErrorOf("SetLength", {Variant::Array({I(1)}), I(-5)}), "no error");
    EXPECT_NE(ErrorOf("SetLength", {I(5), I(2)}), "no error");
}

TEST_F(SysFunctionsTest, Arithmetic) {
    // Ties go to the even neighbour, so 2.5 rounds to 2 and 3.5 rounds to 4. The result kind is
    // integer.
    Variant r = Call("Round", {D(2.5)});
    EXPECT_EQ(r.Kind(), varInteger);
    EXPECT_EQ(r.ToInt(), 2);
    EXPECT_EQ(Call("Round", {D(3.5)}).ToInt(), 4);
    // Trunc cuts toward zero, so -1.7 becomes -1.
    EXPECT_EQ(Call("Trunc", {D(-1.7)}).ToInt(), -1);
    // Int and Abs return doubles, even when the input is an integer.
    Variant i = Call("Int", {D(2.7)});
    EXPECT_EQ(i.Kind(), varDouble);
    EXPECT_EQ(i.ToDouble(), 2.0);
    // Frac keeps the sign of its argument.
    EXPECT_DOUBLE_EQ(Call("Frac", {D(-2.75)}).ToDouble(), -0.75);
    Variant a = Call("Abs", {I(-3)});
    EXPECT_EQ(a.Kind(), varDouble);
    EXPECT_EQ(a.ToDouble(), 3.0);
    EXPECT_EQ(Call("Sqrt", {I(16)}).ToDouble(), 4.0);
    EXPECT_DOUBLE_EQ(Call("Tan", {D(1.0)}).ToDouble(), std::tan(1.0));
    EXPECT_DOUBLE_EQ(Call("Ln", {D(std::exp(2.0))}).ToDouble(), 2.0);
    // arctan(1) is a quarter of pi.
    EXPECT_DOUBLE_EQ(Call("ArcTan", {D(1.0)}).ToDouble() * 4, Call("Pi").ToDouble());
    EXPECT_EQ(Call("Pi").ToDouble(), 3.141592653589793);
}

// Inc and Dec write back through the by-reference first slot, keeping the integer or float kind of
// the value they were given.
TEST_F(SysFunctionsTest, IncDecKeepTheValueKind) {
    std::vector<Variant> x{I(5), I(1)};
    Call("Inc", x);
    EXPECT_EQ(x[0].Kind(), varInteger);
    EXPECT_EQ(x[0].ToInt(), 6);
    std::vector<Variant> v{D(5.5), I(1)};
    Call("Inc", v);
    EXPECT_EQ(v[0].ToDouble(), 6.5);
    std::vector<Variant> d{I(10), I(4)};
    Call("Dec", d);
    EXPECT_EQ(d[0].ToInt(), 6);
}

// The handler lambda below captures nothing, so it reports the shown text through this global.
std::string g_message;

TEST_F(SysFunctionsTest, Other) {
    EXPECT_EQ(ErrorOf("RaiseException", {Variant("boom")}), "Exception: boom");
    std::string ole = ErrorOf("CreateOleObject", {Variant("Excel.Application")});
    // rfind with position 0 matches only at the start, so this checks the class-name prefix. The
    // next line checks that the message names the requested class.
    EXPECT_EQ(ole.rfind("EOleError: ", 0), 0u) << ole;
    EXPECT_NE(ole.find("Excel.Application"), std::string::npos);
    TShowMessageHandler previous =
        SetShowMessageHandler([](const std::string& text) { g_message = text; });
    // A non-string argument is shown as its text.
    Call("ShowMessage", {I(42)});
    SetShowMessageHandler(previous);
    EXPECT_EQ(g_message, "42");
    Call("Randomize");
    double r = Call("Random").ToDouble();
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
    EXPECT_TRUE(Call("ValidInt", {Variant("-12")}).ToBool());
    EXPECT_FALSE(Call("ValidInt", {Variant("1.5")}).ToBool());
    EXPECT_TRUE(Call("ValidFloat", {Variant("1.5e3")}).ToBool());
    EXPECT_FALSE(Call("ValidFloat", {Variant("1.5.3")}).ToBool());
    EXPECT_EQ(Call("ExtractFilePath", {Variant("C:\\a\\b.txt")}).ToStr(), "C:\\a\\");
    // VarType returns a varWord kind code: 5 for a double, 256 for a string (the varString value
    // above) and 17 for a Byte.
    Variant vt = Call("VarType", {D(1.5)});
    EXPECT_EQ(vt.Kind(), varWord);
    EXPECT_EQ(vt.ToInt(), 5);
    EXPECT_EQ(Call("VarType", {Variant("a")}).ToInt(), 256);
    EXPECT_EQ(Call("VarType", {Variant::Byte(0)}).ToInt(), 17);
    // Bounds come as low/high pairs, here 0..1 and 1..3, which makes two dimensions. The kind
    // combines the array flag with the element kind.
    Variant grid =
        Call("VarArrayCreate", {Variant::Array({I(0), I(1), I(1), I(3)}), I(varInteger)});
    EXPECT_EQ(grid.Kind(), varArray | varInteger);
    EXPECT_EQ(grid.ArrayDims(), 2);
    EXPECT_EQ(grid.ArrayLow(2), 1);
    EXPECT_EQ(grid.ArrayHigh(2), 3);
    // Each of these is rejected: a lone bound, low above high, a non-array bound, four dimensions
    // (eight values), and a 0..2000000000 span.
    for (auto bounds : {Variant::Array({I(0)}), Variant::Array({I(5), I(1)}), I(3),
                        Variant::Array({I(0), I(1), I(0), I(1), I(0), I(1), I(0), I(1)}),
                        Variant::Array({I(0), I(2000000000)})})
        EXPECT_NE(ErrorOf("VarArrayCreate", {bounds, I(varVariant)}), "no error");
    // An unknown element kind is rejected as well.
    EXPECT_NE(ErrorOf("VarArrayCreate", {Variant::Array({I(0), I(1)}), I(9999)}), "no error");
}

} // namespace
} // namespace pt
