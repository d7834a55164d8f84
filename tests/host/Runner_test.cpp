#include "PluginHost.h"
#include "Runner.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace pt::host {
namespace {

class StringSource final : public ByteSource {
public:
    explicit StringSource(std::string text, size_t chunk = SIZE_MAX)
        : text_(std::move(text)), chunk_(chunk) {
        name_ = "mem";
    }
    size_t read(char* buf, size_t n) override {
        size_t k = std::min({n, chunk_, text_.size() - pos_});
        std::memcpy(buf, text_.data() + pos_, k);
        pos_ += k;
        return k;
    }

private:
    std::string text_;
    size_t chunk_;
    size_t pos_ = 0;
};

// Answers a fixed result for packets whose first item is named "fail"; others pass.
class Scripted final : public PacketProcessor {
public:
    int process(Packet& packet, RowSink& sink) override {
        std::vector<FieldView> view;
        for (const Row& row : packet) {
            if (!row.empty() && row[0].name == "fail") return failWith;
            viewRow(row, view);
            sink.row(view);
        }
        return 0;
    }
    int failWith = -3;
};

struct RunResult {
    std::string out, err;
    RunEnd end;
    RunStats stats;
};

// `chunk`: the most bytes the source hands out per read.
RunResult runOver(const std::string& input, Format f, PacketProcessor& proc,
                  RunSettings settings = RunSettings{}, size_t chunk = SIZE_MAX) {
    char path[] = "/tmp/pipetask-runner-XXXXXX";
    int fd = mkstemp(path);
    RunResult r;
    {
        ByteSink sink(fd, path, true);
        StringSource src(input, chunk);
        LineReader reader(src, 64);
        auto parser = makeParser(f);
        auto writer = makeWriter(f);
        Runner runner(reader, *parser, proc, *writer, sink, Console::err(), "mem", settings);
        testing::internal::CaptureStderr();
        r.end = runner.run();
        r.err = testing::internal::GetCapturedStderr();
        r.stats = runner.stats();
    }
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    r.out = ss.str();
    unlink(path);
    return r;
}

TEST(RunnerTest, SkipsBadLinesAndCountsEverything) {
    PassThroughProcessor pass;
    RunResult r = runOver("{\"a\":1}\n{bad\n[{\"a\":2},{\"a\":3}]\n\n" + std::string(100, 'x') +
                              "\n{\"a\":4}",
                          Format::Jsonl, pass);
    EXPECT_EQ(r.end, RunEnd::Done);
    EXPECT_EQ(r.out, "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n{\"a\":4}\n");
    EXPECT_NE(r.err.find("mem:2: skipped: invalid JSON"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("mem:5: skipped: the line is longer than the limit"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.stats.lines, 6u);
    EXPECT_EQ(r.stats.packets, 3u);
    EXPECT_EQ(r.stats.rowsIn, 4u);
    EXPECT_EQ(r.stats.rowsOut, 4u);
    EXPECT_EQ(r.stats.malformed, 2u);
}

TEST(RunnerTest, FailedPacketsGoOnButACompileFailureStops) {
    Scripted proc;
    const std::string input = "{\"ok\":1}\n{\"fail\":1}\n{\"ok\":2}\n";
    RunResult r = runOver(input, Format::Jsonl, proc);
    EXPECT_EQ(r.end, RunEnd::Done);
    EXPECT_EQ(r.out, "{\"ok\":1}\n{\"ok\":2}\n");
    EXPECT_EQ(r.stats.failedPackets, 1u);

    proc.failWith = -4;
    r = runOver(input, Format::Jsonl, proc);
    EXPECT_EQ(r.end, RunEnd::CompileFailed);
    EXPECT_EQ(r.out, "{\"ok\":1}\n"); // rows written before the failure are out
}

// ---- reading on a thread of its own -----------------------------------------------------

RunSettings overlapped() {
    RunSettings s;
    s.overlap = true;
    return s;
}

// Many lines of every kind, enough for many handed-over batches: the two-thread run gives
// the same rows, diagnostics and counts in the same order as the one-thread run.
TEST(RunnerPipeline, GivesWhatTheInlineRunGives) {
    std::string jsonl, csv = "a,b\n";
    for (int i = 0; i < 30000; ++i) {
        switch (i % 7) {
        case 0:
            jsonl += "{bad " + std::to_string(i) + "\n";
            csv += "1,2,3\n";
            break;
        case 1:
            jsonl += "\n";
            csv += "\n";
            break;
        case 2:
            jsonl += std::string(70, 'x') + "\n"; // over the limit of 64
            csv += std::string(70, 'x') + "\n";
            break;
        case 3:
            jsonl += "[{\"a\":" + std::to_string(i) + "},{\"b\":\"" + std::to_string(i) + "\"}]\n";
            csv += "\"" + std::to_string(i) + "\",\n";
            break;
        default:
            jsonl += "{\"n\":" + std::to_string(i) + ",\"t\":\"caf\xC3\xA9\",\"d\":1.5}\n";
            csv += std::to_string(i) + ",x\n";
        }
    }
    for (auto [input, f] : {std::pair{jsonl, Format::Jsonl}, std::pair{csv, Format::Csv}}) {
        PassThroughProcessor a, b;
        RunResult one = runOver(input + "{\"last\":1}", f, a);
        RunResult two = runOver(input + "{\"last\":1}", f, b, overlapped());
        EXPECT_GT(one.stats.rowsOut, 10000u);
        EXPECT_EQ(two.out, one.out);
        EXPECT_EQ(two.err, one.err);
        EXPECT_EQ(two.stats.lines, one.stats.lines);
        EXPECT_EQ(two.stats.packets, one.stats.packets);
        EXPECT_EQ(two.stats.rowsIn, one.stats.rowsIn);
        EXPECT_EQ(two.stats.rowsOut, one.stats.rowsOut);
        EXPECT_EQ(two.stats.malformed, one.stats.malformed);
        EXPECT_EQ(two.stats.bytesIn, one.stats.bytesIn);
    }
}

TEST(RunnerPipeline, AFailedPacketGoesOnAndACompileFailureStops) {
    Scripted proc;
    std::string input;
    for (int i = 0; i < 5000; ++i) input += i == 3000 ? "{\"fail\":1}\n" : "{\"ok\":1}\n";
    RunResult r = runOver(input, Format::Jsonl, proc, overlapped());
    EXPECT_EQ(r.end, RunEnd::Done);
    EXPECT_EQ(r.stats.rowsOut, 4999u);
    EXPECT_EQ(r.stats.failedPackets, 1u);

    proc.failWith = -4;
    r = runOver(input, Format::Jsonl, proc, overlapped());
    EXPECT_EQ(r.end, RunEnd::CompileFailed);
    EXPECT_EQ(r.stats.rowsOut, 3000u); // the rows before, and nothing read ahead after
    EXPECT_EQ(r.stats.lines, 3001u);
    // Written out, too, by the time the run ends.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3000);
    EXPECT_EQ(r.out.substr(r.out.size() - 9), "{\"ok\":1}\n");
}

// Endless lines; counts what was read. Throws after `failAfter` bytes when set.
class EndlessSource final : public ByteSource {
public:
    size_t read(char* buf, size_t n) override {
        if (failAfter && bytes >= failAfter) throw IoError("cannot read endless: gone");
        if (failAfter) n = std::min<size_t>(n, failAfter - bytes);
        static const char line[] = "{\"a\":1,\"b\":\"text\"}\n";
        size_t k = 0;
        for (; k < n; ++k) buf[k] = line[(bytes + k) % (sizeof line - 1)];
        bytes += k;
        return k;
    }
    std::atomic<uint64_t> bytes{0};
    uint64_t failAfter = 0;
};

// Holds the first packet until the reader stops reading (or has read far too much), then
// stops the run.
class Stall final : public PacketProcessor {
public:
    explicit Stall(EndlessSource& src) : src_(src) {}
    int process(Packet&, RowSink&) override {
        uint64_t last = 0;
        int still = 0;
        while (still < 20 && src_.bytes < (64u << 20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            uint64_t now = src_.bytes;
            still = now == last ? still + 1 : 0;
            last = now;
        }
        readWhileHeld = src_.bytes;
        return -1;
    }
    uint64_t readWhileHeld = 0;

private:
    EndlessSource& src_;
};

TEST(RunnerPipeline, ReadsAheadABoundedAmount) {
    EndlessSource src;
    Stall proc(src);
    LineReader reader(src, 1024);
    auto parser = makeParser(Format::Jsonl);
    auto writer = makeWriter(Format::Jsonl);
    ByteSink sink(open("/dev/null", O_WRONLY), "/dev/null", true);
    Runner runner(reader, *parser, proc, *writer, sink, Console::err(), "endless", overlapped());
    EXPECT_EQ(runner.run(), RunEnd::Refused);
    // A few batches of lines and the reader's buffer, not the 64 MiB an unbounded queue takes.
    EXPECT_GT(proc.readWhileHeld, 0u);
    EXPECT_LT(proc.readWhileHeld, 4u << 20);
}

TEST(RunnerPipeline, AReadFailureComesAfterTheRowsBeforeIt) {
    EndlessSource src;
    src.failAfter = 1 << 20;
    PassThroughProcessor proc;
    LineReader reader(src, 1024);
    auto parser = makeParser(Format::Jsonl);
    auto writer = makeWriter(Format::Jsonl);
    char path[] = "/tmp/pipetask-runner-XXXXXX";
    ByteSink sink(mkstemp(path), path, true);
    Runner runner(reader, *parser, proc, *writer, sink, Console::err(), "endless", overlapped());
    EXPECT_THROW(runner.run(), IoError);
    sink.flush();
    // Every complete line read before the failure went through, in order.
    std::ifstream in(path);
    std::string row;
    uint64_t rows = 0;
    while (std::getline(in, row)) {
        ASSERT_EQ(row, "{\"a\":1,\"b\":\"text\"}");
        ++rows;
    }
    unlink(path);
    EXPECT_EQ(rows, runner.stats().rowsOut);
    EXPECT_EQ(rows, (1u << 20) / 19);
}

// Fails writing at the third packet while the reader waits on an open pipe with nothing in
// it: the run ends at once with the failure, the waiting reader woken and joined.
class FailThird final : public PacketProcessor {
public:
    int process(Packet&, RowSink&) override {
        if (++n == 3) throw BrokenPipe("cannot write out: Broken pipe");
        return 0;
    }
    int n = 0;
};

TEST(RunnerPipeline, AFailureWhileTheReaderWaitsEndsTheRun) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char lines[] = "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n{\"a\":4}\n";
    ASSERT_EQ(write(fds[1], lines, sizeof lines - 1), static_cast<ssize_t>(sizeof lines - 1));
    auto src = openSource("/dev/fd/" + std::to_string(fds[0]));
    FailThird proc;
    LineReader reader(*src, 1024);
    auto parser = makeParser(Format::Jsonl);
    auto writer = makeWriter(Format::Jsonl);
    ByteSink sink(open("/dev/null", O_WRONLY), "/dev/null", true);
    Runner runner(reader, *parser, proc, *writer, sink, Console::err(), "pipe", overlapped());
    EXPECT_THROW(runner.run(), BrokenPipe);
    EXPECT_EQ(proc.n, 3);
    close(fds[0]);
    close(fds[1]);
}

// A stop request ends the run after the packet in hand, also while the reader waits for
// input; nothing read ahead is run. In a child process: the request stays for the process.
TEST(RunnerPipeline, AStopEndsTheRunAfterThePacketInHand) {
    EXPECT_EXIT(
        {
            installStopHandlers();
            int fds[2];
            if (pipe(fds) != 0) _exit(2);
            std::string lines;
            for (int i = 1; i <= 100; ++i) lines += "{\"a\":" + std::to_string(i) + "}\n";
            if (write(fds[1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
                _exit(2);
            auto src = openSource("/dev/fd/" + std::to_string(fds[0]));
            struct StopAt final : public PacketProcessor {
                int process(Packet& p, RowSink& sink) override {
                    std::vector<FieldView> view;
                    viewRow(p[0], view);
                    sink.row(view);
                    if (++n == 50) requestStop(SIGTERM);
                    return 0;
                }
                int n = 0;
            } proc;
            LineReader reader(*src, 1024);
            auto parser = makeParser(Format::Jsonl);
            auto writer = makeWriter(Format::Jsonl);
            ByteSink sink(open("/dev/null", O_WRONLY), "/dev/null", true);
            Runner runner(reader, *parser, proc, *writer, sink, Console::err(), "pipe",
                          overlapped());
            RunEnd end = runner.run();
            bool ok = end == RunEnd::Done && proc.n == 50 && runner.stats().rowsOut == 50;
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Hands every row of a boundary list on, as the plug-in's output would be read: packets are
// built into lists (items reused from packet to packet) on the reading thread.
class ListEcho final : public PacketProcessor {
public:
    int process(Packet&, RowSink&) override { return -1; }
    std::unique_ptr<PacketBuilder> newPacket() override {
        return std::make_unique<ListPacket>(names_);
    }
    int processBuilt(PacketBuilder& packet, RowSink& sink) override {
        const PtParamsList* l = static_cast<ListPacket&>(packet).list();
        std::vector<FieldView> row;
        for (int32_t i = 0; i < l->Count; ++i) {
            const PtParamsListItem* it = l->Items[i];
            if (pt_item_is_new_row(it)) {
                sink.row(row);
                row.clear();
                continue;
            }
            row.push_back(
                FieldView{std::string_view(it->Name, pt_str_bytes(it->Name)), &it->Value});
        }
        if (!row.empty() || l->Class == &pt_host_list_class) sink.row(row);
        return 0;
    }

private:
    std::shared_ptr<ItemNames> names_ = std::make_shared<ItemNames>();
};

// Rows of changing names and counts, one or several per packet, from a source that hands
// out few bytes at a time: every row comes out as it went in, whichever thread reads.
TEST(RunnerPipeline, BoundaryListsOfChangingShapes) {
    const char* shapes[] = {R"({"a":%d,"b":"x"})",
                            R"({"a":%d})",
                            R"({"b":"y","a":%d,"c":true})",
                            R"([{"a":%d},{"b":2,"c":null}])",
                            R"({"z":%d.5})",
                            R"({"A":%d,"a":1})"};
    std::string input, want;
    char line[96];
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(line, sizeof line, shapes[i * 7 % 11 % 6], i);
        input += line;
        input += '\n';
        std::string_view l(line);
        if (l.front() == '[') { // the rows of the array, one per line
            size_t mid = l.find("},{");
            want += std::string(l.substr(1, mid)) + "\n" +
                    std::string(l.substr(mid + 2, l.size() - mid - 3)) + "\n";
        } else {
            want += std::string(l) + "\n";
        }
    }
    for (RunSettings s : {RunSettings{}, overlapped()}) {
        ListEcho proc;
        RunResult r = runOver(input, Format::Jsonl, proc, s, 7);
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, "");
    }
}

// A text value written where the previous packet had a text of the same name: whatever it
// reuses, every packet holds its own text, and a text someone else still holds is left alone.
TEST(ListPacketTest, TextsOfOnePlaceAcrossPackets) {
    auto utf8Of = [](const PtParamsListItem* it) {
        std::string s;
        EXPECT_EQ(it->Value.vt, PT_VAR_OLESTR);
        utf16ToUtf8(it->Value.u.wstr, pt_wstr_units(it->Value.u.wstr), s);
        return s;
    };
    ListPacket packet(std::make_shared<ItemNames>());
    const std::string texts[] = {"harbour", "hill",
                                 "north",   "",
                                 "x",       std::string(40, 'w') + "!",
                                 "q",       "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\xA7",
                                 "ab"};
    uint16_t* held = nullptr; // the first text, with a reference of the test's
    for (const std::string& t : texts) {
        packet.clear();
        packet.beginRow();
        packet.addText("Station", t);
        packet.add("Id", Value::integer(7).release());
        packet.end();
        const PtParamsList* l = packet.list();
        ASSERT_EQ(l->Count, 2);
        EXPECT_EQ(utf8Of(l->Items[0]), t);
        EXPECT_EQ(l->Items[1]->Value.u.i32, 7);
        if (!held) {
            held = l->Items[0]->Value.u.wstr;
            pt_str_addref(held);
        }
    }
    std::string first;
    utf16ToUtf8(held, pt_wstr_units(held), first);
    EXPECT_EQ(first, "harbour");
    pt_str_release(held);

    // Another name at the place gets a text of its own.
    packet.clear();
    packet.beginRow();
    packet.addText("Note", "calm");
    packet.end();
    EXPECT_EQ(std::string(packet.list()->Items[0]->Name), "Note");
    EXPECT_EQ(utf8Of(packet.list()->Items[0]), "calm");
}

TEST(MessageWindowTest, CoalescesPostsAndDeliversCopyDataOnTheSender) {
    std::atomic<int> logCalls{0}, eventCalls{0};
    std::thread::id copyThread;
    std::string copied;
    MessageWindow::Handlers h;
    h.logWaiting = [&] { ++logCalls; };
    h.eventsWaiting = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++eventCalls;
    };
    h.copyData = [&](uintptr_t tag, std::string_view bytes) {
        copyThread = std::this_thread::get_id();
        copied = std::to_string(tag) + ":" + std::string(bytes);
    };
    MessageWindow w(std::move(h));
    auto* rec = reinterpret_cast<NoxMessageWindow*>(w.handle());
    ASSERT_EQ(rec->magic, NOX_MESSAGE_WINDOW_MAGIC);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(rec->post(rec, PT_WM_EVENTS_WAITING, 7, 0), 1);
    EXPECT_EQ(rec->post(rec, PT_WM_LOG_WAITING, 7, 0), 1);

    NoxCopyData cd = {PT_COPYDATA_LOG_LINE, 5, "\x03line"};
    intptr_t result = 0;
    EXPECT_EQ(rec->send(rec, PT_WM_COPYDATA, 7, reinterpret_cast<intptr_t>(&cd), 1000, &result), 1);
    EXPECT_EQ(copied, "2:\x03line");
    EXPECT_EQ(copyThread, std::this_thread::get_id());
    // A data-copy message cannot be posted: its bytes live only as long as a send.
    EXPECT_EQ(rec->post(rec, PT_WM_COPYDATA, 7, reinterpret_cast<intptr_t>(&cd)), 0);

    w.close(); // serves what was flagged before it stops
    EXPECT_EQ(logCalls.load(), 1);
    EXPECT_GE(eventCalls.load(), 1);
    EXPECT_LT(eventCalls.load(), 1000); // a flood of posts does not queue a call each
    EXPECT_EQ(rec->post(rec, PT_WM_LOG_WAITING, 7, 0), 0);
    EXPECT_EQ(rec->send(rec, PT_WM_COPYDATA, 7, reinterpret_cast<intptr_t>(&cd), 1000, &result), 0);
}

TEST(ReplyTargetTest, SendExportsReachTheRegisteredTarget) {
    std::string got;
    uint32_t tag = registerReplyTarget([&](const void* d, size_t n) {
        got.append(static_cast<const char*>(d), n);
        return true;
    });
    EXPECT_EQ(fSendString(tag, 0, 1, "ab"), 1);
    EXPECT_EQ(fSendByte(tag, 0, 1, 300), 1); // the low 8 bits: 44, ','
    EXPECT_EQ(fSendData(tag, 0, 1, "\0z", 2), 1);
    EXPECT_EQ(fSendData(tag, 0, 1, "x", 0), 0);
    EXPECT_EQ(got, std::string("ab,\0z", 5));
    unregisterReplyTarget(tag);
    EXPECT_EQ(fSendString(tag, 0, 1, "lost"), 0);
}

} // namespace
} // namespace pt::host
