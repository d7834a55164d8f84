#include "Runner.h"

#include "Signals.h"
#include "WriteStage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sched.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace pt::host {

using Clock = std::chrono::steady_clock;

static double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

int PassThroughProcessor::process(Packet& packet, RowSink& sink) {
    for (const Row& row : packet) {
        viewRow(row, view_);
        sink.row(view_);
    }
    return 0;
}

// Collects written rows into one buffer that goes out in large blocks, and keeps the time
// spent writing apart from the processor's. With a write stage, rows are only copied here
// and formatted and written on the stage's thread.
class Runner::Sink final : public RowSink {
public:
    Sink(Runner& r, WriteStage* stage) : r_(r), stage_(stage) {
        if (!stage_) buf_.reserve(kBlock + 4096);
    }
    void row(std::span<const FieldView> fields) override {
        if (stage_) {
            stage_->row(fields);
        } else if (!r_.settings_.timing) {
            r_.writer_.write(fields, buf_);
        } else {
            auto t = Clock::now();
            r_.writer_.write(fields, buf_);
            writeSeconds += since(t);
        }
        ++r_.stats_.rowsOut;
        if (buf_.size() >= kBlock) flush();
    }
    // Writes out what the rows so far made; `wait`: also when a stage writes them, return
    // only once they are out.
    void flush(bool wait = true) {
        if (stage_) {
            stage_->flush(wait);
            return;
        }
        if (buf_.empty()) return;
        auto t = Clock::now();
        struct Clear {
            std::string& b;
            ~Clear() { b.clear(); }
        } clear{buf_};
        r_.out_.write(buf_);
        r_.out_.flush();
        writeSeconds += since(t);
    }
    double writeSeconds = 0;

private:
    static constexpr size_t kBlock = 256 * 1024;
    Runner& r_;
    WriteStage* stage_;
    std::string buf_;
};

RunStats& RunStats::operator+=(const RunStats& o) {
    lines += o.lines;
    packets += o.packets;
    rowsIn += o.rowsIn;
    rowsOut += o.rowsOut;
    malformed += o.malformed;
    failedPackets += o.failedPackets;
    bytesIn += o.bytesIn;
    readSeconds += o.readSeconds;
    convertSeconds += o.convertSeconds;
    pluginSeconds += o.pluginSeconds;
    writeSeconds += o.writeSeconds;
    totalSeconds += o.totalSeconds;
    return *this;
}

Runner::Runner(LineInput& reader, PacketParser& parser, PacketProcessor& processor,
               RowWriter& writer, ByteSink& out, Console& console, std::string sourceName,
               RunSettings settings)
    : reader_(reader), parser_(parser), processor_(processor), writer_(writer), out_(out),
      console_(console), sourceName_(std::move(sourceName)), settings_(settings) {}

void Runner::report(uint64_t line, const std::string& reason) {
    ++stats_.malformed;
    console_.note(reader_.position(sourceName_, line), "skipped: " + reason);
}

void Runner::drawProgress(double elapsed) {
    if (elapsed - lastDraw_ < 0.1) return;
    lastDraw_ = elapsed;
    double frac = sizeHint_ > 0 ? static_cast<double>(bytesSeen_) / sizeHint_ : 0;
    if (frac > 1) frac = 1;
    constexpr int kWidth = 30;
    int filled = static_cast<int>(frac * kWidth);
    std::string bar = "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "]";
    char text[160];
    std::snprintf(text, sizeof text, "%s %3d%%  %.1f/%.1f MB  %llu rows  %.0f rows/s", bar.c_str(),
                  static_cast<int>(frac * 100), bytesSeen_ / 1e6, sizeHint_ / 1e6,
                  static_cast<unsigned long long>(stats_.rowsIn),
                  elapsed > 0 ? stats_.rowsIn / elapsed : 0.0);
    console_.progress(text);
}

// What the reading side hands the running side: the outcome of each input line that needs
// acting on, in input order. Entries and their packets are kept and reused.
struct Runner::Entry {
    enum class Kind { Packet, Malformed, CutOff } kind = Kind::Packet;
    uint64_t line = 0;
    std::unique_ptr<PacketBuilder> packet;
    std::string reason; // Malformed
};

struct Runner::Batch {
    std::vector<Entry> entries;
    size_t used = 0;      // entries filled
    size_t lineBytes = 0; // bytes of the packets' lines
    uint64_t lastLine = 0, bytesRead = 0;
    double readSeconds = 0;
    bool end = false;
    std::exception_ptr error; // thrown by the reading side after the entries
};

// A batch is handed over when the reader is about to read (it may block: a slow stream sees
// its rows at once), or when it holds this many packets or line bytes. With kBatches batches
// in all, the read-ahead, and so the memory, is bounded whatever the input.
static constexpr size_t kBatchEntries = 1024;
static constexpr size_t kBatchBytes = 256 * 1024;
static constexpr int kBatches = 4;

bool Runner::readLine(Batch* const& cur) {
    std::string_view line;
    LineReader::Status st = reader_.next(line);
    if (st == LineReader::Status::End) return false;
    Batch& b = *cur; // read after next(): a read may have handed over the batch before
    b.lastLine = reader_.lineNumber();
    if (b.used == b.entries.size()) b.entries.emplace_back();
    Entry& e = b.entries[b.used];
    e.line = b.lastLine;
    if (st == LineReader::Status::TooLong) {
        e.kind = Entry::Kind::Malformed;
        e.reason = "the line is longer than the limit";
    } else if (st == LineReader::Status::CutOff) {
        e.kind = Entry::Kind::CutOff;
    } else {
        if (!e.packet) e.packet = processor_.newPacket();
        PacketParser::Result pr = parser_.read(line, *e.packet, e.reason);
        if (pr == PacketParser::Result::Skip) return true;
        if (pr == PacketParser::Result::Packet) e.packet->end();
        e.kind = pr == PacketParser::Result::Error ? Entry::Kind::Malformed : Entry::Kind::Packet;
        b.lineBytes += line.size();
    }
    ++b.used;
    return true;
}

bool Runner::runEntry(Entry& e, Sink& sink) {
    line_ = e.line;
    if (e.kind == Entry::Kind::Malformed) {
        report(e.line, e.reason);
        return true;
    }
    if (e.kind == Entry::Kind::CutOff) {
        // A line cut off by a stop request is no fault of the source.
        if (!stopRequested()) report(e.line, "the input ended in the middle of the line");
        return true;
    }
    ++stats_.packets;
    stats_.rowsIn += e.packet->rows();
    Clock::time_point t;
    if (settings_.timing) t = Clock::now();
    double writtenBefore = sink.writeSeconds;
    int result = processor_.processBuilt(*e.packet, sink);
    if (out_.groupsPackets()) {
        sink.flush();
        out_.endPacket();
    }
    if (settings_.timing) processSeconds_ += since(t) - (sink.writeSeconds - writtenBefore);
    if (result == -4 || result == -1) {
        lastResult_ = result;
        end_ = result == -4 ? RunEnd::CompileFailed : RunEnd::Refused;
        return false;
    }
    if (result != 0) {
        lastResult_ = result;
        ++stats_.failedPackets;
    }
    if (settings_.progress && (stats_.packets & 1023) == 0) drawProgress(since(start_));
    return !stopRequested(); // the packet in hand is done; the rest stays unread
}

void Runner::runInline(Sink& sink) {
    reader_.setBeforeRead([&sink] { sink.flush(); });
    Batch b;
    Batch* const cur = &b;
    for (;;) {
        b.used = 0;
        try {
            if (!readLine(cur)) break;
        } catch (const IoError&) {
            sink.flush(); // the rows of the lines read before the failure are not lost
            throw;
        }
        stats_.lines = b.lastLine;
        bytesSeen_ = reader_.bytesRead();
        if (b.used && !runEntry(b.entries[0], sink)) break;
    }
}

namespace {
struct Cancelled {};
} // namespace

// The reading thread fills batches from the free list and queues them; this thread runs them
// in order and gives them back. Either side stops the other: the reader queues its end or its
// exception, this thread sets `cancel` (and wakes a blocked read) when it stops early.
void Runner::runOverlapped(Sink& sink) {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Batch*> full;
    std::vector<Batch*> free;
    std::vector<Batch> batches(kBatches);
    for (Batch& b : batches) free.push_back(&b);
    std::atomic<bool> cancel{false};
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());

    auto takeFree = [&]() -> Batch* {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return cancel || !free.empty(); });
        if (cancel) throw Cancelled{};
        Batch* b = free.back();
        free.pop_back();
        b->used = 0;
        b->lineBytes = 0;
        b->readSeconds = 0;
        return b;
    };
    auto publish = [&](Batch* b) {
        b->bytesRead = reader_.bytesRead();
        std::lock_guard<std::mutex> lock(mu);
        full.push_back(b);
        cv.notify_all();
    };

    Batch* cur = nullptr;
    Clock::time_point began;
    reader_.setBeforeRead([&] {
        if (!cur->used) return;
        cur->readSeconds += since(began);
        publish(cur);
        cur = nullptr;
        cur = takeFree();
        began = Clock::now();
    });
    std::thread thread;
    {
        StopSignalsBlocked blocked;
        thread = std::thread([&] {
            setThreadWakeFd(wake[0]);
            try {
                cur = takeFree();
                began = Clock::now();
                for (;;) {
                    if (cancel.load(std::memory_order_relaxed)) break;
                    if (!readLine(cur)) {
                        cur->end = true;
                        break;
                    }
                    if (cur->used >= kBatchEntries || cur->lineBytes >= kBatchBytes) {
                        cur->readSeconds += since(began);
                        publish(cur);
                        cur = nullptr;
                        cur = takeFree();
                        began = Clock::now();
                    }
                }
            } catch (const Cancelled&) {
                return;
            } catch (...) {
                if (!cur) return; // no batch to carry it: only while cancelling
                cur->error = std::current_exception();
                cur->end = true;
            }
            cur->readSeconds += since(began);
            publish(cur);
        });
    }
    // Stops and joins the reader however this thread leaves.
    struct Join {
        std::thread& t;
        std::mutex& mu;
        std::condition_variable& cv;
        std::atomic<bool>& cancel;
        int* wake;
        LineInput& reader;
        ~Join() {
            {
                std::lock_guard<std::mutex> lock(mu);
                cancel = true;
            }
            cv.notify_all();
            char c = 1;
            if (::write(wake[1], &c, 1) < 0) {
            }
            t.join();
            close(wake[0]);
            close(wake[1]);
            reader.setBeforeRead(nullptr);
        }
    } join{thread, mu, cv, cancel, wake, reader_};

    for (;;) {
        Batch* b;
        {
            std::unique_lock<std::mutex> lock(mu);
            if (full.empty()) {
                // Nothing to run: what was written goes out before waiting for input.
                lock.unlock();
                sink.flush(false);
                lock.lock();
            }
            cv.wait(lock, [&] { return !full.empty(); });
            b = full.front();
            full.pop_front();
        }
        readSeconds_ += b->readSeconds;
        bytesSeen_ = b->bytesRead;
        for (size_t i = 0; i < b->used; ++i) {
            if (!runEntry(b->entries[i], sink)) {
                stats_.lines = b->entries[i].line;
                return;
            }
        }
        stats_.lines = b->lastLine;
        if (b->error) {
            sink.flush(); // the rows of the lines read before the failure are not lost
            std::rethrow_exception(b->error);
        }
        if (b->end) return;
        std::lock_guard<std::mutex> lock(mu);
        free.push_back(b);
        cv.notify_all();
    }
}

RunEnd Runner::run() {
    start_ = Clock::now();
    // With the input read on a thread of its own, rows are formatted and written on a third,
    // so that the thread that runs packets does only that. An output that groups rows by
    // packet is told where a packet ends by the thread that runs them.
    std::optional<WriteStage> stage;
    if (settings_.overlap && !out_.groupsPackets()) stage.emplace(writer_, out_, settings_.timing);
    Sink sink(*this, stage ? &*stage : nullptr);
    processor_.position = [this] { return reader_.position(sourceName_, line_); };
    struct Unhook {
        LineInput& r;
        PacketProcessor& p;
        ~Unhook() {
            r.setBeforeRead(nullptr);
            p.position = nullptr;
        }
    } unhook{reader_, processor_};
    end_ = RunEnd::Done;
    processSeconds_ = 0;
    readSeconds_ = 0;
    // Plug-in time spent before the loop (the compile check) belongs to no row.
    const double pluginBefore = processor_.callSeconds();
    if (settings_.overlap)
        runOverlapped(sink);
    else
        runInline(sink);
    if (stage) {
        stage->finish();
        sink.writeSeconds = stage->writeSeconds();
    } else {
        sink.flush();
    }
    if (settings_.progress) console_.endProgress();
    stats_.bytesIn = reader_.bytesRead();
    stats_.totalSeconds = since(start_);
    stats_.writeSeconds = sink.writeSeconds;
    stats_.pluginSeconds = processor_.callSeconds() - pluginBefore;
    stats_.convertSeconds = std::max(0.0, processSeconds_ - stats_.pluginSeconds);
    // Reading overlapped: the reading thread's own time; else all time not spent otherwise.
    stats_.readSeconds =
        settings_.overlap
            ? readSeconds_
            : std::max(0.0, stats_.totalSeconds - processSeconds_ - sink.writeSeconds);
    return end_;
}

bool overlapUseful() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) >= 2;
    return std::thread::hardware_concurrency() >= 2;
}

std::string formatStats(const RunStats& s) {
    char buf[640];
    double total = s.totalSeconds > 0 ? s.totalSeconds : 1e-9;
    auto pct = [&](double x) { return 100.0 * x / total; };
    std::snprintf(
        buf, sizeof buf,
        "stats: %llu packets, %llu rows in, %llu rows out, %llu rows discarded or not "
        "processed\n"
        "stats: %llu malformed lines skipped, %llu packets failed\n"
        "stats: %.3f s, %.0f rows/s (reading %.0f%%, converting %.0f%%, plug-in %.0f%%, "
        "writing %.0f%%)",
        static_cast<unsigned long long>(s.packets), static_cast<unsigned long long>(s.rowsIn),
        static_cast<unsigned long long>(s.rowsOut),
        static_cast<unsigned long long>(s.rowsIn > s.rowsOut ? s.rowsIn - s.rowsOut : 0),
        static_cast<unsigned long long>(s.malformed),
        static_cast<unsigned long long>(s.failedPackets), s.totalSeconds, s.rowsIn / total,
        pct(s.readSeconds), pct(s.convertSeconds), pct(s.pluginSeconds), pct(s.writeSeconds));
    return buf;
}

std::string formatStatsJson(const RunStats& s, const LogCounts& c) {
    char buf[1024];
    double total = s.totalSeconds > 0 ? s.totalSeconds : 1e-9;
    auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::snprintf(buf, sizeof buf,
                  "{\"packets\":%llu,\"rows_in\":%llu,\"rows_out\":%llu,"
                  "\"rows_discarded\":%llu,\"malformed_lines\":%llu,\"failed_packets\":%llu,"
                  "\"bytes_in\":%llu,\"seconds\":%.6f,\"rows_per_second\":%.1f,"
                  "\"read_seconds\":%.6f,\"convert_seconds\":%.6f,\"plugin_seconds\":%.6f,"
                  "\"write_seconds\":%.6f,\"events\":%llu,\"error_lines\":%llu,"
                  "\"warning_lines\":%llu}",
                  u(s.packets), u(s.rowsIn), u(s.rowsOut),
                  u(s.rowsIn > s.rowsOut ? s.rowsIn - s.rowsOut : 0), u(s.malformed),
                  u(s.failedPackets), u(s.bytesIn), s.totalSeconds, s.rowsIn / total, s.readSeconds,
                  s.convertSeconds, s.pluginSeconds, s.writeSeconds, u(c.events), u(c.errorLines),
                  u(c.warningLines));
    return buf;
}

} // namespace pt::host
