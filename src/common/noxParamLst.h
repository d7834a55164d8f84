// Parameter lists: ordered lists of named values whose memory layout host and module share.
// The classes add no data to the C layouts of <pipetask/pipetask.h>, so a pointer to a list
// the host created is used as a TnoxParamsList directly (TnoxParamsList::Of). The operations
// run the header's helpers (one code path for both sides) and turn their failures into
// ENoxListError; operations that must run in the list owner's code (Grow, Notify, Clear) go
// through the list's class descriptor.
//
// A list has no lock: one thread uses it at a time.
#pragma once

#include <pipetask/pt_helpers.h>

#include "value/fs_variant.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pt {

// An assertion failure of a list operation (wrong magic, index out of range). It never
// reaches the host: the exports turn it into -3.
class ENoxListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the `len` bytes at `a` and at `b` are equal. Names are short: up to 16 bytes are
// compared as two overlapping words (never reading outside either text's `len` bytes), which
// costs the same few instructions whatever the length; longer ones go to memcmp.
inline bool SameBytes(const char* a, const char* b, size_t len) noexcept {
    if (len >= 8) {
        if (len > 16) return std::memcmp(a, b, len) == 0;
        uint64_t a0, b0, a1, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + len - 8, 8);
        std::memcpy(&b1, b + len - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (len >= 4) {
        uint32_t a0, b0, a1, b1;
        std::memcpy(&a0, a, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&a1, a + len - 4, 4);
        std::memcpy(&b1, b + len - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    // 0 to 3 bytes: the first, the middle and the last cover them all.
    return len == 0 || (a[0] == b[0] && a[len / 2] == b[len / 2] && a[len - 1] == b[len - 1]);
}

// Copies `len` bytes (2 to 112) from `from` to `to` in 16-byte steps, the last one overlapping
// the one before, never reading or writing outside the `len` bytes: a call of memcpy costs
// more than the copy of a short text.
inline void CopyShort(char* to, const char* from, size_t len) noexcept {
    if (len >= 16) {
        for (size_t k = 0; k + 16 < len; k += 16) std::memcpy(to + k, from + k, 16);
        std::memcpy(to + len - 16, from + len - 16, 16);
    } else if (len >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + len - 8, from + len - 8, 8);
    } else if (len >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + len - 4, from + len - 4, 4);
    } else {
        std::memcpy(to, from, 2);
        if (len == 3) to[2] = from[2];
    }
}

class TnoxParamsListItem : public PtParamsListItem {
public:
    std::string_view Name() const noexcept {
        return {PtParamsListItem::Name ? PtParamsListItem::Name : "",
                pt_str_bytes(PtParamsListItem::Name)};
    }
    std::string_view LowerName() const noexcept {
        return {PtParamsListItem::LowerName ? PtParamsListItem::LowerName : "",
                pt_str_bytes(PtParamsListItem::LowerName)};
    }
    const Variant& Value() const noexcept { return Variant::FromRaw(PtParamsListItem::Value); }
    Variant& Value() noexcept { return Variant::FromRaw(PtParamsListItem::Value); }
    bool IsNewRow() const noexcept { return pt_item_is_new_row(this) != 0; }

    static TnoxParamsListItem* Of(PtParamsListItem* p) noexcept {
        return static_cast<TnoxParamsListItem*>(p);
    }
    static const TnoxParamsListItem* Of(const PtParamsListItem* p) noexcept {
        return static_cast<const TnoxParamsListItem*>(p);
    }
};

// Spare item blocks and the item names of one owner (a module object), so that a row loop
// that copies items in and clears them again goes neither to the allocator nor to a locked
// instruction for every item. Not locked: its owner's lock guards it.
//
// Blocks: plain calloc blocks, at most kMaxItems spare ones. An item taken from the pool and
// handed to the other side may be freed there like any other. A spare block whose item was
// named from the table keeps its names (and the two references they hold) on a list of its
// entry, so that the next item of that name takes it as it is: rows repeat their names, and
// a block given back and taken again under the same name costs neither the names' references
// nor clearing. Take answers a zeroed block, from the unnamed spare blocks or, when there are
// none, from a named one whose names it hands back to the table.
//
// Names: each name text the owner's items carry is made once (at most kMaxNames of them),
// with its lower-case form, itself a name of the table, so that equal lower-case forms are
// one text. The table holds references to its texts in bulk: Spare counts references it has
// taken but not handed out. An item named from the table takes two of them (Name and
// LowerName) and Give hands them back, so neither costs a locked instruction; one locked add
// tops a text's spare references up by kTopUp when they run out. An item named from the
// table carries its entry (plus one) in Unused12; Give believes it only when the entry's
// texts are the item's, so a stray value there costs nothing but the check. Release drops the
// table's references; items elsewhere keep theirs.
//
// Texts: a short wide text value of a row the other side made is copied into a text block of
// the pool (CopyText) instead of shared with one more reference: the other side's text may be
// held on other threads, so each reference taken and dropped would be a locked instruction,
// while the copy reads the text it would have touched anyway. A text block is a plain malloc
// block with the usual header and a count of 1, so whoever takes the item out frees it like
// any text. When the pool takes an item back and its text's count is 1 (nobody else holds
// it), the block goes to the pool's spare texts if its allocator size fits one of the two
// size classes (malloc_usable_size tells: the pool's own blocks and any other text of that
// size alike), without a locked instruction; a text someone else took a reference on is
// released the usual way. At most kMaxTexts spare blocks per class.
class TnoxItemPool {
public:
    static constexpr size_t kMaxItems = 16384;
    static constexpr size_t kMaxNames = 4096;
    static constexpr int32_t kTopUp = 4096;
    // The text blocks' sizes (header, units and terminator), and how many spare ones a class
    // keeps. A wide text of up to 23 units fits the first, up to 55 the second.
    static constexpr size_t kTextBlock[2] = {56, 120};
    static constexpr size_t kMaxTexts = 4096;
    // How many items ahead a row copy asks for.
    static constexpr int32_t kCopyAhead = 4;
    TnoxItemPool() = default;
    TnoxItemPool(const TnoxItemPool&) = delete;
    TnoxItemPool& operator=(const TnoxItemPool&) = delete;
    ~TnoxItemPool() { Release(); }

    // A zeroed item block; null when out of memory.
    PtParamsListItem* Take() noexcept;
    // A new item named from entry e (Class, names and State set, the value Empty): a spare
    // block of that name when there is one; null when out of memory.
    PtParamsListItem* TakeNamed(int32_t e) noexcept {
        TName& n = names_[size_t(e)];
        PtParamsListItem* it = n.Items;
        if (!it) return TakeUnnamed(e);
        std::memcpy(&n.Items, it, sizeof n.Items);
        --spare_;
        Reissue(it);
        std::memset(static_cast<void*>(&it->Value), 0, sizeof it->Value);
        return it;
    }
    // Destroys the item (what pt_item_free does) and keeps its block.
    void Give(PtParamsListItem* item) noexcept;
    // Give of each of the `count` items (null ones skipped), each slot set to null.
    void GiveAll(PtParamsListItem** items, int32_t count) noexcept;
    // Frees the spare blocks and drops the names.
    void Release() noexcept;
    size_t Spare() const noexcept { return spare_; }
    // A copy of the counted wide text `text` in a text block (count 1); null for a null or
    // constant text, one longer than the larger class, or when out of memory: the caller then
    // shares the text.
    uint16_t* CopyText(const uint16_t* text) noexcept {
        const uint32_t bytes = pt_str_bytes(text);
        if (!text || bytes + 10 > kTextBlock[1] ||
            __atomic_load_n(pt_str_refp(text), __ATOMIC_RELAXED) < 0)
            return nullptr;
        const size_t c = bytes + 10 > kTextBlock[0] ? 1 : 0;
        char* block = texts_[c];
        if (block) {
            std::memcpy(&texts_[c], block, sizeof block);
            --textSpare_[c];
        } else if (!(block = static_cast<char*>(malloc(kTextBlock[c])))) {
            return nullptr;
        }
        const int32_t one = 1;
        std::memcpy(block, &one, 4);
        std::memcpy(block + 4, &bytes, 4);
        CopyShort(block + 8, reinterpret_cast<const char*>(text), bytes + 2); // and the 0
        return reinterpret_cast<uint16_t*>(block + 8);
    }
    // Where a run of a row copy stands: the index where the source's current row starts
    // (its items' places count from there) and, for a copy of whole rows, the count of the
    // destination when that row's copy began and the entry that names the markers.
    struct TRunPlace {
        int32_t First = 0;
        int32_t RowStart = 0;
        int32_t Marker = -1;
    };
    // Copies src[i], src[i + 1]... up to `end` to the end of `to` (at `count`, which it
    // advances, while it stays under `capacity`) while each is the plain case of a row copy:
    // an item whose value is neither a byte string nor an array, at a place of its row (its
    // index less place.First) whose hint names it (the hint's very text or the same bytes),
    // with a spare block of that name and, for a short text, a spare text block. Answers the
    // index of the first item it did not copy (`end` when it copied them all); the caller
    // copies that one the general way. Same result as CopyItem, fewer steps: one check of
    // the name per item, then the block, the value and the text. No hint names a row marker,
    // so a run of one row stops at its end; with `rows` the run goes on over the rows,
    // closing each one that has items with a marker item named from place.Marker (what
    // AppendRowMarker adds), and place follows it.
    template <bool rows>
    int32_t CopyRun(PtParamsListItem* const* src, int32_t i, int32_t end, TRunPlace& place,
                    PtParamsListItem** to, int32_t& count, int32_t capacity) noexcept;
    // Copies `from` into the zeroed value `to` as pt_value_copy does (without clearing `to`
    // first), except that a short wide text is copied into a text block (no locked
    // instruction now, nor when the item is given back); a longer one is shared.
    void CopyValue(PtValue& to, const PtValue& from) noexcept {
        to = from;
        const uint16_t vt = from.vt;
        if (vt == PT_VAR_OLESTR) {
            if (uint16_t* text = CopyText(from.u.wstr))
                to.u.wstr = text;
            else
                pt_str_addref(from.u.wstr);
        } else if (vt & PT_VAR_ARRAY) {
            if (!(vt & PT_VAR_BYREF)) pt_array_addref(from.u.arr);
        } else if (vt == PT_VAR_STRING) {
            pt_str_addref(from.u.str);
        }
    }
    size_t SpareTexts(size_t sizeClass) const noexcept { return textSpare_[sizeClass]; }

    // The entry of the name `name` (exact bytes), made when missing; -1 when the table is full
    // or out of memory (the caller then names its item without the table). `hint`, an entry
    // the caller found at the same place before, is checked first.
    int32_t NameEntry(std::string_view name, int32_t hint = -1) noexcept {
        if (hint >= 0 && size_t(hint) < names_.size()) {
            const char* text = names_[size_t(hint)].Text;
            if (pt_str_bytes(text) == name.size() && SameBytes(text, name.data(), name.size()))
                return hint;
        }
        return FindName(name);
    }
    // Whether the counted text `name` has the bytes of entry e's text.
    bool IsEntryText(int32_t e, const char* name) const noexcept {
        const char* text = size_t(e) < names_.size() ? names_[size_t(e)].Text : nullptr;
        const uint32_t len = pt_str_bytes(name);
        return text && pt_str_bytes(text) == len && SameBytes(text, name, len);
    }
    // Names `item` (whose Name and LowerName are null) from entry e.
    void SetNames(PtParamsListItem* item, int32_t e) noexcept {
        TName& n = names_[size_t(e)];
        TakeRef(n);
        item->Name = n.Text;
        TName& l = names_[size_t(n.Lower)];
        TakeRef(l);
        item->LowerName = l.Text;
        item->Unused12 = reinterpret_cast<void*>(static_cast<uintptr_t>(e) + 1);
    }
    // The entry's text and its lower-case form (one text for equal forms, see above).
    const char* NameText(int32_t e) const noexcept { return names_[size_t(e)].Text; }
    const char* LowerText(int32_t e) const noexcept {
        return names_[size_t(names_[size_t(e)].Lower)].Text;
    }
    // The entry whose text is the row marker's name.
    int32_t MarkerEntry() noexcept;
    size_t Names() const noexcept { return names_.size(); }
    // Changes whenever Release drops the names (entries and texts known before are stale).
    uint32_t Generation() const noexcept { return generation_; }
    // What the pool found last at a place of a row: the entry of the name there (-1: none;
    // NameEntry's hint) and the text it was found for. A host that names its items from texts
    // of its own (most do) repeats them row after row; a copy whose name is that very text
    // needs no comparison of bytes. The hint holds a reference to the text, so the address
    // cannot come back for another text while it is kept.
    struct THint {
        int32_t Entry = -1;
        char* Source = nullptr; // a reference held; set whenever Entry is
    };
    // How the last AppendRowCopy into an empty list named the items it copied: not all from
    // the table (or not every item of the row copied: a null item, a blank name), all from the
    // table, or all from the table with the entries that the copy before gave the same places,
    // and as many items (the same names in the same order).
    enum TCopyNames : uint8_t { cnOther, cnTable, cnRepeated };
    TCopyNames LastCopyNames() const noexcept { return lastCopy_; }
    void NoteCopy(TCopyNames kind, int32_t count) noexcept {
        lastCopy_ = kind;
        lastCopyCount_ = count;
    }
    int32_t LastCopyCount() const noexcept { return lastCopyCount_; }
    // Counters a copy compares before and after: hints whose entry changed, and items named
    // without the table (it was full, or out of memory).
    uint32_t HintMoves() const noexcept { return hintMoves_; }
    uint32_t Untabled() const noexcept { return untabled_; }
    void NoteUntabled() noexcept { ++untabled_; }
    // The hint of a place; null past the table's bound (or when out of memory).
    THint* HintAt(size_t position) noexcept {
        if (position + 1 < hints_.size()) return &hints_[position];
        if (GrowHints(position)) return &hints_[position];
        ++hintMoves_; // a place without a hint: the copy cannot tell that it repeats
        return nullptr;
    }
    // Records entry e, found for the text `source`, in h. The text is kept when h had none or
    // another entry (not for every new text of the same name: a host that makes new texts for
    // every row would pay two locked instructions per item).
    void SetHint(THint& h, int32_t e, char* source) noexcept {
        if (h.Source && h.Entry == e) return;
        if (h.Entry != e) ++hintMoves_;
        h.Entry = e;
        if (h.Source != source) {
            pt_str_addref(source);
            pt_str_release(h.Source);
            h.Source = source;
        }
    }

private:
    struct TName {
        char* Text = nullptr;
        int32_t Spare = 0; // references held beyond the table's own one
        int32_t Lower = 0; // the entry of the lower-case form (itself when the same)
        // The spare blocks named from this entry, linked through their first word; each holds
        // its two references (not counted in Spare).
        PtParamsListItem* Items = nullptr;
        bool Stocked = false; // the entry is in stocked_
    };
    // A block taken from a list of named ones becomes a fresh item of its name: what the other
    // side may have changed besides the names (checked when it was given back) is set again.
    static void Reissue(PtParamsListItem* it) noexcept {
        it->Class = &pt_item_class;
        const uint64_t state = PT_ITEM_STATE_SET; // and Unused17 zero
        static_assert(offsetof(PtParamsListItem, Value) - offsetof(PtParamsListItem, State) ==
                      sizeof state);
        std::memcpy(reinterpret_cast<char*>(it) + offsetof(PtParamsListItem, State), &state,
                    sizeof state);
    }
    PtParamsListItem* TakeUnnamed(int32_t e) noexcept;
    // A spare block of some entry's list, its names' references handed back to the table
    // (the block otherwise as given back); null when no list has one.
    PtParamsListItem* TakeNamedOfAny() noexcept;
    void TakeRef(TName& n) noexcept {
        // Relaxed as pt_str_addref: the table's own reference keeps the text alive meanwhile.
        if (n.Spare == 0) {
            __atomic_add_fetch(pt_str_refp(n.Text), kTopUp, __ATOMIC_RELAXED);
            n.Spare = kTopUp;
        }
        --n.Spare;
    }
    void KeepText(char* block) noexcept;
    void GiveOne(PtParamsListItem* item, TName* names, size_t nameCount) noexcept;
    int32_t FindName(std::string_view name) noexcept;
    bool GrowHints(size_t position) noexcept;
    int32_t AddName(std::string_view name, bool lowerForm) noexcept;

    // The spare blocks, each linked to the next through its first word (the rest zero): giving
    // a block back neither allocates nor calls anything.
    PtParamsListItem* free_ = nullptr;
    size_t spare_ = 0;
    // The spare text blocks of each class, linked the same way.
    char* texts_[2] = {};
    size_t textSpare_[2] = {};
    std::vector<TName> names_;
    // The entries whose list of named blocks was not empty when last looked at, each once
    // (room for kMaxNames is made with the first name, so adding one never allocates): where
    // Take finds a block when there is no unnamed one.
    std::vector<int32_t> stocked_;
    std::unordered_map<std::string_view, int32_t> byText_; // keys are the entries' texts
    std::vector<THint> hints_;
    int32_t marker_ = -1;
    uint32_t generation_ = 0;
    TCopyNames lastCopy_ = cnOther;
    int32_t lastCopyCount_ = -1;
    uint32_t hintMoves_ = 0;
    uint32_t untabled_ = 0;
};

// The names that a script gives host functions, remembered by the address of the script's
// text: its table entry (for items added under it) and its search key. An entry holds one
// reference to the text, so an address in the cache cannot be freed and reused for another
// text while the entry lives. Not locked: its owner's lock guards it.
class TnoxNameCache {
public:
    static constexpr size_t kEntries = 16;
    // A name to search for: `Folded` is the name with A-Z folded (what IndexOf compares with
    // items' LowerName); `Lower` is the table's text of that form when the table has one, so
    // that an item named from the table matches by address.
    struct TKey {
        std::string_view Folded;
        const char* Lower = nullptr;
        int32_t Entry = -1; // the table's entry of the name itself; -1: none
        // What a search for the key gave last (its owner's business, see TaPlugin::FindKey):
        // the position (-1: none) in the list of that state and count.
        mutable uint64_t MemoState = 0; // 0: nothing remembered
        mutable int32_t MemoCount = -1;
        mutable int32_t MemoPos = -1;
    };
    TnoxNameCache() = default;
    TnoxNameCache(const TnoxNameCache&) = delete;
    TnoxNameCache& operator=(const TnoxNameCache&) = delete;
    ~TnoxNameCache() { Release(); }

    // The key of the counted boundary string `name`; null for a constant or a null string and
    // when out of memory (the caller then searches by text).
    const TKey* Get(char* name, TnoxItemPool& pool) noexcept {
        // A text in the cache is counted and held by its entry, so its address stands for it.
        // It sits at the place its address picks unless another name had that place first.
        if (name && generation_ == pool.Generation()) {
            const size_t home = HomeOf(name);
            if (names_[home] == name) return &entries_[home].Key;
            for (size_t k = 0; k < kEntries; ++k)
                if (names_[k] == name) return &entries_[k].Key;
        }
        return Add(name, pool);
    }
    void Release() noexcept;

private:
    static size_t HomeOf(const char* name) noexcept {
        static_assert((kEntries & (kEntries - 1)) == 0);
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15u) >>
                                   56) &
               (kEntries - 1);
    }
    const TKey* Add(char* name, TnoxItemPool& pool) noexcept;
    struct Entry {
        char* Name = nullptr;
        std::string Folded;
        TKey Key;
    };
    Entry entries_[kEntries];
    char* names_[kEntries] = {}; // entries_[k].Name, side by side for the search
    size_t next_ = 0;
    uint32_t generation_ = 0; // the pool's, when the entries were made
};

class TnoxParamsList : public PtParamsList {
public:
    // A new empty list of the module's class, or of the module's rows class.
    static TnoxParamsList* Create();
    static TnoxParamsList* CreateRows();
    // The destructor: Magic := 0, Clear, release. Only for lists this side owns.
    static void Destroy(TnoxParamsList* list) noexcept;

    // A list pointer from the other side, after checking its magic (ENoxListError otherwise;
    // null stays null).
    static TnoxParamsList* Checked(PtParamsList* p);
    static const TnoxParamsList* Checked(const PtParamsList* p);
    static TnoxParamsList* Of(PtParamsList* p) noexcept { return static_cast<TnoxParamsList*>(p); }

    bool IsAlive() const noexcept { return Magic == PT_LIST_MAGIC; }
    int32_t GetCount() const noexcept { return Count; }
    bool Empty() const noexcept { return Count == 0; }
    std::string_view ListIdText() const noexcept {
        return {ListId ? ListId : "", pt_str_bytes(ListId)};
    }
    // Whether the class name is "TnoxRowsParamsList" (ignoring case): a multi-row list.
    bool IsRowsList() const noexcept { return pt_class_name_is(Class, "TnoxRowsParamsList") != 0; }
    std::string_view ClassName() const noexcept;

    TnoxParamsListItem* ItemAt(int32_t i) const noexcept {
        return TnoxParamsListItem::Of(pt_list_at(this, i));
    }
    TnoxParamsListItem* Last() const noexcept { return ItemAt(Count - 1); }
    void PutItem(int32_t i, PtParamsListItem* item);

    // toIndex -1: to the end of the list; -2: to the end of the row that starts at fromIndex.
    int32_t IndexOf(std::string_view name, int32_t fromIndex = 0, int32_t toIndex = -1) const;
    TnoxParamsListItem* FindItem(std::string_view name, int32_t fromIndex = 0,
                                 int32_t toIndex = -1) const;
    // A copy of the first matching value; Empty when there is none.
    Variant GetValue(std::string_view name, int32_t fromIndex = 0, int32_t toIndex = -1) const;

    TnoxParamsListItem* Add(std::string_view name, const Variant& value);
    TnoxParamsListItem* SetValue(std::string_view name, const Variant& value, bool addIfMissing);
    // With a pool, the deleted item's block goes to it.
    void Delete(int32_t i, TnoxItemPool* pool = nullptr);
    void Clear();
    TnoxParamsListItem* AddItemCopy(const PtParamsListItem* item);
    bool AddList(const PtParamsList* list);
    TnoxParamsListItem* AddNewRow();
    bool AddRow(const PtParamsList* list);

    // Row split: copies the row that starts at `start` into `row` (cleared first) and answers
    // where the next row starts; an empty `row` means there are no more rows.
    int32_t CopyRow(int32_t start, TnoxParamsList& row) const;
    // Moves every item of `src` (a list of this side) to the end of this list; `src` is left
    // empty. No item is copied or freed.
    void TakeItemsFrom(TnoxParamsList& src);

    // ---- the row loop's fast paths (same results as the operations named, fewer steps)

    // Clear, except that a list of this side keeps its Items array for the next fill (the
    // item pointers are dropped and the items destroyed exactly as Clear does; with a pool,
    // their blocks go to it). A list of the other side is cleared through its class.
    void ClearKeepingCapacity(TnoxItemPool* pool = nullptr);
    // Appends copies of the row of `src` that starts at `start`, as AddItemCopy of each item
    // up to the first marker does; answers where the next row starts (after that marker).
    // Grows Items once for the whole row; item blocks and names come from `pool` when there
    // is one.
    int32_t AppendRowCopy(const TnoxParamsList& src, int32_t start, TnoxItemPool* pool = nullptr);
    // AddRow(row) followed by row.ClearKeepingCapacity(), without copying: the row's items
    // move to the end of this list, closed by a new marker unless the last one is a marker.
    // `marker` names the new marker item (Name "$NEW_ROW$", LowerName "$new_row$"; the
    // caller keeps its own reference to both texts) when there is no pool; with one, the
    // pool's names do. `row` must be a list of this side whose
    // items all have a non-blank name and list-form values (what Add, SetValue and
    // AddItemCopy put there).
    struct TRowMarker {
        char* Name = nullptr;
        char* LowerName = nullptr;
    };
    void MoveRowFrom(TnoxParamsList& row, const TRowMarker& marker, TnoxItemPool* pool = nullptr);
    // AddNewRow with the marker named as MoveRowFrom names the one that closes a row.
    void AppendRowMarker(const TRowMarker& marker, TnoxItemPool* pool = nullptr);
    // Copies every row of `src` to the end of this list, each closed by a marker: what
    // AppendRowCopy of each row followed by AppendRowMarker gives (nothing for a row that
    // copies no item), in one pass over the source.
    void AppendRowsCopy(const TnoxParamsList& src, const TRowMarker& marker, TnoxItemPool& pool);
    // SetValue(name, value, true) for a name held in a boundary byte string (`name` points at
    // its first character; a script's text values are such strings): the search uses the
    // name's key in `names`, and a new item takes its block and its names from `pool`.
    TnoxParamsListItem* SetValueShared(char* name, const Variant& value, TnoxItemPool& pool,
                                       TnoxNameCache& names);
    // The same with the search done: `found` is what IndexOfKey(*key) (or IndexOf of the
    // name's text when there is no key) gives for this list as it is.
    TnoxParamsListItem* SetValueFound(int32_t found, char* name, const TnoxNameCache::TKey* key,
                                      const Variant& value, TnoxItemPool& pool);
    // IndexOf (name) over the whole list for a name of the cache: items named from the
    // table match by address; others of the same length are compared by text.
    int32_t IndexOfKey(const TnoxNameCache::TKey& key) const;
    // The two marker texts (one reference each, released with ReleaseRowMarker).
    static TRowMarker NewRowMarker();
    static void ReleaseRowMarker(TRowMarker& marker) noexcept;

private:
    // The general way of one item of a row copy (neither null nor a marker) at `position` in
    // its row; false when it is not named from the pool's table (a byte string, or a blank
    // name, which is skipped).
    bool CopyItemAt(const PtParamsListItem* from, int32_t position, TnoxItemPool* pool);
    void CheckMagic(const char* operation) const;
    bool IsThisSide() const noexcept;
    void Reserve(int32_t capacity);
};

class TnoxRowsParamsList : public TnoxParamsList {
public:
    uint32_t Unused28 = 0;
};

// Owns a list of this side; destroys it at scope end.
struct TnoxParamsListDeleter {
    void operator()(TnoxParamsList* l) const noexcept { TnoxParamsList::Destroy(l); }
};

// The text of a boundary value as the host means it: wide and byte strings as UTF-8, integers
// in decimal, booleans "True"/"False", floats shortest round trip, Empty and Null "".
std::string BoundaryText(const PtValue& v);
// The integer of a boundary value: integer kinds, booleans, floats (truncated), decimal text.
// False when the value has no integer reading.
bool BoundaryInt(const PtValue& v, int64_t& out);
// The system's upper-case mapping (the inverse of the names' lower-case mapping).
std::string AnsiUpper(std::string_view utf8);
// A wide-string value from UTF-8 text (no allocation for the empty text).
Variant WideValue(std::string_view utf8);

} // namespace pt
