/*
 * Variant arithmetic, comparison, not and negation for the script runtime. A binary operation
 * sorts each operand's kind into a class, takes the pair's result class from a 9 by 9 table, and
 * dispatches to the integer, 64-bit, float, currency, string, boolean, date or Null rules. By-ref
 * operands are dereferenced first. Addition also has an in-place path: a string value held by one
 * owner is grown with realloc and appended to, rather than copied into a new string. Comparisons
 * handle any two integer kinds directly as 64-bit numbers before the class table is used.
 */
#include "script/runtime/fs_operators.h"

#include "value/fs_errors.h"
#include "value/fs_memory.h"

#include <malloc.h>

#include <cmath>
#include <cstring>
#include <new>

namespace pt {

namespace {

// The first nine values index kPairClass's rows and columns, so their order must match the table;
// ocInvalid lies outside it.
enum OpClass : uint8_t {
    ocEmpty,
    ocNull,
    ocInt,
    ocFloat,
    ocCur,
    ocStr,
    ocBool,
    ocDate,
    ocI64,
    ocInvalid
};

// Word and LongWord are grouped with Int64, so their arithmetic runs on 64-bit values. Any kind
// not listed, including one with the by-ref flag set, gives ocInvalid.
OpClass ClassOf(uint16_t kind) {
    switch (kind) {
    case varEmpty:
        return ocEmpty;
    case varNull:
        return ocNull;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
        return ocInt;
    case varSingle:
    case varDouble:
        return ocFloat;
    case varCurrency:
        return ocCur;
    case varString:
    case varOleStr:
        return ocStr;
    case varBoolean:
        return ocBool;
    case varDate:
        return ocDate;
    case varWord:
    case varLongWord:
    case varInt64:
        return ocI64;
    default:
        return ocInvalid;
    }
}

// Row: left operand's class; column: right operand's class.
constexpr OpClass kPairClass[9][9] = {
    /* Empty */ {ocEmpty, ocNull, ocInt, ocFloat, ocCur, ocStr, ocBool, ocDate, ocI64},
    /* Null  */ {ocNull, ocNull, ocNull, ocNull, ocNull, ocNull, ocNull, ocNull, ocNull},
    /* Int   */ {ocInt, ocNull, ocInt, ocFloat, ocCur, ocFloat, ocInt, ocDate, ocI64},
    /* Float */ {ocFloat, ocNull, ocFloat, ocFloat, ocCur, ocFloat, ocFloat, ocDate, ocFloat},
    /* Cur   */ {ocCur, ocNull, ocCur, ocCur, ocCur, ocCur, ocCur, ocDate, ocCur},
    /* Str   */ {ocStr, ocNull, ocFloat, ocFloat, ocCur, ocStr, ocBool, ocDate, ocFloat},
    /* Bool  */ {ocBool, ocNull, ocInt, ocFloat, ocCur, ocBool, ocBool, ocDate, ocI64},
    /* Date  */ {ocDate, ocNull, ocDate, ocDate, ocDate, ocDate, ocDate, ocDate, ocDate},
    /* I64   */ {ocI64, ocNull, ocI64, ocFloat, ocCur, ocFloat, ocI64, ocDate, ocI64},
};

// Null's row and column are all Null, and Empty takes the other side's class. A String with an
// Integer gives Float, so '2' + 3 is a float sum, while String with String gives Str. Date takes
// every pair except Null.
OpClass PairClass(uint16_t a, uint16_t b) {
    const OpClass x = ClassOf(a), y = ClassOf(b);
    if (x == ocInvalid || y == ocInvalid) return ocInvalid;
    return kPairClass[x][y];
}

[[noreturn]] void RaiseDivByZero() {
    RaiseError(kEDivByZero, "Division by zero");
}
[[noreturn]] void RaiseZeroDivide() {
    RaiseError(kEZeroDivide, "Floating point division by zero");
}

// Callers pass only opAdd through opDiv (they test op <= opDiv or name opMul and opDiv), so the
// default case is division.
Variant FloatOp(TfsOperation op, double a, double b) {
    switch (op) {
    case opAdd:
        return Variant(a + b);
    case opSub:
        return Variant(a - b);
    case opMul:
        return Variant(a * b);
    default:
        return Variant(a / b); // IEEE: a zero divisor gives an infinity or NaN
    }
}

// Overflow of + - * becomes a double: 2147483647 + 1 gives 2147483648.0. opDiv always gives a
// double, so 7 / 2 is 3.5.
Variant IntOp(TfsOperation op, int32_t a, int32_t b) {
    int32_t r;
    switch (op) {
    case opAdd:
        if (__builtin_add_overflow(a, b, &r)) return Variant(double(a) + double(b));
        return Variant(r);
    case opSub:
        if (__builtin_sub_overflow(a, b, &r)) return Variant(double(a) - double(b));
        return Variant(r);
    case opMul:
        if (__builtin_mul_overflow(a, b, &r)) return Variant(double(a) * double(b));
        return Variant(r);
    case opDiv:
        return Variant(double(a) / double(b));
    case opIntDiv:
        if (b == 0) RaiseDivByZero();
        // In C++, INT32_MIN / -1 does not fit in int32 and is undefined, so the true quotient is
        // returned as a double.
        if (a == INT32_MIN && b == -1) return Variant(2147483648.0); // like + - * overflow
        return Variant(a / b);
    case opMod:
        if (b == 0) RaiseDivByZero();
        // Any value mod -1 is 0; returning it here avoids evaluating INT32_MIN % -1.
        if (b == -1) return Variant(0);
        return Variant(a % b);
    case opShl:
        // The shift count keeps only its low five bits, so shl 33 shifts by 1. Shifting the
        // unsigned bits makes shr logical: -1 shr 28 gives 15.
        return Variant(static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)));
    case opShr:
        return Variant(static_cast<int32_t>(static_cast<uint32_t>(a) >> (b & 31)));
    case opAnd:
        return Variant(a & b);
    case opOr:
        return Variant(a | b);
    case opXor:
        return Variant(a ^ b);
    }
    // Reached for any operation outside the cases above.
    RaiseInvalidOp();
}

// Addition and subtraction wrap, being done on unsigned 64-bit values; multiplication instead
// turns into a double on overflow.
Variant I64Op(TfsOperation op, int64_t a, int64_t b) {
    const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    int64_t r;
    switch (op) {
    case opAdd:
        return Variant(static_cast<int64_t>(ua + ub)); // wraps
    case opSub:
        return Variant(static_cast<int64_t>(ua - ub));
    case opMul:
        if (__builtin_mul_overflow(a, b, &r)) return Variant(double(a) * double(b));
        return Variant(r);
    case opDiv:
        return Variant(double(a) / double(b));
    case opIntDiv:
        if (b == 0) RaiseDivByZero();
        if (a == INT64_MIN && b == -1) return Variant(9223372036854775808.0);
        return Variant(a / b);
    case opMod:
        if (b == 0) RaiseDivByZero();
        if (b == -1) return Variant(int64_t{0});
        return Variant(a % b);
    case opShl:
        // A count below 0 or of 64 and above gives 0 rather than shifting by a reduced count.
        return Variant(b < 0 || b >= 64 ? int64_t{0} : static_cast<int64_t>(ua << b));
    case opShr:
        return Variant(b < 0 || b >= 64 ? int64_t{0} : static_cast<int64_t>(ua >> b));
    case opAnd:
        return Variant(a & b);
    case opOr:
        return Variant(a | b);
    case opXor:
        return Variant(a ^ b);
    }
    RaiseInvalidOp();
}

// These are the kinds that CurOp scales exactly with ToCurrency rather than through a double:
// Empty, the integers, Boolean and Currency.
bool IsIntegerKind(uint16_t k) {
    switch (k) {
    case varEmpty:
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
    case varCurrency:
        return true;
    default:
        return false;
    }
}

// Currency arithmetic on scaled values; results are rounded half to even.
int64_t CurResult(__int128 q, uint16_t fromKind) {
    // fromKind names the source kind in the overflow error that is raised when the 128-bit result
    // does not fit in 64 bits.
    if (q > INT64_MAX || q < INT64_MIN) RaiseOverflowError(fromKind, varCurrency);
    return static_cast<int64_t>(q);
}

// Truncated quotient and remainder; when twice the remainder passes the divisor, or equals it
// while q is odd, q steps one away from zero. With 25/10, q = 2 and the tie stays at 2; 35/10 goes
// to 4; -25/10 stays at -2.
__int128 DivRoundEven(__int128 n, __int128 d) {
    __int128 q = n / d, r = n % d;
    const __int128 twice = 2 * (r < 0 ? -r : r), ad = d < 0 ? -d : d;
    if (twice > ad || (twice == ad && (q & 1))) q += ((n < 0) != (d < 0)) ? -1 : 1;
    return q;
}

// Operands are used as 64-bit values scaled by 10000, through ToCurrency, or as a double times
// 10000.
Variant CurOp(TfsOperation op, const Variant& a, const Variant& b) {
    switch (op) {
    case opAdd:
    case opSub: {
        const int64_t x = a.ToCurrency(), y = b.ToCurrency();
        int64_t r;
        if (op == opAdd ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r))
            RaiseOverflowError(varCurrency, varCurrency);
        return Variant::Currency(r);
    }
    case opMul: {
        if (IsIntegerKind(a.Kind()) && IsIntegerKind(b.Kind())) {
            // The product of two scaled values carries a scale of 10^8, so it is divided by 10000:
            // 1.5 * 2 is 15000 * 20000 = 300000000, giving 30000, which is 3.0000.
            const __int128 p = static_cast<__int128>(a.ToCurrency()) * b.ToCurrency();
            return Variant::Currency(CurResult(DivRoundEven(p, 10000), varCurrency));
        }
        // Scaled operands; integer-like ones stay exact.
        const long double x = IsIntegerKind(a.Kind())
                                  ? static_cast<long double>(a.ToCurrency())
                                  : static_cast<long double>(a.ToDouble()) * 10000.0L;
        const long double y = IsIntegerKind(b.Kind())
                                  ? static_cast<long double>(b.ToCurrency())
                                  : static_cast<long double>(b.ToDouble()) * 10000.0L;
        // nearbyint rounds in the current rounding mode. The negated range test below also raises
        // for NaN.
        const long double scaled = std::nearbyint(x * y / 10000.0L);
        if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L))
            RaiseOverflowError(varDouble, varCurrency);
        return Variant::Currency(static_cast<int64_t>(scaled));
    }
    case opDiv: {
        // A non-Currency left operand (an Integer divided by a Currency, say) gives a plain double
        // quotient.
        if (a.Kind() != varCurrency) return Variant(a.ToDouble() / b.ToDouble());
        if (IsIntegerKind(b.Kind())) {
            const int64_t y = b.ToCurrency();
            if (y == 0) RaiseZeroDivide();
            // The left value is scaled once more so the quotient keeps scale 10000: 1.0000 / 3 is
            // 100000000 / 30000 = 3333.33, which rounds to 3333, that is 0.3333.
            return Variant::Currency(CurResult(
                DivRoundEven(static_cast<__int128>(a.ToCurrency()) * 10000, y), varCurrency));
        }
        const double y = b.ToDouble();
        if (y == 0) RaiseZeroDivide();
        // The divisor is an unscaled double, so the scaled left divided by it is already scaled.
        const long double q = std::nearbyint(static_cast<long double>(a.ToCurrency()) / y);
        if (!(q >= -9223372036854775808.0L && q < 9223372036854775808.0L))
            RaiseOverflowError(varDouble, varCurrency);
        return Variant::Currency(static_cast<int64_t>(q));
    }
    default:
        // Integer division, mod, shifts and bitwise operations run on 32-bit ToInt values.
        return IntOp(op, a.ToInt(), b.ToInt());
    }
}

// Reached only for the Str class, where each side is a string or Empty.
Variant Concat(const Variant& a, const Variant& b) {
    if (a.Kind() == varString) {
        if (b.Kind() == varString) {
            std::string_view x = a.StrView(), y = b.StrView();
            // An empty side gives the other value back, unchanged, with no allocation.
            if (x.empty()) return b;
            if (y.empty()) return a;
            Variant r(std::string_view{});
            // GrownStrBytes gives the summed length; memory is charged before pt_str_new
            // allocates, and r's buffer pointer is then replaced by the new block.
            const uint32_t n = static_cast<uint32_t>(GrownStrBytes(x.size(), y.size()));
            ChargeScriptMemory(size_t{n} + 9);
            char* s = pt_str_new(nullptr, n);
            if (!s) throw std::bad_alloc();
            std::memcpy(s, x.data(), x.size());
            std::memcpy(s + x.size(), y.data(), y.size());
            r.Raw().u.str = s;
            return r;
        }
        // A byte string on the left with any other kind on the right joins the loose text forms as
        // a byte string.
        std::string x = a.ToStrLoose();
        const std::string y = b.ToStrLoose();
        x.reserve(GrownStrBytes(x.size(), y.size()));
        return Variant(x += y);
    }
    if (a.Kind() == varOleStr && b.Kind() == varOleStr && b.WideView().empty()) return a;
    if (a.Kind() != varOleStr && b.Kind() == varOleStr && a.IsEmpty()) return b;
    // Every case not handled above, including an Empty left with a byte string right, is joined as
    // UTF-16 and returns a wide string.
    std::u16string x = a.ToWideLoose();
    const std::u16string y = b.ToWideLoose();
    x.reserve(GrownWideUnits(x.size(), y.size()));
    return Variant::Wide(x += y);
}

// Only and and or look at the other side: Null and False gives False, Null or True gives True, and
// every other pairing or operation gives Null.
Variant NullOp(TfsOperation op, const Variant& a, const Variant& b) {
    if (op != opAnd && op != opOr) return Variant::Null();
    const Variant& other = a.IsNull() ? b : a;
    if (other.IsNull()) return Variant::Null();
    const bool v = other.ToBool();
    if (op == opAnd) return v ? Variant::Null() : Variant(false);
    return v ? Variant(true) : Variant::Null();
}

// For Empty with Empty, division raises a zero divide, integer division and mod raise a division
// by zero, and every other operation gives Empty.
Variant BinaryByClass(TfsOperation op, const Variant& a, const Variant& b) {
    switch (PairClass(a.Kind(), b.Kind())) {
    case ocEmpty:
        if (op == opDiv) RaiseZeroDivide();
        if (op == opIntDiv || op == opMod) RaiseDivByZero();
        return Variant();
    case ocNull:
        return NullOp(op, a, b);
    case ocInt:
        return IntOp(op, a.ToInt(), b.ToInt());
    case ocFloat:
        if (op <= opDiv) return FloatOp(op, a.ToDouble(), b.ToDouble());
        return IntOp(op, a.ToInt(), b.ToInt());
    case ocCur:
        return CurOp(op, a, b);
    case ocStr:
        if (op == opAdd) return Concat(a, b);
        if (op <= opDiv) return FloatOp(op, a.ToDouble(), b.ToDouble());
        return IntOp(op, a.ToInt(), b.ToInt());
    case ocBool:
        if (op == opAnd) return Variant(a.ToBool() && b.ToBool());
        if (op == opOr) return Variant(a.ToBool() || b.ToBool());
        if (op == opXor) return Variant(a.ToBool() != b.ToBool());
        if (op <= opDiv) return FloatOp(op, a.ToDouble(), b.ToDouble());
        return IntOp(op, a.ToInt(), b.ToInt());
    case ocDate:
        // Date + number is a date. Date - Date is a plain double, a day count, while Date minus a
        // number stays a date.
        if (op == opAdd) return Variant::Date(a.ToDate() + b.ToDate());
        if (op == opSub) {
            const double d = a.ToDate() - b.ToDate();
            if (a.Kind() == varDate && b.Kind() == varDate) return Variant(d);
            return Variant::Date(d);
        }
        if (op == opMul || op == opDiv) return FloatOp(op, a.ToDouble(), b.ToDouble());
        return IntOp(op, a.ToInt(), b.ToInt());
    case ocI64:
        return I64Op(op, a.ToInt64(), b.ToInt64());
    case ocInvalid:
        break;
    }
    RaiseInvalidOp();
}

// order is negative, zero or positive, as produced by Order or CompareBytes.
bool Test(TfsCompare cmp, int order) {
    switch (cmp) {
    case cmpEq:
        return order == 0;
    case cmpNe:
        return order != 0;
    case cmpLt:
        return order < 0;
    case cmpLe:
        return order <= 0;
    case cmpGt:
        return order > 0;
    case cmpGe:
        return order >= 0;
    }
    return false;
}

template <typename T> int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool CompareDoubles(TfsCompare cmp, double a, double b) {
    // A NaN on either side compares unequal to everything, itself included; only <> is true.
    if (std::isnan(a) || std::isnan(b)) return cmp == cmpNe; // unordered
    return Test(cmp, Order(a, b));
}

// Bytes compare unsigned on the common prefix, and a tie is broken by length, so 'ab' sorts before
// 'abc'.
int CompareBytes(std::string_view a, std::string_view b) {
    const int c = std::memcmp(a.data(), b.data(), a.size() < b.size() ? a.size() : b.size());
    if (c != 0) return c < 0 ? -1 : 1;
    return Order(a.size(), b.size());
}

bool CompareByClass(TfsCompare cmp, const Variant& a, const Variant& b) {
    switch (PairClass(a.Kind(), b.Kind())) {
    case ocEmpty:
        return Test(cmp, 0);
    case ocNull:
        // Null equals Null and sorts before any non-Null value.
        return Test(cmp, a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1));
    case ocInt:
        return Test(cmp, Order(a.ToInt(), b.ToInt()));
    case ocFloat:
    case ocDate:
        return CompareDoubles(cmp, a.ToDouble(), b.ToDouble());
    case ocCur:
        return Test(cmp, Order(a.ToCurrency(), b.ToCurrency()));
    case ocI64:
        return Test(cmp, Order(a.ToInt64(), b.ToInt64()));
    case ocStr:
        if (a.Kind() == varString && b.Kind() == varString)
            return Test(cmp, CompareBytes(a.StrView(), b.StrView()));
        // Pairs that are not both byte strings (a wide string, or Empty) are compared through the
        // loose byte text of both.
        return Test(cmp, CompareBytes(a.ToStrLoose(), b.ToStrLoose()));
    case ocBool:
        return Test(cmp, Order(a.ToBool(), b.ToBool()));
    case ocInvalid:
        break;
    }
    RaiseInvalidOp();
}

// The writable buffer of a string that this value alone owns, or null.
bool SoleOwner(const PtValue& v) {
    // Reads the reference count with acquire ordering; a count of 1 means no other value shares
    // the buffer, so it can be written in place. A null pointer gives false.
    return v.u.ptr && __atomic_load_n(pt_str_refp(v.u.ptr), __ATOMIC_ACQUIRE) == 1;
}

// Grows the block of a solely owned string so that it can hold `bytes` payload bytes plus the
// terminator; capacity grows geometrically, read back from the allocator.
void* GrowString(void* s, size_t bytes, size_t terminator) {
    // The block starts 8 bytes before the payload, with the reference count and length there, as
    // pt_str_new lays it out.
    char* block = static_cast<char*>(s) - 8;
    const size_t need = 8 + bytes + terminator;
    const size_t usable = malloc_usable_size(block);
    if (usable >= need) return s;
    // The new size is 1.5 times the need (a need of 100 asks for 150). Only the bytes past the
    // current usable size are charged. Because realloc may move the block, the caller must store
    // the returned pointer.
    size_t want = need + need / 2;
    ChargeScriptMemory(want - usable);
    char* grown = static_cast<char*>(std::realloc(block, want));
    if (!grown) throw std::bad_alloc();
    return grown + 8;
}

// Appends in place when `left` is a solely owned string of the result's kind; false when the
// general path must run.
bool TryAppendInPlace(Variant& left, const Variant& right) {
    PtValue& l = left.Raw();
    const PtValue& r = right.Raw();
    // Only a byte or wide string held by this value alone is grown; the right side must be a
    // string of either width or Empty.
    if ((l.vt != varString && l.vt != varOleStr) || !SoleOwner(l)) return false;
    if (r.vt != varString && r.vt != varOleStr && r.vt != varEmpty) return false;
    // Growing the left block could move or free the bytes that would be copied from the right.
    if (r.vt != varEmpty && r.u.ptr == l.u.ptr) return false; // s + s with one reference
    if (l.vt == varString) {
        std::string conv;
        std::string_view add;
        if (r.vt == varString)
            add = right.StrView();
        else if (r.vt == varOleStr)
            add = conv = Utf16ToUtf8(right.WideView());
        // The left side stays a byte string: a wide right is converted to UTF-8 first, and the
        // stored length field and terminator are rewritten after the copy.
        const size_t old = pt_str_bytes(l.u.str);
        char* s = static_cast<char*>(GrowString(l.u.str, GrownStrBytes(old, add.size()), 1));
        if (!add.empty()) std::memcpy(s + old, add.data(), add.size()); // Empty: no bytes
        s[old + add.size()] = 0;
        *reinterpret_cast<uint32_t*>(s - 4) = static_cast<uint32_t>(old + add.size());
        l.u.str = s;
        return true;
    }
    if (l.vt == varOleStr) {
        std::u16string conv;
        std::u16string_view add;
        if (r.vt == varOleStr)
            add = right.WideView();
        else if (r.vt == varString)
            add = conv = Utf8ToUtf16(right.StrView());
        // Lengths are in 16-bit units, but the length field and the payload size passed to
        // GrowString are in bytes, two per unit, with a two-byte terminator.
        const size_t old = pt_wstr_units(l.u.wstr);
        auto* s =
            static_cast<char16_t*>(GrowString(l.u.wstr, 2 * GrownWideUnits(old, add.size()), 2));
        if (!add.empty()) std::memcpy(s + old, add.data(), 2 * add.size()); // Empty: no units
        s[old + add.size()] = 0;
        *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - 4) =
            static_cast<uint32_t>(2 * (old + add.size()));
        l.u.wstr = reinterpret_cast<uint16_t*>(s);
        return true;
    }
    return false;
}

} // namespace

bool AppendStringInPlace(Variant& left, const Variant& right) {
    return TryAppendInPlace(left, right);
}

Variant VarBinaryOpGeneral(TfsOperation op, const Variant& a, const Variant& b) {
    // The by-ref flag bit is tested on both kinds at once; either one set dereferences both
    // operands.
    if ((a.Kind() | b.Kind()) & varByRef) return BinaryByClass(op, VarDeref(a), VarDeref(b));
    return BinaryByClass(op, a, b);
}

namespace {

// The value of an integer kind of any size; false for every other kind.
bool IntegerValue(const PtValue& v, int64_t& out) noexcept {
    switch (v.vt) {
    case varInteger:
        out = v.u.i32;
        return true;
    case varSmallint:
        out = v.u.i16;
        return true;
    case varShortInt:
        out = v.u.i8;
        return true;
    case varByte:
        out = v.u.u8;
        return true;
    case varWord:
        out = v.u.u16;
        return true;
    case varLongWord:
        out = v.u.u32;
        return true;
    case varInt64:
        out = v.u.i64;
        return true;
    default:
        return false;
    }
}

} // namespace

bool VarCompareGeneral(TfsCompare cmp, const Variant& a, const Variant& b) {
    // Two integers of any sizes (VarType's Word against an Integer constant, say): their
    // classes (Int, I64) compare them as 64-bit integers, which holds every one of them.
    int64_t x, y;
    if (IntegerValue(a.Raw(), x) && IntegerValue(b.Raw(), y))
        return detail::CompareNative<int64_t>(cmp, x, y);
    // Any other pair that has a by-ref operand is dereferenced before it is classified, because
    // ClassOf treats by-ref kinds as invalid.
    if ((a.Kind() | b.Kind()) & varByRef) return CompareByClass(cmp, VarDeref(a), VarDeref(b));
    return CompareByClass(cmp, a, b);
}

Variant VarBinaryOp(TfsOperation op, Variant&& a, const Variant& b) {
    // Taking the left by rvalue lets s := s + x reuse s's buffer when s is its only owner;
    // otherwise the const-reference overload runs.
    if (op == opAdd && TryAppendInPlace(a, b)) return std::move(a);
    return VarBinaryOp(op, static_cast<const Variant&>(a), b);
}

void VarBinaryOpInPlace(TfsOperation op, Variant& left, const Variant& right) {
    if (op == opAdd && TryAppendInPlace(left, right)) return;
    // Same in-place attempt for a left value owned by the caller; on failure the result replaces
    // left.
    left = VarBinaryOp(op, static_cast<const Variant&>(left), right);
}

// Integer kinds are inverted bitwise and keep their own kind, and Empty counts as 0, giving
// ShortInt -1. Float, Currency and Date values go through ToInt64, and the result narrows to
// Integer when it fits.
Variant VarNot(const Variant& value) {
    const Variant v = VarDeref(value);
    const PtValue& x = v.Raw();
    switch (x.vt) {
    case varEmpty:
        return Variant::ShortInt(-1);
    case varNull:
        return Variant::Null();
    case varSmallint:
        return Variant::Smallint(static_cast<int16_t>(~x.u.i16));
    case varInteger:
        return Variant(~x.u.i32);
    case varShortInt:
        return Variant::ShortInt(static_cast<int8_t>(~x.u.i8));
    case varByte:
        return Variant::Byte(static_cast<uint8_t>(~x.u.u8));
    case varWord:
        return Variant::Word(static_cast<uint16_t>(~x.u.u16));
    case varLongWord:
        return Variant::LongWord(~x.u.u32);
    case varInt64:
        return Variant(~x.u.i64);
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate: {
        const int64_t r = ~v.ToInt64();
        if (r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<int32_t>(r));
        return Variant(r);
    }
    case varBoolean:
        return Variant(x.u.boolean == 0);
    case varString:
    case varOleStr: {
        int64_t i;
        const std::string text = v.ToStr();
        // Text that parses as an integer is inverted bitwise ('5' gives -6); any other text gives
        // the logical not of its Boolean value.
        if (TryTextToInt64(text, i, true)) {
            if (~i >= INT32_MIN && ~i <= INT32_MAX) return Variant(static_cast<int32_t>(~i));
            return Variant(~i);
        }
        return Variant(!v.ToBool());
    }
    default:
        RaiseInvalidOp();
    }
}

// Empty gives Smallint 0. A Byte becomes a Smallint and a Word becomes an Integer, since their
// negations no longer fit the unsigned kind.
Variant VarNeg(const Variant& value) {
    const Variant v = VarDeref(value);
    const PtValue& x = v.Raw();
    // Negating the most negative value of a kind moves to the next wider kind instead of
    // wrapping back to itself.
    switch (x.vt) {
    case varEmpty:
        return Variant::Smallint(0);
    case varNull:
        return Variant::Null();
    case varSmallint:
        if (x.u.i16 == INT16_MIN) return Variant(32768);
        return Variant::Smallint(static_cast<int16_t>(-x.u.i16));
    case varInteger:
        if (x.u.i32 == INT32_MIN) return Variant(int64_t{2147483648LL});
        return Variant(-x.u.i32);
    case varShortInt:
        if (x.u.i8 == INT8_MIN) return Variant::Smallint(128);
        return Variant::ShortInt(static_cast<int8_t>(-x.u.i8));
    case varSingle:
        return Variant::Single(-x.u.f32);
    case varDouble:
        return Variant(-x.u.f64);
    case varCurrency:
        // Currency has no wider kind, so negating its minimum raises an overflow error.
        if (x.u.i64 == INT64_MIN) RaiseOverflowError(varCurrency, varCurrency);
        return Variant::Currency(-x.u.i64);
    case varDate:
        return Variant::Date(-x.u.f64);
    case varInt64:
        if (x.u.i64 == INT64_MIN) return Variant(9223372036854775808.0);
        return Variant(-x.u.i64);
    case varByte:
        return Variant::Smallint(static_cast<int16_t>(-static_cast<int>(x.u.u8)));
    case varWord:
        return Variant(-static_cast<int32_t>(x.u.u16));
    case varLongWord: {
        // A LongWord negation stays an Integer when it fits: 5 gives -5, but 4294967295 gives the
        // Int64 -4294967295.
        const int64_t r = -static_cast<int64_t>(x.u.u32);
        if (r >= INT32_MIN) return Variant(static_cast<int32_t>(r));
        return Variant(r);
    }
    case varBoolean:
        // True negates to -1 and False to 0, as Smallint values.
        return Variant::Smallint(x.u.boolean ? -1 : 0);
    case varString:
    case varOleStr:
        return Variant(-v.ToDouble());
    default:
        RaiseInvalidOp();
    }
}

} // namespace pt
