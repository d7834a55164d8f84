#include "WriteStage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace pt::host {
namespace {

std::string readFile(const char* path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Value byteText(std::string_view s) {
    Value v;
    pt_value_set_str(&v.raw(), s.data(), static_cast<uint32_t>(s.size()));
    return v;
}

Value arrayOf(std::initializer_list<int> items) {
    PtArrayBound b{0, static_cast<int32_t>(items.size())};
    PtArray* a = pt_array_new(PT_VAR_VARIANT, 1, &b);
    int i = 0;
    for (int x : items) pt_value_set_int(&a->items[i++], x);
    Value v;
    v.raw().vt = PT_VAR_VARIANT | PT_VAR_ARRAY;
    v.raw().u.arr = a;
    return v;
}

// Rows of every value kind, with names and texts around the lengths where the copy changes
// its way (0 to 3, 4 to 7, 8 to 16, longer).
std::vector<Row> sampleRows() {
    std::vector<Row> rows;
    const size_t lengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 40};
    for (size_t n : lengths) {
        Row r;
        std::string name(n, 'n');
        for (size_t i = 0; i < n; ++i) name[i] = static_cast<char>('a' + (i * 7 + n) % 26);
        r.push_back({name, Value::text(std::string(n, 'x') + "\"q\\")});
        r.push_back(
            {name + "w", Value::text(std::string(n / 2, 'y') + "caf\xC3\xA9 \xF0\x9F\x98\x80")});
        r.push_back({"b" + name, byteText(std::string(n, 'z'))});
        r.push_back({"i", Value::integer(-static_cast<int32_t>(n) * 1000003)});
        r.push_back({"l", Value::int64(int64_t(1) << (20 + n))});
        r.push_back({"d", Value::dbl(n / 8.0 + 0.1)});
        r.push_back({"f", Value::boolean(n % 2 == 0)});
        r.push_back({"z", Value::null()});
        r.push_back({"e", Value()});
        rows.push_back(std::move(r));
    }
    Row dated;
    Value date = Value::dbl(45000.5);
    date.raw().vt = PT_VAR_DATE;
    dated.push_back({"when", std::move(date)});
    dated.push_back({"empty", Value::text("")});
    Value noText;
    noText.raw().vt = PT_VAR_OLESTR; // a text value without a text
    dated.push_back({"none", std::move(noText)});
    rows.push_back(std::move(dated));
    rows.push_back(Row{}); // an empty row
    Row wide; // far more than the block's first memory: it grows in the middle of the row
    for (int i = 0; i < 300; ++i)
        wide.push_back({"field" + std::to_string(i), Value::text(std::string(50 + i, 'w'))});
    rows.push_back(std::move(wide));
    return rows;
}

TEST(WriteStageTest, RowsReadBackAsTheyWereWritten) {
    std::vector<Row> rows = sampleRows();
    for (Format f : {Format::Jsonl, Format::Csv, Format::Raw}) {
        auto direct = makeWriter(f), decoded = makeWriter(f);
        std::string expected, got;
        RowBlock block;
        std::vector<FieldView> view;
        for (const Row& r : rows) {
            viewRow(r, view);
            direct->write(view, expected);
            ASSERT_TRUE(WriteStage::encode(view, block));
            // A formatted row between the encoded ones keeps its place.
            WriteStage::encodeFormatted("-- formatted --\n", block);
            expected += "-- formatted --\n";
        }
        std::vector<FieldView> decodedView;
        size_t rowsSeen = 0;
        WriteStage::decode(
            block, decodedView,
            [&](std::span<const FieldView> fields) {
                for (const FieldView& fv : fields)
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(fv.value) % alignof(PtValue), 0u);
                decoded->write(fields, got);
                ++rowsSeen;
            },
            [&](std::string_view text) { got += text; });
        EXPECT_EQ(rowsSeen, rows.size());
        EXPECT_EQ(got, expected) << formatName(f);
    }
}

TEST(WriteStageTest, AnArrayIsNotCopiedAsBytes) {
    Row r;
    r.push_back({"a", Value::integer(1)});
    r.push_back({"list", arrayOf({1, 2, 3})});
    std::vector<FieldView> view;
    viewRow(r, view);
    RowBlock block;
    EXPECT_FALSE(WriteStage::encode(view, block));
    EXPECT_EQ(block.size(), 0u);
}

class TempFile {
public:
    TempFile() { fd = mkstemp(path); }
    ~TempFile() { unlink(path); }
    char path[32] = "/tmp/pipetask-stage-XXXXXX";
    int fd;
};

// Many rows through the thread, an array row among them (formatted on the calling thread
// once the rows before it are written), waiting flushes in between: the file holds every
// row in order, and a waiting flush returns only once the rows are in the file.
TEST(WriteStageTest, WritesEveryRowInOrder) {
    TempFile tmp;
    ByteSink sink(tmp.fd, tmp.path, true);
    auto writer = makeWriter(Format::Jsonl);
    std::string expected;
    {
        WriteStage stage(*writer, sink, true);
        std::vector<FieldView> view;
        for (int i = 0; i < 60000; ++i) {
            Row r;
            r.push_back({"n", Value::integer(i)});
            r.push_back({"t", Value::text("row " + std::to_string(i))});
            if (i % 9999 == 0) r.push_back({"list", arrayOf({i, i + 1})});
            viewRow(r, view);
            writer->write(view, expected);
            stage.row(view);
            if (i == 30000) {
                stage.flush(true);
                EXPECT_EQ(readFile(tmp.path), expected);
            }
        }
        stage.finish();
        EXPECT_GE(stage.writeSeconds(), 0.0);
    }
    EXPECT_EQ(readFile(tmp.path), expected);
}

// A write that fails on the writing thread reaches the caller, as a broken pipe.
TEST(WriteStageTest, AFailedWriteReachesTheCaller) {
    auto old = std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    ByteSink sink(fds[1], "pipe", true);
    auto writer = makeWriter(Format::Jsonl);
    WriteStage stage(*writer, sink, false);
    Row r;
    r.push_back({"t", Value::text(std::string(1000, 'x'))});
    std::vector<FieldView> view;
    viewRow(r, view);
    bool thrown = false;
    try {
        for (int i = 0; i < 100000; ++i) stage.row(view); // 100 MB: more than blocks can hold
        stage.finish();
    } catch (const BrokenPipe&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    // And again for every later row and flush, never anything else.
    EXPECT_THROW(stage.row(view), BrokenPipe);
    EXPECT_THROW(stage.flush(true), BrokenPipe);
    std::signal(SIGPIPE, old);
}

} // namespace
} // namespace pt::host
