/*
 * Tests the table that maps 32-bit script handles to live objects. Registering gives an object one
 * handle. Resolving checks that the handle is still live and that the object's class descends from
 * the expected class. Unregistering or destroying the object leaves the handle stale. The three
 * test classes form a small hierarchy whose static TClassInfo records each name their parent, and
 * the ancestry check walks those records. ErrorClassOf reports which EScriptError class a resolve
 * raised, or an empty string when it succeeded.
 */
#include "common/Classes.h"
#include "value/fs_errors.h"
#include "value/fs_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace pt {
namespace {

struct Base : TObject {
    static const TClassInfo Info;
    const TClassInfo& ClassType() const noexcept override { return Info; }
};
struct Derived : Base {
    static const TClassInfo Info;
    const TClassInfo& ClassType() const noexcept override { return Info; }
};
struct Unrelated : TObject {
    static const TClassInfo Info;
    const TClassInfo& ClassType() const noexcept override { return Info; }
};
// Derived chains through Base to TObject, while Unrelated hangs directly off TObject.
const TClassInfo Base::Info{"TBase", &TObject::ClassInfo, {}};
const TClassInfo Derived::Info{"TDerived", &Base::Info, {}};
const TClassInfo Unrelated::Info{"TUnrelated", &TObject::ClassInfo, {}};

TfsObjectTable& Table() {
    return TfsObjectTable::Instance();
}

std::string ErrorClassOf(uint32_t handle, TfsClassRef expected) {
    try {
        ResolveObject(handle, expected);
    } catch (const EScriptError& e) {
        return e.className();
    }
    return "";
}

TEST(ObjectTable, HandlesResolveToLiveObjectsOnly) {
    Base object;
    EXPECT_EQ(object.ScriptHandle(), 0u);
    const uint32_t h = RegisterObject(&object);
    // Read as signed, the handle is positive, so its top bit is clear.
    EXPECT_GT(static_cast<int32_t>(h), 0);
    EXPECT_EQ(RegisterObject(&object), h); // one handle per object
    EXPECT_EQ(object.ScriptHandle(), h);
    EXPECT_EQ(ResolveObject(h, &Base::Info), &object);

    UnregisterObject(&object);
    EXPECT_EQ(object.ScriptHandle(), 0u);
    // Resolving a stale handle raises EAccessViolation instead of returning null; only handle 0
    // resolves to nil.
    EXPECT_EQ(ErrorClassOf(h, nullptr), "EAccessViolation");
    UnregisterObject(&object); // twice is harmless
}

TEST(ObjectTable, NilAndMalformedHandles) {
    EXPECT_EQ(ResolveObject(0, &Base::Info), nullptr);
    EXPECT_EQ(VariantToObject(Variant::Null(), &Base::Info), nullptr);
    EXPECT_EQ(VariantToObject(Variant(int32_t(0)), &Base::Info), nullptr);
    EXPECT_EQ(ObjectToVariant(nullptr).ToInt(), 0);
    // Values that were never issued, including ones with the top bit set, are rejected like stale
    // handles.
    for (uint32_t bad : {1u, 0xFFFFFu, 0x80000001u, 0xFFFFFFFFu, 12345678u})
        EXPECT_EQ(ErrorClassOf(bad, nullptr), "EAccessViolation") << bad;
    EXPECT_THROW(VariantToObject(Variant(int32_t(-7)), nullptr), EScriptError);
}

TEST(ObjectTable, ClassIsCheckedAlongTheAncestry) {
    Derived d;
    const uint32_t h = RegisterObject(&d);
    EXPECT_EQ(ResolveObject(h, &Base::Info), &d);
    EXPECT_EQ(ResolveObject(h, &Derived::Info), &d);
    EXPECT_EQ(ResolveObject(h, &TObject::ClassInfo), &d);
    // An object outside the expected class's ancestry gives EInvalidCast, which is a different
    // error from a stale handle.
    EXPECT_EQ(ErrorClassOf(h, &Unrelated::Info), "EInvalidCast");
    EXPECT_TRUE(InheritsFrom(&Derived::Info, &Base::Info));
    EXPECT_FALSE(InheritsFrom(&Base::Info, &Derived::Info));
}

TEST(ObjectTable, DestroyedObjectsLeaveStaleHandles) {
    uint32_t h = 0;
    // Counts relative to what earlier tests left alive, not from zero.
    const size_t before = Table().LiveCount();
    {
        Derived d;
        Derived copy = d;
        // ObjectToVariant registers the object, which is why the live count rises by one; the copy
        // stays unregistered.
        h = ObjectToVariant(&d).ToInt();
        EXPECT_EQ(copy.ScriptHandle(), 0u); // a copy is another object
        EXPECT_EQ(Table().LiveCount(), before + 1);
    }
    // Destroying the object removes its entry.
    EXPECT_EQ(Table().LiveCount(), before);
    EXPECT_EQ(ErrorClassOf(h, &Base::Info), "EAccessViolation");
}

TEST(ObjectTable, OwnedComponentsGoStaleWithTheirOwner) {
    auto* owner = new TComponent;
    auto* child = new TComponent(owner);
    const Variant ref = ObjectToVariant(child);
    EXPECT_EQ(VariantToObject(ref, &TComponent::ClassInfo), child);
    // Deleting the owner also destroys the child it owns, which leaves the child's handle stale.
    delete owner;
    EXPECT_THROW(VariantToObject(ref, &TComponent::ClassInfo), EScriptError);
}

TEST(ObjectTable, AStaleHandleNeverDenotesALaterObject) {
    // Objects come and go in one place in memory; every old handle must stay stale.
    std::vector<uint32_t> old;
    for (int i = 0; i < 5000; ++i) {
        auto d = std::make_unique<Derived>();
        const uint32_t h = RegisterObject(d.get());
        // Each new object may sit at the address of the one just freed, so each new handle is
        // compared against the last 50 issued.
        for (size_t k = old.size() > 50 ? old.size() - 50 : 0; k < old.size(); ++k)
            ASSERT_NE(old[k], h);
        old.push_back(h);
    }
    for (uint32_t h : old) ASSERT_EQ(ErrorClassOf(h, nullptr), "EAccessViolation");
}

TEST(ObjectTable, ResolvingWhileAnotherThreadRegisters) {
    Derived keeper;
    const uint32_t live = RegisterObject(&keeper);
    uint32_t stale = 0;
    {
        Derived gone;
        stale = RegisterObject(&gone);
    }
    std::atomic<bool> stop{false};
    // Bounded: a stale handle may alias a new object after about two million registrations.
    std::thread churn([&] {
        // Each round registers and destroys eight objects. The round count bounds the loop, and
        // the stop flag can end it early.
        for (int round = 0; round < 20000 && !stop.load(); ++round) {
            Derived d[8];
            for (auto& x : d) RegisterObject(&x);
        }
    });
    int wrong = 0;
    for (int i = 0; i < 20000; ++i) {
        // Counts failures instead of asserting, so the loop keeps running against the other thread
        // and the checks happen after the join.
        if (ResolveObject(live, &Base::Info) != &keeper) ++wrong;
        if (ErrorClassOf(stale, nullptr) != "EAccessViolation") ++wrong;
    }
    stop.store(true);
    churn.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace pt
