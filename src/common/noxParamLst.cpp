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
    if (it) {
        std::memcpy(&free_, it, sizeof free_);
        std::memset(static_cast<void*>(it), 0, sizeof free_); // the rest of the block is zero
        --spare_;
        return it;
    }
    if ((it = TakeNamedOfAny())) {
        std::memset(static_cast<void*>(it), 0, sizeof *it);
        return it;
    }
    return static_cast<PtParamsListItem*>(calloc(1, sizeof(PtParamsListItem)));
}

PtParamsListItem* TnoxItemPool::TakeNamedOfAny() noexcept {
    // An entry whose list ran empty leaves the stack only here.
    while (!stocked_.empty()) {
        TName& n = names_[size_t(stocked_.back())];
        if (PtParamsListItem* it = n.Items) {
            std::memcpy(&n.Items, it, sizeof n.Items);
            --spare_;
            ++n.Spare;
            ++names_[size_t(n.Lower)].Spare;
            return it;
        }
        n.Stocked = false;
        stocked_.pop_back();
    }
    return nullptr;
}

PtParamsListItem* TnoxItemPool::TakeUnnamed(int32_t e) noexcept {
    // Take, without clearing what is set again below: an unnamed block is zero but for its
    // link; a named one of another entry hands its references back to the table. Rows whose
    // names vary (a row kept or not, an item added or deleted) leave some lists empty for a
    // while and others full, so this is common enough to be short.
    PtParamsListItem* it = free_;
    if (it) {
        std::memcpy(&free_, it, sizeof free_);
        --spare_;
    } else if (!(it = TakeNamedOfAny()) &&
               !(it = static_cast<PtParamsListItem*>(calloc(1, sizeof(PtParamsListItem))))) {
        return nullptr;
    }
    SetNames(it, e);
    Reissue(it);
    std::memset(static_cast<void*>(&it->Value), 0, sizeof it->Value);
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

// Whether the counted texts a (not null) and b (null or not) have the same bytes.
bool SameText(const char* a, const char* b) noexcept {
    const uint32_t len = pt_str_bytes(a);
    return b && pt_str_bytes(b) == len && SameBytes(a, b, len);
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

[[gnu::always_inline]] inline void TnoxItemPool::KeepText(char* block) noexcept {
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

[[gnu::always_inline]] inline void TnoxItemPool::GiveOne(PtParamsListItem* item, TName* names,
                                                         size_t nameCount) noexcept {
    // What the value holds (numbers hold nothing: no call). A block kept named gets its value
    // again when it is taken, one kept unnamed is zeroed, so the value is not cleared here.
    const PtValue& v = item->Value;
    const uint16_t vt = v.vt;
    if (vt == PT_VAR_OLESTR || vt == PT_VAR_STRING) {
        if (void* text = v.u.ptr) {
            int32_t* rc = pt_str_refp(text);
            // A count of 1 is the item's own reference: nobody else has the text to take
            // another one meanwhile, and the acquiring load orders the reuse (or the free)
            // after every earlier release of it on other threads.
            if (__atomic_load_n(rc, __ATOMIC_ACQUIRE) == 1)
                KeepText(reinterpret_cast<char*>(rc));
            else
                pt_str_release(text);
        }
    } else if (vt & PT_VAR_ARRAY) {
        if (!(vt & PT_VAR_BYREF)) pt_array_release(v.u.arr);
    }
    // An item named from the table whose names are still the entry's is kept named.
    const auto tag = reinterpret_cast<uintptr_t>(item->Unused12);
    if (tag - 1 < nameCount) { // not tag 0
        TName& n = names[tag - 1];
        TName& l = names[size_t(n.Lower)];
        if (n.Text == item->Name && l.Text == item->LowerName) {
            if (spare_ >= kMaxItems) {
                // The item's references become spare ones of the table: the counts stay.
                ++n.Spare;
                ++l.Spare;
                free(item);
                return;
            }
            // Kept named: the rest of the block is set again when it is taken (Reissue).
            std::memcpy(static_cast<void*>(item), &n.Items, sizeof n.Items);
            n.Items = item;
            ++spare_;
            if (!n.Stocked) {
                n.Stocked = true;
                stocked_.push_back(static_cast<int32_t>(tag - 1)); // room for every entry was made
            }
            return;
        }
    }
    ReleaseNames(item);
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
    if (item) GiveOne(item, names_.data(), names_.size());
}

void TnoxItemPool::GiveAll(PtParamsListItem** items, int32_t count) noexcept {
    // One loop for a list's items: the calls below are rare (a text freed, a name released
    // the usual way) but for the text blocks' sizes, so the loop keeps what it needs in
    // registers across items. Giving items back never changes the table.
    TName* const names = names_.data();
    const size_t nameCount = names_.size();
    for (int32_t i = 0; i < count; ++i) {
        PtParamsListItem* it = items[i];
        items[i] = nullptr;
        if (it) GiveOne(it, names, nameCount);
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
        while (PtParamsListItem* it = n.Items) {
            std::memcpy(&n.Items, it, sizeof n.Items);
            ++n.Spare;
            ++names_[size_t(n.Lower)].Spare;
            free(it);
        }
    }
    stocked_.clear();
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
        if (stocked_.capacity() < kMaxNames) stocked_.reserve(kMaxNames);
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
        // One place more than asked for: a run meets the marker after a row's last item
        // there (its hint names nothing, so the run looks at it as a marker).
        hints_.resize(std::max(hints_.size(), std::min(position + 2, kMaxNames)));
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
    int32_t e = known;
    if (e < 0) {
        const std::string_view name{src->Name ? src->Name : "", pt_str_bytes(src->Name)};
        e = pool->NameEntry(name); // the hint's entry was not the name's
        if (e >= 0 && hint) pool->SetHint(*hint, e, src->Name);
    }
    PtParamsListItem* it;
    if (e >= 0) {
        if (!(it = pool->TakeNamed(e))) return nullptr;
    } else {
        if (!(it = pool->Take())) return nullptr;
        pool->NoteUntabled();
        it->Class = &pt_item_class;
        it->Name = src->Name;
        it->LowerName = src->LowerName;
        pt_str_addref(it->Name);
        pt_str_addref(it->LowerName);
        it->State = PT_ITEM_STATE_SET;
    }
    pool->CopyValue(it->Value, src->Value);
    return it;
}

} // namespace

template <bool rows>
int32_t TnoxItemPool::CopyRun(PtParamsListItem* const* src, int32_t i, int32_t end,
                              TRunPlace& place, PtParamsListItem** to, int32_t& count,
                              int32_t capacity) noexcept {
    // Places past the hints or past the destination's room are the general way's (each item
    // copied, a marker included, takes at most one place of the destination).
    const int64_t room = int64_t(i) + (capacity - count);
    const auto hintCount = static_cast<int64_t>(hints_.size());
    int32_t first = place.First;
    auto stopAt = [&] {
        return static_cast<int32_t>(std::min<int64_t>({end, room, first + hintCount}));
    };
    int32_t stop = stopAt();
    // In locals: the texts are written through char pointers, which could alias members.
    const THint* const hints = hints_.data();
    TName* const names = names_.data();
    char* spareText[2] = {texts_[0], texts_[1]};
    size_t spareTexts[2] = {textSpare_[0], textSpare_[1]};
    PtParamsListItem** out = to + count;
    PtParamsListItem** rowStart = to + place.RowStart;
    size_t taken = 0;
    for (; i < stop; ++i) {
        // The other side's items, names and texts lie anywhere in memory: ask for the items
        // ahead while this one is copied.
        if (i + kCopyAhead < end) __builtin_prefetch(src[i + kCopyAhead]);
        const PtParamsListItem* from = src[i];
        if (!from) break;
        // The hints are dropped with the table (Release), so a hint's entry is always one.
        const THint& h = hints[i - first];
        const int32_t e = h.Entry;
        const char* name = from->Name;
        if (e < 0 || (h.Source != name && !SameText(names[e].Text, name))) {
            if constexpr (rows) {
                if (pt_item_is_new_row(from)) {
                    if (out != rowStart) {
                        TName& m = names[place.Marker];
                        PtParamsListItem* it = m.Items;
                        if (!it) break;
                        std::memcpy(&m.Items, it, sizeof m.Items);
                        ++taken;
                        Reissue(it);
                        const PtValue null{PT_VAR_NULL, 0, 0, 0, {}};
                        std::memcpy(static_cast<void*>(&it->Value), &null, sizeof null);
                        *out++ = it;
                    }
                    rowStart = out;
                    first = i + 1;
                    stop = stopAt();
                    continue;
                }
            }
            break;
        }
        TName& n = names[e];
        PtParamsListItem* it = n.Items;
        if (!it) break;
        PtValue value = from->Value;
        const uint16_t vt = value.vt;
        if (vt == PT_VAR_OLESTR) {
            // CopyText with the spare text blocks in locals.
            const uint16_t* text = value.u.wstr;
            const uint32_t bytes = pt_str_bytes(text);
            if (text && bytes + 10 <= kTextBlock[1] &&
                __atomic_load_n(pt_str_refp(text), __ATOMIC_RELAXED) >= 0) {
                const size_t c = bytes + 10 > kTextBlock[0] ? 1 : 0;
                char* block = spareText[c];
                if (!block) break;
                std::memcpy(&spareText[c], block, sizeof block);
                --spareTexts[c];
                const uint64_t header = 1 | uint64_t{bytes} << 32; // count 1, the length
                std::memcpy(block, &header, sizeof header);
                CopyShort(block + 8, reinterpret_cast<const char*>(text), bytes + 2); // and the 0
                value.u.wstr = reinterpret_cast<uint16_t*>(block + 8);
            } else {
                pt_str_addref(value.u.wstr); // a long text or a constant: shared
            }
        } else if (vt == PT_VAR_STRING || (vt & PT_VAR_ARRAY)) {
            break;
        }
        std::memcpy(&n.Items, it, sizeof n.Items);
        ++taken;
        Reissue(it);
        std::memcpy(static_cast<void*>(&it->Value), &value, sizeof value);
        *out++ = it;
    }
    texts_[0] = spareText[0];
    texts_[1] = spareText[1];
    textSpare_[0] = spareTexts[0];
    textSpare_[1] = spareTexts[1];
    spare_ -= taken;
    count = static_cast<int32_t>(out - to);
    place.First = first;
    place.RowStart = static_cast<int32_t>(rowStart - to);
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

bool TnoxParamsList::CopyItemAt(const PtParamsListItem* from, int32_t position,
                                TnoxItemPool* pool) {
    if (Count >= Capacity) Reserve(Count + 1);
    if (from->Value.vt == PT_VAR_STRING) {
        AddItemCopy(from); // the conversion to a wide string
        return false;
    }
    TnoxItemPool::THint* hint = pool ? pool->HintAt(static_cast<size_t>(position)) : nullptr;
    // The entry found at this place before, when the name is its text (the very text, or the
    // same bytes); a hint's text is never blank, so only another name is checked.
    int32_t known = -1;
    if (hint && hint->Entry >= 0 &&
        (hint->Source == from->Name || pool->IsEntryText(hint->Entry, from->Name)))
        known = hint->Entry;
    if (known < 0 && pt_name_blank(from->Name, pt_str_bytes(from->Name))) return false;
    PtParamsListItem* it = CopyItem(from, pool, hint, known);
    if (!it) throw std::bad_alloc();
    Items[Count++] = it;
    if (!IsThisSide()) Class->Notify(this, it, PT_NOTIFY_ADDED);
    return true;
}

int32_t TnoxParamsList::AppendRowCopy(const TnoxParamsList& src, int32_t start,
                                      TnoxItemPool* pool) {
    CheckMagic("AddItemCopy");
    src.CheckMagic("CopyRow");
    const int32_t first = start < 0 ? 0 : start;
    for (int32_t k = first; k < first + TnoxItemPool::kCopyAhead && k < src.Count; ++k)
        __builtin_prefetch(src.Items[k]);
    // Whether every item is named from the pool's table, and with the entry the copy before
    // gave its place (noted in the pool for the row loop's searches).
    bool table = pool && Count == 0;
    const TnoxItemPool::TCopyNames lastNames = pool ? pool->LastCopyNames() : TnoxItemPool::cnOther;
    const int32_t lastCount = pool ? pool->LastCopyCount() : -1;
    // A place whose entry differs from the copy before moves its hint (a place without a hint
    // counts as a move); an item the table could not name is counted too. Both are rare, so
    // the copy compares the counts once.
    const uint32_t moves = pool ? pool->HintMoves() : 0;
    const uint32_t untabled = pool ? pool->Untabled() : 0;
    // The plain items are copied in runs (CopyRun), which stop at the row's end; the first
    // other item of a run goes the general way below, and so does the marker that ends the
    // row. Another side's list grows and learns of each item through its class.
    const bool runs = pool && IsThisSide();
    TnoxItemPool::TRunPlace place;
    place.First = first;
    int32_t i = first;
    while (i < src.Count) {
        if (runs) {
            i = pool->CopyRun<false>(src.Items, i, src.Count, place, Items, Count, Capacity);
            if (i >= src.Count) break;
        }
        const PtParamsListItem* from = src.Items[i];
        if (!from) {
            table = false;
        } else if (pt_item_is_new_row(from)) {
            break;
        } else if (!CopyItemAt(from, i - first, pool)) {
            table = false;
        }
        ++i;
    }
    const int32_t end = i;
    if (pool) {
        const bool repeated = table && lastNames != TnoxItemPool::cnOther &&
                              lastCount == end - first && pool->HintMoves() == moves;
        pool->NoteCopy(!table || pool->Untabled() != untabled ? TnoxItemPool::cnOther
                       : repeated                               ? TnoxItemPool::cnRepeated
                                                                : TnoxItemPool::cnTable,
                       end - first);
    }
    return end < src.Count ? end + 1 : end;
}

void TnoxParamsList::AppendRowsCopy(const TnoxParamsList& src, const TRowMarker& marker,
                                    TnoxItemPool& pool) {
    CheckMagic("AddItemCopy");
    src.CheckMagic("CopyRow");
    TnoxItemPool::TRunPlace place;
    place.Marker = pool.MarkerEntry();
    if (!IsThisSide() || place.Marker < 0) {
        for (int32_t i = 0; i < src.Count;) {
            const int32_t before = Count;
            i = AppendRowCopy(src, i, &pool);
            if (Count != before) AppendRowMarker(marker, &pool);
        }
        return;
    }
    for (int32_t k = 0; k < TnoxItemPool::kCopyAhead && k < src.Count; ++k)
        __builtin_prefetch(src.Items[k]);
    place.RowStart = Count;
    int32_t i = 0;
    while (i < src.Count) {
        i = pool.CopyRun<true>(src.Items, i, src.Count, place, Items, Count, Capacity);
        if (i >= src.Count) break;
        const PtParamsListItem* from = src.Items[i];
        ++i;
        if (!from) continue;
        if (pt_item_is_new_row(from)) {
            if (Count != place.RowStart) AppendRowMarker(marker, &pool);
            place.First = i;
            place.RowStart = Count;
        } else {
            CopyItemAt(from, i - 1 - place.First, &pool);
        }
    }
    if (Count != place.RowStart) AppendRowMarker(marker, &pool);
    // Not a copy of one row into an empty list: the row loop's searches learn nothing from it.
    pool.NoteCopy(TnoxItemPool::cnOther, -1);
}

namespace {

// A new marker item (Value Null) named from the pool's table, or from `marker`'s texts when
// there is no pool or the table could not name it.
PtParamsListItem* NewMarker(const TnoxParamsList::TRowMarker& marker, TnoxItemPool* pool) {
    const int32_t e = pool ? pool->MarkerEntry() : -1;
    PtParamsListItem* it;
    if (e >= 0) {
        it = pool->TakeNamed(e);
        if (!it) throw std::bad_alloc();
    } else {
        it = pool ? pool->Take()
                  : static_cast<PtParamsListItem*>(calloc(1, sizeof(PtParamsListItem)));
        if (!it) throw std::bad_alloc();
        it->Class = &pt_item_class;
        it->Name = marker.Name;
        it->LowerName = marker.LowerName;
        pt_str_addref(it->Name);
        pt_str_addref(it->LowerName);
        it->State = PT_ITEM_STATE_SET;
    }
    it->Value.vt = PT_VAR_NULL;
    return it;
}

} // namespace

void TnoxParamsList::AppendRowMarker(const TRowMarker& marker, TnoxItemPool* pool) {
    CheckMagic("AddNewRow");
    if (!IsThisSide()) {
        AddNewRow();
        return;
    }
    if (Count >= Capacity) Reserve(Count + 1);
    Items[Count++] = NewMarker(marker, pool);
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
        closing = NewMarker(marker, pool);
    }
    if (notify) {
        for (int32_t i = 0; i < row.Count; ++i) {
            PtParamsListItem* it = row.Items[i];
            row.Items[i] = nullptr;
            Items[Count++] = it;
            Class->Notify(this, it, PT_NOTIFY_ADDED);
        }
    } else {
        // The pointers move; the row's places are left null as a cleared list's are. Rows are
        // short: a loop in line costs less than calls of memcpy and memset.
        PtParamsListItem** to = Items + Count;
        for (int32_t i = 0; i < row.Count; ++i) {
            to[i] = row.Items[i];
            row.Items[i] = nullptr;
        }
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
    PtParamsListItem* it = pool.TakeNamed(key->Entry);
    if (!it) throw std::bad_alloc();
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
