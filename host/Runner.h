// The run loop: lines from a source, parsed into packets, through a packet processor (the
// plug-in), rows out in the output format. Malformed lines are reported and skipped.
#pragma once

#include "Console.h"
#include "Formats.h"
#include "LineReader.h"
#include "Sources.h"

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace pt::host {

class RowSink {
public:
    virtual void row(std::span<const FieldView> fields) = 0;

protected:
    ~RowSink() = default;
};

// A packet of host rows, for processors that take their input as such.
class HostPacket final : public PacketBuilder {
public:
    void clear() override { rows_.clear(); }
    void beginRow() override { rows_.beginRow(); }
    void add(std::string_view name, PtValue value) override { rows_.add(name, value); }
    size_t rows() const override { return rows_.rows(); }
    Packet packet;

private:
    PacketRows rows_{packet};
};

class PacketProcessor {
public:
    virtual ~PacketProcessor() = default;
    // Runs one packet; every output row reaches `sink` before this returns. The answer is the
    // plug-in's result code (0 processed, -3 failed, -4 the script does not compile, -1
    // refused).
    virtual int process(Packet& packet, RowSink& sink) = 0;
    // A packet in the form this processor takes it in, for readers to build in place; it may
    // be built on another thread than the one that runs it, one packet at a time.
    virtual std::unique_ptr<PacketBuilder> newPacket() { return std::make_unique<HostPacket>(); }
    // Runs a packet made by newPacket() and filled by a reader.
    virtual int processBuilt(PacketBuilder& packet, RowSink& sink) {
        return process(static_cast<HostPacket&>(packet).packet, sink);
    }
    // Of the time spent in process(), the part spent inside the plug-in's own calls (the
    // rest is the host turning packets into lists and lists into rows).
    virtual double callSeconds() const { return 0; }
    // The input position of the packet in hand ("FILE:LINE"), for the diagnostics that the
    // processor reports while it runs a packet; set by the run loop.
    std::function<std::string()> position;
};

// Hands every row on unchanged; for measuring the host alone and for tests.
class PassThroughProcessor final : public PacketProcessor {
public:
    int process(Packet& packet, RowSink& sink) override;

private:
    std::vector<FieldView> view_;
};

struct RunStats {
    uint64_t lines = 0, packets = 0, rowsIn = 0, rowsOut = 0;
    uint64_t malformed = 0;     // input lines reported and skipped
    uint64_t failedPackets = 0; // packets the plug-in answered with an error
    uint64_t bytesIn = 0;
    // Wall time: reading and parsing input, turning packets into lists and back (convert),
    // inside the plug-in's calls (plugin), writing output.
    double readSeconds = 0, convertSeconds = 0, pluginSeconds = 0, writeSeconds = 0;
    double totalSeconds = 0;
    RunStats& operator+=(const RunStats& o);
};

enum class RunEnd { Done, CompileFailed, Refused };

struct RunSettings {
    // Draw a progress bar on standard error (a terminal) for sources of known size.
    bool progress = false;
    // Read and parse input on a thread of its own while this one runs packets and writes rows
    // (for byte sources on a machine with two cores or more; see overlapUseful()).
    bool overlap = false;
    // Divide the time between reading, converting and writing (two clock readings per row
    // and packet); without it only the total and the plug-in's time are measured.
    bool timing = true;
};

// Whether a second thread can run beside this one: at least two cores are ours.
bool overlapUseful();

class Runner {
public:
    Runner(LineInput& reader, PacketParser& parser, PacketProcessor& processor, RowWriter& writer,
           ByteSink& out, Console& console, std::string sourceName, RunSettings settings);
    // Throws IoError when reading input or writing output fails.
    RunEnd run();
    const RunStats& stats() const { return stats_; }
    // The last result code of the processor when run() did not end with Done.
    int lastResult() const { return lastResult_; }
    void setSizeHint(int64_t bytes) { sizeHint_ = bytes; }

private:
    class Sink;
    struct Entry;
    struct Batch;
    // Reads one line into *cur (an entry when the line needs acting on); false at the end.
    // `cur` is read after the line: the reader's hook may hand over the batch and take the next.
    bool readLine(Batch* const& cur);
    // Acts on one entry; false when the run ends here.
    bool runEntry(Entry& e, Sink& sink);
    void runInline(Sink& sink);
    void runOverlapped(Sink& sink);
    void report(uint64_t line, const std::string& reason);
    void drawProgress(double elapsed);

    LineInput& reader_;
    PacketParser& parser_;
    PacketProcessor& processor_;
    RowWriter& writer_;
    ByteSink& out_;
    Console& console_;
    std::string sourceName_;
    RunSettings settings_;
    RunStats stats_;
    int lastResult_ = 0;
    int64_t sizeHint_ = -1;
    double lastDraw_ = 0;
    // State of run(), on the thread that runs packets.
    std::chrono::steady_clock::time_point start_;
    RunEnd end_ = RunEnd::Done;
    uint64_t line_ = 0;      // the input line of the packet in hand
    uint64_t bytesSeen_ = 0; // input bytes read so far, as far as this thread knows
    double processSeconds_ = 0, readSeconds_ = 0;
};

// The --stats summary, a few lines of text.
std::string formatStats(const RunStats& s);

// The statistics with the host's counters of events and log lines as one JSON object.
struct LogCounts {
    uint64_t events = 0, errorLines = 0, warningLines = 0;
};
std::string formatStatsJson(const RunStats& s, const LogCounts& c);

} // namespace pt::host
