// The stored grammars against their outlines: every setting, keyword, error, type alias, rule,
// element and attribute, in order. The outline (tests/script/front/data/grammars/*.outline) is
// written in the notation the language descriptions use, so a slip in the XML shows up as a
// difference at a named place.
#include "script/front/fs_iilparser.h"
#include "script/front/fs_xml.h"
#include "value/TextUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pt {
namespace {

// One expected grammar element: its name, its attributes as key and value pairs in the order the
// outline writes them, and its child elements in order.
struct Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Node> children;
};

// A file that cannot be opened gives an empty vector without any error here. For an outline, the
// empty rule list then fails the test's ASSERT_FALSE.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// "add `op`, addtext "unminus", no blank skip" -> attributes.
std::vector<std::pair<std::string, std::string>> ParseAttrs(const std::string& text) {
    // Each part is either "no blank skip" or a key with a backquoted, double-quoted or bare value,
    // and it ends in ", " or at the end of the text. For example, `add \`op\`, addtext "unminus",
    // no blank skip` gives add=op, addtext=unminus, skip=0.
    static const std::regex part(
        R"re((?:(no blank skip)|(add|addtext|err|term|skip|separator|node|opt) (?:`([^`]*)`|"(.*?)"|(\S+?)))(?:, |$))re");
    std::vector<std::pair<std::string, std::string>> attrs;
    auto it = std::sregex_iterator(text.begin(), text.end(), part);
    size_t consumed = 0;
    for (; it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        // Each part must start where the previous one ended, so text the pattern skips over is
        // reported rather than silently dropped.
        EXPECT_EQ(static_cast<size_t>(m.position(0)), consumed) << "attributes: " << text;
        consumed = static_cast<size_t>(m.position(0) + m.length(0));
        if (m[1].matched) {
            attrs.emplace_back("skip", "0");
            continue;
        }
        std::string key = m[2];
        const std::string value = m[3].matched   ? m[3].str()
                                  : m[4].matched ? m[4].str()
                                                 : m[5].str();
        // The outline says "separator" for what the stored grammar keeps in its text attribute.
        if (key == "separator") key = "text";
        attrs.emplace_back(key, value);
    }
    // This catches text after the last part that matched.
    EXPECT_EQ(consumed, text.size()) << "attributes: " << text;
    return attrs;
}

Node ParseElement(const std::string& text) {
    // Without "; " the head is the whole text, because substr with npos takes everything, and
    // there are no attributes.
    const size_t semi = text.find("; ");
    const std::string head = text.substr(0, semi);
    Node n;
    if (semi != std::string::npos) n.attrs = ParseAttrs(text.substr(semi + 2));
    static const std::regex literal(R"re((char|keyword) "(.*)")re"), rule(R"re(rule `(\w+)`)re");
    std::smatch m;
    if (std::regex_match(head, m, literal)) {
        n.name = m[1];
        // A literal's quoted text becomes a text attribute. For example, `keyword "BEGIN"; err
        // \`e1\`` gives element keyword with text=BEGIN and err=e1.
        n.attrs.insert(n.attrs.begin(), {"text", m[2]});
    } else if (head == "keyword (any)") {
        n.name = "keyword";
    } else if (std::regex_match(head, m, rule)) {
        // A reference to another rule is an element named after that rule.
        n.name = m[1];
    } else {
        n.name = head;
    }
    return n;
}

struct Outline {
    std::string language;
    // The stored grammar's root holds parser first, then types, then one element per rule.
    Node parser{"parser", {}, {}}, types{"types", {}, {}};
    std::vector<Node> rules;
};

Outline ReadOutline(const std::string& path) {
    Outline o;
    Node keywords{"keywords", {}, {}}, errors{"errors", {}, {}};
    bool inRules = false;
    // Each entry points into the children vector of the entry below it. That vector only grows
    // after every deeper entry has been popped, so the stored pointers stay valid.
    std::vector<std::pair<int, Node*>> open; // indentation depth, element
    // A rule line looks like "4. `expr` (node `x`): ..." with a number, a backquoted name,
    // optional attributes in parentheses, and a colon.
    static const std::regex ruleLine(R"re(\d+\. `(\w+)`(?: \((.*)\))?:.*)re"),
        bullet(R"re(( *)- (.*))re");
    for (const std::string& line : ReadLines(path)) {
        if (line.empty() || line[0] == '#') continue;
        auto rest = [&](size_t n) { return line.substr(n); };
        auto pairOf = [&](size_t n) {
            const std::string r = rest(n);
            const size_t sp = r.find(' ');
            // The text splits at the first blank into key and value. For example, "setting skipeol
            // 0" gives skipeol and 0.
            return std::pair{r.substr(0, sp), r.substr(sp + 1)};
        };
        if (inRules) {
            std::smatch m;
            if (std::regex_match(line, m, ruleLine)) {
                o.rules.push_back(
                    {m[1], m[2].matched ? ParseAttrs(m[2]) : decltype(Node::attrs){}, {}});
                // Each new rule restarts the stack, because the push may have moved the earlier
                // rules.
                open = {{0, &o.rules.back()}};
            } else if (std::regex_match(line, m, bullet)) {
                // Depth is computed as (spaces - 1) / 2. So 3 spaces give 1 (a top element under
                // its rule) and 5 spaces give 2 (its child).
                const int depth = static_cast<int>(m[1].length() - 1) / 2;
                while (open.back().first >= depth) open.pop_back();
                Node* parent = open.back().second;
                parent->children.push_back(ParseElement(m[2]));
                open.emplace_back(depth, &parent->children.back());
            } else {
                ADD_FAILURE() << "outline line not understood: " << line;
            }
        } else if (line.starts_with("language ")) {
            o.language = rest(9);
        } else if (line.starts_with("setting ")) {
            auto [k, v] = pairOf(8);
            o.parser.children.push_back({k, {{"text", v}}, {}});
        } else if (line.starts_with("keywords ")) {
            std::istringstream words(rest(9));
            for (std::string w; std::getline(words, w, ',');)
                keywords.children.push_back({w.substr(w.find_first_not_of(' ')), {}, {}});
        } else if (line.starts_with("error ")) {
            auto [k, v] = pairOf(6);
            errors.children.push_back({k, {{"text", v}}, {}});
        } else if (line.starts_with("type ")) {
            auto [k, v] = pairOf(5);
            o.types.children.push_back({k, {{"type", v}}, {}});
        } else if (line == "rules:") {
            inRules = true;
        }
    }
    // Keywords and errors are added after the settings, whatever order the outline uses. This
    // matches the parser element's child order.
    o.parser.children.push_back(keywords);
    o.parser.children.push_back(errors);
    return o;
}

// Attribute names of an element, in the order written: name="value" pairs, values without a
// raw double quote (it is stored as a character reference).
std::vector<std::string> AttributeNames(const TfsXMLItem* item) {
    // The scan skips blanks and '/', takes the name up to =", then jumps past the closing quote.
    // For example, `text="a" pos="1:2"` gives text and pos.
    std::vector<std::string> names;
    const std::string& t = item->Text;
    size_t p = 0;
    while (true) {
        p = t.find_first_not_of(" \t\r\n/", p);
        if (p == std::string::npos) break;
        const size_t eq = t.find("=\"", p);
        if (eq == std::string::npos) {
            ADD_FAILURE() << "attribute text not understood: " << t;
            break;
        }
        names.push_back(t.substr(p, eq - p));
        const size_t close = t.find('"', eq + 2);
        // An unclosed value ends the scan.
        if (close == std::string::npos) break;
        p = close + 1;
    }
    return names;
}

// Values are checked key by key. Names are compared as sorted lists, so order does not matter but
// a duplicate or an extra attribute does. A failed ASSERT returns from this call only, so sibling
// comparisons still run. The path names the place, for example "rule expr/char[0]".
void Compare(const Node& want, const TfsXMLItem* got, const std::string& path) {
    ASSERT_NE(got, nullptr) << path;
    EXPECT_EQ(got->Name, want.name) << path;
    std::vector<std::string> wantNames;
    for (const auto& [k, v] : want.attrs) {
        wantNames.push_back(k);
        EXPECT_EQ(got->Prop(k), v) << path << " attribute " << k;
    }
    std::vector<std::string> gotNames = AttributeNames(got);
    std::sort(wantNames.begin(), wantNames.end());
    std::sort(gotNames.begin(), gotNames.end());
    EXPECT_EQ(gotNames, wantNames) << path << " attribute names";
    // The count is asserted before recursing, so Items(i) below stays within range.
    ASSERT_EQ(got->Count(), static_cast<int>(want.children.size())) << path << " children";
    for (size_t i = 0; i < want.children.size(); ++i)
        Compare(want.children[i], got->Items(static_cast<int>(i)),
                path + "/" + want.children[i].name + "[" + std::to_string(i) + "]");
}

// Each parameter is a pair: the registered language name and its outline file.
class GrammarTest : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(GrammarTest, StoredGrammarMatchesItsOutline) {
    const auto [language, file] = GetParam();
    const Outline want =
        ReadOutline(std::string(PT_TEST_DATA_DIR) + "/script/front/data/grammars/" + file);
    // The outline's language line must name the language under test, so a file paired with the
    // wrong language fails at once.
    ASSERT_EQ(want.language, language);
    ASSERT_FALSE(want.rules.empty());

    const std::string text = LanguageGrammar(language);
    // The header and the root follow each other without a blank.
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\"?><language text=\"")) << text.substr(0, 60);
    TfsXMLDocument doc;
    doc.LoadFromString(text);
    const TfsXMLItem* root = doc.Root();
    EXPECT_EQ(root->Name, "language");
    EXPECT_EQ(root->Prop("text"), language);
    // Two fixed children come first, parser and types, then the rules from index 2 in outline
    // order.
    ASSERT_EQ(root->Count(), static_cast<int>(2 + want.rules.size()));
    Compare(want.parser, root->Items(0), "parser");
    Compare(want.types, root->Items(1), "types");
    for (size_t i = 0; i < want.rules.size(); ++i)
        Compare(want.rules[i], root->Items(static_cast<int>(i + 2)), "rule " + want.rules[i].name);
}

// The fuzz dictionary of the script languages holds every keyword and every literal word or
// character of the grammars, so that fuzzing reaches every rule.
TEST_P(GrammarTest, FuzzDictionaryHoldsEveryKeywordAndLiteral) {
    std::set<std::string> tokens;
    for (const std::string& line :
         ReadLines(std::string(PT_TEST_DATA_DIR) + "/fuzz/script_languages.dict")) {
        // Only quoted entries count. Inside them, a backslash makes the next character literal, so
        // `"a\"b"` gives a"b. The last character is taken to be the closing quote.
        if (line.size() < 2 || line[0] != '"') continue;
        std::string t;
        for (size_t i = 1; i + 1 < line.size(); ++i) {
            if (line[i] == '\\') ++i;
            t += line[i];
        }
        // Comparison ignores ASCII case, both here and for the grammar's words.
        tokens.insert(LowerCaseAscii(t));
    }
    TfsXMLDocument doc;
    doc.LoadFromString(LanguageGrammar(GetParam().first));
    // An explicit stack visits every element of the grammar, depth first.
    std::vector<const TfsXMLItem*> stack{doc.Root()};
    while (!stack.empty()) {
        const TfsXMLItem* item = stack.back();
        stack.pop_back();
        if (item->Name == "keywords") {
            for (int i = 0; i < item->Count(); ++i)
                EXPECT_TRUE(tokens.contains(LowerCaseAscii(item->Items(i)->Name)))
                    << item->Items(i)->Name;
        }
        // Elements without text, such as a keyword that accepts any keyword, add no word to check.
        if ((item->Name == "keyword" || item->Name == "char") && !item->Prop("text").empty()) {
            EXPECT_TRUE(tokens.contains(LowerCaseAscii(item->Prop("text")))) << item->Prop("text");
        }
        for (int i = 0; i < item->Count(); ++i) stack.push_back(item->Items(i));
    }
}

// Test names come from the outline file's stem, for example "pascal.outline" gives "pascal".
INSTANTIATE_TEST_SUITE_P(Languages, GrammarTest,
                         testing::Values(std::pair{"PascalScript", "pascal.outline"},
                                         std::pair{"C++Script", "cpp.outline"},
                                         std::pair{"JScript", "js.outline"},
                                         std::pair{"BasicScript", "basic.outline"}),
                         [](const auto& info) {
                             std::string n = info.param.second;
                             return n.substr(0, n.find('.'));
                         });

} // namespace
} // namespace pt
