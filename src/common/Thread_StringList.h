// A list of text lines with its own lock, for lists that several threads append to and take
// from (the pending log lines of a module object).
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

namespace pt {

class TThreadStringList {
public:
    using Lines = std::deque<std::string>;

    // Runs f(lines) under the exclusive lock and answers its result. f must not call back
    // into this list.
    template <class F> auto Locked(F&& f) {
        std::unique_lock<std::shared_mutex> g(lock_);
        struct Publish {
            TThreadStringList& list;
            ~Publish() { list.count_.store(list.lines_.size(), std::memory_order_release); }
        } publish{*this};
        return std::forward<F>(f)(lines_);
    }
    // Whether the list was empty after its last change, without taking the lock: a thread
    // that finds it empty does what it would have done had it taken the lock just before a
    // line another thread is adding meanwhile.
    bool Empty() const noexcept { return count_.load(std::memory_order_acquire) == 0; }
    size_t Count() const {
        std::shared_lock<std::shared_mutex> g(lock_);
        return lines_.size();
    }
    // Each line followed by CR LF.
    static std::string JoinCrLf(const Lines& lines);
    // The inverse of JoinCrLf (a last line without CR LF is kept too).
    static Lines SplitCrLf(const std::string& text);

private:
    mutable std::shared_mutex lock_;
    Lines lines_;
    std::atomic<size_t> count_{0}; // lines_.size() after the last change
};

} // namespace pt
