#include "platform/Timers.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include <unistd.h>

namespace pt {

// One thread for all timers. The service object is never destroyed (timers owned by objects
// that die during unloading still reach it); only its thread is joined at unload.
struct TimerService {
    std::mutex mu;
    std::condition_variable wake;
    std::condition_variable handlerDone;
    std::set<TTimer*> enabled;
    TTimer* firing = nullptr;
    std::thread thread;
    std::thread::id threadId;
    pid_t threadPid = 0; // a child of fork() has the object but not the thread
    bool quit = false;

    static TimerService& Get() {
        // Static storage, never destroyed: no heap block outlives the process's last timer.
        alignas(TimerService) static unsigned char storage[sizeof(TimerService)];
        static TimerService* service = new (storage) TimerService;
        return *service;
    }

    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Called with mu held.
    void EnsureThread() {
        if (thread.joinable() || quit) return;
        thread = std::thread([this] { Run(); });
        threadId = thread.get_id();
        threadPid = getpid();
        // Joins the thread when the code that runs it is unloaded.
        static struct Joiner {
            ~Joiner() { Get().Shutdown(); }
        } joiner;
    }

    void Shutdown() {
        {
            std::lock_guard<std::mutex> g(mu);
            quit = true;
        }
        wake.notify_all();
        if (!thread.joinable()) return;
        if (threadPid == getpid())
            thread.join();
        else
            thread.detach();
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mu);
        while (!quit) {
            TTimer* next = nullptr;
            for (TTimer* t : enabled)
                if (!next || t->dueNs_ < next->dueNs_) next = t;
            if (!next) {
                wake.wait(lock);
                continue;
            }
            const int64_t now = Now();
            if (next->dueNs_ > now) {
                wake.wait_for(lock, std::chrono::nanoseconds(next->dueNs_ - now));
                continue;
            }
            next->dueNs_ = now + int64_t(next->interval_.load()) * 1000000;
            firing = next;
            std::function<void()>& handler = next->onTimer_;
            lock.unlock();
            try {
                if (handler) handler();
            } catch (...) {
                // A timer handler's failure is its own business.
            }
            lock.lock();
            firing = nullptr;
            handlerDone.notify_all();
        }
    }
};

TTimer::TTimer(uint32_t intervalMs, std::function<void()> onTimer)
    : onTimer_(std::move(onTimer)), interval_(intervalMs) {}

TTimer::~TTimer() {
    TimerService& s = TimerService::Get();
    std::unique_lock<std::mutex> lock(s.mu);
    s.enabled.erase(this);
    enabled_ = false;
    if (std::this_thread::get_id() == s.threadId) return; // destroyed by a handler: no wait
    s.handlerDone.wait(lock, [&] { return s.firing != this; });
}

void TTimer::Start() {
    TimerService& s = TimerService::Get();
    {
        std::lock_guard<std::mutex> g(s.mu);
        enabled_ = true;
        dueNs_ = TimerService::Now() + int64_t(interval_.load()) * 1000000;
        s.enabled.insert(this);
        s.EnsureThread();
    }
    s.wake.notify_all();
}

void TTimer::Stop() noexcept {
    TimerService& s = TimerService::Get();
    std::lock_guard<std::mutex> g(s.mu);
    enabled_ = false;
    s.enabled.erase(this);
}

bool TTimer::Enabled() const noexcept {
    TimerService& s = TimerService::Get();
    std::lock_guard<std::mutex> g(s.mu);
    return enabled_;
}

} // namespace pt
