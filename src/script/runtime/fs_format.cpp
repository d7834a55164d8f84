/*
 * Formats doubles as decimal text, and implements the Format, FormatFloat and FormatMaskText
 * routines. A double is first turned into a Decimal: a digit string plus a power-of-ten exponent.
 * The digits come from std::to_chars with many extra digits, or from a 17-digit path for mid-range
 * values. RoundAt then rounds half away from zero. FloatToStrF lays the digits out in general,
 * exponent, fixed, number or currency form. Format walks %-specifications, consuming arguments in
 * order and using FloatToStrF for float types. FormatFloat tries a plain-picture path first, else
 * splits the picture into sections, analyses the placeholders and renders digits over them.
 * FormatMaskText fills an edit mask's placeholders from a value.
 */
#include "script/runtime/fs_format.h"

#include "script/runtime/fs_iinterpreter.h"
#include "value/fs_errors.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace pt {

namespace {

// ---- decimal digits of a double --------------------------------------------------------------

// value = 0.d1 d2 ... dn x 10^exp; `d` has no leading zero; an empty `d` is zero.
struct Decimal {
    // The first digit is never '0', and ToDecimal and RoundAt both strip trailing zeros, so "12"
    // with exp 4 is 1200.
    std::string d;
    int exp = 0;
    bool neg = false;
    bool IsZero() const { return d.empty(); }
};

// `sig` correctly rounded significant digits of |x| (x finite). Callers that round again ask
// for well over the digits they keep, so that the second rounding sees the exact value.
Decimal ToDecimal(double x, int sig) {
    Decimal r;
    r.neg = std::signbit(x);
    // Zero returns no digits but keeps the sign bit, so -0.0 has neg set. Callers decide whether
    // that shows a minus.
    if (x == 0) return r;
    // 780 significant digits plus the point and an exponent like "e-308" still fit in the 800-byte
    // buffer.
    sig = std::clamp(sig, 1, 780);
    char buf[800];
    auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, sig - 1);
    const char* p = buf;
    const char* end = res.ptr;
    const char* e = std::find(p, end, 'e');
    // Copies the mantissa digits without the point. For example, 1234.5 with sig 3 prints
    // "1.23e+03", giving d "123" and e10 3. exp becomes 4, that is 0.123 x 10^4.
    for (const char* q = p; q < e; ++q)
        if (*q != '.') r.d.push_back(*q);
    int e10 = 0;
    // The '+' is stepped over because std::from_chars does not accept a leading plus sign.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, e10);
    r.exp = e10 + 1;
    while (!r.d.empty() && r.d.back() == '0') r.d.pop_back();
    return r;
}

// Rounds half away from zero so that `keep` digits remain (keep <= 0 rounds to a unit of
// 10^(exp-keep)); the result may become zero or gain a digit.
void RoundAt(Decimal& v, int keep) {
    // Nothing to drop when keep covers every stored digit, or when the value is zero.
    if (v.IsZero() || keep >= static_cast<int>(v.d.size())) return;
    // A negative keep means even the first digit lies below the rounding unit's tenth, so the
    // value rounds to zero.
    if (keep < 0) {
        v.d.clear();
        return;
    }
    // The carry loop can turn every digit into '0'. For example, d "95" with exp 0 (0.95) and keep
    // 1 rounds up: the '9' becomes '0', a '1' is inserted, and exp becomes 1, giving 1.
    bool up = v.d[keep] >= '5';
    v.d.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && v.d[i] == '9') v.d[i--] = '0';
        if (i < 0) {
            v.d.insert(v.d.begin(), '1');
            ++v.exp;
        } else {
            ++v.d[i];
        }
    }
    while (!v.d.empty() && v.d.back() == '0') v.d.pop_back();
}

// |x| rounded to `decimals` places after the point, from its exact value.
Decimal FixedDecimal(double x, int decimals) {
    // A three-digit probe finds the exponent, so keep counts the significant digits needed for
    // `decimals` places. Below -1, the value is under a twentieth of the last place and is zero.
    Decimal probe = ToDecimal(x, 3);
    if (probe.IsZero()) return probe;
    // The probe may have carried into a new leading digit: take the exponent from the long form.
    int keep = probe.exp + decimals;
    if (keep < -1) return Decimal{{}, 0, probe.neg};
    // For example, x 0.006 with 2 decimals gives probe exp -2 and keep 0. The long form has exp
    // -2, and RoundAt(v, 0) rounds '6' up to d "1" with exp -1, which is 0.01.
    Decimal v = ToDecimal(x, std::max(keep, 1) + 25);
    RoundAt(v, v.exp + decimals);
    return v;
}

// |x| rounded to `sig` significant digits from its exact value.
Decimal SignificantDecimal(double x, int sig) {
    // The 25 extra digits make the later rounding act on the value the double holds, not on an
    // already rounded string.
    Decimal v = ToDecimal(x, sig + 25);
    RoundAt(v, sig);
    return v;
}

// The 17 significant digits of |x| rounded half away from zero without the long conversion,
// for 1e-5 <= |x| < 1e15 (else false): with s = 17 - (digits before the point), the product
// |x| * 10^s (an exact power of ten for s <= 22) and its rounding error (from fma, exact) make
// up the exact scaled value, whose integer part and remainder give the digits.
// The 17 decimal digits of n < 10^17, two at a time in two independent halves (a digit at a
// time is one long chain of dependent divisions).
void WriteDigits17(uint64_t n, char (&digits)[17]) {
    // Holds the pairs "00" to "99"; pair n starts at index 2n.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930"
                                     "31323334353637383940414243444546474849505152535455565758596061"
                                     "6263646566676869707172737475767778798081828384858687888990919293"
                                     "949596979899";
    // The two halves are split so that their divisions run independently. For example,
    // 12345678901234567 gives hi 12345678 and lo 901234567; lo's last digit is written alone, then
    // four pairs are taken from each half.
    uint64_t hi = n / 1000000000; // digits 0..7
    uint64_t lo = n % 1000000000; // digits 8..16
    digits[16] = static_cast<char>('0' + lo % 10);
    lo /= 10;
    for (int i = 14, j = 6; j >= 0; i -= 2, j -= 2) {
        const uint64_t a = lo % 100, b = hi % 100;
        lo /= 100;
        hi /= 100;
        digits[i] = kPairs[2 * a];
        digits[i + 1] = kPairs[2 * a + 1];
        digits[j] = kPairs[2 * b];
        digits[j + 1] = kPairs[2 * b + 1];
    }
}

// The digits go to `digits` (no trailing zeros; `len` of them), the exponent to `exp`.
bool Significant17Digits(double x, char (&digits)[17], int& len, int& exp) {
    // The comment block above WriteDigits17 describes this function's method: scale to 17 integer
    // digits, then round from the exact product and its fma error.
    const double a = std::fabs(x);
    // The negated test also rejects NaN. Values outside the range return false, and callers use
    // the long conversion instead.
    if (!(a >= 1e-5 && a < 1e15)) return false;
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // An estimate from the binary exponent (floor(log2 a) * log10(2), off by at most one),
    // checked below.
    const int log2a = static_cast<int>((std::bit_cast<uint64_t>(a) >> 52) & 0x7FF) - 1023;
    // 1233/4096 approximates log10(2), giving the number of digits before the point. For example,
    // a 1234.5 has log2a 10, so (10*1233)>>12 is 3 and e is 4. Then s is 13 and p is about
    // 1.2345e16, which is in range.
    int e = ((log2a * 1233) >> 12) + 1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int s = 17 - e;
        // 10^s is an exact double only up to 10^22, and the table stops there.
        if (s < 0 || s > 22) return false;
        const double p = a * kPow10[s];
        const double err = std::fma(a, kPow10[s], -p); // a * 10^s == p + err exactly
        // p must have exactly 17 integer digits. A boundary product decides the side by the sign
        // of the exact error. Otherwise the estimate moves by one and the loop retries.
        if (p < 1e16 || (p == 1e16 && err < 0)) { // fewer digits before the point
            --e;
            continue;
        }
        if (p > 1e17 || (p == 1e17 && err >= 0)) {
            ++e;
            continue;
        }
        // p >= 1e16 > 2^53 is an integer; the remainder err - floor(err) is exact.
        const double r = std::floor(err);
        // n is the exact scaled value rounded half up. Since a is a magnitude, that is half away
        // from zero.
        int64_t n = static_cast<int64_t>(p) + static_cast<int64_t>(r) + (err - r >= 0.5 ? 1 : 0);
        // Rounding 99999999999999999.5 or more carries to 10^17, which is the single digit "1" one
        // exponent higher.
        if (n >= 100000000000000000) { // carried into an 18th digit: 10^17
            digits[0] = '1';
            len = 1;
            exp = e + 1;
            return true;
        }
        WriteDigits17(static_cast<uint64_t>(n), digits);
        len = 17;
        while (len > 0 && digits[len - 1] == '0') --len;
        exp = e;
        return true;
    }
    return false;
}

bool Significant17Fast(double x, Decimal& out) {
    char digits[17];
    int len = 0, exp = 0;
    if (!Significant17Digits(x, digits, len, exp)) return false;
    out.neg = std::signbit(x);
    out.d.assign(digits, static_cast<size_t>(len));
    out.exp = exp;
    return true;
}

// |x| rounded to 17 significant digits, the most a double carries.
Decimal Significant17(double x) {
    Decimal v;
    // Both paths give the same digits; the long conversion handles values the fast path rejects.
    if (Significant17Fast(x, v)) return v;
    return SignificantDecimal(x, 17);
}

// Positions before the first digit, and past the last stored one (the stripped zeros), read as
// '0'.
char DigitAt(const Decimal& v, int i) {
    return i >= 0 && i < static_cast<int>(v.d.size()) ? v.d[i] : '0';
}

// Integer digits ("0" for a value below one) and `decimals` fraction digits of a rounded value.
std::string IntDigits(const Decimal& v) {
    // exp <= 0 means the value is below one.
    if (v.IsZero() || v.exp <= 0) return "0";
    std::string s;
    s.reserve(v.exp);
    for (int i = 0; i < v.exp; ++i) s.push_back(DigitAt(v, i));
    return s;
}

std::string FracDigits(const Decimal& v, int decimals) {
    std::string s;
    s.reserve(decimals);
    // Fraction digit i sits at index exp + i. For example, 0.05 (d "5", exp -1) with 2 decimals
    // reads index -1 then index 0, giving "05".
    for (int i = 0; i < decimals; ++i) s.push_back(v.IsZero() ? '0' : DigitAt(v, v.exp + i));
    return s;
}

void AppendGrouped(std::string& out, const std::string& digits, char sep) {
    size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[i]);
        size_t rest = n - 1 - i;
        // A separator follows a digit when the number of digits still to come is a positive
        // multiple of three, so "1234567" becomes "1,234,567". A zero sep disables grouping.
        if (sep && rest > 0 && rest % 3 == 0) out.push_back(sep);
    }
}

const char* NonFinite(double x) {
    if (std::isnan(x)) return "NAN";
    return x < 0 ? "-INF" : "INF";
}

// "[-]int.frac" of a value rounded to `decimals`, grouped when `sep` is set; `negative` tells
// whether the rounded value is below zero.
std::string FixedText(double x, int decimals, char decSep, char sep, bool& negative) {
    Decimal v = FixedDecimal(x, decimals);
    // A negative value that rounds to zero reports not negative, so -0.001 with 2 decimals prints
    // "0.00" with no minus.
    negative = v.neg && !v.IsZero();
    std::string out;
    AppendGrouped(out, IntDigits(v), sep);
    if (decimals > 0) {
        out.push_back(decSep);
        out += FracDigits(v, decimals);
    }
    return out;
}

std::string ExponentText(const Decimal& v, int precision, int expDigits, char decSep) {
    std::string out;
    if (v.neg && !v.IsZero()) out.push_back('-');
    // For example, 1234.5 rounded to precision 3 is d "123" with exp 4. With expDigits 2 this
    // gives "1.23E+03".
    out.push_back(v.IsZero() ? '0' : v.d[0]);
    if (precision > 1) {
        out.push_back(decSep);
        for (int i = 1; i < precision; ++i) out.push_back(v.IsZero() ? '0' : DigitAt(v, i));
    }
    int e = v.IsZero() ? 0 : v.exp - 1;
    out.push_back('E');
    out.push_back(e < 0 ? '-' : '+');
    std::string ed = std::to_string(std::abs(e));
    if (static_cast<int>(ed.size()) < expDigits) out.append(expDigits - ed.size(), '0');
    out += ed;
    return out;
}

std::string GeneralText(double x, int precision, char decSep) {
    Decimal v = SignificantDecimal(x, precision);
    // Zero of either sign prints "0".
    if (v.IsZero()) return "0";
    std::string out;
    if (v.neg) out.push_back('-');
    int n = static_cast<int>(v.d.size());
    // Exponent form is used when there are more integer digits than the precision, or the value is
    // below 1e-5. So 1e-5 (exp -4) prints "0.00001" but 1e-6 prints "1E-6", with no plus sign and
    // no exponent padding.
    if (v.exp > precision || v.exp < -4) {
        out.push_back(v.d[0]);
        if (n > 1) {
            out.push_back(decSep);
            out.append(v.d, 1, std::string::npos);
        }
        out.push_back('E');
        out += std::to_string(v.exp - 1);
        return out;
    }
    if (v.exp <= 0) {
        out.push_back('0');
        out.push_back(decSep);
        // There are -exp zeros between the point and the first digit: 0.0012 (d "12", exp -2)
        // prints "0.0012".
        out.append(-v.exp, '0');
        out += v.d;
        return out;
    }
    // DigitAt supplies the stripped zeros, so 1200 (d "12", exp 4) prints "1200".
    for (int i = 0; i < v.exp; ++i) out.push_back(DigitAt(v, i));
    if (n > v.exp) {
        out.push_back(decSep);
        out.append(v.d, v.exp, std::string::npos);
    }
    return out;
}

std::string CurrencyText(const std::string& number, bool negative, const TFormatSettings& fs) {
    // Positive layouts are chosen by CurrencyFormat 0 to 3. Negative layouts are chosen by
    // NegCurrFormat 0 to 15, where 0 and any unlisted value give "(" c n ")". `number` is always
    // the magnitude.
    const std::string& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 1:
            return number + c;
        case 2:
            return c + " " + number;
        case 3:
            return number + " " + c;
        default:
            return c + number;
        }
    }
    const std::string& n = number;
    switch (fs.NegCurrFormat) {
    case 1:
        return "-" + c + n;
    case 2:
        return c + "-" + n;
    case 3:
        return c + n + "-";
    case 4:
        return "(" + n + c + ")";
    case 5:
        return "-" + n + c;
    case 6:
        return n + "-" + c;
    case 7:
        return n + c + "-";
    case 8:
        return "-" + n + " " + c;
    case 9:
        return "-" + c + " " + n;
    case 10:
        return n + " " + c + "-";
    case 11:
        return c + " " + n + "-";
    case 12:
        return c + " -" + n;
    case 13:
        return n + "- " + c;
    case 14:
        return "(" + c + " " + n + ")";
    case 15:
        return "(" + n + " " + c + ")";
    default:
        return "(" + c + n + ")";
    }
}

} // namespace

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
    // Infinity and NaN ignore format, precision and digits.
    if (!std::isfinite(value)) return NonFinite(value);
    const char dec = fs.DecimalSeparator;
    switch (format) {
    case TFloatFormat::ffGeneral:
        // A precision of zero or below means 15; otherwise it is clamped to 1..17 significant
        // digits.
        return GeneralText(value, std::clamp(precision <= 0 ? 15 : precision, 1, 17), dec);
    case TFloatFormat::ffExponent: {
        int p = std::clamp(precision, 2, 17);
        // Precision is clamped to 2..17 digits and the exponent's minimum width to 0..4.
        return ExponentText(SignificantDecimal(value, p), p, std::clamp(digits, 0, 4), dec);
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber: {
        bool neg = false;
        // Decimals are clamped to 0..18, and only ffNumber groups. FixedText returns the
        // magnitude, so the minus is added here, and only when the rounded value is not zero.
        std::string s = FixedText(value, std::clamp(digits, 0, 18), dec,
                                  format == TFloatFormat::ffNumber ? fs.ThousandSeparator : 0, neg);
        return neg ? "-" + s : s;
    }
    case TFloatFormat::ffCurrency: {
        bool neg = false;
        std::string s = FixedText(value, std::clamp(digits, 0, 18), dec, fs.ThousandSeparator, neg);
        // Currency text is always grouped, and its sign position is left entirely to CurrencyText.
        return CurrencyText(s, neg, fs);
    }
    }
    return {};
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, fs);
}

// ---- Format ----------------------------------------------------------------------------------

namespace {

// Upper bound for any width, precision or index read from a spec or a "*" argument; larger values
// raise the format error.
constexpr int kMaxFormatWidth = 1 << 20;

[[noreturn]] void FormatError(std::string_view fmt) {
    RaiseError(kEConvertError,
               "Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// A value argument is used as the typed argument its kind maps to.
TFormatArg Resolve(const TFormatArg& a) {
    // Already-typed arguments pass through unchanged. A variant is mapped by its kind with the
    // flag bits masked off: currency and date become floats, Boolean becomes 0 or 1, and any
    // unlisted kind becomes integer 0.
    if (a.kind != TFormatArg::faVariant) return a;
    const Variant* v = &a.v;
    TFormatArg r;
    switch (v->Kind() & varTypeMask) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
        r.kind = TFormatArg::faInt;
        r.i = v->ToInt();
        break;
    case varInt64:
        r.kind = TFormatArg::faInt64;
        r.i = v->ToInt64();
        break;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
        r.kind = TFormatArg::faFloat;
        r.f = v->ToDouble();
        break;
    case varString:
    case varOleStr:
        r.kind = TFormatArg::faString;
        r.s = v->ToStr();
        break;
    case varBoolean:
        r.kind = TFormatArg::faBool;
        r.i = v->ToBool() ? 1 : 0;
        break;
    default:
        r.kind = TFormatArg::faInt;
        r.i = 0;
        break;
    }
    return r;
}

void Pad(std::string& out, const std::string& text, int width, bool left) {
    // The one place a formatted argument grows the result: checked before it grows.
    const size_t n = text.size();
    // The width only widens the text; text longer than the width is never cut.
    const size_t w = width > 0 && static_cast<size_t>(width) > n ? static_cast<size_t>(width) : n;
    out.reserve(GrownStrBytes(out.size(), w));
    if (w > n && !left) out.append(w - n, ' ');
    out += text;
    if (w > n && left) out.append(w - n, ' ');
}

// Nibbles are collected least significant first and written reversed. Seventeen bytes hold the 16
// digits of any uint64. A minDigits of -1 or less pads nothing.
std::string Hex(uint64_t x, int minDigits) {
    char buf[17];
    int n = 0;
    do {
        buf[n++] = "0123456789ABCDEF"[x & 15];
        x >>= 4;
    } while (x);
    std::string s;
    if (n < minDigits) s.append(minDigits - n, '0');
    while (n) s.push_back(buf[--n]);
    return s;
}

// Zeros go between the sign and the digits, so (42, negative, 5) gives "-00042".
std::string WithMinDigits(uint64_t magnitude, bool negative, int minDigits) {
    std::string d = std::to_string(magnitude);
    std::string s = negative ? "-" : "";
    if (static_cast<int>(d.size()) < minDigits) s.append(minDigits - d.size(), '0');
    return s + d;
}

} // namespace

// Each spec has the form %[index:][-][width][.precision]type, and the type letter is matched in
// either case. `next` is the argument the next spec or "*" consumes, and an index resets it.
std::string Format(std::string_view fmt, const std::vector<TFormatArg>& args,
                   const TFormatSettings& fs) {
    std::string out;
    out.reserve(fmt.size() + 16);
    size_t next = 0; // index of the next argument
    const size_t n = fmt.size();
    size_t i = 0;

    // Fails as soon as the running value passes the limit, so a long digit run cannot overflow.
    auto number = [&](size_t& pos, int& value) {
        long long v = 0;
        while (pos < n && fmt[pos] >= '0' && fmt[pos] <= '9') {
            v = v * 10 + (fmt[pos++] - '0');
            if (v > kMaxFormatWidth) FormatError(fmt);
        }
        value = static_cast<int>(v);
    };
    // Consumes the next argument, which must be an integer. Its absolute value is used, so a
    // negative "*" width behaves like a positive one.
    auto starArg = [&]() -> int {
        if (next >= args.size()) FormatError(fmt);
        TFormatArg a = Resolve(args[next++]);
        if (a.kind != TFormatArg::faInt && a.kind != TFormatArg::faInt64) FormatError(fmt);
        int64_t v = a.i < 0 ? -a.i : a.i;
        if (v > kMaxFormatWidth) FormatError(fmt);
        return static_cast<int>(v);
    };

    while (i < n) {
        size_t pct = fmt.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, pct - i));
        size_t p = pct + 1;
        // A lone '%' at the end of the format is an error.
        if (p >= n) FormatError(fmt);

        // Optional index: digits or "*" followed by ":".
        {
            size_t q = p;
            int idx = -1;
            // "*:" takes the index from an argument. A "*" without ":" is left for the width
            // below.
            if (q < n && fmt[q] == '*') {
                if (q + 1 < n && fmt[q + 1] == ':') {
                    idx = starArg();
                    p = q + 2;
                }
            } else if (q < n && fmt[q] >= '0' && fmt[q] <= '9') {
                // Digits without a following ':' were a width: idx is reset and p is not moved, so
                // the width parser reads them again. "%1:d" has index 1, while "%10d" has width
                // 10.
                number(q, idx);
                if (q < n && fmt[q] == ':')
                    p = q + 1;
                else
                    idx = -1;
            }
            // The index also moves later specs, so "%1:s %s" uses arguments 1 and then 2.
            if (idx >= 0) next = static_cast<size_t>(idx);
        }
        bool left = false;
        if (p < n && fmt[p] == '-') {
            left = true;
            ++p;
        }
        int width = -1;
        if (p < n && fmt[p] == '*') {
            width = starArg();
            ++p;
        } else if (p < n && fmt[p] >= '0' && fmt[p] <= '9') {
            number(p, width);
        }
        int prec = -1;
        if (p < n && fmt[p] == '.') {
            ++p;
            if (p < n && fmt[p] == '*') {
                prec = starArg();
                ++p;
            } else {
                prec = 0;
                number(p, prec);
            }
        }
        if (p >= n) FormatError(fmt);
        char type = fmt[p];
        if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
        i = p + 1;

        // "%%" consumes no argument but still honours a width, as in "%5%".
        if (type == '%') {
            Pad(out, "%", width, left);
            continue;
        }
        if (std::string_view("DUXEFGNMPS").find(type) == std::string_view::npos) FormatError(fmt);
        if (next >= args.size()) FormatError(fmt);
        TFormatArg a = Resolve(args[next++]);
        const bool isInt = a.kind == TFormatArg::faInt || a.kind == TFormatArg::faInt64;
        std::string text;
        switch (type) {
        case 'D': {
            if (!isInt) FormatError(fmt);
            // The magnitude is taken through unsigned negation, so the most negative int64 does
            // not overflow.
            uint64_t mag = a.i < 0 ? 0 - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i);
            text = WithMinDigits(mag, a.i < 0, prec);
            break;
        }
        case 'U': {
            if (!isInt) FormatError(fmt);
            // Integer arguments of the faInt kind print as 32-bit unsigned, so -1 gives 4294967295
            // for %u and FFFFFFFF for %x.
            uint64_t u = a.kind == TFormatArg::faInt ? static_cast<uint32_t>(a.i)
                                                     : static_cast<uint64_t>(a.i);
            text = WithMinDigits(u, false, prec);
            break;
        }
        case 'X': {
            if (!isInt) FormatError(fmt);
            uint64_t u = a.kind == TFormatArg::faInt ? static_cast<uint32_t>(a.i)
                                                     : static_cast<uint64_t>(a.i);
            text = Hex(u, prec);
            break;
        }
        case 'P': {
            if (!isInt) FormatError(fmt);
            // Pointer text has a fixed width: 8 hex digits for a faInt argument and 16 for
            // faInt64.
            text = a.kind == TFormatArg::faInt ? Hex(static_cast<uint32_t>(a.i), 8)
                                               : Hex(static_cast<uint64_t>(a.i), 16);
            break;
        }
        case 'S':
            if (a.kind != TFormatArg::faString) FormatError(fmt);
            // A precision cuts the string to that many characters.
            text = prec >= 0 && static_cast<size_t>(prec) < a.s.size() ? a.s.substr(0, prec) : a.s;
            break;
        default: { // E F G N M
            if (a.kind != TFormatArg::faFloat) FormatError(fmt);
            switch (type) {
            case 'E':
                // %e defaults to 15 significant digits with a three-digit exponent, so 1234.5
                // prints "1.23450000000000E+003".
                text = FloatToStrF(a.f, TFloatFormat::ffExponent, prec < 0 ? 15 : prec, 3, fs);
                break;
            case 'F':
                // For %f, %n and %m the precision is the number of decimals. It defaults to 2 for
                // %f and %n, and to CurrencyDecimals for %m.
                text = FloatToStrF(a.f, TFloatFormat::ffFixed, 18, prec < 0 ? 2 : prec, fs);
                break;
            case 'G':
                // %g treats a precision of 0 like none: 15 significant digits.
                text = FloatToStrF(a.f, TFloatFormat::ffGeneral, prec <= 0 ? 15 : prec, 3, fs);
                break;
            case 'N':
                text = FloatToStrF(a.f, TFloatFormat::ffNumber, 18, prec < 0 ? 2 : prec, fs);
                break;
            default:
                text = FloatToStrF(a.f, TFloatFormat::ffCurrency, 18,
                                   prec < 0 ? fs.CurrencyDecimals : prec, fs);
                break;
            }
        }
        }
        Pad(out, text, width, left);
    }
    return out;
}

std::string Format(std::string_view fmt, const std::vector<TFormatArg>& args) {
    return Format(fmt, args, FormatSettings());
}

// ---- FormatFloat -----------------------------------------------------------------------------

namespace {

// Splits a picture at ";" outside quotes, into at most three sections.
int SplitSections(std::string_view fmt, std::string_view sec[3]) {
    int count = 0;
    size_t start = 0;
    char quote = 0;
    // The pass runs one step past the end with a virtual ';' so the last section is taken. An
    // unclosed quote still ends at the end of the picture. Sections after the third are ignored,
    // so "0.00;(0.00);zero" gives three.
    for (size_t i = 0; i <= fmt.size(); ++i) {
        char c = i < fmt.size() ? fmt[i] : ';';
        if (quote) {
            if (c == quote) quote = 0;
            if (i < fmt.size()) continue;
        } else if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c == ';' || i == fmt.size()) {
            if (count < 3) sec[count++] = fmt.substr(start, i - start);
            start = i + 1;
            if (count == 3) break;
        }
    }
    return count;
}

struct Picture {
    int intPh = 0;  // digit placeholders before the point
    int minInt = 0; // integer digits always shown (from the first "0" on)
    int decPh = 0;  // digit placeholders after the point
    int minDec = 0; // decimals always shown (up to the last "0")
    bool grouping = false;
    bool scientific = false;
    size_t expPos = 0; // index of the exponent letter
    size_t expEnd = 0; // index after its digits
    bool expAlwaysSign = false;
    int expDigits = 0;
};

// The exponent markers E+ E- e+ e- count only when followed by a "0".
bool ExponentAt(std::string_view s, size_t i) {
    // A bare E or e, or E+ not followed by '0', is an ordinary literal.
    return (s[i] == 'E' || s[i] == 'e') && i + 2 < s.size() &&
           (s[i + 1] == '+' || s[i + 1] == '-') && s[i + 2] == '0';
}

// Quoted text is skipped, and scanning stops at the exponent marker, so placeholders after it are
// not counted. For example, "#,##0.0#" gives intPh 4, minInt 1, decPh 2, minDec 1 and grouping.
Picture Analyse(std::string_view s) {
    Picture p;
    bool afterPoint = false;
    int firstZero = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            size_t close = s.find(c, i + 1);
            i = close == std::string_view::npos ? s.size() : close;
            continue;
        }
        if (ExponentAt(s, i)) {
            p.scientific = true;
            p.expPos = i;
            p.expAlwaysSign = s[i + 1] == '+';
            size_t j = i + 2;
            while (j < s.size() && s[j] == '0') ++j;
            // More than four exponent zeros still pad to only four digits.
            p.expDigits = std::min<int>(static_cast<int>(j - i - 2), 4);
            p.expEnd = j;
            break;
        }
        if (c == '0' || c == '#') {
            if (afterPoint) {
                ++p.decPh;
                if (c == '0') p.minDec = p.decPh;
            } else {
                if (c == '0' && firstZero < 0) firstZero = p.intPh;
                ++p.intPh;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            if (!afterPoint) p.grouping = true;
        }
    }
    p.minInt = firstZero < 0 ? 0 : p.intPh - firstZero;
    return p;
}

// Lays the digits over the picture: integer digits right-aligned over the integer placeholders
// (extra digits go to the first one), fraction digits left-aligned, literals where they stand.
std::string Render(std::string_view s, const Picture& p, const std::string& intDigits,
                   const std::string& frac, const std::string& expText, const TFormatSettings& fs) {
    std::string out;
    const int nInt = static_cast<int>(intDigits.size());
    const int nFrac = static_cast<int>(frac.size());
    const size_t end = p.scientific ? p.expPos : s.size();
    int intSeen = 0, fracSeen = 0;
    bool afterPoint = false;
    // Separators are placed by digit position from the right of the whole integer string, so
    // grouping follows the number, not the placeholders.
    auto emitInt = [&](int from, int to) { // digits [from, to) of intDigits
        for (int k = from; k < to; ++k) {
            out.push_back(intDigits[k]);
            int rest = nInt - 1 - k;
            if (p.grouping && rest > 0 && rest % 3 == 0) out.push_back(fs.ThousandSeparator);
        }
    };
    for (size_t i = 0; i < end; ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            size_t close = s.find(c, i + 1);
            size_t stop = close == std::string_view::npos ? s.size() : close;
            out.append(s.substr(i + 1, stop - i - 1));
            i = stop;
            continue;
        }
        if ((c == '0' || c == '#') && !afterPoint) {
            // Placeholder number intSeen (from the left) of intPh gets the digit whose position
            // from the right equals intPh - 1 - intSeen; the first also takes every extra digit.
            int posFromRight = p.intPh - 1 - intSeen;
            int k = nInt - 1 - posFromRight;
            // For example, picture "#0" with integer digits "1234" (intPh 2): the first
            // placeholder has k 2 and writes "123", and the second writes "4".
            if (intSeen == 0)
                emitInt(0, std::max(k + 1, 0));
            else if (k >= 0)
                emitInt(k, k + 1);
            ++intSeen;
        } else if ((c == '0' || c == '#') && afterPoint) {
            // A fraction placeholder past the trimmed fraction digits writes nothing.
            if (fracSeen < nFrac) out.push_back(frac[fracSeen]);
            ++fracSeen;
        } else if (c == '.') {
            if (!afterPoint) {
                // A picture with no integer placeholders, such as ".00", still shows the integer
                // digits where the point stands.
                if (p.intPh == 0) emitInt(0, nInt);
                // The separator appears only when fraction digits remain after trimming, so "0.##"
                // of 3 prints "3".
                if (nFrac > 0) out.push_back(fs.DecimalSeparator);
            }
            afterPoint = true;
        } else if (c == ',') {
            // a flag, not a character of the result
        } else {
            out.push_back(c);
        }
    }
    // The computed exponent text replaces the marker and its zeros, and the picture's remaining
    // text follows unchanged.
    if (p.scientific) {
        out += expText;
        out.append(s.substr(p.expEnd));
    }
    return out;
}

std::string FormatSection(std::string_view s, double x, bool withMinus, const TFormatSettings& fs) {
    Picture p = Analyse(s);
    std::string intDigits, frac, expText;
    bool nonZero = false;
    if (p.scientific) {
        // At least one integer digit is shown, using at most 17 significant digits. The exponent
        // is reduced by the integer digits shown. For example, "0.00E+00" of 1234.5 gives "1",
        // "23" and E+03, that is "1.23E+03".
        int intPh = std::max(p.intPh, 1);
        Decimal v = SignificantDecimal(x, std::min(intPh + p.decPh, 17));
        nonZero = !v.IsZero();
        for (int k = 0; k < intPh; ++k) intDigits.push_back(v.IsZero() ? '0' : DigitAt(v, k));
        for (int k = 0; k < p.decPh; ++k) frac.push_back(v.IsZero() ? '0' : DigitAt(v, intPh + k));
        int e = v.IsZero() ? 0 : v.exp - intPh;
        expText.push_back(s[p.expPos]);
        if (e < 0)
            expText.push_back('-');
        else if (p.expAlwaysSign)
            expText.push_back('+');
        std::string ed = std::to_string(std::abs(e));
        if (static_cast<int>(ed.size()) < p.expDigits) expText.append(p.expDigits - ed.size(), '0');
        expText += ed;
    } else {
        // At most 17 significant digits carry information in a double.
        Decimal v = Significant17(x);
        // Fixed layouts round to the picture's decimal placeholders.
        RoundAt(v, v.exp + p.decPh);
        nonZero = !v.IsZero();
        intDigits = IntDigits(v);
        // A bare "0" is dropped so '#' placeholders show nothing; minInt zeros from '0'
        // placeholders restore it. So 0.5 prints ".5" with "#.##" and "0.5" with "0.##".
        if (intDigits == "0") intDigits.clear();
        if (static_cast<int>(intDigits.size()) < p.minInt)
            intDigits.insert(0, p.minInt - intDigits.size(), '0');
        frac = FracDigits(v, p.decPh);
    }
    while (static_cast<int>(frac.size()) > p.minDec && frac.back() == '0') frac.pop_back();
    std::string body = Render(s, p, intDigits, frac, expText, fs);
    // A value that rounds to zero gets no minus.
    return withMinus && nonZero ? "-" + body : body;
}

} // namespace

namespace detail {

// Produces the digits as "0.<digits>e<exp>". With fast set it gives an empty string when the
// 17-digit path declines, so the two conversions can be compared.
std::string SignificantDigits17(double x, bool fast) {
    Decimal v;
    if (fast) {
        if (!Significant17Fast(x, v)) return {};
    } else {
        v = SignificantDecimal(x, 17);
    }
    return (v.neg ? "-0." : "0.") + v.d + "e" + std::to_string(v.exp);
}

} // namespace detail

namespace {

// FormatFloat of a picture made of digit placeholders and at most one point ("0.00", "#0.0##",
// "0"), the common case, without the general path's intermediate strings: the same rounding
// of the same 17 significant digits, the digits laid out as the general layout lays them.
// False when the picture or the value needs the general path.
bool FormatPlainPicture(std::string_view s, double value, const TFormatSettings& fs,
                        std::string& out) {
    int intPh = 0, firstZero = -1, decPh = 0, minDec = 0;
    bool afterPoint = false;
    // Only '0', '#' and a single '.' are accepted. Literals, ',', quotes, sections and a second
    // point all fall back to the general path.
    if (s.empty() || s.size() > 64) return false;
    for (char c : s) {
        if (c == '0' || c == '#') {
            if (afterPoint) {
                ++decPh;
                if (c == '0') minDec = decPh;
            } else {
                if (c == '0' && firstZero < 0) firstZero = intPh;
                ++intPh;
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else {
            return false;
        }
    }
    const int minInt = firstZero < 0 ? 0 : intPh - firstZero;
    const double x = std::fabs(value);
    // d[0..len) = 0.d1 d2 ... x 10^exp, with room for a carry into a new first digit.
    char buf[18];
    char* d = buf + 1;
    int len = 0, exp = 0;
    // Zero skips the conversion and keeps len 0. A non-zero value outside the 17-digit path's
    // range returns false.
    if (x != 0 && !Significant17Digits(x, reinterpret_cast<char(&)[17]>(*d), len, exp))
        return false;
    // Half away from zero at `keep` digits (RoundAt).
    const int keep = exp + decPh;
    // The same half-away-from-zero rounding as RoundAt, done in place on the character buffer.
    if (len > 0 && keep < len) {
        if (keep < 0) {
            len = 0;
        } else {
            const bool up = d[keep] >= '5';
            len = keep;
            if (up) {
                int i = keep - 1;
                while (i >= 0 && d[i] == '9') d[i--] = '0';
                if (i < 0) {
                    // All the digits carried became '0', and the trim below removes them, leaving
                    // "1" one exponent higher.
                    --d;
                    d[0] = '1';
                    ++len;
                    ++exp;
                } else {
                    ++d[i];
                }
            }
            while (len > 0 && d[len - 1] == '0') --len;
        }
    }
    auto digitAt = [&](int i) { return i >= 0 && i < len ? d[i] : '0'; };
    // Below one, or at zero, no integer digits are written; minInt zeros may still be added.
    const int intDigits = len > 0 && exp > 0 ? exp : 0;
    const int intShown = std::max(intDigits, minInt);
    int fracShown = decPh;
    while (fracShown > minDec && (len == 0 || digitAt(exp + fracShown - 1) == '0')) --fracShown;
    // At most 64 placeholders, 16 integer digits: the text fits.
    char text[2 + 64 + 16 + 64];
    char* p = text;
    // The minus appears only when digits survived rounding, as in FormatSection.
    if (value < 0 && len > 0) *p++ = '-';
    for (int i = intDigits; i < intShown; ++i) *p++ = '0';
    for (int i = 0; i < intDigits; ++i) *p++ = digitAt(i);
    if (fracShown > 0) {
        *p++ = fs.DecimalSeparator;
        for (int i = 0; i < fracShown; ++i) *p++ = len == 0 ? '0' : digitAt(exp + i);
    }
    out.assign(text, static_cast<size_t>(p - text));
    return true;
}

} // namespace

namespace detail {

bool FormatFloatPlain(std::string_view fmt, double value, const TFormatSettings& fs,
                      std::string& out) {
    // Non-finite values are declined, so the general path prints NAN or INF.
    return std::isfinite(value) && FormatPlainPicture(fmt, value, fs, out);
}

} // namespace detail

std::string FormatFloat(std::string_view fmt, double value, const TFormatSettings& fs) {
    // When fast paths are enabled and the picture is plain, the fast result is used. Otherwise the
    // general path runs.
    if (std::string plain; FastPathsEnabled() && detail::FormatFloatPlain(fmt, value, fs, plain))
        return plain;
    return detail::FormatFloatGeneral(fmt, value, fs);
}

std::string detail::FormatFloatGeneral(std::string_view fmt, double value,
                                       const TFormatSettings& fs) {
    if (!std::isfinite(value)) return NonFinite(value);
    std::string_view sec[3];
    int count = SplitSections(fmt, sec);
    int chosen = 0;
    // A negative value uses a non-empty second section, and zero uses a non-empty third one.
    // Otherwise the first section is used, and a negative value then gets a minus. -0.0 is not
    // below zero, so it goes to the zero or first section.
    if (value < 0 && count >= 2 && !sec[1].empty())
        chosen = 1;
    else if (value == 0 && count >= 3 && !sec[2].empty())
        chosen = 2;
    std::string_view s = sec[chosen];
    const bool withMinus = value < 0 && chosen == 0;
    // An empty chosen section, such as the first of ";#", falls back to general text with 15
    // digits.
    if (s.empty()) {
        std::string g = FloatToStrF(std::fabs(value), TFloatFormat::ffGeneral, 15, 0, fs);
        return withMinus && g != "0" ? "-" + g : g;
    }
    Picture p = Analyse(s);
    // Fixed layouts stop at 17 integer digits; larger values use the general format.
    if (!p.scientific && std::fabs(value) >= 1e17) {
        std::string g = FloatToStrF(std::fabs(value), TFloatFormat::ffGeneral, 15, 0, fs);
        return withMinus ? "-" + g : g;
    }
    // The magnitude is passed, and FormatSection adds the minus only when the rounded value is
    // non-zero.
    return FormatSection(s, std::fabs(value), withMinus, fs);
}

std::string FormatFloat(std::string_view fmt, double value) {
    return FormatFloat(fmt, value, FormatSettings());
}

// ---- FormatMaskText --------------------------------------------------------------------------

namespace {

enum class MaskCase { asIs, upper, lower };

struct MaskItem {
    bool placeholder = false;
    char ch = 0; // the literal, or the placeholder letter
    MaskCase kase = MaskCase::asIs;
};

bool IsPlaceholder(char c) {
    return std::string_view("09#LlAaCc").find(c) != std::string_view::npos;
}

} // namespace

std::string FormatMaskText(std::string_view editMask, std::string_view value,
                           const TFormatSettings& fs) {
    // Fields: mask ; save-literals ; blank. A ";" escaped by "\" belongs to the mask.
    std::string_view mask = editMask;
    bool saveLiterals = true;
    char blank = ' ';
    {
        size_t sep = std::string_view::npos;
        for (size_t i = 0; i < editMask.size(); ++i) {
            if (editMask[i] == '\\')
                ++i;
            else if (editMask[i] == ';') {
                sep = i;
                break;
            }
        }
        // The second field turns literal saving off when it starts with '0'; an empty field keeps
        // saving on. The first character of the third field is the blank. For example, "!999;0;_"
        // keeps "!999", saves no literals and blanks with '_'.
        if (sep != std::string_view::npos) {
            mask = editMask.substr(0, sep);
            std::string_view rest = editMask.substr(sep + 1);
            size_t sep2 = rest.find(';');
            std::string_view save = rest.substr(0, sep2);
            if (!save.empty()) saveLiterals = save[0] != '0';
            if (sep2 != std::string_view::npos && sep2 + 1 < rest.size()) blank = rest[sep2 + 1];
        }
    }

    std::vector<MaskItem> items;
    bool rightAlign = false;
    MaskCase kase = MaskCase::asIs;
    // '\' makes the next character a literal and '!' right-aligns. '>' sets upper case, '<' lower
    // case, and "<>" resets, each affecting later placeholders. ':' and '/' become the separators
    // from the settings, and '_' becomes a space literal.
    for (size_t i = 0; i < mask.size(); ++i) {
        char c = mask[i];
        if (c == '\\') {
            if (i + 1 < mask.size()) items.push_back({false, mask[++i], MaskCase::asIs});
        } else if (c == '!') {
            rightAlign = true;
        } else if (c == '<' && i + 1 < mask.size() && mask[i + 1] == '>') {
            kase = MaskCase::asIs;
            ++i;
        } else if (c == '>') {
            kase = MaskCase::upper;
        } else if (c == '<') {
            kase = MaskCase::lower;
        } else if (IsPlaceholder(c)) {
            items.push_back({true, c, kase});
        } else if (c == ':') {
            items.push_back({false, fs.TimeSeparator, MaskCase::asIs});
        } else if (c == '/') {
            items.push_back({false, fs.DateSeparator, MaskCase::asIs});
        } else if (c == '_') {
            items.push_back({false, ' ', MaskCase::asIs});
        } else {
            items.push_back({false, c, MaskCase::asIs});
        }
    }

    // The characters that fill placeholders; saved literals in the value are skipped.
    std::string data;
    size_t slots = 0;
    // With saved literals the value holds the mask's literals too: a value character equal to the
    // current literal is skipped. So "99-99" with "12-34" gives data "1234". Without saving, the
    // value's characters are taken in order, up to the number of placeholders.
    if (saveLiterals) {
        size_t pos = 0;
        for (const MaskItem& it : items) {
            if (it.placeholder) {
                ++slots;
                if (pos < value.size()) data.push_back(value[pos++]);
            } else if (pos < value.size() && value[pos] == it.ch) {
                ++pos;
            }
        }
    } else {
        for (const MaskItem& it : items) slots += it.placeholder;
        data.assign(value.substr(0, std::min(value.size(), slots)));
    }
    // Right alignment leaves the leading placeholders blank. With five slots and three characters,
    // the first two show the blank.
    size_t skip = rightAlign && data.size() < slots ? slots - data.size() : 0;

    std::string out;
    out.reserve(items.size());
    size_t slot = 0, di = 0;
    for (const MaskItem& it : items) {
        if (!it.placeholder) {
            out.push_back(it.ch);
            continue;
        }
        char c = blank;
        if (slot++ >= skip && di < data.size()) c = data[di++];
        // The case change applies to the blank as well when the blank is a letter.
        if (it.kase == MaskCase::upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (it.kase == MaskCase::lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        out.push_back(c);
    }
    return out;
}

std::string FormatMaskText(std::string_view editMask, std::string_view value) {
    return FormatMaskText(editMask, value, FormatSettings());
}

} // namespace pt
