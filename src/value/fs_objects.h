// Native objects as scripts see them: the process-wide table of live objects. Scripts never
// hold an address. An object reference in a script value is a 32-bit handle (varInteger) into
// this table; handle 0 is nil. Resolving a handle whose object has been destroyed, or whose
// object is not of the expected class, raises an error instead of touching memory.
//
// Invariants:
//  - Every object scripts see is a TObject (common/Classes.h), which this layer knows only by
//    name: the object keeps its own handle in a field that the table reads and writes under
//    its mutex. An object is registered the first time it is handed to a script and keeps
//    that handle until it is destroyed: ~TObject unregisters it. Class checks and the
//    conversions between objects and script values live with TObject (common/Classes.h).
//  - A handle is (generation << kIndexBits) | index with index >= 1 and generation >= 1, so
//    every live handle is a positive int32 and never 0.
//  - A slot is reused only while more than kMinFreeSlots slots are free (oldest free slot
//    first), so a stale handle aliases a new object only after about two million
//    register/unregister cycles of the same slot.
//  - Resolving is lock-free; registering and unregistering take the table's mutex.
//  - The table does not own objects. Using an object that another thread destroys at the same
//    time is the caller's race; the table guarantees that a handle of an object destroyed
//    before the call is refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pt {

class TObject;

class TfsObjectTable {
public:
    static constexpr int kIndexBits = 20;
    static constexpr uint32_t kMaxObjects = (1u << kIndexBits) - 1;
    static constexpr uint32_t kMinFreeSlots = 1024;

    static TfsObjectTable& Instance() noexcept;

    // The object's handle, registering the object when it has none (null gives 0).
    // handleField is the object's own handle field (0 while unregistered).
    uint32_t Register(TObject* object, uint32_t& handleField);
    // Forgets the object whose handle field this is; its handle becomes stale.
    void Unregister(uint32_t& handleField) noexcept;

    // Handle 0 gives null. A stale or malformed handle raises EAccessViolation
    // "Invalid object reference (handle N)".
    TObject* Resolve(uint32_t handle) const;
    // The same without raising: null for 0 and for a stale or malformed handle.
    TObject* Find(uint32_t handle) const noexcept;

    size_t LiveCount() const noexcept;

private:
    TfsObjectTable();
    ~TfsObjectTable();
    struct Impl;
    Impl* impl_;
};


} // namespace pt
