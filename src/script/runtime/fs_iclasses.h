// Members of registered classes (properties, events, owned components), the event adapters
// that connect native events to script procedures, and the objects a script creates.
//
// Invariants:
//  - Scripts hold objects as handles (value/fs_objects.h). Every member resolves the parent
//    value's handle against the class that declared it; a stale or foreign handle raises an
//    error naming that class, never touches memory.
//  - A constructor called from a script creates the object (a bare class name allocates
//    nothing); the script object that ran the call keeps its handle (TfsScriptObjects) and
//    frees what is still alive when it is reset or destroyed. At most kMaxScriptObjects
//    created objects are alive per script object at a time: the next constructor call fails
//    with an error that names the class holding most of them and the count.
//  - An event adapter is owned by the script object that bound it. The native event keeps only
//    a link that the adapter cuts when it dies, so an event firing after the script was reset
//    does nothing.
// See docs/classes.md.
#pragma once

#include "script/runtime/fs_iinterpreter.h"

#include <any>
#include <memory>
#include <vector>

namespace pt {

// A property: published (read and written through the class's published-property table by
// kind) or served by get and set handlers.
class TfsPropertyHelper : public TfsCustomHelper {
public:
    TfsPropertyHelper(std::string_view name, TfsVarType typeCode, std::string_view typeName);

    TfsClassRef ClassRef = nullptr;
    bool IsPublished = false;
    TfsGetPropEvent OnGetValue;
    TfsSetPropEvent OnSetValue;

    // Null for no object; Boolean properties give True or False.
    Variant ReadCall(TfsCallFrame& frame) override;
    // A property of no object raises; ignored when ReadOnly.
    void WriteCall(TfsCallFrame& frame, const Variant& value) override;
    // Read and write on an object directly (tools and tests; no designator involved).
    Variant Get(TObject* instance) const;
    void Set(TObject* instance, const Variant& value) const;

    // The published property, set for IsPublished members.
    const TPropInfo* Info = nullptr;
};

// A component owned by a form or data module, as a member of the form's class. Reading gives
// the component's handle (stale once the component is gone).
class TfsComponentHelper : public TfsCustomHelper {
public:
    explicit TfsComponentHelper(TComponent* component);
    Variant ReadCall(TfsCallFrame& frame) override;
    Variant ReadValue() override;

private:
    uint32_t handle_;
};

class TfsCustomEvent;
class TfsProcVariable;

// An event adapter class: how many arguments its native event hands to the procedure, and
// how to make an adapter for (instance, procedure).
struct TfsEventClass {
    const char* Name;
    int ParamCount;
    std::unique_ptr<TfsCustomEvent> (*Create)(TObject* instance, TfsProcVariable* proc);
};

// An event member. Reading gives the empty string; writing the name of a script procedure
// binds it, writing "0" unbinds.
class TfsEventHelper : public TfsCustomHelper {
public:
    TfsEventHelper(std::string_view name, const TfsEventClass* eventClass);
    TfsClassRef ClassRef = nullptr;
    const TfsEventClass* EventClass;
    Variant ReadCall(TfsCallFrame& frame) override;
    void WriteCall(TfsCallFrame& frame, const Variant& value) override;
};

// Connects one native event of one object to a script procedure. MethodPointer gives the
// native handler to store in the event property; it calls the procedure while the adapter
// lives and does nothing afterwards.
class TfsCustomEvent : public TfsItem {
public:
    TfsCustomEvent(TObject* instance, TfsProcVariable* proc);
    ~TfsCustomEvent() override;
    virtual std::any MethodPointer() = 0;

    uint32_t InstanceHandle() const noexcept { return instance_; }
    TfsProcVariable* Proc() const noexcept { return proc_; }

    // Calls the procedure with the arguments (in the order of its parameters) and copies the
    // parameters' values back into them afterwards. While the procedure runs (the event fired
    // from inside its own handler) it does nothing and returns false.
    bool CallProc(Variant* args, int count);
    // The adapter as the native handler sees it: null once the adapter is gone.
    struct Link {
        TfsCustomEvent* adapter;
    };

protected:
    std::shared_ptr<Link> link_;

private:
    uint32_t instance_;
    TfsProcVariable* proc_;
};

// One adapter per native event type (common/StdCtrls.h). The procedure gets the sender and the
// event's arguments in order; the var arguments are set from its parameters afterwards.
#define PT_EVENT_ADAPTER(Name)                                                                     \
    class Name : public TfsCustomEvent {                                                           \
    public:                                                                                        \
        using TfsCustomEvent::TfsCustomEvent;                                                      \
        std::any MethodPointer() override;                                                         \
        static const TfsEventClass Class;                                                          \
    }

PT_EVENT_ADAPTER(TfsNotifyEvent);     // (Sender)
PT_EVENT_ADAPTER(TfsMouseEvent);      // (Sender, Button, Shift, X, Y)
PT_EVENT_ADAPTER(TfsMouseMoveEvent);  // (Sender, Shift, X, Y)
PT_EVENT_ADAPTER(TfsKeyEvent);        // (Sender, var Key, Shift)
PT_EVENT_ADAPTER(TfsKeyPressEvent);   // (Sender, var Key: one-character string)
PT_EVENT_ADAPTER(TfsCloseEvent);      // (Sender, var Action)
PT_EVENT_ADAPTER(TfsCloseQueryEvent); // (Sender, var CanClose)
PT_EVENT_ADAPTER(TfsCanResizeEvent);  // (Sender, var NewWidth, var NewHeight, var Resize)
#undef PT_EVENT_ADAPTER

// Live objects a script object created with constructors, and the event adapters it bound.
class TfsScriptObjects {
public:
    static constexpr size_t kMaxScriptObjects = 10000;

    TfsScriptObjects() = default;
    ~TfsScriptObjects();
    TfsScriptObjects(const TfsScriptObjects&) = delete;
    TfsScriptObjects& operator=(const TfsScriptObjects&) = delete;

    // Keeps a newly created object. Past the limit the object is freed and the call raises
    // EScriptObjectLimit naming the class with most live objects and the count.
    void Track(TObject* object);
    // Created objects still alive (stale entries are dropped first).
    size_t LiveCount();
    // Frees every created object still alive (newest first) and every event adapter.
    void Clear();

    // The adapter bound to (instance, event), replacing one bound before; null unbinds.
    void SetAdapter(uint32_t instance, const TfsEventHelper* event,
                    std::unique_ptr<TfsCustomEvent> adapter);
    size_t AdapterCount() const noexcept { return adapters_.size(); }

private:
    void DropStale();
    [[noreturn]] void RaiseLimit(TObject* newest);

    std::vector<uint32_t> handles_;
    size_t compactAt_ = 64;
    struct Bound {
        uint32_t instance;
        const TfsEventHelper* event;
        std::unique_ptr<TfsCustomEvent> adapter;
    };
    std::vector<Bound> adapters_;
};

// The class a constructor call is meant to make: the class named before the constructor
// (TStringList in TStringList.Create, where Create may be declared by an ancestor), else the
// class that declared the constructor.
TfsClassRef ConstructedClass(const TfsCallFrame& frame, TfsClassRef declaring) noexcept;

// The script object that owns what a call in `scope` creates: the main program above it, else
// the scope itself unless it is shared between threads (then none).
TfsScript* OwningScript(TfsScript* scope) noexcept;

// A constructor call in `scope` returned `result`: the owning script keeps the object.
void TrackCreatedObject(TfsScript* scope, const Variant& result);

} // namespace pt
