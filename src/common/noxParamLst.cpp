#include "common/noxParamLst.h"

#include "value/Assert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace pt {

namespace {

// The module's list classes. Their operations are the header's defaults: the module and a C
// host grow, clear and free lists the same way (the shared allocator).
const PtListClass kListClass = {"\x0eTnoxParamsList",   pt_list_grow_default,
                                pt_list_notify_default, pt_list_clear_default,
                                pt_list_error_default,  pt_list_create_default};
const PtListClass kRowsListClass = {"\x12TnoxRowsParamsList", pt_list_grow_default,
                                    pt_list_notify_default,   pt_list_clear_default,
                                    pt_list_error_default,    pt_list_create_default};

[[noreturn]] void Fail(const std::string& message) {
    throw ENoxListError(message);
}

TnoxParamsListItem* Added(PtParamsListItem* it, std::string_view name) {
    // The helpers answer null for a blank name (documented) and when memory ran out.
    if (!it && !pt_name_blank(name.data(), static_cast<uint32_t>(name.size())))
        throw std::bad_alloc();
    return TnoxParamsListItem::Of(it);
}

uint32_t Len(std::string_view s) {
    if (s.size() > 0x7FFFFFFF) Fail("Name too long");
    return static_cast<uint32_t>(s.size());
}

} // namespace

TnoxParamsList* TnoxParamsList::Create() {
    PtParamsList* l = pt_list_new(&kListClass);
    if (!l) throw std::bad_alloc();
    return Of(l);
}

TnoxParamsList* TnoxParamsList::CreateRows() {
    PtParamsList* l = pt_list_new(&kRowsListClass);
    if (!l) throw std::bad_alloc();
    return Of(l);
}

void TnoxParamsList::Destroy(TnoxParamsList* list) noexcept {
    pt_list_free(list);
}

TnoxParamsList* TnoxParamsList::Checked(PtParamsList* p) {
    if (p && p->Magic != PT_LIST_MAGIC) Fail("Invalid parameter list");
    return Of(p);
}

const TnoxParamsList* TnoxParamsList::Checked(const PtParamsList* p) {
    if (p && p->Magic != PT_LIST_MAGIC) Fail("Invalid parameter list");
    return static_cast<const TnoxParamsList*>(p);
}

void TnoxParamsList::CheckMagic(const char* operation) const {
    if (Magic != PT_LIST_MAGIC) Fail(std::string(operation) + ": invalid parameter list");
    PT_ASSERT(Count >= 0 && Count <= Capacity && (Count == 0 || Items),
              "a list's count is within its capacity and its items exist");
}

std::string_view TnoxParamsList::ClassName() const noexcept {
    if (!Class || !Class->ClassName) return {};
    auto* s = reinterpret_cast<const unsigned char*>(Class->ClassName);
    return {Class->ClassName + 1, s[0]};
}

void TnoxParamsList::PutItem(int32_t i, PtParamsListItem* item) {
    CheckMagic("PutItem");
    if (i < 0 || i >= Count) Fail("List index out of bounds (" + std::to_string(i) + ")");
    pt_list_put(this, i, item);
}

int32_t TnoxParamsList::IndexOf(std::string_view name, int32_t fromIndex, int32_t toIndex) const {
    CheckMagic("IndexOf");
    return pt_list_index_of(this, name.data(), Len(name), fromIndex, toIndex);
}

TnoxParamsListItem* TnoxParamsList::FindItem(std::string_view name, int32_t fromIndex,
                                             int32_t toIndex) const {
    if (Count == 0) return nullptr;
    int32_t i = IndexOf(name, fromIndex, toIndex);
    return i >= 0 ? ItemAt(i) : nullptr;
}

Variant TnoxParamsList::GetValue(std::string_view name, int32_t fromIndex, int32_t toIndex) const {
    if (Count == 0) return Variant();
    const TnoxParamsListItem* it = FindItem(name, fromIndex, toIndex);
    return it ? it->Value() : Variant();
}

TnoxParamsListItem* TnoxParamsList::Add(std::string_view name, const Variant& value) {
    CheckMagic("Add");
    return Added(pt_list_add(this, name.data(), Len(name), &value.Raw()), name);
}

TnoxParamsListItem* TnoxParamsList::SetValue(std::string_view name, const Variant& value,
                                             bool addIfMissing) {
    CheckMagic("SetValue");
    PtParamsListItem* it =
        pt_list_set_value(this, name.data(), Len(name), &value.Raw(), addIfMissing);
    if (!it && (addIfMissing || IndexOf(name) >= 0)) return Added(it, name);
    return TnoxParamsListItem::Of(it);
}

void TnoxParamsList::Delete(int32_t i, TnoxItemPool* pool) {
    CheckMagic("Delete");
    if (i < 0) Fail("List index out of bounds (" + std::to_string(i) + ")");
    if (!pool || i >= Count) {
        pt_list_delete(this, i);
        return;
    }
    PtParamsListItem* it = Items[i];
    pt_list_put(this, i, nullptr);
    pool->Give(it);
    std::memmove(Items + i, Items + i + 1, static_cast<size_t>(Count - i - 1) * sizeof *Items);
    --Count;
}

void TnoxParamsList::Clear() {
    CheckMagic("Clear");
    Class->Clear(this);
}

TnoxParamsListItem* TnoxParamsList::AddItemCopy(const PtParamsListItem* item) {
    if (!item) return nullptr;
    CheckMagic("AddItemCopy");
    std::string_view name{item->Name ? item->Name : "", pt_str_bytes(item->Name)};
    return Added(pt_list_add_item_copy(this, item), name);
}

bool TnoxParamsList::AddList(const PtParamsList* list) {
    if (!list) return false;
    CheckMagic("AddList");
    if (list->Magic != PT_LIST_MAGIC) Fail("AddList: invalid source list");
    if (list->Count == 0) return false;
    const int32_t n = list->Count; // the source may be this list
    for (int32_t i = 0; i < n; ++i) AddItemCopy(list->Items[i]);
    return true;
}

TnoxParamsListItem* TnoxParamsList::AddNewRow() {
    CheckMagic("AddNewRow");
    return Added(pt_list_add_new_row(this), PT_NEW_ROW);
}

bool TnoxParamsList::AddRow(const PtParamsList* list) {
    const PtParamsListItem* last = list && list->Magic == PT_LIST_MAGIC && list->Count > 0
                                       ? list->Items[list->Count - 1]
                                       : nullptr;
    const bool ended = last && pt_item_is_new_row(last);
    if (!AddList(list)) return false;
    if (!ended) AddNewRow();
    return true;
}

int32_t TnoxParamsList::CopyRow(int32_t start, TnoxParamsList& row) const {
    CheckMagic("CopyRow");
    row.Clear();
    int32_t i = start < 0 ? 0 : start;
    for (; i < Count; ++i) {
        const PtParamsListItem* it = Items[i];
        if (it && pt_item_is_new_row(it)) return i + 1;
        row.AddItemCopy(it);
    }
    return i;
}

void TnoxParamsList::TakeItemsFrom(TnoxParamsList& src) {
    CheckMagic("TakeItemsFrom");
    src.CheckMagic("TakeItemsFrom");
    int32_t moved = 0;
    for (; moved < src.Count; ++moved) {
        PtParamsListItem* it = src.Items[moved];
        if (!pt_list_append(this, it)) break;
    }
    // Whatever could not be moved (no memory) stays in src, in order.
    std::memmove(src.Items, src.Items + moved,
                 static_cast<size_t>(src.Count - moved) * sizeof *src.Items);
    src.Count -= moved;
    if (src.Count) throw std::bad_alloc();
}

bool TnoxParamsList::IsThisSide() const noexcept {
    return Class == &kListClass || Class == &kRowsListClass;
}

void TnoxParamsList::Reserve(int32_t capacity) {
    while (Capacity < capacity)
        if (!Class->Grow(this)) throw std::bad_alloc();
}

PtParamsListItem* TnoxItemPool::Take() noexcept {
    PtParamsListItem* it = free_;
    if (!it) return static_cast<PtParamsListItem*>(calloc(1, sizeof(PtParamsListItem)));
    std::memcpy(&free_, it, sizeof free_);
    std::memset(static_cast<void*>(it), 0, sizeof free_);
    --spare_;
    return it;
}

namespace {

// Drops the item's references to its names: one locked operation when both fields hold the
// same counted text.
void ReleaseNames(PtParamsListItem* item) noexcept {
    char* name = item->Name;
    if (name && name == item->LowerName) {
        int32_t* rc = pt_str_refp(name);
        if (__atomic_load_n(rc, __ATOMIC_RELAXED) >= 0 &&
            __atomic_sub_fetch(rc, 2, __ATOMIC_ACQ_REL) == 0)
            free(rc);
        return;
    }
    pt_str_release(name);
    pt_str_release(item->LowerName);
}

// Names are short: a loop the compiler keeps inline beats a call of memcmp.
bool SameText(const char* text, std::string_view s) noexcept {
    // Byte by byte: names that differ mostly do so in their first bytes, and a search that
    // calls nothing keeps its loop free of saved registers.
    if (pt_str_bytes(text) != s.size()) return false;
    for (size_t k = 0; k < s.size(); ++k)
        if (text[k] != s[k]) return false;
    return true;
}

} // namespace

[[gnu::always_inline]] inline bool TnoxItemPool::Reclaim(PtParamsListItem* item) noexcept {
    const auto tag = reinterpret_cast<uintptr_t>(item->Unused12);
    TName* names = names_.data();
    if (tag - 1 >= names_.size()) return false; // also tag 0
    TName& n = names[tag - 1];
    if (n.Text != item->Name) return false;
    TName& l = names[size_t(n.Lower)];
    if (l.Text != item->LowerName) return false;
    // The item's references become spare ones of the table: the counts stay as they are.
    ++n.Spare;
    ++l.Spare;
    item->Name = item->LowerName = nullptr;
    item->Unused12 = nullptr;
    return true;
}

void TnoxItemPool::KeepText(char* block) noexcept {
    // The class whose size the block has (a larger block than the class needs is kept too, up
    // to twice the larger class: a grown text is not kept for a short one).
    const size_t usable = malloc_usable_size(block);
    const size_t c = usable >= kTextBlock[1] ? 1 : 0;
    if (usable < kTextBlock[0] || usable >= 2 * kTextBlock[1] || textSpare_[c] >= kMaxTexts) {
        free(block);
        return;
    }
    std::memcpy(block, &texts_[c], sizeof texts_[c]);
    texts_[c] = block;
    ++textSpare_[c];
}

[[gnu::always_inline]] inline void TnoxItemPool::GiveOne(PtParamsListItem* item) noexcept {
    // What the value holds (numbers hold nothing: no call). The item's block is zeroed
    // afterwards, so the value is not.
    PtValue& v = item->Value;
    if (v.vt & PT_VAR_ARRAY) {
        if (!(v.vt & PT_VAR_BYREF)) pt_array_release(v.u.arr);
    } else if ((v.vt == PT_VAR_OLESTR || v.vt == PT_VAR_STRING) && v.u.ptr) {
        DropText(v.u.ptr);
    }
    if (!Reclaim(item)) ReleaseNames(item);
    if (spare_ >= kMaxItems) {
        free(item);
        return;
    }
    std::memset(static_cast<void*>(item), 0, sizeof *item);
    std::memcpy(static_cast<void*>(item), &free_, sizeof free_);
    free_ = item;
    ++spare_;
}

void TnoxItemPool::Give(PtParamsListItem* item) noexcept {
    if (item) GiveOne(item);
}

void TnoxItemPool::GiveAll(PtParamsListItem** items, int32_t count) noexcept {
    // One loop for a list's items: the calls below are rare (a text freed, a name released
    // the usual way), so the loop keeps what it needs in registers across items.
    for (int32_t i = 0; i < count; ++i) {
        PtParamsListItem* it = items[i];
        items[i] = nullptr;
        if (it) GiveOne(it);
    }
}

void TnoxItemPool::Release() noexcept {
    while (PtParamsListItem* it = free_) {
        std::memcpy(&free_, it, sizeof free_);
        free(it);
    }
    spare_ = 0;
    for (size_t c = 0; c < 2; ++c) {
        while (char* block = texts_[c]) {
            std::memcpy(&texts_[c], block, sizeof block);
            free(block);
        }
        textSpare_[c] = 0;
    }
    for (TName& n : names_) {
        int32_t* rc = pt_str_refp(n.Text);
        if (__atomic_sub_fetch(rc, 1 + n.Spare, __ATOMIC_ACQ_REL) == 0) free(rc);
    }
    names_.clear();
    byText_.clear();
    for (THint& h : hints_) pt_str_release(h.Source);
    hints_.clear();
    marker_ = -1;
    ++generation_;
}

int32_t TnoxItemPool::AddName(std::string_view name, bool lowerForm) noexcept {
    if (names_.size() >= kMaxNames || name.size() > PT_STR_MAX_BYTES) return -1;
    const auto len = static_cast<uint32_t>(name.size());
    char* text = pt_str_new(name.data(), len);
    if (!text) return -1;
    int32_t lower = -1; // -1: the entry is its own lower-case form
    if (!lowerForm) {
        char* low = pt_str_new(name.data(), len);
        if (!low) {
            pt_str_release(text);
            return -1;
        }
        pt_lower_name(low, len);
        bool failed = false;
        if (std::memcmp(low, text, len) != 0) {
            const auto found = byText_.find(std::string_view(low, len));
            lower = found != byText_.end() ? found->second : AddName({low, len}, true);
            failed = lower < 0;
        }
        pt_str_release(low);
        if (failed) {
            pt_str_release(text);
            return -1;
        }
    }
    const auto e = static_cast<int32_t>(names_.size());
    try {
        names_.push_back({text, 0, lower == -1 ? e : lower});
        byText_.emplace(std::string_view(text, len), e);
    } catch (...) {
        if (names_.size() > size_t(e)) names_.pop_back();
        pt_str_release(text);
        return -1;
    }
    return e;
}

int32_t TnoxItemPool::FindName(std::string_view name) noexcept {
    const auto found = byText_.find(name);
    if (found != byText_.end()) return found->second;
    return AddName(name, false);
}

int32_t TnoxItemPool::MarkerEntry() noexcept {
    if (marker_ < 0) marker_ = NameEntry(PT_NEW_ROW);
    return marker_;
}

bool TnoxItemPool::GrowHints(size_t position) noexcept {
    if (position >= kMaxNames) return false;
    try {
        hints_.resize(position + 1);
    } catch (...) {
        return false;
    }
    return true;
}

namespace {

// pt_item_copy with the block and the names from the pool; `known` is the entry of the
// item's name when the caller found it by `hint`, what the pool found at the item's place in
// its row before (rows of a packet mostly repeat their names in order); else the name is
// looked up and the hint moved to it.
PtParamsListItem* CopyItem(const PtParamsListItem* src, TnoxItemPool* pool,
                           TnoxItemPool::THint* hint, int32_t known) {
    if (!pool) return pt_item_copy(src);
    PtParamsListItem* it = pool->Take();
    if (!it) return nullptr;
    it->Class = &pt_item_class;
    int32_t e = known;
    if (e < 0) {
        const std::string_view name{src->Name ? src->Name : "", pt_str_bytes(src->Name)};
        e = pool->NameEntry(name); // the hint's entry was not the name's
        if (e >= 0 && hint) pool->SetHint(*hint, e, src->Name);
    }
    if (e >= 0) {
        pool->SetNames(it, e);
    } else {
        pool->NoteUntabled();
        it->Name = src->Name;
        it->LowerName = src->LowerName;
        pt_str_addref(it->Name);
        pt_str_addref(it->LowerName);
    }
    it->State = PT_ITEM_STATE_SET;
    pool->CopyValue(it->Value, src->Value);
    return it;
}

} // namespace

int32_t TnoxItemPool::CopyNamedRun(PtParamsListItem* const* src, int32_t i, int32_t end,
                                   int32_t first, PtParamsListItem** to, int32_t& count) noexcept {
    THint* const hints = hints_.data();
    const size_t hintCount = hints_.size();
    PtParamsListItem* free = free_;
    size_t spare = spare_;
    int32_t n = count;
    for (; i < end; ++i) {
        const PtParamsListItem* from = src[i];
        if (!from || from->Value.vt == PT_VAR_STRING || !free) break;
        const auto position = static_cast<size_t>(i - first);
        if (position >= hintCount) break;
        const THint& h = hints[position];
        const int32_t e = h.Entry;
        if (e < 0 || size_t(e) >= names_.size()) break;
        // The hint's very text, or the same bytes (a hint's text is never blank).
        if (h.Source != from->Name && !IsEntryText(e, from->Name)) break;
        PtParamsListItem* it = free;
        std::memcpy(&free, it, sizeof free); // the rest of the block is zero
        --spare;
        it->Class = &pt_item_class;
        SetNames(it, e);
        it->State = PT_ITEM_STATE_SET;
        CopyValue(it->Value, from->Value);
        to[n++] = it;
    }
    free_ = free;
    spare_ = spare;
    count = n;
    return i;
}

void TnoxParamsList::ClearKeepingCapacity(TnoxItemPool* pool) {
    CheckMagic("Clear");
    if (!IsThisSide()) {
        Class->Clear(this);
        return;
    }
    // The default Notify does nothing, so dropping the pointers needs no call per item.
    if (pool) {
        pool->GiveAll(Items, Count);
    } else {
        for (int32_t i = 0; i < Count; ++i) {
            PtParamsListItem* it = Items[i];
            Items[i] = nullptr;
            pt_item_free(it);
        }
    }
    Count = 0;
}

int32_t TnoxParamsList::AppendRowCopy(const TnoxParamsList& src, int32_t start,
                                      TnoxItemPool* pool) {
    CheckMagic("AddItemCopy");
    src.CheckMagic("CopyRow");
    int32_t end = start < 0 ? 0 : start;
    const int32_t first = end;
    // The items, names and texts of a row the other side made lie anywhere in memory: ask for
    // those of the items ahead while this one is looked at, and for the header of each text
    // value, which the copy below reads (a short text is copied, a long one shared).
    constexpr int32_t kAhead = 4;
    for (int32_t k = end; k < end + kAhead && k < src.Count; ++k) __builtin_prefetch(src.Items[k]);
    while (end < src.Count) {
        if (end + kAhead < src.Count) __builtin_prefetch(src.Items[end + kAhead]);
        const PtParamsListItem* it = src.Items[end];
        if (!it) {
            ++end;
            continue;
        }
        if (pt_item_is_new_row(it)) break;
        if (it->Value.vt == PT_VAR_OLESTR && it->Value.u.wstr)
            __builtin_prefetch(pt_str_refp(it->Value.u.wstr));
        ++end;
    }
    if (end > first) Reserve(Count + (end - first));
    const bool notify = !IsThisSide(); // this side's Notify does nothing
    // Whether every item is named from the pool's table, and with the entry the copy before
    // gave its place (noted in the pool for the row loop's searches).
    bool table = pool && Count == 0;
    const bool mayRepeat = table && pool->LastCopyNames() != TnoxItemPool::cnOther &&
                           pool->LastCopyCount() == end - first;
    // A place whose entry differs from the copy before moves its hint (a place without a hint
    // counts as a move); an item the table could not name is counted too. Both are rare, so
    // the copy compares the counts once.
    const uint32_t moves = pool ? pool->HintMoves() : 0;
    const uint32_t untabled = pool ? pool->Untabled() : 0;
    // This side's list has room for the row now (Reserve): the plain items are copied in runs
    // (CopyNamedRun), the first other one of a run the general way below.
    const bool runs = pool && !notify;
    for (int32_t i = first; i < end; ++i) {
        if (runs) {
            i = pool->CopyNamedRun(src.Items, i, end, first, Items, Count);
            if (i >= end) break;
        }
        const PtParamsListItem* from = src.Items[i];
        if (!from) {
            table = false;
            continue;
        }
        if (from->Value.vt == PT_VAR_STRING || Count >= Capacity) {
            table = false;
            AddItemCopy(from); // the conversion to a wide string, or another side's Grow
            continue;
        }
        TnoxItemPool::THint* hint = pool ? pool->HintAt(static_cast<size_t>(i - first)) : nullptr;
        // The entry found at this place before, when the name is its text (the very text, or
        // the same bytes); a hint's text is never blank, so only another name is checked.
        int32_t known = -1;
        if (hint && hint->Entry >= 0 &&
            (hint->Source == from->Name || pool->IsEntryText(hint->Entry, from->Name)))
            known = hint->Entry;
        if (known < 0 && pt_name_blank(from->Name, pt_str_bytes(from->Name))) {
            table = false;
            continue;
        }
        PtParamsListItem* it = CopyItem(from, pool, hint, known);
        if (!it) throw std::bad_alloc();
        Items[Count++] = it;
        if (notify) Class->Notify(this, it, PT_NOTIFY_ADDED);
    }
    if (pool)
        pool->NoteCopy(!table || pool->Untabled() != untabled    ? TnoxItemPool::cnOther
                       : mayRepeat && pool->HintMoves() == moves ? TnoxItemPool::cnRepeated
                                                                 : TnoxItemPool::cnTable,
                       end - first);
    return end < src.Count ? end + 1 : end;
}

void TnoxParamsList::MoveRowFrom(TnoxParamsList& row, const TRowMarker& marker,
                                 TnoxItemPool* pool) {
    CheckMagic("AddRow");
    row.CheckMagic("AddRow");
    if (!row.IsThisSide()) {
        AddRow(&row);
        row.ClearKeepingCapacity(pool);
        return;
    }
    if (row.Count == 0) return;
    const bool ended = pt_item_is_new_row(row.Items[row.Count - 1]);
    Reserve(Count + row.Count + (ended ? 0 : 1));
    const bool notify = !IsThisSide(); // this side's Notify does nothing
    PtParamsListItem* closing = nullptr;
    if (!ended) {
        closing = pool ? pool->Take()
                       : static_cast<PtParamsListItem*>(calloc(1, sizeof(PtParamsListItem)));
        if (!closing) throw std::bad_alloc();
        closing->Class = &pt_item_class;
        const int32_t e = pool ? pool->MarkerEntry() : -1;
        if (e >= 0) {
            pool->SetNames(closing, e);
        } else {
            closing->Name = marker.Name;
            closing->LowerName = marker.LowerName;
            pt_str_addref(closing->Name);
            pt_str_addref(closing->LowerName);
        }
        closing->State = PT_ITEM_STATE_SET;
        closing->Value.vt = PT_VAR_NULL;
    }
    if (notify) {
        for (int32_t i = 0; i < row.Count; ++i) {
            PtParamsListItem* it = row.Items[i];
            row.Items[i] = nullptr;
            Items[Count++] = it;
            Class->Notify(this, it, PT_NOTIFY_ADDED);
        }
    } else {
        // The pointers in one move; the row's places are left null as a cleared list's are.
        const auto n = static_cast<size_t>(row.Count);
        std::memcpy(Items + Count, row.Items, n * sizeof *Items);
        std::memset(static_cast<void*>(row.Items), 0, n * sizeof *row.Items);
        Count += row.Count;
    }
    row.Count = 0;
    if (closing) {
        Items[Count++] = closing;
        if (notify) Class->Notify(this, closing, PT_NOTIFY_ADDED);
    }
}

namespace {

// Whether the boundary string is counted (not a constant): only a counted string can be kept
// by address safely, holding a reference.
bool Counted(const char* s) noexcept {
    return s && __atomic_load_n(pt_str_refp(s), __ATOMIC_RELAXED) > 0;
}

} // namespace

int32_t TnoxParamsList::IndexOfKey(const TnoxNameCache::TKey& key) const {
    CheckMagic("IndexOf");
    const std::string_view folded = key.Folded;
    for (int32_t i = 0; i < Count; ++i) {
        const PtParamsListItem* it = Items[i];
        if (!it) continue;
        const char* lower = it->LowerName;
        if (lower && lower == key.Lower) return i;
        if (SameText(lower, folded)) return i;
    }
    return -1;
}

TnoxParamsListItem* TnoxParamsList::SetValueShared(char* name, const Variant& value,
                                                   TnoxItemPool& pool, TnoxNameCache& names) {
    const uint32_t len = pt_str_bytes(name);
    const std::string_view text{name ? name : "", len};
    const TnoxNameCache::TKey* key = names.Get(name, pool);
    return SetValueFound(key ? IndexOfKey(*key) : IndexOf(text), name, key, value, pool);
}

TnoxParamsListItem* TnoxParamsList::SetValueFound(int32_t i, char* name,
                                                  const TnoxNameCache::TKey* key,
                                                  const Variant& value, TnoxItemPool& pool) {
    const uint32_t len = pt_str_bytes(name);
    const std::string_view text{name ? name : "", len};
    if (i >= 0) {
        PtParamsListItem* it = Items[i];
        if (!pt_value_for_list(&it->Value, &value.Raw())) throw std::bad_alloc();
        return TnoxParamsListItem::Of(it);
    }
    if (!key || key->Entry < 0 || pt_name_blank(text.data(), len))
        return SetValue(text, value, true);
    PtParamsListItem* it = pool.Take();
    if (!it) throw std::bad_alloc();
    it->Class = &pt_item_class;
    pool.SetNames(it, key->Entry);
    it->State = PT_ITEM_STATE_SET;
    it->Value.vt = PT_VAR_NULL;
    if (!pt_list_append(this, it)) {
        pool.Give(it);
        throw std::bad_alloc();
    }
    // As SetValue: the item is added with Null, then gets the value.
    if (!pt_value_for_list(&it->Value, &value.Raw())) throw std::bad_alloc();
    return TnoxParamsListItem::Of(it);
}

const TnoxNameCache::TKey* TnoxNameCache::Add(char* name, TnoxItemPool& pool) noexcept {
    if (!Counted(name)) return nullptr;
    if (generation_ != pool.Generation()) {
        Release();
        generation_ = pool.Generation();
    }
    const uint32_t len = pt_str_bytes(name);
    // The name's home place when free, else the first free one; only a full cache evicts, in
    // turn (a name evicting another one's home place on every row would make both again).
    size_t at = HomeOf(name);
    if (names_[at]) {
        at = kEntries;
        for (size_t k = 0; k < kEntries && at == kEntries; ++k)
            if (!names_[k]) at = k;
        if (at == kEntries) {
            at = next_;
            next_ = (next_ + 1) % kEntries;
        }
    }
    Entry& e = entries_[at];
    try {
        e.Folded.assign(name, len);
    } catch (...) {
        return nullptr;
    }
    for (char& c : e.Folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    const int32_t self = pool.NameEntry({name, len});
    const int32_t folded = pool.NameEntry(e.Folded);
    pt_str_release(e.Name);
    pt_str_addref(name);
    e.Name = name;
    names_[at] = name;
    e.Key.Folded = e.Folded;
    e.Key.Lower = folded >= 0 ? pool.NameText(folded) : nullptr;
    e.Key.Entry = self;
    e.Key.MemoState = 0;
    return &e.Key;
}

void TnoxNameCache::Release() noexcept {
    for (Entry& e : entries_) {
        pt_str_release(e.Name);
        e.Name = nullptr;
        e.Key = {};
    }
    std::fill(std::begin(names_), std::end(names_), nullptr);
    next_ = 0;
}

TnoxParamsList::TRowMarker TnoxParamsList::NewRowMarker() {
    TRowMarker m;
    m.Name = pt_str_new(PT_NEW_ROW, PT_NEW_ROW_LEN);
    m.LowerName = pt_str_new(PT_NEW_ROW, PT_NEW_ROW_LEN);
    if (!m.Name || !m.LowerName) {
        ReleaseRowMarker(m);
        throw std::bad_alloc();
    }
    pt_lower_name(m.LowerName, PT_NEW_ROW_LEN);
    return m;
}

void TnoxParamsList::ReleaseRowMarker(TRowMarker& marker) noexcept {
    pt_str_release(marker.Name);
    pt_str_release(marker.LowerName);
    marker = {};
}

std::string AnsiUpper(std::string_view utf8) {
    std::string out(utf8);
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 32);
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < out.size() &&
                   (static_cast<unsigned char>(out[i + 1]) & 0xC0) == 0x80) {
            uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(out[i + 1]) & 0x3Fu),
                     up = cp;
            if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) ||
                (cp >= 0x3B1 && cp <= 0x3CB && cp != 0x3C2) || (cp >= 0x430 && cp <= 0x44F))
                up = cp - 0x20;
            else if (cp >= 0x450 && cp <= 0x45F)
                up = cp - 0x50;
            else if (cp == 0xFF)
                up = 0x178;
            else if (((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) && (cp & 1))
                up = cp - 1;
            else if (((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) && !(cp & 1))
                up = cp - 1;
            if (up != cp) {
                out[i] = static_cast<char>(0xC0 | (up >> 6));
                out[i + 1] = static_cast<char>(0x80 | (up & 0x3F));
            }
            ++i;
        }
    }
    return out;
}

// ---- boundary value readings ---------------------------------------------------------------

std::string BoundaryText(const PtValue& v) {
    switch (v.vt) {
    case PT_VAR_EMPTY:
    case PT_VAR_NULL:
        return {};
    case PT_VAR_STRING:
        return {v.u.str ? v.u.str : "", pt_str_bytes(v.u.str)};
    case PT_VAR_OLESTR: {
        uint32_t units = pt_wstr_units(v.u.wstr);
        std::string out(pt_utf16_to_utf8(v.u.wstr, units, nullptr, 0), '\0');
        pt_utf16_to_utf8(v.u.wstr, units, out.data(), static_cast<uint32_t>(out.size()));
        return out;
    }
    case PT_VAR_BOOLEAN:
        return v.u.boolean ? "True" : "False";
    case PT_VAR_SINGLE:
    case PT_VAR_DOUBLE:
    case PT_VAR_DATE: {
        char buf[64];
        double d = v.vt == PT_VAR_SINGLE ? static_cast<double>(v.u.f32) : v.u.f64;
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        return {buf, r.ptr};
    }
    default: {
        int64_t i = 0;
        if (BoundaryInt(v, i)) return std::to_string(i);
        return {};
    }
    }
}

bool BoundaryInt(const PtValue& v, int64_t& out) {
    switch (v.vt) {
    case PT_VAR_SMALLINT:
        out = v.u.i16;
        return true;
    case PT_VAR_INTEGER:
        out = v.u.i32;
        return true;
    case PT_VAR_SHORTINT:
        out = v.u.i8;
        return true;
    case PT_VAR_BYTE:
        out = v.u.u8;
        return true;
    case PT_VAR_WORD:
        out = v.u.u16;
        return true;
    case PT_VAR_LONGWORD:
        out = v.u.u32;
        return true;
    case PT_VAR_INT64:
        out = v.u.i64;
        return true;
    case PT_VAR_BOOLEAN:
        out = v.u.boolean ? -1 : 0;
        return true;
    case PT_VAR_CURRENCY:
        out = v.u.i64 / 10000;
        return true;
    case PT_VAR_SINGLE:
    case PT_VAR_DOUBLE: {
        double d = v.vt == PT_VAR_SINGLE ? static_cast<double>(v.u.f32) : v.u.f64;
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
        out = static_cast<int64_t>(d);
        return true;
    }
    case PT_VAR_STRING:
    case PT_VAR_OLESTR: {
        std::string s = BoundaryText(v);
        size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
        if (b == std::string::npos) return false;
        const char* first = s.data() + b;
        const char* last = s.data() + e + 1;
        if (*first == '+') ++first;
        auto r = std::from_chars(first, last, out);
        return r.ec == std::errc() && r.ptr == last;
    }
    default:
        return false;
    }
}

Variant WideValue(std::string_view utf8) {
    PtValue v{};
    if (!pt_value_set_text(&v, utf8.data(), static_cast<uint32_t>(utf8.size())))
        throw std::bad_alloc();
    return Variant::Adopt(v);
}

} // namespace pt
