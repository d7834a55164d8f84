#include "HostValue.h"

#include "value/TextUtil.h"
#include "value/fs_datetime.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace pt::host {

Value Value::null() {
    Value v;
    v.v_.vt = PT_VAR_NULL;
    return v;
}
Value Value::integer(int32_t x) {
    Value v;
    pt_value_set_int(&v.v_, x);
    return v;
}
Value Value::int64(int64_t x) {
    Value v;
    pt_value_set_int64(&v.v_, x);
    return v;
}
Value Value::dbl(double x) {
    Value v;
    pt_value_set_double(&v.v_, x);
    return v;
}
Value Value::boolean(bool x) {
    Value v;
    pt_value_set_bool(&v.v_, x);
    return v;
}
size_t utf16Units(std::string_view utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) units += (c & 0xC0) != 0x80 ? ((c >= 0xF0) ? 2 : 1) : 0;
    return units;
}

void fillUtf16(std::string_view utf8, uint16_t* w, size_t units) {
    // Valid UTF-8 (which callers guarantee) needs exactly `units` units.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size(), i = 0, o = 0;
    while (i < n && o < units) {
        unsigned c = p[i];
        uint32_t cp;
        size_t len;
        if (c < 0x80)
            cp = c, len = 1;
        else if (c < 0xE0)
            cp = c & 0x1F, len = 2;
        else if (c < 0xF0)
            cp = c & 0x0F, len = 3;
        else
            cp = c & 0x07, len = 4;
        if (len > n - i) len = n - i;
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        i += len;
        if (cp >= 0x10000 && o + 1 < units) {
            cp -= 0x10000;
            w[o++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
            w[o++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            w[o++] = static_cast<uint16_t>(cp < 0x10000 ? cp : 0xFFFD);
        }
    }
}

Value Value::text(std::string_view utf8) {
    Value v;
    v.v_.vt = PT_VAR_OLESTR;
    if (utf8.empty()) return v;
    const size_t units = utf16Units(utf8);
    uint16_t* w = pt_wstr_new(nullptr, static_cast<uint32_t>(units));
    if (!w) throw std::bad_alloc();
    v.v_.u.wstr = w;
    fillUtf16(utf8, w, units);
    return v;
}

// ---- UTF-8 / UTF-16 ----------------------------------------------------------------------

size_t utf8InvalidAt(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const size_t n = pt::DecodeUtf8At(s, i, cp);
        if (cp == pt::kInvalidCodePoint) return i;
        i += n;
    }
    return std::string_view::npos;
}

void utf8ToUtf16(std::string_view s, std::u16string& out) {
    out.clear();
    out.reserve(s.size());
    pt::AppendUtf8AsUtf16(s, out);
}

void utf16ToUtf8(const uint16_t* s, size_t units, std::string& out) {
    pt::AppendUtf16AsUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s), units), out);
}

// ---- text forms --------------------------------------------------------------------------

void appendIsoDate(double days, std::string& out) {
    // The date core decodes (the fraction's magnitude is the time of day, also before
    // 1899-12-30); a value outside the calendar is written as its number.
    pt::TDateTimeParts p;
    if (!pt::TryDecodeDateTime(days, p)) {
        appendDouble(days, out);
        return;
    }
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day,
                          p.hour, p.minute, p.second);
    out.append(buf, n);
    if (p.msec) {
        n = std::snprintf(buf, sizeof buf, ".%03d", p.msec);
        out.append(buf, n);
    }
}

template <class F> static void appendFloat(F x, std::string& out) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    std::string_view t(buf, r.ptr - buf);
    out.append(t);
    if (t.find_first_of(".eEn") == std::string_view::npos) out.append(".0");
}

// The shortest text of x when it is a decimal of at most six places between 0.1 and 2^52
// (most measured values): the first number of places k whose nearest decimal m / 10^k
// converts back to x exactly. Such a decimal is the only one of k places in x's rounding
// interval (10^-k is wider than x's spacing there), no decimal with fewer places is in it,
// and written in fixed notation it is no longer than in scientific notation, so it is what
// std::to_chars writes. False for every other value.
char* writeShortDecimal(double x, char* at) {
    static constexpr double kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const double a = std::fabs(x);
    if (!(a >= 0.1 && a < 0x1p52)) return nullptr;
    for (int k = 0; k < 7; ++k) {
        const double scaled = a * kPow10[k];
        if (!(scaled < 0x1p52)) return nullptr;
        const double m = std::nearbyint(scaled);
        if (m / kPow10[k] != a) continue;
        // An integer in scientific notation is shorter from 1e5 on when it ends in zeros.
        if (k == 0 && a >= 1e5) return nullptr;
        // Written from the last digit back: k places of m (with the zeros a value below one
        // needs), the point, the integral digits (at least one), the sign; then moved to `at`.
        char buf[kShortDecimalMax];
        char* const last = buf + sizeof buf;
        char* p = last;
        uint64_t digits = static_cast<uint64_t>(m);
        if (k == 0) {
            *--p = '0';
        } else {
            for (int i = 0; i < k; ++i) {
                *--p = static_cast<char>('0' + digits % 10);
                digits /= 10;
            }
        }
        *--p = '.';
        do {
            *--p = static_cast<char>('0' + digits % 10);
            digits /= 10;
        } while (digits);
        if (x < 0) *--p = '-';
        const size_t n = static_cast<size_t>(last - p);
        std::memcpy(at, p, n);
        return at + n;
    }
    return nullptr;
}

bool appendShortDecimal(double x, std::string& out) {
    char buf[kShortDecimalMax];
    const char* end = writeShortDecimal(x, buf);
    if (!end) return false;
    out.append(buf, static_cast<size_t>(end - buf));
    return true;
}

void appendDouble(double x, std::string& out) {
    if (!appendShortDecimal(x, out)) appendFloat(x, out);
}

static void appendInt(int64_t x, std::string& out) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, r.ptr - buf);
}

static void appendCurrency(int64_t x, std::string& out) {
    uint64_t mag = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
    if (x < 0) out.push_back('-');
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, mag / 10000);
    out.append(buf, r.ptr - buf);
    unsigned frac = static_cast<unsigned>(mag % 10000);
    char f[5];
    std::snprintf(f, sizeof f, "%04u", frac);
    size_t len = 4;
    while (len > 1 && f[len - 1] == '0') --len;
    out.push_back('.');
    out.append(f, len);
}

bool isNullLike(const PtValue& v) {
    switch (v.vt) {
    case PT_VAR_EMPTY:
    case PT_VAR_NULL:
    case PT_VAR_ERROR:
    case PT_VAR_DISPATCH:
    case PT_VAR_UNKNOWN:
        return true;
    case PT_VAR_SINGLE:
        return !std::isfinite(v.u.f32);
    case PT_VAR_DOUBLE:
    case PT_VAR_DATE:
        return !std::isfinite(v.u.f64);
    default:
        return (v.vt & PT_VAR_BYREF) != 0 || ((v.vt & PT_VAR_ARRAY) && !v.u.arr);
    }
}

// Writes the scalar kinds both text forms share; false for text, arrays and null-likes.
static bool appendNumberLike(const PtValue& v, std::string& out) {
    switch (v.vt) {
    case PT_VAR_SMALLINT:
        appendInt(v.u.i16, out);
        return true;
    case PT_VAR_INTEGER:
        appendInt(v.u.i32, out);
        return true;
    case PT_VAR_SHORTINT:
        appendInt(v.u.i8, out);
        return true;
    case PT_VAR_BYTE:
        appendInt(v.u.u8, out);
        return true;
    case PT_VAR_WORD:
        appendInt(v.u.u16, out);
        return true;
    case PT_VAR_LONGWORD:
        appendInt(v.u.u32, out);
        return true;
    case PT_VAR_INT64:
        appendInt(v.u.i64, out);
        return true;
    case PT_VAR_SINGLE:
        appendFloat(v.u.f32, out);
        return true;
    case PT_VAR_DOUBLE:
        appendDouble(v.u.f64, out);
        return true;
    case PT_VAR_CURRENCY:
        appendCurrency(v.u.i64, out);
        return true;
    case PT_VAR_BOOLEAN:
        out.append(v.u.boolean ? "true" : "false");
        return true;
    default:
        return false;
    }
}

static void appendJsonArray(const PtArray* a, unsigned dim, size_t& index, std::string& out) {
    out.push_back('[');
    for (int32_t i = 0; i < a->bounds[dim].count; ++i) {
        if (i) out.push_back(',');
        if (dim + 1 < a->dims) {
            appendJsonArray(a, dim + 1, index, out);
        } else {
            appendJsonValue(a->items[index++], out);
        }
    }
    out.push_back(']');
}

// The JSON literal of a wide text. Printable ASCII, the common case, goes straight across;
// anything else through UTF-8 in a scratch buffer of the thread's.
static void appendJsonWide(const uint16_t* w, size_t n, std::string& out) {
    size_t k = 0;
    while (k < n && w[k] >= 0x20 && w[k] < 0x80 && w[k] != '"' && w[k] != '\\') ++k;
    if (k == n) {
        size_t at = out.size();
        out.resize(at + n + 2);
        char* p = out.data() + at;
        *p++ = '"';
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(w[i]);
        p[n] = '"';
        return;
    }
    thread_local std::string utf8;
    utf8.clear();
    utf16ToUtf8(w, n, utf8);
    appendJsonString(utf8, out);
}

void appendJsonValue(const PtValue& v, std::string& out) {
    if (isNullLike(v)) {
        out.append("null");
    } else if (v.vt & PT_VAR_ARRAY) {
        size_t index = 0;
        appendJsonArray(v.u.arr, 0, index, out);
    } else if (v.vt == PT_VAR_DATE) {
        out.push_back('"');
        appendIsoDate(v.u.f64, out);
        out.push_back('"');
    } else if (v.vt == PT_VAR_OLESTR) {
        appendJsonWide(v.u.wstr, pt_wstr_units(v.u.wstr), out);
    } else if (v.vt == PT_VAR_STRING) {
        appendJsonString(std::string_view(v.u.str, pt_str_bytes(v.u.str)), out);
    } else if (!appendNumberLike(v, out)) {
        out.append("null");
    }
}

// Bytes that go into a JSON string literal as they are without a look at their neighbours:
// printable ASCII but the quote and the backslash.
static constexpr auto kJsonPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
    return t;
}();

void appendJsonString(std::string_view s, std::string& out) {
    static const char hex[] = "0123456789abcdef";
    // Most names and texts are printable ASCII without quotes or backslashes: one copy.
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    size_t plain = 0;
    while (plain < s.size() && kJsonPlain[b[plain]]) ++plain;
    if (plain == s.size()) {
        const size_t at = out.size();
        out.resize(at + plain + 2);
        char* p = out.data() + at;
        p[0] = '"';
        if (plain) std::memcpy(p + 1, s.data(), plain);
        p[plain + 1] = '"';
        return;
    }
    out.push_back('"');
    out.append(s.data(), plain);
    size_t i = plain;
    while (i < s.size()) {
        size_t bad = utf8InvalidAt(s.substr(i));
        std::string_view good = s.substr(i, bad == std::string_view::npos ? s.size() - i : bad);
        size_t start = 0;
        for (size_t k = 0; k < good.size(); ++k) {
            unsigned char c = static_cast<unsigned char>(good[k]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out.append(good.substr(start, k - start));
            start = k + 1;
            switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            }
        }
        out.append(good.substr(start));
        i += good.size();
        if (i < s.size()) {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    out.push_back('"');
}

void appendPlainText(const PtValue& v, std::string& out) {
    if (isNullLike(v)) return;
    if (v.vt & PT_VAR_ARRAY) {
        appendJsonValue(v, out);
    } else if (v.vt == PT_VAR_DATE) {
        appendIsoDate(v.u.f64, out);
    } else if (v.vt == PT_VAR_OLESTR) {
        utf16ToUtf8(v.u.wstr, pt_wstr_units(v.u.wstr), out);
    } else if (v.vt == PT_VAR_STRING) {
        out.append(v.u.str ? v.u.str : "", pt_str_bytes(v.u.str));
    } else {
        appendNumberLike(v, out);
    }
}

} // namespace pt::host
