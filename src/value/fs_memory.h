// The memory bound of scripts (our extension). While a script runs, its thread has an account
// (TMemoryAccount) that every allocation of a string or array body is charged to. The account
// does not follow frees (values cross threads and the host frees them with the C allocator);
// instead, once the bytes allocated since the last look would pass the limit, it measures what
// the script actually holds (its Measure hook: the strings and arrays in its variables and
// lists) and raises "Out of memory" when that, plus the allocation asked for, is over the
// limit. Temporaries that were already freed therefore cost nothing; between two measurements
// a script may go past the limit by at most a sixteenth of it.
//
// The charge is made before the allocation: the value that was to grow keeps its old content,
// and the script, the module and the process stay usable.
#pragma once

#include <pipetask/pt_value.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace pt {

class TMemoryAccount {
public:
    // Bytes a script may hold; 0: no bound (nothing is charged).
    int64_t Limit = 0;
    // What the script holds now, in bytes (strings and arrays reachable from its state).
    int64_t (*Measure)(void* context) = nullptr;
    void* MeasureContext = nullptr;

    // Called before allocating `bytes` for a string or array body.
    void Charge(size_t bytes) {
        if (static_cast<int64_t>(bytes) <= allowance_) {
            allowance_ -= static_cast<int64_t>(bytes);
            return;
        }
        Recount(bytes);
    }
    // Forgets what was charged; the next charge measures first (after the limit changed).
    void Restart() noexcept { allowance_ = 0; }

private:
    void Recount(size_t bytes);
    int64_t allowance_ = 0; // bytes that may be allocated before the next measurement
};

// The account of the script running on this thread, or null (no bound).
TMemoryAccount* CurrentMemoryAccount() noexcept;

// Makes `account` the current one for the life of the scope (null: none), then restores the
// previous one (a script that runs another script inside a call). A scope of the account
// that is current already costs no locked instruction, so a caller that runs a script many
// times (a packet's rows) opens one scope around all of them.
class TMemoryAccountScope {
public:
    explicit TMemoryAccountScope(TMemoryAccount* account) noexcept;
    ~TMemoryAccountScope();
    TMemoryAccountScope(const TMemoryAccountScope&) = delete;
    TMemoryAccountScope& operator=(const TMemoryAccountScope&) = delete;

private:
    TMemoryAccount* previous_;
    bool counted_;
};

namespace detail {
// The general TLS model: a loaded library's static TLS reserve is too small to count on (the
// host may have taken it), so the account is read through __tls_get_addr, and only while some
// thread runs a script under a bound: `g_boundScripts` counts them (a plain load when none).
extern constinit thread_local TMemoryAccount* t_memoryAccount;
extern std::atomic<int> g_boundScripts;
} // namespace detail

// Charges the current account, if any, for a string or array body of `bytes`; raises
// "Out of memory" (EOutOfMemory) when the script would hold more than its limit.
[[gnu::always_inline]] inline void ChargeScriptMemory(size_t bytes) {
    if (detail::g_boundScripts.load(std::memory_order_relaxed) == 0) return;
    if (TMemoryAccount* a = detail::t_memoryAccount) a->Charge(bytes);
}

// The account ChargeScriptMemory charges now, or null (nothing is charged).
[[gnu::always_inline]] inline TMemoryAccount* ScriptMemoryAccount() noexcept {
    if (detail::g_boundScripts.load(std::memory_order_relaxed) == 0) return nullptr;
    return detail::t_memoryAccount;
}

// The bytes of string and array bodies a value holds (array elements included), as the
// account counts them: a body shared by n references counts 1/n for each, so that a string
// stored in a thousand variables counts about once.
int64_t HeldBytes(const PtValue& value) noexcept;

inline constexpr const char* kEOutOfMemory = "EOutOfMemory";
inline constexpr const char* kOutOfMemoryText = "Out of memory";

} // namespace pt
