/*
 * Tests the host's line formats: the jsonl, csv and raw parsers that turn one input line into a
 * packet of rows, the writers that turn row views back into lines, event lines, and number
 * recognition. Expected packets are written as compact strings built by describe. In these strings
 * each field shows its name, its raw kind number and its value as JSON, so one table row states
 * both the value and the type chosen for it. A large generated set of lines checks that the fast
 * jsonl reader and the reference reader agree. Writer tests parse jsonl, expose each row through
 * viewRow, write it and compare the text.
 */
#include "Formats.h"
#include "support/XorShift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace pt::host {
namespace {

// A row as "name:kind=json" items joined by blanks, so that a table can state it compactly.
std::string describe(const Row& row) {
    // Fields are joined by one blank, e.g. an integer field a holding 1 and a text field d holding
    // x give "a:3=1 d:8=\"x\"".
    std::string out;
    for (const Field& f : row) {
        if (!out.empty()) out.push_back(' ');
        // The kind is the raw vt number, so a table catches a value that is right but stored as
        // the wrong type, such as 2147483648 (kind 20 in the cases) against 1 (kind 3).
        out += f.name + ":" + std::to_string(f.value.raw().vt) + "=";
        appendJsonValue(f.value.raw(), out);
    }
    return out;
}

// Each row is bracketed, so two rows read "[a:3=1][a:3=2 b:3=3]", an empty row reads "[]" and an
// empty packet reads "".
std::string describe(const Packet& p) {
    std::string out;
    for (const Row& r : p) out += "[" + describe(r) + "]";
    return out;
}

// On Packet, expect is the whole description; on Error, it only has to occur somewhere in the
// message; on Skip it is not checked.
struct ParseCase {
    const char* line;
    PacketParser::Result result;
    const char* expect; // packet description, or a part of the error text
};

// Prelude lines, such as a csv header, are fed before every case and must not fail.
void runCases(Format f, std::initializer_list<const char*> prelude,
              std::initializer_list<ParseCase> cases) {
    for (const ParseCase& c : cases) {
        // A fresh parser per case keeps header state or other state from one case out of the next.
        auto parser = makeParser(f);
        Packet p;
        std::string error;
        for (const char* line : prelude)
            ASSERT_NE(parser->parse(line, p, error), PacketParser::Result::Error);
        PacketParser::Result r = parser->parse(c.line, p, error);
        EXPECT_EQ(r, c.result) << c.line << " -> " << error;
        if (r == PacketParser::Result::Error) {
            EXPECT_NE(error.find(c.expect), std::string::npos) << c.line << " -> " << error;
            // A failed line must leave no partial rows behind in the packet.
            EXPECT_TRUE(p.empty());
        } else if (r == PacketParser::Result::Packet) {
            EXPECT_EQ(describe(p), c.expect) << c.line;
        }
    }
}

using R = PacketParser::Result;

// The expected kinds show the choice between types: integers inside the 32-bit range, integers up
// to the 64-bit range, and Doubles beyond that or when written with a fraction or exponent. Nested
// objects and arrays come back as their JSON text.
TEST(JsonlParserTest, ValuesAndShapes) {
    runCases(
        Format::Jsonl, {},
        {
            {R"({"a":1,"b":2147483648,"c":1.5,"d":"x","e":true,"f":null})", R::Packet,
             "[a:3=1 b:20=2147483648 c:5=1.5 d:8=\"x\" e:11=true f:1=null]"},
            {R"({"lo":-2147483648,"below":-2147483649})", R::Packet,
             "[lo:3=-2147483648 below:20=-2147483649]"},
            // Above the Int64 range an integer can only be a Double.
            {R"({"u":9223372036854775808})", R::Packet, "[u:5=9223372036854775808.0]"},
            {R"({"v":123456789012345678901234567890})", R::Packet, "[v:5=1.2345678901234568e+29]"},
            {R"({"s":"12345678901234567890123","w":[-123456789012345678901234567890]})", R::Packet,
             R"([s:8="12345678901234567890123" w:8="[-1.2345678901234568e+29]"])"},
            {R"({"a":01})", R::Error, "invalid JSON"},
            // The written form decides: a fraction or exponent makes a Double.
            {R"({"x":1.0,"y":1e2,"z":-0})", R::Packet, "[x:5=1.0 y:5=100.0 z:3=0]"},
            {R"({"s":"caf\u00e9 \ud83d\ude00"})", R::Packet,
             "[s:8=\"caf\xC3\xA9 \xF0\x9F\x98\x80\"]"},
            {R"({"n":{"y":[1, 2]}})", R::Packet, R"([n:8="{\"y\":[1,2]}"])"},
            {R"({"k":1,"k":2})", R::Packet, "[k:3=1 k:3=2]"},
            {R"([{"a":1},{"a":2,"b":3}])", R::Packet, "[a:3=1][a:3=2 b:3=3]"},
            {R"({})", R::Packet, "[]"},
            {"", R::Skip, ""},
            {"  \t", R::Skip, ""},
            {"[]", R::Skip, ""},
            {R"([{"a":1},2])", R::Error, "element 1 of the array is not an object"},
            {"42", R::Error, "expected a JSON object or an array of objects"},
            {R"({"a":)", R::Error, "invalid JSON"},
            {R"({"a":1} x)", R::Error, "invalid JSON"},
            {"{\"a\":\"\xFF\"}", R::Error, "invalid JSON"},
            {R"({"$NEW_ROW$":1})", R::Error, "reserved"},
            {R"([{"a":1},{"$NEW_ROW$":null}])", R::Error, "reserved"},
        });
}

// The fast jsonl reader and the complete one answer alike for every line: result, message
// and rows (the fast one once read 12347586901234567168.0 as 0).
TEST(JsonlParserTest, FastAndCompleteReadersAgree) {
    // The list mixes valid lines, lines that fail, and lines that are only one character away from
    // valid. Each is compared across both readers, so the error messages must match as well as the
    // rows.
    const char* lines[] = {
        R"({"big":12347586901234567168.0,"x":1234567890123456789012.5e-3,"y":-0.0})",
        R"({"u":18446744073709551615,"v":18446744073709551616,"w":-9223372036854775808})",
        R"({"d":1.7976931348623157e308,"e":1e400,"f":4.9e-324,"g":1e-400,"h":0.1})",
        R"({"s":"a\"b\\c\/\b\f\n\r\t\u0000\u001f","k\u00e9y":"\ud83d\ude00"})",
        R"({"lone":"\ud800"})",
        R"({"n":{"a":[1, 2.50, "x"]},"m":[]})",
        R"(  [ {"a" : 1 } , { "b" : [ true ] } ]  )",
        R"({"a":1}{"b":2})",
        R"({"a":1,})",
        R"({"a":tru})",
        R"({"a":nul})",
        R"({"a":-})",
        R"({"a":1.})",
        R"({"a":1e})",
        R"({"a":00})",
        R"([{"a":1},[]])",
        R"([{"$NEW_ROW$":1}])",
        R"({"a":"x)",
        "{\"a\":\"\x01\"}",
        "\"text\"",
        "null",
        "[1]",
        // Numbers at the edges of each kind, in plain lines (one object of ASCII scalars, read
        // without a parser) and, with an escape or a non-ASCII text beside them, in lines the
        // parser reads.
        R"({"a":999999999999999999,"b":-999999999999999999,"c":1000000000000000000})",
        R"({"a":9223372036854775807,"b":-9223372036854775808,"c":-9223372036854775809})",
        R"({"a":2147483647,"b":2147483648,"c":-2147483648,"d":-2147483649,"e":-0,"f":0})",
        R"({"a":1E5,"b":1e+5,"c":1e-5,"d":-0.0,"e":-0e0,"f":0.5E-3,"g":10e0})",
        R"({"a":2.2250738585072011e-308,"b":1.7976931348623158e308,"c":1.7976931348623159e308})",
        R"({"a":4.9e-324})", R"({"a":2.2250738585072011e-308})", R"({"a":1.7976931348623158e308})",
        R"({"a":2.4703282292062328e-324})", R"({"a":2.4703282292062327e-324})", R"({"a":-1e-400})",
        R"({"a":1.7976931348623159e308})", R"({"a":5e-324,"b":1e-320,"c":-0.0e-5,"d":0e999})",
        R"({"a":123456789012345678901234,"b":1.2345678901234567890123,"c":1.23456789012345678901234})",
        R"({"a":0.000000000000000000001,"b":12347586901234568000.0,"c":9007199254740993.0})",
        R"({"a":"\u0041","big":12347586901234568000.0,"x":1234567890123456789012.5e-3})",
        "{\"a\":\"caf\xC3\xA9\",\"big\":12347586901234568000.0,\"c\":1.23456789012345678901}",
        R"({"a":-01})", R"({"a":+1})", R"({"a":.5})", R"({"a":1.5.5})", R"({"a":1e5e5})",
        R"({"a":0x10})", R"({"a":1-2})", R"({"a":Infinity})", R"({"a":NaN})",
        // Blanks, empty names and texts, and near misses of the plain shape.
        "\t{ \"a\" : 1 , \"b\" : \"x\" , \"c\" : true , \"d\" : null }\r",
        "{\"a\":1}\r", "\r", "{\"a\":1}\f", "\v{\"a\":1}", "{\"a\":\"\x7F\"}",
        R"({ })", R"({"":1})", R"({"a":""})", R"({"a":"","":""})", R"({"$NEW_ROW$x":1})",
        R"({,})", R"({"a" 1})", R"({"a":1 "b":2})", R"({"a":1,,"b":2})", R"({"a"})",
        R"({"a":truex})", R"({"a":nulll})", R"({"a":fals})", R"({"a":True})", R"({"a":'x'})",
        R"({"a":1}})", R"({"a":"x"} x)", R"({"a":1]})", R"({"a":[1]})", R"({"a":{}})",
        "{\"a\":\"\t\"}", "{\"a\":\"x\"", "{\"a\":1", "{\"a\":", "{\"a", "{",
    };
    std::vector<std::string> all(std::begin(lines), std::end(lines));
    // These three lines hold NUL bytes, so they are built with explicit lengths; a literal alone
    // would stop at the NUL. For example, {"a":1} is 7 bytes, plus the NUL makes 8.
    all.push_back(std::string("{\"a\":1}\0", 8));
    all.push_back(std::string("{\"a\":\"x\0y\"}", 11));
    all.push_back(std::string("{\"a\0\":1}", 8));
    // Escapes, multi-byte characters, numbers and malformed bits at every place of the
    // 64-byte blocks simdjson's vector kernels work in.
    for (size_t pad = 0; pad < 130; ++pad) {
        const std::string p(pad, 'p');
        all.push_back(R"({")" + p +
                      R"(":"a\"b\\c\u00e9\ud83d\ude00","n":-12.5e-3,"t":true,"z":null})");
        all.push_back(R"({"a":")" + p +
                      "caf\xC3\xA9 \xF0\x9F\x98\x80\",\"i\":9223372036854775807}");
        all.push_back(R"([{"a":")" + p + R"("},{"b":123456789012}])");
        // "\xC3" followed by "(" is a lead byte with no valid continuation, so both readers must
        // reject it at every offset.
        all.push_back(R"({"a":")" + p + "\xC3\x28\"}"); // invalid UTF-8
        all.push_back(R"({"a":")" + p + R"(","b":1.})");
        all.push_back(R"({"a":")" + p + R"(" "b":1})");
        all.push_back(R"({")" + p + R"(":1.25,"b":")" + p + R"(","c":-7,"d":false})");
        // Control bytes, DEL, a lone continuation byte, 0xFF, an escape, a bare quote and a blank
        // each follow the padding inside a text.
        for (const char* odd : {"\x1F", "\x7F", "\x80", "\xFF", "\\n", "\"", " ", "\x01\x7F"})
            all.push_back(R"({"a":")" + p + odd + R"(x","b":1})");
    }
    // Decimals of every length up to 20 digits, the point anywhere, with and without an
    // exponent: around 2^53 and 10^22, where the exact short conversion ends.
    pt::test::XorShift64 next(0x2545F4914F6CDD1Du);
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 1 to 20 digits, and the first digit is never 0, so the integer part
        // never gets a leading zero.
        const int count = 1 + static_cast<int>(next() % 20);
        std::string digits = std::to_string(1 + next() % 9);
        while (static_cast<int>(digits.size()) < count) digits += char('0' + next() % 10);
        // Every fourth number is replaced by one within 2 of 2^53, that is, from 2^53-2 to 2^53+2.
        if (i % 4 == 0) digits = std::to_string((uint64_t{1} << 53) + next() % 5 - 2);
        std::string number = (next() & 1) ? "-" : "";
        // The point may fall at any place from 0 to the length. With digits "123", point 0 gives
        // "0.123", point 1 gives "1.23", and point 3 gives "123" with no point.
        const size_t point = next() % (digits.size() + 1);
        if (point == 0)
            number += "0." + digits;
        else
            number += digits.substr(0, point) + (point < digits.size() ? "." + digits.substr(point) : "");
        // One number in three gets an exponent from -30 to 30, written with e or E at random.
        if (next() % 3 == 0) number += (next() & 1 ? "e" : "E") + std::to_string(static_cast<int>(next() % 61) - 30);
        all.push_back(R"({"n":)" + number + "}");
    }
    auto fast = makeParser(Format::Jsonl);
    auto complete = makeJsonlReferenceParser();
    for (const std::string& line : all) {
        Packet a, b;
        std::string ea, eb;
        // The result, the error text and the described rows must all be equal.
        PacketParser::Result ra = fast->parse(line, a, ea);
        EXPECT_EQ(ra, complete->parse(line, b, eb)) << line;
        EXPECT_EQ(ea, eb) << line;
        EXPECT_EQ(describe(a), describe(b)) << line;
    }
}

// The header's blanks and quotes are dropped, so the columns are name, temp, id and note. In data,
// a quoted "1" stays text, an unquoted 3 with blanks becomes an integer, an empty field becomes
// null, and 1x stays text.
TEST(CsvParserTest, HeaderAndTypedFields) {
    runCases(
        Format::Csv, {"name, temp ,\"id\",note"},
        {
            {"probe,21.5,7,hello", R::Packet,
             "[name:8=\"probe\" temp:5=21.5 id:3=7 note:8=\"hello\"]"},
            {"\"a,b\",\"1\", 3 ,", R::Packet, "[name:8=\"a,b\" temp:8=\"1\" id:3=3 note:1=null]"},
            {"\"say \"\"hi\"\"\",1e3,99999999999,1x", R::Packet,
             "[name:8=\"say \\\"hi\\\"\" temp:5=1000.0 id:20=99999999999 note:8=\"1x\"]"},
            {"", R::Skip, ""},
            {"a,b,c", R::Error, "expected 4 fields, found 3"},
            {"a,b,c,d,e", R::Error, "expected 4 fields, found 5"},
            {"\"open,1,2,3", R::Error, "unterminated quoted field at column 1"},
            {"a\"b,1,2,3", R::Error, "quote inside an unquoted field at column 2"},
            {"\"a\"x,1,2,3", R::Error, "unexpected text after the quoted field"},
            {"\xC3,1,2,3", R::Error, "invalid UTF-8 at column 1"},
        });
}

// After a bad header the parser still waits for one: "a,,b" and "a,$NEW_ROW$" both fail, "x" is
// then taken as the header (Skip), and "1" is the first data row.
TEST(CsvParserTest, BadHeadersAreReportedAndTheNextLineIsTried) {
    auto parser = makeParser(Format::Csv);
    Packet p;
    std::string error;
    EXPECT_EQ(parser->parse("a,,b", p, error), R::Error);
    EXPECT_NE(error.find("column 2 of the header has no name"), std::string::npos);
    EXPECT_EQ(parser->parse("a,$NEW_ROW$", p, error), R::Error);
    EXPECT_EQ(parser->parse("x", p, error), R::Skip);
    ASSERT_EQ(parser->parse("1", p, error), R::Packet);
    EXPECT_EQ(describe(p), "[x:3=1]");
}

// Every line, including an empty one, becomes a single DATA text field; only invalid UTF-8 is an
// error.
TEST(RawParserTest, EachLineIsData) {
    runCases(Format::Raw, {},
             {
                 {"t=21.5 h=40", R::Packet, "[DATA:8=\"t=21.5 h=40\"]"},
                 {"", R::Packet, "[DATA:8=\"\"]"},
                 {"ok\x80", R::Error, "invalid UTF-8 at column 3"},
             });
}

// Every row of every parsed line goes to the one writer, so header and name state carry from line
// to line. Warnings are only collected when a vector is given.
std::string writeAll(Format f, std::initializer_list<const char*> jsonLines,
                     std::vector<std::string>* warnings = nullptr) {
    auto parser = makeParser(Format::Jsonl);
    auto writer = makeWriter(f, [&](const std::string& w) {
        if (warnings) warnings->push_back(w);
    });
    std::string out, error;
    Packet p;
    // The view is refilled by viewRow for each row instead of being built anew.
    std::vector<FieldView> view;
    for (const char* line : jsonLines) {
        EXPECT_EQ(parser->parse(line, p, error), R::Packet) << line << error;
        for (const Row& r : p) {
            viewRow(r, view);
            writer->write(view, out);
        }
    }
    return out;
}

TEST(WriterTest, JsonlRoundTripsItsOwnOutput) {
    // The writer has to give back exactly the same bytes, including 2.0 kept as a Double, escapes,
    // a repeated name and an empty object.
    const char* lines[] = {
        R"({"a":1,"b":-2147483649,"c":1.5,"d":"x\"y\n","e":false,"f":null,"g":2.0})",
        R"({"k":1,"k":"two","esc":"\u0001\t"})",
        R"({})",
    };
    for (const char* line : lines)
        EXPECT_EQ(writeAll(Format::Jsonl, {line}), std::string(line) + "\n");
}

// The jsonl writer writes every kind of value as appendJsonValue does, whatever the name's
// length, on the first row (names made) and the next ones (names kept).
TEST(WriterTest, JsonlValuesAsAppendJsonValueWritesThem) {
    // Each value starts from a zeroed PtValue, so the bytes a setter does not write are always
    // zero.
    std::vector<PtValue> values;
    auto add = [&](auto set) {
        PtValue v;
        std::memset(&v, 0, sizeof v);
        set(v);
        values.push_back(v);
    };
    for (int32_t i : {0, -1, 7, 123456789, INT32_MIN, INT32_MAX})
        add([&](PtValue& v) { pt_value_set_int(&v, i); });
    for (double d : {0.0, -0.0, 0.1, -985.4, 23.18, 1e5, 99999.0, 1e300, 1.0 / 3, 4503599627370495.5,
                     0x1p52, std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::nan("")})
        add([&](PtValue& v) { pt_value_set_double(&v, d); });
    // Booleans held as 0, -1, 1 and 2 must all be written exactly as appendJsonValue writes them.
    for (int16_t b : {0, -1, 1, 2})
        add([&](PtValue& v) {
            v.vt = PT_VAR_BOOLEAN;
            v.u.boolean = b;
        });
    add([](PtValue& v) { v.vt = PT_VAR_NULL; });
    add([](PtValue& v) { v.vt = PT_VAR_EMPTY; });
    add([](PtValue& v) { pt_value_set_int64(&v, -9007199254740993); });
    add([](PtValue& v) {
        v.vt = PT_VAR_SMALLINT;
        v.u.i16 = -12;
    });
    // The name lengths fall on both sides of 64, plus one of 300.
    for (const std::string& name : {std::string("n"), std::string(63, 'm'), std::string(64, 'l'),
                                     std::string(65, 'k'), std::string(300, 'j')}) {
        std::vector<FieldView> row;
        std::string one = "{";
        for (size_t i = 0; i < values.size(); ++i) {
            row.push_back(FieldView{name, &values[i]});
            if (i) one += ",";
            appendJsonString(name, one);
            one += ":";
            appendJsonValue(values[i], one);
        }
        one += "}\n";
        auto writer = makeWriter(Format::Jsonl);
        std::string out;
        writer->write(row, out);
        writer->write(row, out);
        // The expected text is the same line twice, once from the first write and once from the
        // second.
        EXPECT_EQ(out, one + one) << name.size();
    }
}

// One writer over rows whose names change, grow and shrink at each place.
TEST(WriterTest, JsonlNamesFollowEveryRow) {
    const char* lines[] = {
        R"({"":7,"":8})",
        R"({"a":1,"b":2})",
        R"({"a":1,"c":3})",
        R"({"ab":1,"ba":2,"x\"y":3})",
        R"({"ba":1,"ab":2,"x\"y":3})",
        R"({})",
        R"({"a":1})",
        R"({"k\u00e9":1,"b":2,"c":3,"d":4})",
    };
    std::string expected;
    for (const char* line : lines) expected += std::string(line) + "\n";
    auto writer = makeWriter(Format::Jsonl);
    auto parser = makeParser(Format::Jsonl);
    std::string out, error;
    Packet p;
    std::vector<FieldView> view;
    for (const char* line : lines) {
        ASSERT_EQ(parser->parse(line, p, error), R::Packet) << line;
        viewRow(p[0], view);
        writer->write(view, out);
    }
    // The escaped name reads back the same; the writer writes it in its own form.
    EXPECT_EQ(out, std::string(expected).replace(expected.find("k\\u00e9"), 7, "k\xC3\xA9"));
    // Rows wider than the places kept are written whole too.
    Row wide;
    // 300 fields, n0 to n299, are written by the same writer that already holds the names of the
    // earlier rows.
    std::string line = "{";
    for (int i = 0; i < 300; ++i) {
        wide.push_back({"n" + std::to_string(i), Value::integer(i)});
        line += (i ? ",\"n" : "\"n") + std::to_string(i) + "\":" + std::to_string(i);
    }
    // Only the wide row's output is compared.
    out.clear();
    viewRow(wide, view);
    writer->write(view, out);
    EXPECT_EQ(out, line + "}\n");
}

TEST(WriterTest, CsvHeaderQuotingAndColumnsByName) {
    std::vector<std::string> warnings;
    std::string out = writeAll(Format::Csv,
                               {R"({"name":"a,b","n":1,"s":"12","e":"","x":null})",
                                R"({"N":2,"name":"plain","extra":true,"extra":false})",
                                R"({"name":" pad ","n":1.5,"s":"say \"hi\"","e":"-","x":3})"},
                               &warnings);
    // The header comes from the first row. Later rows fill columns by name, and N fills column n.
    // A quoted "12" and "" keep text apart from numbers and null, while null writes an empty
    // field.
    EXPECT_EQ(out, "name,n,s,e,x\n"
                   "\"a,b\",1,\"12\",\"\",\n"
                   "plain,2,,,\n"
                   "\" pad \",1.5,\"say \"\"hi\"\"\",-,3\n");
    // The unknown name extra appears twice in its row but gives only one warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"extra\""), std::string::npos);
}

TEST(WriterTest, CsvOutputReadsBackWithTheSameTypes) {
    std::string out = writeAll(Format::Csv, {R"({"s":"007","i":7,"d":7.5,"t":"x y","z":null})"});
    auto parser = makeParser(Format::Csv);
    Packet p;
    std::string error;
    size_t nl = out.find('\n');
    // The header line reads as Skip; the data line is passed without its trailing newline, hence
    // the length out.size() - nl - 2.
    ASSERT_EQ(parser->parse(std::string_view(out).substr(0, nl), p, error), R::Skip);
    ASSERT_EQ(parser->parse(std::string_view(out).substr(nl + 1, out.size() - nl - 2), p, error),
              R::Packet);
    EXPECT_EQ(describe(p), "[s:8=\"007\" i:3=7 d:5=7.5 t:8=\"x y\" z:1=null]");
}

TEST(WriterTest, RawWritesDataOrAllValues) {
    // A data field is written alone, with \r and \n each turned into a blank, so "line\r\none"
    // becomes "line  one". Without one, all values are joined by tabs and null writes nothing.
    EXPECT_EQ(writeAll(Format::Raw, {R"({"x":1,"data":"line\r\none"})"}), "line  one\n");
    EXPECT_EQ(writeAll(Format::Raw, {R"({"t":21.5,"u":"C","n":null})"}), "21.5\tC\t\n");
}

TEST(WriterTest, EventLines) {
    Row row;
    row.push_back(Field{"EVENT-GLOBAL", Value::boolean(true)});
    row.push_back(Field{"EVENT-TYPE", Value::text("OVERHEAT")});
    row.push_back(Field{"temp", Value::dbl(99.5)});
    row.push_back(Field{"who", Value::text("probe \"1\"")});
    std::vector<FieldView> view;
    viewRow(row, view);
    std::string out;
    // EVENT-TYPE's text becomes "event" and EVENT-GLOBAL becomes "global", and both come first;
    // the other fields follow under their own names.
    appendEventLine(view, out);
    EXPECT_EQ(out, R"({"event":"OVERHEAT","global":true,"temp":99.5,"who":"probe \"1\""})"
                   "\n");
}

// Kind 0 stands for no value returned. 1e400 is beyond the double range and gives none, while
// 99999999999999999999 is beyond the 64-bit integers and becomes a Double.
TEST(NumberFromTextTest, FollowsJsonSyntax) {
    struct Case {
        const char* text;
        int kind; // 0: not a number (also a number outside the double range: kept as text)
    } cases[] = {{"0", 3},     {"-12", 3},  {"2147483648", 20}, {"1.5", 5},
                 {"1e400", 0}, {"01", 0},   {"1.", 0},          {".5", 0},
                 {"+1", 0},    {"1e", 0},   {"--1", 0},         {"99999999999999999999", 5},
                 {"", 0},      {"0x10", 0}, {"inf", 0},         {"-0.0", 5}};
    for (const Case& c : cases) {
        auto v = numberFromText(c.text);
        EXPECT_EQ(v ? v->raw().vt : 0, c.kind) << c.text;
    }
}

} // namespace
} // namespace pt::host
