/*
 * Connects registered classes to the script. Published properties are read and written by kind
 * through the reflection layer, and handler-served properties go through their callbacks. Owned
 * components appear as members that hold handles. An event member looks up a script procedure by
 * name, builds an adapter through its event class's factory, and stores the adapter's native
 * handler in the object's method property. The adapter is then kept by the owning script's
 * TfsScriptObjects, which also tracks objects made by constructors. Native handlers hold only a
 * shared Link, so once SetAdapter or Clear destroys the adapter they return without calling the
 * procedure.
 */
#include "script/runtime/fs_iclasses.h"

#include "common/StdCtrls.h"
#include "script/runtime/fs_operators.h"
#include "value/fs_errors.h"

#include <algorithm>
#include <map>

namespace pt {

namespace {

// EPropertyError of the reflection layer as the error scripts see.
template <class F> decltype(auto) PropertyAccess(F f) {
    // Every published read and write goes through here, so an EPropertyError from the reflection
    // layer is re-raised as a script error of the same class name carrying the same message.
    try {
        return f();
    } catch (const EPropertyError& e) {
        RaiseError("EPropertyError", e.what());
    }
}

// The caller passes the instance already resolved against ClassRef. The static cast is used only
// when ClassRef itself descends from TPersistent. Otherwise the object is checked at run time.
TPersistent& PersistentOf(TObject* instance, const TfsPropertyHelper& prop) {
    // The instance has passed the class check against ClassRef: when that class descends from
    // TPersistent, so does the object.
    if (prop.ClassRef && prop.ClassRef->InheritsFrom(TPersistent::ClassInfo)) [[likely]]
        return *static_cast<TPersistent*>(instance);
    // The fallback covers a ClassRef that is null or not persistent. An object that still is not a
    // TPersistent gets the error "Class X has no published property Name".
    auto* p = dynamic_cast<TPersistent*>(instance);
    if (!p)
        RaiseError("EPropertyError", "Class " + std::string(instance->ClassName()) +
                                         " has no published property " + prop.Name());
    return *p;
}

// Boolean enumerations are told apart only by the type's name, compared case-insensitively, so any
// enumeration named Boolean or bool counts.
bool IsBooleanType(const TEnumType* type) noexcept {
    return type && (IsSameText(type->Name, "Boolean") || IsSameText(type->Name, "bool"));
}

bool IsStringKind(TTypeKind k) noexcept {
    return k == tkString || k == tkLString || k == tkWString || k == tkUString;
}

// The script type of a published property.
void TypeOfPublished(const TPropInfo& p, TfsVarType& code, std::string& name) {
    // Maps a reflection kind to a script type code and type name. Sets share fvtEnum with
    // enumerations, and an enumeration or set without EnumType is named Integer. Every kind not
    // listed that is not a string, including the integer kinds, falls to fvtInt "Integer".
    switch (p.Kind) {
    case tkChar:
    case tkWChar:
        code = fvtChar, name = "Char";
        return;
    case tkEnumeration:
        if (IsBooleanType(p.EnumType))
            code = fvtBool, name = "Boolean";
        else
            code = fvtEnum, name = p.EnumType ? std::string(p.EnumType->Name) : "Integer";
        return;
    case tkFloat:
        code = fvtFloat, name = "Extended";
        return;
    case tkSet:
        code = fvtEnum, name = p.EnumType ? std::string(p.EnumType->Name) : "Integer";
        return;
    case tkClass:
        code = fvtClass, name = p.PropClass ? std::string(p.PropClass->Name) : "TObject";
        return;
    case tkVariant:
        code = fvtVariant, name = "Variant";
        return;
    default:
        if (IsStringKind(p.Kind))
            code = fvtString, name = "String";
        else
            code = fvtInt, name = "Integer";
        return;
    }
}

// Wide characters above 0x7F are encoded as UTF-8, so 0xE9 becomes a two-byte string. Narrow ones
// are cast to one byte as they are.
Variant OneChar(int64_t code, bool wide) {
    std::string s;
    if (wide && code > 0x7F)
        AppendUtf8(s, static_cast<char32_t>(code));
    else
        s.push_back(static_cast<char>(code));
    return Variant(s);
}

Variant ReadPublished(const TPersistent& o, const TPropInfo& p) {
    switch (p.Kind) {
    case tkChar:
    case tkWChar:
        return OneChar(GetOrdProp(o, p), p.Kind == tkWChar);
    case tkFloat:
        return Variant(GetFloatProp(o, p));
    case tkVariant:
        return GetVariantProp(o, p);
    case tkMethod:
        return Variant::Null();
    case tkClass:
        return ObjectToVariant(GetObjectProp(o, p));
    default:
        break;
    }
    // Ordinal results such as 5000000000 from an Int64 property stay 64-bit. A value like 7
    // becomes an int32 Variant, so ordinary integer properties look like script Integers.
    if (IsStringKind(p.Kind)) return Variant(GetStrProp(o, p));
    const int64_t v = GetOrdProp(o, p);
    // 64-bit properties keep their value when it does not fit an Integer.
    if (v < INT32_MIN || v > INT32_MAX) return Variant(v);
    return Variant(static_cast<int32_t>(v));
}

void WritePublished(TPersistent& o, const TPropInfo& p, const Variant& value) {
    switch (p.Kind) {
    case tkChar:
    case tkWChar: {
        const std::string s = value.ToStr();
        // Only the first byte of the string is stored. An empty string stores 0.
        SetOrdProp(o, p, s.empty() ? 0 : static_cast<unsigned char>(s[0]));
        return;
    }
    case tkFloat:
        SetFloatProp(o, p, value.ToDouble());
        return;
    case tkVariant:
        SetVariantProp(o, p, value);
        return;
    case tkMethod:
        return;
    case tkClass:
        SetObjectProp(o, p, VariantToObject(value, p.PropClass));
        return;
    default:
        break;
    }
    // For a Boolean enumeration the ordinal is 1 only when the value compares equal to True, and 0
    // otherwise. Int64 properties take the full 64-bit value, and other ordinals take ToInt.
    if (IsStringKind(p.Kind))
        SetStrProp(o, p, value.ToStr());
    else if (p.Kind == tkEnumeration && IsBooleanType(p.EnumType))
        SetOrdProp(o, p, VarCompare(cmpEq, value, Variant(true)) ? 1 : 0);
    else
        SetOrdProp(o, p, p.Kind == tkInt64 ? value.ToInt64() : value.ToInt());
}

// Used only in error messages, so a missing class still reads as TObject.
std::string ClassNameOf(TfsClassRef cls) {
    return cls ? std::string(cls->Name) : std::string("TObject");
}

} // namespace

// ---- properties --------------------------------------------------------------------------------

TfsPropertyHelper::TfsPropertyHelper(std::string_view name, TfsVarType typeCode,
                                     std::string_view typeName)
    : TfsCustomHelper(name, typeCode, typeName) {}

// A null instance gives Null before any access. A published member with no Info, or a handler
// property with no OnGetValue, gives an empty Variant.
Variant TfsPropertyHelper::Get(TObject* instance) const {
    if (!instance) return Variant::Null();
    Variant v;
    if (IsPublished) {
        if (Info)
            v = PropertyAccess([&] { return ReadPublished(PersistentOf(instance, *this), *Info); });
    } else if (OnGetValue) {
        v = OnGetValue(instance, ClassRef, UpperName());
    }
    // Handler results for Boolean properties are coerced: any non-null, non-Boolean value becomes
    // True unless it equals 0. For example 2 gives True and 0 gives False.
    if (TypeCode == fvtBool && !v.IsNull() && v.Kind() != varBoolean)
        v = Variant(!VarCompare(cmpEq, v, Variant(int32_t(0))));
    return v;
}

void TfsPropertyHelper::Set(TObject* instance, const Variant& value) const {
    // A read-only property ignores the write silently, before the nil check, so writing to a
    // read-only property of nil raises nothing.
    if (ReadOnly) return;
    if (!instance)
        RaiseError("EAccessViolation",
                   "Cannot set property " + Name() + " of a nil " + ClassNameOf(ClassRef));
    if (IsPublished) {
        if (Info)
            PropertyAccess([&] { WritePublished(PersistentOf(instance, *this), *Info, value); });
    } else if (OnSetValue) {
        OnSetValue(instance, ClassRef, UpperName(), value);
    }
}

// The parent value holds a handle. VariantToObject resolves it against ClassRef before the
// property is read.
Variant TfsPropertyHelper::ReadCall(TfsCallFrame& frame) {
    return Get(VariantToObject(*frame.ParentValue, ClassRef));
}

void TfsPropertyHelper::WriteCall(TfsCallFrame& frame, const Variant& value) {
    Set(VariantToObject(*frame.ParentValue, ClassRef), value);
}

// ---- owned components ----------------------------------------------------------------------

TfsComponentHelper::TfsComponentHelper(TComponent* component)
    : TfsCustomHelper(component->Name(), fvtClass, component->ClassName()),
      handle_(RegisterObject(component)) {}

// The handle is registered when the helper is built. Reading it later gives the same number even
// after the component is gone.
Variant TfsComponentHelper::ReadCall(TfsCallFrame&) {
    return Variant(static_cast<int32_t>(handle_));
}

Variant TfsComponentHelper::ReadValue() {
    return Variant(static_cast<int32_t>(handle_));
}

// ---- events ------------------------------------------------------------------------------------

TfsEventHelper::TfsEventHelper(std::string_view name, const TfsEventClass* eventClass)
    : TfsCustomHelper(name, fvtString, ""), EventClass(eventClass) {}

Variant TfsEventHelper::ReadCall(TfsCallFrame&) {
    return Variant("");
}

void TfsEventHelper::WriteCall(TfsCallFrame& frame, const Variant& value) {
    TObject* instance = VariantToObject(*frame.ParentValue, ClassRef);
    if (!instance)
        RaiseError("EAccessViolation",
                   "Cannot set event " + Name() + " of a nil " + ClassNameOf(ClassRef));
    auto* target = dynamic_cast<TPersistent*>(instance);
    const TPropInfo* prop = target ? GetPropInfo(*target, Name()) : nullptr;
    if (!prop || prop->Kind != tkMethod || !prop->SetMethod)
        RaiseError("EPropertyError",
                   "Class " + std::string(instance->ClassName()) + " has no event " + Name());
    // The adapter's owner is found before anything is bound, so unbinding can also drop the stored
    // adapter.
    TfsScript* owner = OwningScript(frame.Program);
    const uint32_t handle = RegisterObject(instance);
    const std::string name = value.ToStrLoose();
    // The value goes through ToStrLoose, so writing 0 gives "0" and unbinds. The method property
    // is cleared first, then the stored adapter is dropped, which cuts its link.
    if (name == "0") {
        PropertyAccess([&] { SetMethodProp(*target, *prop, std::any()); });
        if (owner) owner->Objects().SetAdapter(handle, this, nullptr);
        return;
    }
    auto* proc =
        dynamic_cast<TfsProcVariable*>(frame.Program ? frame.Program->Lookup(name) : nullptr);
    if (!proc) RaiseError("Event handler must be a procedure");
    // ParamCount counts the sender. For example, TfsMouseEvent needs procedures with exactly 5
    // parameters.
    if (proc->ParamCount() != EventClass->ParamCount)
        RaiseError("Event handler " + proc->Name() + " must have " +
                   std::to_string(EventClass->ParamCount) + " parameter(s) for " + Name());
    // Without a script object to own it, the adapter could not be freed: refuse.
    if (!owner) RaiseError("Events can only be bound by a running script");
    std::unique_ptr<TfsCustomEvent> adapter = EventClass->Create(instance, proc);
    std::any handler = adapter->MethodPointer();
    // The new handler is stored in the property before SetAdapter replaces the old adapter.
    // Destroying the old adapter then only cuts a link that the property no longer uses.
    PropertyAccess([&] { SetMethodProp(*target, *prop, handler); });
    owner->Objects().SetAdapter(handle, this, std::move(adapter));
}

// The Link is shared with every native handler made from this adapter. That lets handlers outlive
// the adapter safely.
TfsCustomEvent::TfsCustomEvent(TObject* instance, TfsProcVariable* proc)
    : link_(std::make_shared<Link>(Link{this})), instance_(RegisterObject(instance)), proc_(proc) {}

TfsCustomEvent::~TfsCustomEvent() {
    // Handlers still holding the link see null and return without calling the procedure.
    link_->adapter = nullptr;
}

bool TfsCustomEvent::CallProc(Variant* args, int count) {
    // An event fired from inside its own handler does not call it again.
    if (proc_->Executing) return false;
    const int pc = proc_->ParamCount();
    TfsArgSlots slots(pc);
    // Slots are sized by the procedure's parameter count. Only the first min(parameters,
    // arguments) are filled and copied back, so surplus arguments are dropped. This copy-back is
    // how var parameters reach the native event.
    const int n = std::min(pc, count);
    for (int i = 0; i < n; ++i) slots.Data()[i] = args[i];
    TfsCallFrame frame(proc_, slots.Data(), pc);
    frame.ResultWanted = false;
    proc_->ReadCall(frame);
    for (int i = 0; i < n; ++i) args[i] = slots.Data()[i];
    return true;
}

namespace {

// The native handler of an adapter: the event's arguments become values, the procedure runs
// (unless it is already running), and `back` copies the var arguments from the values.
template <class Event, class... A, class In, class Back>
std::any AdapterHandler(const std::shared_ptr<TfsCustomEvent::Link>& link, In in, Back back) {
    // The lambda captures the link by value and keeps it alive as long as the native event holds
    // the handler.
    return Event([link, in, back](TObject* sender, A... a) {
        if (!link->adapter) return;
        // Slot 0 is always the sender. The event's own arguments are written from slot 1 by `in`.
        Variant args[1 + sizeof...(A)] = {ObjectToVariant(sender)};
        in(args + 1, a...);
        // Var arguments are written back only when the procedure actually ran. A re-entrant firing
        // leaves them unchanged.
        if (link->adapter->CallProc(args, 1 + sizeof...(A))) back(args + 1, a...);
    });
}

// Narrows to int32. Enum, set and coordinate values are passed to scripts as Integers.
Variant Int(int64_t v) {
    return Variant(static_cast<int32_t>(v));
}

Variant Char(char c) {
    return Variant(std::string(1, c));
}

template <class T>
std::unique_ptr<TfsCustomEvent> MakeAdapter(TObject* instance, TfsProcVariable* proc) {
    return std::make_unique<T>(instance, proc);
}

// A generic no-op for events without var arguments. It accepts the slots and any event arguments
// and ignores them.
const auto kNoWriteBack = [](Variant*, auto&&...) {};

} // namespace

std::any TfsNotifyEvent::MethodPointer() {
    return AdapterHandler<TNotifyEvent>(
        link_, [](Variant*) {}, [](Variant*) {});
}

std::any TfsMouseEvent::MethodPointer() {
    return AdapterHandler<TMouseEvent, TMouseButton, TShiftState, int32_t, int32_t>(
        link_,
        [](Variant* v, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
            v[0] = Int(b), v[1] = Int(s), v[2] = Int(x), v[3] = Int(y);
        },
        kNoWriteBack);
}

std::any TfsMouseMoveEvent::MethodPointer() {
    return AdapterHandler<TMouseMoveEvent, TShiftState, int32_t, int32_t>(
        link_,
        [](Variant* v, TShiftState s, int32_t x, int32_t y) {
            v[0] = Int(s), v[1] = Int(x), v[2] = Int(y);
        },
        kNoWriteBack);
}

std::any TfsKeyEvent::MethodPointer() {
    return AdapterHandler<TKeyEvent, uint16_t&, TShiftState>(
        link_, [](Variant* v, uint16_t& key, TShiftState s) { v[0] = Int(key), v[1] = Int(s); },
        [](Variant* v, uint16_t& key, TShiftState) { key = static_cast<uint16_t>(v[0].ToInt()); });
}

std::any TfsKeyPressEvent::MethodPointer() {
    return AdapterHandler<TKeyPressEvent, char&>(
        link_, [](Variant* v, char& key) { v[0] = Char(key); },
        [](Variant* v, char& key) {
            const std::string s = v[0].ToStrLoose();
            // Only the first byte of the script's string becomes the key. An empty string gives
            // '\0'.
            key = s.empty() ? '\0' : s[0];
        });
}

std::any TfsCloseEvent::MethodPointer() {
    return AdapterHandler<TCloseEvent, TCloseAction&>(
        link_, [](Variant* v, TCloseAction& a) { v[0] = Int(a); },
        [](Variant* v, TCloseAction& a) { a = static_cast<TCloseAction>(v[0].ToInt()); });
}

std::any TfsCloseQueryEvent::MethodPointer() {
    return AdapterHandler<TCloseQueryEvent, bool&>(
        link_, [](Variant* v, bool& canClose) { v[0] = Variant(canClose); },
        [](Variant* v, bool& canClose) { canClose = v[0].ToBool(); });
}

std::any TfsCanResizeEvent::MethodPointer() {
    return AdapterHandler<TCanResizeEvent, int32_t&, int32_t&, bool&>(
        link_,
        [](Variant* v, int32_t& w, int32_t& h, bool& resize) {
            v[0] = Int(w), v[1] = Int(h), v[2] = Variant(resize);
        },
        [](Variant* v, int32_t& w, int32_t& h, bool& resize) {
            w = v[0].ToInt(), h = v[1].ToInt(), resize = v[2].ToBool();
        });
}

#define PT_EVENT_CLASS(Name, Params)                                                               \
    const TfsEventClass Name::Class {                                                              \
#Name, Params, MakeAdapter < Name>                                                         \
    }
// The counts include Sender. For example, TfsKeyEvent's 3 is Sender, Key and Shift, and they match
// the arities the helpers check in WriteCall.
PT_EVENT_CLASS(TfsNotifyEvent, 1);
PT_EVENT_CLASS(TfsMouseEvent, 5);
PT_EVENT_CLASS(TfsMouseMoveEvent, 4);
PT_EVENT_CLASS(TfsKeyEvent, 3);
PT_EVENT_CLASS(TfsKeyPressEvent, 2);
PT_EVENT_CLASS(TfsCloseEvent, 2);
PT_EVENT_CLASS(TfsCloseQueryEvent, 2);
PT_EVENT_CLASS(TfsCanResizeEvent, 4);
#undef PT_EVENT_CLASS

// ---- objects a script created ------------------------------------------------------------------

TfsScriptObjects::~TfsScriptObjects() {
    Clear();
}

// Drops handles whose objects the table no longer finds. The next compaction is set to twice the
// survivors but never below 64, so 100 survivors push it to 200 and the compaction cost is
// amortized.
void TfsScriptObjects::DropStale() {
    const TfsObjectTable& table = TfsObjectTable::Instance();
    std::erase_if(handles_, [&](uint32_t h) { return !table.Find(h); });
    compactAt_ = std::max<size_t>(64, handles_.size() * 2);
}

void TfsScriptObjects::Track(TObject* object) {
    if (!object) return;
    const uint32_t handle = RegisterObject(object);
    // Compaction also runs at the limit, so a script that freed its objects is not refused. The
    // error comes only when 10000 handles are still live afterwards.
    if (handles_.size() >= compactAt_ || handles_.size() >= kMaxScriptObjects) DropStale();
    if (handles_.size() >= kMaxScriptObjects) RaiseLimit(object);
    handles_.push_back(handle);
}

// The map keeps class names in order, and the strict comparison keeps the first of equal counts.
// So ties go to the alphabetically first class.
void TfsScriptObjects::RaiseLimit(TObject* newest) {
    // The class holding most of the live objects is the one that leaks.
    std::map<std::string_view, size_t> perClass;
    for (uint32_t h : handles_)
        if (TObject* o = TfsObjectTable::Instance().Find(h)) ++perClass[o->ClassName()];
    std::string_view worst = newest->ClassName();
    size_t most = 0;
    for (const auto& [name, n] : perClass)
        if (n > most) worst = name, most = n;
    // The name is copied before the delete because `worst` may still view the newest object's
    // class name when no tracked object was found.
    const std::string cls(worst);
    // The newest object was never added to handles_, so it is freed here and does not leak when
    // the error is raised.
    delete newest;
    RaiseError("EScriptObjectLimit",
               "Too many objects: the script holds " + std::to_string(handles_.size()) +
                   " objects it created and did not free (" + std::to_string(most) + " of class " +
                   cls + "); the limit is " + std::to_string(kMaxScriptObjects));
}

size_t TfsScriptObjects::LiveCount() {
    DropStale();
    return handles_.size();
}

void TfsScriptObjects::Clear() {
    // Adapters go first: an object's destructor may fire its events.
    adapters_.clear();
    // The list is swapped out and the threshold reset before any destructor runs. handles_ is
    // therefore already empty while objects are being freed.
    std::vector<uint32_t> handles;
    handles.swap(handles_);
    compactAt_ = 64;
    // Newest first: an object made later may belong to one made earlier; freeing an owner
    // frees what it owns, whose handles are then stale and skipped.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
        if (TObject* o = TfsObjectTable::Instance().Find(*it)) delete o;
}

void TfsScriptObjects::SetAdapter(uint32_t instance, const TfsEventHelper* event,
                                  std::unique_ptr<TfsCustomEvent> adapter) {
    // Adapters of objects that are gone are dropped on the way.
    const TfsObjectTable& table = TfsObjectTable::Instance();
    // One pass removes the earlier binding of the same (instance, event) pair and every adapter
    // whose instance is gone. Removing an entry destroys its adapter and cuts that adapter's link.
    std::erase_if(adapters_, [&](const Bound& b) {
        return (b.instance == instance && b.event == event) || !table.Find(b.instance);
    });
    // A null adapter leaves only the removal, which is how unbinding works.
    if (adapter) adapters_.push_back(Bound{instance, event, std::move(adapter)});
}

TfsClassRef ConstructedClass(const TfsCallFrame& frame, TfsClassRef declaring) noexcept {
    // When the parent item of the call is a class variable, its ClassRef wins. A constructor
    // inherited from an ancestor therefore makes the named descendant.
    if (auto* cls = dynamic_cast<TfsClassVariable*>(frame.ParentItem)) return cls->ClassRef;
    return declaring;
}

TfsScript* OwningScript(TfsScript* scope) noexcept {
    // The nearest main program up the parent chain owns everything. Failing that, the scope owns
    // it unless it is shared across threads. A null scope gives null.
    for (TfsScript* s = scope; s; s = s->Parent)
        if (s->IsMainProgram) return s;
    return scope && !scope->SharedAcrossThreads ? scope : nullptr;
}

void TrackCreatedObject(TfsScript* scope, const Variant& result) {
    // Only nonzero Integer results are taken as handles. A handle the table no longer finds is
    // ignored.
    if (result.Kind() != varInteger || result.ToInt() == 0) return;
    TfsScript* owner = OwningScript(scope);
    if (!owner) return;
    TObject* object = TfsObjectTable::Instance().Find(static_cast<uint32_t>(result.ToInt()));
    if (object) owner->Objects().Track(object);
}

// ---- classes -----------------------------------------------------------------------------------

TfsClassVariable::TfsClassVariable(TfsClassRef cls, std::string_view ancestorName,
                                   TfsScript* program)
    : TfsCustomVariable(cls->Name, fvtClass, cls->Name), AncestorName(ancestorName), ClassRef(cls),
      Program(program) {
    // The single Variant parameter carries the instance a constructor produced, which ReadCall and
    // ReadValue give back.
    AddParam(new TfsParamItem("", fvtVariant, "Variant", true, false));
    AddPublishedProperties();
}

void TfsClassVariable::AddPublishedProperties() {
    for (const TPropInfo* p : GetPropList(*ClassRef)) {
        // Method-kind properties are skipped here. Events become members only through
        // DeclareEvent.
        if (p->Kind == tkMethod) continue;
        TfsVarType code;
        std::string typeName;
        TypeOfPublished(*p, code, typeName);
        auto h = std::make_unique<TfsPropertyHelper>(p->Name, code, typeName);
        h->ClassRef = ClassRef;
        h->IsPublished = true;
        h->Info = p;
        // Published properties without a setter become ReadOnly, so writes to them are ignored.
        h->ReadOnly = !p->HasSetter();
        AddMember(h.release());
    }
}

TfsCustomVariable* TfsClassVariable::FindMember(std::string_view name) const {
    const TfsClassVariable* cls = this;
    // Members are matched case-insensitively. The search then moves to the ancestor named by
    // AncestorName, stops when a class names itself, and gives up after 64 levels to avoid looping
    // on a cycle.
    for (int depth = 0; cls && depth < 64; ++depth) {
        for (int i = 0; i < cls->Members.Count(); ++i) {
            auto* m = static_cast<TfsCustomVariable*>(cls->Members.At(i));
            if (IsSameText(m->Name(), name)) return m;
        }
        const TfsClassVariable* next =
            cls->Program ? cls->Program->LookupClass(cls->AncestorName) : nullptr;
        cls = next == cls ? nullptr : next;
    }
    return nullptr;
}

void TfsClassVariable::AddMember(TfsCustomVariable* member) {
    // Each member takes the class's Shared flag as it is added.
    member->Shared = Shared;
    Members.Add(member);
}

TfsMethodHelper* TfsClassVariable::DeclareMethod(std::string_view prototype,
                                                 TfsHelperCallEvent handler) {
    auto h = std::make_unique<TfsMethodHelper>(prototype, Program);
    h->ClassRef = ClassRef;
    h->OnHelperCall = std::move(handler);
    h->Description = h->Name();
    TfsMethodHelper* raw = h.get();
    AddMember(h.release());
    return raw;
}

TfsMethodHelper* TfsClassVariable::DeclareConstructor(std::string_view prototype,
                                                      TfsHelperCallEvent handler) {
    // The first word of the prototype is replaced. For example, "constructor Create(AOwner:
    // TComponent)" becomes "function Create(AOwner: TComponent): Constructor", and TypeCode then
    // marks it as a constructor.
    size_t blank = prototype.find(' ');
    std::string text = "function";
    if (blank != std::string_view::npos) text += prototype.substr(blank);
    text += ": Constructor";
    TfsMethodHelper* h = DeclareMethod(text, std::move(handler));
    h->TypeCode = fvtConstructor;
    return h;
}

TfsPropertyHelper* TfsClassVariable::DeclareProperty(std::string_view name,
                                                     std::string_view typeName,
                                                     TfsGetPropEvent getter,
                                                     TfsSetPropEvent setter) {
    auto h = std::make_unique<TfsPropertyHelper>(name, TypeCodeOf(typeName, Program), typeName);
    h->ClassRef = ClassRef;
    // A property without a setter is read-only.
    h->ReadOnly = !setter;
    h->OnGetValue = std::move(getter);
    h->OnSetValue = std::move(setter);
    TfsPropertyHelper* raw = h.get();
    AddMember(h.release());
    return raw;
}

TfsMethodHelper* TfsClassVariable::DeclareIndexProperty(std::string_view name,
                                                        std::string_view paramTypes,
                                                        std::string_view typeName,
                                                        TfsHelperCallEvent handler, bool readOnly) {
    std::string text = "function " + std::string(name) + "(";
    int index = 0;
    size_t start = 0;
    // Turns a comma list into numbered parameters and skips empty pieces. For example, name Items
    // with "Integer, ,String" and type Variant gives "function Items(p0: Integer; p1: String):
    // Variant".
    while (start <= paramTypes.size()) {
        size_t comma = paramTypes.find(',', start);
        std::string_view t = Trim(paramTypes.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!t.empty()) {
            if (index > 0) text += "; ";
            text += "p" + std::to_string(index++) + ": " + std::string(t);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    text += "): " + std::string(typeName);
    TfsMethodHelper* h = DeclareMethod(text, std::move(handler));
    h->ReadOnly = readOnly;
    h->SetIndexProperty(true);
    return h;
}

TfsMethodHelper* TfsClassVariable::DeclareDefaultProperty(std::string_view name,
                                                          std::string_view paramTypes,
                                                          std::string_view typeName,
                                                          TfsHelperCallEvent handler,
                                                          bool readOnly) {
    // The same method is also remembered as the class's default property. Classes declared later
    // with this one as ancestor copy it.
    DefaultProperty =
        DeclareIndexProperty(name, paramTypes, typeName, std::move(handler), readOnly);
    return DefaultProperty;
}

TfsEventHelper* TfsClassVariable::DeclareEvent(std::string_view name,
                                               const TfsEventClass* eventClass) {
    auto h = std::make_unique<TfsEventHelper>(name, eventClass);
    h->ClassRef = ClassRef;
    TfsEventHelper* raw = h.get();
    AddMember(h.release());
    return raw;
}

TfsComponentHelper* TfsClassVariable::DeclareComponent(TComponent* component) {
    auto* h = new TfsComponentHelper(component);
    AddMember(h);
    return h;
}

// A non-null, non-empty slot 0 is the instance a constructor produced, and it is returned as is.
Variant TfsClassVariable::ReadCall(TfsCallFrame& frame) {
    // A bare class name gives Null: the constructor member that follows creates the object
    // (its instance is none), so nothing is allocated when no constructor follows.
    if (frame.ParamCount() > 0 && !frame.Slot(0).IsNull() && !frame.Slot(0).IsEmpty())
        return frame.Slot(0);
    return Variant::Null();
}

Variant TfsClassVariable::ReadValue() {
    // The instance is moved out and the parameter reset to Null. A later bare reading of the class
    // name therefore does not see an old object.
    Variant arg = std::move(Param(0)->Value);
    Param(0)->Value = Variant::Null();
    return arg.IsNull() || arg.IsEmpty() ? Variant::Null() : arg;
}

// ---- registration on the script ----------------------------------------------------------------

TfsClassVariable* TfsScript::DeclareClass(TfsClassRef cls, std::string_view ancestorName) {
    // Returns null for a null class or a name already declared. A second registration of the same
    // name is ignored.
    if (!cls || Lookup(cls->Name)) return nullptr;
    auto* c = new TfsClassVariable(cls, ancestorName, this);
    AddItem(c->Name(), c);
    // The ancestor's default property is inherited only if the ancestor is already declared and is
    // not the new class itself.
    if (TfsClassVariable* ancestor = LookupClass(ancestorName); ancestor && ancestor != c)
        c->DefaultProperty = ancestor->DefaultProperty;
    return c;
}

void TfsScript::DeclareForm(TComponent* component) {
    if (!component) return;
    TfsClassVariable* cls = LookupClass(component->ClassName());
    if (!cls) {
        std::string_view base;
        // The search starts at the parent of the component's own class and takes the nearest of
        // TForm, TDataModule or TFrame. Components not derived from one of them are not declared.
        for (const TClassInfo* c = component->ClassType().Parent; c && base.empty(); c = c->Parent)
            for (std::string_view b : {"TForm", "TDataModule", "TFrame"})
                if (c->Name == b) base = b;
        if (base.empty()) return;
        cls = DeclareClass(&component->ClassType(), base);
        if (!cls) return;
    }
    // Each owned component becomes a member of the form's class, and the component itself is then
    // declared as an object under its name.
    for (int i = 0; i < component->ComponentCount(); ++i)
        cls->DeclareComponent(component->Components(i));
    DeclareObject(component->Name(), component);
}

void TfsScript::DeclareComponent(TComponent* component) {
    DeclareForm(component);
}

} // namespace pt
