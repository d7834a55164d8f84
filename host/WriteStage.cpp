#include "WriteStage.h"

#include "Signals.h"

#include <chrono>

namespace pt::host {

using namespace write_stage_detail;
using Clock = std::chrono::steady_clock;

// A block is handed over when it holds this many bytes; with kBlocks blocks in all, rows
// copied but not yet written take a bounded amount of memory.
static constexpr size_t kBlockBytes = 256 * 1024;
static constexpr int kBlocks = 4;
// Formatted output goes out in blocks of this size, as from the thread that runs packets.
static constexpr size_t kOutBytes = 256 * 1024;

void RowBlock::grow(size_t n) {
    size_t cap = std::max<size_t>(cap_ * 2, size_ + n);
    cap = std::max<size_t>(cap, 4096);
    std::unique_ptr<char[]> data(new char[cap]);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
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

// Names and most texts are short: copied inline with overlapping moves instead of a call.
static inline void copyBytes(char* dst, const void* from, size_t n) {
    const char* src = static_cast<const char*>(from);
    if (n >= 8 && n <= 16) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    } else {
        std::memcpy(dst, src, n);
    }
}

// The bytes of a text value the block carries; ~0 for values that are no text (or no text
// at all: a null text pointer is copied as it is).
static uint32_t textBytes(const PtValue& v) {
    if (v.vt == PT_VAR_OLESTR) return v.u.wstr ? pt_str_bytes(v.u.wstr) : ~0u;
    if (v.vt == PT_VAR_STRING) return v.u.str ? pt_str_bytes(v.u.str) : ~0u;
    return ~0u;
}

bool WriteStage::encode(std::span<const FieldView> fields, RowBlock& block) {
    size_t bound = 8;
    for (const FieldView& f : fields) {
        const PtValue& v = *f.value;
        // An array is shared by reference and may change with the module's next packet.
        if ((v.vt & PT_VAR_ARRAY) && !(v.vt & PT_VAR_BYREF) && v.u.arr) return false;
        const uint32_t t = textBytes(v);
        bound += sizeof(PtValue) + 8 + f.name.size() + 3 + 7 + (t == ~0u ? 0 : 4 + t + 2);
    }
    char* const start = block.reserve(bound);
    const uint32_t head[2] = {static_cast<uint32_t>(fields.size()), 0};
    std::memcpy(start, head, sizeof head);
    size_t at = 8; // offsets from `start`, which lies at a multiple of 8 in the block
    for (const FieldView& f : fields) {
        const PtValue& v = *f.value;
        const uint32_t lens[2] = {static_cast<uint32_t>(f.name.size()), textBytes(v)};
        std::memcpy(start + at, &v, sizeof(PtValue));
        std::memcpy(start + at + sizeof(PtValue), lens, sizeof lens);
        at += sizeof(PtValue) + 8;
        copyBytes(start + at, f.name.data(), f.name.size());
        at = pad4(at + f.name.size());
        if (lens[1] != ~0u) {
            const void* text = v.vt == PT_VAR_OLESTR ? static_cast<const void*>(v.u.wstr)
                                                     : static_cast<const void*>(v.u.str);
            std::memcpy(start + at, &lens[1], 4);
            copyBytes(start + at + 4, text, lens[1]);
            start[at + 4 + lens[1]] = 0;
            start[at + 5 + lens[1]] = 0;
            at += 4 + lens[1] + 2;
        }
        at = pad8(at);
    }
    block.commit(at);
    return true;
}

void WriteStage::encodeFormatted(std::string_view text, RowBlock& block) {
    char* const start = block.reserve(8 + text.size() + 7);
    const uint32_t head[2] = {static_cast<uint32_t>(text.size()), 1};
    std::memcpy(start, head, sizeof head);
    std::memcpy(start + 8, text.data(), text.size());
    block.commit(pad8(8 + text.size()));
}

WriteStage::WriteStage(RowWriter& writer, ByteSink& out, bool timing)
    : writer_(writer), out_(out), timing_(timing) {
    for (int i = 0; i < kBlocks; ++i) {
        blocks_.push_back(std::make_unique<Block>());
        blocks_.back()->bytes.reserve(kBlockBytes + 4096);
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
    cur_->flush = flush;
    cur_->seq = ++handed_;
    full_.push_back(cur_);
    cur_ = nullptr;
    cv_.notify_all();
    cv_.wait(lock, [&] { return failed_ || !free_.empty(); });
    if (failed_) std::rethrow_exception(error_);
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
