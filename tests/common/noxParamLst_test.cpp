#include <gtest/gtest.h>

#include "common/noxParamLst.h"
#include "value/TextUtil.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <string>

using namespace pt;

namespace {

using ListPtr = std::unique_ptr<TnoxParamsList, TnoxParamsListDeleter>;

ListPtr NewList(std::initializer_list<const char*> names = {}) {
    ListPtr l(TnoxParamsList::Create());
    int32_t n = 0;
    for (const char* name : names) l->Add(name, Variant(n++));
    return l;
}

Variant Bytes(std::string_view s) {
    PtValue v{};
    pt_value_set_str(&v, s.data(), static_cast<uint32_t>(s.size()));
    return Variant::Adopt(v);
}

Variant NullValue() {
    PtValue v{};
    v.vt = PT_VAR_NULL;
    return Variant::Adopt(v);
}

std::string Text(const Variant& v) {
    return BoundaryText(v.Raw());
}

} // namespace

TEST(NoxParamsList, IndexOfRangesAndRows) {
    ListPtr l = NewList({"a", "b", PT_NEW_ROW, "c"});
    struct Case {
        const char* name;
        int32_t from, to, expected;
    } cases[] = {
        {"c", 0, -2, -1}, // the row ends before c
        {"c", 0, -1, 3},         {"c", 3, -2, 3}, {"b", 5, -1, -1},       {"c", 0, 99, 3},
        {"a", -7, -1, 0},        {"b", 1, 0, -1}, {"b", 0, 1, 1},         {"a", 1, -1, -1},
        {"$new_row$", 0, -1, 2}, {"B", 0, -2, 1}, {"missing", 0, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(l->IndexOf(c.name, c.from, c.to), c.expected)
            << c.name << " from " << c.from << " to " << c.to;
}

TEST(NoxParamsList, NamesMatchWithoutAsciiCase) {
    ListPtr l = NewList({"COMMAND", "command", "Äpfel", "ÉTÉ"});
    EXPECT_EQ(l->IndexOf("command"), 0);
    EXPECT_EQ(l->IndexOf("CoMmAnD", 1), 1);
    EXPECT_EQ(l->ItemAt(2)->LowerName(), "äpfel");
    EXPECT_EQ(l->ItemAt(3)->LowerName(), "été");
    EXPECT_EQ(l->ItemAt(2)->Name(), "Äpfel"); // the name itself is kept as added
    EXPECT_EQ(l->IndexOf("äPFEL"), 2);
    EXPECT_EQ(l->IndexOf("Äpfel"), -1); // a non-ASCII capital in the search never matches
    EXPECT_EQ(l->IndexOf("été"), 3);
}

TEST(NoxParamsList, AddTrimRuleAndDuplicates) {
    ListPtr l = NewList();
    EXPECT_EQ(l->Add("  ", Variant(1)), nullptr);
    EXPECT_EQ(l->Add("", Variant(1)), nullptr);
    EXPECT_EQ(l->Add("\t\n", Variant(1)), nullptr);
    EXPECT_EQ(l->GetCount(), 0);
    TnoxParamsListItem* framed = l->Add(" x ", Variant(1));
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->Name(), " x ");
    EXPECT_EQ(framed->State, PT_ITEM_STATE_SET);
    EXPECT_EQ(l->IndexOf("x"), -1);
    EXPECT_EQ(l->IndexOf(" X "), 0);
    l->Add("dup", Variant(1));
    l->Add("DUP", Variant(2));
    EXPECT_EQ(l->GetCount(), 3);
    EXPECT_EQ(l->GetValue("dup").Raw().u.i32, 1); // the first match
    EXPECT_EQ(l->GetValue("dup", 2).Raw().u.i32, 2);
}

TEST(NoxParamsList, TextIsStoredWide) {
    ListPtr l = NewList();
    l->Add("s", Bytes("Grüße €"));
    const Variant& v = l->ItemAt(0)->Value();
    EXPECT_EQ(v.Kind(), varOleStr);
    EXPECT_EQ(v.WideView(), u"Grüße €");
    EXPECT_EQ(Text(l->GetValue("S")), "Grüße €");
    l->SetValue("s", Bytes("x"), false);
    EXPECT_EQ(l->ItemAt(0)->Value().Kind(), varOleStr);
    l->Add("n", Variant(int64_t(5)));
    EXPECT_EQ(l->GetValue("n").Kind(), varInt64); // other kinds are kept
}

TEST(NoxParamsList, SetValueAndGetValue) {
    ListPtr l = NewList({"a"});
    EXPECT_EQ(l->SetValue("b", Variant(7), false), nullptr);
    EXPECT_EQ(l->GetCount(), 1);
    TnoxParamsListItem* b = l->SetValue("b", Variant(7), true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(l->GetCount(), 2);
    EXPECT_EQ(b->Value().Raw().u.i32, 7);
    EXPECT_EQ(l->SetValue("A", Variant(9), false), l->ItemAt(0));
    EXPECT_EQ(l->GetValue("a").Raw().u.i32, 9);
    EXPECT_EQ(l->SetValue("  ", Variant(1), true), nullptr);
    EXPECT_TRUE(l->GetValue("missing").IsEmpty());
    EXPECT_TRUE(NewList()->GetValue("a").IsEmpty());
}

TEST(NoxParamsList, RowsAddRowAndSplit) {
    ListPtr src = NewList({"a", "b"});
    ListPtr out = NewList();
    EXPECT_TRUE(out->AddRow(src.get()));
    EXPECT_EQ(out->GetCount(), 3);
    EXPECT_TRUE(out->Last()->IsNewRow());
    EXPECT_TRUE(out->Last()->Value().IsNull());
    src->AddNewRow();
    EXPECT_TRUE(out->AddRow(src.get())); // already ends with a marker: no second one
    EXPECT_EQ(out->GetCount(), 6);
    EXPECT_FALSE(out->AddRow(NewList().get()));
    EXPECT_FALSE(out->AddRow(nullptr));
    EXPECT_EQ(out->GetCount(), 6);

    ListPtr row = NewList();
    std::vector<int32_t> sizes;
    for (int32_t next = 0;;) {
        next = out->CopyRow(next, *row);
        if (row->Empty()) break;
        sizes.push_back(row->GetCount());
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{2, 2}));
}

TEST(NoxParamsList, AddListCopiesAndChecksMagic) {
    ListPtr l = NewList({"a", "b"});
    EXPECT_TRUE(l->AddList(l.get())); // its own items, once
    EXPECT_EQ(l->GetCount(), 4);
    EXPECT_EQ(l->ItemAt(2)->Name(), "a");
    EXPECT_NE(l->ItemAt(2), l->ItemAt(0));
    EXPECT_EQ(l->AddItemCopy(nullptr), nullptr);
    ListPtr bad = NewList({"x"});
    bad->Magic = 0;
    EXPECT_THROW(l->AddList(bad.get()), ENoxListError);
    EXPECT_THROW(bad->IndexOf("x"), ENoxListError);
    EXPECT_THROW(TnoxParamsList::Checked(static_cast<PtParamsList*>(bad.get())), ENoxListError);
    bad->Magic = PT_LIST_MAGIC;
}

TEST(NoxParamsList, DeleteAndPutItemBounds) {
    ListPtr l = NewList({"a", "b", "c"});
    l->Delete(1);
    EXPECT_EQ(l->GetCount(), 2);
    EXPECT_EQ(l->ItemAt(1)->Name(), "c");
    l->Delete(2); // past the end: nothing
    EXPECT_EQ(l->GetCount(), 2);
    EXPECT_THROW(l->Delete(-1), ENoxListError);
    EXPECT_THROW(l->PutItem(2, nullptr), ENoxListError);
    EXPECT_THROW(l->PutItem(-1, nullptr), ENoxListError);
    EXPECT_EQ(l->ItemAt(-1), nullptr);
    EXPECT_EQ(l->ItemAt(2), nullptr);
    l->Clear();
    EXPECT_EQ(l->GetCount(), 0);
    EXPECT_EQ(l->Items, nullptr);
}

TEST(NoxParamsList, IdentityOfNewLists) {
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        ListPtr l = NewList();
        std::string id(l->ListIdText());
        ASSERT_EQ(id.size(), 38u);
        EXPECT_EQ(id.front(), '{');
        EXPECT_EQ(id.back(), '}');
        for (size_t dash : {9u, 14u, 19u, 24u}) EXPECT_EQ(id[dash], '-') << id; // 8-4-4-4-12
        EXPECT_EQ(std::count(id.begin(), id.end(), '-'), 4) << id;
        EXPECT_EQ(id[15], '4');                                         // version 4
        EXPECT_NE(std::string("89AB").find(id[20]), std::string::npos); // variant bits
        EXPECT_EQ(id.find_first_not_of("{}-0123456789ABCDEF"), std::string::npos);
        ids.insert(id);
        EXPECT_EQ(l->Magic, PT_LIST_MAGIC);
        EXPECT_EQ(l->Unused24, nullptr);
    }
    EXPECT_EQ(ids.size(), 50u);
    ListPtr rows(TnoxParamsList::CreateRows());
    EXPECT_TRUE(rows->IsRowsList());
    EXPECT_EQ(rows->ClassName(), "TnoxRowsParamsList");
    EXPECT_FALSE(NewList()->IsRowsList());
}

// The operations that must run in the list owner's code go through its class descriptor: a
// list of "the other side" with its own Grow and Notify sees every call.
namespace {
struct Counts {
    int grow = 0, added = 0, deleted = 0;
} g_counts;
int CountingGrow(PtParamsList* self) {
    ++g_counts.grow;
    return pt_list_grow_default(self);
}
void CountingNotify(PtParamsList*, PtParamsListItem*, int32_t action) {
    (action == PT_NOTIFY_ADDED ? g_counts.added : g_counts.deleted)++;
}
const PtListClass kForeignClass = {"\x0eTnoxParamsList",  CountingGrow,
                                   CountingNotify,        pt_list_clear_default,
                                   pt_list_error_default, pt_list_create_default};
} // namespace

TEST(NoxParamsList, ForeignListsRunTheirOwnOperations) {
    g_counts = {};
    PtParamsList* raw = pt_list_new(&kForeignClass);
    TnoxParamsList* l = TnoxParamsList::Checked(raw);
    for (int i = 0; i < 20; ++i) l->Add("n" + std::to_string(i), Variant(i));
    EXPECT_EQ(g_counts.added, 20);
    EXPECT_GE(g_counts.grow, 2);
    l->Delete(0);
    EXPECT_EQ(g_counts.deleted, 1);
    pt_list_free(raw); // Clear notifies every removal
    EXPECT_EQ(g_counts.deleted, 20);
}

TEST(BoundaryValues, TextAndIntegerReadings) {
    PtValue v{};
    int64_t i = 0;
    pt_value_set_int(&v, -42);
    EXPECT_EQ(BoundaryText(v), "-42");
    EXPECT_TRUE(BoundaryInt(v, i));
    EXPECT_EQ(i, -42);
    Variant w = WideValue(" 140737488355328 ");
    EXPECT_TRUE(BoundaryInt(w.Raw(), i));
    EXPECT_EQ(i, 140737488355328LL);
    EXPECT_FALSE(BoundaryInt(WideValue("12x").Raw(), i));
    EXPECT_FALSE(BoundaryInt(WideValue("").Raw(), i));
    EXPECT_FALSE(BoundaryInt(NullValue().Raw(), i));
    EXPECT_EQ(BoundaryText(NullValue().Raw()), "");
    pt_value_set_bool(&v, 1);
    EXPECT_EQ(BoundaryText(v), "True");
    EXPECT_EQ(AnsiUpper("alarm äöü ÿ"), "ALARM ÄÖÜ Ÿ");
}

TEST(BoundaryValues, Utf16RoundTripAndMalformedBytes) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a é € 😀
    Variant w = WideValue(text);
    EXPECT_EQ(w.WideView().size(), 5u); // the emoji is a surrogate pair
    EXPECT_EQ(BoundaryText(w.Raw()), text);
    Variant bad = WideValue("\xC3(\xFF");
    EXPECT_EQ(bad.WideView(), u"\uFFFD(\uFFFD");
}

// ---- the row loop's fast paths ----------------------------------------------------------------

namespace {

// "name=value;" for every item, "|" for a marker; a byte-string value shows as "b:".
std::string Dump(const TnoxParamsList& l) {
    std::string s;
    for (int32_t i = 0; i < l.GetCount(); ++i) {
        const TnoxParamsListItem* it = l.ItemAt(i);
        if (it->IsNewRow()) {
            s += "|";
            continue;
        }
        s += std::string(it->Name()) + "=" + (it->Value().Kind() == varString ? "b:" : "") +
             Text(it->Value()) + ";";
    }
    return s;
}

// A raw item appended as the other side could: any name, any value kind.
void AppendRaw(TnoxParamsList& l, std::string_view name, const Variant& v) {
    PtParamsListItem* it = pt_item_new(name.data(), static_cast<uint32_t>(name.size()), &v.Raw());
    ASSERT_TRUE(pt_list_append(&l, it));
}

} // namespace

TEST(NoxParamsList, RowCopyAndMoveGiveWhatCopyRowAndAddRowGive) {
    // Row 1 holds a blank name (skipped), a null slot (skipped) and a byte string (made wide);
    // row 2 has no closing marker.
    ListPtr src = NewList({"a"});
    AppendRaw(*src, " ", Variant(1));
    AppendRaw(*src, "s", Bytes("xy"));
    ASSERT_EQ(Dump(*src), "a=0; =1;s=b:xy;");
    src->Add("gap", Variant(0));
    PtParamsListItem* gap = src->ItemAt(3);
    src->PutItem(3, nullptr); // PutItem leaves the item to the caller
    pt_item_free(gap);
    src->AddNewRow();
    src->Add("b", Variant(2));

    TnoxItemPool pool;
    for (TnoxItemPool* p : {static_cast<TnoxItemPool*>(nullptr), &pool}) {
        SCOPED_TRACE(p ? "with a pool" : "without a pool");
        ListPtr row = NewList(), expected = NewList(), out = NewList(), reference = NewList();
        int32_t next = row->AppendRowCopy(*src, 0, p);
        EXPECT_EQ(next, src->CopyRow(0, *expected));
        EXPECT_EQ(next, 5);
        EXPECT_EQ(Dump(*row), "a=0;s=xy;");
        EXPECT_EQ(Dump(*row), Dump(*expected));
        EXPECT_EQ(row->ItemAt(1)->Value().Kind(), varOleStr);

        TnoxParamsList::TRowMarker marker = TnoxParamsList::NewRowMarker();
        reference->AddRow(row.get());
        out->MoveRowFrom(*row, marker, p);
        EXPECT_EQ(Dump(*out), Dump(*reference));
        EXPECT_EQ(out->Last()->Name(), PT_NEW_ROW);
        EXPECT_EQ(out->Last()->LowerName(), "$new_row$");
        EXPECT_TRUE(out->Last()->Value().IsNull());
        EXPECT_EQ(out->Last()->State, PT_ITEM_STATE_SET);
        EXPECT_TRUE(row->Empty());
        EXPECT_GT(row->Capacity, 0); // kept for the next row

        // The last row, without a marker in the source; a row that ends with a marker of its
        // own gets no second one.
        EXPECT_EQ(row->AppendRowCopy(*src, next, p), src->GetCount());
        row->AddNewRow();
        reference->AddRow(row.get());
        out->MoveRowFrom(*row, marker, p);
        EXPECT_EQ(Dump(*out), Dump(*reference));
        EXPECT_EQ(Dump(*out), "a=0;s=xy;|b=2;|");

        PtParamsListItem** items = out->Items;
        out->ClearKeepingCapacity(p);
        EXPECT_TRUE(out->Empty());
        EXPECT_EQ(out->Items, items);
        // Only the marker texts' owner holds them now.
        EXPECT_EQ(*pt_str_refp(marker.Name), 1);
        EXPECT_EQ(*pt_str_refp(marker.LowerName), 1);
        TnoxParamsList::ReleaseRowMarker(marker);
        EXPECT_EQ(marker.Name, nullptr);
    }
    // The pool kept the five item blocks, zeroed; the source's texts are shared again only by
    // the source.
    ASSERT_EQ(pool.Spare(), 5u);
    PtParamsListItem* block = pool.Take();
    const PtParamsListItem zero{};
    EXPECT_EQ(std::memcmp(block, &zero, sizeof zero), 0);
    free(block);
    EXPECT_EQ(pool.Spare(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        block = pool.Take();
        EXPECT_EQ(std::memcmp(block, &zero, sizeof zero), 0) << k;
        free(block);
    }
    EXPECT_EQ(pool.Spare(), 0u);
    EXPECT_EQ(*pt_str_refp(src->ItemAt(0)->PtParamsListItem::Name), 1);
}

TEST(NoxParamsList, ItemPoolKeepsABoundedNumberOfBlocks) {
    TnoxItemPool pool;
    ListPtr l = NewList();
    for (size_t i = 0; i < TnoxItemPool::kMaxItems + 3; ++i) l->Add("n", Variant(1));
    l->ClearKeepingCapacity(&pool);
    EXPECT_EQ(pool.Spare(), TnoxItemPool::kMaxItems);
    pool.Release();
    EXPECT_EQ(pool.Spare(), 0u);
}

// A short wide text of a copied row lives in a block of the pool: equal to the source's,
// never the source's (whose count stays as it was), reused once the item is given back. A
// long text, a constant and a text someone else holds are shared or released as before.
TEST(NoxParamsList, RowCopiesKeepShortTextsInThePoolsBlocks) {
    const std::string longText(60, 'L'); // 60 units: past the larger block
    ListPtr src = NewList();
    src->Add("Short", WideValue("north"));
    src->Add("Mid", WideValue(std::string(40, 'm')));
    src->Add("Long", WideValue(longText));
    src->Add("Empty", WideValue(""));
    src->Add("Num", Variant(3));
    src->Add("Const", WideValue("fixed"));
    uint16_t* constant = src->ItemAt(5)->PtParamsListItem::Value.u.wstr;
    *pt_str_refp(constant) = -1;
    src->AddNewRow();
    auto text = [&](const TnoxParamsList& l, int32_t i) {
        return l.ItemAt(i)->Value().Raw().u.wstr;
    };
    auto count = [](const void* t) { return *pt_str_refp(t); };

    TnoxItemPool pool;
    ListPtr row = NewList(), reference = NewList();
    ASSERT_EQ(row->AppendRowCopy(*src, 0, &pool), 7);
    src->CopyRow(0, *reference);
    ASSERT_EQ(row->GetCount(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row->ItemAt(i)->Value().Kind(), reference->ItemAt(i)->Value().Kind());
        EXPECT_EQ(Text(row->ItemAt(i)->Value()), Text(src->ItemAt(i)->Value()));
    }
    reference->Clear();
    for (int32_t i : {0, 1}) {
        EXPECT_NE(text(*row, i), text(*src, i)) << i;
        EXPECT_EQ(count(text(*row, i)), 1) << i;
        EXPECT_EQ(count(text(*src, i)), 1) << i;
    }
    EXPECT_EQ(text(*row, 2), text(*src, 2)); // shared: the source's and the copies'
    EXPECT_EQ(count(text(*src, 2)), 2);
    EXPECT_EQ(text(*row, 5), constant);

    // Given back: the two blocks are spare, one of each class; the long text is the source's
    // alone again. The next copy takes the same blocks.
    uint16_t* shortBlock = text(*row, 0);
    uint16_t* midBlock = text(*row, 1);
    row->ClearKeepingCapacity(&pool);
    EXPECT_EQ(pool.SpareTexts(0), 1u);
    EXPECT_EQ(pool.SpareTexts(1), 1u);
    EXPECT_EQ(count(text(*src, 2)), 1);
    row->AppendRowCopy(*src, 0, &pool);
    EXPECT_EQ(text(*row, 0), shortBlock);
    EXPECT_EQ(text(*row, 1), midBlock);
    EXPECT_EQ(pool.SpareTexts(0) + pool.SpareTexts(1), 0u);
    EXPECT_EQ(Text(row->ItemAt(0)->Value()), "north");

    // A copy someone else holds (a script's variable, the host) is released, not kept; an
    // item taken out of the list is freed like any other.
    Variant held = row->ItemAt(0)->Value();
    PtParamsListItem* taken = row->ItemAt(1);
    row->PutItem(1, nullptr);
    row->ClearKeepingCapacity(&pool);
    EXPECT_EQ(pool.SpareTexts(0) + pool.SpareTexts(1), 0u);
    EXPECT_EQ(count(held.Raw().u.wstr), 1);
    EXPECT_EQ(Text(held), "north");
    pt_item_free(taken);
    *pt_str_refp(constant) = 1;
}

// Rows that mostly repeat their names are copied in runs; whatever breaks a run (a byte
// string, a renamed or blank place, a longer row, no spare block) is copied the general way,
// and the result is always what CopyRow gives, named from the pool's table.
TEST(NoxParamsList, RowCopiesInRunsGiveWhatCopyRowGives) {
    ListPtr src = NewList();
    auto row = [&](std::initializer_list<std::pair<const char*, Variant>> items) {
        for (const auto& [name, value] : items) AppendRaw(*src, name, value);
        src->AddNewRow();
    };
    const Variant text = WideValue("steady"), other = WideValue("gusty");
    row({{"Id", Variant(1)}, {"Note", text}, {"Temp", Variant(2.5)}});
    row({{"Id", Variant(2)}, {"Note", other}, {"Temp", Variant(3.5)}});    // the same names
    row({{"Id", Variant(3)}, {"Note", Bytes("b")}, {"Temp", Variant(4)}}); // a byte string
    row({{"Id", Variant(4)}, {"Site", text}, {"Temp", Variant(5)}});       // a renamed place
    row({{"Id", Variant(5)}, {" ", text}, {"Temp", Variant(6)}});          // a blank name
    row({{"Id", Variant(6)}, {"Note", text}, {"Temp", Variant(7)}, {"Extra", other}});
    row({{"ID", Variant(7)}, {"Note", text}, {"Temp", Variant(8)}}); // another case
    TnoxItemPool pool;
    ListPtr copy = NewList(), reference = NewList(), kept = NewList();
    TnoxParamsList::TRowMarker marker = TnoxParamsList::NewRowMarker();
    for (int pass = 0; pass < 2; ++pass) {
        int32_t next = 0, rows = 0;
        while (next < src->GetCount()) {
            SCOPED_TRACE("pass " + std::to_string(pass) + ", row " + std::to_string(rows++));
            const int32_t expected = src->CopyRow(next, *reference);
            copy->ClearKeepingCapacity(&pool);
            next = copy->AppendRowCopy(*src, next, &pool);
            EXPECT_EQ(next, expected);
            EXPECT_EQ(Dump(*copy), Dump(*reference));
            for (int32_t i = 0; i < copy->GetCount(); ++i) {
                EXPECT_EQ(copy->ItemAt(i)->Value().Kind(), reference->ItemAt(i)->Value().Kind());
                EXPECT_EQ(copy->ItemAt(i)->LowerName(), reference->ItemAt(i)->LowerName());
            }
            // Some rows are kept (their blocks stay out of the pool), so that later copies
            // run out of spare blocks in the middle of a row.
            if (pass == 1 && rows % 2) kept->MoveRowFrom(*copy, marker, &pool);
        }
    }
    EXPECT_EQ(Dump(*kept), "Id=1;Note=steady;Temp=2.5;|Id=3;Note=b;Temp=4;|Id=5;Temp=6;|"
                           "ID=7;Note=steady;Temp=8;|");
    kept->ClearKeepingCapacity(&pool);
    TnoxParamsList::ReleaseRowMarker(marker);
}

// A copy of a packet's rows in one pass is the copy of each row followed by its marker, for
// every kind of row: empty ones, a leading marker, null and blank items, byte strings, long
// texts, renamed places, a last row without a marker. Blocks come back named and are taken
// again by items of their names or renamed for others; the table's counts stay balanced.
TEST(NoxParamsList, RowsCopiedInOnePassGiveWhatEachRowsCopyGives) {
    ListPtr src = NewList();
    auto row = [&](std::initializer_list<std::pair<const char*, Variant>> items, bool end = true) {
        for (const auto& [name, value] : items) AppendRaw(*src, name, value);
        if (end) src->AddNewRow();
    };
    const Variant text = WideValue("steady"), longText = WideValue(std::string(70, 'L'));
    src->AddNewRow(); // a leading marker: an empty row
    row({{"Id", Variant(1)}, {"Note", text}, {"Temp", Variant(2.5)}});
    row({{"Id", Variant(2)}, {"Note", longText}, {"Temp", Variant(3.5)}});
    src->AddNewRow(); // two markers in a row
    row({{"Id", Variant(3)}, {"Note", Bytes("b")}, {"Temp", Variant(4)}});
    row({{" ", Variant(9)}}); // only a blank name: nothing copied, no marker
    row({{"Id", Variant(4)}, {"Site", text}, {"Temp", Variant(5)}, {"Extra", NullValue()}});
    row({{"ID", Variant(5)}, {"Note", text}});
    src->Add("gap", Variant(0));
    PtParamsListItem* gap = src->ItemAt(src->GetCount() - 1);
    src->PutItem(src->GetCount() - 1, nullptr);
    pt_item_free(gap);
    row({{"Id", Variant(6)}, {"Note", text}, {"Temp", Variant(7)}}, false); // no marker at the end
    const std::string expected = "Id=1;Note=steady;Temp=2.5;|Id=2;Note=" + std::string(70, 'L') +
                                 ";Temp=3.5;|Id=3;Note=b;Temp=4;|Id=4;Site=steady;Temp=5;Extra=;|"
                                 "ID=5;Note=steady;|Id=6;Note=steady;Temp=7;|";

    TnoxItemPool pool;
    TnoxParamsList::TRowMarker marker = TnoxParamsList::NewRowMarker();
    ListPtr each = NewList(), once = NewList(), reference = NewList(), row1 = NewList();
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        for (int32_t i = 0; i < src->GetCount();) {
            const int32_t before = each->GetCount();
            i = each->AppendRowCopy(*src, i, &pool);
            if (each->GetCount() != before) each->AppendRowMarker(marker, &pool);
        }
        for (int32_t i = 0; i < src->GetCount();) {
            i = src->CopyRow(i, *row1);
            if (!row1->Empty()) reference->AddRow(row1.get());
        }
        once->AppendRowsCopy(*src, marker, pool);
        EXPECT_EQ(Dump(*each), expected);
        EXPECT_EQ(Dump(*once), expected);
        EXPECT_EQ(Dump(*reference), expected);
        ASSERT_EQ(once->GetCount(), reference->GetCount());
        for (int32_t i = 0; i < once->GetCount(); ++i) {
            const TnoxParamsListItem* a = once->ItemAt(i);
            const TnoxParamsListItem* b = reference->ItemAt(i);
            EXPECT_EQ(a->LowerName(), b->LowerName()) << i;
            EXPECT_EQ(a->Value().Kind(), b->Value().Kind()) << i;
            EXPECT_EQ(a->State, PT_ITEM_STATE_SET) << i;
            EXPECT_EQ(a->Class, b->Class) << i; // the class of the list code's items
            const PtParamsListItem zero{};
            EXPECT_EQ(std::memcmp(a->Unused17, zero.Unused17, sizeof zero.Unused17), 0) << i;
        }
        // Back to the pool, all but the reference; on the second pass the copies take the
        // named blocks, on the third the single pass takes the blocks each row's copy left.
        each->ClearKeepingCapacity(&pool);
        if (pass < 2) once->ClearKeepingCapacity(&pool);
        reference->Clear();
    }
    // Items taken out and freed by the other side leave the table's texts counted right: the
    // pool's release drops them all, and the source's names are its own again.
    for (int32_t i = once->GetCount() - 1; i >= 0; --i) {
        PtParamsListItem* it = once->ItemAt(i);
        once->PutItem(i, nullptr);
        pt_item_free(it);
    }
    once->Clear();
    row1->Clear();
    pool.Release();
    EXPECT_EQ(pool.Spare(), 0u);
    EXPECT_EQ(*pt_str_refp(src->ItemAt(1)->PtParamsListItem::Name), 1);
    TnoxParamsList::ReleaseRowMarker(marker);
}

// A block given back named is taken again as it is by the next item of its name; one of
// another name is renamed, and Take answers a zeroed block whichever list it comes from.
TEST(NoxParamsList, SpareBlocksKeepTheirNamesUntilAnotherNameNeedsThem) {
    TnoxItemPool pool;
    ListPtr src = NewList({"Alpha", "Beta"}), row = NewList();
    row->AppendRowCopy(*src, 0, &pool);
    PtParamsListItem* alpha = row->ItemAt(0);
    PtParamsListItem* beta = row->ItemAt(1);
    row->ClearKeepingCapacity(&pool);
    EXPECT_EQ(pool.Spare(), 2u);
    row->AppendRowCopy(*src, 0, &pool);
    EXPECT_EQ(row->ItemAt(0), alpha);
    EXPECT_EQ(row->ItemAt(1), beta);
    row->ClearKeepingCapacity(&pool);
    // Other names: both blocks are renamed (no other spare blocks exist).
    ListPtr other = NewList({"Gamma", "Delta"});
    row->AppendRowCopy(*other, 0, &pool);
    EXPECT_EQ(Dump(*row), "Gamma=0;Delta=1;");
    EXPECT_EQ(row->ItemAt(0)->LowerName(), "gamma");
    const std::set<PtParamsListItem*> blocks{row->ItemAt(0), row->ItemAt(1)};
    EXPECT_EQ(blocks, (std::set<PtParamsListItem*>{alpha, beta}));
    EXPECT_EQ(pool.Spare(), 0u);
    row->ClearKeepingCapacity(&pool);
    const PtParamsListItem zero{};
    for (int k = 0; k < 2; ++k) {
        PtParamsListItem* block = pool.Take();
        EXPECT_EQ(std::memcmp(block, &zero, sizeof zero), 0) << k;
        free(block);
    }
    EXPECT_EQ(pool.Spare(), 0u);
    pool.Release();
    EXPECT_EQ(*pt_str_refp(src->ItemAt(0)->PtParamsListItem::Name), 1);
    EXPECT_EQ(*pt_str_refp(other->ItemAt(0)->PtParamsListItem::Name), 1);
}

TEST(NoxParamsList, ItemPoolKeepsABoundedNumberOfTexts) {
    TnoxItemPool pool;
    ListPtr src = NewList(), row = NewList();
    for (size_t i = 0; i < TnoxItemPool::kMaxTexts + 3; ++i) src->Add("t", WideValue("text"));
    // A text too large for either class is freed, not kept.
    src->Add("big", WideValue(std::string(300, 'b')));
    PtValue& big = src->Last()->PtParamsListItem::Value;
    PtParamsListItem* it = pool.Take();
    it->Value = big;
    big = PtValue{};
    ListPtr other = NewList();
    ASSERT_TRUE(pt_list_append(other.get(), it));
    other->ClearKeepingCapacity(&pool);
    EXPECT_EQ(pool.SpareTexts(0) + pool.SpareTexts(1), 0u);
    row->AppendRowCopy(*src, 0, &pool);
    row->ClearKeepingCapacity(&pool);
    EXPECT_EQ(pool.SpareTexts(0), TnoxItemPool::kMaxTexts);
    pool.Release();
    EXPECT_EQ(pool.SpareTexts(0), 0u);
}

TEST(NoxParamsList, LongNamesAreFoundWithoutAsciiCase) {
    const std::string name = "Long_" + std::string(200, 'X') + "_Name";
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ListPtr l = NewList({"a"});
    l->Add(name, Variant(5));
    EXPECT_EQ(l->IndexOf(lower), 1);
    EXPECT_EQ(l->IndexOf(name), 1);
    EXPECT_EQ(l->IndexOf(lower.substr(0, lower.size() - 1)), -1);
    EXPECT_EQ(l->IndexOf(lower + "x"), -1);
}

TEST(NoxParamsList, SetValueSharedGivesWhatSetValueGives) {
    TnoxItemPool pool;
    TnoxNameCache names;
    ListPtr l = NewList({"a"}), reference = NewList({"a"});
    Variant temp = Bytes("TempF"), lower = Bytes("x"), blank = Bytes("  "), upper = Bytes("TEMPF");
    char* name = temp.Raw().u.str;
    struct Step {
        const Variant* name;
        Variant value;
    } steps[] = {{&temp, Bytes("1.5")}, {&lower, Variant(2)}, {&temp, Variant(3)},
                 {&blank, Variant(4)},  {&lower, Variant(5)}, {&upper, Variant(7)}};
    for (const Step& s : steps) {
        l->SetValueShared(s.name->Raw().u.str, s.value, pool, names);
        reference->SetValue(std::string(s.name->StrView()), s.value, true);
        EXPECT_EQ(Dump(*l), Dump(*reference));
    }
    EXPECT_EQ(Dump(*l), "a=0;TempF=7;x=5;");
    // The new item is named from the pool's table: "TEMPF" found it by its lower-case text.
    const TnoxParamsListItem* it = l->ItemAt(1);
    EXPECT_NE(it->PtParamsListItem::Name, name);
    EXPECT_EQ(it->LowerName(), "tempf");
    EXPECT_EQ(names.Get(name, pool)->Lower, it->PtParamsListItem::LowerName);
    EXPECT_EQ(l->IndexOf("TEMPF"), 1);
    // "x" is its own lower-case form: one text.
    EXPECT_EQ(l->ItemAt(2)->PtParamsListItem::LowerName, l->ItemAt(2)->PtParamsListItem::Name);
    // A constant text has no key (it cannot be held by address); it is searched and copied.
    Variant constantText = Bytes("Const");
    char* constant = constantText.Raw().u.str;
    *pt_str_refp(constant) = -1;
    EXPECT_EQ(names.Get(constant, pool), nullptr);
    l->SetValueShared(constant, Variant(6), pool, names);
    EXPECT_NE(l->Last()->PtParamsListItem::Name, constant);
    EXPECT_EQ(l->Last()->Name(), "Const");
    *pt_str_refp(constant) = 1; // counted again, released with the variable
    // Two references: the variable and the cache.
    EXPECT_EQ(*pt_str_refp(name), 2);
    l->Delete(1, &pool);
    EXPECT_EQ(pool.Spare(), 1u);
    names.Release();
    EXPECT_EQ(*pt_str_refp(name), 1);
}

// A search by key answers what IndexOf answers, whoever named the items: the pool (by
// address), the other side (by text), duplicates, non-ASCII capitals (never folded).
TEST(NoxParamsList, SearchByKeyIsIndexOf) {
    TnoxItemPool pool;
    TnoxNameCache names;
    ListPtr src = NewList({"Temp", "äpfel", "Id"});
    ListPtr l = NewList();
    l->AppendRowCopy(*src, 0, &pool);
    AppendRaw(*l, "TEMP", Variant(9));
    AppendRaw(*l, "Äpfel", Variant(8));
    AppendRaw(*l, "ÄX", Variant(7));
    AppendRaw(*l, "Other", Variant(6));
    l->SetValueShared(Bytes("Late").Raw().u.str, Variant(5), pool, names);
    const char* searches[] = {"temp", "TEMP", "Temp", "äpfel", "Äpfel", "ÄPFEL",
                              "äx",   "ÄX",   "Äx",   "other", "OTHER", "id",
                              "ID",   "late", "LATE", "none",  "",      "tem"};
    for (const char* search : searches) {
        Variant v = Bytes(search);
        const TnoxNameCache::TKey* key = names.Get(v.Raw().u.str, pool);
        if (!*search) {
            EXPECT_EQ(key, nullptr); // the empty text is no counted string
            continue;
        }
        ASSERT_NE(key, nullptr) << search;
        EXPECT_EQ(l->IndexOfKey(*key), l->IndexOf(search)) << search;
    }
    // The cache keeps a bounded number of names; an evicted one is looked up again.
    for (int k = 0; k < 40; ++k) {
        Variant v = Bytes("id");
        EXPECT_EQ(l->IndexOfKey(*names.Get(v.Raw().u.str, pool)), 2);
    }
}

// Pooled copies take their names from the pool's table: one text per name whatever the
// source, lower-case forms shared by equal forms, the source's texts untouched. References
// held in bulk add up: after the pool lets go, an item elsewhere holds exactly its own.
TEST(NoxParamsList, PooledCopiesTakeTheirNamesFromThePool) {
    ListPtr src = NewList({"low", "Mixed", "MIXED"});
    src->AddNewRow();
    src->Add("low", Variant(1));
    src->Add("Mixed", Variant(2));
    char* low = src->ItemAt(0)->PtParamsListItem::Name;
    TnoxItemPool pool;
    ListPtr row = NewList(), out = NewList();
    TnoxParamsList::TRowMarker marker = TnoxParamsList::NewRowMarker();
    const int32_t next = row->AppendRowCopy(*src, 0, &pool);
    out->MoveRowFrom(*row, marker, &pool);
    row->AppendRowCopy(*src, next, &pool);
    out->MoveRowFrom(*row, marker, &pool);
    ASSERT_EQ(Dump(*out), "low=0;Mixed=1;MIXED=2;|low=1;Mixed=2;|");
    const PtParamsListItem* a = out->ItemAt(0);
    EXPECT_NE(a->Name, low);
    EXPECT_EQ(a->LowerName, a->Name); // one text serves both fields
    EXPECT_EQ(*pt_str_refp(low), 2);  // the place's hint holds the source text it met there
    EXPECT_EQ(out->ItemAt(4)->PtParamsListItem::Name, a->Name); // the second row's low
    EXPECT_EQ(out->ItemAt(1)->PtParamsListItem::LowerName,
              out->ItemAt(2)->PtParamsListItem::LowerName);
    EXPECT_NE(out->ItemAt(1)->PtParamsListItem::Name, out->ItemAt(2)->PtParamsListItem::Name);
    EXPECT_EQ(out->ItemAt(2)->LowerName(), "mixed");
    EXPECT_EQ(out->ItemAt(3)->PtParamsListItem::Name, out->ItemAt(6)->PtParamsListItem::Name);
    EXPECT_EQ(*pt_str_refp(marker.Name), 1); // markers too come from the pool
    EXPECT_EQ(out->IndexOf("LOW"), 0);
    EXPECT_EQ(out->IndexOf("mixed"), 1);

    // The other side takes an item out and frees it with its helper; a copy of another it
    // frees likewise; the rest go back to the pool.
    PtParamsListItem* taken = out->Items[1];
    out->PutItem(1, nullptr);
    pt_item_free(taken);
    PtParamsListItem* copy = pt_item_copy(out->Items[2]);
    pt_item_free(copy);
    // An item of the other side with a stray entry number in Unused12 is released as usual.
    char* held = pt_str_new("low", 3);
    PtParamsListItem* stray = pt_item_new("low", 3, nullptr);
    pt_str_release(stray->Name);
    stray->Name = held;
    pt_str_addref(held);
    stray->Unused12 = reinterpret_cast<void*>(uintptr_t{1});
    pool.Give(stray);
    EXPECT_EQ(*pt_str_refp(held), 1);
    pt_str_release(held);

    // An item that outlives the pool's names holds exactly its references.
    ListPtr keep = NewList();
    keep->AppendRowCopy(*src, 0, &pool);
    char* mixed = keep->ItemAt(1)->PtParamsListItem::Name;
    char* lowerMixed = keep->ItemAt(1)->PtParamsListItem::LowerName;
    out->ClearKeepingCapacity(&pool);
    pool.Release();
    EXPECT_EQ(pool.Names(), 0u);
    EXPECT_EQ(*pt_str_refp(low), 1); // the hints let go of the source's texts
    EXPECT_EQ(*pt_str_refp(mixed), 1);
    EXPECT_EQ(*pt_str_refp(lowerMixed), 2); // "Mixed" and "MIXED" share it
    keep.reset(); // frees them (the sanitizer build would see a leak or a double free)
    TnoxParamsList::ReleaseRowMarker(marker);
}

// A copy knows the source's name text by its address while the pool holds it: rows whose
// texts are new every time, whose names change at a place, or which bring the same texts
// again all come out under their own names.
TEST(NoxParamsList, CopiesKnowSourceNameTextsByAddressOnlyWhileHeld) {
    TnoxItemPool pool;
    ListPtr row = NewList(), kept = NewList({"x", "same"});
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ListPtr fresh = NewList({round % 3 ? "b" : "A", "same", round % 2 ? "c" : "D"});
        const TnoxParamsList& src = round % 4 == 3 ? *kept : *fresh;
        row->ClearKeepingCapacity(&pool);
        row->AppendRowCopy(src, 0, &pool);
        ASSERT_EQ(Dump(*row), Dump(src));
        for (int32_t i = 0; i < row->GetCount(); ++i)
            EXPECT_EQ(row->ItemAt(i)->LowerName(), LowerCaseAscii(src.ItemAt(i)->Name()));
    }
    row->ClearKeepingCapacity(&pool);
    pool.Release();
    EXPECT_EQ(*pt_str_refp(kept->ItemAt(0)->PtParamsListItem::Name), 1);
}

// Rows with more distinct names than the table keeps are copied all the same (the names past
// the table's bound are shared with the source).
TEST(NoxParamsList, RowsWithMoreNamesThanTheTableKeeps) {
    ListPtr src = NewList();
    const int n = static_cast<int>(TnoxItemPool::kMaxNames) + 500;
    for (int k = 0; k < n; ++k) src->Add("N" + std::to_string(k), Variant(k));
    TnoxItemPool pool;
    ListPtr row = NewList(), expected = NewList();
    for (int pass = 0; pass < 2; ++pass) {
        row->ClearKeepingCapacity(&pool);
        EXPECT_EQ(row->AppendRowCopy(*src, 0, &pool), n);
        src->CopyRow(0, *expected);
        EXPECT_EQ(Dump(*row), Dump(*expected));
        EXPECT_LE(pool.Names(), TnoxItemPool::kMaxNames);
        EXPECT_EQ(row->IndexOf("n" + std::to_string(n - 1)), n - 1);
        EXPECT_EQ(row->IndexOf("n7"), 7);
    }
}

// The pool takes an item back whatever holds its text value: a text shared with someone else
// keeps that one's reference; a text the item alone held is freed (the sanitizer build sees a
// leak or a double free).
TEST(NoxParamsList, PoolReleasesTextValuesSharedOrNot) {
    TnoxItemPool pool;
    Variant shared = WideValue("shared");
    PtParamsListItem* a = pt_item_new("a", 1, &shared.Raw());
    PtParamsListItem* b = pt_item_new("b", 1, &WideValue("alone").Raw());
    const uint16_t* text = shared.Raw().u.wstr;
    EXPECT_EQ(*pt_str_refp(text), 2);
    pool.Give(a);
    EXPECT_EQ(*pt_str_refp(text), 1);
    pool.Give(b);
    EXPECT_EQ(pool.Spare(), 2u);
    EXPECT_EQ(shared.ToStr(), "shared");
}

namespace {

// The word-wise comparison sees a difference in any byte, at every length around the word
// sizes, and reads nothing outside the compared bytes (each text is a block of its own size).
TEST(NoxParamsList, SameBytesSeesEveryByte) {
    for (size_t len = 0; len <= 40; ++len) {
        SCOPED_TRACE(len);
        std::unique_ptr<char[]> a(new char[len ? len : 1]), b(new char[len ? len : 1]);
        for (size_t k = 0; k < len; ++k) a[k] = b[k] = static_cast<char>('a' + k % 26);
        EXPECT_TRUE(SameBytes(a.get(), b.get(), len));
        for (size_t p = 0; p < len; ++p) {
            b[p] = static_cast<char>(b[p] ^ 0x20);
            EXPECT_FALSE(SameBytes(a.get(), b.get(), len)) << p;
            b[p] = a[p];
        }
    }
}

// A host that makes new name texts for every row: the copy checks the name found at the same
// place before by its bytes. Names of one length that differ in a single byte, anywhere, come
// out under their own names.
TEST(NoxParamsList, CopiesTellApartNamesDifferingInOneByte) {
    TnoxItemPool pool;
    ListPtr row = NewList();
    for (size_t len : {1, 3, 4, 7, 8, 9, 15, 16, 17, 24}) {
        const std::string base(len, 'n');
        for (size_t p = 0; p <= len; ++p) {
            SCOPED_TRACE(testing::Message() << len << " " << p);
            std::string name = base;
            if (p < len) name[p] = 'M';
            ListPtr src = NewList({name.c_str(), "Tail"});
            row->ClearKeepingCapacity(&pool);
            row->AppendRowCopy(*src, 0, &pool);
            ASSERT_EQ(Dump(*row), Dump(*src));
            EXPECT_EQ(row->ItemAt(0)->LowerName(), LowerCaseAscii(name));
        }
    }
}

// A key made before the pool let go of its names is made again: it finds items named from
// the new table by address.
TEST(NoxParamsList, NameKeysFollowThePoolsNames) {
    TnoxItemPool pool;
    TnoxNameCache names;
    Variant temp = Bytes("TEMP");
    ListPtr src = NewList({"Id", "Temp"}), row = NewList();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        row->AppendRowCopy(*src, 0, &pool);
        const TnoxNameCache::TKey* key = names.Get(temp.Raw().u.str, pool);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->Lower, row->ItemAt(1)->PtParamsListItem::LowerName);
        EXPECT_EQ(row->IndexOfKey(*key), 1);
        row->ClearKeepingCapacity(&pool);
        pool.Release();
    }
    EXPECT_EQ(names.Get(nullptr, pool), nullptr);
}

} // namespace
