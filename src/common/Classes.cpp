/*
 * Connects native objects to the handles scripts hold, and builds the component model's runtime
 * behaviour on top of it. Objects get a handle from the shared object table the first time they
 * are handed out. TObjectRef keeps a pointer together with that handle, so lists can tell a live
 * object from a destroyed one. TComponent keeps an owner tree in which each child sits in exactly
 * one owner's list. TStrings implements text, comma, name=value and file handling through the
 * virtual Get/InsertObject/Delete that TStringList provides over a TBlockList, with a sorted mode
 * based on binary search. Changes raise OnChange, which is batched between BeginUpdate and
 * EndUpdate.
 */
#include "common/Classes.h"

#include "common/Streams.h"
#include "platform/Sandbox.h"
#include "value/fs_errors.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pt {

namespace {

// The names are in the same order as the TDuplicates values 0 to 2, so a value indexes its own
// name.
constexpr std::string_view kDuplicatesNames[] = {"dupIgnore", "dupAccept", "dupError"};

} // namespace

// constinit means the table is built during static initialization, so other static objects can use
// it whatever their order.
constinit const TEnumType DuplicatesType{"TDuplicates", kDuplicatesNames};

// ---- TObject, TPersistent -------------------------------------------------------------------

constinit const TClassInfo TObject::ClassInfo{"TObject", nullptr, {}};

// A handle of 0 means scripts never saw this object, so there is nothing to remove from the table.
TObject::~TObject() {
    if (scriptHandle_) TfsObjectTable::Instance().Unregister(scriptHandle_);
}

// A null object gives 0 without touching the table; otherwise the table gets the object together
// with its handle field.
uint32_t RegisterObject(TObject* object) {
    return object ? TfsObjectTable::Instance().Register(object, object->scriptHandle_) : 0;
}

void UnregisterObject(TObject* object) noexcept {
    if (object) TfsObjectTable::Instance().Unregister(object->scriptHandle_);
}

// A null class passes only when the ancestor is null too.
bool InheritsFrom(TfsClassRef cls, TfsClassRef ancestor) noexcept {
    if (!ancestor) return true;
    return cls && cls->InheritsFrom(*ancestor);
}

// Handle 0 is a script's nil and gives null without a table lookup.
TObject* ResolveObject(uint32_t handle, TfsClassRef expected) {
    if (handle == 0) return nullptr;
    TObject* object = TfsObjectTable::Instance().Find(handle);
    if (!object) {
        std::string msg = "Invalid object reference (handle " + std::to_string(handle) + ")";
        if (expected) msg += ": no live " + std::string(expected->Name);
        RaiseError("EAccessViolation", msg);
    }
    // When expected is null, InheritsFrom returns true, so the message below never reads
    // expected->Name through a null pointer.
    if (!InheritsFrom(&object->ClassType(), expected))
        RaiseError("EInvalidCast", "Invalid class typecast: a " + std::string(object->ClassName()) +
                                       " is not a " + std::string(expected->Name));
    return object;
}

// The unsigned handle travels as a signed 32-bit integer; VariantToObject casts it back, so the
// bits survive the round trip (handle 3 goes to 3 and back to 3).
Variant ObjectToVariant(TObject* object) {
    return Variant(static_cast<int32_t>(RegisterObject(object)));
}

TObject* VariantToObject(const Variant& v, TfsClassRef expected) {
    // Null and Empty are checked before ToInt, so they give null instead of being converted to a
    // handle.
    if (v.IsNull() || v.IsEmpty()) return nullptr;
    return ResolveObject(static_cast<uint32_t>(v.ToInt()), expected);
}

// Without a handle the pointer is returned untracked. With one, the pointer is returned only while
// the table still maps that handle to this same object; after Unregister, or when the handle now
// names another object, the result is null.
TObject* TObjectRef::Get() const noexcept {
    if (!handle_) return ptr_;
    return TfsObjectTable::Instance().Find(handle_) == ptr_ ? ptr_ : nullptr;
}

// A stored handle is returned even when stale, so a script sees an error when it uses it instead
// of reading 0; only a reference that was never registered registers its object now.
Variant TObjectRef::ToVariant() const {
    if (handle_) return Variant(static_cast<int32_t>(handle_));
    return ObjectToVariant(ptr_);
}

// count is an exclusive bound; insertion callers pass Count()+1 so that appending at Count is
// allowed.
void CheckListIndex(int index, int count) {
    if (index < 0 || index >= count)
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

constinit const TClassInfo TPersistent::ClassInfo{"TPersistent", &TObject::ClassInfo, {}};

// The base class accepts no source; overrides handle the types they know and fall back here for
// the rest.
void TPersistent::Assign(const TPersistent& source) {
    throw EPropertyError("Cannot assign a " + std::string(source.ClassName()) + " to a " +
                         std::string(ClassName()));
}

// ---- TComponent -----------------------------------------------------------------------------

constinit const TPropInfo TComponent::PublishedProps[] = {
    Published<tkString, &TComponent::Name, &TComponent::SetName>("Name"),
    Published<tkInteger, &TComponent::Tag, &TComponent::SetTag>("Tag"),
};
constinit const TClassInfo TComponent::ClassInfo{"TComponent", &TPersistent::ClassInfo,
                                                 TComponent::PublishedProps};

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->InsertComponent(this);
}

// Children are taken from the back, so the most recently inserted are deleted first.
TComponent::~TComponent() {
    // Children are detached before deletion so that their destructors find no owner.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        c->owner_ = nullptr;
        delete c;
    }
    // Leaves our own owner last, once no child can still reach this object.
    if (owner_) owner_->RemoveComponent(this);
}

// Names are checked only under an owner. Because FindComponent matches without regard to case, the
// other != this test lets a component rename itself to a case variant, such as "Button1" to
// "BUTTON1".
void TComponent::SetName(const std::string& name) {
    if (!name.empty() && owner_) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EPropertyError("A component named " + name + " already exists");
    }
    name_ = name;
}

// A linear search that returns the first match in insertion order.
TComponent* TComponent::FindComponent(std::string_view name) const noexcept {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (IsSameText(c->name_, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
    // Inserting a component we already own again returns early, so components_ never holds
    // duplicates.
    if (!c || c->owner_ == this) return;
    // Walks from this up through its owners; if c appears, adopting it would close a cycle.
    // Example: A owns B, and B->InsertComponent(A) finds A in B's chain.
    for (const TComponent* o = this; o; o = o->owner_)
        if (o == c) throw EPropertyError("A component cannot own itself");
    // Taking c from its old owner first keeps it in exactly one owner's list.
    if (c->owner_) c->owner_->RemoveComponent(c);
    components_.push_back(c);
    c->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* c) noexcept {
    auto it = std::find(components_.begin(), components_.end(), c);
    // A component that is not ours is ignored, and its owner_ is left unchanged.
    if (it == components_.end()) return;
    components_.erase(it);
    c->owner_ = nullptr;
}

// ---- TStrings -------------------------------------------------------------------------------

constinit const TClassInfo TStrings::ClassInfo{"TStrings", &TPersistent::ClassInfo, {}};

// Inside an update only a flag is recorded; EndUpdate replays it once.
void TStrings::Changed() {
    if (updateCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    pendingChange_ = false;
    if (OnChange) OnChange(*this);
}

void TStrings::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored at count 0; nested pairs fire only at
    // the outermost end, and only if something changed.
    if (updateCount_ > 0 && --updateCount_ == 0 && pendingChange_) Changed();
}

int TStrings::AddObject(const std::string& s, TObject* obj) {
    int at = Count();
    InsertObject(at, s, obj);
    return at;
}

int TStrings::IndexOf(std::string_view s) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (IsSameText(Get(i), s)) return i;
    return -1;
}

void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    // Both positions are checked against Count: after the Delete the list has Count-1 entries, so
    // newIndex may reach Count-1. Example: [a,b,c] with Move(0,2) becomes [b,c] and then [b,c,a].
    CheckIndex(curIndex, Count());
    CheckIndex(newIndex, Count());
    BeginUpdate();
    // Copied by value before Delete, because Get returns a reference into the entry being deleted.
    std::string s = Get(curIndex);
    TObject* o = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, o);
    EndUpdate();
}

std::string TStrings::Names(int index) const {
    const std::string& s = Get(index);
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

int TStrings::IndexOfName(std::string_view name) const {
    for (int i = 0, n = Count(); i < n; ++i) {
        const std::string& s = Get(i);
        size_t eq = s.find('=');
        // Only the text before the first '=' is the name, so "a=b=c" is named "a"; lines without
        // '=' have no name.
        if (eq != std::string::npos && IsSameText(std::string_view(s).substr(0, eq), name))
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* obj) const noexcept {
    for (int i = 0, n = Count(); i < n; ++i)
        if (GetObject(i) == obj) return i;
    return -1;
}

std::string TStrings::Values(std::string_view name) const {
    int i = IndexOfName(name);
    if (i < 0) return {};
    const std::string& s = Get(i);
    // Everything after the first '=' is the value: "x=1=2" gives "1=2".
    return s.substr(s.find('=') + 1);
}

void TStrings::SetValues(std::string_view name, const std::string& value) {
    int i = IndexOfName(name);
    std::string line = std::string(name) + "=" + value;
    // An empty value for a missing name changes nothing. ReplaceEntry, not Put, is used so a
    // sorted list can move the entry.
    if (!value.empty()) {
        if (i < 0)
            Add(line);
        else
            ReplaceEntry(i, line);
    } else if (i >= 0) {
        Delete(i);
    }
}

std::string TStrings::Text() const {
    std::string out;
    for (int i = 0, n = Count(); i < n; ++i) {
        out += Get(i);
        // The last line gets CR LF too; an empty list gives "".
        out += "\r\n";
    }
    return out;
}

void TStrings::SetText(std::string_view text) {
    BeginUpdate();
    Clear();
    size_t i = 0;
    // The loop ends as soon as i reaches the end, so a final break adds no line. "a\r\nb\n" gives
    // [a,b]. CR LF counts as one break, a lone CR or LF as one each, so "\r\r" gives two empty
    // lines.
    while (i < text.size()) {
        size_t j = text.find_first_of("\r\n", i);
        if (j == std::string_view::npos) {
            Add(std::string(text.substr(i)));
            break;
        }
        Add(std::string(text.substr(i, j - i)));
        i = j + ((text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ? 2 : 1);
    }
    EndUpdate();
}

std::string TStrings::CommaText() const {
    std::string out;
    for (int i = 0, n = Count(); i < n; ++i) {
        if (i) out += ',';
        const std::string& s = Get(i);
        // Quoting is triggered by a space, a comma, a quote or a control byte; an empty entry
        // stays unquoted and appears as nothing between commas.
        bool quote = s.empty() ? false : s.find_first_of(" ,\"") != std::string::npos;
        for (char c : s)
            if (static_cast<unsigned char>(c) < 32) quote = true;
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            // Inner quotes are doubled: say "hi" is written as "say ""hi""".
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

void TStrings::SetCommaText(std::string_view text) {
    BeginUpdate();
    Clear();
    size_t i = 0, n = text.size();
    auto skipBlanks = [&] {
        while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    };
    skipBlanks();
    while (i < n) {
        std::string item;
        // Inside quotes blanks and commas are kept, a doubled quote yields one quote, and a
        // missing closing quote takes the rest of the text.
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // An unquoted item ends at a comma or at any byte up to space.
            while (i < n && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ')
                item += text[i++];
        }
        Add(item);
        skipBlanks();
        // Example: `a, "b c",` gives a, "b c" and a trailing empty entry; ",," gives three empty
        // entries.
        if (i < n && text[i] == ',') {
            ++i;
            skipBlanks();
            if (i >= n) Add(std::string()); // a trailing comma ends with an empty entry
        }
    }
    EndUpdate();
}

namespace {

std::string_view WithoutByteOrderMark(std::string_view text) {
    // Only the three-byte UTF-8 byte-order mark is removed; nothing else is converted.
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

} // namespace

bool TStrings::LoadFromFile(const std::string& path) {
    // The sandbox check runs before the file is opened; binary mode passes CR bytes through
    // unchanged to SetText's line splitting.
    CheckSandboxRead(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    SetText(WithoutByteOrderMark(ss.str()));
    return true;
}

void TStrings::LoadFromStream(TStream& stream) {
    std::string text;
    char chunk[65536];
    for (;;) {
        const int64_t n = stream.Read(chunk, sizeof chunk);
        // A zero or negative Read ends the text: a failed read counts as end of stream, not as an
        // error.
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    SetText(WithoutByteOrderMark(text));
}

void TStrings::SaveToStream(TStream& stream) const {
    const std::string text = Text();
    // A short write raises instead of returning a count.
    if (stream.Write(text.data(), static_cast<int64_t>(text.size())) !=
        static_cast<int64_t>(text.size()))
        RaiseError("EWriteError", "Stream write error");
}

bool TStrings::SaveToFile(const std::string& path) const {
    CheckSandboxWrite(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << Text();
    return static_cast<bool>(out.flush());
}

void TStrings::Assign(const TPersistent& source) {
    const auto* src = dynamic_cast<const TStrings*>(&source);
    if (!src) return TPersistent::Assign(source);
    // Assigning to itself returns early, because Clear would otherwise empty the source before the
    // copy.
    if (src == this) return;
    BeginUpdate();
    Clear();
    // The virtual AddObject is used, so a sorted target re-sorts the entries and applies its
    // Duplicates rule; BeginUpdate makes it a single OnChange.
    for (int i = 0, n = src->Count(); i < n; ++i) AddObject(src->Get(i), src->GetObject(i));
    EndUpdate();
}

// ---- TStringList ----------------------------------------------------------------------------

constinit const TClassInfo TStringList::ClassInfo{"TStringList", &TStrings::ClassInfo, {}};
constinit const TClassInfo TList::ClassInfo{"TList", &TObject::ClassInfo, {}};
constinit const TClassInfo TCollectionItem::ClassInfo{
    "TCollectionItem", &TPersistent::ClassInfo, {}};
constinit const TClassInfo TCollection::ClassInfo{"TCollection", &TPersistent::ClassInfo, {}};

// Inserts straight into items_, with no sorting and no OnChange.
TStringList::TStringList(std::initializer_list<std::string> lines) {
    for (const auto& s : lines) items_.insert(items_.size(), Item{s, TObjectRef()});
}

Variant TStringList::ObjectValue(int index) const {
    CheckIndex(index, Count());
    // Reads the TObjectRef itself, so a stale handle reaches the script; GetObject would give null
    // and so 0.
    return items_[static_cast<size_t>(index)].obj.ToVariant();
}

void TStringList::ReplaceEntry(int index, const std::string& s) {
    // Put raises on a sorted list, so a sorted list deletes the entry and adds it again; the
    // object is read before the Delete removes it.
    if (!sorted_) return Put(index, s);
    // A sorted list takes the new entry at its sorted position, keeping the entry's object.
    TObject* obj = GetObject(index);
    BeginUpdate();
    Delete(index);
    AddObject(s, obj);
    EndUpdate();
}

void TStringList::CheckUnsorted() const {
    if (sorted_) throw EListError("Operation not allowed on sorted list");
}

// The reference points into a block vector and stays valid only until the next insertion or
// deletion.
const std::string& TStringList::Get(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].s;
}

void TStringList::Put(int index, const std::string& s) {
    CheckIndex(index, Count());
    CheckUnsorted();
    items_[static_cast<size_t>(index)].s = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].obj.Get();
}

// Allowed even when sorted, because the object plays no part in the order.
void TStringList::PutObject(int index, TObject* obj) {
    CheckIndex(index, Count());
    items_[static_cast<size_t>(index)].obj = obj;
    Changed();
}

void TStringList::InsertObject(int index, const std::string& s, TObject* obj) {
    // Count()+1 allows an insertion at Count, which appends.
    CheckIndex(index, Count() + 1);
    CheckUnsorted();
    InsertItem(index, s, obj);
}

// Skips the sorted check; AddObject calls it with the position Find computed.
void TStringList::InsertItem(int index, const std::string& s, TObject* obj) {
    items_.insert(static_cast<size_t>(index), Item{s, obj});
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count());
    items_.erase(static_cast<size_t>(index));
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list raises no OnChange.
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

int TStringList::AddObject(const std::string& s, TObject* obj) {
    if (!sorted_) return TStrings::AddObject(s, obj);
    int at = 0;
    // Find yields the insertion point. Example: in [a,b,d], "c" is not found and at ends at 2,
    // between b and d.
    if (Find(s, at)) {
        if (duplicates_ == dupIgnore) return at;
        if (duplicates_ == dupError) throw EListError("String list does not allow duplicates");
    }
    InsertItem(at, s, obj);
    return at;
}

int TStringList::IndexOf(std::string_view s) const {
    // An unsorted list needs a linear scan; a sorted one uses binary search by CompareStrings.
    if (!sorted_) return FoundAt(items_.find_if([&](const Item& e) { return IsSameText(e.s, s); }));
    int at = 0;
    return Find(s, at) ? at : -1;
}

int TStringList::IndexOfName(std::string_view name) const {
    // Walks the blocks directly, so no entry needs the position lookup that Get would do.
    return FoundAt(items_.find_if([&](const Item& e) {
        const size_t eq = e.s.find('=');
        return eq != std::string::npos && IsSameText(std::string_view(e.s).substr(0, eq), name);
    }));
}

int TStringList::FoundAt(size_t position) const noexcept {
    return position == items_.size() ? -1 : static_cast<int>(position);
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const noexcept {
    return CompareTextNoCase(a, b);
}

bool TStringList::Find(std::string_view s, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    // With dupAccept, lo ends at the first entry that is not less than s, so a new duplicate goes
    // in before its equals. Otherwise, setting lo = mid on a match ends the loop at once (hi is
    // then mid-1), which returns the match that was hit.
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = CompareStrings(items_[static_cast<size_t>(mid)].s, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (duplicates_ != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort() {
    // The sort is stable, so equal entries keep their relative order; OnChange fires even when
    // nothing moved.
    items_.stable_sort(
        [this](const Item& a, const Item& b) { return CompareStrings(a.s, b.s) < 0; });
    Changed();
}

void TStringList::SetSorted(bool sorted) {
    // Sorting happens only on the switch from unsorted to sorted, and duplicates already in the
    // list stay; switching off keeps the current order.
    if (sorted && !sorted_) Sort();
    sorted_ = sorted;
}

// ---- TList ----------------------------------------------------------------------------------

TObject* TList::Get(int index) const {
    CheckListIndex(index, Count());
    // Gives null for an entry whose registered object has been destroyed.
    return items_[static_cast<size_t>(index)].Get();
}

Variant TList::ItemValue(int index) const {
    CheckListIndex(index, Count());
    return items_[static_cast<size_t>(index)].ToVariant();
}

void TList::Put(int index, TObject* item) {
    CheckListIndex(index, Count());
    // A new TObjectRef records the item's current handle.
    items_[static_cast<size_t>(index)] = TObjectRef(item);
}

int TList::Add(TObject* item) {
    items_.emplace_back(item);
    return Count() - 1;
}

void TList::Insert(int index, TObject* item) {
    // index == Count is allowed and appends.
    CheckListIndex(index, Count() + 1);
    items_.insert(items_.begin() + index, TObjectRef(item));
}

void TList::Delete(int index) {
    CheckListIndex(index, Count());
    items_.erase(items_.begin() + index);
}

int TList::IndexOf(const TObject* item) const noexcept {
    for (int i = 0, n = Count(); i < n; ++i)
        if (items_[static_cast<size_t>(i)].Is(item)) return i;
    return -1;
}

int TList::Remove(const TObject* item) {
    const int i = IndexOf(item);
    if (i >= 0) Delete(i);
    return i;
}

} // namespace pt
