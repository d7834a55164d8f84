#include "value/fs_memory.h"

#include "value/fs_errors.h"
#include "value/fs_variant.h"

#include <algorithm>
#include <vector>

namespace pt {

namespace detail {
constinit thread_local TMemoryAccount* t_memoryAccount = nullptr;
std::atomic<int> g_boundScripts{0};
} // namespace detail

TMemoryAccount* CurrentMemoryAccount() noexcept {
    return detail::t_memoryAccount;
}

TMemoryAccountScope::TMemoryAccountScope(TMemoryAccount* account) noexcept
    : previous_(detail::t_memoryAccount) {
    if (account && account->Limit <= 0) account = nullptr;
    detail::t_memoryAccount = account;
    // Inside a scope of the same account (the rows of a packet inside the packet's scope) the
    // count already includes this thread: no locked instruction per row.
    counted_ = account != nullptr && account != previous_;
    if (counted_) detail::g_boundScripts.fetch_add(1, std::memory_order_relaxed);
}

TMemoryAccountScope::~TMemoryAccountScope() {
    detail::t_memoryAccount = previous_;
    if (counted_) detail::g_boundScripts.fetch_sub(1, std::memory_order_relaxed);
}

void TMemoryAccount::Recount(size_t bytes) {
    const int64_t held = Measure ? Measure(MeasureContext) : 0;
    const int64_t want = static_cast<int64_t>(std::min<size_t>(bytes, INT64_MAX / 4));
    if (held + want > Limit) {
        allowance_ = 0;
        RaiseError(kEOutOfMemory, kOutOfMemoryText);
    }
    // Measuring costs a walk over the script's values: allow at least a sixteenth of the limit
    // before the next one, so that a script close to its limit is not measured on every
    // allocation.
    allowance_ = std::max(Limit - held - want, Limit / 16);
}

namespace {
// Reference counts may change on other threads (lists cross threads): read them atomically.
int32_t Refs(const int32_t* count) noexcept {
    return std::max(1, __atomic_load_n(count, __ATOMIC_RELAXED));
}
} // namespace

int64_t HeldBytes(const PtValue& value) noexcept {
    // Arrays may hold arrays to any depth: an explicit stack of pending arrays (and the share
    // of the outermost reference that each inherits).
    struct Pending {
        const PtArray* array;
        double share;
    };
    std::vector<Pending> pending;
    double sum = 0;
    auto visit = [&](const PtValue& v, double share) {
        if (v.vt == varString) {
            if (v.u.str) {
                sum += share * (pt_str_bytes(v.u.str) + 9.0) / Refs(pt_str_refp(v.u.str));
            }
        } else if (v.vt == varOleStr) {
            if (v.u.wstr) {
                sum += share * (pt_str_bytes(v.u.wstr) + 10.0) / Refs(pt_str_refp(v.u.wstr));
            }
        } else if ((v.vt & (varArray | varByRef)) == varArray && v.u.arr) {
            const PtArray* a = v.u.arr;
            const double s = share / Refs(&a->refcount);
            sum += s * (sizeof(PtArray) + double(a->count) * sizeof(PtValue));
            try {
                pending.push_back({a, s});
            } catch (...) {
                // Without room to look inside, the elements are not counted.
            }
        }
    };
    visit(value, 1.0);
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        for (uint32_t i = 0; i < p.array->count; ++i) visit(p.array->items[i], p.share);
    }
    return static_cast<int64_t>(sum);
}

} // namespace pt
