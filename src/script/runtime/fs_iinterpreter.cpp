#include "script/runtime/fs_iinterpreter.h"

#include "value/Assert.h"
#include "value/TextUtil.h"

#include "script/runtime/fs_iclasses.h"
#include "script/runtime/fs_iexpression.h"

#include "platform/Sandbox.h"
#include "script/runtime/fs_stackguard.h"
#include "value/fs_errors.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace pt {

namespace {

constexpr uint16_t kVariantArray = varArray | varVariant;

// Deepest nesting of script procedure calls on one thread before "Stack overflow".
constexpr int kMaxCallDepth = 1000;
// The depth of routines outside any main program; a program counts its own (CallDepth): it
// runs on one thread at a time, and a thread-local access costs a __tls_get_addr call in a
// loaded library on every script call.
thread_local int t_callDepth = 0;

// The values of running procedures' items saved by recursive calls (raw records: each one
// holds the reference of a saved value until it is put back).
struct TSaveStack {
    PtValue* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    void Grow(size_t needed) {
        size_t cap = capacity ? capacity * 2 : 256;
        while (cap < needed) cap *= 2;
        auto* fresh = static_cast<PtValue*>(std::realloc(data, cap * sizeof(PtValue)));
        if (!fresh) throw std::bad_alloc();
        data = fresh;
        capacity = cap;
    }
    ~TSaveStack() { std::free(data); }
};
thread_local TSaveStack t_save;

// Upper-cases name into buf when it fits, else into heap.
std::string_view UpperInto(std::string_view name, char (&buf)[128], std::string& heap) {
    char* out = buf;
    if (name.size() > sizeof buf) {
        heap.resize(name.size());
        out = heap.data();
    }
    for (size_t i = 0; i < name.size(); ++i) out[i] = UpperAscii(name[i]);
    return {out, name.size()};
}

// The order of a scope's entries (their keys as std::string_view compares them). Most steps of
// a search are decided by the first byte (compared as the full comparison does, unsigned),
// without a call.
template <class TEntry> bool KeyBefore(const TEntry& x, std::string_view k) noexcept {
    if (!x.key.empty() && !k.empty() && x.key[0] != k[0])
        return static_cast<unsigned char>(x.key[0]) < static_cast<unsigned char>(k[0]);
    return x.key < k;
}

// Line numbers as text in ascending numeric order (digits only, no leading zeros).
bool LineLess(std::string_view a, std::string_view b) noexcept {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

} // namespace

// ---- TfsItemList -----------------------------------------------------------------------------

TfsItemList::~TfsItemList() {
    if (!list_.empty()) FreeAll(); // most items own nothing
}

void TfsItemList::FreeAll() noexcept {
    decltype(list_) items;
    items.swap(list_);
    for (TfsItem* item : items) delete item;
}

void TfsItemList::Clear() {
    FreeAll();
}

int TfsItemList::Add(TfsItem* item) {
    try {
        // The smallest kept block holds three entries: a list of up to three (most statement
        // lists) takes one block and is never moved.
        if (list_.capacity() == 0) list_.reserve(3);
        list_.push_back(item);
    } catch (...) {
        delete item;
        throw;
    }
    return Count() - 1;
}

void TfsItemList::Remove(TfsItem* item) noexcept {
    auto it = std::find(list_.begin(), list_.end(), item);
    if (it != list_.end()) list_.erase(it);
}

// ---- frames ----------------------------------------------------------------------------------

void TfsCallFrame::RaiseIndex(int i) {
    RaiseError("List index out of bounds (" + std::to_string(i) + ")");
}

void TfsCallFrame::SetParam(int i, const Variant& value) {
    if (i < 0 || i > paramCount_)
        RaiseError("List index out of bounds (" + std::to_string(i) + ")");
    slots_[i] = value;
}

TfsMethodHelper* TfsCallFrame::Helper() const noexcept {
    return dynamic_cast<TfsMethodHelper*>(Item);
}

Variant* TfsArgSlots::Allocate(int count) {
    return static_cast<Variant*>(::operator new(sizeof(Variant) * static_cast<size_t>(count)));
}

// ---- TfsCustomVariable -----------------------------------------------------------------------

TfsCustomVariable::TfsCustomVariable(std::string_view name, TfsVarType typeCode,
                                     std::string_view typeName)
    : TypeCode(typeCode), TypeName(typeName), name_(name), upperName_(name) {
    Value.Raw().vt = varNull;
    for (char& c : upperName_) c = UpperAscii(c);
}

Variant TfsCustomVariable::ReadValue() {
    return Value;
}

void TfsCustomVariable::WriteValue(const Variant& value) {
    if (!ReadOnly) Value = value;
}

Variant TfsCustomVariable::ReadCall(TfsCallFrame& frame) {
    const int n = std::min(frame.ParamCount(), ParamCount());
    for (int i = 0; i < n; ++i) Param(i)->Value = frame.Slot(i);
    if (!Shared) ResultWanted = frame.ResultWanted;
    Variant result = ReadValue();
    for (int i = 0; i < n; ++i)
        if (Param(i)->ByReference) frame.Slot(i) = Param(i)->Value;
    return result;
}

void TfsCustomVariable::WriteCall(TfsCallFrame& frame, const Variant& value) {
    const int n = std::min(frame.ParamCount(), ParamCount());
    for (int i = 0; i < n; ++i) Param(i)->Value = frame.Slot(i);
    WriteValue(value);
}

TfsParamItem* TfsCustomVariable::Param(int i) const noexcept {
    return static_cast<TfsParamItem*>(At(i));
}

int TfsCustomVariable::RequiredParamCount() const noexcept {
    int n = 0;
    for (int i = 0; i < ParamCount(); ++i)
        if (!Param(i)->Optional) ++n;
    return n;
}

void TfsCustomVariable::AddParam(TfsParamItem* param) {
    Add(param);
}

// ---- variables -------------------------------------------------------------------------------

Variant TfsVariable::ReadValue() {
    if (OnGetVarValue) {
        Variant hooked = OnGetVarValue(Name(), TypeCode, Value);
        if (!hooked.IsNull()) return hooked;
    }
    return Value;
}

void TfsVariable::WriteValue(const Variant& value) {
    if (!ReadOnly) Value = ConvertForStore(TypeCode, value);
}

TfsStringVariable::TfsStringVariable(std::string_view name, TfsVarType typeCode,
                                     std::string_view typeName)
    : TfsVariable(name, typeCode, typeName) {
    Value = Variant(std::string_view());
}

Variant TfsStringVariable::ReadValue() {
    Variant s = Value.Kind() == varString ? Value : Variant(Value.ToStrLoose());
    if (OnGetVarValue) {
        Variant hooked = OnGetVarValue(Name(), TypeCode, s);
        if (!hooked.IsNull()) return hooked;
    }
    return s;
}

void TfsStringVariable::WriteValue(const Variant& value) {
    if (value.Kind() == varString)
        Value = value;
    else
        Value = Variant(value.ToStr());
}

namespace {
struct ThreadCell {
    uint64_t serial = 0;
    Variant value;
};
// The cells live behind a plain pointer so that a variable destroyed after this thread's
// thread-local objects (the global unit at process exit) finds them gone instead of freed.
thread_local std::vector<ThreadCell>* t_cells = nullptr;
thread_local bool t_cellsGone = false;
struct ThreadCellsOwner {
    bool armed = false;
    ~ThreadCellsOwner() {
        delete t_cells;
        t_cells = nullptr;
        t_cellsGone = true;
    }
};
thread_local ThreadCellsOwner t_cellsOwner;
std::atomic<uint32_t> g_nextThreadSlot{0};
std::atomic<uint64_t> g_nextThreadSerial{1};
} // namespace

TfsThreadVariable::TfsThreadVariable(std::string_view name, TfsVarType typeCode,
                                     std::string_view typeName)
    : TfsCustomVariable(name, typeCode, typeName),
      slot_(g_nextThreadSlot.fetch_add(1, std::memory_order_relaxed)),
      serial_(g_nextThreadSerial.fetch_add(1, std::memory_order_relaxed)) {}

TfsThreadVariable::~TfsThreadVariable() {
    if (t_cells && slot_ < t_cells->size() && (*t_cells)[slot_].serial == serial_)
        (*t_cells)[slot_] = ThreadCell{};
}

Variant& TfsThreadVariable::Cell() {
    if (!t_cells) {
        if (t_cellsGone) RaiseError("Thread variables are no longer available");
        t_cellsOwner.armed = true; // constructs the owner, which frees the cells at thread exit
        t_cells = new std::vector<ThreadCell>;
    }
    std::vector<ThreadCell>& cells = *t_cells;
    if (slot_ >= cells.size()) cells.resize(slot_ + 1);
    ThreadCell& c = cells[slot_];
    if (c.serial != serial_) {
        c.serial = serial_;
        c.value = Value;
    }
    return c.value;
}

Variant TfsThreadVariable::ReadValue() {
    Variant v = Cell();
    if (OnGetVarValue) {
        Variant hooked = OnGetVarValue(Name(), TypeCode, v);
        if (!hooked.IsNull()) return hooked;
    }
    return v;
}

void TfsThreadVariable::WriteValue(const Variant& value) {
    if (ReadOnly) return;
    Variant converted = ConvertForStore(TypeCode, value);
    Cell() = std::move(converted);
}

TfsParamItem::TfsParamItem(std::string_view name, TfsVarType typeCode, std::string_view typeName,
                           bool optional, bool byReference)
    : TfsCustomVariable(name, typeCode, typeName), Optional(optional), ByReference(byReference) {}

// ---- script procedures -----------------------------------------------------------------------

TfsProcVariable::TfsProcVariable(std::string_view name, TfsVarType typeCode,
                                 std::string_view typeName, TfsScript* parent, bool isFunction)
    : TfsCustomVariable(name, typeCode, typeName), IsFunction(isFunction),
      body_(std::make_unique<TfsScript>(TfsScript::TRoutineBody{})) {
    ReadOnly = true;
    body_->Parent = parent;
    if (isFunction) {
        auto* result = new TfsVariable("Result", typeCode, typeName);
        body_->AddItem("Result", result);
        LinkedItem = result;
    }
}

TfsProcVariable::~TfsProcVariable() {
    body_.reset(); // the body refers to the parameters, which the list frees afterwards
}

void TfsProcVariable::AddParam(TfsParamItem* param) {
    TfsCustomVariable::AddParam(param);
    body_->AddItemRef(param->Name(), param);
    if (param->ByReference) hasByRef_ = true;
}

TfsScript* TfsProcVariable::FindMainProgram() {
    TfsScript* main = body_->Parent;
    while (main && !main->IsMainProgram) main = main->Parent;
    // Only a found main program is kept: the flag is set when the program first runs.
    if (main) {
        main_ = main;
        mainFound_ = true;
    }
    return main;
}

[[gnu::always_inline]] inline void TfsProcVariable::RunBody() {
    TfsScript* main = MainProgram();
    int& depth = main ? main->CallDepth : t_callDepth;
    if (depth >= kMaxCallDepth || StackBelow(main ? main->StackFloor : ScriptStackFloor()))
        RaiseError("Stack overflow");
    ++depth;
    (main ? main : body_.get())->Tick();
    const bool wasExecuting = Executing;
    Executing = true;
    struct Done {
        TfsProcVariable* self;
        int* depth;
        bool wasExecuting;
        ~Done() {
            TfsScript* body = self->body_.get();
            body->ExitRequested = body->BreakRequested = body->ContinueRequested = false;
            body->IsRunning = false;
            self->Executing = wasExecuting;
            --*depth;
        }
    } done{this, &depth, wasExecuting};
    body_->ExitRequested = false;
    body_->IsRunning = true;
    body_->Statements->PerformList(); // always a plain list
}

void TfsProcVariable::ResetResult() {
    if (emptyResultKnown_) {
        LinkedItem->Value = emptyResult_;
        return;
    }
    LinkedItem->WriteValue(Variant());
    if (IsExactly<TfsVariable>(*LinkedItem) || IsExactly<TfsStringVariable>(*LinkedItem)) {
        emptyResult_ = LinkedItem->Value;
        emptyResultKnown_ = true;
        resultStartsPlain_ = !Variant::Owns(emptyResult_.Kind());
    }
}

Variant TfsProcVariable::ReadValue() {
    if (IsFunction && LinkedItem) ResetResult();
    RunBody();
    // The next call starts Result afresh, so the value can be handed over without a copy.
    return IsFunction && LinkedItem ? std::move(LinkedItem->Value) : Variant::Null();
}

void TfsProcVariable::BuildSaveList() {
    saved_.clear();
    savedLocals_.clear();
    for (int i = 0; i < body_->ItemCount(); ++i) {
        TfsCustomVariable* v = body_->ItemAt(i)->AsVariable();
        if (v && (dynamic_cast<TfsVariable*>(v) || dynamic_cast<TfsParamItem*>(v))) {
            saved_.push_back(v);
            bool isParam = false;
            for (int k = 0; k < ParamCount(); ++k) isParam |= Param(k) == v;
            if (!isParam && !(IsFunction && v == LinkedItem)) savedLocals_.push_back(v);
        }
    }
    savedFor_ = body_->ItemsVersion();
    saveKey_ = savedFor_ | (savedLocals_.empty() ? 0 : kHasLocals);
}

namespace {

// Saves the items of a procedure that is already running and puts them back when the call
// ends, also when an error leaves it.
class TfsRecursionSave {
public:
    TfsRecursionSave(const std::vector<TfsCustomVariable*>* items) : items_(items) {
        if (items_) Save();
    }
    // Saves items when the object was made without any.
    void Start(const std::vector<TfsCustomVariable*>* items) {
        Save(items);
        items_ = items;
    }
    ~TfsRecursionSave() { Restore(); }
    void Restore() noexcept {
        if (items_) RestoreSaved();
    }

private:
    void RestoreSaved() noexcept;
    void Save() { Save(items_); }
    void Save(const std::vector<TfsCustomVariable*>* items) {
        TSaveStack& st = t_save;
        mark_ = st.size;
        const size_t n = items->size();
        if (st.size + n > st.capacity) st.Grow(st.size + n);
        PtValue* out = st.data + st.size;
        for (size_t k = 0; k < n; ++k) new (&out[k]) Variant((*items)[k]->Value);
        st.size += n;
    }

    const std::vector<TfsCustomVariable*>* items_;
    size_t mark_ = 0;
};

void TfsRecursionSave::RestoreSaved() noexcept {
    TSaveStack& st = t_save;
    const PtValue* in = st.data + mark_;
    for (size_t k = 0; k < items_->size(); ++k) (*items_)[k]->Value = Variant::Adopt(in[k]);
    st.size = mark_;
    items_ = nullptr;
}

} // namespace

Variant TfsProcVariable::ReadCall(TfsCallFrame& frame) {
    // A recursive call: this activation gets the one set of items; the caller's values are
    // put back afterwards. Var parameters reach the frame before the restore, so the caller
    // sees them even when the argument is one of the restored items.
    if (Executing && savedFor_ != body_->ItemsVersion()) BuildSaveList();
    TfsRecursionSave save(Executing ? &saved_ : nullptr);
    return TfsCustomVariable::ReadCall(frame);
}

namespace {

// Releases the first n of raw value records.
void ReleaseRaw(PtValue* v, int n) noexcept {
    for (int i = 0; i < n; ++i) Variant::FromRaw(v[i]).~Variant();
}

} // namespace

// The parameters take the arguments in `in` by exchange: their previous values (those of a
// running call of this procedure) wait in `in` and come back when the call ends, also through
// an error. Result is set aside the same way; other local variables of a running call are
// copied aside. Afterwards `in` holds the values the parameters had at the end of the call;
// when an error leaves, they are released here. N >= 0: the parameter count as a constant.
template <int N>
[[gnu::always_inline]] inline Variant TfsProcVariable::RunCall(PtValue* in, int pc,
                                                               bool resultWanted) {
    if constexpr (N >= 0) pc = N;
    const bool recursive = Executing;
    TfsItem* const* params = list_.data();
    TfsCustomVariable* const result = IsFunction ? LinkedItem : nullptr;
    for (int k = 0; k < pc; ++k) SwapRaw(static_cast<TfsParamItem*>(params[k])->Value.Raw(), in[k]);
    const bool plainStart = resultStartsPlain_;
    PtValue resultAside;
    if (result) {
        resultAside = result->Value.Raw();
        result->Value.Raw() = plainStart ? emptyResult_.Raw() : PtValue{};
    }
    const auto back = [&]() noexcept {
        for (int k = 0; k < pc; ++k)
            SwapRaw(static_cast<TfsParamItem*>(params[k])->Value.Raw(), in[k]);
    };
    PtValue value;
    try {
        if (recursive && savedFor_ != body_->ItemsVersion()) BuildSaveList();
        TfsRecursionSave locals(recursive && !savedLocals_.empty() ? &savedLocals_ : nullptr);
        if (result && !plainStart) ResetResult();
        ResultWanted = resultWanted;
        RunBody();
    } catch (...) {
        back();
        if (result) result->Value = Variant::Adopt(resultAside);
        ReleaseRaw(in, pc);
        throw;
    }
    back();
    if (result) {
        value = result->Value.Raw(); // handed over: the set-aside value takes the place
        result->Value.Raw() = resultAside;
    } else {
        value = Variant::Null().Detach();
    }
    return Variant::Adopt(value);
}

// What a ready fixed call needs was known when it ran through RunCall once: the main program
// above the body, and for a function a Result that starts as a raw copy of emptyResult_.
void TfsProcVariable::NoteReady() noexcept {
    ready_ = mainFound_ && (!IsFunction || (LinkedItem && resultStartsPlain_));
    readyResult_ = IsFunction ? LinkedItem : nullptr;
    // The body's statements are fixed once it has run (a late-bound designator changes
    // inside a statement, never the list).
    TfsStatement* const list = body_->Statements.get();
    readyOnly_ = list->Count() == 1 ? static_cast<TfsStatement*>(list->At(0)) : nullptr;
}

template <int N>
[[gnu::noinline]] Variant TfsProcVariable::RunFirst(PtValue* in, bool resultWanted) {
    Variant value = RunCall<N>(in, N, resultWanted);
    ReleaseRaw(in, N);
    NoteReady();
    return value;
}

namespace {

// The first `count` (all N) argument values of a fixed call stored into its buffer, for a path
// that takes them from there (the general bookkeeping, a release through an error).
template <int N>
[[gnu::always_inline]] inline void ParkArgs(PtValue* in, const TRawHalves* args,
                                            int count = N) noexcept {
    for (int k = 0; k < count; ++k) StoreRaw(in[k], args[k]);
}

[[gnu::noinline, gnu::cold]] void StackOverflow(PtValue* in, int n) {
    ReleaseRaw(in, n);
    RaiseError("Stack overflow");
}

} // namespace

// The locals a recursive call of a ready routine sets aside (after a change of the body's
// items, the list is made again), or null when there are none. On an error the arguments in
// `in` are released.
const std::vector<TfsCustomVariable*>* TfsProcVariable::LocalsToSave(PtValue* in, int n) {
    try {
        if (savedFor_ != body_->ItemsVersion()) BuildSaveList();
    } catch (...) {
        ReleaseRaw(in, n);
        throw;
    }
    return savedLocals_.empty() ? nullptr : &savedLocals_;
}

// The end of a ready call, also through an error: the bookkeeping of the call undone, the
// parameters' values of the caller's activation back in place from `in`, and this
// activation's released (releasing a string or an array runs no script code).
template <int N>
[[gnu::always_inline]] inline void TfsProcVariable::EndReady(PtValue* in, bool recursive) noexcept {
    TfsScript* const main = main_;
    TfsScript* const body = body_.get();
    body->ExitRequested = body->BreakRequested = body->ContinueRequested = false;
    body->IsRunning = false;
    Executing = recursive;
    --main->CallDepth;
    TfsItem* const* params = list_.data();
    for (int k = 0; k < N; ++k) {
        PtValue& param = static_cast<TfsParamItem*>(params[k])->Value.Raw();
        const TRawHalves ended = LoadRaw(param);
        StoreRaw(param, LoadRaw(in[k]));
        static_assert(std::endian::native == std::endian::little); // the kind leads the record
        if (Variant::Owns(static_cast<uint16_t>(ended.head))) [[unlikely]] {
            StoreRaw(in[k], ended);
            Variant::FromRaw(in[k]).~Variant();
        }
    }
}

// RunCall for a ready routine, with the main program known: the checks come before anything of
// the call is touched, and the bookkeeping of RunBody is done in line, once. Nothing of the
// call is kept in a closure, so that what lives across the body's statements stays in
// registers or is read again from the routine.
[[gnu::always_inline]] inline bool TfsProcVariable::NeedsLocalsSaved() const noexcept {
    return Executing && saveKey_ != body_->ItemsVersion();
}

// SaveLocals: a recursive call that may have locals to set aside (NeedsLocalsSaved), taken
// out of line so that the common call carries nothing of it.
template <int N, bool SaveLocals>
[[gnu::always_inline]] inline TRawHalves TfsProcVariable::RunReady(PtValue* in,
                                                                   const TRawHalves* args) {
    TfsScript* const main = main_;
    if (main->CallDepth >= kMaxCallDepth || StackBelow(main->StackFloor)) [[unlikely]] {
        if constexpr (!SaveLocals) ParkArgs<N>(in, args);
        StackOverflow(in, N);
    }
    const bool recursive = Executing;
    TfsRecursionSave locals(nullptr);
    if constexpr (SaveLocals) {
        if (const std::vector<TfsCustomVariable*>* items = LocalsToSave(in, N)) {
            try {
                locals.Start(items);
            } catch (...) {
                ReleaseRaw(in, N);
                throw;
            }
        }
    }
    // The caller's parameter values wait in `in`; the arguments take their place.
    TfsItem* const* params = list_.data();
    for (int k = 0; k < N; ++k) {
        PtValue& param = static_cast<TfsParamItem*>(params[k])->Value.Raw();
        StoreRaw(in[k], LoadRaw(param));
        StoreRaw(param, args[k]);
    }
    TfsCustomVariable* const result = readyResult_;
    TRawHalves resultAside; // read only when there is a Result
    if (result) {
        resultAside = LoadRaw(result->Value.Raw());
        StoreRaw(result->Value.Raw(), LoadRaw(emptyResult_.Raw()));
    }
    ++main->CallDepth;
    Executing = true;
    TfsScript* const body = body_.get();
    body->ExitRequested = false;
    body->IsRunning = true;
    try {
        main->Tick();
        // PerformList of the body (always a plain list), in line.
        if (TfsStatement* const only = readyOnly_)
            only->Perform();
        else
            body->Statements->PerformList();
    } catch (...) {
        EndReady<N>(in, recursive);
        if (result) {
            PtValue aside;
            StoreRaw(aside, resultAside);
            result->Value = Variant::Adopt(aside);
        }
        throw;
    }
    EndReady<N>(in, recursive);
    if (!result) return TRawHalves{varNull, 0};
    // Handed over: the set-aside value takes the place.
    const TRawHalves value = LoadRaw(result->Value.Raw());
    StoreRaw(result->Value.Raw(), resultAside);
    return value;
}

template <int N>
[[gnu::always_inline]] inline Variant TfsProcVariable::CallFixedInline(TfsProcVariable* self,
                                                                       TfsExpression* const* args,
                                                                       bool resultWanted) {
    PtValue in[N > 0 ? N : 1];
    TRawHalves values[N > 0 ? N : 1];
    // Evaluated in the caller's state before anything of the call is touched, each value made
    // in its slot (which parks it, as RunFixed wants for a path out of line).
    for (int k = 0; k < N; ++k) {
        try {
            ::new (static_cast<void*>(&in[k])) Variant(args[k]->Root->ReadValue());
        } catch (...) {
            ReleaseRaw(in, k);
            throw;
        }
        values[k] = LoadRaw(in[k]);
    }
    return Variant::Adopt(self->RunFixed<N>(in, values, resultWanted));
}

// A fixed call with the argument values in `args`, which it takes over, and its buffer `in`.
template <int N>
[[gnu::always_inline]] inline TRawHalves
TfsProcVariable::RunFixed(PtValue* in, const TRawHalves* args, const bool& resultWanted) {
    if (!ready_) [[unlikely]] {
        ParkArgs<N>(in, args);
        return LoadRaw(RunFirst<N>(in, resultWanted).Detach());
    }
    if (NeedsLocalsSaved()) [[unlikely]] {
        ParkArgs<N>(in, args);
        return RunSavingLocals<N>(in);
    }
    return RunReady<N, false>(in, args);
}

// The arguments parked in `in` by RunFixed.
template <int N> [[gnu::noinline]] TRawHalves TfsProcVariable::RunSavingLocals(PtValue* in) {
    TRawHalves args[N > 0 ? N : 1];
    for (int k = 0; k < N; ++k) args[k] = LoadRaw(in[k]);
    return RunReady<N, true>(in, args);
}

template <int N>
[[gnu::noinline]] Variant
TfsProcVariable::CallFixed(TfsProcVariable* self, TfsExpression* const* args, bool resultWanted) {
    return CallFixedInline<N>(self, args, resultWanted);
}

// The call node runs the fixed call in its own body: one step less per call than a designator
// node that forwards to CallFixed.
template <int N> Variant TfsDirectCallNode<N>::ReadValue() {
    return Variant::Adopt(Run());
}

template <int N> TRawHalves TfsDirectCallNode<N>::ReadRaw(TfsExpressionNode* node) {
    return static_cast<TfsDirectCallNode<N>*>(node)->Run();
}

template <int N> [[gnu::always_inline]] inline TRawHalves TfsDirectCallNode<N>::Run() {
    PtValue in[N > 0 ? N : 1];
    TRawHalves values[N > 0 ? N : 1];
    // Evaluated in the caller's state before anything of the call is touched; a value read
    // quickly stays in registers until it is stored into its parameter.
    for (int k = 0; k < N; ++k) {
        try {
            values[k] = args_[k].Read();
        } catch (...) {
            ParkArgs<N>(in, values, k);
            ReleaseRaw(in, k);
            throw;
        }
    }
    return Direct->RunFixed<N>(in, values, Designator->ResultWanted);
}
template Variant TfsDirectCallNode<0>::ReadValue();
template TRawHalves TfsDirectCallNode<0>::ReadRaw(TfsExpressionNode*);
template TRawHalves TfsDirectCallNode<1>::ReadRaw(TfsExpressionNode*);
template TRawHalves TfsDirectCallNode<2>::ReadRaw(TfsExpressionNode*);
template TRawHalves TfsDirectCallNode<3>::ReadRaw(TfsExpressionNode*);
template Variant TfsDirectCallNode<1>::ReadValue();
template Variant TfsDirectCallNode<2>::ReadValue();
template Variant TfsDirectCallNode<3>::ReadValue();

TfsProcVariable::TfsFixedCall TfsProcVariable::FixedCallFor(size_t argc) const noexcept {
    if (hasByRef_ || argc != static_cast<size_t>(ParamCount())) return nullptr;
    switch (argc) {
    case 0:
        return &CallFixed<0>;
    case 1:
        return &CallFixed<1>;
    case 2:
        return &CallFixed<2>;
    case 3:
        return &CallFixed<3>;
    default:
        return nullptr;
    }
}

Variant TfsProcVariable::CallGeneral(const TfsExpressionList& args, bool resultWanted) {
    const int pc = ParamCount();
    constexpr int kInline = 8;
    const int na = std::min<int>(pc, static_cast<int>(args.size()));
    // The argument values (a missing one takes its default); raw records so that only the
    // ones filled are released.
    PtValue inline_[kInline];
    PtValue* const in =
        pc <= kInline ? inline_ : static_cast<PtValue*>(::operator new(sizeof(PtValue) * pc));
    struct HeapSlots {
        PtValue* v;
        PtValue* inlineSlots;
        ~HeapSlots() {
            if (v != inlineSlots) ::operator delete(v);
        }
    } heap{in, inline_};
    int filled = 0;
    try {
        TfsExpression* const* ap = args.data();
        for (; filled < na; ++filled)
            ::new (static_cast<void*>(&in[filled])) Variant(ap[filled]->Root->ReadValue());
        for (; filled < pc; ++filled) in[filled] = Variant(Param(filled)->DefaultValue).Detach();
    } catch (...) {
        ReleaseRaw(in, filled);
        throw;
    }
    Variant value = RunCall<-1>(in, pc, resultWanted);
    if (hasByRef_) {
        try {
            for (int k = 0; k < na; ++k) {
                TfsExpression* arg = args[static_cast<size_t>(k)];
                if (Param(k)->ByReference && !arg->ReadOnly)
                    arg->WriteValue(Variant::FromRaw(in[k]));
            }
        } catch (...) {
            ReleaseRaw(in, pc);
            throw;
        }
    }
    ReleaseRaw(in, pc);
    return value;
}

// ---- registered functions --------------------------------------------------------------------

TfsMethodHelper::TfsMethodHelper(std::string_view prototype, const TfsScript* scope)
    : TfsMethodHelper(ReadPrototype(prototype, scope), prototype, scope) {}

TfsMethodHelper::TfsMethodHelper(TfsPrototype&& proto, std::string_view text,
                                 const TfsScript* scope)
    : TfsCustomHelper(proto.Name, TypeCodeOf(proto.TypeName, scope), proto.TypeName),
      Prototype(text) {
    IsMacro = proto.IsMacro;
    ReadOnly = true;
    for (TfsPrototypeParam& p : proto.Params) {
        auto* param = new TfsParamItem(p.Name, TypeCodeOf(p.TypeName, scope), p.TypeName,
                                       p.Optional, p.ByReference);
        param->DefaultValue = std::move(p.DefaultValue);
        AddParam(param);
    }
    if (ParamCount() > 0) {
        PtArrayBound bound{0, ParamCount()};
        PtArray* a = pt_array_new(varVariant, 1, &bound);
        if (!a) throw std::bad_alloc();
        paramValues_.store(a, std::memory_order_relaxed);
    }
}

TfsMethodHelper::~TfsMethodHelper() {
    pt_array_release(paramValues_.exchange(nullptr));
    if (TArgSlots* slots = slots_.exchange(nullptr)) {
        for (TArgSlot& s : slots->slot) pt_array_release(s.array.exchange(nullptr));
        delete slots;
    }
}

void TfsMethodHelper::SetIndexProperty(bool on) {
    isIndexProperty_ = on;
    getName_ = UpperName() + ".GET";
    setName_ = UpperName() + ".SET";
}

TObject* TfsMethodHelper::InstanceOf(const TfsCallFrame& frame) const {
    if (!ClassRef) return nullptr;
    return VariantToObject(*frame.ParentValue, ClassRef);
}

namespace {
// The argument-array slot of this thread (TArgSlots::kCount means not chosen yet).
constinit thread_local unsigned t_argSlot = ~0u;
std::atomic<unsigned> g_nextArgSlot{0};
} // namespace

std::atomic<PtArray*>& TfsMethodHelper::SharedSlot() {
    TArgSlots* slots = slots_.load(std::memory_order_acquire);
    if (!slots) [[unlikely]] {
        auto* fresh = new TArgSlots;
        if (slots_.compare_exchange_strong(slots, fresh, std::memory_order_acq_rel))
            slots = fresh;
        else
            delete fresh;
    }
    if (t_argSlot >= TArgSlots::kCount) [[unlikely]]
        t_argSlot = g_nextArgSlot.fetch_add(1, std::memory_order_relaxed) % TArgSlots::kCount;
    return slots->slot[t_argSlot].array;
}

Variant TfsMethodHelper::TakeParamValues() {
    // An item of one script is called by one thread at a time: no locked exchange needed.
    PtArray* a;
    if (Shared) {
        // The item's own cached array first (made with the item), then this thread's slot.
        a = paramValues_.load(std::memory_order_relaxed)
                ? paramValues_.exchange(nullptr, std::memory_order_acquire)
                : nullptr;
        if (!a) a = SharedSlot().exchange(nullptr, std::memory_order_acquire);
    } else {
        a = paramValues_.load(std::memory_order_relaxed);
        paramValues_.store(nullptr, std::memory_order_relaxed);
    }
    if (!a) {
        PtArrayBound bound{0, ParamCount()};
        a = pt_array_new(varVariant, 1, &bound);
        if (!a) throw std::bad_alloc();
    }
    PtValue raw{};
    raw.vt = kVariantArray;
    raw.u.arr = a;
    return Variant::Adopt(raw);
}

void TfsMethodHelper::GiveBackParamValues(Variant& array) noexcept {
    PtValue& raw = array.Raw();
    PtArray* a = raw.vt == kVariantArray ? raw.u.arr : nullptr;
    // Reused only when the handler kept no reference and left the shape alone.
    if (!a || __atomic_load_n(&a->refcount, __ATOMIC_ACQUIRE) != 1 || a->dims != 1 ||
        a->bounds[0].lowBound != 0 || a->count != static_cast<uint32_t>(ParamCount()))
        return;
    for (uint32_t i = 0; i < a->count; ++i) pt_value_set_null(&a->items[i]);
    raw = PtValue{};
    if (Shared) {
        pt_array_release(SharedSlot().exchange(a, std::memory_order_acq_rel));
    } else {
        pt_array_release(paramValues_.load(std::memory_order_relaxed));
        paramValues_.store(a, std::memory_order_relaxed);
    }
}

void TfsMethodHelper::SetDirectCall(TfsDirectCall call, const void* context,
                                    TfsDirectText text) noexcept {
    if (ClassRef || isIndexProperty_ || TypeCode == fvtConstructor || !FastPathsEnabled()) return;
    directCall_ = call;
    directContext_ = context;
    directText_ = call ? text : nullptr;
}

Variant TfsMethodHelper::ReadCall(TfsCallFrame& frame) {
    if (directCall_ && !ClassRef) [[likely]]
        return directCall_(directContext_, frame);
    TObject* instance = InstanceOf(frame);
    const std::string_view name = isIndexProperty_ ? std::string_view(getName_) : UpperName();
    if (OnHelperCall) {
        if (TypeCode != fvtConstructor || instance) [[likely]]
            return OnHelperCall(instance, ClassRef, name, frame);
        Variant created = OnHelperCall(instance, ClassRef, name, frame);
        TrackCreatedObject(frame.Program, created);
        return created;
    }
    if (!OnParamsCall) return Variant::Byte(0);

    const int n = std::min(ParamCount(), frame.ParamCount());
    if (ParamCount() == 0) {
        Variant none;
        return OnParamsCall(instance, ClassRef, name, none);
    }
    Variant params = TakeParamValues();
    PtArray* a = params.Raw().u.arr;
    for (int i = 0; i < n; ++i) Variant::FromRaw(a->items[i]) = frame.Slot(i);
    Variant result;
    try {
        result = OnParamsCall(instance, ClassRef, name, params);
    } catch (...) {
        GiveBackParamValues(params);
        throw;
    }
    const PtValue& raw = params.Raw();
    if (raw.vt == kVariantArray && raw.u.arr && raw.u.arr->dims == 1) {
        const PtArray* b = raw.u.arr;
        for (int i = 0; i < n && static_cast<uint32_t>(i) < b->count; ++i)
            if (Param(i)->ByReference) frame.Slot(i) = Variant::FromRaw(b->items[i]);
    }
    GiveBackParamValues(params);
    if (TypeCode == fvtConstructor && !instance) TrackCreatedObject(frame.Program, result);
    return result;
}

void TfsMethodHelper::WriteCall(TfsCallFrame& frame, const Variant& value) {
    if (!isIndexProperty_) return;
    TObject* instance = InstanceOf(frame);
    if (OnHelperCall) {
        frame.ValueToSet() = value;
        try {
            OnHelperCall(instance, ClassRef, setName_, frame);
        } catch (...) {
            frame.ValueToSet() = Variant::Null();
            throw;
        }
        frame.ValueToSet() = Variant::Null();
    } else if (OnParamsCall) {
        const int n = std::min(ParamCount(), frame.ParamCount());
        PtArrayBound bound{0, n + 1};
        PtArray* a = pt_array_new(varVariant, 1, &bound);
        if (!a) throw std::bad_alloc();
        PtValue raw{};
        raw.vt = kVariantArray;
        raw.u.arr = a;
        Variant params = Variant::Adopt(raw);
        for (int i = 0; i < n; ++i) Variant::FromRaw(a->items[i]) = frame.Slot(i);
        Variant::FromRaw(a->items[n]) = value;
        OnParamsCall(instance, ClassRef, setName_, params);
    }
}

Variant TfsMethodHelper::ReadValue() {
    const int n = ParamCount();
    TfsArgSlots slots(n);
    for (int i = 0; i < n; ++i) slots.Data()[i] = Param(i)->Value;
    TfsCallFrame frame(this, slots.Data(), n);
    frame.ResultWanted = ResultWanted;
    Variant result = ReadCall(frame);
    for (int i = 0; i < n; ++i)
        if (Param(i)->ByReference) Param(i)->Value = frame.Slot(i);
    return result;
}

void TfsMethodHelper::WriteValue(const Variant& value) {
    const int n = ParamCount();
    TfsArgSlots slots(n);
    for (int i = 0; i < n; ++i) slots.Data()[i] = Param(i)->Value;
    TfsCallFrame frame(this, slots.Data(), n);
    WriteCall(frame, value);
}

// ---- statements ------------------------------------------------------------------------------

void TfsStatement::Perform() {
    PerformList();
}

void TfsStatement::PerformEach() {
    PerformPass();
}

void TfsStatement::PerformPassFrom(int from) {
    const TfsScript* const p = Program;
    for (size_t i = static_cast<size_t>(from); i < list_.size(); ++i) {
        static_cast<TfsStatement*>(list_[i])->Perform();
        if (p->BreakRequested | p->ContinueRequested | p->ExitRequested) break;
    }
}

bool FastPathsEnabled() noexcept {
    static const bool enabled = [] {
        const char* v = std::getenv("PIPETASK_NO_FAST_PATHS");
        return !v || !*v || std::strcmp(v, "0") == 0;
    }();
    return enabled;
}

// ---- module registry -------------------------------------------------------------------------

namespace {
std::mutex g_modulesLock;
// The list is created by the first registration, so every unit's registration object is
// destroyed before it; the flag (constant-initialised, never destroyed) guards any later
// access once static destruction has reached it. Destroying it (rather than leaking it) keeps
// a library that is unloaded with dlclose free of leaks.
bool g_moduleListGone = false;
struct ModuleListHolder {
    std::vector<const TfsModuleClass*> list;
    ~ModuleListHolder() { g_moduleListGone = true; }
};
std::vector<const TfsModuleClass*>& ModuleList() {
    static ModuleListHolder holder;
    return holder.list;
}
} // namespace

std::vector<const TfsModuleClass*> RegisteredModules() {
    std::lock_guard<std::mutex> g(g_modulesLock);
    if (g_moduleListGone) return {};
    return ModuleList();
}

void RegisterModuleClass(const TfsModuleClass* cls) {
    std::lock_guard<std::mutex> g(g_modulesLock);
    if (g_moduleListGone) return;
    ModuleList().push_back(cls);
}

void UnregisterModuleClass(const TfsModuleClass* cls) noexcept {
    std::lock_guard<std::mutex> g(g_modulesLock);
    if (g_moduleListGone) return;
    auto& list = ModuleList();
    auto it = std::find(list.begin(), list.end(), cls);
    if (it != list.end()) list.erase(it);
}

// ---- TfsScript -------------------------------------------------------------------------------

namespace {
std::atomic<TfsScript::TfsCompiler> g_compiler{nullptr};
}

void TfsScript::SetCompiler(TfsCompiler compiler) noexcept {
    g_compiler.store(compiler);
}

constinit const TPropInfo TfsScript::PublishedProps[] = {
    Published<tkString, &TfsScript::SyntaxType>("SyntaxType"),
};
constinit const TClassInfo TfsScript::ClassInfo{"TfsScript", &TComponent::ClassInfo,
                                                TfsScript::PublishedProps};

TfsScript::TfsScript(TComponent* owner)
    : TComponent(owner), Statements(std::make_unique<TfsStatement>(this, TfsSourcePos(), "")) {}

TfsScript::TfsScript(TRoutineBody)
    : TComponent(nullptr), Statements(std::make_unique<TfsStatement>(this, TfsSourcePos(), "")),
      IncludePath() {}

TfsScript::~TfsScript() {
    Reset();
    RemoveModules();
    RemoveWhere([](const Entry&) { return true; });
    Statements.reset();
}

// Open addressing over a power-of-two table of at least twice as many slots as names: a probe
// is the name's hash (ScopeNameHash, which a caller looking through a chain of scopes works
// out once) and, when it matches, one comparison of the name.
struct TfsScript::NameIndex {
    // From this many entries on a scope is indexed (a binary search of more costs a few string
    // comparisons; the table is small: twice as many slots as names, at least 32).
    static constexpr size_t kFrom = 16;
    struct Slot {
        uint64_t hash = 0;
        std::string_view key; // empty: a free slot (empty names are not indexed)
        TfsCustomVariable* var = nullptr;
    };
    std::vector<Slot> slots;
    size_t used = 0;

    static size_t Home(uint64_t hash, size_t mask) noexcept {
        return static_cast<size_t>(hash ^ (hash >> 32)) & mask;
    }
    explicit NameIndex(size_t names) {
        slots.resize(std::bit_ceil(std::max<size_t>(names * 2, 32)));
    }

    const Slot* Find(std::string_view key, uint64_t hash) const noexcept {
        const size_t mask = slots.size() - 1;
        for (size_t i = Home(hash, mask);; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.key.empty()) return nullptr;
            if (s.hash == hash && s.key == key) return &s;
        }
    }
    // The name's variable from now on (replace), or only when the name has none yet.
    void Put(std::string_view key, uint64_t hash, TfsCustomVariable* var, bool replace) {
        if ((used + 1) * 2 > slots.size()) Grow();
        const size_t mask = slots.size() - 1;
        for (size_t i = Home(hash, mask);; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.key.empty()) {
                s = Slot{hash, key, var};
                ++used;
                return;
            }
            if (s.hash == hash && s.key == key) {
                if (replace) {
                    s.key = key;
                    s.var = var;
                }
                return;
            }
        }
    }
    void Grow() {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        const size_t mask = slots.size() - 1;
        for (const Slot& s : old) {
            if (s.key.empty()) continue;
            size_t i = Home(s.hash, mask);
            while (!slots[i].key.empty()) i = (i + 1) & mask;
            slots[i] = s;
        }
    }
};

void TfsScript::RebuildIndex() {
    if (items_.size() < NameIndex::kFrom) {
        index_.reset();
        return;
    }
    auto index = std::make_unique<NameIndex>(items_.size());
    // Entries of one name are sorted newest first: the first one of each run is kept.
    for (const Entry& e : items_)
        if (!e.key.empty()) index->Put(e.key, ScopeNameHash(e.key), e.var, false);
    index_ = std::move(index);
}

bool TfsScript::FindVar(std::string_view upperName, TfsCustomVariable*& var) const {
    return FindVar(upperName, index_ ? ScopeNameHash(upperName) : 0, var);
}

bool TfsScript::FindVar(std::string_view upperName, uint64_t hash, TfsCustomVariable*& var) const {
    if (index_ && !upperName.empty()) {
        const NameIndex::Slot* s = index_->Find(upperName, hash);
        if (!s) return false;
        var = s->var;
        return true;
    }
    const Entry* e = Find(upperName);
    if (!e) return false;
    var = e->var;
    return true;
}

void TfsScript::Insert(std::string_view name, TfsItem* item, bool owns) {
    Entry e{{}, item, item->AsVariable(), owns, false};
    try {
        char buf[128];
        std::string heap;
        const std::string_view upper = UpperInto(name, buf, heap);
        if (e.var && upper == e.var->UpperName()) {
            e.key = e.var->UpperName();
        } else if (!upper.empty()) {
            char* key = new char[upper.size()];
            std::memcpy(key, upper.data(), upper.size());
            e.key = {key, upper.size()};
            e.ownsKey = true;
        }
        // A routine's body holds a few entries (Result, parameters, locals): room for them at
        // once rather than growing one by one.
        if (items_.capacity() == 0) items_.reserve(8);
        // Before every entry of an equal name: the newest entry is found first.
        auto at = std::lower_bound(items_.begin(), items_.end(), e.key, KeyBefore<Entry>);
        at = items_.insert(at, e);
        ++itemsVersion_;
        // Lookups search the entries by binary search: they stay sorted by key.
        PT_ASSERT((at == items_.begin() || (at - 1)->key <= at->key) &&
                      (at + 1 == items_.end() || at->key <= (at + 1)->key),
                  "a scope's entries are sorted by their upper-case names");
        try {
            if (index_) {
                // The new entry stands before the others of its name.
                if (!e.key.empty()) index_->Put(e.key, ScopeNameHash(e.key), e.var, true);
            } else if (items_.size() >= NameIndex::kFrom) {
                RebuildIndex();
            }
        } catch (...) {
            items_.erase(at);
            RebuildIndex();
            throw;
        }
    } catch (...) {
        if (e.ownsKey) delete[] e.key.data();
        if (owns) delete item;
        throw;
    }
}

void TfsScript::AddItem(std::string_view name, TfsItem* item) {
    if (TfsCustomVariable* v = item->AsVariable()) {
        v->AddedBy = AddedBy;
        v->Shared = SharedAcrossThreads;
    }
    Insert(name, item, true);
}

void TfsScript::AddItemRef(std::string_view name, TfsCustomVariable* item) {
    Insert(name, item, false);
}

const TfsScript::Entry* TfsScript::Find(std::string_view upperName) const noexcept {
    // A few entries (a routine's parameters and locals) are compared in order, by length
    // first: the first one of the name is the newest, as the binary search below finds.
    if (items_.size() <= 8) {
        for (const Entry& e : items_)
            if (e.key.size() == upperName.size() && e.key == upperName) return &e;
        return nullptr;
    }
    auto at = std::lower_bound(items_.begin(), items_.end(), upperName, KeyBefore<Entry>);
    return at != items_.end() && at->key == upperName ? &*at : nullptr;
}

TfsCustomVariable* TfsScript::LookupLocal(std::string_view name) const {
    char buf[128];
    std::string heap;
    TfsCustomVariable* var = nullptr;
    FindVar(UpperInto(name, buf, heap), var);
    return var;
}

TfsCustomVariable* TfsScript::Lookup(std::string_view name) const {
    char buf[128];
    std::string heap;
    return LookupUpper(UpperInto(name, buf, heap));
}

TfsCustomVariable* TfsScript::LookupUpper(std::string_view upperName, const TfsScript* until,
                                          const TfsScript** foundIn) const {
    return LookupUpper(upperName, ScopeNameHash(upperName), until, foundIn);
}

TfsCustomVariable* TfsScript::LookupUpper(std::string_view upperName, uint64_t hash,
                                          const TfsScript* until, const TfsScript** foundIn) const {
    for (const TfsScript* s = this; s && s != until; s = s->Parent) {
        TfsCustomVariable* var = nullptr;
        // An entry that is no variable hides nothing: the search goes on outwards.
        if (s->FindVar(upperName, hash, var) && var) {
            if (foundIn) *foundIn = s;
            return var;
        }
    }
    if (foundIn) *foundIn = nullptr;
    return nullptr;
}

TfsClassVariable* TfsScript::LookupClass(std::string_view name) const {
    return dynamic_cast<TfsClassVariable*>(Lookup(name));
}

template <class Pred> void TfsScript::RemoveWhere(Pred drop) {
    TEntries kept, dropped;
    kept.reserve(items_.size());
    for (const Entry& e : items_) (drop(e) ? dropped : kept).push_back(e);
    items_.swap(kept);
    ++itemsVersion_;
    if (!dropped.empty()) {
        // The index must not name the keys freed below.
        try {
            RebuildIndex();
        } catch (...) {
            index_.reset(); // lookups search the entries
        }
    }
    for (const Entry& e : dropped) {
        if (e.ownsKey) delete[] e.key.data();
        if (e.ownsItem) delete e.item;
    }
}

namespace {
bool IsModuleEntry(TfsItem* item, TfsCustomVariable* var) {
    return var ? var->AddedBy == kAddedByModules : dynamic_cast<TfsRTTIModule*>(item) != nullptr;
}
} // namespace

bool TfsScript::Compile() {
    ErrorText.clear();
    TfsCompiler compiler = g_compiler.load();
    if (!compiler) RaiseError("Language '" + SyntaxType + "' not found");
    TSandboxScope sandbox(Sandbox ? Sandbox : CurrentSandbox()); // never loosens an outer one
    compiler(*this);
    const bool ok = ErrorText.empty();
    if (ok) ErrorLocation.clear();
    return ok;
}

void TfsScript::StartTimeLimit(uint32_t milliseconds) noexcept {
    ticks_ = kTickInterval;
    deadline_ = milliseconds == 0 ? 0
                                  : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                            .count() +
                                        int64_t{milliseconds} * 1000000;
}

void TfsScript::TickSlow() {
    ticks_ = kTickInterval;
    const TfsScript* main = this;
    while (main && !main->IsMainProgram) main = main->Parent;
    if (!main || main->deadline_ == 0) return;
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    if (now >= main->deadline_) throw EScriptAbort(kETimeLimit, kTimeLimitText);
}

int64_t TfsScript::HeldBytes() const noexcept {
    int64_t total = 0;
    for (const Entry& e : items_) {
        if (!e.var || e.var->AddedBy == kAddedByModules) continue;
        total += pt::HeldBytes(e.var->Value.Raw());
        if (auto* proc = dynamic_cast<const TfsProcVariable*>(e.var))
            if (proc->Body()) total += proc->Body()->HeldBytes();
    }
    return total;
}

void TfsScript::Execute() {
    TMemoryAccountScope memory(MemoryAccount);
    ExecuteInMemoryScope();
}

void TfsScript::ExecuteInMemoryScope() {
    ExitRequested = false;
    IsRunning = true;
    IsMainProgram = true;
    StackFloor = ScriptStackFloor();
    TSandboxScope sandbox(Sandbox, TSandboxScope::TOwnOrOuter{}); // never loosens an outer one
    struct Done {
        TfsScript* s;
        // A break or continue outside any loop ends here, like exit.
        ~Done() {
            s->ExitRequested = s->BreakRequested = s->ContinueRequested = s->IsRunning = false;
        }
    } done{this};
    Statements->Perform();
}

void TfsScript::Reset() {
    // Objects first: their destructors may still fire events into this script's procedures.
    if (objects_) objects_->Clear();
    RemoveWhere([](const Entry& e) { return !IsModuleEntry(e.item, e.var); });
    Statements->Clear();
    unitLines_.clear();
    ErrorLocation.clear();
    ErrorText.clear();
    ErrorUnitName.clear();
}

TfsScriptObjects& TfsScript::Objects() {
    if (!objects_) objects_ = std::make_unique<TfsScriptObjects>();
    return *objects_;
}

void TfsScript::InstallModules() {
    if (modulesInstalled_) return;
    modulesInstalled_ = true; // a module that fails leaves what it declared for RemoveModules
    AddedBy = kAddedByModules;
    try {
        for (const TfsModuleClass* cls : RegisteredModules()) AddItem("", cls->Create(this));
    } catch (...) {
        AddedBy = 0;
        throw;
    }
    AddedBy = 0;
}

void TfsScript::RemoveModules() {
    if (!modulesInstalled_) return;
    RemoveWhere([](const Entry& e) { return IsModuleEntry(e.item, e.var); });
    modulesInstalled_ = false;
}

void TfsScript::FindLineHook() noexcept {
    lineHookEpoch_ = TfsRunLineHook::Epoch();
    lineHookParent_ = Parent;
    lineHook_ = nullptr;
    for (TfsScript* s = this; s; s = s->Parent)
        if (s->OnRunLine) {
            lineHook_ = s;
            return;
        }
}

void TfsScript::ReportLineSlow(const std::string& unitName, TfsSourcePos sourcePos) {
    if (lineHookEpoch_ != TfsRunLineHook::Epoch() || lineHookParent_ != Parent) FindLineHook();
    if (!lineHook_) return;
    // "line:column" fits a string's inline storage: reporting allocates nothing.
    std::string pos;
    sourcePos.WriteTo(pos);
    lineHook_->OnRunLine(this, unitName, pos);
}

TfsScript::TUnitLines& TfsScript::UnitLinesOf(std::string_view unitName) {
    auto unit = std::find_if(unitLines_.begin(), unitLines_.end(),
                             [&](const TUnitLines& u) { return IsSameText(u.UnitName, unitName); });
    if (unit != unitLines_.end()) return *unit;
    unitLines_.push_back(TUnitLines{std::string(unitName), {}});
    return unitLines_.back();
}

void TfsScript::RecordCodeLines(std::string_view unitName, const std::vector<int32_t>& lines) {
    if (lines.empty()) return;
    std::vector<std::string>& kept = UnitLinesOf(unitName).Lines;
    char digits[16];
    if (kept.empty()) {
        // The first lines of the unit (every compile's own): nothing to merge with.
        kept.reserve(lines.size());
        for (const int32_t line : lines) {
            const char* end = std::to_chars(digits, digits + sizeof digits, line).ptr;
            kept.emplace_back(digits, static_cast<size_t>(end - digits));
        }
        return;
    }
    std::vector<std::string> merged;
    merged.reserve(kept.size() + lines.size());
    auto old = kept.begin();
    for (const int32_t line : lines) {
        const char* end = std::to_chars(digits, digits + sizeof digits, line).ptr;
        const std::string_view text(digits, static_cast<size_t>(end - digits));
        while (old != kept.end() && LineLess(*old, text)) merged.push_back(std::move(*old++));
        if (old != kept.end() && *old == text)
            merged.push_back(std::move(*old++));
        else
            merged.emplace_back(text);
    }
    while (old != kept.end()) merged.push_back(std::move(*old++));
    kept.swap(merged);
}

void TfsScript::RecordCodeLine(std::string_view unitName, std::string_view sourcePos) {
    std::string_view line = sourcePos.substr(0, sourcePos.find(':'));
    auto unit = &UnitLinesOf(unitName);
    // Statements are built mostly in source order: a line at or after the last one needs no
    // search and no insertion.
    if (!unit->Lines.empty() && !LineLess(line, unit->Lines.back())) {
        if (unit->Lines.back() != line) unit->Lines.emplace_back(line);
        return;
    }
    auto at =
        std::lower_bound(unit->Lines.begin(), unit->Lines.end(), line,
                         [](const std::string& a, std::string_view b) { return LineLess(a, b); });
    if (at == unit->Lines.end() || *at != line) unit->Lines.insert(at, std::string(line));
}

void TfsScript::SetValueOf(std::string_view name, const Variant& value) {
    if (TfsCustomVariable* item = Lookup(name))
        item->WriteValue(value);
    else
        DeclareVariable(name, "Variant", value);
}

// ---- registration ----------------------------------------------------------------------------

TfsVarType TypeCodeOf(std::string_view typeName, const TfsScript* script) {
    if (typeName.empty() || !script) return fvtClass;
    const TfsCustomVariable* item = script->Lookup(typeName);
    return item ? item->TypeCode : fvtClass;
}

TfsCustomVariable* TfsScript::NewVariable(std::string_view name, std::string_view typeName,
                                          const Variant& value, bool readOnly) {
    const TfsVarType code = TypeCodeOf(typeName, this);
    std::unique_ptr<TfsCustomVariable> v;
    if (SharedAcrossThreads && !readOnly)
        v = std::make_unique<TfsThreadVariable>(name, code, typeName);
    else
        v = std::make_unique<TfsVariable>(name, code, typeName);
    v->Value = ConvertForStore(code, value);
    v->ReadOnly = readOnly;
    return v.release();
}

void TfsScript::DeclareConst(std::string_view name, std::string_view typeName,
                             const Variant& value) {
    if (Lookup(name)) return;
    AddItem(name, NewVariable(name, typeName, value, true));
}

void TfsScript::DeclareVariable(std::string_view name, std::string_view typeName,
                                const Variant& value) {
    if (Lookup(name)) return;
    TfsCustomVariable* v = NewVariable(name, typeName, value, false);
    v->OnGetVarValue = OnGetVarValue;
    AddItem(name, v);
}

void TfsScript::DeclareEnumValues(std::string_view typeName, std::string_view names, bool bits) {
    AddItem(typeName, new TfsVariable(typeName, fvtEnum, typeName));
    int32_t index = 0;
    size_t start = 0;
    while (start <= names.size()) {
        size_t comma = names.find(',', start);
        std::string_view n = names.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!n.empty() && static_cast<unsigned char>(n.front()) <= ' ') n.remove_prefix(1);
        while (!n.empty() && static_cast<unsigned char>(n.back()) <= ' ') n.remove_suffix(1);
        if (!n.empty()) {
            if (bits && index >= 32)
                RaiseError("Too many values in set type " + std::string(typeName));
            auto* v = new TfsVariable(n, fvtEnum, typeName);
            v->Value = bits ? Variant(static_cast<int32_t>(uint32_t{1} << index)) : Variant(index);
            v->ReadOnly = true;
            AddItem(n, v);
            ++index;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

void TfsScript::DeclareEnum(std::string_view typeName, std::string_view names) {
    DeclareEnumValues(typeName, names, false);
}

void TfsScript::DeclareEnumSet(std::string_view typeName, std::string_view names) {
    DeclareEnumValues(typeName, names, true);
}

TfsMethodHelper* TfsScript::DeclareMethod(std::string_view prototype, TfsHelperCallEvent handler,
                                          std::string_view category, std::string_view description) {
    auto h = std::make_unique<TfsMethodHelper>(prototype, this);
    h->OnHelperCall = std::move(handler);
    h->Category = category;
    h->Description = description.empty() ? h->Name() : std::string(description);
    TfsMethodHelper* raw = h.get();
    AddItem(raw->Name(), h.release());
    return raw;
}

TfsMethodHelper* TfsScript::DeclareMethod(std::string_view prototype, TfsParamsCallEvent handler,
                                          std::string_view category, std::string_view description) {
    auto h = std::make_unique<TfsMethodHelper>(prototype, this);
    h->OnParamsCall = std::move(handler);
    h->Category = category;
    h->Description = description.empty() ? h->Name() : std::string(description);
    TfsMethodHelper* raw = h.get();
    AddItem(raw->Name(), h.release());
    return raw;
}

void TfsScript::DeclareObject(std::string_view name, TObject* object) {
    DeclareVariable(name, object ? object->ClassName() : TObject::ClassInfo.Name,
                    ObjectToVariant(object));
}

void TfsScript::DeclareType(std::string_view typeName, TfsVarType typeCode) {
    if (Lookup(typeName)) return;
    AddItem(typeName, new TfsTypeVariable(typeName, typeCode, ""));
}

bool TfsScript::IsRegisteredClass(std::string_view typeName) const {
    return LookupClass(typeName) != nullptr;
}

bool TfsScript::DescendsFrom(std::string_view typeName, std::string_view ancestorName) const {
    const TfsClassVariable* cls = LookupClass(typeName);
    for (int depth = 0; cls && depth < 64; ++depth) {
        if (IsSameText(cls->Name(), ancestorName)) return true;
        const TfsScript* scope = cls->Program ? cls->Program : this;
        const TfsClassVariable* next = scope->LookupClass(cls->AncestorName);
        cls = next == cls ? nullptr : next;
    }
    return false;
}

// ---- the global unit -------------------------------------------------------------------------

namespace {
std::atomic<bool> g_shutdown{false};
std::atomic<TfsScript*> g_globalUnit{nullptr};
std::mutex g_globalLock;

// Made on first use, so it is destroyed before every static object that existed then.
struct GlobalUnitKeeper {
    ~GlobalUnitKeeper() {
        std::lock_guard<std::mutex> g(g_globalLock);
        g_shutdown.store(true);
        delete g_globalUnit.exchange(nullptr);
    }
};
} // namespace

TfsScript* GlobalUnit() {
    if (TfsScript* unit = g_globalUnit.load(std::memory_order_acquire)) return unit;
    std::lock_guard<std::mutex> g(g_globalLock);
    if (g_shutdown.load()) return nullptr;
    if (TfsScript* unit = g_globalUnit.load(std::memory_order_relaxed)) return unit;
    static GlobalUnitKeeper keeper;
    auto unit = std::make_unique<TfsScript>();
    unit->SharedAcrossThreads = true;
    unit->InstallModules();
    g_globalUnit.store(unit.get(), std::memory_order_release);
    return unit.release();
}

} // namespace pt
