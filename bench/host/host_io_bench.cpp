// Host-side costs per row: reading and parsing input lines, writing rows, and the whole loop
// (lines in, pass-through, lines out) without a plug-in. Rows have ten items of mixed kinds.
#include "Formats.h"
#include "LineReader.h"
#include "PluginHost.h"
#include "Runner.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace pt::host;

// Ten fields of string, integer, float and boolean kinds; only seq varies, so the 1000 lines built
// from this differ in text and length.
std::string jsonLine(int i) {
    return "{\"station\":\"north\",\"seq\":" + std::to_string(i) +
           ",\"temp_c\":21.5,\"hum\":40,\"wind_kmh\":12,\"pressure\":1013.25,\"ok\":true,"
           "\"note\":\"steady\",\"lat\":52.52,\"lon\":13.405}";
}

// The same ten values in the order of kCsvHeader, with the boolean written as 1.
std::string csvLine(int i) {
    return "north," + std::to_string(i) + ",21.5,40,12,1013.25,1,steady,52.52,13.405";
}

const char* kCsvHeader = "station,seq,temp_c,hum,wind_kmh,pressure,ok,note,lat,lon";

// The fast reader against the complete one that unusual lines fall back to.
void BM_ParseJsonl(benchmark::State& state, bool fast) {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) lines.push_back(jsonLine(i));
    auto parser = fast ? makeParser(Format::Jsonl) : makeJsonlReferenceParser();
    Packet p;
    std::string error;
    // i cycles through the 1000 prepared lines; p and error are reused, so each iteration measures
    // one parse without building a new packet.
    size_t i = 0;
    for (auto _ : state) {
        parser->parse(lines[i++ % lines.size()], p, error);
        benchmark::DoNotOptimize(p.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ParseJsonl, fast, true);

// Straight into a boundary list, as a run does: items are reused from line to line.
void BM_ParseJsonlIntoList(benchmark::State& state, bool fast) {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) lines.push_back(jsonLine(i));
    auto parser = fast ? makeParser(Format::Jsonl) : makeJsonlReferenceParser();
    ListPacket packet(std::make_shared<ItemNames>());
    std::string error;
    size_t i = 0;
    for (auto _ : state) {
        parser->read(lines[i++ % lines.size()], packet, error);
        // end() is called after every read, so each timed step covers one complete line.
        packet.end();
        benchmark::DoNotOptimize(packet.list());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ParseJsonlIntoList, fast, true);
BENCHMARK_CAPTURE(BM_ParseJsonlIntoList, complete, false);
BENCHMARK_CAPTURE(BM_ParseJsonl, complete, false);

void BM_ParseCsv(benchmark::State& state) {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) lines.push_back(csvLine(i));
    auto parser = makeParser(Format::Csv);
    Packet p;
    std::string error;
    // The header goes through the parser once, outside the timed loop, so every timed line is a
    // data row.
    parser->parse(kCsvHeader, p, error);
    size_t i = 0;
    for (auto _ : state) {
        parser->parse(lines[i++ % lines.size()], p, error);
        benchmark::DoNotOptimize(p.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseCsv);

void BM_Write(benchmark::State& state, Format f) {
    auto parser = makeParser(Format::Jsonl);
    Packet p;
    std::string error;
    // The row is parsed once from JSONL and viewed as fields; the timed loop runs only the writer,
    // so the csv and jsonl cases write the same fields.
    parser->parse(jsonLine(7), p, error);
    std::vector<FieldView> view;
    viewRow(p[0], view);
    auto writer = makeWriter(f);
    std::string out;
    for (auto _ : state) {
        // Cleared each time so out holds a single row instead of accumulating all of them.
        out.clear();
        writer->write(view, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_Write, jsonl, Format::Jsonl);
BENCHMARK_CAPTURE(BM_Write, csv, Format::Csv);

// A ByteSource over a string held by reference, so the string must outlive the source. read copies
// min(n, remaining) bytes: with 10 bytes, pos 8 and n 4 it returns 2, then 0 marks the end.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(const std::string& text) : text_(text) { name_ = "memory"; }
    size_t read(char* buf, size_t n) override {
        size_t k = std::min(n, text_.size() - pos_);
        std::memcpy(buf, text_.data() + pos_, k);
        pos_ += k;
        return k;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
};

// 100,000 rows per iteration through the whole run loop into /dev/null.
void BM_RunLoopJsonl(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += jsonLine(i) + "\n";
    // The descriptor and sink are opened once and reused by every iteration.
    int fd = open("/dev/null", O_WRONLY);
    ByteSink sink(fd, "/dev/null", true);
    for (auto _ : state) {
        // Source, reader, parser, writer and processor are rebuilt each iteration, so their set-up
        // is timed too and the source always starts at offset 0.
        MemorySource src(text);
        LineReader reader(src, 1 << 20);
        auto parser = makeParser(Format::Jsonl);
        auto writer = makeWriter(Format::Jsonl);
        PassThroughProcessor pass;
        Runner runner(reader, *parser, pass, *writer, sink, Console::err(), "memory",
                      RunSettings{});
        runner.run();
    }
    // Items are rows: 100000 per iteration.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RunLoopJsonl)->Unit(benchmark::kMillisecond);

} // namespace
