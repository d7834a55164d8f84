// The program model: a compiled script is a tree of runtime objects under one TfsScript.
// A TfsScript is a scope (a sorted, case-insensitive table of named items with a parent
// scope); items are variables, constants, types, parameters, script procedures and
// registered functions. Native code makes itself visible to scripts through the registration
// interface (DeclareMethod and friends) and is reached through handlers.
//
// Threads. A script object and everything it owns is used by one thread at a time. The global
// unit is shared by every script in the process and is read-only while scripts run:
//  - everything a call needs (argument values, the value to set, the parent value, whether
//    the result is wanted) travels in a TfsCallFrame that the caller owns (ReadCall and
//    WriteCall); items of a shared scope never keep per-call state in their fields;
//  - variables declared in a shared scope keep one value per thread (TfsThreadVariable);
//  - the argument array of an array-style handler is taken from a one-element cache with an
//    atomic exchange; a call that finds it taken makes a fresh array.
// See docs/runtime-model.md.
#pragma once

#include "common/Classes.h"
#include "script/runtime/fs_prototype.h"
#include "value/KeptBlocks.h"
#include "value/TextUtil.h"
#include "value/fs_memory.h"
#include "value/fs_objects.h"
#include "value/fs_sourcepos.h"
#include "value/fs_variant.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace pt {

class TSandbox;
class TfsScript;
class TfsCustomVariable;
class TfsParamItem;
class TfsMethodHelper;
class TfsClassVariable;
class TfsCallFrame;
class TfsPropertyHelper;
class TfsEventHelper;
class TfsComponentHelper;
struct TfsEventClass;
class TfsScriptObjects;

// ---- handler types ---------------------------------------------------------------------------

// The method name handed over is the item's UpperName (with ".GET" / ".SET" for indexed
// properties). instance is null for functions declared on a scope; classRef likewise.
using TfsParamsCallEvent = std::function<Variant(TObject* instance, TfsClassRef classRef,
                                                 std::string_view methodName, Variant& params)>;
using TfsHelperCallEvent = std::function<Variant(
    TObject* instance, TfsClassRef classRef, std::string_view methodName, TfsCallFrame& caller)>;
using TfsGetVariableValueEvent =
    std::function<Variant(const std::string& varName, TfsVarType varType, const Variant& oldValue)>;
using TfsRunLineEvent = std::function<void(TfsScript* sender, const std::string& unitName,
                                           const std::string& sourcePos)>;
// OnRunLine of a script: a TfsRunLineEvent whose every assignment is counted, so that running
// statements can keep the answer to "is any line hook set?" until the next assignment.
class TfsRunLineHook {
public:
    TfsRunLineHook() = default;
    TfsRunLineHook(const TfsRunLineHook&) = delete;
    TfsRunLineHook& operator=(const TfsRunLineHook&) = delete;
    ~TfsRunLineHook() {
        if (fn_) set_.fetch_sub(1, std::memory_order_relaxed);
        epoch_.fetch_add(1, std::memory_order_release);
    }
    template <class F> TfsRunLineHook& operator=(F&& f) {
        const bool was = static_cast<bool>(fn_);
        fn_ = std::forward<F>(f);
        const bool now = static_cast<bool>(fn_);
        if (was != now) set_.fetch_add(now ? 1 : -1, std::memory_order_relaxed);
        epoch_.fetch_add(1, std::memory_order_release);
        return *this;
    }
    explicit operator bool() const noexcept { return static_cast<bool>(fn_); }
    void operator()(TfsScript* sender, const std::string& unitName,
                    const std::string& sourcePos) const {
        fn_(sender, unitName, sourcePos);
    }
    // Changes with every assignment of any script's hook.
    static uint64_t Epoch() noexcept { return epoch_.load(std::memory_order_acquire); }
    // Whether any script of the process has a hook set.
    static bool AnySet() noexcept { return set_.load(std::memory_order_relaxed) != 0; }

private:
    TfsRunLineEvent fn_;
    static inline std::atomic<uint64_t> epoch_{1};
    static inline std::atomic<int> set_{0};
};
using TfsGetUnitEvent =
    std::function<void(TfsScript* sender, const std::string& unitName, std::string& unitText)>;

// Whether an object's dynamic type is exactly T. Everything lives in one linked image, where
// each class has one type_info object: comparing addresses spares the name comparison that
// type_info equality falls back to.
template <class T, class U> inline bool IsExactly(const U& object) noexcept {
    return &typeid(object) == &typeid(T);
}

// Marker stamped into AddedBy on items added while modules are installed.
inline constexpr int kAddedByModules = 1;

// ---- owned object lists ------------------------------------------------------------------------

// Root of everything a scope or an item list owns.
class TfsItem {
public:
    TfsItem() = default;
    TfsItem(const TfsItem&) = delete;
    TfsItem& operator=(const TfsItem&) = delete;
    virtual ~TfsItem() = default;
    virtual TfsCustomVariable* AsVariable() noexcept { return nullptr; }

    // Every compile makes, and every reset frees, thousands of items, statements and
    // expression nodes: their storage is kept per thread for the next ones.
    static void* operator new(std::size_t size) { return TakeBlock(size); }
    static void operator delete(void* p, std::size_t size) noexcept { GiveBlock(p, size); }
    // Over-aligned items come from the heap as they would without the two above.
    static void* operator new(std::size_t size, std::align_val_t align) {
        return ::operator new(size, align);
    }
    // The unsized form: clang has no sized deallocation unless asked for it.
    static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
        ::operator delete(p, align);
    }
};

class TfsItemList : public TfsItem {
public:
    ~TfsItemList() override;
    // Frees every object, first to last, and empties the list.
    virtual void Clear();
    int Add(TfsItem* item);              // takes ownership; returns the index
    void Remove(TfsItem* item) noexcept; // takes out without freeing
    int Count() const noexcept { return static_cast<int>(list_.size()); }
    TfsItem* At(int i) const noexcept { return list_[static_cast<size_t>(i)]; }

protected:
    void FreeAll() noexcept;
    std::vector<TfsItem*, TKeptAllocator<TfsItem*>> list_;
};

// ---- per-call state --------------------------------------------------------------------------

// One call of an item with arguments: ParamCount() argument slots followed by one slot for
// the value being assigned (indexed properties). The caller owns the slots; nothing of a call
// is kept in the shared item, so one item serves calls on several threads at once.
class TfsCallFrame {
    // The record NullValue reads: a constant, so that every frame's default parent costs
    // nothing (no guarded static, no call).
    static constexpr PtValue kNullRecord{varNull, 0, 0, 0, {}};

public:
    // slots must hold paramCount + 1 values.
    TfsCallFrame(TfsCustomVariable* item, Variant* slots, int paramCount) noexcept
        : Item(item), slots_(slots), paramCount_(paramCount) {}

    TfsCustomVariable* Item;                   // the item being called
    const Variant* ParentValue = &NullValue(); // value of the previous designator step
    TfsCustomVariable* ParentItem = nullptr;   // item of the previous designator step
    TfsScript* Program = nullptr;              // the scope the designator runs in
    bool ResultWanted = true;

    int ParamCount() const noexcept { return paramCount_; }
    // Argument i; i == ParamCount() gives the value to set. Out of range raises.
    const Variant& Param(int i) const {
        if (i < 0 || i > paramCount_) [[unlikely]]
            RaiseIndex(i);
        return slots_[i];
    }
    void SetParam(int i, const Variant& value);
    Variant& Slot(int i) noexcept { return slots_[i]; } // unchecked, 0..ParamCount()
    const Variant& Slot(int i) const noexcept { return slots_[i]; }
    Variant& ValueToSet() noexcept { return slots_[paramCount_]; }
    TfsMethodHelper* Helper() const noexcept;

    static const Variant& NullValue() noexcept { return Variant::FromRaw(kNullRecord); }

private:
    [[noreturn]] static void RaiseIndex(int i);
    Variant* slots_;
    int paramCount_;
};

// Slots for one frame, inline for up to eight parameters. All slots start as Null.
class TfsArgSlots {
public:
    explicit TfsArgSlots(int paramCount) : count_(paramCount + 1) {
        slots_ = count_ <= kInline ? reinterpret_cast<Variant*>(inline_) : Allocate(count_);
        for (int i = 0; i < count_; ++i) (new (&slots_[i]) Variant())->Raw().vt = varNull;
    }
    ~TfsArgSlots() {
        for (int i = 0; i < count_; ++i)
            if (!(i < 32 && (borrowed_ >> i & 1))) slots_[i].~Variant();
        if (count_ > kInline) ::operator delete(slots_);
    }
    TfsArgSlots(const TfsArgSlots&) = delete;
    TfsArgSlots& operator=(const TfsArgSlots&) = delete;
    Variant* Data() noexcept { return slots_; }
    // Slot i (below 32) holds the constant's value without a reference of its own: for
    // arguments of a handler that only reads them, while the constant outlives the call.
    void Borrow(int i, const Variant& constant) noexcept {
        std::memcpy(static_cast<void*>(&slots_[i]), &constant, sizeof(Variant));
        borrowed_ |= uint32_t{1} << i;
    }

private:
    static Variant* Allocate(int count);
    static constexpr int kInline = 9;
    alignas(Variant) unsigned char inline_[kInline * sizeof(Variant)];
    Variant* slots_;
    int count_;
    uint32_t borrowed_ = 0;
};

// ---- items -----------------------------------------------------------------------------------

class TfsCustomVariable : public TfsItemList {
public:
    TfsCustomVariable(std::string_view name, TfsVarType typeCode, std::string_view typeName);
    TfsCustomVariable* AsVariable() noexcept override { return this; }

    int AddedBy = 0;
    bool IsMacro = false;
    // The handler only reads its by-value arguments (never changes the slots or keeps them
    // by address): constant arguments are lent to it without taking references.
    bool ReadsArgsOnly = false;
    bool ReadOnly = false;
    bool ResultWanted = true; // only for items of one script; shared items get it from the frame
    bool Shared = false;      // lives in a scope shared between threads (set by AddItem)
    TfsCustomVariable* LinkedItem = nullptr;
    TfsSourcePos SourcePos;
    std::string SourceUnit;
    TfsVarType TypeCode;
    std::string TypeName;
    Variant Value;
    TfsGetVariableValueEvent OnGetVarValue;

    const std::string& Name() const noexcept { return name_; }
    const std::string& UpperName() const noexcept { return upperName_; }

    virtual Variant ReadValue();
    virtual void WriteValue(const Variant& value);
    // Read or write with arguments and a parent value. The default copies the arguments into
    // the parameters, reads (or writes), and copies var parameters back into the frame; that
    // is only for items of one script. Items with parameters that may live in a shared scope
    // (registered functions, classes, member and element helpers) override both and keep
    // nothing of the call in their fields.
    virtual Variant ReadCall(TfsCallFrame& frame);
    virtual void WriteCall(TfsCallFrame& frame, const Variant& value);

    int ParamCount() const noexcept { return Count(); }
    TfsParamItem* Param(int i) const noexcept;
    int RequiredParamCount() const noexcept;
    virtual void AddParam(TfsParamItem* param); // takes ownership

protected:
    // Without a name and a type name (expression nodes, designators, expressions: thousands
    // per compile): nothing to copy or upper-case.
    struct TNameless {};
    explicit TfsCustomVariable(TNameless) noexcept : TypeCode(fvtVariant) {
        Value.Raw().vt = varNull;
    }

private:
    std::string name_;
    std::string upperName_;
};

// A script variable (or constant when ReadOnly): converts what it stores by its type code.
class TfsVariable : public TfsCustomVariable {
public:
    using TfsCustomVariable::TfsCustomVariable;
    Variant ReadValue() override;
    void WriteValue(const Variant& value) override;
};

// Variables of type Char and String: Value always holds a varString.
class TfsStringVariable : public TfsVariable {
public:
    TfsStringVariable(std::string_view name, TfsVarType typeCode, std::string_view typeName);
    Variant ReadValue() override;
    void WriteValue(const Variant& value) override;
};

// A variable of a shared scope: each thread sees its own value, starting from Value.
class TfsThreadVariable : public TfsCustomVariable {
public:
    TfsThreadVariable(std::string_view name, TfsVarType typeCode, std::string_view typeName);
    ~TfsThreadVariable() override;
    Variant ReadValue() override;
    void WriteValue(const Variant& value) override;

private:
    Variant& Cell();
    uint32_t slot_;
    uint64_t serial_;
};

// A type name registered with DeclareType.
class TfsTypeVariable : public TfsCustomVariable {
public:
    using TfsCustomVariable::TfsCustomVariable;
};

class TfsParamItem : public TfsCustomVariable {
public:
    TfsParamItem(std::string_view name, TfsVarType typeCode, std::string_view typeName,
                 bool optional, bool byReference);
    bool Optional;
    bool ByReference;
    Variant DefaultValue = Variant::Null();
};

class TfsStatement;
class TfsExpression;
template <int N> class TfsDirectCallNode;
// The arguments of a designator step (owned by the step), from the kept blocks as the step is.
using TfsExpressionList = std::vector<TfsExpression*, TKeptAllocator<TfsExpression*>>;

// A script procedure or function. Its parameters are owned here and also entered by name
// (without ownership) in Body; a function's LinkedItem is the "Result" variable in Body.
class TfsProcVariable : public TfsCustomVariable {
public:
    TfsProcVariable(std::string_view name, TfsVarType typeCode, std::string_view typeName,
                    TfsScript* parent, bool isFunction = true);
    ~TfsProcVariable() override;

    bool IsFunction;
    bool Executing = false;
    TfsScript* Body() const noexcept { return body_.get(); }

    void AddParam(TfsParamItem* param) override;
    // Runs the body (the arguments are already in the parameters).
    Variant ReadValue() override;
    // Writes the arguments, runs the body, and copies var parameters back into the frame. A
    // recursive call saves the body's values first and restores them afterwards, also when an
    // error leaves the call.
    Variant ReadCall(TfsCallFrame& frame) override;
    void WriteValue(const Variant&) override {}
    // A call from a designator of this procedure alone: evaluates the arguments (a missing
    // one takes its default), runs the body as ReadCall does, and writes var parameters back
    // into their argument expressions after the restore of a recursive call.
    Variant CallWith(const TfsExpressionList& args, bool resultWanted) {
        if (TfsFixedCall call = FixedCallFor(args.size()))
            return call(this, args.data(), resultWanted);
        return CallGeneral(args, resultWanted);
    }
    // CallWith's path for a call site of argc arguments when it is a fixed one (all of zero
    // to three by-value arguments given), else null. A call site keeps it from the build: the
    // parameters of a routine are declared with it, before any call of it is built.
    using TfsFixedCall = Variant (*)(TfsProcVariable* self, TfsExpression* const* args,
                                     bool resultWanted);
    TfsFixedCall FixedCallFor(size_t argc) const noexcept;

private:
    template <int N> friend class TfsDirectCallNode;
    void BuildSaveList();
    TfsScript* MainProgram() { return mainFound_ ? main_ : FindMainProgram(); }
    TfsScript* FindMainProgram();
    // Runs the statements of the body with the call bookkeeping (depth, flags).
    void RunBody();
    // Puts the Result variable at its starting value.
    void ResetResult();
    // CallWith's paths: all of N (0 to 3) by-value arguments given, and the call itself.
    template <int N>
    static Variant CallFixed(TfsProcVariable* self, TfsExpression* const* args, bool resultWanted);
    template <int N>
    static Variant CallFixedInline(TfsProcVariable* self, TfsExpression* const* args,
                                   bool resultWanted);
    Variant CallGeneral(const TfsExpressionList& args, bool resultWanted);
    template <int N> Variant RunCall(PtValue* in, int pc, bool resultWanted);
    // A fixed call once everything the call needs is known (ready_), and the one before.
    // resultWanted by reference: only the first call reads it. The argument values come in
    // `args` (records that the call takes over, kept in registers where the caller made them
    // there); `in` is the call's buffer of N records, where the values are parked before a
    // path out of line and where the parameters' values of the caller's activation wait.
    // The value comes back as a raw record (in two registers) that the caller takes over.
    template <int N>
    TRawHalves RunFixed(PtValue* in, const TRawHalves* args, const bool& resultWanted);
    // A ready call does not note resultWanted in ResultWanted: a script routine runs the same
    // either way (only registered functions read it).
    template <int N, bool SaveLocals> TRawHalves RunReady(PtValue* in, const TRawHalves* args);
    template <int N> [[gnu::noinline]] TRawHalves RunSavingLocals(PtValue* in);
    // A recursive call, and the body may have locals to set aside (its items changed since the
    // list was made, or the list is not empty).
    bool NeedsLocalsSaved() const noexcept;
    template <int N> [[gnu::noinline]] Variant RunFirst(PtValue* in, bool resultWanted);
    template <int N> void EndReady(PtValue* in, bool recursive) noexcept;
    [[gnu::noinline]] const std::vector<TfsCustomVariable*>* LocalsToSave(PtValue* in, int n);
    void NoteReady() noexcept;

    std::unique_ptr<TfsScript> body_;
    std::vector<TfsCustomVariable*> saved_;       // items a recursive call saves
    std::vector<TfsCustomVariable*> savedLocals_; // the same without parameters and Result
    uint32_t savedFor_ = ~0u;                     // Body ItemsVersion() saved_ was built for
    // savedFor_, with kHasLocals added when savedLocals_ is not empty: a recursive call has
    // nothing to set aside exactly when it equals the body's ItemsVersion().
    static constexpr uint64_t kHasLocals = uint64_t{1} << 32;
    uint64_t saveKey_ = kHasLocals;
    TfsScript* main_ = nullptr; // the main program above the body, once found
    bool mainFound_ = false;
    bool hasByRef_ = false;
    // The value a call starts its Result with, once a plain Result variable has been reset.
    Variant emptyResult_;
    bool emptyResultKnown_ = false;
    bool resultStartsPlain_ = false; // known, and a raw copy of emptyResult_ is the value
    // The main program is known and Result (if any) starts plain: RunReady may run the call.
    bool ready_ = false;
    // Known once ready: Result (null for a procedure) and the body's statement when it has
    // exactly one, else null.
    TfsCustomVariable* readyResult_ = nullptr;
    TfsStatement* readyOnly_ = nullptr;
};

class TfsCustomExpression : public TfsCustomVariable {
public:
    using TfsCustomVariable::TfsCustomVariable;

protected:
    TfsCustomExpression() noexcept : TfsCustomVariable(TNameless{}) {}
};

// Base of member helpers. The previous designator step's item and value and the running
// scope reach a helper through the frame (ParentItem, ParentValue, Program).
class TfsCustomHelper : public TfsCustomVariable {
public:
    using TfsCustomVariable::TfsCustomVariable;
};

// A registered function, method, constructor or indexed property.
class TfsMethodHelper : public TfsCustomHelper {
public:
    TfsMethodHelper(std::string_view prototype, const TfsScript* scope);
    ~TfsMethodHelper() override;

    std::string Category;
    std::string Description;
    TfsClassRef ClassRef = nullptr;
    TfsParamsCallEvent OnParamsCall; // array-style handler
    TfsHelperCallEvent OnHelperCall; // helper-style handler (wins when both are set)
    std::string Prototype;

    bool IsIndexProperty() const noexcept { return isIndexProperty_; }
    void SetIndexProperty(bool on);

    // A call through a frame (thread-safe for shared items).
    Variant ReadCall(TfsCallFrame& frame) override;
    void WriteCall(TfsCallFrame& frame, const Variant& value) override;
    // Calls with the parameters' current values (one thread only).
    Variant ReadValue() override;
    void WriteValue(const Variant& value) override;

    // The instance a call is applied to: none without a class or without a parent value,
    // else the live object the parent value refers to (a stale handle raises).
    TObject* InstanceOf(const TfsCallFrame& frame) const;

    // The helper-style handler of a function without a class as a plain function and its
    // context, given besides OnHelperCall (which it must match): calls take it without the
    // std::function and its unused arguments. Ignored for members of classes, indexed
    // properties and constructors, and with the specialised paths off.
    using TfsDirectCall = Variant (*)(const void* context, TfsCallFrame& caller);
    // A function whose result is a text may give besides the same call with the text made as
    // a std::string at `place` (storage for one) instead of a value made of it: true with the
    // text made there, false (nothing made) where the direct handler gives Empty. A caller
    // that joins the text into a longer one (the string chain) spares the value's allocation;
    // it charges the script's memory as the value would.
    using TfsDirectText = bool (*)(TfsCallFrame& caller, void* place);
    void SetDirectCall(TfsDirectCall call, const void* context,
                       TfsDirectText text = nullptr) noexcept;
    TfsDirectCall DirectCall() const noexcept { return directCall_; }
    TfsDirectText DirectText() const noexcept { return directText_; }
    // The call through the direct handler (precondition: DirectCall()).
    Variant CallDirect(TfsCallFrame& frame) const { return directCall_(directContext_, frame); }

private:
    TfsMethodHelper(TfsPrototype&& proto, std::string_view text, const TfsScript* scope);
    Variant TakeParamValues();
    void GiveBackParamValues(Variant& array) noexcept;

    // The argument array cache of a Shared item: one slot per cache line, threads spread over
    // them, so that two threads calling the same function do not exchange one line per call.
    struct alignas(64) TArgSlot {
        std::atomic<PtArray*> array{nullptr};
    };
    struct TArgSlots {
        static constexpr unsigned kCount = 4;
        TArgSlot slot[kCount];
    };
    std::atomic<PtArray*>& SharedSlot();

    bool isIndexProperty_ = false;
    std::string getName_, setName_;
    std::atomic<PtArray*> paramValues_{nullptr}; // cached argument array (ParamValues)
    std::atomic<TArgSlots*> slots_{nullptr};     // made on the first shared call
    TfsDirectCall directCall_ = nullptr;
    const void* directContext_ = nullptr;
    TfsDirectText directText_ = nullptr;
};

// Handlers of properties declared with DeclareProperty; the property name handed over is the
// member's UpperName.
using TfsGetPropEvent =
    std::function<Variant(TObject* instance, TfsClassRef classRef, std::string_view propName)>;
using TfsSetPropEvent = std::function<void(TObject* instance, TfsClassRef classRef,
                                           std::string_view propName, const Variant& value)>;

// A registered class. Members are helpers owned by the class item; the class's published
// properties become members when the item is made. Members and helpers: fs_iclasses.h.
class TfsClassVariable : public TfsCustomVariable {
public:
    TfsClassVariable(TfsClassRef cls, std::string_view ancestorName, TfsScript* program);

    TfsItemList Members;
    std::string AncestorName;
    TfsClassRef ClassRef;
    TfsScript* Program;
    TfsMethodHelper* DefaultProperty = nullptr;

    // First member of that name (case ignored), else the ancestor's, else none.
    TfsCustomVariable* FindMember(std::string_view name) const;
    void AddMember(TfsCustomVariable* member); // takes ownership

    TfsMethodHelper* DeclareMethod(std::string_view prototype, TfsHelperCallEvent handler);
    // "constructor Create(...)" becomes "function Create(...): Constructor".
    TfsMethodHelper* DeclareConstructor(std::string_view prototype, TfsHelperCallEvent handler);
    // Read-only without a set handler.
    TfsPropertyHelper* DeclareProperty(std::string_view name, std::string_view typeName,
                                       TfsGetPropEvent getter, TfsSetPropEvent setter = {});
    TfsMethodHelper* DeclareIndexProperty(std::string_view name, std::string_view paramTypes,
                                          std::string_view typeName, TfsHelperCallEvent handler,
                                          bool readOnly = false);
    TfsMethodHelper* DeclareDefaultProperty(std::string_view name, std::string_view paramTypes,
                                            std::string_view typeName, TfsHelperCallEvent handler,
                                            bool readOnly = false);
    // An event property of the class's published properties, bound to script procedures
    // through adapters of eventClass.
    TfsEventHelper* DeclareEvent(std::string_view name, const TfsEventClass* eventClass);
    TfsComponentHelper* DeclareComponent(TComponent* component);

    // A cast with one argument gives the argument unchanged; without one the value is Null.
    Variant ReadCall(TfsCallFrame& frame) override;
    // The same with the parameter's own value, which is reset to Null (one thread only).
    Variant ReadValue() override;

private:
    void AddPublishedProperties();
};

// ---- statements ------------------------------------------------------------------------------

// A statement list; the statement classes derive from it. Owns its nested statements.
class TfsStatement : public TfsItemList {
public:
    TfsStatement(TfsScript* program, TfsSourcePos sourcePos, std::string unitName)
        : Program(program), SourcePos(sourcePos), UnitName(std::move(unitName)) {}
    TfsScript* Program;
    TfsSourcePos SourcePos;
    std::string UnitName;
    // Performs the nested statements in order, stopping when break, continue or exit is
    // requested on Program.
    virtual void Perform();
    // What Perform does for a plain list, called directly: a list of one statement runs it
    // without looking at the flags (nothing follows).
    void PerformList() {
        // Ends compared, not a count: one instruction less on every branch and body.
        TfsItem* const* const first = list_.data();
        TfsItem* const* const end = first + list_.size();
        if (end == first + 1)
            static_cast<TfsStatement*>(*first)->Perform();
        else if (end != first)
            PerformEach();
    }
    // PerformList with the walk written out in place: the body of a loop, run once per pass.
    [[gnu::always_inline]] inline void PerformPass();
    // The rest of a pass from the statement at index `from`, as PerformPass runs it.
    void PerformPassFrom(int from);

private:
    void PerformEach();
};

// ---- registration modules --------------------------------------------------------------------

// A registration module declares its items into the scope in its constructor.
class TfsRTTIModule : public TfsItem {
public:
    explicit TfsRTTIModule(TfsScript* script) : Script(script) {}
    TfsScript* Script;
};

struct TfsModuleClass {
    const char* Name;
    TfsRTTIModule* (*Create)(TfsScript* script);
};

template <class T> const TfsModuleClass* ModuleClassOf(const char* name) {
    static const TfsModuleClass cls{name, [](TfsScript* s) -> TfsRTTIModule* { return new T(s); }};
    return &cls;
}

// The process-wide list of module classes, in installation order (a snapshot).
std::vector<const TfsModuleClass*> RegisteredModules();
// Appends a module class (start-up does this, in the documented order).
void RegisterModuleClass(const TfsModuleClass* cls);
void UnregisterModuleClass(const TfsModuleClass* cls) noexcept;

// ---- the script object and scope -------------------------------------------------------------

// The hash scopes index an upper-case name by (FNV-1a, 64 bits). Step is one byte of it, so
// that a caller upper-casing a name can hash it in the same loop.
inline constexpr uint64_t kScopeNameHashBasis = 14695981039346656037ull;
[[gnu::always_inline]] inline uint64_t ScopeNameHashStep(uint64_t h, char upper) noexcept {
    return (h ^ static_cast<unsigned char>(upper)) * 1099511628211ull;
}
inline uint64_t ScopeNameHash(std::string_view upperName) noexcept {
    uint64_t h = kScopeNameHashBasis;
    for (char c : upperName) h = ScopeNameHashStep(h, c);
    return h;
}

// A component (owner, name) with the published property SyntaxType.
class TfsScript : public TComponent, public TfsClassAncestry {
    PT_PUBLISHED_CLASS;

public:
    explicit TfsScript(TComponent* owner = nullptr);
    // The scope of a routine's body: never compiled itself, so without a unit search path
    // (every routine of a compile has one).
    struct TRoutineBody {};
    explicit TfsScript(TRoutineBody);
    ~TfsScript() override;
    TfsScript(const TfsScript&) = delete;
    TfsScript& operator=(const TfsScript&) = delete;
    // Every routine of a compile has a body scope: kept blocks, as the items have.
    static void* operator new(std::size_t size) { return TakeBlock(size); }
    static void operator delete(void* p, std::size_t size) noexcept { GiveBlock(p, size); }

    int AddedBy = 0;
    // Together, so that a routine call sets and clears them with one store.
    bool BreakRequested = false;
    bool ContinueRequested = false;
    bool ExitRequested = false;
    bool IsRunning = false;
    std::string ErrorText;
    std::string ErrorLocation;
    std::string ErrorUnitName;
    bool ExtendedCharset = false;
    std::vector<std::string> Lines;
    bool IsMainProgram = false;
    TfsGetUnitEvent OnGetILUnit;
    TfsGetUnitEvent OnGetUnit;
    TfsRunLineHook OnRunLine;
    TfsGetVariableValueEvent OnGetVarValue;
    TfsScript* Parent = nullptr;
    // Nesting of script routine calls in this main program ("Stack overflow" past 1000).
    int CallDepth = 0;
    // ScriptStackFloor() of the thread running this main program, taken when it starts.
    uintptr_t StackFloor = 0;
    std::unique_ptr<TfsStatement> Statements;
    std::string SyntaxType = "PascalScript";
    std::vector<std::string> IncludePath{std::string()};
    bool LateBinding = false;
    // Set on the global unit: its items serve several threads at once.
    bool SharedAcrossThreads = false;

    bool ModulesInstalled() const noexcept { return modulesInstalled_; }

    // Objects this script created with constructors and event adapters it bound, freed by
    // Reset and by destruction (fs_iclasses.h). Made on first use.
    TfsScriptObjects& Objects();
    TfsScriptObjects* ObjectsIfAny() const noexcept { return objects_.get(); }

    // Unit name -> line numbers (as text, in ascending numeric order) holding statements.
    struct TUnitLines {
        std::string UnitName;
        std::vector<std::string> Lines;
    };
    const std::vector<TUnitLines>& UnitLines() const noexcept { return unitLines_; }

    // -- the item table
    void AddItem(std::string_view name, TfsItem* item); // takes ownership
    // Enters an item owned elsewhere (a procedure's parameters in its Body).
    void AddItemRef(std::string_view name, TfsCustomVariable* item);
    int ItemCount() const noexcept { return static_cast<int>(items_.size()); }
    // Changes whenever an entry is added or removed.
    uint32_t ItemsVersion() const noexcept { return itemsVersion_; }
    TfsItem* ItemAt(int index) const noexcept { return items_[static_cast<size_t>(index)].item; }
    TfsCustomVariable* LookupLocal(std::string_view name) const;
    TfsCustomVariable* Lookup(std::string_view name) const;
    // Lookup of an upper-case name through the scopes of the chain before `until` (null: all),
    // telling which scope had it.
    TfsCustomVariable* LookupUpper(std::string_view upperName, const TfsScript* until = nullptr,
                                   const TfsScript** foundIn = nullptr) const;
    // The same with the name's ScopeNameHash worked out by the caller.
    TfsCustomVariable* LookupUpper(std::string_view upperName, uint64_t hash,
                                   const TfsScript* until, const TfsScript** foundIn) const;
    TfsClassVariable* LookupClass(std::string_view name) const;

    // -- limits (our extension; see docs/limits.md)
    // The time limit of the main program: from now on, `milliseconds` (0: none). Loops after
    // each pass and routine calls tick their scope; every kTickInterval ticks of a scope the
    // clock is read, and past the deadline the script ends with "Script time limit exceeded"
    // (an EScriptAbort, which no try..except of the script catches).
    void StartTimeLimit(uint32_t milliseconds) noexcept;
    void StopTimeLimit() noexcept { deadline_ = 0; }
    [[gnu::always_inline]] void Tick() {
        if (--ticks_ < 0) [[unlikely]]
            TickSlow();
    }
    static constexpr int32_t kTickInterval = 4096;
    // The memory bound: the account that allocations are charged to while this main program
    // runs (null or a Limit of 0: none). Its Measure hook is the owner's (it may add lists of
    // its own to HeldBytes).
    TMemoryAccount* MemoryAccount = nullptr;
    // The sandbox (platform/Sandbox.h) that is current while this script compiles (its unit
    // files are read under it) and runs; null: the one current on the thread, if any. The
    // owner keeps it alive.
    const TSandbox* Sandbox = nullptr;
    // Bytes of strings and arrays held by the variables of this scope and of its routines.
    int64_t HeldBytes() const noexcept;

    // -- running
    bool Compile();
    void Execute();
    // Execute for a caller that keeps a TMemoryAccountScope of MemoryAccount open around the
    // call (the rows of a packet): the scope Execute opens would change nothing then.
    void ExecuteInMemoryScope();
    void Reset();
    void InstallModules();
    void RemoveModules();
    // Calls the first OnRunLine found from this scope up through its parents.
    void ReportLine(const std::string& unitName, const std::string& sourcePos) {
        if (!TfsRunLineHook::AnySet()) return;
        if (lineHookEpoch_ != TfsRunLineHook::Epoch() || lineHookParent_ != Parent) FindLineHook();
        if (lineHook_) lineHook_->OnRunLine(this, unitName, sourcePos);
    }
    // The same for a statement's position, written as text only when a hook listens.
    void ReportLine(const std::string& unitName, TfsSourcePos sourcePos) {
        if (!TfsRunLineHook::AnySet()) return;
        ReportLineSlow(unitName, sourcePos);
    }
    // Notes a line holding a statement; sourcePos is "line:column" or the line alone.
    void RecordCodeLine(std::string_view unitName, std::string_view sourcePos);
    // The same for many lines at once: line numbers in ascending order, no two equal, none
    // negative (what a compile collects).
    void RecordCodeLines(std::string_view unitName, const std::vector<int32_t>& lines);
    void SetValueOf(std::string_view name, const Variant& value);

    // -- registration
    virtual TfsClassVariable* DeclareClass(TfsClassRef cls, std::string_view ancestorName);
    virtual void DeclareConst(std::string_view name, std::string_view typeName,
                              const Variant& value);
    virtual void DeclareEnum(std::string_view typeName, std::string_view names);
    virtual void DeclareEnumSet(std::string_view typeName, std::string_view names);
    // Makes the component's class known (ancestor "TForm", "TDataModule" or "TFrame", the one
    // its class descends from; nothing at all when none), adds a member for every component
    // it owns, and declares the component as an object under its name.
    virtual void DeclareForm(TComponent* component);
    virtual void DeclareComponent(TComponent* component);
    virtual TfsMethodHelper* DeclareMethod(std::string_view prototype, TfsHelperCallEvent handler,
                                           std::string_view category = {},
                                           std::string_view description = {});
    virtual TfsMethodHelper* DeclareMethod(std::string_view prototype, TfsParamsCallEvent handler,
                                           std::string_view category = {},
                                           std::string_view description = {});
    virtual void DeclareObject(std::string_view name, TObject* object);
    virtual void DeclareVariable(std::string_view name, std::string_view typeName,
                                 const Variant& value);
    virtual void DeclareType(std::string_view typeName, TfsVarType typeCode);

    // -- class questions for the type checks (through the scope chain)
    bool IsRegisteredClass(std::string_view typeName) const override;
    bool DescendsFrom(std::string_view typeName, std::string_view ancestorName) const override;

    // The front end installs the compiler at start-up: it selects the language named by
    // SyntaxType (raising "Language '%s' not found"), makes the intermediate form from Lines
    // and builds the program, filling ErrorText/ErrorLocation/ErrorUnitName on failure.
    using TfsCompiler = void (*)(TfsScript& script);
    static void SetCompiler(TfsCompiler compiler) noexcept;

private:
    struct Entry {
        std::string_view key; // upper-case name
        TfsItem* item;
        TfsCustomVariable* var; // item as a variable, or null
        bool ownsItem;
        bool ownsKey;
    };
    void Insert(std::string_view name, TfsItem* item, bool owns);
    const Entry* Find(std::string_view upperName) const noexcept;
    // The variable of the first entry named upperName (null when that entry is no variable),
    // and whether there is such an entry.
    bool FindVar(std::string_view upperName, TfsCustomVariable*& var) const;
    bool FindVar(std::string_view upperName, uint64_t hash, TfsCustomVariable*& var) const;
    void RebuildIndex();
    // Frees and removes the entries for which drop returns true.
    template <class Pred> void RemoveWhere(Pred drop);
    TfsCustomVariable* NewVariable(std::string_view name, std::string_view typeName,
                                   const Variant& value, bool readOnly);
    void DeclareEnumValues(std::string_view typeName, std::string_view names, bool bits);

    TUnitLines& UnitLinesOf(std::string_view unitName);
    void FindLineHook() noexcept;
    [[gnu::noinline]] void ReportLineSlow(const std::string& unitName, TfsSourcePos sourcePos);
    [[gnu::noinline]] void TickSlow();

    int32_t ticks_ = kTickInterval;
    int64_t deadline_ = 0; // monotonic clock, ns; 0: none (main program only)

    // From the kept blocks: every routine's body has a few entries.
    using TEntries = std::vector<Entry, TKeptAllocator<Entry>>;
    TEntries items_;
    uint32_t itemsVersion_ = 0;
    // A scope of many entries (the global unit above all) is also indexed by name: the key
    // of each name's first entry to its variable. Kept up to date by Insert and RemoveWhere,
    // the only places that change the entries, so a shared scope is only read by lookups.
    struct NameIndex;
    std::unique_ptr<NameIndex> index_;
    std::vector<TUnitLines> unitLines_;
    std::unique_ptr<TfsScriptObjects> objects_;
    // The scope whose OnRunLine ReportLine calls, as found when the hooks were last assigned
    // and Parent was lineHookParent_ (the parents of parents are fixed once a scope runs).
    TfsScript* lineHook_ = nullptr;
    TfsScript* lineHookParent_ = nullptr;
    uint64_t lineHookEpoch_ = 0;
    bool modulesInstalled_ = false;
};

void TfsStatement::PerformPass() {
    const TfsScript* const p = Program;
    for (TfsItem* item : list_) {
        static_cast<TfsStatement*>(item)->Perform();
        // One test of the three flags (they are rarely set).
        if (p->BreakRequested | p->ContinueRequested | p->ExitRequested) break;
    }
}

// The type code of a type name: the code of the item the name finds through the scope
// chain; a name that no scope has is fvtClass.
TfsVarType TypeCodeOf(std::string_view typeName, const TfsScript* script);

// The process-wide scope of every built-in registration, created on first use with all
// registered modules installed; null once shut-down has begun.
TfsScript* GlobalUnit();

// Whether the builder and the statements choose their specialised paths (typed in-place
// arithmetic, direct calls of script routines, in-place operand reads, in-place string
// appends). Every such path must give what the general one gives; setting
// PIPETASK_NO_FAST_PATHS (to anything but "" or "0") runs scripts on the general paths only,
// so that the script tests prove it. Read once per process.
bool FastPathsEnabled() noexcept;

} // namespace pt
