// Timers: the stand-in for the window system's timers. A timer runs its handler every
// Interval milliseconds while it is enabled, on one timer thread that all timers of the
// process share. The thread starts with the first enabled timer and is joined when the
// library (or program) unloads; after that, timers no longer fire.
//
// Start and Stop never wait, so a handler may stop its own timer and a caller may stop or
// restart a timer while holding a lock that the handler takes. Destroying a timer waits
// until a running handler of that timer has returned, so destroy it without holding a lock
// that the handler takes, and never from inside its own handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace pt {

class TTimer {
public:
    TTimer(uint32_t intervalMs, std::function<void()> onTimer);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    // Enables the timer: the handler runs Interval ms from now (and again every Interval ms).
    void Start();
    // Disables the timer; a handler already running is not waited for.
    void Stop() noexcept;
    bool Enabled() const noexcept;
    uint32_t Interval() const noexcept { return interval_.load(); }
    // Takes effect at the next Start.
    void SetInterval(uint32_t ms) noexcept { interval_.store(ms); }

private:
    friend struct TimerService;
    std::function<void()> onTimer_;
    std::atomic<uint32_t> interval_;
    // Guarded by the service's lock.
    bool enabled_ = false;
    int64_t dueNs_ = 0;
};

} // namespace pt
