/*
 * Tests the script scanner TfsParser with table-driven cases and exhaustive loops. Each test
 * builds a parser, applies one language's settings through Configure, loads text with SetText,
 * then calls one reader such as ReadNumber, ReadString, SkipBlanks, ReadWord or ReadLineEnd. It
 * then checks both the returned token and Position, a 1-based byte offset where Size()+1 means the
 * end of the text. The kPascal, kBasic and kCpp setting lists stand for the grammars. The loop
 * tests compute the expected stop with a plain byte-by-byte walk, so the scanner's faster paths
 * must agree with it for every length and stop byte.
 */
#include "script/front/fs_iparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "value/TextUtil.h"
#include "value/fs_errors.h"

namespace pt {
namespace {

// Settings as the grammars give them, applied after a reset.
struct Lang {
    // Key/value pairs handed in order to ApplySetting; an empty value such as commentblock1 ""
    // switches that comment kind off.
    std::vector<std::pair<std::string, std::string>> settings;
};
// Empty, so it tests the defaults ResetSettings restores: // line comments, { } and (* *) blocks,
// ' quotes and $ hex.
const Lang kPascal{};
// Line-oriented grammar: skipeol 0 makes CR line ends significant, "_" joins lines, ' and rem
// start line comments, both block kinds are off and &H is the hex prefix.
const Lang kBasic{{{"commentline1", "'"},
                   {"commentline2", "rem"},
                   {"commentblock1", ""},
                   {"commentblock2", ""},
                   {"stringquotes", "\""},
                   {"skipeol", "0"},
                   {"skipchar", "_"},
                   {"hexsequence", "&H"}}};
const Lang kCpp{{{"stringquotes", "\""},
                 {"hexsequence", "0x"},
                 {"specstrchar", "1"},
                 {"casesensitive", "1"},
                 {"commentblock1", "/*,*/"},
                 {"commentblock2", ""}}};

// Resets first so settings from a parser's earlier language do not leak in, though the settings
// test shows commentline2 and case survive a reset.
void Configure(TfsParser& p, const Lang& lang) {
    p.ResetSettings();
    // ASSERT_TRUE inside a void helper returns only from Configure, so a rejected key is reported
    // and the calling test goes on with the settings applied so far.
    for (auto& [k, v] : lang.settings) ASSERT_TRUE(p.ApplySetting(k, v)) << k;
}

// One row of a parameterized table; name becomes the test's suffix through the naming lambda and
// PrintTo.
struct ReadCase {
    const char* name;
    const Lang* lang;
    std::string text;
    std::string token; // expected result
    // After a failed read the tables expect the start of the token after blanks, e.g. "  'abc"
    // gives "" and 3.
    int endPos;        // expected position afterwards
};

// gtest finds this overload by argument-dependent lookup and prints only the name in failure
// messages.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberTest : public ::testing::TestWithParam<ReadCase> {};

// Example "integer": the two leading blanks are skipped, 42 fills positions 3 and 4, and the
// trailing blank is left, so Position is 5.
TEST_P(NumberTest, ReadsTokenAndStopsWhereExpected) {
    const ReadCase& c = GetParam();
    TfsParser p;
    Configure(p, *c.lang);
    p.SetText(c.text);
    EXPECT_EQ(p.ReadNumber(), c.token);
    EXPECT_EQ(p.Position(), c.endPos);
}

// A dot belongs to the number only before a digit ("1.", "1..5" and "1.e5" all stop at 2). An
// exponent needs a digit after its optional sign. Hex prefixes are rewritten to "$" in the token,
// and "0X1F" gives only "0" because the prefix match is exact. A NUL ends the number.
INSTANTIATE_TEST_SUITE_P(
    Scanner, NumberTest,
    ::testing::Values(ReadCase{"integer", &kPascal, "  42 ", "42", 5},
                      ReadCase{"dot_without_digits", &kPascal, "1.", "1", 2},
                      ReadCase{"dot_then_exponent", &kPascal, "1.e5", "1", 2},
                      ReadCase{"range", &kPascal, "1..5", "1", 2},
                      ReadCase{"fraction_exponent", &kPascal, "2.5e3;", "2.5e3", 6},
                      ReadCase{"signed_exponent", &kPascal, "1E+4", "1E+4", 5},
                      ReadCase{"incomplete_exponent", &kPascal, "1e+x", "1", 2},
                      ReadCase{"hex_needs_digit", &kPascal, "$G", "", 1},
                      ReadCase{"hex", &kPascal, "$1F;", "$1F", 4},
                      ReadCase{"hex_fraction_is_read", &kPascal, "$1F.5", "$1F.5", 6},
                      ReadCase{"not_a_number", &kPascal, "abc", "", 1},
                      ReadCase{"prefix_0x", &kCpp, "0x1F", "$1F", 5},
                      ReadCase{"prefix_0x_upper_is_zero", &kCpp, "0X1F", "0", 2},
                      ReadCase{"prefix_0x_needs_hex_digit", &kCpp, "0xg", "", 1},
                      ReadCase{"prefix_two_letters", &kBasic, "&HFF ", "$FF", 5},
                      ReadCase{"prefix_normalised_before_dot", &kCpp, "0x1F..2", "$1F", 5},
                      ReadCase{"nul_inside", &kPascal,
                               std::string("12\0"
                                           "3",
                                           4),
                               "12", 3}),
    [](const auto& info) { return std::string(info.param.name); });

class StringTest : public ::testing::TestWithParam<ReadCase> {};

// Strings come back in one form, between single quotes, whatever quote the source used.
TEST_P(StringTest, ReadsTokenAndStopsWhereExpected) {
    const ReadCase& c = GetParam();
    TfsParser p;
    Configure(p, *c.lang);
    p.SetText(c.text);
    EXPECT_EQ(p.ReadString(), c.token);
    EXPECT_EQ(p.Position(), c.endPos);
}

// A doubled quote gives one quote. # codes in decimal or $ hex join neighbouring pieces only with
// no blank between them. A code keeps its low byte: #321 is 256+65, giving A. With escapes on, a
// doubled quote just joins two pieces, an unknown escape such as \q gives the letter, and \x
// without hex digits is dropped.
INSTANTIATE_TEST_SUITE_P(
    Scanner, StringTest,
    ::testing::Values(ReadCase{"simple", &kPascal, "'abc'", "'abc'", 6},
                      ReadCase{"empty_literal", &kPascal, "''", "''", 3},
                      ReadCase{"doubled_quote", &kPascal, "'a''b'", "'a'b'", 7},
                      ReadCase{"pieces_joined", &kPascal, "'abc'#13#10'def'", "'abc\r\ndef'", 17},
                      ReadCase{"blank_between_pieces", &kPascal, "'abc' #13", "'abc'", 6},
                      ReadCase{"char_codes_only", &kPascal, "#65#$42", "'AB'", 8},
                      ReadCase{"char_code_low_byte", &kPascal, "#321", "'A'", 5},
                      ReadCase{"hash_without_digits", &kPascal, "#x", "", 1},
                      ReadCase{"hash_hex_without_digits", &kPascal, "#$", "", 1},
                      ReadCase{"unterminated", &kPascal, "  'abc", "", 3},
                      ReadCase{"no_line_span", &kPascal, "'ab\ncd'", "", 1},
                      ReadCase{"tab_allowed", &kPascal, "'a\tb'", "'a\tb'", 6},
                      ReadCase{"nul_ends_piece", &kPascal, std::string("'a\0b'", 5), "", 1},
                      ReadCase{"failed_piece_keeps_earlier", &kPascal, "'ab'#9'cd", "'ab\t'", 7},
                      ReadCase{"double_quotes", &kBasic, "\"x\"\"y\"", "'x\"y'", 7},
                      ReadCase{"single_quote_is_plain_in_c", &kCpp, "'x'", "", 1},
                      ReadCase{"hex_escapes", &kCpp, "\"\\x41\\x42\"", "'AB'", 11},
                      ReadCase{"escaped_quote", &kCpp, "\"a\\\"b\"", "'a\"b'", 7},
                      ReadCase{"line_escapes", &kCpp, "\"\\n\\N\\r\\q\"", "'\n\n\rq'", 11},
                      ReadCase{"x_without_digits_dropped", &kCpp, "\"a\\xg\"", "'ag'", 7},
                      ReadCase{"no_doubling_with_escapes", &kCpp, "\"a\"\"b\"", "'ab'", 7},
                      ReadCase{"escape_before_line_end", &kCpp, "\"a\\\nb\"", "", 1},
                      ReadCase{"escape_at_end", &kCpp, "\"a\\", "", 1},
                      ReadCase{"hex_prefix_0x_char_code", &kCpp, "#0x41", "'A'", 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Codes past 32 bits raise EConvertError rather than wrapping.
TEST(ScannerString, HugeCharacterCodeRaisesConvertError) {
    struct Case {
        const Lang* lang;
        std::string text;
        std::string digits; // what the message names
    };
    const Case cases[] = {
        {&kPascal, "#2147483648", "2147483648"},
        {&kPascal, "#99999999999999999999999999", "99999999999999999999999999"},
        {&kPascal, "#$100000000", "$100000000"},
        {&kCpp, "\"\\x100000000\"", "$100000000"},
    };
    for (const Case& c : cases) {
        TfsParser p;
        Configure(p, *c.lang);
        p.SetText(c.text);
        try {
            p.ReadString();
            // ADD_FAILURE instead of FAIL keeps the loop going, so every case is checked.
            ADD_FAILURE() << c.text << ": no error";
        } catch (const EScriptError& e) {
            EXPECT_EQ(e.className(), kEConvertError);
            // The message names the code as written, except that a \x code is shown with the $
            // prefix.
            EXPECT_EQ(e.message(), "'" + c.digits + "' is not a valid integer value");
        }
    }
    // The largest values that still convert.
    TfsParser p;
    // 2147483647 and $FFFFFFFF both keep low byte 0xFF, and leading zeros do not count toward the
    // limit, so the long #000...65 still gives A.
    p.SetText("#2147483647#$FFFFFFFF#000000000000000000065");
    EXPECT_EQ(p.ReadString(), "'\xFF\xFF"
                              "A'");
}

struct SkipCase {
    const char* name;
    const Lang* lang;
    std::string text;
    // Also the expected TokenStart, since SkipBlanks moves the token start along with the
    // position.
    int skipsTo; // ReadWord position of the first word after SkipBlanks
};
void PrintTo(const SkipCase& c, std::ostream* os) {
    *os << c.name;
}

class SkipTest : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipTest, SkipsBlanksAndComments) {
    const SkipCase& c = GetParam();
    TfsParser p;
    Configure(p, *c.lang);
    p.SetText(c.text);
    p.SkipBlanks();
    EXPECT_EQ(p.Position(), c.skipsTo);
    EXPECT_EQ(p.TokenStart(), c.skipsTo);
}

// Comments do not nest: in "{ {n} x } y" the first } closes, stopping at x (7). An unterminated
// block runs to Size()+1. A comment marker must not be the last byte. rem matches as a prefix and
// case-sensitively. "remove(x)\r\ny" fills its line, so it takes the line end and stops at y (12).
// NUL and LF stay blank in kBasic but CR does not. "_" is skipped even with no line end after it.
INSTANTIATE_TEST_SUITE_P(
    Scanner, SkipTest,
    ::testing::Values(SkipCase{"line_comment", &kPascal, "// c\n x", 7},
                      SkipCase{"brace_comment", &kPascal, "{ c }x", 6},
                      SkipCase{"paren_star_comment", &kPascal, "(* c *)x", 8},
                      SkipCase{"comments_do_not_nest", &kPascal, "{ {n} x } y", 7},
                      SkipCase{"unterminated_block", &kPascal, "{ abc", 6},
                      SkipCase{"marker_in_last_byte", &kBasic, " '", 2},
                      SkipCase{"marker_before_last_byte", &kBasic, " 'x", 4},
                      SkipCase{"rem_is_a_prefix", &kBasic, "remove(x)\r\ny", 12},
                      SkipCase{"rem_is_case_sensitive", &kBasic, "REM x", 1},
                      SkipCase{"nul_is_blank", &kPascal, std::string("\0\0x", 3), 3},
                      SkipCase{"cr_not_blank_when_line_ends_count", &kBasic, " \r\nx", 2},
                      SkipCase{"lf_stays_blank", &kBasic, " \nx", 3},
                      SkipCase{"continuation_joins_lines", &kBasic, "_\r\n  x", 6},
                      SkipCase{"continuation_without_line_end", &kBasic, "_ _x", 4},
                      SkipCase{"c_block_comment", &kCpp, "/* a */ /**/x", 13}),
    [](const auto& info) { return std::string(info.param.name); });

// The first ReadLineEnd takes the statement's CR LF together with the whole-line comment and its
// line end, so the second call finds none. At the end Position is Size()+1 and further calls give
// false.
TEST(ScannerComments, LineCommentLeavesStatementLineEndInLineOrientedLanguages) {
    TfsParser p;
    Configure(p, kBasic);
    // A comment ending a statement line stops at CR; one that fills a line takes its end.
    p.SetText("a ' note\r\n' whole line\r\nb\r\n");
    EXPECT_EQ(p.ReadWord(), "a");
    EXPECT_TRUE(p.ReadLineEnd());
    EXPECT_FALSE(p.ReadLineEnd());
    EXPECT_EQ(p.ReadWord(), "b");
    EXPECT_TRUE(p.ReadLineEnd());
    EXPECT_EQ(p.Position(), p.Size() + 1);
    EXPECT_FALSE(p.ReadLineEnd());
}

// With skipeol 0 a lone LF is still a blank, so only a CR makes a line end.
TEST(ScannerComments, BareLineFeedsAreInvisibleToLineOrientedLanguages) {
    TfsParser p;
    Configure(p, kBasic);
    p.SetText("a\nb");
    EXPECT_EQ(p.ReadWord(), "a");
    EXPECT_FALSE(p.ReadLineEnd());
    EXPECT_EQ(p.ReadWord(), "b");
}

TEST(ScannerBlanks, RunsOfEveryLengthEndAtTheFirstOtherByte) {
    // Runs of 0..19 blanks of every kind, then one byte on either side of the blank range
    // (and a CR, blank only where line ends are skipped), from every start in the run, at the
    // text's end too: the skip must stop where a byte-by-byte walk stops.
    const std::string blanks{' ', '\t', '\0', '\n', '\x1f', '\x01'};
    for (const bool skipEol : {true, false})
        for (const char stop : {'!', 'x', '\x7f', '\x80', '\xff', '\r'})
            for (int run = 0; run < 20; ++run)
                for (const bool atEnd : {false, true}) {
                    std::string text = "a";
                    // i*5%6 walks 0,5,4,3,2,1, so each kind of blank appears in every run of six
                    // or more.
                    for (int i = 0; i < run; ++i) text += blanks[static_cast<size_t>(i * 5 % 6)];
                    if (!atEnd) text += std::string(1, stop) + "  b";
                    TfsParser p;
                    p.SetSkipEOL(skipEol);
                    p.SetText(text);
                    // The stop bytes sit just outside the blank range; 0x80 and 0xff check that
                    // high bytes are not taken as blanks where char is signed.
                    const bool stops = !atEnd && (stop != '\r' || !skipEol);
                    // With a CR skipped the run goes on to "  b".
                    const int expected = stops ? run + 2 : atEnd ? run + 2 : run + 5;
                    // Every start inside the run, and the stop byte itself, must reach the same
                    // end.
                    for (int from = 2; from <= run + 2; ++from) {
                        p.SetPosition(from);
                        p.SkipBlanks();
                        ASSERT_EQ(p.Position(), expected)
                            << "run " << run << " stop " << int(static_cast<unsigned char>(stop))
                            << " from " << from << (skipEol ? "" : " lines")
                            << (atEnd ? " end" : "");
                    }
                }
}

TEST(ScannerComments, BlockCommentsOfEveryLengthEndAfterTheirClosingMarker) {
    // Bodies of 0..19 bytes holding pieces of the closing marker, closed or running to the end.
    struct Marker {
        const Lang* lang;
        std::string open, close;
    };
    const Marker markers[] = {{&kPascal, "{", "}"}, {&kPascal, "(*", "*)"}, {&kCpp, "/*", "*/"}};
    for (const Marker& m : markers)
        for (int length = 0; length < 20; ++length)
            for (const bool closed : {true, false}) {
                // A marker in the last byte is no comment (see marker_in_last_byte).
                if (!closed && length == 0 && m.open.size() == 1) continue;
                std::string body;
                // Each body mixes pieces of the markers without ever holding a complete closing
                // marker.
                for (int i = 0; i < length; ++i) body += "a*)/ ("[i % 6];
                if (m.close == "*)") std::replace(body.begin(), body.end(), ')', 'b');
                if (m.close == "*/") std::replace(body.begin(), body.end(), '/', 'b');
                const std::string text = m.open + body + (closed ? m.close + " x" : "");
                TfsParser p;
                Configure(p, *m.lang);
                p.SetText(text);
                p.SkipBlanks();
                // A closed comment stops at the x, which is the text's last byte, so Position
                // equals text.size().
                const int expected = closed ? static_cast<int>(text.size()) : p.Size() + 1;
                ASSERT_EQ(p.Position(), expected) << m.open << " " << length << " " << closed;
            }
}

TEST(ScannerComments, EmptyMarkersDisableComments) {
    TfsParser p;
    p.SetCommentLine1("");
    p.SetCommentBlock1("");
    // A single item leaves the closing marker empty, so "(*" opens a comment that ends at once.
    p.SetCommentBlock2("(*"); // one item: empty closing marker
    p.SetText("// {x} (*y");
    // With line comments off, "//" is two separate punctuation tokens.
    EXPECT_EQ(p.ReadPunctuation(), "/");
    EXPECT_EQ(p.ReadPunctuation(), "/");
    // ReadPunctuation does not skip blanks, so the blank before { must be skipped here.
    p.SkipBlanks();
    EXPECT_EQ(p.ReadPunctuation(), "{");
    EXPECT_EQ(p.ReadWord(), "x");
    EXPECT_EQ(p.ReadPunctuation(), "}");
    EXPECT_EQ(p.ReadWord(), "y"); // "(*" alone is skipped as an empty comment
}

// Keywords() stays sorted ignoring case, and IsKeyword ignores case until SetCaseSensitive(true).
TEST(ScannerWords, KeywordsIdentifiersAndCase) {
    TfsParser p;
    for (const char* k : {"end", "begin", "If", "var"}) p.AddKeyword(k);
    ASSERT_EQ(p.Keywords(), (std::vector<std::string>{"begin", "end", "If", "var"}));
    p.SetText("BEGIN x1 _y 9z");
    // A keyword is no identifier: "" comes back but the position still moves past BEGIN.
    EXPECT_EQ(p.ReadIdentifier(), "");
    EXPECT_EQ(p.Position(), 6); // after the keyword
    p.SetPosition(1);
    EXPECT_EQ(p.ReadWord(), "BEGIN");
    EXPECT_EQ(p.ReadIdentifier(), "x1");
    EXPECT_EQ(p.ReadIdentifier(), "_y");
    EXPECT_EQ(p.ReadWord(), ""); // a word cannot start with a digit
    EXPECT_TRUE(p.IsKeyword("if"));
    EXPECT_FALSE(p.IsKeyword("ends"));

    p.SetCaseSensitive(true);
    EXPECT_TRUE(p.IsKeyword("If"));
    EXPECT_FALSE(p.IsKeyword("if"));
    EXPECT_FALSE(p.IsKeyword("BEGIN"));
    EXPECT_TRUE(p.IsKeyword("begin"));
}

// Sorting must hold whether the list is already ordered, reversed, or merged into keywords added
// earlier.
TEST(ScannerWords, KeywordsAddedTogetherInAnyOrderAreFound) {
    // A grammar's list comes in order, but any order must do, added to words already there.
    const std::vector<std::string_view> lists[] = {
        {"and", "Begin", "do", "end", "If"}, {"If", "end", "do", "Begin", "and"}, {"do", "and"}};
    for (const bool before : {false, true})
        for (const auto& list : lists) {
            TfsParser p;
            if (before) p.AddKeyword("case");
            p.AddKeywords(list);
            for (std::string_view k : list) EXPECT_TRUE(p.IsKeyword(k)) << k;
            // "case" is found only when it was added first, and in either case, because lookup
            // ignores case by default.
            EXPECT_EQ(p.IsKeyword("CASE"), before);
            EXPECT_FALSE(p.IsKeyword("begins"));
            // Neighbours are compared in lower case, the order the list must keep.
            for (size_t i = 1; i < p.Keywords().size(); ++i)
                EXPECT_LE(LowerCaseAscii(p.Keywords()[i - 1]), LowerCaseAscii(p.Keywords()[i]));
        }
}

TEST(ScannerWords, KeywordLookupComparesEveryKeywordOfTheFirstLetter) {
    TfsParser p;
    // The empty string is accepted as a keyword and is found like any other.
    for (const char* k : {"do", "div", "DownTo", "else", "end", "exit", "x", ""}) p.AddKeyword(k);
    for (const char* k : {"do", "DIV", "downto", "Else", "END", "exit", "X", ""})
        EXPECT_TRUE(p.IsKeyword(k)) << k;
    for (const char* k : {"d", "dow", "downtox", "e", "ex", "xx", "y", "_do"})
        EXPECT_FALSE(p.IsKeyword(k)) << k;

    p.SetCaseSensitive(true);
    EXPECT_TRUE(p.IsKeyword("DownTo"));
    EXPECT_FALSE(p.IsKeyword("downto"));
    // In case-sensitive mode two keywords that differ only in case can both be stored.
    p.AddKeyword("downto"); // differs from a present keyword in case only
    EXPECT_TRUE(p.IsKeyword("downto"));
    EXPECT_TRUE(p.IsKeyword("DownTo"));
    EXPECT_FALSE(p.IsKeyword("DOWNTO"));

    // ClearKeywords also drops the empty keyword.
    p.ClearKeywords();
    EXPECT_FALSE(p.IsKeyword("do"));
    EXPECT_FALSE(p.IsKeyword(""));
    p.AddKeyword("Do");
    EXPECT_TRUE(p.IsKeyword("Do"));
    EXPECT_FALSE(p.IsKeyword("div"));

    // Lengths from 63 bytes up share one mark: such words are still compared whole.
    const std::string longWord(70, 'q');
    p.AddKeyword(longWord);
    EXPECT_TRUE(p.IsKeyword(longWord));
    // A 65-byte run must not match the 70-byte keyword, and neither must a 62-byte run below the
    // shared length mark.
    EXPECT_FALSE(p.IsKeyword(std::string(65, 'q')));
    EXPECT_FALSE(p.IsKeyword(std::string(62, 'q')));
}

TEST(ScannerWords, KeywordInTheTextIsFoundAsTheWordIs) {
    // The lookup in the text compares up to eight bytes at once: every word of the text,
    // of every length around eight, in both cases and with the word at the text's end, must
    // give what the lookup of the word itself gives.
    const std::vector<std::string_view> keywords = {
        "a",        "Do",      "end",       "EndIf", "elseif", "Function",
        "function", "finally", "AddressOf", "z_9",   "Wend",   "wendy1234"};
    const std::string text = "A do DO dO eND endif ENDIF elseIF elseifs Function FUNCTION "
                             "finallY addressof ADDRESSOF addressofs z_9 Z_9 wEnd wendy1234 "
                             "wendy123 x functio _a a\xC3\xA4 wend";
    for (const bool sensitive : {false, true})
        for (const bool high : {false, true}) {
            TfsParser p;
            p.AddKeywords(keywords);
            p.SetCaseSensitive(sensitive);
            if (high) p.AddExtendedCharset();
            p.SetText(text);
            int words = 0;
            // q starts a word where it holds an identifier byte and the byte before it does not.
            for (int q = 1; q <= p.Size(); ++q) {
                if (!p.IsIdentChar(static_cast<unsigned char>(p.ByteAt(q))) ||
                    (q > 1 && p.IsIdentChar(static_cast<unsigned char>(p.ByteAt(q - 1)))))
                    continue;
                const int end = p.WordEndFrom(q);
                const std::string_view word =
                    p.Text().substr(static_cast<size_t>(q - 1), static_cast<size_t>(end - q));
                // The in-place lookup over positions q..end-1 must match the lookup of the copied
                // word.
                EXPECT_EQ(p.KeywordIndexAt(q, end), p.KeywordIndex(word))
                    << word << " sensitive " << sensitive << " high " << high;
                ++words;
            }
            // 25 words in both modes: the bytes after "a" in "a\xC3\xA4" either join that word or
            // start none.
            EXPECT_EQ(words, 25);
        }
}

// The view and char readers must move a and b, given the same text, exactly alike; '\0' from
// ReadPunctuationChar stands for "".
TEST(ScannerWords, ViewsAndCharacterGiveWhatTheCopyingReadersGive) {
    TfsParser a, b;
    for (TfsParser* p : {&a, &b}) {
        p->AddKeyword("begin");
        p->SetText("Begin x1 {c} y+ 9;\r\n");
    }
    EXPECT_EQ(a.ReadIdentifierView(), "");
    EXPECT_EQ(b.ReadIdentifier(), "");
    EXPECT_EQ(a.Position(), b.Position());
    // Each pass reads a word and then one punctuation byte, which is '\0' where a blank or digit
    // follows.
    for (int i = 0; i < 3; ++i) {
        std::string_view view = a.ReadWordView();
        EXPECT_EQ(view, b.ReadWord());
        EXPECT_EQ(a.Position(), b.Position());
        EXPECT_EQ(a.TokenStart(), b.TokenStart());
        const char c = a.ReadPunctuationChar();
        const std::string s = b.ReadPunctuation();
        EXPECT_EQ(c == '\0' ? std::string() : std::string(1, c), s);
        EXPECT_EQ(a.Position(), b.Position());
    }
    EXPECT_EQ(a.ReadIdentifierView(), "");
    EXPECT_EQ(a.ReadPunctuationChar(), '\0'); // at a digit
    // At Size()+1 both non-copying readers return empty.
    a.SetPosition(a.Size() + 1);
    EXPECT_EQ(a.ReadPunctuationChar(), '\0');
    EXPECT_EQ(a.ReadWordView(), "");
}

TEST(ScannerComments, ChangedMarkersAreFoundAtTheirFirstByte) {
    TfsParser p;
    p.SetCommentLine1("#!");
    p.SetText("#! one\n#x");
    p.SkipBlanks();
    // 8 is the second #, which starts no comment because ! does not follow it.
    EXPECT_EQ(p.Position(), 8);
    p.SetCommentLine2("--");
    p.SetText("-- two\n#x");
    p.SkipBlanks();
    EXPECT_EQ(p.Position(), 8);
    p.SetCommentBlock1("<%,%>");
    p.SetText("<% a %> z");
    EXPECT_EQ(p.ReadWord(), "z");
    // Block markers may also be given as two items split by a blank.
    p.SetCommentBlock2("[[ ]]");
    p.SetText("[[ b ]] z");
    EXPECT_EQ(p.ReadWord(), "z");
    // The old markers no longer open comments.
    p.SetText("{ a } z");
    // { opens no comment under the changed markers, so ReadWord stops at it.
    EXPECT_EQ(p.ReadWord(), "");
    EXPECT_EQ(p.ReadPunctuation(), "{");
    p.ResetSettings();
    p.SetText("<% a %> { b } z");
    EXPECT_EQ(p.ReadPunctuation(), "<");
    // Position 8 is the blank before "{ b }", which is a comment again after the reset, so
    // ReadWord reaches z.
    p.SetPosition(8);
    EXPECT_EQ(p.ReadWord(), "z");
}

// "_" is kBasic's skip char and is passed over as a blank, so the identifier starts at a.
TEST(ScannerWords, ContinuationCharacterCannotStartAnIdentifier) {
    TfsParser p;
    Configure(p, kBasic);
    p.SetText("_abc");
    EXPECT_EQ(p.ReadIdentifier(), "abc");
}

TEST(ScannerWords, IdentifierCharacterSet) {
    TfsParser p;
    p.SetText("ab\xC3\xA9z");
    EXPECT_EQ(p.ReadWord(), "ab");
    p.AddExtendedCharset();
    p.SetPosition(1);
    EXPECT_EQ(p.ReadWord(), "ab\xC3\xA9z");
    // identchars replaces the whole set, so c ends the word.
    p.ApplySetting("identchars", "ab");
    p.SetText("abcab");
    EXPECT_EQ(p.ReadWord(), "ab");
}

TEST(ScannerWords, WordsOfEveryLengthEndAtTheFirstOtherByte) {
    // Words of 1..19 bytes from every identifier set the scanner reads word-parallel (and one it
    // reads byte by byte), ended by every byte value or by the end of the text: the word must
    // end where a byte-by-byte walk over the set ends it.
    enum class Set { Usual, Extended, Custom };
    for (const Set set : {Set::Usual, Set::Extended, Set::Custom})
        for (int length = 1; length < 20; ++length)
            for (int stop = -1; stop < 256; ++stop) {
                TfsParser p;
                if (set == Set::Extended) p.AddExtendedCharset();
                // A custom set is one the scanner reads byte by byte, per the comment above.
                if (set == Set::Custom) p.SetIdentChars("aZ_9");
                std::string text;
                for (int i = 0; i < length; ++i) text += "aZ_9"[i % 4];
                if (stop >= 0) text += std::string(1, static_cast<char>(stop)) + "a";
                p.SetText(text);
                // Reference walk: step past every following byte that IsIdentChar accepts.
                int expected = length + 1;
                while (expected <= p.Size() && p.IsIdentChar(static_cast<unsigned char>(
                                                   text[static_cast<size_t>(expected - 1)])))
                    ++expected;
                ASSERT_EQ(p.WordEndFrom(1), expected)
                    << "set " << static_cast<int>(set) << " length " << length << " stop " << stop;
                ASSERT_EQ(p.ReadWordView().size(), static_cast<size_t>(expected - 1));
            }
}

TEST(ScannerComments, LineCommentsOfEveryLengthEndAtTheLineEnd) {
    // Comments of 0..19 bytes after the marker, ended by LF, CR LF or the end of the text: in a
    // line-oriented language a comment after a statement stops before the CR, elsewhere the
    // line end is skipped too.
    for (const Lang* lang : {&kPascal, &kBasic})
        for (int length = 0; length < 20; ++length)
            for (const char* end : {"\n", "\r\n", ""}) {
                // A marker in the last byte is no comment (see marker_in_last_byte).
                if (length == 0 && *end == '\0') continue;
                const std::string marker = lang == &kBasic ? "'" : "//";
                const std::string body = marker + std::string(static_cast<size_t>(length), 'c');
                TfsParser p;
                Configure(p, *lang);
                p.SetText("x " + body + end + (*end ? "y" : ""));
                EXPECT_EQ(p.ReadWord(), "x");
                p.SkipBlanks();
                // "x " takes positions 1-2, so the body ends at 3+body.size(); e.g. "//cc" then CR
                // LF gives 7, so kPascal expects 9 at y while kBasic stays at the CR.
                const int bodyEnd = 3 + static_cast<int>(body.size());
                const int expected = *end == '\0' ? bodyEnd
                                     : lang == &kBasic && end[0] == '\r'
                                         ? bodyEnd
                                         : bodyEnd + static_cast<int>(std::strlen(end));
                EXPECT_EQ(p.Position(), expected) << marker << " " << length << " " << int(end[0]);
            }
}

// Reset restores markers, quotes, hex prefix, escapes, line-end skipping, the skip char and
// identchars, and clears keywords. It keeps commentline2 and case sensitivity.
TEST(ScannerSettings, ResetRestoresDefaultsButNotCommentLine2OrCase) {
    TfsParser p;
    Configure(p, kCpp);
    p.ApplySetting("commentline2", "rem");
    p.ApplySetting("identchars", "x");
    p.AddKeyword("if");
    p.ResetSettings();
    EXPECT_EQ(p.CommentLine1(), "//");
    EXPECT_EQ(p.CommentLine2(), "rem");
    EXPECT_TRUE(p.CaseSensitive());
    EXPECT_EQ(p.CommentBlock1Open(), "{");
    EXPECT_EQ(p.CommentBlock1Close(), "}");
    EXPECT_EQ(p.CommentBlock2Open(), "(*");
    EXPECT_EQ(p.CommentBlock2Close(), "*)");
    EXPECT_EQ(p.HexSequence(), "$");
    EXPECT_EQ(p.StringQuote(), '\'');
    EXPECT_FALSE(p.SpecStrChar());
    EXPECT_TRUE(p.SkipEOL());
    EXPECT_EQ(p.SkipChar(), '\0');
    EXPECT_TRUE(p.Keywords().empty());
    EXPECT_TRUE(p.IsIdentChar('a') && p.IsIdentChar('_') && p.IsIdentChar('9'));
    EXPECT_FALSE(p.IsIdentChar('$'));
    // "keywords" is not a setting ApplySetting accepts.
    EXPECT_FALSE(p.ApplySetting("keywords", ""));
}

TEST(ScannerSettings, BlockCommentSettingSplitsLikeACommaList) {
    TfsParser p;
    // Quoted items with extra blanks after the comma are unquoted and trimmed.
    p.SetCommentBlock1("\"<!\",  \">\"");
    EXPECT_EQ(p.CommentBlock1Open(), "<!");
    EXPECT_EQ(p.CommentBlock1Close(), ">");
    p.SetCommentBlock1("/* */");
    EXPECT_EQ(p.CommentBlock1Open(), "/*");
    EXPECT_EQ(p.CommentBlock1Close(), "*/");
}

// "" comes back on a blank and on 0x7f, and the position stays put both times (4 after the last).
TEST(ScannerTokens, PunctuationDoesNotSkipBlanks) {
    TfsParser p;
    p.SetText("+ ~\x7f"
              "a");
    EXPECT_EQ(p.ReadPunctuation(), "+");
    EXPECT_EQ(p.ReadPunctuation(), "");
    p.SkipBlanks();
    EXPECT_EQ(p.ReadPunctuation(), "~");
    EXPECT_EQ(p.ReadPunctuation(), "");
    EXPECT_EQ(p.Position(), 4);
}

// ReadBracketed reads up to the first > or ] that closes no opener of its own, skipping brackets
// inside either quote. It leaves the closer unread and skips no leading blanks.
TEST(ScannerTokens, BracketedTextCountsNestingOutsideQuotes) {
    struct Case {
        std::string text, token;
    };
    const Case cases[] = {
        {"a<b>c>rest", "a<b>c"},
        {"x[1]>", "x[1]"},
        {"'>'\">\"]", "'>'\">\""},
        {"\"it's\">", "\"it's\""},
        {" open<", " open<"}, // unterminated: the rest of the text
        {">", ""},
    };
    for (const Case& c : cases) {
        TfsParser p;
        p.SetText(c.text);
        EXPECT_EQ(p.ReadBracketed(), c.token) << c.text;
        // Position lands on the closer, one past the token: "a<b>c" leaves 6.
        EXPECT_EQ(p.Position(), static_cast<int>(c.token.size()) + 1) << c.text;
    }
}

TEST(ScannerTokens, LineEndConsumesWholeRun) {
    TfsParser p;
    p.SetText("  \r\n\r\n\nx");
    // Under default settings CR and LF are blanks, so no line end is ever reported.
    EXPECT_FALSE(p.ReadLineEnd()); // line ends skipped: CR and LF are blanks
    EXPECT_EQ(p.ReadWord(), "x");
    Configure(p, kBasic);
    p.SetText("a \r\n\r\n b");
    EXPECT_EQ(p.ReadWord(), "a");
    EXPECT_TRUE(p.ReadLineEnd());
    // Both CR LF pairs are taken at once, leaving 7, the blank before b.
    EXPECT_EQ(p.Position(), 7);
    EXPECT_FALSE(p.ReadLineEnd());
}

TEST(ScannerTokens, LineEndRunsOfEveryLength) {
    // Runs of 1..19 CR and LF bytes, followed by a blank, a word or the end of the text.
    for (int run = 1; run < 20; ++run)
        for (const char* after : {" x", "x", ""}) {
            std::string text = "a";
            // i%3==1 puts an LF among the CRs, so runs mix CR, CR LF and LF CR.
            for (int i = 0; i < run; ++i) text += i % 3 == 1 ? '\n' : '\r';
            text += after;
            TfsParser p;
            Configure(p, kBasic);
            p.SetText(text);
            EXPECT_EQ(p.ReadWord(), "a");
            EXPECT_TRUE(p.ReadLineEnd());
            // run+2 is the byte after the run; a following blank is not consumed.
            ASSERT_EQ(p.Position(), run + 2) << run << " '" << after << "'";
        }
}

TEST(ScannerPositions, LineAndColumnText) {
    TfsParser p;
    p.SetText("ab\ncd\r\n\n\tx");
    struct Case {
        int pos;
        const char* text;
    };
    const Case cases[] = {{1, "1:1"}, {3, "1:3"}, {4, "2:1"},  {6, "2:3"}, {7, "2:4"},
                          {8, "3:1"}, {9, "4:1"}, {10, "4:2"}, {11, "4:3"}};
    for (const Case& c : cases) {
        p.SetPosition(c.pos);
        EXPECT_EQ(p.PositionText(), c.text) << c.pos;
    }
    EXPECT_EQ(p.OffsetOf(1, 2), 4);
    EXPECT_EQ(p.OffsetOf(2, 4), 10);
    EXPECT_EQ(p.OffsetOf(1, 0), -1);
    EXPECT_EQ(p.OffsetOf(1, 5), -1);
}

TEST(ScannerPositions, LinesOfEveryLengthStartAfterEachLineFeed) {
    // Every text of up to 20 bytes of one pattern of LF, CR and other bytes per length and
    // shift, against counting the line feeds byte by byte.
    const char bytes[] = {'a', '\n', '\r', '\n', ' ', '\n', '\n', 'z', '\x8a', '\n', '\x0a'};
    for (size_t n = 0; n <= 20; ++n)
        for (size_t shift = 0; shift < sizeof bytes; ++shift) {
            std::string text;
            // Stepping by 7 over the 11 bytes, with a shift, gives a different order of LF, CR and
            // other bytes for each length.
            for (size_t i = 0; i < n; ++i) text += bytes[(i * 7 + shift) % sizeof bytes];
            TfsParser p;
            p.SetText(text);
            int line = 1, column = 1;
            // The end position Size()+1 must also get a line and column.
            for (int pos = 1; pos <= p.Size() + 1; ++pos) {
                int gotLine, gotColumn;
                p.LineAndColumn(pos, gotLine, gotColumn);
                ASSERT_EQ(gotLine, line) << n << " " << shift << " " << pos;
                ASSERT_EQ(gotColumn, column) << n << " " << shift << " " << pos;
                if (pos <= p.Size() && text[static_cast<size_t>(pos - 1)] == '\n') {
                    ++line;
                    column = 1;
                } else
                    ++column;
            }
        }
}

TEST(ScannerPositions, OffsetOfInvertsPositionText) {
    TfsParser p;
    p.SetText("x\n\n  yy\r\nzzz\n\n");
    for (int pos = 1; pos <= p.Size() + 1; ++pos) {
        int line, column;
        p.LineAndColumn(pos, line, column);
        // Each position, the end included, must come back from its own line and column.
        EXPECT_EQ(p.OffsetOf(column, line), pos);
        EXPECT_GE(column, 1);
    }
}

TEST(ScannerPositions, PositionsAskedInAnyOrderGiveTheirLine) {
    // Line lengths 0..9 over 60 lines; positions asked forwards, backwards and jumping (as the
    // starts of nodes spanning lines are asked among the positions of their contents).
    std::string text;
    // Indexed by position, so slot 0 is a placeholder.
    std::vector<std::pair<int, int>> where{{0, 0}}; // by position: line and column
    for (int line = 1; line <= 60; ++line) {
        for (int c = 0; c < line % 10; ++c) {
            text += 'x';
            where.emplace_back(line, c + 1);
        }
        text += '\n';
        where.emplace_back(line, line % 10 + 1);
    }
    where.emplace_back(61, 1); // the end of the text
    TfsParser p;
    p.SetText(text);
    std::vector<int> order;
    for (int pos = 1; pos <= p.Size() + 1; ++pos) order.push_back(pos);
    for (int pos = p.Size() + 1; pos >= 1; --pos) order.push_back(pos);
    // Jumps spread over 1..Size()+1 so no lookup can rely on the one before it.
    for (int k = 0; k < 500; ++k) order.push_back(1 + (k * 37 + (k % 3) * 211) % (p.Size() + 1));
    for (const int pos : order) {
        int line, column;
        p.LineAndColumn(pos, line, column);
        ASSERT_EQ(line, where[static_cast<size_t>(pos)].first) << pos;
        ASSERT_EQ(column, where[static_cast<size_t>(pos)].second) << pos;
    }
}

TEST(ScannerPositions, SetPositionClampsAndSetsTokenStart) {
    TfsParser p;
    p.SetText("abc");
    // Out-of-range positions clamp to 1..Size()+1, and the token start moves with the position.
    p.SetPosition(99);
    EXPECT_EQ(p.Position(), 4);
    EXPECT_EQ(p.TokenStart(), 4);
    EXPECT_EQ(p.ReadWord(), "");
    p.SetPosition(-5);
    EXPECT_EQ(p.Position(), 1);
    // Reading one byte past the text gives '\0'.
    EXPECT_EQ(p.CharAt(4), '\0');
}

} // namespace
} // namespace pt
