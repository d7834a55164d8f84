// The body of the on-demand walk, included by each unit that builds it for one CPU kind;
// `simdjson` names the namespace of that unit's copy of the library's inline code.

namespace pt::host {
namespace {

class Walker final : public JsonlWalker {
public:
    std::optional<PacketParser::Result> read(const char* padded, size_t len, size_t capacity,
                                             PacketBuilder& out) override {
        using namespace simdjson;
        using Result = PacketParser::Result;
        ondemand::document doc;
        if (od_.iterate(padded_string_view(padded, len, capacity)).get(doc)) return std::nullopt;
        ondemand::json_type type;
        if (doc.type().get(type)) return std::nullopt;
        if (type == ondemand::json_type::object) {
            ondemand::object obj;
            if (doc.get_object().get(obj) || !readRow(obj, out)) return std::nullopt;
        } else if (type == ondemand::json_type::array) {
            ondemand::array arr;
            if (doc.get_array().get(arr)) return std::nullopt;
            for (auto el : arr) {
                ondemand::object obj;
                if (el.get_object().get(obj) || !readRow(obj, out)) return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
        // Past the last token: anything after the value (trailing text) is left to the
        // complete reader.
        if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) return std::nullopt;
        return out.rows() ? Result::Packet : Result::Skip;
    }

    const char* kernel() const override { return kKernel; }

private:
    static bool readRow(simdjson::ondemand::object obj, PacketBuilder& out) {
        using namespace simdjson;
        out.beginRow();
        for (auto field : obj) {
            std::string_view key;
            if (field.unescaped_key().get(key) || key == kRowMarker) return false;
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
                    // the reference for every digit.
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

    static constexpr const char* kKernel = SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION);
    simdjson::ondemand::parser od_;
};

} // namespace
} // namespace pt::host
