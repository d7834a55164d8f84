#include "Formats.h"

#include "value/TextUtil.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace pt::host {

std::optional<Format> formatFromName(std::string_view name) {
    if (name == "jsonl") return Format::Jsonl;
    if (name == "csv") return Format::Csv;
    if (name == "raw") return Format::Raw;
    return std::nullopt;
}

const char* formatName(Format f) {
    switch (f) {
    case Format::Jsonl:
        return "jsonl";
    case Format::Csv:
        return "csv";
    case Format::Raw:
        return "raw";
    }
    return "?";
}

static bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

static std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

static Value integerValue(int64_t x) {
    if (x >= INT32_MIN && x <= INT32_MAX) return Value::integer(static_cast<int32_t>(x));
    return Value::int64(x);
}

std::optional<Value> numberFromText(std::string_view t) {
    // JSON number syntax: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    size_t i = 0, n = t.size();
    if (i < n && t[i] == '-') ++i;
    if (i >= n || t[i] < '0' || t[i] > '9') return std::nullopt;
    if (t[i] == '0')
        ++i;
    else
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    bool integral = true;
    if (i < n && t[i] == '.') {
        integral = false;
        ++i;
        size_t d = i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == d) return std::nullopt;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        integral = false;
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        size_t d = i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == d) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    if (integral) {
        int64_t x;
        auto r = std::from_chars(t.data(), t.data() + n, x);
        if (r.ec == std::errc()) return integerValue(x);
    }
    double d;
    auto r = std::from_chars(t.data(), t.data() + n, d);
    // A number outside the double range is kept as its text rather than turned into an
    // infinity or a zero: nothing of the field is lost.
    if (r.ec != std::errc()) return std::nullopt;
    return Value::dbl(d);
}

static bool isMarker(std::string_view name) {
    return name == kRowMarker;
}

// ---- jsonl -------------------------------------------------------------------------------

namespace {

// Two readers of the same syntax. The fast one walks the line once with simdjson's on-demand
// API and adds each value to the builder as it meets it. It takes only the common shapes
// (objects of scalars, arrays of such objects); anything else it meets (an error, a nested
// value, an integer beyond 64 bits, trailing text) sends the line to the complete reader, which
// decides results and messages, so both paths answer alike for every line.
class JsonlParser final : public PacketParser {
public:
    explicit JsonlParser(bool fast) : fast_(fast) {}

    Result read(std::string_view line, PacketBuilder& out, std::string& error) override {
        out.clear();
        if (trimBlanks(line).empty()) return Result::Skip;
        padded_.resize(line.size() + simdjson::SIMDJSON_PADDING);
        std::memcpy(padded_.data(), line.data(), line.size());
        // The padding holds what a longer line left there; a '}' right after the line makes
        // the on-demand reader count the brackets of the whole line before it starts on an
        // object (a guard against running past the line), so the byte after it is cleared.
        // The plain reader takes the zero for the end of the line.
        padded_[line.size()] = 0;
        if (fast_) {
            if (readPlain(padded_.data(), line.size(), out)) return Result::Packet;
            out.clear();
            std::optional<Result> r = readFast(line.size(), out);
            if (r) return *r;
            out.clear();
        }
        return readComplete(line, out, error);
    }

private:
    // Bytes that may stand in a name or text of a plain line: printable ASCII and DEL, but
    // not the quote and the backslash.
    static constexpr auto kPlainText = [] {
        std::array<bool, 256> t{};
        for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
        return t;
    }();
    static bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static const char* skipSpace(const char* p) {
        while (isJsonSpace(*p)) ++p;
        return p;
    }
    static const char* skipPlainText(const char* p) {
        while (kPlainText[static_cast<unsigned char>(*p)]) ++p;
        return p;
    }

    // The commonest line, read in one pass without a parser: one object of numbers, plain
    // texts, booleans and nulls, all of it ASCII, no escape in a text. False for anything
    // else (the builder then holds an unfinished packet), which goes to the readers below,
    // so this path never decides an error or a doubtful value; a number it takes is read as
    // they read it. `text` holds the line and a zero after it; the zero stops every loop
    // and matches nothing the syntax expects, so a zero inside the line ends in false too.
    static bool readPlain(const char* text, size_t len, PacketBuilder& out) {
        const char* p = skipSpace(text);
        if (*p != '{') return false;
        p = skipSpace(p + 1);
        out.beginRow();
        if (*p == '}') {
            ++p;
        } else {
            for (;;) {
                if (*p != '"') return false;
                const char* const keyStart = ++p;
                p = skipPlainText(p);
                if (*p != '"') return false;
                const std::string_view key(keyStart, static_cast<size_t>(p - keyStart));
                if (isMarker(key)) return false;
                p = skipSpace(p + 1);
                if (*p != ':') return false;
                p = skipSpace(p + 1);
                PtValue pv;
                std::memset(&pv, 0, sizeof pv);
                const char c = *p;
                if (c == '"') {
                    const char* const textStart = ++p;
                    p = skipPlainText(p);
                    if (*p != '"') return false;
                    out.addText(key, std::string_view(textStart, static_cast<size_t>(p - textStart)));
                    ++p;
                } else {
                    if (c == '-' || isDigit(c)) {
                        if (!readPlainNumber(p, pv)) return false;
                    } else if (c == 't' && std::memcmp(p, "true", 4) == 0) { // padding follows
                        pt_value_set_bool(&pv, true);
                        p += 4;
                    } else if (c == 'f' && std::memcmp(p, "false", 5) == 0) {
                        pt_value_set_bool(&pv, false);
                        p += 5;
                    } else if (c == 'n' && std::memcmp(p, "null", 4) == 0) {
                        pv.vt = PT_VAR_NULL;
                        p += 4;
                    } else {
                        return false; // nested values, malformed text
                    }
                    if (*p != ',' && *p != '}' && !isJsonSpace(*p)) return false;
                    out.add(key, pv);
                }
                p = skipSpace(p);
                if (*p == '}') {
                    ++p;
                    break;
                }
                if (*p != ',') return false;
                p = skipSpace(p + 1);
            }
        }
        p = skipSpace(p);
        return p == text + len;
    }

    // A number in JSON syntax at p (left after it), read as the parsers read it: integers
    // of up to 18 digits exactly; decimals whose digits fit 2^53 with a power of ten up to
    // 10^22 by one correctly rounded multiplication or division (both operands exact);
    // other decimals of up to 24 characters by std::from_chars (correctly rounded too).
    // False for anything doubtful: malformed, longer, values the conversion refuses.
    static bool readPlainNumber(const char*& p, PtValue& pv) {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const char* const start = p;
        const bool negative = *p == '-';
        if (negative) ++p;
        const char* const digits = p;
        uint64_t mag = 0;
        while (isDigit(*p)) {
            mag = mag * 10 + static_cast<unsigned>(*p - '0');
            ++p;
        }
        const size_t count = static_cast<size_t>(p - digits);
        if (count == 0 || (count > 1 && *digits == '0')) return false;
        if (*p != '.' && *p != 'e' && *p != 'E') {
            if (count > 18) return false; // near or beyond the Int64 range
            const int64_t i = negative ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
            if (i >= INT32_MIN && i <= INT32_MAX)
                pt_value_set_int(&pv, static_cast<int32_t>(i));
            else
                pt_value_set_int64(&pv, i);
            return true;
        }
        size_t places = 0;
        if (*p == '.') {
            const char* const fraction = ++p;
            while (isDigit(*p)) {
                mag = mag * 10 + static_cast<unsigned>(*p - '0');
                ++p;
            }
            places = static_cast<size_t>(p - fraction);
            if (places == 0) return false;
        }
        int exponent = 0;
        bool exact = count + places <= 19; // mag holds every digit
        if (*p == 'e' || *p == 'E') {
            ++p;
            const bool down = *p == '-';
            if (*p == '+' || *p == '-') ++p;
            const char* const exponentDigits = p;
            while (isDigit(*p)) {
                if (exponent < 1000) exponent = exponent * 10 + (*p - '0');
                ++p;
            }
            if (p == exponentDigits) return false;
            if (down) exponent = -exponent;
        }
        if (p - start > 24) return false;
        double d;
        const int scale = exponent - static_cast<int>(places);
        if (exact && mag <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
            d = static_cast<double>(mag);
            d = scale < 0 ? d / kPow10[-scale] : d * kPow10[scale];
            if (negative) d = -d;
        } else {
            auto r = std::from_chars(start, p, d);
            if (r.ec != std::errc() || r.ptr != p) return false;
        }
        pt_value_set_double(&pv, d);
        return true;
    }

    // nullopt: the line needs the complete reader.
    std::optional<Result> readFast(size_t len, PacketBuilder& out) {
        using namespace simdjson;
        ondemand::document doc;
        if (od_.iterate(padded_string_view(padded_.data(), len, padded_.size())).get(doc))
            return std::nullopt;
        ondemand::json_type type;
        if (doc.type().get(type)) return std::nullopt;
        if (type == ondemand::json_type::object) {
            ondemand::object obj;
            if (doc.get_object().get(obj) || !readRowFast(obj, out)) return std::nullopt;
        } else if (type == ondemand::json_type::array) {
            ondemand::array arr;
            if (doc.get_array().get(arr)) return std::nullopt;
            for (auto el : arr) {
                ondemand::object obj;
                if (el.get_object().get(obj) || !readRowFast(obj, out)) return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
        // Past the last token: anything after the value (trailing text) is left to the
        // complete reader.
        if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) return std::nullopt;
        return out.rows() ? Result::Packet : Result::Skip;
    }

    static bool readRowFast(simdjson::ondemand::object obj, PacketBuilder& out) {
        using namespace simdjson;
        out.beginRow();
        for (auto field : obj) {
            std::string_view key;
            if (field.unescaped_key().get(key) || isMarker(key)) return false;
            ondemand::value v;
            if (field.value().get(v)) return false;
            ondemand::json_type type;
            if (v.type().get(type)) return false;
            PtValue pv;
            std::memset(&pv, 0, sizeof pv);
            switch (type) {
            case ondemand::json_type::number: {
                ondemand::number_type nt;
                if (v.get_number_type().get(nt)) return false;
                if (nt == ondemand::number_type::signed_integer) {
                    int64_t i;
                    if (v.get_int64().get(i)) return false;
                    if (i >= INT32_MIN && i <= INT32_MAX)
                        pt_value_set_int(&pv, static_cast<int32_t>(i));
                    else
                        pt_value_set_int64(&pv, i);
                } else if (nt == ondemand::number_type::unsigned_integer) {
                    uint64_t u;
                    if (v.get_uint64().get(u)) return false;
                    pt_value_set_double(&pv, static_cast<double>(u));
                } else {
                    // Long mantissas are left to the complete reader, whose conversion is
                    // the reference for every digit. (get_number() is no shortcut here: it
                    // reads mantissas of more than 19 digits as 0.)
                    std::string_view raw = v.raw_json_token();
                    double d;
                    if (raw.size() > 24 || v.get_double().get(d)) return false;
                    pt_value_set_double(&pv, d);
                }
                break;
            }
            case ondemand::json_type::string: {
                std::string_view s;
                if (v.get_string().get(s)) return false;
                out.addText(key, s);
                continue;
            }
            case ondemand::json_type::boolean: {
                bool b;
                if (v.get_bool().get(b)) return false;
                pt_value_set_bool(&pv, b);
                break;
            }
            case ondemand::json_type::null: {
                bool isNull = false;
                if (v.is_null().get(isNull) || !isNull) return false;
                pv.vt = PT_VAR_NULL;
                break;
            }
            default: // nested values are written back in the complete reader's form
                return false;
            }
            out.add(key, pv);
        }
        return true;
    }

    Result readComplete(std::string_view line, PacketBuilder& out, std::string& error) {
        simdjson::dom::element root;
        auto err = dom_.parse(padded_.data(), line.size(), false).get(root);
        if (err == simdjson::NUMBER_ERROR && widenBigIntegers(line)) {
            // The reader refuses integers beyond 64 bits; written with a fraction they read
            // as the Double they become anyway.
            err = dom_.parse(padded_.data(), wide_.size(), false).get(root);
        }
        if (err) {
            error = std::string("invalid JSON: ") + simdjson::error_message(err);
            return Result::Error;
        }
        simdjson::dom::object obj;
        simdjson::dom::array arr;
        if (root.get_object().get(obj) == simdjson::SUCCESS) {
            if (!readRow(obj, out, error)) return Result::Error;
        } else if (root.get_array().get(arr) == simdjson::SUCCESS) {
            size_t index = 0;
            for (simdjson::dom::element el : arr) {
                if (el.get_object().get(obj) != simdjson::SUCCESS) {
                    error = "element " + std::to_string(index) + " of the array is not an object";
                    return Result::Error;
                }
                if (!readRow(obj, out, error)) return Result::Error;
                ++index;
            }
            if (out.rows() == 0) return Result::Skip;
        } else {
            error = "expected a JSON object or an array of objects";
            return Result::Error;
        }
        return Result::Packet;
    }

    // Copies the line into padded_ with ".0" after every integer literal of 20 or more
    // digits outside strings (all of them lie beyond the Int64 range); false when there is
    // none.
    bool widenBigIntegers(std::string_view line) {
        wide_.clear();
        bool changed = false, inString = false;
        size_t i = 0, n = line.size();
        while (i < n) {
            char c = line[i];
            if (inString) {
                wide_.push_back(c);
                if (c == '\\' && i + 1 < n)
                    wide_.push_back(line[++i]);
                else if (c == '"')
                    inString = false;
                ++i;
                continue;
            }
            if (c == '"') inString = true;
            if (c >= '0' && c <= '9') {
                size_t start = i;
                while (i < n && line[i] >= '0' && line[i] <= '9') ++i;
                wide_.append(line.substr(start, i - start));
                bool plain = i >= n || (line[i] != '.' && line[i] != 'e' && line[i] != 'E');
                if (i - start >= 20 && plain) {
                    wide_.append(".0");
                    changed = true;
                }
                continue;
            }
            wide_.push_back(c);
            ++i;
        }
        if (!changed) return false;
        padded_.resize(wide_.size() + simdjson::SIMDJSON_PADDING);
        std::memcpy(padded_.data(), wide_.data(), wide_.size());
        return true;
    }

    static bool readRow(simdjson::dom::object obj, PacketBuilder& out, std::string& error) {
        out.beginRow();
        for (auto member : obj) {
            if (isMarker(member.key)) {
                error = "the name \"$NEW_ROW$\" is reserved";
                return false;
            }
            out.add(member.key, valueOf(member.value).release());
        }
        return true;
    }

    static Value valueOf(simdjson::dom::element el) {
        using T = simdjson::dom::element_type;
        int64_t i = 0;
        uint64_t u = 0;
        double d = 0;
        std::string_view s;
        bool b = false;
        constexpr auto ok = simdjson::SUCCESS;
        switch (el.type()) {
        case T::INT64:
            if (el.get_int64().get(i) == ok) return integerValue(i);
            break;
        case T::UINT64: // above the Int64 range
            if (el.get_uint64().get(u) == ok) return Value::dbl(static_cast<double>(u));
            break;
        case T::DOUBLE:
            if (el.get_double().get(d) == ok) return Value::dbl(d);
            break;
        case T::STRING:
            if (el.get_string().get(s) == ok) return Value::text(s);
            break;
        case T::BOOL:
            if (el.get_bool().get(b) == ok) return Value::boolean(b);
            break;
        case T::NULL_VALUE:
            return Value::null();
        case T::ARRAY:
        case T::OBJECT:
            return Value::text(simdjson::minify(el));
        }
        return Value::null();
    }

    bool fast_;
    simdjson::ondemand::parser od_;
    simdjson::dom::parser dom_;
    std::vector<char> padded_;
    std::string wide_;
};

// ---- csv ---------------------------------------------------------------------------------

struct CsvField {
    std::string text;
    bool quoted;
};

// Splits one line into fields (RFC 4180 quoting, "" inside quotes is one quote). A quoted
// field may not span lines: each line is one record.
bool splitCsv(std::string_view line, std::vector<CsvField>& fields, std::string& error) {
    fields.clear();
    size_t i = 0, n = line.size();
    for (;;) {
        CsvField f{{}, false};
        size_t start = i;
        while (i < n && isBlank(line[i])) ++i;
        if (i < n && line[i] == '"') {
            f.quoted = true;
            size_t open = i++;
            for (;;) {
                if (i >= n) {
                    error = "unterminated quoted field at column " + std::to_string(open + 1);
                    return false;
                }
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        f.text.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                f.text.push_back(line[i++]);
            }
            while (i < n && isBlank(line[i])) ++i;
            if (i < n && line[i] != ',') {
                error = "unexpected text after the quoted field at column " + std::to_string(i + 1);
                return false;
            }
        } else {
            i = start;
            while (i < n && line[i] != ',') {
                if (line[i] == '"') {
                    error = "quote inside an unquoted field at column " + std::to_string(i + 1);
                    return false;
                }
                ++i;
            }
            f.text.assign(line.substr(start, i - start));
        }
        fields.push_back(std::move(f));
        if (i >= n) return true;
        ++i; // the comma
    }
}

class CsvParser final : public PacketParser {
public:
    Result read(std::string_view line, PacketBuilder& out, std::string& error) override {
        out.clear();
        if (trimBlanks(line).empty()) return Result::Skip;
        size_t bad = utf8InvalidAt(line);
        if (bad != std::string_view::npos) {
            error = "invalid UTF-8 at column " + std::to_string(bad + 1);
            return Result::Error;
        }
        if (!splitCsv(line, fields_, error)) return Result::Error;
        if (!haveHeader_) return readHeader(error);
        if (fields_.size() != header_.size()) {
            error = "expected " + std::to_string(header_.size()) + " fields, found " +
                    std::to_string(fields_.size());
            return Result::Error;
        }
        out.beginRow();
        for (size_t i = 0; i < fields_.size(); ++i) {
            const CsvField& f = fields_[i];
            Value v;
            if (f.quoted) {
                v = Value::text(f.text);
            } else {
                std::string_view t = trimBlanks(f.text);
                if (t.empty())
                    v = Value::null();
                else if (auto num = numberFromText(t))
                    v = std::move(*num);
                else
                    v = Value::text(f.text);
            }
            out.add(header_[i], v.release());
        }
        return Result::Packet;
    }

private:
    Result readHeader(std::string& error) {
        std::vector<std::string> names;
        for (size_t i = 0; i < fields_.size(); ++i) {
            std::string name =
                fields_[i].quoted ? fields_[i].text : std::string(trimBlanks(fields_[i].text));
            if (trimBlanks(name).empty()) {
                error = "column " + std::to_string(i + 1) + " of the header has no name";
                return Result::Error;
            }
            if (isMarker(name)) {
                error = "the name \"$NEW_ROW$\" is reserved";
                return Result::Error;
            }
            names.push_back(std::move(name));
        }
        header_ = std::move(names);
        haveHeader_ = true;
        return Result::Skip;
    }

    bool haveHeader_ = false;
    std::vector<std::string> header_;
    std::vector<CsvField> fields_;
};

// ---- raw ---------------------------------------------------------------------------------

class RawParser final : public PacketParser {
public:
    Result read(std::string_view line, PacketBuilder& out, std::string& error) override {
        out.clear();
        size_t bad = utf8InvalidAt(line);
        if (bad != std::string_view::npos) {
            error = "invalid UTF-8 at column " + std::to_string(bad + 1);
            return Result::Error;
        }
        out.beginRow();
        out.add("DATA", Value::text(line).release());
        return Result::Packet;
    }
};

// ---- writers -----------------------------------------------------------------------------

class JsonlWriter final : public RowWriter {
public:
    void write(std::span<const FieldView> row, std::string& out) override {
        out.push_back('{');
        for (size_t i = 0; i < row.size(); ++i) {
            const FieldView& f = row[i];
            if (i < kCachedNames) {
                // Rows mostly repeat their names in order: the member's text ("name": with the
                // comma before it) is made once per place and name.
                if (i == names_.size()) names_.emplace_back();
                Name& n = names_[i];
                if (n.member.empty() || !sameBytes(n.name, f.name)) { // empty: not made yet
                    n.name.assign(f.name);
                    n.member.assign(i ? "," : "");
                    appendJsonString(f.name, n.member);
                    n.member.push_back(':');
                }
                if (!appendCommon(n.member, *f.value, out)) {
                    out.append(n.member);
                    appendJsonValue(*f.value, out);
                }
            } else {
                out.push_back(',');
                appendJsonString(f.name, out);
                out.push_back(':');
                appendJsonValue(*f.value, out);
            }
        }
        out.append("}\n");
    }

private:
    // The member and its value in one append for the kinds most rows hold (Integer, Double,
    // Boolean, Null), written as appendJsonValue writes them; false for the others.
    static bool appendCommon(const std::string& member, const PtValue& v, std::string& out) {
        char buf[kMemberMax + kShortDecimalMax];
        if (member.size() > kMemberMax) return false;
        std::memcpy(buf, member.data(), member.size());
        char* p = buf + member.size();
        switch (v.vt) {
        case PT_VAR_INTEGER:
            p = std::to_chars(p, buf + sizeof buf, v.u.i32).ptr;
            break;
        case PT_VAR_DOUBLE:
            p = writeShortDecimal(v.u.f64, p); // null for non-finite values too
            if (!p) return false;
            break;
        case PT_VAR_BOOLEAN:
            if (v.u.boolean) {
                std::memcpy(p, "true", 4);
                p += 4;
            } else {
                std::memcpy(p, "false", 5);
                p += 5;
            }
            break;
        case PT_VAR_NULL:
            std::memcpy(p, "null", 4);
            p += 4;
            break;
        default:
            return false;
        }
        out.append(buf, static_cast<size_t>(p - buf));
        return true;
    }
    static constexpr size_t kMemberMax = 64;

    static bool sameBytes(std::string_view a, std::string_view b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }
    static constexpr size_t kCachedNames = 256; // places beyond are written as they come
    struct Name {
        std::string name, member;
    };
    std::vector<Name> names_;
};

class CsvWriter final : public RowWriter {
public:
    explicit CsvWriter(std::function<void(const std::string&)> warn) : warn_(std::move(warn)) {}

    void write(std::span<const FieldView> row, std::string& out) override {
        if (!haveHeader_) {
            haveHeader_ = true;
            for (size_t i = 0; i < row.size(); ++i) {
                header_.emplace_back(row[i].name);
                if (i) out.push_back(',');
                appendField(row[i].name, true, out);
            }
            out.push_back('\n');
        }
        if (sameNames(row)) {
            for (size_t i = 0; i < row.size(); ++i) {
                if (i) out.push_back(',');
                appendValue(*row[i].value, out);
            }
        } else {
            writeByName(row, out);
        }
        out.push_back('\n');
    }

private:
    bool sameNames(std::span<const FieldView> row) const {
        if (row.size() != header_.size()) return false;
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i].name != header_[i]) return false;
        return true;
    }

    // Columns are matched by name (ASCII case ignored, the k-th column of a repeated name
    // takes the k-th item of that name); missing items give empty fields.
    void writeByName(std::span<const FieldView> row, std::string& out) {
        used_.assign(row.size(), false);
        for (size_t c = 0; c < header_.size(); ++c) {
            if (c) out.push_back(',');
            for (size_t i = 0; i < row.size(); ++i) {
                if (!used_[i] && pt::IsSameText(row[i].name, header_[c])) {
                    used_[i] = true;
                    appendValue(*row[i].value, out);
                    break;
                }
            }
        }
        for (size_t i = 0; i < row.size(); ++i) {
            if (used_[i] || !warn_) continue;
            std::string name(row[i].name);
            if (warned_.insert(name).second)
                warn_("csv output: \"" + name +
                      "\" is not a column of the header written first; its values are left out");
        }
    }

    static bool needsQuotes(std::string_view s) {
        if (s.empty()) return true; // an empty unquoted field reads back as Null
        if (s.find_first_of(",\"\r\n") != std::string_view::npos) return true;
        if (isBlank(s.front()) || isBlank(s.back())) return true;
        return numberFromText(s).has_value(); // text that looks like a number stays text
    }

    static void appendField(std::string_view s, bool text, std::string& out) {
        if (!text || !needsQuotes(s)) {
            out.append(s);
            return;
        }
        out.push_back('"');
        for (char c : s) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }

    void appendValue(const PtValue& v, std::string& out) {
        if (isNullLike(v)) return;
        tmp_.clear();
        appendPlainText(v, tmp_);
        bool text = v.vt == PT_VAR_OLESTR || v.vt == PT_VAR_STRING || v.vt == PT_VAR_DATE ||
                    (v.vt & PT_VAR_ARRAY);
        appendField(tmp_, text, out);
    }

    std::function<void(const std::string&)> warn_;
    bool haveHeader_ = false;
    std::vector<std::string> header_;
    std::vector<bool> used_;
    std::set<std::string> warned_;
    std::string tmp_;
};

class RawWriter final : public RowWriter {
public:
    void write(std::span<const FieldView> row, std::string& out) override {
        size_t start = out.size();
        const FieldView* data = nullptr;
        for (const FieldView& f : row)
            if (pt::IsSameText(f.name, "DATA")) {
                data = &f;
                break;
            }
        if (data) {
            appendPlainText(*data->value, out);
        } else {
            for (size_t i = 0; i < row.size(); ++i) {
                if (i) out.push_back('\t');
                appendPlainText(*row[i].value, out);
            }
        }
        // One row is one line: line breaks inside values become blanks.
        for (size_t i = start; i < out.size(); ++i)
            if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
        out.push_back('\n');
    }
};

} // namespace

PacketParser::Result PacketParser::parse(std::string_view line, Packet& out, std::string& error) {
    PacketRows rows(out);
    Result r = read(line, rows, error);
    if (r != Result::Packet) out.clear();
    return r;
}

std::unique_ptr<PacketParser> makeJsonlReferenceParser() {
    return std::make_unique<JsonlParser>(false);
}

std::unique_ptr<PacketParser> makeParser(Format f) {
    switch (f) {
    case Format::Jsonl:
        return std::make_unique<JsonlParser>(true);
    case Format::Csv:
        return std::make_unique<CsvParser>();
    case Format::Raw:
        return std::make_unique<RawParser>();
    }
    return nullptr;
}

std::unique_ptr<RowWriter> makeWriter(Format f, std::function<void(const std::string&)> warn) {
    switch (f) {
    case Format::Jsonl:
        return std::make_unique<JsonlWriter>();
    case Format::Csv:
        return std::make_unique<CsvWriter>(std::move(warn));
    case Format::Raw:
        return std::make_unique<RawWriter>();
    }
    return nullptr;
}

void appendEventLine(std::span<const FieldView> row, std::string& out) {
    out.append("{\"event\":");
    const FieldView* type = nullptr;
    bool global = false;
    for (const FieldView& f : row) {
        if (!type && f.name == "EVENT-TYPE")
            type = &f;
        else if (f.name == "EVENT-GLOBAL")
            global = true;
    }
    if (type) {
        std::string text;
        appendPlainText(*type->value, text);
        appendJsonString(text, out);
    } else {
        out.append("null");
    }
    if (global) out.append(",\"global\":true");
    for (const FieldView& f : row) {
        if (&f == type || f.name == "EVENT-GLOBAL") continue;
        out.push_back(',');
        appendJsonString(f.name, out);
        out.push_back(':');
        appendJsonValue(*f.value, out);
    }
    out.append("}\n");
}

void viewRow(const Row& row, std::vector<FieldView>& out) {
    out.clear();
    for (const Field& f : row) out.push_back(FieldView{f.name, &f.value.raw()});
}

} // namespace pt::host
