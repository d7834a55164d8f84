// The line formats of the host: jsonl, csv and raw, read into packets and written from rows.
//
// jsonl: a line holds a JSON object (a one-row packet; members in order are the row's named
//   values) or an array of objects (one row each). Numbers written without fraction or
//   exponent are Integer when they fit 32 bits, Int64 when they fit 64, Double otherwise;
//   numbers with a fraction or an exponent are Double; strings text, true/false Boolean, null
//   Null; a nested object or array is kept as its JSON text.
// csv: the first line names the columns; every further line is a one-row packet. A quoted
//   field is text; an unquoted field is a number when it reads as a JSON number (blanks
//   around it allowed), Null when it is empty, text otherwise.
// raw: every line is a one-row packet with the single item "DATA" holding the line as text.
//
// Output mirrors this: jsonl objects with members in row order (Date values as ISO 8601
// text, Null and Empty as null); csv with a header taken from the first row written; raw
// writes the row's "DATA" value, or, for a row without one, all its values separated by tabs.
#pragma once

#include "HostValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pt::host {

enum class Format { Jsonl, Csv, Raw };

std::optional<Format> formatFromName(std::string_view name);
const char* formatName(Format f);

// The marker name that separates rows in a boundary list; input may not use it as a name.
inline constexpr std::string_view kRowMarker = "$NEW_ROW$";

// Where a reader puts the rows it reads: a packet is built in place, in the form its consumer
// takes it (host rows for tests and writers, the plug-in's boundary list for a run), so that no
// intermediate copy of a row is made.
class PacketBuilder {
public:
    virtual ~PacketBuilder() = default;
    // Forgets what was built; the storage may be kept for the next packet.
    virtual void clear() = 0;
    virtual void beginRow() = 0;
    // Appends a named value to the row begun last. Takes ownership of `value`, also when it
    // throws.
    virtual void add(std::string_view name, PtValue value) = 0;
    // Appends valid UTF-8 text as a named text value.
    virtual void addText(std::string_view name, std::string_view utf8) {
        add(name, Value::text(utf8).release());
    }
    virtual size_t rows() const = 0;
    // The packet is complete (called after a read that answered Packet, on the thread that
    // built it, before the packet may go to another thread).
    virtual void end() {}
};

// A builder of host rows.
class PacketRows final : public PacketBuilder {
public:
    explicit PacketRows(Packet& p) : p_(p) {}
    void clear() override { p_.clear(); }
    void beginRow() override { p_.emplace_back(); }
    void add(std::string_view name, PtValue value) override {
        Value v = Value::adopt(value);
        p_.back().push_back(Field{std::string(name), std::move(v)});
    }
    size_t rows() const override { return p_.size(); }

private:
    Packet& p_;
};

class PacketParser {
public:
    enum class Result {
        Packet, // `out` holds a packet of at least one row
        Skip,   // nothing to send (an empty line, the csv header)
        Error,  // the line is malformed; `error` says why
    };
    virtual ~PacketParser() = default;
    // `out` is cleared first; after an error it holds nothing. The line must not include its
    // line break.
    Result parse(std::string_view line, Packet& out, std::string& error);
    // The same into any builder; after an error or a skip the builder holds an unfinished
    // packet that the caller drops.
    virtual Result read(std::string_view line, PacketBuilder& out, std::string& error) = 0;
};

std::unique_ptr<PacketParser> makeParser(Format f);
// The jsonl reader without its fast path: every line goes through the complete document
// reader that malformed and unusual lines fall back to. For tests that compare the two.
std::unique_ptr<PacketParser> makeJsonlReferenceParser();

// A number written in JSON syntax, typed by the jsonl rules; nullopt when `text` is not one.
std::optional<Value> numberFromText(std::string_view text);

class RowWriter {
public:
    virtual ~RowWriter() = default;
    // Appends the row as one line, line break included.
    virtual void write(std::span<const FieldView> row, std::string& out) = 0;
};

// `warn` receives one-line notes about data the format cannot carry (a csv row with a name
// that is not in the header), each at most once.
std::unique_ptr<RowWriter> makeWriter(Format f, std::function<void(const std::string&)> warn = {});

// An event row (items "EVENT-TYPE", optional "EVENT-GLOBAL", then the event's values) as one
// JSON object line: {"event": TYPE, "global": true when set, ...values}.
void appendEventLine(std::span<const FieldView> row, std::string& out);

// Views of a parsed row, for writers.
void viewRow(const Row& row, std::vector<FieldView>& out);

} // namespace pt::host
