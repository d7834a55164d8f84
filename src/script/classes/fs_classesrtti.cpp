/*
 * Declares the non-visual classes, constants and enumerations to a script and serves their members
 * by dispatching on the class that declared the member and then on its upper-case name. The
 * TFunctions constructor binds every method, constructor and indexed property to CallMethod, and
 * plain properties to GetProp and SetProp. Each handler routes to one function per class, which
 * tests names in turn and gives Variant::Byte(0) for a name it does not serve. Guarded turns
 * native EListError and EPropertyError into script errors. Objects of classes with no native case
 * in Construct come from a process-wide factory list that a mutex guards.
 */
#include "script/classes/fs_classesrtti.h"

#include "common/Streams.h"
#include "script/classes/fs_streamclasses.h"
#include "script/runtime/fs_iclasses.h"
#include "value/fs_errors.h"

#include <mutex>
#include <vector>

namespace pt {

// ---- factories ---------------------------------------------------------------------------------

namespace {

// One registration: the class, compared by address, and the function that makes a new object of
// it.
struct Factory {
    const TClassInfo* cls;
    TfsObjectFactory make;
};

// The lock and the list are function-local statics, so they exist on first use whatever order
// other files' static initialisers run in. Every access to the list holds this lock.
std::mutex& FactoryLock() {
    static std::mutex m;
    return m;
}

std::vector<Factory>& Factories() {
    static std::vector<Factory> list;
    return list;
}

} // namespace

// A class registered again keeps its single entry and takes the new factory. Each
// DeclareStreamClasses call that declares TMemoryStream registers it again without growing the
// list.
void RegisterObjectFactory(const TClassInfo& cls, TfsObjectFactory make) {
    std::lock_guard lock(FactoryLock());
    for (Factory& f : Factories())
        if (f.cls == &cls) {
            f.make = make;
            return;
        }
    Factories().push_back({&cls, make});
}

TObject* MakeRegisteredObject(TfsClassRef cls) {
    // The factory is copied out under the lock and called after the lock is released, so a factory
    // that itself registers or makes objects does not block on the non-recursive mutex.
    TfsObjectFactory make = nullptr;
    {
        std::lock_guard lock(FactoryLock());
        for (const Factory& f : Factories())
            if (f.cls == cls) make = f.make;
    }
    // A class with no entry, or a null cls (no entry has a null class), gives null, and Construct
    // then raises.
    return make ? make() : nullptr;
}

namespace {

// ---- helpers -----------------------------------------------------------------------------------

// Errors of the native classes as the errors scripts see.
template <class F> Variant Guarded(F f) {
    // Only these two native errors are mapped. List errors keep their class name, property errors
    // become kEConvertError, and any other exception passes to the caller unchanged.
    try {
        return f();
    } catch (const EListError& e) {
        RaiseError("EListError", e.what());
    } catch (const EPropertyError& e) {
        RaiseError(kEConvertError, e.what());
    }
}

// Counts and indexes reach scripts as 32-bit Integer values.
Variant Int(int v) {
    return Variant(static_cast<int32_t>(v));
}

// Object arguments are checked against TObject, so an object of any class is accepted.
TObject* ObjectArg(const Variant& v) {
    return VariantToObject(v, &TObject::ClassInfo);
}

// A new object of the class named in the script (TStringList in TStringList.Create).
TObject* Construct(TfsClassRef cls) {
    // Native classes are matched first, by exact class, so a factory registered for one of these
    // classes is never consulted here.
    if (cls == &TObject::ClassInfo) return new TObject;
    if (cls == &TPersistent::ClassInfo) return new TPersistent;
    if (cls == &TCollectionItem::ClassInfo) return new TCollectionItem;
    if (cls == &TCollection::ClassInfo) return new TCollection;
    if (cls == &TList::ClassInfo) return new TList;
    // TStrings only describes the members of string lists: its objects are string lists.
    if (cls == &TStrings::ClassInfo || cls == &TStringList::ClassInfo) return new TStringList;
    if (cls == &TComponent::ClassInfo) return new TComponent;
    // Any other class, TMemoryStream for example, comes from its registered factory.
    if (TObject* made = MakeRegisteredObject(cls)) return made;
    // A class with neither a case above nor a factory raises EAbstractError naming the class. A
    // null class is reported as TObject.
    RaiseError("EAbstractError",
               "Cannot create an object of class " + std::string(cls ? cls->Name : "TObject"));
}

// Create: completes the object named before it; called on an object, returns that object.
Variant Create(TObject* instance, TfsClassRef cls, TfsCallFrame& c) {
    if (instance) return ObjectToVariant(instance);
    // cls is the class that declared Create. ConstructedClass(c, cls) gives the class the new
    // object is built as, which is then passed to Construct.
    return ObjectToVariant(Construct(ConstructedClass(c, cls)));
}

// ---- methods and indexed properties ------------------------------------------------------------

Variant ObjectMethod(TObject* instance, TfsClassRef cls, std::string_view name, TfsCallFrame& c) {
    // CREATE is tested before anything reaches MemberTarget, because a constructor runs with no
    // object yet.
    if (name == "CREATE") return Create(instance, cls, c);
    if (name == "FREE") {
        // Freeing nil does nothing; the object's handle becomes stale.
        delete instance;
        return Variant::Null();
    }
    // ClassName goes through MemberTarget, so calling it on nil raises EAccessViolation rather
    // than reading memory.
    if (name == "CLASSNAME")
        return Variant(std::string(MemberTarget<TObject>(instance, cls, c).ClassName()));
    // Byte(0) is the shared answer of every handler for a name it does not serve.
    return Variant::Byte(0);
}

Variant PersistentMethod(TObject* instance, TfsClassRef cls, std::string_view name,
                         TfsCallFrame& c) {
    if (name == "ASSIGN") {
        TPersistent& self = MemberTarget<TPersistent>(instance, cls, c);
        // The source is checked against TPersistent. A nil source is refused before Assign runs,
        // with a message naming the target, e.g. "Cannot assign a nil to a TStringList".
        auto* source =
            static_cast<TPersistent*>(VariantToObject(c.Param(0), &TPersistent::ClassInfo));
        if (!source)
            RaiseError(kEConvertError, "Cannot assign a nil to a " + std::string(self.ClassName()));
        self.Assign(*source);
        return Variant::Null();
    }
    return Variant::Byte(0);
}

Variant CollectionMethod(TObject* instance, TfsClassRef cls, std::string_view name,
                         TfsCallFrame& c) {
    if (name == "CLEAR") {
        MemberTarget<TCollection>(instance, cls, c).Clear();
        return Variant::Null();
    }
    if (name == "ITEMS.GET") {
        TCollection& self = MemberTarget<TCollection>(instance, cls, c);
        const int i = c.Param(0).ToInt();
        // CheckListIndex checks i against Count before Items is read.
        CheckListIndex(i, self.Count());
        return ObjectToVariant(&self.Items(i));
    }
    return Variant::Byte(0);
}

Variant ListMethod(TObject* instance, TfsClassRef cls, std::string_view name, TfsCallFrame& c) {
    // MemberTarget runs before any name test, so every TList member, known or not, raises
    // EAccessViolation when called on nil.
    TList& self = MemberTarget<TList>(instance, cls, c);
    if (name == "ADD") return Int(self.Add(ObjectArg(c.Param(0))));
    if (name == "CLEAR") {
        self.Clear();
        return Variant::Null();
    }
    if (name == "DELETE") {
        self.Delete(c.Param(0).ToInt());
        return Variant::Null();
    }
    if (name == "INDEXOF") return Int(self.IndexOf(ObjectArg(c.Param(0))));
    if (name == "INSERT") {
        self.Insert(c.Param(0).ToInt(), ObjectArg(c.Param(1)));
        return Variant::Null();
    }
    if (name == "REMOVE") return Int(self.Remove(ObjectArg(c.Param(0))));
    if (name == "ITEMS.GET") return self.ItemValue(c.Param(0).ToInt());
    if (name == "ITEMS.SET") {
        // The slot index is parameter 0, and the value written is read at position ParamCount(),
        // after the index parameters.
        self.Put(c.Param(0).ToInt(), ObjectArg(c.Param(c.ParamCount())));
        return Variant::Null();
    }
    return Variant::Byte(0);
}

Variant StringsMethod(TObject* instance, TfsClassRef cls, std::string_view name, TfsCallFrame& c) {
    // Unlike the other members, CREATE must come before MemberTarget, which would raise on the nil
    // instance a constructor is called with.
    if (name == "CREATE") return Create(instance, cls, c);
    TStrings& self = MemberTarget<TStrings>(instance, cls, c);
    if (name == "ADD") return Int(self.Add(c.Param(0).ToStr()));
    if (name == "ADDOBJECT") return Int(self.AddObject(c.Param(0).ToStr(), ObjectArg(c.Param(1))));
    if (name == "CLEAR") {
        self.Clear();
        return Variant::Null();
    }
    if (name == "DELETE") {
        self.Delete(c.Param(0).ToInt());
        return Variant::Null();
    }
    if (name == "INDEXOF") return Int(self.IndexOf(c.Param(0).ToStr()));
    if (name == "INDEXOFNAME") return Int(self.IndexOfName(c.Param(0).ToStr()));
    if (name == "INDEXOFOBJECT") return Int(self.IndexOfObject(ObjectArg(c.Param(0))));
    if (name == "INSERT") {
        self.Insert(c.Param(0).ToInt(), c.Param(1).ToStr());
        return Variant::Null();
    }
    if (name == "INSERTOBJECT") {
        self.InsertObject(c.Param(0).ToInt(), c.Param(1).ToStr(), ObjectArg(c.Param(2)));
        return Variant::Null();
    }
    // Files go through file streams: their errors name the reason, and files opened for
    // writing have one home (OpenFileForWriting).
    if (name == "LOADFROMFILE") {
        // The file is opened for reading with writing by others denied. The stream lives only for
        // this branch.
        TFileStream file(c.Param(0).ToStr(), fmOpenRead | fmShareDenyWrite);
        self.LoadFromStream(file);
        return Variant::Null();
    }
    if (name == "SAVETOFILE") {
        // fmCreate opens a new file for writing, so SaveToFile takes the same SaveToStream path as
        // a script-supplied stream.
        TFileStream file(c.Param(0).ToStr(), fmCreate);
        self.SaveToStream(file);
        return Variant::Null();
    }
    if (name == "LOADFROMSTREAM") {
        // StreamArgument raises EStreamError for a nil stream, so the list always receives a
        // stream reference.
        self.LoadFromStream(StreamArgument(c.Param(0)));
        return Variant::Null();
    }
    if (name == "SAVETOSTREAM") {
        self.SaveToStream(StreamArgument(c.Param(0)));
        return Variant::Null();
    }
    if (name == "MOVE") {
        self.Move(c.Param(0).ToInt(), c.Param(1).ToInt());
        return Variant::Null();
    }
    const Variant& value = c.Param(c.ParamCount()); // the value an indexed write sets
    // Names has a .GET branch and no .SET branch, so scripts can only read it.
    if (name == "NAMES.GET") return Variant(self.Names(c.Param(0).ToInt()));
    if (name == "OBJECTS.GET") return self.ObjectValue(c.Param(0).ToInt());
    if (name == "OBJECTS.SET") {
        self.PutObject(c.Param(0).ToInt(), ObjectArg(value));
        return Variant::Null();
    }
    if (name == "VALUES.GET") return Variant(self.Values(c.Param(0).ToStr()));
    if (name == "VALUES.SET") {
        // Values writes convert with ToStrLoose, while Strings writes use ToStr.
        self.SetValues(c.Param(0).ToStr(), value.ToStrLoose());
        return Variant::Null();
    }
    if (name == "STRINGS.GET") return Variant(self.Get(c.Param(0).ToInt()));
    if (name == "STRINGS.SET") {
        self.Put(c.Param(0).ToInt(), value.ToStr());
        return Variant::Null();
    }
    return Variant::Byte(0);
}

Variant StringListMethod(TObject* instance, TfsClassRef cls, std::string_view name,
                         TfsCallFrame& c) {
    TStringList& self = MemberTarget<TStringList>(instance, cls, c);
    if (name == "FIND") {
        int index = 0;
        // Index is a var parameter: the index Find sets is written back to parameter 1 whether or
        // not the string was found, and the Boolean is the result.
        const bool found = self.Find(c.Param(0).ToStr(), index);
        c.SetParam(1, Int(index));
        return Variant(found);
    }
    if (name == "SORT") {
        self.Sort();
        return Variant::Null();
    }
    return Variant::Byte(0);
}

Variant ComponentMethod(TObject* instance, TfsClassRef cls, std::string_view name,
                        TfsCallFrame& c) {
    // The component constructor takes an owner and builds only a plain TComponent. A subclass that
    // reaches this constructor raises EAbstractError naming that subclass.
    if (name == "CREATE") {
        if (instance) return ObjectToVariant(instance);
        // The owner comes from parameter 0, checked against TComponent, and is passed to the new
        // component as given.
        auto* owner = static_cast<TComponent*>(VariantToObject(c.Param(0), &TComponent::ClassInfo));
        TfsClassRef made = ConstructedClass(c, cls);
        if (made != &TComponent::ClassInfo)
            RaiseError("EAbstractError", "Cannot create an object of class " +
                                             std::string(made ? made->Name : "TObject"));
        return ObjectToVariant(new TComponent(owner));
    }
    return Variant::Byte(0);
}

Variant CallMethod(TObject* instance, TfsClassRef cls, std::string_view name, TfsCallFrame& c) {
    // Dispatch is on the declaring class, not on the object's class. Add called on a TStringList
    // arrives with cls TStrings, because TStrings declares Add, while Find arrives with cls
    // TStringList.
    return Guarded([&] {
        if (cls == &TStrings::ClassInfo) return StringsMethod(instance, cls, name, c);
        if (cls == &TStringList::ClassInfo) return StringListMethod(instance, cls, name, c);
        if (cls == &TList::ClassInfo) return ListMethod(instance, cls, name, c);
        if (cls == &TObject::ClassInfo) return ObjectMethod(instance, cls, name, c);
        if (cls == &TPersistent::ClassInfo) return PersistentMethod(instance, cls, name, c);
        if (cls == &TCollection::ClassInfo) return CollectionMethod(instance, cls, name, c);
        if (cls == &TComponent::ClassInfo) return ComponentMethod(instance, cls, name, c);
        return Variant::Byte(0);
    });
}

// ---- properties --------------------------------------------------------------------------------

// Reads go through the property helper, which gives Null for nil before calling here.
Variant GetProp(TObject* instance, TfsClassRef cls, std::string_view name) {
    // The explicit Variant return type gives every branch, and Guarded, one result type.
    return Guarded([&]() -> Variant {
        if (cls == &TStrings::ClassInfo) {
            const auto& self = *static_cast<TStrings*>(instance);
            if (name == "COUNT") return Int(self.Count());
            if (name == "TEXT") return Variant(self.Text());
            if (name == "COMMATEXT") return Variant(self.CommaText());
        } else if (cls == &TStringList::ClassInfo) {
            const auto& self = *static_cast<TStringList*>(instance);
            if (name == "SORTED") return Variant(self.Sorted());
            // Duplicates reaches scripts as its ordinal Integer, the same form SetProp accepts
            // back.
            if (name == "DUPLICATES") return Int(self.Duplicates());
        } else if (cls == &TList::ClassInfo) {
            if (name == "COUNT") return Int(static_cast<TList*>(instance)->Count());
        } else if (cls == &TCollection::ClassInfo) {
            if (name == "COUNT") return Int(static_cast<TCollection*>(instance)->Count());
        } else if (cls == &TComponent::ClassInfo) {
            if (name == "OWNER")
                return ObjectToVariant(static_cast<TComponent*>(instance)->Owner());
        }
        return Variant::Byte(0);
    });
}

void SetProp(TObject* instance, TfsClassRef cls, std::string_view name, const Variant& v) {
    // The lambda returns Null only so that Guarded has a Variant to return. A write to a name with
    // no branch is ignored.
    Guarded([&] {
        if (cls == &TStrings::ClassInfo) {
            auto& self = *static_cast<TStrings*>(instance);
            if (name == "TEXT") self.SetText(v.ToStrLoose());
            if (name == "COMMATEXT") self.SetCommaText(v.ToStrLoose());
        } else if (cls == &TStringList::ClassInfo) {
            auto& self = *static_cast<TStringList*>(instance);
            if (name == "SORTED") self.SetSorted(v.ToBool());
            if (name == "DUPLICATES") {
                const int32_t d = v.ToInt();
                // Only ordinals from dupIgnore to dupError are accepted, matching the three names
                // of the TDuplicates enum that scripts see. For example, 3 raises kEConvertError
                // "Invalid TDuplicates value 3" and leaves the list unchanged.
                if (d < dupIgnore || d > dupError)
                    RaiseError(kEConvertError, "Invalid TDuplicates value " + std::to_string(d));
                self.SetDuplicates(static_cast<TDuplicates>(d));
            }
        }
        return Variant::Null();
    });
}

// ---- declarations ------------------------------------------------------------------------------

void DeclareConstants(TfsScript& scope) {
    // Declared as script Integer constants for TFileStream.Create's Mode and Seek's Origin, which
    // scripts combine with or; fmOpenRead or fmShareDenyWrite gives 32. The soFrom values are the
    // range OriginArgument accepts.
    static constexpr struct {
        const char* name;
        int32_t value;
    } kConstants[] = {
        {"fmCreate", 65535},     {"fmOpenRead", 0},        {"fmOpenWrite", 1},
        {"fmOpenReadWrite", 2},  {"fmShareExclusive", 16}, {"fmShareDenyWrite", 32},
        {"fmShareDenyNone", 64}, {"soFromBeginning", 0},   {"soFromCurrent", 1},
        {"soFromEnd", 2},
    };
    for (const auto& k : kConstants) scope.DeclareConst(k.name, "Integer", Variant(k.value));
    scope.DeclareEnum("TDuplicates", "dupIgnore, dupAccept, dupError");
    scope.DeclareEnum("TPrinterOrientation", "poPortrait, poLandscape");
}

void DeclareListClasses(TfsScript& scope) {
    // Each class is declared after the parent it names. A null result from DeclareClass skips that
    // class's members.
    if (TfsClassVariable* c = scope.DeclareClass(&TObject::ClassInfo, "")) {
        c->DeclareConstructor("constructor Create", CallMethod);
        c->DeclareMethod("procedure Free", CallMethod);
        c->DeclareMethod("function ClassName: String", CallMethod);
    }
    if (TfsClassVariable* c = scope.DeclareClass(&TPersistent::ClassInfo, "TObject"))
        c->DeclareMethod("procedure Assign(Source: TPersistent)", CallMethod);
    scope.DeclareClass(&TCollectionItem::ClassInfo, "TPersistent");
    if (TfsClassVariable* c = scope.DeclareClass(&TCollection::ClassInfo, "TPersistent")) {
        c->DeclareMethod("procedure Clear", CallMethod);
        c->DeclareProperty("Count", "Integer", GetProp);
        // The trailing true appears only on the indexed properties whose handlers have a .GET
        // branch and no .SET branch: Collection Items, Names and the XML Items.
        c->DeclareDefaultProperty("Items", "Integer", "TCollectionItem", CallMethod, true);
    }
    if (TfsClassVariable* c = scope.DeclareClass(&TList::ClassInfo, "TObject")) {
        c->DeclareMethod("function Add(Item: TObject): Integer", CallMethod);
        c->DeclareMethod("procedure Clear", CallMethod);
        c->DeclareMethod("procedure Delete(Index: Integer)", CallMethod);
        c->DeclareMethod("function IndexOf(Item: TObject): Integer", CallMethod);
        c->DeclareMethod("procedure Insert(Index: Integer; Item: TObject)", CallMethod);
        c->DeclareMethod("function Remove(Item: TObject): Integer", CallMethod);
        c->DeclareProperty("Count", "Integer", GetProp);
        // Without the flag, TList's Items takes both reads and writes, through ITEMS.GET and
        // ITEMS.SET.
        c->DeclareDefaultProperty("Items", "Integer", "TObject", CallMethod);
    }
    if (TfsClassVariable* c = scope.DeclareClass(&TStrings::ClassInfo, "TPersistent")) {
        c->DeclareConstructor("constructor Create", CallMethod);
        c->DeclareMethod("function Add(const S: string): Integer", CallMethod);
        c->DeclareMethod("function AddObject(const S: string; AObject: TObject): Integer",
                         CallMethod);
        c->DeclareMethod("procedure Clear", CallMethod);
        c->DeclareMethod("procedure Delete(Index: Integer)", CallMethod);
        c->DeclareMethod("function IndexOf(const S: string): Integer", CallMethod);
        c->DeclareMethod("function IndexOfName(const Name: string): Integer", CallMethod);
        c->DeclareMethod("function IndexOfObject(AObject: TObject): Integer", CallMethod);
        c->DeclareMethod("procedure Insert(Index: Integer; const S: string)", CallMethod);
        c->DeclareMethod(
            "procedure InsertObject(Index: Integer; const S: string; AObject: TObject)",
            CallMethod);
        c->DeclareMethod("procedure LoadFromFile(const FileName: string)", CallMethod);
        c->DeclareMethod("procedure LoadFromStream(Stream: TStream)", CallMethod);
        c->DeclareMethod("procedure SaveToFile(const FileName: string)", CallMethod);
        c->DeclareMethod("procedure Move(CurIndex, NewIndex: Integer)", CallMethod);
        c->DeclareMethod("procedure SaveToStream(Stream: TStream)", CallMethod);
        c->DeclareProperty("CommaText", "string", GetProp, SetProp);
        c->DeclareProperty("Count", "Integer", GetProp);
        c->DeclareIndexProperty("Names", "Integer", "string", CallMethod, true);
        c->DeclareIndexProperty("Objects", "Integer", "TObject", CallMethod);
        c->DeclareIndexProperty("Values", "String", "string", CallMethod);
        c->DeclareDefaultProperty("Strings", "Integer", "string", CallMethod);
        c->DeclareProperty("Text", "string", GetProp, SetProp);
    }
    if (TfsClassVariable* c = scope.DeclareClass(&TStringList::ClassInfo, "TStrings")) {
        c->DeclareMethod("function Find(s: String; var Index: Integer): Boolean", CallMethod);
        c->DeclareMethod("procedure Sort", CallMethod);
        c->DeclareProperty("Duplicates", "TDuplicates", GetProp, SetProp);
        c->DeclareProperty("Sorted", "Boolean", GetProp, SetProp);
    }
}

void DeclareComponentClass(TfsScript& scope) {
    if (TfsClassVariable* c = scope.DeclareClass(&TComponent::ClassInfo, "TPersistent")) {
        // TComponent declares its own constructor, with the owner parameter, so its Create goes to
        // ComponentMethod rather than TObject's.
        c->DeclareConstructor("constructor Create(AOwner: TComponent)", CallMethod);
        c->DeclareProperty("Owner", "TComponent", GetProp);
    }
}

} // namespace

// Constants and enums are declared first, then the list classes. The stream, component and XML
// declarations that follow name TObject or TPersistent as parent, and DeclareListClasses declares
// both of those.
TFunctions::TFunctions(TfsScript* script) : TfsRTTIModule(script) {
    TfsScript& scope = *script;
    DeclareConstants(scope);
    DeclareListClasses(scope);
    DeclareStreamClasses(scope);
    DeclareComponentClass(scope);
    DeclareXMLClasses(scope);
}

} // namespace pt
