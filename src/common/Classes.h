// The base classes of the component model: TObject (run-time class information),
// TPersistent (published properties, Assign), TComponent (owner, name, owned components) and
// the string lists TStrings / TStringList, which also serve as class-typed property values.
//
// Ownership: a component owns the components it was created with as owner and deletes them
// when it is destroyed; a component with an owner must therefore live on the heap. A
// component leaving its owner (destroyed or re-inserted elsewhere) is removed from the
// owner's list first. Component references held in properties are not tracked: whoever
// publishes a reference must clear it before the referenced component dies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/BlockList.h"
#include "common/TypInfo.h"
#include "value/TextUtil.h"
#include "value/fs_objects.h"

namespace pt {

class TObject {
public:
    TObject() noexcept = default;
    TObject(const TObject&) noexcept {} // a copy is another object: no script handle
    TObject& operator=(const TObject&) noexcept { return *this; }
    virtual ~TObject(); // a handle that scripts hold becomes stale
    static const TClassInfo ClassInfo;
    virtual const TClassInfo& ClassType() const noexcept { return ClassInfo; }
    std::string_view ClassName() const noexcept { return ClassType().Name; }
    bool InheritsFrom(const TClassInfo& cls) const noexcept {
        return ClassType().InheritsFrom(cls);
    }

    // The object's handle in the script object table (value/fs_objects.h), registering the
    // object the first time; 0 for null.
    friend uint32_t RegisterObject(TObject* object);
    void UnregisterObject(TObject* object) noexcept;
    // Makes the object's handle stale while the object lives on (done by ~TObject).
    friend void UnregisterObject(TObject* object) noexcept;
    // The handle scripts hold, or 0 while the object was never handed out.
    uint32_t ScriptHandle() const noexcept { return scriptHandle_; }

private:
    uint32_t scriptHandle_ = 0;
};

using TfsClassRef = const TClassInfo*;

// The native event of one argument, the sender (an event property of that type is published
// with Published<tkMethod, ...>).
using TNotifyEvent = std::function<void(TObject* sender)>;

uint32_t RegisterObject(TObject* object);

// True when cls is ancestor or descends from it. A null ancestor accepts every class.
bool InheritsFrom(TfsClassRef cls, TfsClassRef ancestor) noexcept;

// The live object of a handle (0 gives null), which must be of class expected or of a class
// derived from it: EAccessViolation "Invalid object reference (handle N): no live TFoo" for a
// stale or malformed handle, EInvalidCast "Invalid class typecast: a TBar is not a TFoo" for
// another class; both name the expected class. A null expected class accepts any.
TObject* ResolveObject(uint32_t handle, TfsClassRef expected);
// An object reference as a script value (varInteger handle; nil gives 0).
Variant ObjectToVariant(TObject* object);
// The object a script value refers to: Null, Empty and 0 give null; anything else must be the
// handle of a live object of class expected (or derived from it).
TObject* VariantToObject(const Variant& v, TfsClassRef expected);

// A stored object reference that knows whether its object is still alive: it keeps the handle
// the object had in the script object table when it was stored (0 when scripts never saw it).
// Lists that scripts fill hold these, so a script that frees an object still in a list reads
// back a stale handle (an error when used), never a dangling address.
class TObjectRef {
public:
    TObjectRef() noexcept = default;
    TObjectRef(TObject* object) noexcept // NOLINT: a reference is made from a pointer
        : ptr_(object), handle_(object ? object->ScriptHandle() : 0) {}
    // The object, or null when it was registered and has since been destroyed.
    TObject* Get() const noexcept;
    // The reference as a script value: the handle it was stored with (stale once the object is
    // gone), else the object's handle.
    Variant ToVariant() const;
    // Whether this refers to `object` (a live object or null); a stale reference matches none.
    bool Is(const TObject* object) const noexcept {
        return ptr_ == object && (!object || !handle_ || handle_ == object->ScriptHandle());
    }

private:
    TObject* ptr_ = nullptr;
    uint32_t handle_ = 0;
};

// Raises EListError "List index out of bounds (%d)" unless 0 <= index < count.
void CheckListIndex(int index, int count);

class TStream;

class TPersistent : public TObject {
    PT_PUBLISHED_CLASS;

public:
    // Copies the state of `source` as the class defines it; raises EConvertError-like
    // EPropertyError "Cannot assign a <source> to a <this>" when the class cannot.
    virtual void Assign(const TPersistent& source);
};

class TComponent : public TPersistent {
    PT_PUBLISHED_CLASS;

public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const noexcept { return name_; }
    // Raises EPropertyError "A component named %s already exists" when a sibling owned by
    // the same owner has that name (without regard to case); the empty name is always allowed.
    void SetName(const std::string& name);
    int32_t Tag() const noexcept { return tag_; }
    void SetTag(int32_t tag) noexcept { tag_ = tag; }

    TComponent* Owner() const noexcept { return owner_; }
    int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }
    // Owned component by name (without regard to case); null when there is none.
    TComponent* FindComponent(std::string_view name) const noexcept;
    // Moves `c` under this owner (taking it from its previous owner).
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c) noexcept;

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::string name_;
    int32_t tag_ = 0;
};

// A list of strings, each with an associated object reference (not owned). Positions count
// from 0; a position outside the list raises EListError "List index out of bounds (%d)".
// OnChange runs after every change outside BeginUpdate/EndUpdate, and once at the outermost
// EndUpdate when something changed inside.
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStrings : public TPersistent {
    PT_PUBLISHED_CLASS;

public:
    virtual int Count() const noexcept = 0;
    virtual const std::string& Get(int index) const = 0;
    virtual void Put(int index, const std::string& s) = 0;
    virtual TObject* GetObject(int index) const = 0;
    virtual void PutObject(int index, TObject* obj) = 0;
    virtual void InsertObject(int index, const std::string& s, TObject* obj) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int AddObject(const std::string& s, TObject* obj);
    // First position of `s` without regard to ASCII letter case; -1 when absent.
    virtual int IndexOf(std::string_view s) const;

    const std::string& operator[](int index) const { return Get(index); }
    int Add(const std::string& s) { return AddObject(s, nullptr); }
    void Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }
    void Move(int curIndex, int newIndex);
    virtual int IndexOfName(std::string_view name) const;
    int IndexOfObject(const TObject* obj) const noexcept;

    // Every line followed by CR LF.
    std::string Text() const;
    // Splits at CR LF, LF and CR; a final line break adds no empty line.
    void SetText(std::string_view text);
    std::string CommaText() const;
    void SetCommaText(std::string_view text);
    // The object of entry `index` as a script value (a stale handle once the object is gone).
    virtual Variant ObjectValue(int index) const { return ObjectToVariant(GetObject(index)); }
    std::string Names(int index) const;
    std::string Values(std::string_view name) const;
    // A non-empty value replaces or appends name=value; an empty one deletes the entry.
    void SetValues(std::string_view name, const std::string& value);

    // Text files are UTF-8 (a leading byte-order mark is skipped); CR LF, LF and CR all end a
    // line when reading, CR LF is written after every line. False when the file cannot be read
    // or written; in a script's sandbox (platform/Sandbox.h) both raise instead.
    bool LoadFromFile(const std::string& path);
    bool SaveToFile(const std::string& path) const;
    // Reads the stream from its position to its end as text; writes Text at the position.
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;

    void Assign(const TPersistent& source) override;
    void BeginUpdate() noexcept { ++updateCount_; }
    void EndUpdate();

    std::function<void(TStrings&)> OnChange;

protected:
    // Replaces the text of entry `index` (SetValues); a sorted list re-sorts the entry.
    virtual void ReplaceEntry(int index, const std::string& s) { Put(index, s); }
    void Changed();
    void CheckIndex(int index, int count) const { CheckListIndex(index, count); }

private:
    int updateCount_ = 0;
    bool pendingChange_ = false;
};

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
    PT_PUBLISHED_CLASS;

public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines);

    int Count() const noexcept override { return static_cast<int>(items_.size()); }
    const std::string& Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* obj) override;
    void InsertObject(int index, const std::string& s, TObject* obj) override;
    void Delete(int index) override;
    void Clear() override;
    // Sorted lists insert at the sorted position and apply Duplicates.
    int AddObject(const std::string& s, TObject* obj) override;
    int IndexOf(std::string_view s) const override;
    int IndexOfName(std::string_view name) const override;
    Variant ObjectValue(int index) const override;

    // Binary search of a sorted list: whether found, and the position or insertion point.
    bool Find(std::string_view s, int& index) const;
    void Sort();
    bool Sorted() const noexcept { return sorted_; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const noexcept { return duplicates_; }
    void SetDuplicates(TDuplicates d) noexcept { duplicates_ = d; }

protected:
    void ReplaceEntry(int index, const std::string& s) override;
    // The order of sorting and searching: ASCII letter case ignored.
    virtual int CompareStrings(std::string_view a, std::string_view b) const noexcept;

private:
    // A sorted list keeps its order: placing an entry at a position, or replacing one, raises
    // EListError "Operation not allowed on sorted list".
    void CheckUnsorted() const;
    int FoundAt(size_t position) const noexcept; // -1 for items_.size()
    void InsertItem(int index, const std::string& s, TObject* obj);

    struct Item {
        std::string s;
        TObjectRef obj;
    };
    // Blocks keep an insertion in the middle (a sorted Add) from moving the whole list.
    TBlockList<Item> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = dupIgnore;
};

extern const TEnumType DuplicatesType; // dupIgnore, dupAccept, dupError

// A collection: items that are not components, owned by the collection (a status bar's panels,
// a list view's columns). A class derived from TCollectionItem is the item type; the translator
// reaches item properties through it.
class TCollectionItem : public TPersistent {
    PT_PUBLISHED_CLASS;

public:
    TCollectionItem() = default;
};

// A list of object references (not owned). Positions count from 0; a position outside the
// list raises EListError "List index out of bounds (%d)".
class TList : public TObject {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const noexcept override { return ClassInfo; }

    int Count() const noexcept { return static_cast<int>(items_.size()); }
    TObject* Get(int index) const; // null once the object is gone
    Variant ItemValue(int index) const;
    void Put(int index, TObject* item);
    int Add(TObject* item);
    void Insert(int index, TObject* item);
    void Delete(int index);
    void Clear() noexcept { items_.clear(); }
    int IndexOf(const TObject* item) const noexcept;
    // Deletes the first occurrence; its former position, or -1.
    int Remove(const TObject* item);

private:
    std::vector<TObjectRef> items_;
};

class TCollection : public TPersistent {
    PT_PUBLISHED_CLASS;

public:
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    TCollectionItem& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
    // Takes the item over.
    TCollectionItem& Add(std::unique_ptr<TCollectionItem> item) {
        items_.push_back(std::move(item));
        return *items_.back();
    }
    void Clear() noexcept { items_.clear(); }

private:
    std::vector<std::unique_ptr<TCollectionItem>> items_;
};

} // namespace pt
