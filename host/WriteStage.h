// Formatting and writing rows on a thread of their own, so that the thread that runs packets
// only copies each row's names and values into a block (the module's output list is valid
// only until the second next packet, so rows cannot wait there).
#pragma once

#include "Formats.h"
#include "Sources.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace pt::host {

// Bytes of encoded rows (below), in memory aligned for PtValue records; grows as rows need.
class RowBlock {
public:
    // The end of the bytes, with room for `used + n` bytes after it (of which `used` were
    // written already), to be taken with commit(). Growing keeps what was written there.
    char* room(size_t used, size_t n) {
        if (used + n > cap_ - size_) grow(used, n);
        return data_.get() + size_;
    }
    void commit(size_t n) { size_ += n; }
    char* data() { return data_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return cap_; }
    void clear() { size_ = 0; }
    // Gives back memory beyond `cap` that a huge row made it take.
    void trim(size_t cap);

private:
    void grow(size_t used, size_t n);
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, cap_ = 0;
};

class WriteStage {
public:
    // `timing`: measure the writing thread's time (writeSeconds()).
    WriteStage(RowWriter& writer, ByteSink& out, bool timing);
    // Stops the thread; what was not written by then is dropped (finish() writes it).
    ~WriteStage();
    WriteStage(const WriteStage&) = delete;
    WriteStage& operator=(const WriteStage&) = delete;

    // Copies a row for the writing thread. Waits while every block is in use (the memory of
    // rows not yet written is bounded). Throws what writing threw (IoError, BrokenPipe).
    void row(std::span<const FieldView> fields);
    // Hands over the rows copied so far, to be written and flushed; with `wait`, returns
    // once they are out (and throws when writing them failed).
    void flush(bool wait);
    // Writes and flushes everything, stops the thread; throws what writing threw.
    void finish();
    // Seconds the writing thread spent formatting and writing (valid after finish()).
    double writeSeconds() const { return writeSeconds_; }

    // The encoding of a row in a block, exposed for tests: append `fields` to `block`;
    // false (nothing appended) when a value cannot be copied as bytes (an array).
    static bool encode(std::span<const FieldView> fields, RowBlock& block);
    // Appends a row formatted already.
    static void encodeFormatted(std::string_view text, RowBlock& block);
    // For each row encoded in `block`, in order: `fields(views)` with views of its fields
    // (kept in `view`, pointing into the block, which must stay unchanged meanwhile), or
    // `formatted(text)` for a row formatted already.
    template <class Fields, class Formatted>
    static void decode(RowBlock& block, std::vector<FieldView>& view, Fields&& fields,
                       Formatted&& formatted);

private:
    struct Block {
        RowBlock bytes;
        bool flush = false; // write out and flush after its rows
        uint64_t seq = 0;
    };
    // Hands `cur_` over and takes a free block (waits for one); throws a writing failure.
    void handOver(bool flush);
    // Hands `cur_` over and waits until every block handed over was written.
    void flushAndWait(bool flush);
    void loop();
    void writeBlock(Block& b);

    RowWriter& writer_;
    ByteSink& out_;
    const bool timing_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Block*> full_;
    std::vector<Block*> free_;
    std::vector<std::unique_ptr<Block>> blocks_;
    Block* cur_ = nullptr;
    bool dirty_ = false; // rows were copied since the last block handed over to be flushed
    uint64_t handed_ = 0, written_ = 0; // blocks handed over and written (under mu_)
    bool stop_ = false;
    std::exception_ptr error_;         // under mu_
    bool failed_ = false;              // error_ is set (under mu_)
    std::atomic<bool> failing_{false}; // failed_, for a look without the lock
    std::thread thread_;
    // The writing thread's own.
    std::string buf_;
    std::vector<FieldView> view_;
    double writeSeconds_ = 0;
    std::string tmp_; // a row formatted on the calling thread
};

// Layout of one row, every row starting at a multiple of 8: a header {uint32 count, uint32
// kind}; kind 0: `count` fields follow, each a PtValue (16 bytes), uint32 name bytes,
// uint32 text bytes (~0 when the value is no text), the name, padding to 4, then for a text
// value its bytes after their uint32 length and before a two-byte terminator (so that the
// value can point at them as at a boundary text), padding to 8. Kind 1: `count` bytes of a
// row formatted already, padding to 8.
namespace write_stage_detail {
inline size_t pad8(size_t n) {
    return (n + 7) & ~size_t(7);
}
inline size_t pad4(size_t n) {
    return (n + 3) & ~size_t(3);
}
} // namespace write_stage_detail

template <class Fields, class Formatted>
void WriteStage::decode(RowBlock& block, std::vector<FieldView>& view, Fields&& fields,
                        Formatted&& formatted) {
    using namespace write_stage_detail;
    char* base = block.data();
    size_t at = 0;
    while (at < block.size()) {
        uint32_t head[2];
        std::memcpy(head, base + at, sizeof head);
        at += 8;
        if (head[1] == 1) {
            formatted(std::string_view(base + at, head[0]));
            at = pad8(at + head[0]);
            continue;
        }
        view.resize(head[0]);
        for (uint32_t i = 0; i < head[0]; ++i) {
            auto* v = reinterpret_cast<PtValue*>(base + at);
            uint32_t lens[2];
            std::memcpy(lens, base + at + sizeof(PtValue), sizeof lens);
            at += sizeof(PtValue) + 8;
            view[i].name = std::string_view(base + at, lens[0]);
            view[i].value = v;
            at = pad4(at + lens[0]);
            if (lens[1] != ~0u) { // a text value: its bytes follow their length
                char* text = base + at + 4;
                if (v->vt == PT_VAR_OLESTR)
                    v->u.wstr = reinterpret_cast<uint16_t*>(text);
                else
                    v->u.str = text;
                at = pad8(at + 4 + lens[1] + 2);
            } else {
                at = pad8(at);
            }
        }
        fields(std::span<const FieldView>(view.data(), head[0]));
    }
}

} // namespace pt::host
