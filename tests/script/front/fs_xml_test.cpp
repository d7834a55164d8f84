/*
 * Tests the XML element tree and its document: escaping of attribute values, reading and writing
 * attributes kept as text in an element's Text, moving and copying elements, reuse of element
 * storage across threads, and loading and saving through strings, streams and files. Most tests
 * build a tree with Add or LoadFromString and then compare the one-line Dump form or the error
 * text from ErrorOf. The reading tests pin down exactly which blanks, slashes and malformed tags
 * the reader accepts, and the writing tests check that whatever loads is saved in a form that
 * loads back to the same tree.
 */
#include "script/front/fs_xml.h"
#include "value/KeptBlocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "common/Streams.h"
#include "support/AllocCounter.h"
#include "value/fs_errors.h"
#include "value/fs_objects.h"

namespace pt {
namespace {

// Compact form of a tree: name, [Text] when not empty, (children) when any.
std::string Dump(const TfsXMLItem* item) {
    // Recursive, so it is used only on shallow trees; the deep-nesting test walks its copy with a
    // loop instead.
    std::string s = item->Name;
    if (!item->Text.empty()) s += "[" + item->Text + "]";
    if (item->Count() > 0) {
        s += "(";
        for (int i = 0; i < item->Count(); ++i) {
            if (i) s += ",";
            s += Dump(item->Items(i));
        }
        s += ")";
    }
    return s;
}

// Turns an EScriptError into "class: message" so that cases can list expected failures as plain
// strings. An empty result means f returned without throwing, and any other exception type passes
// through and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EScriptError& e) {
        return e.className() + ": " + e.message();
    }
    return "";
}

// ---- Escaping -----------------------------------------------------------------------------

TEST(XmlEscape, EscapeAndUnescapeCases) {
    struct Case {
        std::string raw, escaped;
    };
    // Each pair must survive both directions. CR, LF, the double quote, < and > become decimal
    // references, while tab, control bytes, high bytes and & pass through unchanged, even inside
    // named references such as &amp;.
    const Case cases[] = {
        {"a\r\nb\"<>", "a&#13;&#10;b&#34;&#60;&#62;"},
        {"\t\x01\xE9&amp;&lt;", "\t\x01\xE9&amp;&lt;"}, // kept as written
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeValue(c.raw), c.escaped);
        EXPECT_EQ(UnescapeValue(c.escaped), c.raw);
    }
    // &quot; is the one named reference both functions handle: escaping rewrites it as &#34; and
    // unescaping yields a double quote, so this pair is not a round trip.
    EXPECT_EQ(EscapeValue("a&quot;b"), "a&#34;b");
    EXPECT_EQ(UnescapeValue("a&quot;b"), "a\"b");
}

TEST(XmlEscape, AppendingKeepsWhatWasThereAndEscapesEveryRun) {
    std::string out = "x=\"";
    // Appends to out without clearing it, and treats an existing &quot; as a quote just as
    // EscapeValue does; a lone & stays as written.
    AppendEscapedValue(out, "&quot;&quot;a<b&c>\"\n");
    EXPECT_EQ(out, "x=\"&#34;&#34;a&#60;b&c&#62;&#34;&#10;");
    AppendEscapedValue(out, "plain");
    AppendEscapedValue(out, "");
    // Without its closing semicolon, &quot is not read as a reference and is copied as is.
    AppendEscapedValue(out, "&quot");
    EXPECT_EQ(out, "x=\"&#34;&#34;a&#60;b&c&#62;&#34;&#10;plain&quot");
}

TEST(XmlEscape, UnescapeEdgeCases) {
    struct Case {
        std::string in, out;
    };
    // &#321; gives A because only the low byte is kept (321 = 256 + 65). 2147483647 is 0x7FFFFFFF,
    // whose low byte is 0xFF. &#0; yields a real NUL, so results are byte strings.
    const Case cases[] = {
        {"&#65;&#066;", "AB"},
        {"&#321;", "A"},  // low 8 bits
        {"&#65", "&#65"}, // no closing ";": kept
        {"x&#1", "x&#1"}, // fewer than three bytes after "&"
        {"&#0;", std::string(1, '\0')},
        {"&quo", "&quo"},
        {"&&quot;", "&\""},
        {"&#2147483647;", "\xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(UnescapeValue(c.in), c.out) << c.in;

    // When "&#" is followed by a ";", the text between them must parse as a 32-bit decimal
    // integer; otherwise EConvertError names that text. The cases cover hex, empty digits,
    // 2147483648 (one past the largest int) and an embedded blank.
    const std::pair<std::string, std::string> bad[] = {
        {"&#x41;", "x41"}, {"&#;ab", ""}, {"&#2147483648;", "2147483648"}, {"&#1 2;", "1 2"}};
    for (auto& [in, digits] : bad)
        EXPECT_EQ(ErrorOf([&] { UnescapeValue(in); }),
                  "EConvertError: '" + digits + "' is not a valid integer value")
            << in;
}

TEST(XmlEscape, RoundTripsArbitraryBytesWithoutReferences) {
    // Any value survives unless it already holds text that reads as a reference.
    std::mt19937 rng(7);
    // The explicit length keeps the NUL bytes that a plain literal would end at. The alphabet has
    // no '#', ';' or letters of "quot", so no generated run reads as a reference and the round
    // trip must hold.
    const std::string alphabet = std::string("ab\r\n\"<>& \t\xE9\x7F", 13) + std::string(1, '\0');
    for (int n = 0; n < 500; ++n) {
        std::string s;
        // Lengths run from 0 to 19, so the empty value is covered too.
        for (int i = rng() % 20; i > 0; --i) s += alphabet[rng() % alphabet.size()];
        ASSERT_EQ(UnescapeValue(EscapeValue(s)), s);
    }
}

// ---- Attributes ---------------------------------------------------------------------------

TEST(XmlProp, ReadsNamedAttributesOnlyInExactForm) {
    TfsXMLItem item;
    // The attributes live in Text, parsed on each Prop call; the last value has no closing quote.
    item.Text = "a=\"1\" B=\"2\" xc=\"3\" d = \"4\" e=\"open";
    struct Case {
        const char* name;
        const char* value;
    };
    // Matching ignores case, so "A" finds a. "c" misses xc because a blank or the start of Text
    // must come before the name. "d" misses because blanks around = are not the exact form. "e"
    // reads to the end of Text, and the empty name finds nothing.
    const Case cases[] = {{"a", "1"},  {"A", "1"}, {"b", "2"},    {"c", ""},
                          {"xc", "3"}, {"d", ""},  {"e", "open"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(item.Prop(c.name), c.value) << c.name;
}

TEST(XmlProp, FindsTheFirstBlankSeparatedOccurrenceInArbitraryText) {
    // Reference: the value after the first ' ' + name + '="' in ' ' + Text, compared without
    // ASCII case, up to the next double quote, unescaped.
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return s;
    };
    auto expected = [&](const std::string& text, const std::string& name) {
        const std::string hay = upper(" " + text);
        const size_t at = hay.find(upper(" " + name + "=\""));
        if (at == std::string::npos) return std::string();
        // at indexes the blank in hay, and hay is one byte ahead of text. The value therefore
        // starts at at + name.size() + 2 in text; for text a="1" and name a, at is 0 and start is
        // 3.
        const size_t start = at + name.size() + 2;
        size_t end = text.find('"', start);
        if (end == std::string::npos) end = text.size();
        return UnescapeValue(text.substr(start, end - start));
    };
    std::mt19937 rng(11);
    // The characters of "&#4;" let random runs form valid and invalid references, so errors are
    // compared as well as values.
    const std::string alphabet = "aAbB =\"&#4;";
    const char* const names[] = {"a", "A", "ab", "bA", ""};
    for (int n = 0; n < 3000; ++n) {
        TfsXMLItem item;
        for (int i = rng() % 24; i > 0; --i) item.Text += alphabet[rng() % alphabet.size()];
        for (const char* name : names) {
            std::string want, got;
            // Both sides run under ErrorOf, so a case that throws must throw the same message from
            // Prop as from the reference.
            const std::string wantError = ErrorOf([&] { want = expected(item.Text, name); });
            const std::string gotError = ErrorOf([&] { got = item.Prop(name); });
            ASSERT_EQ(gotError, wantError) << item.Text << " / " << name;
            ASSERT_EQ(got, want) << item.Text << " / " << name;
        }
    }
}

TEST(XmlProp, WritesInPlaceOrAppends) {
    struct Case {
        std::string text, name, value, after;
    };
    // An existing value is replaced in place and the name takes the case given in the call. A
    // missing name is appended after one blank, with no blank added when Text is empty or already
    // ends in one. Values are escaped, and an unterminated value is replaced and given its closing
    // quote.
    const Case cases[] = {
        {"a=\"1\" b=\"2\" c=\"3\"", "b", "x", "a=\"1\" b=\"x\" c=\"3\""},
        {"a=\"1\" b=\"2\"", "B", "", "a=\"1\" B=\"\""},
        {"", "b", "x", "b=\"x\""},
        {"a=\"1\" ", "b", "x", "a=\"1\" b=\"x\""},
        {"a=\"1\"", "b", "<\">", "a=\"1\" b=\"&#60;&#34;&#62;\""},
        {"a=\"open", "a", "v", "a=\"v\""},
    };
    for (const Case& c : cases) {
        TfsXMLItem item;
        item.Text = c.text;
        item.Prop(c.name, c.value);
        EXPECT_EQ(item.Text, c.after) << c.text;
        // Reading back with the same name must give the raw value, so escaping on write and
        // unescaping on read agree.
        EXPECT_EQ(item.Prop(c.name), c.value);
    }
}

// ---- Tree ---------------------------------------------------------------------------------

class XmlTree : public ::testing::Test {
protected:
    // root(a, b(c), d)
    void SetUp() override {
        // All four elements are owned by root; the pointers stay valid until the tree frees them.
        a = root.Add();
        a->Name = "a";
        b = root.Add();
        b->Name = "b";
        c = b->Add();
        c->Name = "c";
        d = root.Add();
        d->Name = "d";
    }
    TfsXMLItem root;
    TfsXMLItem *a, *b, *c, *d;
};

TEST_F(XmlTree, AddItemMovesAndInsertItemPlaces) {
    // AddItem takes c out of b's list before appending it, so c has a single parent.
    root.AddItem(c);
    EXPECT_EQ(Dump(&root), "(a,b,d,c)");
    EXPECT_EQ(c->Parent(), &root);
    root.AddItem(a); // a child of the same element moves to the end
    EXPECT_EQ(Dump(&root), "(b,d,c,a)");
    root.InsertItem(0, a);
    EXPECT_EQ(Dump(&root), "(a,b,d,c)");
    // InsertItem also moves elements across parents: d leaves root for b, and Root climbs to the
    // topmost element.
    b->InsertItem(0, d);
    EXPECT_EQ(Dump(&root), "(a,b(d),c)");
    EXPECT_EQ(d->Root(), &root);
    // Index 5 is past the three children, so the call throws before b is detached, as the
    // unchanged dump below shows.
    EXPECT_EQ(ErrorOf([&] { root.InsertItem(5, b); }), "EListError: List index out of bounds (5)");
    EXPECT_EQ(Dump(&root), "(a,b(d),c)");
    EXPECT_EQ(ErrorOf([&] { root.Items(3); }), "EListError: List index out of bounds (3)");
}

TEST_F(XmlTree, RefusesCycles) {
    // Adopting an ancestor or the element itself would make a cycle; both throw and leave the tree
    // as it was.
    EXPECT_NE(ErrorOf([&] { c->AddItem(b); }), "");
    EXPECT_NE(ErrorOf([&] { b->AddItem(b); }), "");
    EXPECT_EQ(Dump(&root), "(a,b(c),d)");
    TfsXMLDocument doc;
    // A document's root cannot become the child of another element either.
    EXPECT_NE(ErrorOf([&] { a->AddItem(doc.Root()); }), "");
}

TEST_F(XmlTree, FindAndFindItem) {
    // Find compares names without case and searches only direct children, so the grandchild c
    // gives -1.
    EXPECT_EQ(root.Find("B"), 1);
    EXPECT_EQ(root.Find("c"), -1);
    EXPECT_EQ(root.FindItem("D"), d);
    // When no child matches, FindItem appends a new child with that name, and a later call returns
    // the same child.
    TfsXMLItem* e = root.FindItem("e");
    EXPECT_EQ(Dump(&root), "(a,b(c),d,e)");
    EXPECT_EQ(root.FindItem("e"), e);
    EXPECT_EQ(root.Count(), 4);
}

TEST_F(XmlTree, DeletingAChildDetachesIt) {
    // Deleting a child removes it from its parent's list, so the parent never holds a freed
    // pointer.
    delete b;
    EXPECT_EQ(Dump(&root), "(a,d)");
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
}

TEST_F(XmlTree, CopyFromCopiesDeeplyIncludingData) {
    b->Text = "x=\"1\"";
    c->Data = this;
    TfsXMLItem copy;
    // This child must vanish: CopyFrom replaces the existing children rather than adding to them.
    copy.Add()->Name = "old";
    copy.CopyFrom(b);
    EXPECT_EQ(Dump(&copy), "b[x=\"1\"](c)");
    // Data is copied as a pointer value, while each child is a new element.
    EXPECT_EQ(copy.Items(0)->Data, this);
    EXPECT_NE(copy.Items(0), c);
    // A null source leaves the target with no children.
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.Count(), 0);
}

TEST_F(XmlTree, CopyFromRelatedElements) {
    b->CopyFrom(c); // from a descendant, which clearing would free
    EXPECT_EQ(Dump(&root), "(a,c,d)");
    // This is still the element b, now holding c's content; CopyFrom changes content, not
    // identity.
    TfsXMLItem* inner = root.Items(1);
    inner->Add()->Name = "x";
    inner->Items(0)->CopyFrom(&root);              // from an ancestor, which contains the target
    EXPECT_EQ(Dump(&root), "(a,c((a,c(x),d)),d)"); // a snapshot taken after clearing
}

TEST(XmlItemStorage, FreedElementsAndShortListsAreMadeAgainWithoutTheHeap) {
#ifdef PT_UNDER_SANITIZER
    GTEST_SKIP() << "allocations are not counted under a sanitizer";
#else
    // The root's list is longer than a kept block holds.
    constexpr int kChildren = static_cast<int>(kMaxKeptBlock / sizeof(void*)) + 1;
    auto build = [] {
        TfsXMLItem root;
        // The expected single allocation relies on this list being sized once here rather than
        // grown as children are added.
        root.ReserveItems(kChildren);
        for (int i = 0; i < kChildren; ++i) {
            TfsXMLItem* child = root.Add();
            for (int k = 0; k < 5; ++k) child->Add(); // lists of 1, 2, 4 and 8 children
        }
    };
    build(); // the freed elements and short child lists are kept for this thread
    // AllocationsOf counts heap allocations made while build runs.
    EXPECT_EQ(test::AllocationsOf(build), 1); // the long list of the root only
#endif
}

TEST(XmlItemStorage, ElementsMayBeFreedOnAnotherThreadAndKeepTheirContent) {
    std::vector<std::unique_ptr<TfsXMLItem>> made;
    std::thread maker([&] {
        for (int k = 0; k < 50; ++k) {
            auto r = std::make_unique<TfsXMLItem>();
            r->Name = "r" + std::to_string(k);
            // Names longer than short-string storage give each element heap data that must still
            // read correctly on the other thread.
            for (int i = 0; i < 20; ++i) r->Add()->Name = "child number " + std::to_string(i);
            made.push_back(std::move(r));
        }
        made.back()->Clear(); // kept by the maker until it ends
    });
    maker.join();
    // Only the first 49 are checked, since the last one was cleared on the maker thread.
    for (int k = 0; k < 49; ++k) {
        ASSERT_EQ(made[k]->Name, "r" + std::to_string(k));
        ASSERT_EQ(made[k]->Count(), 20);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(made[k]->Items(i)->Name, "child number " + std::to_string(i));
    }
    made.clear(); // kept by this thread now
    TfsXMLItem root;
    // New elements may now come from storage freed here; each one must still carry its own name
    // and parent.
    for (int i = 0; i < 3000; ++i) root.Add()->Name = std::to_string(i);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(root.Items(i)->Name, std::to_string(i));
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(root.Items(i)->Parent(), &root);
}

// ---- Reading and writing -------------------------------------------------------------------

TEST(XmlRead, Documents) {
    struct Case {
        const char* name;
        std::string text;
        std::string tree; // Dump of the root, or the error
    };
    // H is the header the writer emits; a shorter one is also accepted, as short_header shows.
    const std::string H = "<?xml version=\"1.0\"?>";
    // A blank before "/>" stays in Text, while one blank before ">" is dropped. A line break is
    // part of the name. Text between tags is dropped and closing tags match without case. Unclosed
    // elements are allowed at the end. A tag starting with a blank has no name and closes the
    // current element. Only the root element is read. Attribute references are kept as written.
    const Case cases[] = {
        {"nested", H + "<a x=\"1\"><b/><c y=\"2\"/></a>", "a[x=\"1\"](b,c[y=\"2\"])"},
        {"blank_before_slash", H + "<a x=\"1\" />", "a[x=\"1\" ]"},
        {"trailing_blank_dropped", H + "<a x=\"1\" ></a>", "a[x=\"1\"]"},
        {"line_break_in_name", H + "<a\nx=\"1\"/>", "a\nx=\"1\""},
        {"text_dropped", H + "\r\n<a>hello<b/> world</a>", "a(b)"},
        {"close_case_insensitive", H + "<A><b></B></a>", "A(b)"},
        {"open_at_end", H + "<a><b>", "a(b)"},
        {"nameless_tag_ends_children", H + "<a><b>< x><c/></a>", "a(b,c)"},
        {"after_root_ignored", H + "<a/><b/>garbage<", "a"},
        {"header_only", H, ""},
        {"short_header", "<?xml?><a/>", "a"},
        {"comments", H + "<!-- <x> -- --><a><!-- y ---><b/>--><c/><!----></a>", "a(c)"},
        {"mismatch", H + "<a><b></a>", "Exception: Invalid file format"},
        {"no_header", "<a/>", "Exception: Invalid file format"},
        {"empty", "", "Exception: Invalid file format"},
        {"lt_in_tag", H + "<a x=\"<\"/>", "Exception: Invalid file format"},
        {"end_in_tag", H + "<a", "Exception: Invalid file format"},
        {"end_in_comment", H + "<a><!-- x", "Exception: Invalid file format"},
        {"bad_reference_is_kept", H + "<a v=\"&#x41;\"/>", "a[v=\"&#x41;\"]"},
        {"slash_after_name_keeps_blanks", H + "<a   /  ><b/></a>", "a[  / ](b)"},
        {"blank_text_before_nameless_tag", H + "<a><b      ><><c/></a>", "a(b[    ],c)"},
        {"name_slash_then_attributes", H + "<a/ x=\"1\">", "Exception: Invalid file format"},
        {"name_slash_then_blank", H + "<a/ >", "a"},
    };
    for (const Case& c : cases) {
        TfsXMLDocument doc;
        std::string err = ErrorOf([&] { doc.LoadFromString(c.text); });
        // When the load throws, the case compares the error text instead of the tree.
        EXPECT_EQ(err.empty() ? Dump(doc.Root()) : err, c.tree) << c.name;
    }
}

TEST(XmlRead, FailureKeepsWhatWasRead) {
    TfsXMLDocument doc;
    EXPECT_NE(ErrorOf([&] { doc.LoadFromString("<?xml?><a><b x=\"1\"/><c></d>"); }), "");
    // Elements read before the mismatched closing tag stay in the tree after the exception.
    EXPECT_EQ(Dump(doc.Root()), "a(b[x=\"1\"],c)");
}

TEST(XmlRead, LoadingReplacesRootContentInPlace) {
    TfsXMLDocument doc;
    TfsXMLItem* root = doc.Root();
    doc.LoadFromString("<?xml?><a><b/></a>");
    TfsXMLItem* b = root->Items(0);
    (void)b;
    doc.LoadFromString("<?xml?><x y=\"1\"/>");
    // Loading refills the existing root instead of replacing it, so a root pointer taken earlier
    // stays valid.
    EXPECT_EQ(doc.Root(), root);
    EXPECT_EQ(Dump(root), "x[y=\"1\"]");
}

TfsXMLDocument& SampleDocument(TfsXMLDocument& doc) {
    TfsXMLItem* r = doc.Root();
    r->Name = "program";
    TfsXMLItem* v = r->Add();
    v->Name = "var";
    v->SetProp("pos", "1:5");
    TfsXMLItem* s = v->Add();
    s->Name = "string";
    // The value mixes CR LF, quotes, markup, a &quot; that escaping turns into a quote, a &lt;
    // that stays literal, and a high byte.
    s->SetProp("text", "'a\r\n\"<b>\" a&quot;b &lt; \xE9'");
    s->SetProp("pos", "2:1");
    r->Add()->Name = "types";
    return doc;
}

TEST(XmlWrite, ExactOutputWithAndWithoutIndentation) {
    TfsXMLDocument doc;
    SampleDocument(doc);
    doc.Root()->Items(0)->Items(0)->Text = "t=\"1\"";
    doc.Root()->Items(1)->Text = " k=\"2\""; // starts with a blank: kept after the separator
    EXPECT_EQ(doc.SaveToString(),
              "<?xml version=\"1.0\"?><program><var pos=\"1:5\"><string t=\"1\"/></var>"
              "<types  k=\"2\"/></program>");
    doc.Indented = true;
    // Indented output puts two blanks per level before each tag and ends every line, the header
    // included, with CR LF.
    EXPECT_EQ(doc.SaveToString(), "<?xml version=\"1.0\"?>\r\n"
                                  "<program>\r\n"
                                  "  <var pos=\"1:5\">\r\n"
                                  "    <string t=\"1\"/>\r\n"
                                  "  </var>\r\n"
                                  "  <types  k=\"2\"/>\r\n"
                                  "</program>\r\n");
}

TEST(XmlWrite, RoundTripKeepsTreeAndValues) {
    for (bool indented : {false, true}) {
        TfsXMLDocument doc;
        SampleDocument(doc).Indented = indented;
        std::string text = doc.SaveToString();
        TfsXMLDocument back;
        back.LoadFromString(text);
        EXPECT_EQ(Dump(back.Root()), Dump(doc.Root()));
        // &quot; comes back as a double quote while &lt; stays as written, following the escaping
        // rules tested above.
        EXPECT_EQ(back.Root()->Items(0)->Items(0)->Prop("text"), "'a\r\n\"<b>\" a\"b &lt; \xE9'");
    }
}

// Whatever loads reads back from what the writer makes of it, with the same tree: an opening
// tag keeps the blanks and the "/" that end its text (the reader drops one blank there and
// takes a final "/" for an element without children).
TEST(XmlWrite, WhatLoadsIsWrittenSoThatItLoadsAgain) {
    const std::string H = "<?xml version=\"1.0\"?>";
    // Blanks and "/" at the ends of opening-tag texts, with and without children.
    const std::string documents[] = {
        H + "<a   /  ><b/></a>",
        H + "<a x=\"1\"  ><b/></a>",
        H + "<a x/  ><b y / /></a>",
        H + "<a><b  ><c/></b></a>",
    };
    for (const std::string& text : documents) {
        TfsXMLDocument doc;
        ASSERT_EQ(ErrorOf([&] { doc.LoadFromString(text); }), "") << text;
        for (bool indented : {false, true}) {
            doc.Indented = indented;
            const std::string saved = doc.SaveToString();
            TfsXMLDocument back;
            ASSERT_EQ(ErrorOf([&] { back.LoadFromString(saved); }), "") << saved;
            EXPECT_EQ(Dump(back.Root()), Dump(doc.Root())) << saved;
        }
    }
    // The document found by fuzzing (blanks and "/" at the ends of texts, nameless tags).
    TfsXMLDocument found;
    // PT_TEST_DATA_DIR is supplied by the build and points at the test data folder.
    found.LoadFromFile(std::string(PT_TEST_DATA_DIR) + "/script/front/data/saved-not-readable.xml");
    TfsXMLDocument again;
    ASSERT_EQ(ErrorOf([&] { again.LoadFromString(found.SaveToString()); }), "");
    EXPECT_EQ(Dump(again.Root()), Dump(found.Root()));

    // Built by code: a text ending in "/" on an element with children keeps the children.
    TfsXMLDocument built;
    built.Root()->Name = "a";
    built.Root()->Text = "x/";
    built.Root()->Add()->Name = "b";
    TfsXMLDocument back;
    back.LoadFromString(built.SaveToString());
    // The writer puts a blank after the final "/", so the reader does not take it for an empty
    // element and the child b survives.
    EXPECT_EQ(Dump(back.Root()), "a[x/ ](b)");
}

// A document several blocks long, so that tags straddle the 4096-byte reads.
std::string BigDocument(int elements) {
    TfsXMLDocument doc;
    doc.Root()->Name = "program";
    TfsXMLItem* parent = doc.Root();
    for (int i = 0; i < elements; ++i) {
        TfsXMLItem* e = parent->Add();
        e->Name = i % 3 ? "ident" : "expr";
        // The CR LF in each value makes the writer emit references that may be split across block
        // reads.
        e->SetProp("text", "v" + std::to_string(i) + "\r\n");
        e->SetProp("pos", std::to_string(i) + ":" + std::to_string(i % 80));
        // Every seventh element becomes the parent and every eleventh climbs back up. At i = 0
        // both happen, so e0 gets no children; e7 takes e8 to e11, and at i = 11 the parent
        // returns to root.
        if (i % 7 == 0) parent = e;
        if (i % 11 == 0 && parent->Parent()) parent = parent->Parent();
    }
    doc.Indented = true;
    return doc.SaveToString();
}

TEST(XmlStream, ReadsBlocksAndStopsAfterTheRootElement) {
    const std::string body = BigDocument(3000);
    ASSERT_GT(body.size(), 40000u);
    std::stringstream ss("junk" + body + "tail");
    // Skips "junk", so the reader must start at the stream's current position, not at its
    // beginning.
    ss.seekg(4);
    TfsXMLDocument doc;
    doc.LoadFromStream(ss);
    // The expected position is just past the root's closing tag, which leaves "tail" unread.
    size_t rootEnd = body.rfind("</program>") + std::string("</program>").size();
    EXPECT_EQ(static_cast<size_t>(ss.tellg()), 4 + rootEnd);

    TfsXMLDocument fromString;
    fromString.LoadFromString(body);
    EXPECT_EQ(Dump(doc.Root()), Dump(fromString.Root()));

    std::stringstream out;
    doc.Indented = true;
    doc.SaveToStream(out);
    // SaveToStream must give the same bytes as SaveToString with the same Indented setting.
    EXPECT_EQ(out.str(), body);
}

TEST(XmlStream, FailureStillRepositionsTheStream) {
    std::stringstream ss("<?xml?><a><b></c>rest");
    TfsXMLDocument doc;
    EXPECT_NE(ErrorOf([&] { doc.LoadFromStream(ss); }), "");
    // 17 is the length of "<?xml?><a><b></c>" (7 + 3 + 3 + 4), so after the failure the stream
    // sits just past the mismatched closing tag.
    EXPECT_EQ(ss.tellg(), 17);
}

TEST(XmlFile, SaveAndLoad) {
    auto dir =
        std::filesystem::temp_directory_path() / ("pt_xml_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "doc.xml").string();
    TfsXMLDocument doc;
    SampleDocument(doc);
    doc.SaveToFile(file);
    TfsXMLDocument back;
    back.LoadFromFile(file);
    EXPECT_EQ(Dump(back.Root()), Dump(doc.Root()));
    std::string missing = (dir / "missing.xml").string();
    EXPECT_EQ(ErrorOf([&] { back.LoadFromFile(missing); }),
              "EFOpenError: Cannot open file \"" + missing + "\". No such file or directory");
    EXPECT_EQ(ErrorOf([&] {
                  back.SaveToFile((dir / "no" / "x.xml").string());
              }).rfind("EFCreateError: Cannot create file", 0),
              0u);
    std::filesystem::remove_all(dir);
}

TEST(XmlDepth, DeepNestingNeedsNoStack) {
    const int depth = 200000;
    std::string text = "<?xml?>";
    // No closing tags: the reader accepts elements still open at the end.
    for (int i = 0; i < depth; ++i) text += "<a>";
    auto doc = std::make_unique<TfsXMLDocument>();
    doc->LoadFromString(text);
    std::string saved = doc->SaveToString();
    // The header is 21 bytes. Each of the depth - 1 outer elements writes "<a>" and "</a>" (7
    // bytes), and the innermost writes "<a/>" (4 bytes).
    EXPECT_EQ(saved.size(), 21 + (depth - 1) * 7 + 4);
    TfsXMLItem copy;
    copy.CopyFrom(doc->Root());
    int levels = 0;
    for (TfsXMLItem* e = &copy; e->Count(); e = e->Items(0)) ++levels;
    // Counts edges below the copy's root, one fewer than the number of elements.
    EXPECT_EQ(levels, depth - 1);
    // Destroys the deep tree explicitly, inside the test, after the load, save and copy.
    doc.reset();
}

// ---- Streams and script handles -------------------------------------------------------------

TEST(XmlDocumentStreams, RoundTripThroughStreamsAndStopAfterTheDocument) {
    TfsXMLDocument doc;
    doc.Root()->Name = "root";
    doc.Root()->SetProp("a", "1 < 2");
    doc.Root()->Add()->Name = "child";
    TMemoryStream m;
    m.WriteBuffer("prefix", 6);
    doc.SaveToStream(m);
    // Saving leaves the stream just past the document, and end marks that spot before the trailing
    // bytes are added.
    const int64_t end = m.Position();
    m.WriteBuffer("trailing bytes", 14);

    // 6 is the length of "prefix", so the load starts exactly at the document.
    m.SetPosition(6);
    TfsXMLDocument back;
    back.LoadFromStream(m);
    EXPECT_EQ(back.Root()->Name, "root");
    EXPECT_EQ(back.Root()->Prop("a"), "1 < 2");
    ASSERT_EQ(back.Root()->Count(), 1);
    EXPECT_EQ(back.Root()->Items(0)->Name, "child");
    EXPECT_EQ(m.Position(), end); // positioned after the last byte of the document

    TMemoryStream bad;
    // 31 is the full length of the text: 21 for the header, then "<a>", "<b>" and "</a>".
    bad.WriteBuffer("<?xml version=\"1.0\"?><a><b></a>", 31);
    bad.SetPosition(0);
    EXPECT_EQ(ErrorOf([&] { back.LoadFromStream(bad); }), "Exception: Invalid file format");
}

TEST(XmlDocumentObjects, ElementsFreedWithTheirDocumentLeaveStaleHandles) {
    auto* doc = new TfsXMLDocument;
    TfsXMLItem* child = doc->Root()->Add();
    // Handles let scripts refer to elements; each one must go stale when the element is freed.
    const uint32_t childHandle = RegisterObject(child);
    const uint32_t rootHandle = RegisterObject(doc->Root());
    EXPECT_EQ(ResolveObject(childHandle, &TfsXMLItem::ClassInfo), child);
    delete doc;
    // Freeing the document frees its root and children, and each of their handles stops resolving.
    EXPECT_EQ(TfsObjectTable::Instance().Find(childHandle), nullptr);
    EXPECT_EQ(TfsObjectTable::Instance().Find(rootHandle), nullptr);

    // Freeing a document's root from outside leaves the document a new, empty root.
    TfsXMLDocument d;
    d.Root()->Name = "old";
    d.Root()->Add();
    // Deleting the root from outside leaves the document with a new, empty root in its place.
    delete d.Root();
    ASSERT_NE(d.Root(), nullptr);
    EXPECT_EQ(d.Root()->Name, "");
    EXPECT_EQ(d.Root()->Count(), 0);
    // The empty root has no name and no children, so the writer emits "<" + "" + "/>" as "</>".
    EXPECT_EQ(d.SaveToString(), "<?xml version=\"1.0\"?></>");
}

} // namespace
} // namespace pt
