/*
 * Holds the runtime side of script values: reference-count checks, conversion errors, number text
 * in both directions, string length limits, constructors, arrays, conversions between kinds,
 * static type rules, literal constants and format arguments. Every conversion first passes the
 * value through Deref, so a by-reference value is read as the value it points to, then switches on
 * the kind; strings are parsed with the current FormatSettings. Constructors and array copies call
 * ChargeScriptMemory before allocating and GrownStrBytes or GrownWideUnits before sizing strings,
 * so the process-wide limit set by SetStringLimit applies to every string built here. Arrays are
 * shared by reference count and copied only when ArrayAtMut writes into one that is shared.
 */
#include "value/fs_variant.h"

#include "value/Assert.h"
#include "value/fs_memory.h"
#include "value/TextUtil.h"

#include "value/FormatSettings.h"
#include "value/fs_datetime.h"
#include "value/fs_errors.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace pt {

// A string or array a value refers to is alive: its count is positive (a string constant's is
// -1). A count of 0 or below -1 is a value used after its last release.
[[maybe_unused]] static bool RefCountLive(const PtValue& v) noexcept {
    // By-reference arrays and absent arrays own no count here, so they pass. Other values with a
    // null pointer (the empty string) pass too; only a non-null payload's count is read.
    if (v.vt & varArray) return (v.vt & varByRef) || !v.u.arr || v.u.arr->refcount > 0;
    if (!v.u.ptr) return true;
    const int32_t rc = __atomic_load_n(pt_str_refp(v.u.ptr), __ATOMIC_RELAXED);
    return rc > 0 || rc == -1;
}

// Checks the count before taking another reference, so a copy of a value whose last reference is
// gone stops at the assertion instead of reviving it.
void Variant::AddRefSlow(const PtValue& v) noexcept {
    PT_ASSERT(RefCountLive(v), "a value is copied after its text or array was released");
    AddRef(v);
}

// The check has to come before the clear, because after pt_value_clear the payload can no longer
// be examined.
void Variant::ReleaseSlow(PtValue& v) noexcept {
    PT_ASSERT(RefCountLive(v), "a value's text or array is released twice");
    pt_value_clear(&v);
}

// ---- errors ----------------------------------------------------------------------------------

void RaiseCastError(uint16_t fromKind, uint16_t toKind) {
    // Both kinds are named through KindName, e.g. a string that fails to become an Integer reads
    // "Could not convert variant of type (String) into type (Integer)".
    RaiseError(kEVariantTypeCastError, "Could not convert variant of type (" + KindName(fromKind) +
                                           ") into type (" + KindName(toKind) + ")");
}

void RaiseOverflowError(uint16_t fromKind, uint16_t toKind) {
    RaiseError(kEVariantOverflowError, "Overflow while converting variant of type (" +
                                           KindName(fromKind) + ") into type (" + KindName(toKind) +
                                           ")");
}

void RaiseInvalidOp() {
    RaiseError(kEVariantInvalidOpError, "Invalid variant operation");
}

void RaiseBadIndex() {
    RaiseError(kEVariantBadIndexError, "Variant or safe array index out of bounds");
}

// The table is indexed by the base kind, in kind order from Empty up to Int64. Unknown bases print
// as "$" and four hex digits, e.g. 0x48 gives "$0048". Flags add prefixes, ByRef outermost: a
// by-reference integer array reads "ByRef Array Integer".
std::string KindName(uint16_t kind) {
    static const char* const names[] = {
        "Empty",   "Null",   "Smallint", "Integer", "Single",  "Double",   "Currency",
        "Date",    "OleStr", "Dispatch", "Error",   "Boolean", "Variant",  "Unknown",
        "Decimal", "$0F",    "ShortInt", "Byte",    "Word",    "LongWord", "Int64"};
    const uint16_t base = kind & varTypeMask;
    std::string name;
    if (base <= varInt64)
        name = names[base];
    else if (base == varString)
        name = "String";
    else if (base == varAny)
        name = "Any";
    else {
        static const char hex[] = "0123456789ABCDEF";
        name = "$";
        for (int shift = 12; shift >= 0; shift -= 4) name += hex[(base >> shift) & 0xF];
    }
    if (kind & varArray) name = "Array " + name;
    if (kind & varByRef) name = "ByRef " + name;
    return name;
}

// ---- text helpers ------------------------------------------------------------------------------

bool RoundToInt64(double x, int64_t& out) noexcept {
    // nearbyint follows the rounding mode, which is round-to-nearest-even unless changed.
    const double r = std::nearbyint(x);
    // -2^63 is exactly representable and allowed, while 2^63 is excluded because it does not fit
    // an int64. NaN fails both comparisons, so the negated test rejects it too.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return false;
    out = static_cast<int64_t>(r);
    return true;
}

// Writes at most 15 significant digits with trailing zeros dropped, using the setting's decimal
// separator. 1234.5 comes out of to_chars as "1.23450000000000e+03": the digits are "12345" and
// the exponent is 3, so four digits go before the separator, giving "1234.5". Exponents from 15
// up, or below -5, use E notation, e.g. "1.5E20" and "1E-6".
std::string FloatToText(double value, const TFormatSettings& fs) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    // 15 significant digits, rounded once: "d.dddddddddddddde[+-]x".
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string_view sci(buf, res.ptr - buf);
    const bool negative = sci[0] == '-';
    if (negative) sci.remove_prefix(1);
    const size_t ePos = sci.find('e');
    int exponent = 0;
    // from_chars does not accept a leading '+', so the sign is skipped for positive exponents.
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    std::string digits;
    digits += sci[0];
    // sci[1] is the '.', so the digits are the first character followed by the fourteen after the
    // point.
    digits.append(sci.substr(2, ePos - 2));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += fs.DecimalSeparator;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += '0';
        out += fs.DecimalSeparator;
        // For 0.00012 the exponent is -4: three zeros follow "0." and then the digits "12", giving
        // "0.00012".
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const size_t intDigits = static_cast<size_t>(exponent) + 1;
        // When every digit belongs to the integer part, zeros pad up to exponent + 1 places, e.g.
        // 1.2e5 has digits "12" and six integer places, giving "120000".
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, intDigits);
            out += fs.DecimalSeparator;
            out.append(digits, intDigits);
        }
    }
    return out;
}

// scaled holds the amount times 10000. Trailing zeros of the four fraction digits are dropped, and
// the separator appears only when a fraction remains: 15000 gives "1.5", -12345 gives "-1.2345"
// and 20000 gives "2".
std::string CurrToText(int64_t scaled, const TFormatSettings& fs) {
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic makes INT64_MIN yield its magnitude without signed overflow.
    const uint64_t mag =
        negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    std::string out = negative ? "-" : "";
    out += std::to_string(mag / 10000);
    unsigned frac = static_cast<unsigned>(mag % 10000);
    if (frac) {
        char f[5] = {static_cast<char>('0' + frac / 1000), static_cast<char>('0' + frac / 100 % 10),
                     static_cast<char>('0' + frac / 10 % 10), static_cast<char>('0' + frac % 10),
                     0};
        int len = 4;
        while (f[len - 1] == '0') --len;
        out += fs.DecimalSeparator;
        out.append(f, len);
    }
    return out;
}

namespace {

bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are trimmed; other whitespace stays and makes the number readers fail.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsSpaceOrTab(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpaceOrTab(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Rewrites the trimmed text into the C form that from_chars reads: the locale decimal separator
// becomes '.', and thousands separators are checked and then dropped when thousands is set. With
// ',' as the thousands separator, "1,234.5" becomes "1234.5", while "12,34" and ",123" are
// refused. When the thousands separator equals the decimal separator, that character is read as
// the decimal point. At least one mantissa digit is required, so "." and "e5" fail.
bool TryTextToFloat(std::string_view text, double& value, const TFormatSettings& fs,
                    bool thousands) {
    std::string_view s = TrimBlanks(text);
    std::string norm; // C form for from_chars
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') norm += '-';
        ++i;
    }
    size_t mantissaDigits = 0, groupDigits = 0;
    bool grouped = false;
    const char thousandSep = fs.ThousandSeparator;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i])) {
            norm += s[i];
            ++mantissaDigits, ++groupDigits;
        } else if (thousands && thousandSep && s[i] == thousandSep && s[i] != fs.DecimalSeparator) {
            // Groups: 1-3 digits before the first separator, exactly 3 after each.
            if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3)) return false;
            grouped = true;
            groupDigits = 0;
        } else {
            break;
        }
    }
    // The last group must also have exactly three digits, so "1,2345" fails here.
    if (grouped && groupDigits != 3) return false;
    if (i < s.size() && s[i] == fs.DecimalSeparator) {
        norm += '.';
        for (++i; i < s.size() && IsDigit(s[i]); ++i) {
            norm += s[i];
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        norm += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm += s[i++];
        size_t expDigits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i, ++expDigits) norm += s[i];
        // An exponent mark without digits, as in "1e" or "1e+", makes the whole text invalid.
        if (expDigits == 0) return false;
    }
    // Anything left over, such as "12abc" or a second separator, rejects the text rather than
    // reading a prefix.
    if (i != s.size()) return false;
    double v = 0;
    auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    // An out-of-range magnitude like "1e400" makes from_chars report an error, and an infinite
    // result is refused as well, so only finite values are returned.
    if (res.ec != std::errc() || res.ptr != norm.data() + norm.size() || std::isinf(v))
        return false;
    value = v;
    return true;
}

// Leading blanks are always skipped, trailing blanks only when trailingBlanks is set. "$", "x",
// "X" and "0x" introduce up to 16 hex digits, which are read as a 64-bit pattern, so
// "$FFFFFFFFFFFFFFFF" gives -1. Decimal text must fit int64 after the sign: "-9223372036854775808"
// is accepted, "9223372036854775808" is not.
bool TryTextToInt64(std::string_view text, int64_t& value, bool trailingBlanks) {
    std::string_view s = text;
    while (!s.empty() && IsSpaceOrTab(s.front())) s.remove_prefix(1);
    if (trailingBlanks)
        while (!s.empty() && IsSpaceOrTab(s.back())) s.remove_suffix(1);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t mag = 0;
    if (i < s.size() &&
        (s[i] == '$' || s[i] == 'x' || s[i] == 'X' ||
         (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')))) {
        i += s[i] == '0' ? 2 : 1;
        size_t start = i;
        for (; i < s.size(); ++i) {
            int h = HexValue(s[i]);
            // A seventeenth hex digit would shift bits out of the 64-bit value, so it is refused.
            if (h < 0 || i - start >= 16) return false;
            mag = mag << 4 | static_cast<uint64_t>(h);
        }
        if (i == start) return false;
        // The sign negates the pattern modulo 2^64, e.g. "-$1" gives all ones, which is -1.
        value = static_cast<int64_t>(negative ? 0 - mag : mag);
        return true;
    }
    size_t start = i;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) return false;
        // Checked before multiplying: with mag at most 2^63 / 10, mag * 10 plus a digit stays well
        // inside uint64. The check after adding allows at most 2^63, the magnitude of INT64_MIN.
        if (mag > (uint64_t{1} << 63) / 10) return false;
        mag = mag * 10 + static_cast<uint64_t>(s[i] - '0');
        if (mag > (uint64_t{1} << 63)) return false;
    }
    if (i == start) return false;
    if (!negative && mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    value = negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    return true;
}


namespace {
// A relaxed atomic: the limit is a single value read on every growth check, and no other data is
// ordered by it.
std::atomic<size_t> g_stringLimit{PT_STR_MAX_BYTES};
} // namespace

size_t StringLimit() noexcept {
    return g_stringLimit.load(std::memory_order_relaxed);
}

void SetStringLimit(size_t bytes) noexcept {
    // Requests above PT_STR_MAX_BYTES are clamped, so the limit can be lowered but never raised
    // past that maximum.
    g_stringLimit.store(std::min<size_t>(bytes, PT_STR_MAX_BYTES), std::memory_order_relaxed);
}

// Compares without forming length + added first: with a limit of 100, length 90 and added 11, the
// check 11 > 100 - 90 throws ELengthLimit. Testing length first keeps limit - length from
// wrapping.
size_t GrownStrBytes(size_t length, size_t added) {
    const size_t limit = StringLimit();
    if (length > limit || added > limit - length) throw ELengthLimit();
    return length + added;
}

// Wide strings have two bytes per unit, so the byte limit is halved and then capped at
// PT_WSTR_MAX_UNITS.
size_t GrownWideUnits(size_t length, size_t added) {
    const size_t limit = std::min<size_t>(StringLimit() / 2, PT_WSTR_MAX_UNITS);
    if (length > limit || added > limit - length) throw ELengthLimit();
    return length + added;
}

// ---- construction ------------------------------------------------------------------------------

Variant::Variant(std::string_view bytes) : v_{} {
    v_.vt = varString;
    // An empty string is a null pointer. Set here, not left to the empty initializer, which
    // some compilers let set only the union's first (one-byte) member.
    v_.u.str = nullptr;
    if (!bytes.empty()) {
        const uint32_t n = static_cast<uint32_t>(GrownStrBytes(bytes.size()));
        // Memory is charged before pt_str_new is called, so a script over its budget is stopped
        // before the allocation is made.
        ChargeScriptMemory(size_t{n} + 9);
        v_.u.str = pt_str_new(bytes.data(), n);
        if (!v_.u.str) throw std::bad_alloc();
    }
}

Variant Variant::Null() noexcept {
    Variant v;
    v.v_.vt = varNull;
    return v;
}

Variant Variant::Wide(std::u16string_view units) {
    Variant v;
    v.v_.vt = varOleStr;
    v.v_.u.wstr = nullptr; // as for byte strings
    if (!units.empty()) {
        // The unit count is checked against the wide limit before the charge is computed from it.
        ChargeScriptMemory(GrownWideUnits(units.size()) * 2 + 10);
        v.v_.u.wstr = pt_wstr_new(reinterpret_cast<const uint16_t*>(units.data()),
                                  static_cast<uint32_t>(GrownWideUnits(units.size())));
        if (!v.v_.u.wstr) throw std::bad_alloc();
    }
    return v;
}

// The amount is kept as an integer times 10000, e.g. 1.5 is stored as 15000.
Variant Variant::Currency(int64_t scaledBy10000) noexcept {
    Variant v;
    v.v_.vt = varCurrency;
    v.v_.u.i64 = scaledBy10000;
    return v;
}

// days is stored unchanged as a floating count of days; the kind alone marks it as a date.
Variant Variant::Date(double days) noexcept {
    Variant v;
    v.v_.vt = varDate;
    v.v_.u.f64 = days;
    return v;
}

Variant Variant::Single(float x) noexcept {
    Variant v;
    v.v_.vt = varSingle;
    v.v_.u.f32 = x;
    return v;
}

Variant Variant::Smallint(int16_t x) noexcept {
    Variant v;
    v.v_.vt = varSmallint;
    v.v_.u.i16 = x;
    return v;
}

Variant Variant::ShortInt(int8_t x) noexcept {
    Variant v;
    v.v_.vt = varShortInt;
    v.v_.u.i8 = x;
    return v;
}

Variant Variant::Byte(uint8_t x) noexcept {
    Variant v;
    v.v_.vt = varByte;
    v.v_.u.u8 = x;
    return v;
}

Variant Variant::Word(uint16_t x) noexcept {
    Variant v;
    v.v_.vt = varWord;
    v.v_.u.u16 = x;
    return v;
}

Variant Variant::LongWord(uint32_t x) noexcept {
    Variant v;
    v.v_.vt = varLongWord;
    v.v_.u.u32 = x;
    return v;
}

namespace {

[[noreturn]] void RaiseArrayCreate() {
    RaiseError(kEVariantInvalidArgError, "Error creating variant or safe array");
}

// Accepts Smallint through OleStr, Boolean, Variant, ShortInt through Int64, and String as element
// kinds. Empty, Null, Dispatch, Error, Unknown and Decimal are refused.
bool ValidElementKind(uint16_t k) {
    return (k >= varSmallint && k <= varOleStr) || k == varBoolean || k == varVariant ||
           (k >= varShortInt && k <= varInt64) || k == varString;
}

// The element count is the product of the per-dimension counts. A zero count in any dimension
// gives an empty array, which is allowed. The charge covers the header plus one PtValue per
// element.
PtArray* NewArray(uint16_t elemKind, uint16_t dims, const PtArrayBound* bounds) {
    // Checked after every factor: each is at most 0x7FFFFFF, so no product wraps around (three
    // dimensions of 2^24 elements would wrap to 0 and leave an empty array indexed as huge).
    uint64_t count = 1;
    for (int d = 0; d < dims; ++d) {
        count *= static_cast<uint64_t>(bounds[d].count);
        if (count > 0x7FFFFFF) RaiseArrayCreate();
    }
    ChargeScriptMemory(sizeof(PtArray) + count * sizeof(PtValue));
    PtArray* a = pt_array_new(elemKind, dims, bounds);
    if (!a) throw std::bad_alloc();
    return a;
}

} // namespace

Variant Variant::Array(std::initializer_list<Variant> items) {
    return Array(std::vector<Variant>(items));
}

// Builds a one-dimensional Variant array with low bound 0: three items give bounds 0..2. Each
// element is copied into the array with pt_value_copy.
Variant Variant::Array(const std::vector<Variant>& items) {
    if (items.size() > 0x7FFFFFF) RaiseArrayCreate();
    PtArrayBound b{0, static_cast<int32_t>(items.size())};
    PtArray* a = NewArray(varVariant, 1, &b);
    for (size_t i = 0; i < items.size(); ++i) pt_value_copy(&a->items[i], &items[i].v_);
    Variant v;
    v.v_.vt = varArray | varVariant;
    v.v_.u.arr = a;
    return v;
}

// Each pair is an inclusive low and high bound, at most three dimensions. The count is computed in
// 64 bits: (1, 10) gives 10 elements, (5, 4) gives an empty dimension, and (5, 3) gives -1, which
// is refused.
Variant Variant::CreateArray(uint16_t elemKind,
                             const std::vector<std::pair<int32_t, int32_t>>& bounds) {
    if (bounds.empty() || bounds.size() > 3 || !ValidElementKind(elemKind)) RaiseArrayCreate();
    PtArrayBound b[3]{};
    for (size_t d = 0; d < bounds.size(); ++d) {
        int64_t count = static_cast<int64_t>(bounds[d].second) - bounds[d].first + 1;
        if (count < 0 || count > 0x7FFFFFF) RaiseArrayCreate();
        b[d] = {bounds[d].first, static_cast<int32_t>(count)};
    }
    PtArray* a = NewArray(elemKind, static_cast<uint16_t>(bounds.size()), b);
    // Typed elements start as the zero of their kind; variant elements start Empty.
    if (elemKind != varVariant)
        for (uint32_t i = 0; i < a->count; ++i) a->items[i].vt = elemKind;
    Variant v;
    v.v_.vt = varArray | elemKind;
    v.v_.u.arr = a;
    return v;
}

// ---- arrays ------------------------------------------------------------------------------------

int Variant::ArrayDims() const noexcept {
    // Zero for a non-array, a by-reference array or a null array pointer. The other array
    // accessors test this first, so they never read through a null array.
    return (IsArray() && !(v_.vt & varByRef) && v_.u.arr) ? v_.u.arr->dims : 0;
}

// Only the first dimension's count is returned, not the total number of elements.
int32_t Variant::ArrayCount() const noexcept {
    return ArrayDims() ? v_.u.arr->bounds[0].count : 0;
}

int32_t Variant::ArrayLow(int dim) const {
    if (dim < 1 || dim > ArrayDims()) RaiseBadIndex();
    return v_.u.arr->bounds[dim - 1].lowBound;
}

int32_t Variant::ArrayHigh(int dim) const {
    if (dim < 1 || dim > ArrayDims()) RaiseBadIndex();
    const PtArrayBound& b = v_.u.arr->bounds[dim - 1];
    // Computed in 64 bits and then narrowed: low 1 with count 10 gives 10, and an empty dimension
    // gives low - 1.
    return static_cast<int32_t>(static_cast<int64_t>(b.lowBound) + b.count - 1);
}

namespace {

// Maps an index to a position in row-major order, with the last index varying fastest. With bounds
// 1..2 and 0..2 (counts 2 and 3), index (2, 1) gives relative positions 1 and 1 and an offset of 1
// * 3 + 1 = 4. NewArray's cap on the element count keeps the result within uint32.
uint32_t ElementOffset(const PtArray* a, const int32_t* index, int nIndex) {
    if (nIndex != a->dims) RaiseBadIndex();
    uint64_t offset = 0;
    for (int d = 0; d < nIndex; ++d) {
        const int64_t rel = static_cast<int64_t>(index[d]) - a->bounds[d].lowBound;
        if (rel < 0 || rel >= a->bounds[d].count) RaiseBadIndex();
        offset = offset * static_cast<uint64_t>(a->bounds[d].count) + static_cast<uint64_t>(rel);
    }
    return static_cast<uint32_t>(offset);
}

} // namespace

// Raises an invalid operation for anything that is not an array and a bad index for a wrong index
// count or an out-of-bounds index.
const Variant& Variant::ArrayAt(const int32_t* index, int nIndex) const {
    if (!ArrayDims()) RaiseInvalidOp();
    return FromRaw(v_.u.arr->items[ElementOffset(v_.u.arr, index, nIndex)]);
}

// Copy-on-write. The offset is computed first, so a bad index raises before anything is copied.
// When the array is shared, a new one with the same bounds receives each element and an extra
// reference to it, and this value then drops its hold on the old array. The returned reference is
// therefore into an array that no other value shares.
Variant& Variant::ArrayAtMut(const int32_t* index, int nIndex) {
    if (!ArrayDims()) RaiseInvalidOp();
    const uint32_t offset = ElementOffset(v_.u.arr, index, nIndex);
    PtArray* a = v_.u.arr;
    // The acquire load pairs with releases made by other holders, so a count of 1 means this value
    // is the only one left.
    if (__atomic_load_n(&a->refcount, __ATOMIC_ACQUIRE) > 1) {
        ChargeScriptMemory(sizeof(PtArray) + size_t(a->count) * sizeof(PtValue));
        PtArray* copy = pt_array_new(a->elemType, a->dims, a->bounds);
        if (!copy) throw std::bad_alloc();
        for (uint32_t i = 0; i < a->count; ++i) {
            copy->items[i] = a->items[i];
            AddRef(copy->items[i]);
        }
        pt_array_release(a);
        v_.u.arr = a = copy;
    }
    return FromRaw(a->items[offset]);
}

// ---- conversions -------------------------------------------------------------------------------

namespace {

// A by-reference value read as the value it refers to: a shallow record that shares the
// referenced payload (the caller neither owns nor releases it).
PtValue Deref(const PtValue& v) {
    PtValue r = v;
    // Follows at most eight levels, since a by-reference Variant may point at another by-reference
    // value. Each step copies 1, 2, 4, 8 or pointer-size bytes according to the kind.
    for (int depth = 0; (r.vt & varByRef) && depth < 8; ++depth) {
        const uint16_t kind = r.vt & ~varByRef;
        const void* p = r.u.ptr;
        // A by-reference value with no target cannot be read, so it raises a cast error naming
        // both kinds.
        if (!p) RaiseCastError(r.vt, kind);
        PtValue out{};
        if (kind == varVariant) {
            out = *static_cast<const PtValue*>(p);
        } else if (kind & varArray) {
            out.vt = kind;
            out.u.arr = *static_cast<PtArray* const*>(p);
        } else {
            out.vt = kind;
            switch (kind) {
            case varSmallint:
            case varBoolean:
            case varWord:
                std::memcpy(&out.u, p, 2);
                break;
            case varShortInt:
            case varByte:
                std::memcpy(&out.u, p, 1);
                break;
            case varInteger:
            case varSingle:
            case varLongWord:
            case varError:
                std::memcpy(&out.u, p, 4);
                break;
            case varDouble:
            case varCurrency:
            case varDate:
            case varInt64:
                std::memcpy(&out.u, p, 8);
                break;
            case varString:
            case varOleStr:
            case varDispatch:
            case varUnknown:
                std::memcpy(&out.u, p, sizeof(void*));
                break;
            default:
                RaiseCastError(r.vt, kind);
            }
        }
        r = out;
    }
    // A chain deeper than eight levels is refused instead of being followed further.
    if (r.vt & varByRef) RaiseInvalidOp();
    return r;
}

} // namespace

// A value that is not by reference is returned as it is. Otherwise the shallow record from Deref
// is copied with pt_value_copy, so the result holds its own reference to the payload.
Variant VarDeref(const Variant& v) {
    if (!(v.Kind() & varByRef)) return v;
    Variant r;
    const PtValue shallow = Deref(v.Raw());
    pt_value_copy(&r.Raw(), &shallow);
    return r;
}

namespace {

// A null pointer stands for the empty string and is viewed as "".
std::string_view StrOf(const PtValue& v) {
    return {v.u.str ? v.u.str : "", pt_str_bytes(v.u.str)};
}

std::u16string_view WideOf(const PtValue& v) {
    return {v.u.wstr ? reinterpret_cast<const char16_t*>(v.u.wstr) : u"", pt_wstr_units(v.u.wstr)};
}

// Text of a string value (byte strings are viewed, wide strings converted into `store`).
std::string_view TextOf(const PtValue& v, std::string& store) {
    if (v.vt == varString) return StrOf(v);
    store = Utf16ToUtf8(WideOf(v));
    return store;
}

// The words are matched by OR-ing 0x20 into each character, which ignores case for ASCII letters,
// so " TRUE " is read as true. Any integer or number text is then accepted, with nonzero meaning
// true: "2" gives true and "0.0" gives false.
bool TextToBool(std::string_view text, bool& out) {
    std::string_view t = TrimBlanks(text);
    auto eq = [&](std::string_view w) {
        if (t.size() != w.size()) return false;
        for (size_t i = 0; i < t.size(); ++i)
            if ((t[i] | 0x20) != w[i]) return false;
        return true;
    };
    if (eq("true")) return out = true, true;
    if (eq("false")) return out = false, true;
    int64_t i;
    if (TryTextToInt64(t, i, true)) return out = i != 0, true;
    double d;
    if (TryTextToFloat(t, d, FormatSettings(), true)) return out = d != 0, true;
    return false;
}

// Text to a 64-bit integer for the integer conversions: integer text exactly, then a number
// (rounded), then "True"/"False" (1/0). `toKind` names the target in errors.
int64_t TextToInt64(uint16_t fromKind, std::string_view text, uint16_t toKind) {
    int64_t i;
    if (TryTextToInt64(text, i, true)) return i;
    double d;
    if (TryTextToFloat(text, d, FormatSettings(), true)) {
        if (!RoundToInt64(d, i)) RaiseOverflowError(fromKind, toKind);
        return i;
    }
    bool b;
    std::string_view t = TrimBlanks(text);
    // Any text that TextToBool would read as a number has already been taken above, so this
    // accepts only the two words, given as 1 and 0.
    if ((t.size() == 4 || t.size() == 5) && TextToBool(t, b)) return b ? 1 : 0;
    RaiseCastError(fromKind, varBoolean);
}

// Rounds to the nearest integer with ties to even. 25000 (2.5) gives 2 and 35000 gives 4. Division
// truncates toward zero, so -35000 gives q -3 and r -5000, and because q is odd the result becomes
// -4.
int64_t CurrencyToInt64(int64_t c) {
    int64_t q = c / 10000, r = c % 10000;
    if (r > 5000 || (r == 5000 && (q & 1)))
        ++q;
    else if (r < -5000 || (r == -5000 && (q & 1)))
        --q;
    return q;
}

// The 64-bit integer form of any scalar; `toKind` is the kind named in errors.
int64_t ToInt64Of(const PtValue& raw, uint16_t toKind) {
    const PtValue v = Deref(raw);
    switch (v.vt) {
    case varEmpty:
        return 0;
    case varSmallint:
        return v.u.i16;
    case varInteger:
        return v.u.i32;
    case varShortInt:
        return v.u.i8;
    case varByte:
        return v.u.u8;
    case varWord:
        return v.u.u16;
    case varLongWord:
        return v.u.u32;
    case varInt64:
        return v.u.i64;
    case varBoolean:
        return v.u.boolean ? -1 : 0;
    case varCurrency:
        return CurrencyToInt64(v.u.i64);
    case varSingle:
    case varDouble:
    case varDate: {
        const double d = v.vt == varSingle ? v.u.f32 : v.u.f64;
        if (std::isnan(d)) RaiseCastError(v.vt, toKind);
        int64_t r;
        if (!RoundToInt64(d, r)) RaiseOverflowError(v.vt, toKind);
        return r;
    }
    case varString:
    case varOleStr: {
        std::string store;
        return TextToInt64(v.vt, TextOf(v, store), toKind);
    }
    default:
        RaiseCastError(v.vt, toKind);
    }
}

// Narrowing conversions go through the full 64-bit value and then the range test. Converting 300
// or -1 to Byte raises an overflow error that names the dereferenced source kind.
int64_t CheckedRange(const PtValue& raw, uint16_t toKind, int64_t lo, int64_t hi) {
    const int64_t i = ToInt64Of(raw, toKind);
    if (i < lo || i > hi) RaiseOverflowError(Deref(raw).vt, toKind);
    return i;
}

// Currency is divided by 10000. Int64 values above 2^53 may lose low bits in the double. Strings
// are parsed with the locale separators, and thousands separators are allowed.
double ToDoubleOf(const PtValue& raw, uint16_t toKind) {
    const PtValue v = Deref(raw);
    switch (v.vt) {
    case varEmpty:
        return 0;
    case varSmallint:
        return v.u.i16;
    case varInteger:
        return v.u.i32;
    case varShortInt:
        return v.u.i8;
    case varByte:
        return v.u.u8;
    case varWord:
        return v.u.u16;
    case varLongWord:
        return v.u.u32;
    case varInt64:
        return static_cast<double>(v.u.i64);
    case varBoolean:
        return v.u.boolean ? -1.0 : 0.0;
    case varCurrency:
        return static_cast<double>(v.u.i64) / 10000.0;
    case varSingle:
        return v.u.f32;
    case varDouble:
    case varDate:
        return v.u.f64;
    case varString:
    case varOleStr: {
        std::string store;
        double d;
        if (!TryTextToFloat(TextOf(v, store), d, FormatSettings(), true))
            RaiseCastError(v.vt, toKind);
        return d;
    }
    default:
        RaiseCastError(v.vt, toKind);
    }
}

// The product is rounded to the nearest unit with ties to even: 1.23456 gives 12345.6 and is
// stored as 12346. NaN raises a cast error, and a product outside int64 raises an overflow error.
int64_t DoubleToCurrency(double d, uint16_t fromKind) {
    if (std::isnan(d)) RaiseCastError(fromKind, varCurrency);
    int64_t r;
    if (!RoundToInt64(d * 10000.0, r)) RaiseOverflowError(fromKind, varCurrency);
    return r;
}

int64_t ToCurrencyOf(const PtValue& raw) {
    const PtValue v = Deref(raw);
    switch (v.vt) {
    case varCurrency:
        return v.u.i64;
    case varEmpty:
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean: {
        const int64_t i = ToInt64Of(v, varCurrency);
        int64_t r;
        if (__builtin_mul_overflow(i, int64_t{10000}, &r)) RaiseOverflowError(v.vt, varCurrency);
        return r;
    }
    default:
        return DoubleToCurrency(ToDoubleOf(v, varCurrency), v.vt);
    }
}

// Strings are tried as a locale date and time, then in ISO form, then as a plain number of days.
// Any other kind is read as its numeric value in days.
double ToDateOf(const PtValue& raw) {
    const PtValue v = Deref(raw);
    if (v.vt == varString || v.vt == varOleStr) {
        std::string store;
        std::string_view text = TextOf(v, store);
        const TFormatSettings& fs = FormatSettings();
        double d;
        if (TryStrToDateTime(text, d, fs) || TryStrToDateTimeISO(text, d) ||
            TryTextToFloat(text, d, fs, true))
            return d;
        RaiseCastError(v.vt, varDate);
    }
    return ToDoubleOf(v, varDate);
}

// Numeric kinds are true when nonzero. For Currency the scaled integer is compared, so an amount
// of 0.0001 is true.
bool ToBoolOf(const PtValue& raw) {
    const PtValue v = Deref(raw);
    switch (v.vt) {
    case varEmpty:
        return false;
    case varBoolean:
        return v.u.boolean != 0;
    case varSingle:
        return v.u.f32 != 0;
    case varDouble:
    case varDate:
        return v.u.f64 != 0;
    case varCurrency:
    case varInt64:
        return v.u.i64 != 0;
    case varString:
    case varOleStr: {
        std::string store;
        bool b;
        if (!TextToBool(TextOf(v, store), b)) RaiseCastError(v.vt, varBoolean);
        return b;
    }
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
        return ToInt64Of(v, varBoolean) != 0;
    default:
        RaiseCastError(v.vt, varBoolean);
    }
}

// With loose set, Null gives "" instead of a cast error. A date must decode before it is
// formatted, so a value outside the calendar range raises. Integers are written in decimal with no
// separators.
std::string ToStrOf(const PtValue& raw, bool loose, uint16_t toKind) {
    const PtValue v = Deref(raw);
    switch (v.vt) {
    case varEmpty:
        return {};
    case varNull:
        if (loose) return {};
        RaiseCastError(v.vt, toKind);
    case varString:
        return std::string(StrOf(v));
    case varOleStr:
        return Utf16ToUtf8(WideOf(v));
    case varBoolean:
        return v.u.boolean ? "True" : "False";
    case varSingle:
        return FloatToText(v.u.f32, FormatSettings());
    case varDouble:
        return FloatToText(v.u.f64, FormatSettings());
    case varCurrency:
        return CurrToText(v.u.i64, FormatSettings());
    case varDate: {
        TDateTimeParts p;
        if (!TryDecodeDateTime(v.u.f64, p)) RaiseCastError(v.vt, toKind);
        return VarDateToStr(v.u.f64, FormatSettings());
    }
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: {
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, ToInt64Of(v, toKind));
        return std::string(buf, res.ptr);
    }
    default:
        RaiseCastError(v.vt, toKind);
    }
}

} // namespace

// A plain Integer is returned directly. Any other kind goes through the 64-bit conversion, and a
// result outside the int32 range raises an overflow error.
int32_t Variant::ToInt() const {
    if (v_.vt == varInteger) return v_.u.i32;
    return static_cast<int32_t>(CheckedRange(v_, varInteger, INT32_MIN, INT32_MAX));
}

int64_t Variant::ToInt64() const {
    if (v_.vt == varInt64) return v_.u.i64;
    return ToInt64Of(v_, varInt64);
}

double Variant::ToDouble() const {
    if (v_.vt == varDouble) return v_.u.f64;
    return ToDoubleOf(v_, varDouble);
}

int64_t Variant::ToCurrency() const {
    return ToCurrencyOf(v_);
}

double Variant::ToDate() const {
    return ToDateOf(v_);
}

bool Variant::ToBool() const {
    return ToBoolOf(v_);
}

std::string Variant::ToStr() const {
    return ToStrOf(v_, false, varString);
}

std::string Variant::ToStrLoose() const {
    return ToStrOf(v_, true, varString);
}

// A wide string is copied as it is; other kinds are converted to UTF-8 text first and then to
// UTF-16.
std::u16string Variant::ToWide() const {
    const PtValue v = Deref(v_);
    if (v.vt == varOleStr) return std::u16string(WideOf(v));
    return Utf8ToUtf16(ToStrOf(v, false, varOleStr));
}

std::u16string Variant::ToWideLoose() const {
    const PtValue v = Deref(v_);
    if (v.vt == varOleStr) return std::u16string(WideOf(v));
    return Utf8ToUtf16(ToStrOf(v, true, varOleStr));
}

// The source is dereferenced first. For string targets, a source that already has the target kind
// shares its payload through pt_value_copy instead of being converted. For Single, finite values
// beyond the float range raise an overflow error. Under default, other targets such as Dispatch,
// Error or arrays accept only a source of that exact kind; the Variant target copies any value.
Variant Variant::ToKind(uint16_t kind) const {
    const PtValue v = Deref(v_);
    Variant r;
    switch (kind) {
    case varEmpty:
        return r;
    case varNull:
        return Null();
    case varSmallint:
        return Smallint(static_cast<int16_t>(CheckedRange(v, kind, INT16_MIN, INT16_MAX)));
    case varInteger:
        return Variant(static_cast<int32_t>(CheckedRange(v, kind, INT32_MIN, INT32_MAX)));
    case varShortInt:
        return ShortInt(static_cast<int8_t>(CheckedRange(v, kind, INT8_MIN, INT8_MAX)));
    case varByte:
        return Byte(static_cast<uint8_t>(CheckedRange(v, kind, 0, UINT8_MAX)));
    case varWord:
        return Word(static_cast<uint16_t>(CheckedRange(v, kind, 0, UINT16_MAX)));
    case varLongWord:
        return LongWord(static_cast<uint32_t>(CheckedRange(v, kind, 0, UINT32_MAX)));
    case varInt64:
        return Variant(ToInt64Of(v, kind));
    case varSingle: {
        const double d = ToDoubleOf(v, kind);
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            RaiseOverflowError(v.vt, kind);
        return Single(static_cast<float>(d));
    }
    case varDouble:
        return Variant(ToDoubleOf(v, kind));
    case varCurrency:
        return Currency(ToCurrencyOf(v));
    case varDate:
        return Date(ToDateOf(v));
    case varBoolean:
        return Variant(ToBoolOf(v));
    case varString:
        if (v.vt == varString) {
            pt_value_copy(&r.v_, &v);
            return r;
        }
        return Variant(ToStrOf(v, false, kind));
    case varOleStr:
        if (v.vt == varOleStr) {
            pt_value_copy(&r.v_, &v);
            return r;
        }
        return Wide(Utf8ToUtf16(ToStrOf(v, false, kind)));
    default:
        if (v.vt == kind || kind == varVariant) {
            pt_value_copy(&r.v_, &v);
            return r;
        }
        RaiseCastError(v.vt, kind);
    }
}

// ---- static types
// --------------------------------------------------------------------------------

std::string TypeNameText(TfsVarType type, std::string_view typeName) {
    // Class and enum types report their declared name, and a constructor reports "Variant".
    switch (type) {
    case fvtInt:
        return "Integer";
    case fvtBool:
        return "Boolean";
    case fvtFloat:
        return "Extended";
    case fvtChar:
        return "Char";
    case fvtString:
        return "String";
    case fvtClass:
    case fvtEnum:
        return std::string(typeName);
    case fvtArray:
        return "Array";
    case fvtVariant:
    case fvtConstructor:
        return "Variant";
    case fvtInt64:
        return "Int64";
    }
    return "Variant";
}

namespace {


} // namespace

// A Variant source is accepted by every target except a constructor. Integer targets accept
// floating sources. A class source must be registered and descend from the registered target
// class, and without an ancestry nothing but a Variant qualifies. Enums need names that IsSameText
// matches, or an integer or Variant source.
bool AcceptsType(TfsVarType target, std::string_view targetName, TfsVarType source,
                 std::string_view sourceName, const TfsClassAncestry* classes) {
    switch (target) {
    case fvtInt:
    case fvtInt64: // the library's "Int64" takes every integer and floating argument
        return source == fvtInt || source == fvtFloat || source == fvtVariant ||
               source == fvtEnum || source == fvtInt64;
    case fvtBool:
        return source == fvtBool || source == fvtVariant;
    case fvtFloat:
        return source == fvtInt || source == fvtFloat || source == fvtVariant ||
               source == fvtInt64;
    case fvtChar:
    case fvtString:
        return source == fvtChar || source == fvtString || source == fvtVariant;
    case fvtClass:
        if (source == fvtVariant) return true;
        return source == fvtClass && classes && classes->IsRegisteredClass(targetName) &&
               classes->IsRegisteredClass(sourceName) &&
               classes->DescendsFrom(sourceName, targetName);
    case fvtArray:
        return source == fvtArray || source == fvtVariant;
    case fvtVariant:
        return true;
    case fvtEnum:
        return source == fvtInt || source == fvtVariant || source == fvtInt64 ||
               (source == fvtEnum && IsSameText(targetName, sourceName));
    case fvtConstructor:
        return false;
    }
    return false;
}

bool AcceptsAssignment(TfsVarType varType, std::string_view varTypeName, TfsVarType exprType,
                       std::string_view exprTypeName, const TfsClassAncestry* classes) {
    // Assignment is stricter than AcceptsType: a floating expression is never stored into an
    // integer variable, although an argument of that type would be accepted.
    if ((varType == fvtInt || varType == fvtInt64) && exprType == fvtFloat) return false;
    return AcceptsType(varType, varTypeName, exprType, exprTypeName, classes);
}

// A value that already has the storage kind is returned unchanged. Float storage keeps Date values
// as dates, and Char storage holds Strings. Types other than these are stored without conversion.
Variant ConvertForStore(TfsVarType type, const Variant& value) {
    switch (type) {
    case fvtInt:
        return value.Kind() == varInteger ? value : value.ToKind(varInteger);
    case fvtBool:
        return value.Kind() == varBoolean ? value : value.ToKind(varBoolean);
    case fvtInt64:
        return value.Kind() == varInt64 ? value : value.ToKind(varInt64);
    case fvtFloat:
        if (value.Kind() == varDate || value.Kind() == varDouble) return value;
        return value.ToKind(varDouble);
    case fvtChar:
    case fvtString:
        return value.Kind() == varString ? value : value.ToKind(varString);
    default:
        return value;
    }
}

Variant ConstantFromText(std::string_view text) {
    // An empty literal is Null. A literal beginning with a quote keeps the text between its first
    // and last character with no unescaping, and a lone quote gives the empty string.
    if (text.empty()) return Variant::Null();
    if (text[0] == '\'')
        return Variant(text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view());
    // Most literals are a few decimal digits: an Integer without the general reading.
    if (text.size() <= 9) {
        int32_t n = 0;
        size_t k = 0;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') n = n * 10 + (text[k++] - '0');
        if (k == text.size()) return Variant(n);
    }
    int64_t i;
    // The general reading also takes signs and hex such as "$FF". A leading blank is refused.
    // Results within int32 become Integer and larger ones Int64.
    if (TryTextToInt64(text, i) && !IsSpaceOrTab(text[0])) {
        if (i >= INT32_MIN && i <= INT32_MAX) return Variant(static_cast<int32_t>(i));
        return Variant(i);
    }
    const TFormatSettings& fs = FormatSettings();
    std::string t(text);
    if (fs.DecimalSeparator != '.') {
        size_t p = t.find('.');
        // Literals write '.', while TryTextToFloat reads only the locale separator, so the first
        // '.' is swapped for it. Blanks at either end make the literal invalid and raise the
        // conversion error.
        if (p != std::string::npos) t[p] = fs.DecimalSeparator;
    }
    double d;
    if (!TryTextToFloat(t, d, fs) || IsSpaceOrTab(text[0]) || IsSpaceOrTab(text.back()))
        RaiseError(kEConvertError,
                   "'" + std::string(text) + "' is not a valid floating point value");
    return Variant(d);
}

// "12:7" gives y 12 and x 7, while text without a colon sets only y. Each part is read by
// TryTextToInt64 with blanks allowed, and a part that is not an integer or lies outside int32
// raises a cast error.
TPoint ParseSourcePos(std::string_view text) {
    TPoint p;
    if (text.empty()) return p;
    auto number = [](std::string_view s) {
        int64_t v;
        if (!TryTextToInt64(s, v, true) || v < INT32_MIN || v > INT32_MAX)
            RaiseCastError(varString, varInteger);
        return static_cast<int32_t>(v);
    };
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        p.y = number(text);
        return p;
    }
    p.y = number(text.substr(0, colon));
    p.x = number(text.substr(colon + 1));
    return p;
}

// ---- format arguments ---------------------------------------------------------------------------

namespace {

// Small integer kinds become faInt, and LongWord values above INT32_MAX, e.g. 3000000000, become
// faInt64. Currency and dates become floats, and strings go whole as faString. A by-reference
// Variant is wrapped through FromRaw around the record it points to. Kinds not listed, including
// Empty, Null and arrays, become the integer 0.
TFormatArg ToFormatArg(const Variant& element) {
    TFormatArg a;
    const PtValue& raw = element.Raw();
    switch (raw.vt) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
        a.kind = TFormatArg::faInt;
        a.i = element.ToInt();
        break;
    case varLongWord:
        // Values beyond the 32-bit signed range go as 64-bit integers rather than failing.
        a.kind = raw.u.u32 > INT32_MAX ? TFormatArg::faInt64 : TFormatArg::faInt;
        a.i = raw.u.u32;
        break;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
        a.kind = TFormatArg::faFloat;
        a.f = element.ToDouble();
        break;
    case varString:
    case varOleStr:
        // Strings go whole; cutting them (the classic 255-character limit) would corrupt data.
        a.kind = TFormatArg::faString;
        a.s = element.ToStr();
        break;
    case varBoolean:
        a.kind = TFormatArg::faBool;
        a.i = raw.u.boolean ? 1 : 0;
        break;
    case varInt64:
        a.kind = TFormatArg::faInt64;
        a.i = raw.u.i64;
        break;
    case varVariant:
    case varVariant | varByRef:
        a.kind = TFormatArg::faVariant;
        // The by-reference case is the only one that reaches the pointed-to record; a plain
        // Variant kind leaves a.v as constructed.
        if (raw.vt != varVariant && raw.u.ptr)
            a.v = Variant::FromRaw(*static_cast<const PtValue*>(raw.u.ptr));
        break;
    default:
        a.kind = TFormatArg::faInt;
        a.i = 0;
        break;
    }
    return a;
}

} // namespace

// Empty gives no arguments, and any non-array value (a by-reference array included, since
// ArrayDims is 0 for it) gives one. An array gives one argument per element across all dimensions,
// in storage order.
std::vector<TFormatArg> ToFormatArgs(const Variant& array) {
    std::vector<TFormatArg> args;
    if (array.IsEmpty()) return args;
    if (!array.ArrayDims()) {
        args.push_back(ToFormatArg(array));
        return args;
    }
    const PtArray* a = array.Raw().u.arr;
    args.reserve(a->count);
    for (uint32_t i = 0; i < a->count; ++i)
        args.push_back(ToFormatArg(Variant::FromRaw(a->items[i])));
    return args;
}

} // namespace pt
