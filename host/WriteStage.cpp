#include "WriteStage.h"

#include "Signals.h"
#include "value/TextUtil.h"

#include <algorithm>
#include <chrono>

namespace pt::host {

using namespace write_stage_detail;
using Clock = std::chrono::steady_clock;

// A block is handed over when it holds this many bytes; with kBlocks blocks in all, rows
// copied but not yet written take a bounded amount of memory (2 MiB). Eight blocks hold
// about 10 ms of rows, so that the thread that runs packets seldom waits for a writing thread
// that a busy machine has not scheduled yet (with four it waited about 0.3 s in a run of
// 1,000,000 lines on a loaded 2-core machine, with eight next to nothing).
static constexpr size_t kBlockBytes = 256 * 1024;
static constexpr int kBlocks = 8;
// Formatted output goes out in blocks of this size, as from the thread that runs packets.
static constexpr size_t kOutBytes = 256 * 1024;

void RowBlock::grow(size_t used, size_t n) {
    size_t cap = std::max<size_t>(cap_ * 2, size_ + used + n);
    cap = std::max<size_t>(cap, 4096);
    std::unique_ptr<char[]> data(new char[cap]);
    if (size_ + used) std::memcpy(data.get(), data_.get(), size_ + used);
    data_ = std::move(data);
    cap_ = cap;
}

void RowBlock::trim(size_t cap) {
    if (cap_ <= cap || size_ > cap) return;
    std::unique_ptr<char[]> data(new char[cap]);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    cap_ = cap;
}

bool WriteStage::encode(std::span<const FieldView> fields, RowBlock& block) {
    // One pass: room is made field by field, and the row is taken only at the end (nothing
    // is left behind when an array turns up).
    size_t at = 8; // from the block's end, which lies at a multiple of 8
    char* row = block.room(0, at);
    for (const FieldView& f : fields) {
        const PtValue& v = *f.value;
        const void* text = nullptr;
        uint32_t textBytes = ~0u; // no text, or no text at all (a null text is copied as such)
        if (v.vt == PT_VAR_OLESTR || v.vt == PT_VAR_STRING) {
            text = v.u.ptr;
            if (text) textBytes = pt_str_bytes(text);
        } else if ((v.vt & PT_VAR_ARRAY) && !(v.vt & PT_VAR_BYREF) && v.u.arr) {
            return false; // shared by reference: it may change with the module's next packet
        }
        const size_t name = f.name.size();
        row = block.room(at, sizeof(PtValue) + 8 + name + 3 + 4 + (text ? textBytes : 0) + 2 + 7);
        char* p = row + at;
        const uint32_t lens[2] = {static_cast<uint32_t>(name), textBytes};
        std::memcpy(p, &v, sizeof(PtValue));
        std::memcpy(p + sizeof(PtValue), lens, sizeof lens);
        at += sizeof(PtValue) + 8;
        CopySmall(row + at, f.name.data(), name);
        at = pad4(at + name);
        if (text) {
            p = row + at;
            std::memcpy(p, &textBytes, 4);
            CopySmall(p + 4, static_cast<const char*>(text), textBytes);
            p[4 + textBytes] = 0;
            p[5 + textBytes] = 0;
            at += 4 + textBytes + 2;
        }
        at = pad8(at);
    }
    const uint32_t head[2] = {static_cast<uint32_t>(fields.size()), 0};
    std::memcpy(row, head, sizeof head);
    block.commit(at);
    return true;
}

void WriteStage::encodeFormatted(std::string_view text, RowBlock& block) {
    char* const start = block.room(0, 8 + text.size() + 7);
    const uint32_t head[2] = {static_cast<uint32_t>(text.size()), 1};
    std::memcpy(start, head, sizeof head);
    std::memcpy(start + 8, text.data(), text.size());
    block.commit(pad8(8 + text.size()));
}

WriteStage::WriteStage(RowWriter& writer, ByteSink& out, bool timing)
    : writer_(writer), out_(out), timing_(timing) {
    for (int i = 0; i < kBlocks; ++i) {
        blocks_.push_back(std::make_unique<Block>());
        blocks_.back()->bytes.room(0, kBlockBytes + 4096);
    }
    for (size_t i = 1; i < blocks_.size(); ++i) free_.push_back(blocks_[i].get());
    cur_ = blocks_[0].get();
    buf_.reserve(kOutBytes + 4096);
    StopSignalsBlocked blocked; // SIGINT and SIGTERM are the main thread's to take
    thread_ = std::thread([this] { loop(); });
}

WriteStage::~WriteStage() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WriteStage::row(std::span<const FieldView> fields) {
    // A failed write ends the run at the next row, not only when a block is handed over.
    if (failing_.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(mu_);
        std::rethrow_exception(error_);
    }
    dirty_ = true;
    if (!encode(fields, cur_->bytes)) {
        // Formatted here, with the writing thread idle: everything before it is written.
        flushAndWait(false);
        tmp_.clear();
        writer_.write(fields, tmp_);
        encodeFormatted(tmp_, cur_->bytes);
    }
    if (cur_->bytes.size() >= kBlockBytes) handOver(false);
}

void WriteStage::handOver(bool flush) {
    if (flush) dirty_ = false;
    std::unique_lock<std::mutex> lock(mu_);
    if (failed_) std::rethrow_exception(error_);
    Block* const handed = cur_;
    handed->flush = flush;
    handed->seq = ++handed_;
    full_.push_back(handed);
    cur_ = nullptr;
    cv_.notify_all();
    cv_.wait(lock, [&] { return failed_ || !free_.empty(); });
    if (failed_) {
        // The writing thread has ended (whether or not it took this block): the block is
        // nobody's, and stays this side's, so that the stage is never without one.
        full_.erase(std::remove(full_.begin(), full_.end(), handed), full_.end());
        cur_ = handed;
        cur_->bytes.clear();
        std::rethrow_exception(error_);
    }
    cur_ = free_.back();
    free_.pop_back();
}

void WriteStage::flushAndWait(bool flush) {
    handOver(flush);
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return failed_ || written_ == handed_; });
    if (failed_) std::rethrow_exception(error_);
}

void WriteStage::flush(bool wait) {
    if (wait)
        flushAndWait(true);
    else if (dirty_)
        handOver(true);
}

void WriteStage::finish() {
    flushAndWait(true);
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void WriteStage::loop() {
    for (;;) {
        Block* b;
        {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [&] { return stop_ || !full_.empty(); });
            // finish() stops it with nothing left; the destructor, when the run ends with a
            // failure, drops what was not written, as the run does with its own buffer.
            if (stop_) return;
            b = full_.front();
            full_.pop_front();
        }
        try {
            writeBlock(*b);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mu_);
            error_ = std::current_exception();
            failed_ = true;
            failing_.store(true, std::memory_order_relaxed);
            cv_.notify_all();
            return;
        }
        b->bytes.clear();
        b->bytes.trim(4 * kBlockBytes);
        std::lock_guard<std::mutex> lock(mu_);
        written_ = b->seq;
        free_.push_back(b);
        cv_.notify_all();
    }
}

void WriteStage::writeBlock(Block& b) {
    Clock::time_point t;
    if (timing_) t = Clock::now();
    auto out = [&] {
        struct Clear {
            std::string& s;
            ~Clear() { s.clear(); }
        } clear{buf_};
        out_.write(buf_);
        out_.flush();
    };
    decode(
        b.bytes, view_,
        [&](std::span<const FieldView> fields) {
            writer_.write(fields, buf_);
            if (buf_.size() >= kOutBytes) out();
        },
        [&](std::string_view text) {
            buf_.append(text);
            if (buf_.size() >= kOutBytes) out();
        });
    if (b.flush && !buf_.empty()) out();
    if (timing_) writeSeconds_ += std::chrono::duration<double>(Clock::now() - t).count();
}

} // namespace pt::host
