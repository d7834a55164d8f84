#include "script/front/fs_iilparser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "value/fs_errors.h"

namespace pt {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string WithoutCR(std::string s) {
    std::erase(s, '\r');
    return s;
}

// The intermediate tree without positions: name, "=text" for leaves that carry one, children
// in parentheses. Makes structure assertions short and readable.
std::string Shape(const TfsXMLItem* item) {
    std::string s = item->Name;
    const std::string text = item->Prop("text");
    if (!text.empty()) s += "=" + text;
    if (item->Name == "uses") s += "[" + item->Prop("unit") + "]";
    if (item->Count() > 0) {
        s += "(";
        for (int i = 0; i < item->Count(); ++i) {
            if (i > 0) s += " ";
            s += Shape(item->Items(i));
        }
        s += ")";
    }
    return s;
}

// One compilation the way the script object drives it: lines joined with CR LF.
struct Compile {
    TfsILOwnerData owner;
    TfsILParser parser{owner};
    bool ok = false;

    explicit Compile(const std::string& source, const std::string& language = "PascalScript",
                     std::function<std::string(const std::string&)> units = nullptr) {
        owner.onGetUnit = std::move(units);
        parser.SelectLanguage(language);
        ok = parser.MakeIL(JoinLines(SplitLines(source)));
    }
    std::string shape() const { return Shape(parser.ILDocument().Root()); }
    // The statements of the main block.
    std::string body() const {
        const TfsXMLItem* root = parser.ILDocument().Root();
        for (int i = 0; i < root->Count(); ++i)
            if (root->Items(i)->Name == "compoundstmt") return Shape(root->Items(i));
        return "";
    }
};

// The builder reads the parser's tree; tools, units and late binding read the document. Both
// must say the same: every element's name and children, and the text, pos, pos1 and unit
// attributes, as the XML reader gives them back from the document's text.
void ExpectSameProgram(const TfsILNode* node, const TfsXMLItem* item, const std::string& where) {
    ASSERT_EQ(std::string(node->Name()), item->Name) << where;
    for (const char* attribute : {"text", "pos", "pos1", "unit"})
        EXPECT_EQ(node->Prop(attribute), item->Prop(attribute)) << where << " " << attribute;
    EXPECT_EQ(node->Text(), item->Prop("text")) << where;
    std::string pos;
    node->PosText(pos);
    EXPECT_EQ(pos, item->Prop("pos")) << where;
    ASSERT_EQ(node->Count(), item->Count()) << where;
    for (int i = 0; i < node->Count(); ++i)
        ExpectSameProgram(node->Items(i), item->Items(i), where + "/" + item->Name);
}

TEST(ILParserLines, JoinEndsEveryLineWithCRLF) {
    struct Case {
        std::vector<std::string> lines;
        std::string text;
    };
    const Case cases[] = {{{}, ""},
                          {{""}, "\r\n"},
                          {{"a", "", "bc"}, "a\r\n\r\nbc\r\n"},
                          {{std::string(40, 'x'), "y"}, std::string(40, 'x') + "\r\ny\r\n"}};
    for (const Case& c : cases) {
        EXPECT_EQ(JoinLines(c.lines), c.text);
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

TEST(ILParserTest, TheBuildersTreeSaysWhatTheDocumentSays) {
    struct Case {
        const char* language;
        const char* source;
    } cases[] = {
        {"PascalScript", "var s: String; a: array[1..3] of Integer;\n"
                         "function F(x: Integer = 2): String;\nbegin\n  Result := 'r';\nend;\n"
                         "begin\n  s := 'a\"b<c>d&quot;e&amp;f&#65;' + #13#10 + F(1);\n"
                         "  if s <> '' then s := s + 'x' else s := '';\n"
                         "  a[2] := Length(s) * (3 - 1);\nend."},
        {"C++Script", "int i; string s;\n{\n  for (i = 0; i < 3; i++) { s = s + \"<q>\"; }\n"
                      "  s = <Row.Temp&amp;'x'>;\n  i += 2;\n}\n"},
        {"JScript", "var a = \"q<r>\";\nfunction g(x) { return x + \"&quot;\"; }\n"
                    "a = g(a) + <b c>;\n"},
        {"BasicScript", "Dim s\ns = \"a<b>\" & \"&quot;\"\nIf s <> \"\" Then\n  s = s & <x>\n"
                        "End If\n"},
        // A unit: the document's text carries it, and the tree is read from the document.
        {"PascalScript", "uses 'u.pas';\nbegin\n  Hello;\nend."},
    };
    for (const Case& c : cases) {
        Compile compile(c.source, c.language, [](const std::string&) {
            return std::string("procedure Hello;\nbegin\nend;\nbegin\nend.");
        });
        ASSERT_TRUE(compile.ok) << c.source << ": " << compile.owner.errorLocation << ": "
                                << compile.owner.errorText;
        TfsXMLDocument reread;
        reread.LoadFromString(compile.parser.ILDocument().SaveToString());
        ExpectSameProgram(compile.parser.ILRoot(), reread.Root(), c.language);
    }
}

TEST(ILParserTest, TreeFromTheRecordsSaysWhatTheirTextSays) {
    // The tree is made from the parser's records in one pass; a parse that writes a name which
    // only the document's text reads right goes through that text instead (with positions
    // written one by one). A leaf with such a name at the program's start sends the same
    // program that way: everything after it must be the same, node for node. The programs
    // have statements over several lines, blank and comment lines between them, and nodes
    // whose first token stands on a later line than the text before them.
    struct Case {
        const char* language;
        const char* source;
    } cases[] = {
        {"PascalScript",
         "var a, b: Integer;\n\n{ comment\n  lines }\nprocedure P(x: Integer);\nbegin\n"
         "  a :=\n\n    x * (b +\n   1);\n  if a > 1 then\n    b := 2\n  else\n    b := 3;\n"
         "end;\n\nbegin\n  P(\n 1);\n  while a < 3 do a := a + 1;\n  a := -a\nend."},
        {"C++Script", "int a, b;\n\n// c\nvoid P(int x) {\n  a =\n\n  x * (b +\n  1);\n"
                      "  if (a > 1)\n    b = 2;\n  else b = 3;\n}\n{\n  P(\n1);\n"
                      "  for (a = 0; a < 3;\n a++) b = b + a;\n}\n"},
        {"JScript", "var a, b;\n\nfunction P(x) {\n  a =\n   x * (b +\n 1);\n  if (a > 1)\n"
                    "    b = 2;\n  else b = 3;\n}\nP(\n1);\nwhile (a < 3) a = a + 1;\n"},
        {"BasicScript", "Dim a, b\n\n' c\nSub P(x)\n  a = x * _\n   (b + 1)\n  If a > 1 Then\n"
                        "    b = 2\n  Else\n    b = 3\n  End If\nEnd Sub\nP(1)\n"
                        "While a < 3\n  a = a + 1\nWend\n"},
    };
    for (const Case& c : cases) {
        std::string grammar = LanguageGrammar(c.language);
        const size_t program = grammar.find("<program>");
        ASSERT_NE(program, std::string::npos) << c.language;
        grammar.insert(program + 9, "<sequence add=\"start mark\"/>");
        const std::string marked = std::string(c.language) + " with a start mark";
        RegisterLanguage(marked, grammar);
        Compile byTree(c.source, c.language);
        Compile byText(c.source, marked);
        ASSERT_TRUE(byTree.ok) << c.language << ": " << byTree.owner.errorLocation << ": "
                               << byTree.owner.errorText;
        ASSERT_TRUE(byText.ok) << marked << ": " << byText.owner.errorText;
        const TfsILNode* tree = byTree.parser.ILRoot();
        const TfsXMLItem* text = byText.parser.ILDocument().Root();
        ASSERT_EQ(text->Count(), tree->Count() + 1) << c.language;
        EXPECT_EQ(text->Items(0)->Name, "start") << c.language;
        for (int i = 0; i < tree->Count(); ++i)
            ExpectSameProgram(tree->Items(i), text->Items(i + 1), c.language);
    }
}

TEST(ILParserTest, ForLoopGivesTheDocumentedIntermediateProgram) {
    Compile c(ReadFile(std::string(PT_TEST_DATA_DIR) + "/script/front/data/for_loop.pas"));
    ASSERT_TRUE(c.ok) << c.owner.errorText << " at " << c.owner.errorLocation;
    EXPECT_EQ(c.owner.errorText, "");
    EXPECT_EQ(c.owner.errorLocation, "");
    c.parser.ILDocument().Indented = true;
    EXPECT_EQ(WithoutCR(c.parser.ILDocument().SaveToString()),
              ReadFile(std::string(PT_TEST_DATA_DIR) + "/script/front/data/for_loop.il.xml"));
}

struct ErrorCase {
    const char* source;
    const char* text;
    const char* location;
};

TEST(ILParserTest, SyntaxErrorsReportTheFirstTokenThatDidNotFit) {
    const ErrorCase cases[] = {
        {"begin a := 1 b := 2 end.", "';' expected", "1:14"},
        {"x := 1", "'BEGIN' expected", "1:1"},
        {"begin if a > = b then end.", "'THEN' expected", "1:12"},
        // Parsing goes on after the first error and meets "';' expected"; only the first counts.
        {"begin\n  x := ;\n  y := ;\nend.", "Expression expected", "2:8"},
        {"var Begin: Integer; begin end.", "Identifier expected", "1:5"},
        {"var bEGIN: Integer; begin end.", "Identifier expected", "1:5"},
        {"begin end", "'.' expected", "2:1"}, // the blanks after "end" are skipped
        {"begin x := (1 + 2; end.", "')' expected", "1:18"},
        {"begin case x of 1: a else b c end.", "'END' expected", "1:29"},
        {"begin for i := 1 do x; end.", "'TO' or 'DOWNTO' expected", "1:18"},
        {"begin try x; end; end.", "'FINALLY' or 'EXCEPT' expected", "1:14"},
        {"begin x := <a]; end.", "'>' expected", "1:14"},
        {"var a: array[1..2 of Integer; begin end.", "']' expected", "1:19"},
        {"procedure P(a: Integer; begin end; begin end.", "')' expected", "1:25"},
        {"begin repeat x; end.", "'UNTIL' expected", "1:17"},
    };
    for (const auto& tc : cases) {
        Compile c(tc.source);
        EXPECT_FALSE(c.ok) << tc.source;
        EXPECT_EQ(c.owner.errorText, tc.text) << tc.source;
        EXPECT_EQ(c.owner.errorLocation, tc.location) << tc.source;
    }
}

struct ShapeCase {
    const char* source;
    const char* body; // shape of the main compound statement
};

TEST(ILParserTest, StatementsAndExpressionsGiveTheirIntermediateElements) {
    const ShapeCase cases[] = {
        // The then part exists even when empty.
        {"begin if x then else y := 1 end.",
         "compoundstmt(ifstmt(expr(dsgn(node=x)) thenstmt elsestmt(assignstmt(dsgn(node=y) "
         "expr(number=1)))))"},
        {"begin x := -a >= b <> c <= d end.",
         "compoundstmt(assignstmt(dsgn(node=x) expr(op=unminus dsgn(node=a) op=>= dsgn(node=b) "
         "op=<> dsgn(node=c) op=<= dsgn(node=d))))"},
        {"begin x := not (a and b) or c mod 2 end.",
         "compoundstmt(assignstmt(dsgn(node=x) expr(op=not op=( expr(dsgn(node=a) op=and "
         "dsgn(node=b)) op=) op=or dsgn(node=c) op=mod number=2)))"},
        {"begin x := a in [1, 3..5] end.",
         "compoundstmt(assignstmt(dsgn(node=x) expr(dsgn(node=a) op=in set(expr(number=1) "
         "expr(number=3) range=. expr(number=5)))))"},
        {"begin @p.q[1, 2](x).end; end.",
         "compoundstmt(callstmt(dsgn(addr=@ node=p node=q node=[ expr(number=1) expr(number=2) "
         "expr(dsgn(node=x)) node=end)))"},
        {"begin x := <Table.\"Field\"> end.",
         "compoundstmt(assignstmt(dsgn(node=x) expr(dsgn(node=Get "
         "expr(string='Table.\"Field\"')))))"},
        {"begin for i := 9 downto 1 do ; end.",
         "compoundstmt(forstmt(ident=i expr(number=9) downto=downto expr(number=1)))"},
        {"begin case x of 1, 2: a; 3..4: b; else c; end end.",
         "compoundstmt(casestmt(expr(dsgn(node=x)) caseselector(set(expr(number=1) "
         "expr(number=2)) callstmt(dsgn(node=a))) caseselector(set(expr(number=3) range=. "
         "expr(number=4)) callstmt(dsgn(node=b))) callstmt(dsgn(node=c))))"},
        {"begin try a except b end; repeat break; continue; exit until x end.",
         "compoundstmt(trystmt(callstmt(dsgn(node=a)) exceptstmt(callstmt(dsgn(node=b)))) "
         "repeatstmt(break continue exit expr(dsgn(node=x))))"},
        {"begin with a, b do while c do d end.",
         "compoundstmt(with(dsgn(node=a) dsgn(node=b) whilestmt(expr(dsgn(node=c)) "
         "callstmt(dsgn(node=d)))))"},
        {"begin s := 'it''s' + #65'b' + $1F end.",
         "compoundstmt(assignstmt(dsgn(node=s) expr(string='it's' op=+ string='Ab' op=+ "
         "number=$1F)))"},
    };
    for (const auto& tc : cases) {
        Compile c(tc.source);
        ASSERT_TRUE(c.ok) << tc.source << ": " << c.owner.errorText << " at "
                          << c.owner.errorLocation;
        EXPECT_EQ(c.body(), tc.body) << tc.source;
    }
}

TEST(ILParserTest, DeclarationsGiveTheirIntermediateElements) {
    Compile c(
        "program P;\n"
        "const N = 5;\n"
        "var a, b: array[5] of Integer; c: array[0..4, 2] of String = 'x'; d: array of Byte;\n"
        "function F(var x, y: Integer; const s: String = ''; z: Variant): Boolean;\n"
        "  var t: Integer;\n"
        "  procedure Q; begin end;\n"
        "begin Result := True end;\n"
        "begin end.\n"
        "this text after the final end is never read ((( '");
    ASSERT_TRUE(c.ok) << c.owner.errorText << " at " << c.owner.errorLocation;
    // An array bound written as one expression gives a dim with two identical expressions:
    // the range alternative emitted the first before it failed.
    EXPECT_EQ(c.shape(),
              "program(const(ident=N expr(number=5)) "
              "var(ident=a ident=b array(dim(expr(number=5) expr(number=5))) type=Integer) "
              "var(ident=c array(dim(expr(number=0) expr(number=4)) dim(expr(number=2) "
              "expr(number=2))) type=String init(expr(string='x'))) "
              "var(ident=d array type=Byte) "
              "function(name=F parameters(varparams var(ident=x ident=y type=Integer) "
              "var(ident=s type=String init(expr(string=''))) var(ident=z type=Variant)) "
              "type=Boolean var(ident=t type=Integer) procedure(name=Q compoundstmt) "
              "compoundstmt(assignstmt(dsgn(node=Result) expr(dsgn(node=True))))) "
              "compoundstmt types)");
}

TEST(ILParserTest, LeafAndNodePositionsPointAtTokens) {
    // Comments and blanks before a node are skipped for its pos; pos1 ends before blanks.
    Compile c("begin\n  x := {c} a  +  1 ;\nend.");
    ASSERT_TRUE(c.ok);
    const TfsXMLItem* assign = c.parser.ILDocument().Root()->Items(0)->Items(0);
    EXPECT_EQ(assign->Prop("pos"), "2:3");
    const TfsXMLItem* expr = assign->Items(1);
    EXPECT_EQ(expr->Prop("pos"), "2:12");
    EXPECT_EQ(expr->Prop("pos1"), "2:19");
    EXPECT_EQ(expr->Items(1)->Prop("pos"), "2:16"); // op: just after "+"
}

TEST(ILParserTest, UnknownLanguageIsAnException) {
    TfsILOwnerData owner;
    TfsILParser parser(owner);
    try {
        parser.SelectLanguage("NoSuchScript");
        FAIL() << "no exception";
    } catch (const EScriptError& e) {
        EXPECT_STREQ(e.what(), "Language 'NoSuchScript' not found");
    }
    EXPECT_NE(LanguageGrammar("pascalscript").find("<language text=\"PascalScript\">"),
              std::string::npos);
}

// A small grammar for what PascalScript does not use: the directive, missing rules, types,
// line ends, case sensitivity.
const char* const kTinyGrammar =
    "<?xml version=\"1.0\"?><language text=\"Tiny\"><parser><skipeol text=\"0\"/>"
    "<casesensitive text=\"1\"/><declarevars text=\"0\"/><keywords><go/></keywords>"
    "<errors><err1 text=\"go expected\"/><err2 text=\"line end expected\"/></errors></parser>"
    "<types><int type=\"Integer\"/></types>"
    "<program><loop><line/></loop></program>"
    "<line node=\"stmt\"><keyword text=\"GO\" err=\"err1\" term=\"1\"/><ident add=\"who\"/>"
    "<eol err=\"err2\"/></line></language>";

TEST(ILParserTest, TinyGrammarSettingsTypesAndLineEnds) {
    RegisterLanguage("TinyScript", kTinyGrammar);
    Compile c("go x\ngo Go\n", "tinyscript");
    ASSERT_TRUE(c.ok) << c.owner.errorText;
    EXPECT_FALSE(c.parser.NeedDeclareVars());
    // Case-sensitive: "Go" is an identifier, not the keyword; types are copied last.
    EXPECT_EQ(c.shape(), "program(stmt(who=x) stmt(who=Go) types(int))");
    EXPECT_EQ(c.parser.ILDocument().Root()->Items(2)->Items(0)->Prop("type"), "Integer");

    Compile upper("GO x\n", "TinyScript");
    EXPECT_EQ(upper.owner.errorText, "go expected");
    Compile noEol("go x go y\n", "TinyScript");
    EXPECT_EQ(noEol.owner.errorText, "line end expected");
    EXPECT_EQ(noEol.owner.errorLocation, "1:6");
}

TEST(ILParserTest, LanguageDirectiveSwitchesGrammarOnlyAtTheFirstByte) {
    RegisterLanguage("TinyScript", kTinyGrammar);
    Compile c("#language TinyScript \ngo x\n");
    ASSERT_TRUE(c.ok) << c.owner.errorText;
    EXPECT_EQ(c.parser.LanguageName(), "TinyScript");
    EXPECT_EQ(c.shape(), "program(stmt(who=x) types(int))");

    Compile late(" #language TinyScript\ngo x\n");
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.parser.LanguageName(), "PascalScript");
    EXPECT_EQ(late.owner.errorText, "'BEGIN' expected");

    EXPECT_THROW(Compile("#language Nowhere\nbegin end."), EScriptError);
}

TEST(ILParserTest, ReferenceToMissingRuleIsInvalidLanguageDefinition) {
    RegisterLanguage("BrokenScript", "<?xml version=\"1.0\"?><language><program><sequence>"
                                     "<nosuchrule/></sequence></program></language>");
    try {
        Compile c("anything", "BrokenScript");
        FAIL() << "no exception";
    } catch (const EScriptError& e) {
        EXPECT_STREQ(e.what(), "Invalid language definition");
    }
}

TEST(ILParserTest, DeepNestingIsAnErrorNotACrash) {
    const std::string parens =
        "begin x := " + std::string(5000, '(') + "1" + std::string(5000, ')') + " end.";
    std::string blocks;
    for (int i = 0; i < 3000; ++i) blocks += "begin ";
    for (int i = 0; i < 3000; ++i) blocks += "end; ";
    for (const std::string& source : {parens, "begin " + blocks + " end."}) {
        Compile c(source);
        EXPECT_FALSE(c.ok);
        EXPECT_EQ(c.owner.errorText, "Nesting too deep");
        EXPECT_EQ(c.owner.errorLocation.substr(0, 2), "1:");
    }
    // Ordinary nesting is far below the limit.
    Compile fine("begin x := " + std::string(200, '(') + "1" + std::string(200, ')') + " end.");
    EXPECT_TRUE(fine.ok) << fine.owner.errorText;
}

TEST(ILParserTest, CLikeStatementsGiveTheirIntermediateElements) {
    struct Case {
        const char* language;
        const char* source;
        const char* shape; // of the main block
    } cases[] = {
        // Three clauses: compound statements around the initialisation and step items.
        {"C++Script", "{ for (i = 0, j = 1; i < 2; i++) ; }",
         "compoundstmt(cppforstmt(compoundstmt(assignstmt(dsgn(node=i) expr(number=0)) "
         "assignstmt(dsgn(node=j) expr(number=1))) expr(dsgn(node=i) op=< number=2) "
         "compoundstmt(callstmt(dsgn(node=i) modificator=+)) empty))"},
        // JScript's clauses are single statements.
        {"JScript", "for (i = 0; i < 2; i--) x += 1;",
         "compoundstmt(cppforstmt(assignstmt(dsgn(node=i) expr(number=0)) "
         "expr(dsgn(node=i) op=< number=2) callstmt(dsgn(node=i) modificator=-) "
         "assignstmt(dsgn(node=x) modificator=+ expr(number=1))))"},
        {"JScript", "do x *= 2; while (x < 9);",
         "compoundstmt(repeatstmt(assignstmt(dsgn(node=x) modificator=* expr(number=2)) "
         "expr(dsgn(node=x) op=< number=9) inverse))"},
        {"C++Script", "{ return; return x == 1; }",
         "compoundstmt(return return(expr(dsgn(node=x) op== number=1)))"},
        // Operators map onto the engine's names.
        {"JScript", "x = !a != b || c ^ d % e && f << g >> h;",
         "compoundstmt(assignstmt(dsgn(node=x) expr(op=not dsgn(node=a) op=<> dsgn(node=b) "
         "op=or dsgn(node=c) op=xor dsgn(node=d) op=mod dsgn(node=e) op=and dsgn(node=f) "
         "op=shl dsgn(node=g) op=shr dsgn(node=h))))"},
        // Later bracket groups only add their indexes.
        {"C++Script", "{ a[1][2] = new T; delete b; }",
         "compoundstmt(assignstmt(dsgn(node=a node=[ expr(number=1) expr(number=2)) "
         "expr(new(dsgn(node=T)))) delete(dsgn(node=b)))"},
        {"JScript", "var a[2], b = [1, 3..4]; with (o) f(); y = 1 z = 2",
         "compoundstmt(var(ident=a array(dim(expr(number=2)))) var(ident=b init(expr(set(expr("
         "number=1) expr(number=3) range=. expr(number=4))))) with(dsgn(node=o) "
         "callstmt(dsgn(node=f))) assignstmt(dsgn(node=y) expr(number=1)) "
         "assignstmt(dsgn(node=z) expr(number=2)))"},
        // Keywords in any case; the hex prefix only in lower case: 0X1 is 0 and a call of X1.
        {"JScript", "IF (x) y = 1; ELSE Y = 0X1;",
         "compoundstmt(ifstmt(expr(dsgn(node=x)) thenstmt(assignstmt(dsgn(node=y) "
         "expr(number=1))) elsestmt(assignstmt(dsgn(node=Y) expr(number=0)))) "
         "callstmt(dsgn(node=X1)))"},
        {"C++Script", "{ s = \"a\\\"b\\x41\\n\" + 0x1F; }",
         "compoundstmt(assignstmt(dsgn(node=s) expr(string='a\"bA\n' op=+ number=$1F)))"},
    };
    for (const Case& c : cases) {
        Compile compiled(c.source, c.language);
        EXPECT_TRUE(compiled.ok) << c.source << ": " << compiled.owner.errorText;
        EXPECT_EQ(WithoutCR(compiled.body()), c.shape) << c.source;
    }
}

TEST(ILParserTest, CLikeDeclarationsGiveTheirIntermediateElements) {
    Compile cpp("#define N 2\nint a[N][3] = 1, b;\nvoid f(int &x, string y = \"\") { }\n{ }",
                "C++Script");
    ASSERT_TRUE(cpp.ok) << cpp.owner.errorText;
    EXPECT_EQ(cpp.shape(),
              "program(const(ident=N expr(number=2)) var(type=int ident=a "
              "array(dim(expr(dsgn(node=N))) dim(expr(number=3))) init(expr(number=1)) ident=b) "
              "function(type=void name=f parameters(var(type=int varparam=& ident=x) "
              "var(type=string ident=y init(expr(string='')))) compoundstmt) "
              "compoundstmt types(int long void bool float))");
}

TEST(ILParserTest, CLikeBadInputIsAnErrorNotACrash) {
    const std::string braces = std::string(10000, '{') + std::string(10000, '}');
    for (const char* language : {"C++Script", "JScript"}) {
        Compile deep(braces, language);
        EXPECT_FALSE(deep.ok) << language;
        EXPECT_EQ(deep.owner.errorText, "Nesting too deep") << language;
        EXPECT_EQ(deep.owner.errorLocation.substr(0, 2), "1:") << language;
    }
    std::string cases = "switch (x) {";
    for (int i = 0; i < 10000; ++i) cases += " case " + std::to_string(i) + ": x = 1;";
    cases += " }";
    Compile many("{ " + cases + " }", "C++Script");
    EXPECT_TRUE(many.ok) << many.owner.errorText;
    std::string line;
    while (line.size() < 1000000) line += "x = x + 1; ";
    Compile big(line, "JScript");
    EXPECT_TRUE(big.ok) << big.owner.errorText;

    struct Case {
        const char* language;
        const char* source;
        const char* error; // position: message
    } errors[] = {
        {"C++Script", "{ s = \"abc; }", "1:7: Expression expected"},
        {"JScript", "{ s = \"abc; }", "1:7: Expression expected"},
        {"C++Script", "{ x = 1; /* no end", "2:1: '}' expected"},
        {"C++Script", "#", "2:1: 'DEFINE' expected"},
        {"C++Script", "{ While (x) x = 1; }", "1:13: ';' expected"},
    };
    for (const Case& c : errors) {
        Compile bad(c.source, c.language);
        EXPECT_FALSE(bad.ok) << c.source;
        EXPECT_EQ(bad.owner.errorLocation + ": " + bad.owner.errorText, c.error) << c.source;
    }
    // A lone "#" in JScript is where no statement can begin: the rest is dropped.
    Compile hash("#", "JScript");
    EXPECT_TRUE(hash.ok);
    EXPECT_EQ(hash.body(), "compoundstmt");
}

TEST(ILParserTest, BasicLinesGiveTheirIntermediateElements) {
    struct Case {
        const char* source;
        const char* shape; // of the program's statements
    } cases[] = {
        {"x = 1 : y += 2\n",
         "compoundstmt(assignstmt(dsgn(node=x) expr(number=1)) assignstmt(dsgn(node=y) "
         "modificator=+ expr(number=2)))"},
        // Block IF: ELSEIF nests an if statement in the else part.
        {"If a Then\n  x = 1\nElseIf b Then\n  x = 2\nElse\n  x = 3\nEnd If\n",
         "compoundstmt(ifstmt(expr(dsgn(node=a)) thenstmt(compoundstmt(assignstmt(dsgn(node=x) "
         "expr(number=1)))) elsestmt(ifstmt(expr(dsgn(node=b)) thenstmt(compoundstmt(assignstmt("
         "dsgn(node=x) expr(number=2)))) elsestmt(compoundstmt(assignstmt(dsgn(node=x) "
         "expr(number=3))))))))"},
        {"For i = 3 To 1 Step -1\n  i--\nNext\n",
         "compoundstmt(vbforstmt(ident=i expr(number=3) expr(number=1) expr(op=unminus "
         "number=1) compoundstmt(callstmt(dsgn(node=i) modificator=-))))"},
        {"Do\nLoop While x\n", "compoundstmt(repeatstmt(compoundstmt expr(dsgn(node=x)) inverse))"},
        {"Sub S(ByRef a, b As String = \"\")\nEnd Sub\n",
         "compoundstmt(procedure(name=S parameters(varparams var(ident=a) var(ident=b type=String "
         "init(expr(string='')))) exit))"},
        {"s = \"a\"\"b\" & 0x1F \\ 2 ' comment\n",
         "compoundstmt(assignstmt(dsgn(node=s) expr(string='a\"b' op=strcat number=$1F op=div "
         "number=2)))"},
        {"Set x = AddressOf F\nx = 1 + _\n  2\n",
         "compoundstmt(assignstmt(assignstmt(dsgn(node=x) expr(dsgn(addr=AddressOf node=F)))) "
         "assignstmt(dsgn(node=x) expr(number=1 op=+ number=2)))"},
        // Lines that begin with a keyword: the statement chain is passed over at a block's
        // end word, but not at a keyword it can begin with ("AddressOf" before a name), nor at
        // a statement word that is no keyword ("Break").
        {"AddressOf F = 1\nWhile x\n  Break\nWend\n",
         "compoundstmt(assignstmt(dsgn(addr=AddressOf node=F) expr(number=1)) "
         "whilestmt(expr(dsgn(node=x)) compoundstmt(break)))"},
        // Windows and Unix line ends mixed, no final line end.
        {"x = 1\r\ny = 2\nz = 3",
         "compoundstmt(assignstmt(dsgn(node=x) expr(number=1)) assignstmt(dsgn(node=y) "
         "expr(number=2)) assignstmt(dsgn(node=z) expr(number=3)))"},
    };
    for (const Case& c : cases) {
        Compile compiled(c.source, "BasicScript");
        EXPECT_TRUE(compiled.ok) << c.source << ": " << compiled.owner.errorText;
        EXPECT_EQ(WithoutCR(compiled.body()), c.shape) << c.source;
    }
}

TEST(ILParserTest, BasicBadInputIsAnErrorNotACrash) {
    std::string ifs;
    for (int i = 0; i < 10000; ++i) ifs += "If x Then\n";
    for (int i = 0; i < 10000; ++i) ifs += "End If\n";
    Compile deep(ifs, "BasicScript");
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.owner.errorText, "Nesting too deep");
    std::string line;
    while (line.size() < 1000000) line += "x = x + 1 : ";
    Compile big(line + "y = 1\n", "BasicScript");
    EXPECT_TRUE(big.ok) << big.owner.errorText;
    // A missing closing line is reported where the text ends.
    for (const char* source : {"If x Then\n y = 1\n", "For i = 1 To 2\n", "While x\n",
                               "Select Case x\nCase 1: y = 1\n", "Sub S\n"}) {
        Compile open(source, "BasicScript");
        EXPECT_FALSE(open.ok) << source;
        EXPECT_FALSE(open.owner.errorText.empty()) << source;
        EXPECT_EQ(open.owner.errorLocation, std::to_string(SplitLines(source).size() + 1) + ":1")
            << source;
    }
    // The first line cannot begin a statement: no error, and an empty program.
    Compile none("End If\nx = 1\n", "BasicScript");
    EXPECT_EQ(none.owner.errorText, "");
}

TEST(ILParserTest, NestingLimitCountsEveryGrammarElementTried) {
    // The limit is counted in grammar elements, including the alternatives that fail at once:
    // 247 parentheses fit, 248 do not, and the error is reported where the depth ran out.
    auto parens = [](int n, const std::string& inner = "1") {
        return "begin x := " + std::string(n, '(') + inner + std::string(n, ')') + " end.";
    };
    Compile fits(parens(247));
    EXPECT_TRUE(fits.ok) << fits.owner.errorText;
    Compile deep(parens(248));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.owner.errorText, "Nesting too deep");
    EXPECT_EQ(deep.owner.errorLocation, "1:260");
    // The same bound in the other grammars, whose chains of rules that only hand on their
    // frame are crossed in one step: every frame still counts.
    struct Case {
        const char *language, *before, *after, *location;
    } others[] = {
        {"C++Script", "{ x = ", "; }", "1:255"},
        {"JScript", "{ x = ", "; }", "1:255"},
        {"BasicScript", "x = ", "", "1:253"},
    };
    for (const Case& c : others) {
        const auto text = [&](int n) {
            return c.before + std::string(n, '(') + "1" + std::string(n, ')') + c.after;
        };
        Compile under(text(247), c.language);
        EXPECT_TRUE(under.ok) << c.language << ": " << under.owner.errorText;
        Compile over(text(248), c.language);
        EXPECT_FALSE(over.ok) << c.language;
        EXPECT_EQ(over.owner.errorText, "Nesting too deep") << c.language;
        EXPECT_EQ(over.owner.errorLocation, c.location) << c.language;
    }
    // Here only the alternatives tried before the number (a designator) reach the limit.
    Compile side(parens(246, "not not not 1"));
    EXPECT_FALSE(side.ok);
    EXPECT_EQ(side.owner.errorText, "Nesting too deep");
    EXPECT_EQ(side.owner.errorLocation, "1:270");
}

// Alternatives that cannot match the next byte still leave what they write or record.
TEST(ILParserTest, FailingAlternativesKeepTheirOutputAndErrors) {
    RegisterLanguage("EdgeScript",
                     "<?xml version=\"1.0\"?><language><parser><keywords><go/></keywords>"
                     "<hexsequence text=\"&#38;H\"/><stringquotes text=\"&#34;\"/>"
                     "</parser><types/>"
                     "<program><loop><stmt/></loop></program>"
                     "<stmt><switch>"
                     "<sequence node=\"tried\"><char text=\"!\"/><char text=\"?\"/></sequence>"
                     "<sequence add=\"mark\"><char text=\"%\"/></sequence>"
                     "<keyword text=\"GO\" add=\"go\"/><number add=\"num\"/>"
                     "<string add=\"str\"/><ident add=\"id\"/>"
                     "</switch></stmt></language>");
    // A sequence writes its node and its leaf before its children run, so both stay when the
    // first child fails; the last pass of the loop writes them once more.
    Compile c("x Go &H1F \"s\"", "EdgeScript");
    ASSERT_TRUE(c.ok) << c.owner.errorText;
    EXPECT_EQ(c.shape(), "program(tried mark id=x tried mark go=Go tried mark num=$1F tried mark "
                         "str='s' tried mark types)");

    RegisterLanguage("EdgeErrors",
                     "<?xml version=\"1.0\"?><language><parser><keywords><go/></keywords>"
                     "<errors><e1 text=\"go expected\"/><e2 text=\"sign expected\"/>"
                     "</errors></parser><types/>"
                     "<program><optional><word err=\"e1\"/></optional>"
                     "<optional><switch err=\"e2\"><char text=\"+\"/><char text=\"-\"/>"
                     "</switch></optional><optional><char text=\"&#60;\"/><frstring/></optional>"
                     "<optional><char text=\"&#60;\"/><char text=\"&#62;\"/></optional>"
                     "<loop><ident add=\"id\"/></loop></program>"
                     "<word><keyword text=\"GO\"/></word></language>");
    // The first optional element records its error although the optional part passes.
    Compile unmatched("  x", "EdgeErrors");
    EXPECT_FALSE(unmatched.ok);
    EXPECT_EQ(unmatched.owner.errorText, "go expected");
    EXPECT_EQ(unmatched.owner.errorLocation, "1:3");
    // Past the reference, the failing switch records its own error.
    Compile word("go  x", "EdgeErrors");
    EXPECT_FALSE(word.ok);
    EXPECT_EQ(word.owner.errorText, "sign expected");
    EXPECT_EQ(word.owner.errorLocation, "1:5");
    // The bracketed text writes its lines even when it is empty and fails.
    Compile bracket("go - <>x", "EdgeErrors");
    ASSERT_TRUE(bracket.ok) << bracket.owner.errorText << " at " << bracket.owner.errorLocation;
    EXPECT_EQ(bracket.shape(), "program(dsgn(node=Get expr(string='')) id=x types)");
}

// A rule around a loop puts the position back where the loop fails. A loop of several
// elements whose first pass fails after one matched leaves the position there; a loop of one
// element fails only where that element fails, which puts it back itself.
TEST(ILParserTest, RuleAroundAFailingLoopPutsThePositionBack) {
    const auto grammar = [](const std::string& loop) {
        return "<?xml version=\"1.0\"?><language><parser></parser><types/>"
               "<program><loop><wrap/><char text=\";\" add=\"semi\"/></loop>"
               "<loop><switch><char text=\"+\" add=\"plus\"/><char text=\";\" add=\"end\"/>"
               "<ident add=\"id\"/></switch></loop></program>"
               "<wrap>" +
               loop + "</wrap><item><ident add=\"item\"/></item></language>";
    };
    RegisterLanguage("WrapPairs", grammar("<loop><char text=\"+\"/><ident add=\"p\"/></loop>"));
    RegisterLanguage("WrapOne", grammar("<loop text=\",\"><item/></loop>"));
    struct Case {
        const char *language, *source, *shape;
    } cases[] = {
        // The second pass of the outer loop fails inside the loop's first pass, after "+".
        {"WrapPairs", "+a +b; +;x", "program(p=a p=b semi=; plus=+ end=; id=x types)"},
        {"WrapOne", "a, b; +;x", "program(item=a item=b semi=; plus=+ end=; id=x types)"},
    };
    for (const Case& c : cases) {
        Compile r(c.source, c.language);
        ASSERT_TRUE(r.ok) << c.source << ": " << r.owner.errorText;
        EXPECT_EQ(r.shape(), c.shape) << c.language << " " << c.source;
    }
}

// A chain of rules that takes names is passed over at a keyword it cannot begin with, but
// only where trying it would fail without an error and within the nesting limit.
TEST(ILParserTest, WordDecidedAlternativesFailAsTryingThemWould) {
    const auto grammar = [](const std::string& name) {
        return "<?xml version=\"1.0\"?><language><parser><keywords><at/><end/></keywords>"
               "<errors><e1 text=\"name expected\"/></errors></parser><types/>"
               "<program><loop><switch><a/><keyword text=\"END\" add=\"end\"/></switch></loop>"
               "</program><a><b/></a><b><c/></b><c><d/></c>"
               "<d><optional><keyword text=\"AT\" add=\"at\"/></optional>" +
               name + "</d></language>";
    };
    RegisterLanguage("WordChain", grammar("<ident add=\"id\"/>"));
    RegisterLanguage("WordChainError", grammar("<ident add=\"id\" err=\"e1\"/>"));
    struct Case {
        const char *language, *source, *shape, *error, *location;
    } cases[] = {
        {"WordChain", "x end at y END", "program(id=x end=end at=at id=y end=END types)", "", ""},
        // The name's error is recorded at the keyword, as trying the chain records it.
        {"WordChainError", "x end y", "", "name expected", "1:3"},
    };
    for (const Case& c : cases) {
        Compile compiled(c.source, c.language);
        EXPECT_EQ(compiled.ok, std::string(c.error).empty()) << c.source;
        if (compiled.ok) {
            EXPECT_EQ(compiled.shape(), c.shape) << c.source;
        }
        EXPECT_EQ(compiled.owner.errorText, c.error) << c.source;
        EXPECT_EQ(compiled.owner.errorLocation, c.location) << c.source;
    }
}

// The expression rules (levels of "operand (operator operand)*") are matched in one loop, and
// a declaration that begins with a type name is given up by its first two tokens. The same
// grammar with an error name that has no message on those rules and tokens (which changes
// nothing they do) is matched element by element: both must give the same program, error
// and position, in every language.
TEST(ILParserTest, ExpressionLaddersAndDeclarationsMatchAsTheirRulesDo) {
    const auto plain = [](std::string grammar) {
        for (const std::string tag : {"<simpleexpression>", "<term>", "<ident add=\"type\"/>"})
            for (size_t at = grammar.find(tag); at != std::string::npos;
                 at = grammar.find(tag, at + tag.size()))
                grammar.insert(at + tag.size() - (tag.ends_with("/>") ? 2 : 1), " err=\"none\"");
        return grammar;
    };
    struct Case {
        const char *language, *before, *after; // around an expression in a statement
        std::vector<std::string> sources;
    } cases[] = {
        {"PascalScript",
         "begin x := ",
         "; end.",
         {"begin x := a * b + c - d div e; end.", "begin x := -a * (b + c) / d < e = f; end.",
          "begin x := f(a, b + 1) * g[2] mod 3 and not h; end.", "begin x := a + ; end.",
          "begin x := a * * b; end.", "begin x := (a + b; end.", "begin x := a + b +; end.",
          "begin if a < b then x := - - 1 else x := 'a' + 'b'; end.",
          "begin x := a.1 + b + c; end.", "begin x := 1 + 2 * (3 - (4 div (5 + 6))) end.",
          "begin x := a in [1, 2..3] or b xor c shl 2; end.", "begin x := a +"}},
        {"C++Script",
         "{ x = ",
         "; }",
         {"{ x = a * b + c - d % e; }", "{ int a = 1, b; a = b + 2; }", "{ int; }", "{ a b = 2; }",
          "{ int a[3] = 1; a; }", "{ x = -a * (b + c) / d < e == f; }",
          "{ x = f(a, b + 1) * g[2] && !h || i; }", "{ x = a + ; }", "{ x = (a + b; }",
          "{ x = a << 2 >> 1 & b | c ^ d; }", "{ int a = ; }", "{ string s, t = \"a\" + s; }",
          "{ x = a +"}},
        {"JScript",
         "{ x = ",
         "; }",
         {"{ x = a * b + c - d % e; }", "{ var a = 1, b; a = b + 2; }",
          "{ x = -a * (b + c) / d < e == f; }", "{ x = f(a, b + 1) * g[2] && !h || i; }",
          "{ x = a + ; }", "{ x = (a + b; }", "x = a +"}},
        {"BasicScript",
         "x = ",
         "",
         {"x = a * b + c - d Mod e", "Dim a As Integer, b\nb = a + 2",
          "x = -a * (b + c) / d < e = f", "x = f(a, b + 1) * g(2) And Not h Or i", "x = a + ",
          "x = (a + b", "x = a & \"s\" \\ 2", "x = a +\nEnd Sub"}},
    };
    for (const Case& c : cases) {
        const std::string variant = std::string(c.language) + "ByRule";
        RegisterLanguage(variant, plain(LanguageGrammar(c.language)));
        std::vector<std::string> sources = c.sources;
        // At the nesting limit, where a frame more or less would move the error.
        for (int n : {246, 247, 248}) {
            sources.push_back(c.before + std::string(n, '(') + "1" + std::string(n, ')') +
                              " * 2 + 3 < 4" + c.after);
        }
        for (const std::string& source : sources) {
            Compile fast(source, c.language);
            Compile byRule(source, variant);
            EXPECT_EQ(fast.ok, byRule.ok) << c.language << ": " << source;
            EXPECT_EQ(fast.owner.errorText, byRule.owner.errorText) << c.language << ": " << source;
            EXPECT_EQ(fast.owner.errorLocation, byRule.owner.errorLocation)
                << c.language << ": " << source;
            EXPECT_EQ(fast.parser.ILDocument().SaveToString(),
                      byRule.parser.ILDocument().SaveToString())
                << c.language << ": " << source;
        }
    }
}

TEST(ILParserTest, OutputElementNamesReadBackAsXmlDoes) {
    // A blank in a leaf name starts its attributes; other names stay whole.
    RegisterLanguage("OddNames", "<?xml version=\"1.0\"?><language><types/><program>"
                                 "<loop><ident add=\"leaf kind\"/></loop><optional>"
                                 "<char text=\";\" add=\"a/b\"/></optional></program></language>");
    Compile c("x y;", "OddNames");
    ASSERT_TRUE(c.ok) << c.owner.errorText;
    EXPECT_EQ(c.shape(), "program(leaf=x leaf=y a/b=; types)");
    const TfsXMLItem* root = c.parser.ILDocument().Root();
    EXPECT_EQ(root->Items(0)->Text, "kind text=\"x\" pos=\"1:2\"");
    EXPECT_EQ(root->Items(2)->Text, "text=\";\" pos=\"1:5\"");
}

TEST(ILParserTest, KeywordsAndIdentifiersFollowTheScannerSettings) {
    // Upper-case keywords are keywords; the shapes do not depend on the case.
    Compile lower("begin if x > 1 then x := 2 else y := 3 end.");
    Compile upper("BEGIN IF x > 1 THEN x := 2 ELSE y := 3 END.");
    ASSERT_TRUE(lower.ok && upper.ok) << upper.owner.errorText;
    EXPECT_EQ(upper.body(), lower.body());

    // With the extended character set, bytes from 128 start identifiers too.
    const std::string source = "var \xC3\xA9: Integer; begin \xC3\xA9 := 1 end.";
    Compile plain(source);
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(plain.owner.errorText, "Identifier expected");
    TfsILOwnerData owner;
    owner.extendedCharset = true;
    TfsILParser parser(owner);
    parser.SelectLanguage("PascalScript");
    ASSERT_TRUE(parser.MakeIL(source)) << owner.errorText;
    EXPECT_EQ(Shape(parser.ILDocument().Root()->Items(0)), "var(ident=\xC3\xA9 type=Integer)");
}

// Every scanner setting, as one text to compare.
std::string ScannerSettings(const TfsParser& s) {
    std::string out = s.CommentLine1() + "|" + s.CommentLine2() + "|" + s.CommentBlock1Open() +
                      "," + s.CommentBlock1Close() + "|" + s.CommentBlock2Open() + "," +
                      s.CommentBlock2Close() + "|" + s.StringQuote() + "|" + s.HexSequence() +
                      "|" + (s.SpecStrChar() ? "escapes" : "") + (s.SkipEOL() ? "skipeol" : "") +
                      (s.CaseSensitive() ? "case" : "") + "|" + s.SkipChar() + "|";
    for (int c = 0; c < 256; ++c) out += s.IsIdentChar(static_cast<unsigned char>(c)) ? '1' : '0';
    for (const std::string& k : s.Keywords()) out += " " + k;
    return out;
}

TEST(ILParserTest, SelectingALanguageSetsTheScannerAsItsGrammarSays) {
    // A grammar compiled by this selection, then lent to another parser: the same settings.
    const std::string marked = std::string(kTinyGrammar) + "<!-- settings -->";
    RegisterLanguage("SettingsScript", marked);
    TfsILOwnerData owner;
    TfsILParser first(owner), second(owner);
    first.SelectLanguage("SettingsScript");
    second.SelectLanguage("SettingsScript");
    EXPECT_EQ(ScannerSettings(second.Scanner()), ScannerSettings(first.Scanner()));
    EXPECT_FALSE(second.NeedDeclareVars());
    EXPECT_TRUE(second.Scanner().CaseSensitive());
    EXPECT_FALSE(second.Scanner().SkipEOL());

    // Line comment 2 and case sensitivity outlast a change of language unless the new
    // grammar sets them; everything else is the new grammar's.
    const char* const languages[] = {"PascalScript", "C++Script", "JScript", "BasicScript"};
    for (const char* before : languages)
        for (const char* after : languages) {
            SCOPED_TRACE(std::string(before) + " then " + after);
            TfsILParser alone(owner), parser(owner);
            alone.SelectLanguage(after);
            parser.SelectLanguage(before);
            const bool wasCaseSensitive = parser.Scanner().CaseSensitive();
            const std::string line2 = parser.Scanner().CommentLine2();
            parser.SelectLanguage(after);
            TfsParser& s = parser.Scanner();
            const bool basic = std::string(after) == "BasicScript";
            EXPECT_EQ(s.CommentLine2(), basic ? "rem" : line2);
            EXPECT_EQ(s.CaseSensitive(), wasCaseSensitive || alone.Scanner().CaseSensitive());
            EXPECT_EQ(parser.NeedDeclareVars(), alone.NeedDeclareVars());
            // With those two taken from the one selection, the rest is the same.
            alone.Scanner().SetCommentLine2(s.CommentLine2());
            alone.Scanner().SetCaseSensitive(s.CaseSensitive());
            EXPECT_EQ(ScannerSettings(s), ScannerSettings(alone.Scanner()));
        }
    // The extended character set comes on top of a copied selection too.
    TfsILOwnerData extended;
    extended.extendedCharset = true;
    TfsILParser wide(extended);
    wide.SelectLanguage("BasicScript");
    EXPECT_TRUE(wide.Scanner().IsIdentChar(0xE9));
    EXPECT_TRUE(wide.Scanner().IsIdentChar('_'));
}

// ---- Units ------------------------------------------------------------------------------------

struct UnitSource {
    std::map<std::string, std::string> texts;
    std::map<std::string, int> reads;
    std::function<std::string(const std::string&)> hook() {
        return [this](const std::string& name) {
            ++reads[name];
            return texts[name];
        };
    }
};

TEST(ILParserTest, UnitsAreReadOnceAndSplicedInReverseOrder) {
    UnitSource units;
    units.texts["a.pas"] = "uses 'a.pas'; var ua: Integer; begin end.";
    units.texts["b.pas"] = "uses 'a.pas'; procedure PB; begin end; begin end.";
    units.texts["empty.pas"] = "";
    Compile c("uses 'A.PAS', 'b.pas', 'a.pas', 'empty.pas';\nbegin end.", "PascalScript",
              units.hook());
    ASSERT_TRUE(c.ok) << c.owner.errorText << " in " << c.owner.errorUnitName;
    // Names are taken from the end of the clause; "A.PAS" repeats "a.pas".
    EXPECT_EQ(c.shape(), "program(uses[empty.pas] "
                         "uses[a.pas](program(var(ident=ua type=Integer) compoundstmt types)) "
                         "uses[b.pas](program(procedure(name=PB compoundstmt) compoundstmt types)) "
                         "compoundstmt types)");
    EXPECT_EQ(units.reads["a.pas"], 1);
    EXPECT_EQ(units.reads["b.pas"], 1);
    EXPECT_EQ(units.reads.count("A.PAS"), 0u);
    EXPECT_EQ(c.parser.IncludedUnits().size(), 3u);
}

TEST(ILParserTest, FailingUnitReportsItsOwnPositionAndName) {
    UnitSource units;
    units.texts["good.pas"] = "uses 'bad.pas';\nbegin end.";
    units.texts["bad.pas"] = "begin\n  x := ;\nend.";
    // A later case statement forgives errors of its own selectors, never a unit's error.
    Compile c("uses 'good.pas';\nbegin case x of 1: ; 2: ; end end.", "PascalScript", units.hook());
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.owner.errorText, "Expression expected");
    EXPECT_EQ(c.owner.errorLocation, "2:8");
    EXPECT_EQ(c.owner.errorUnitName, "bad.pas");

    // The main text's own error carries no unit name.
    Compile main("uses 'good2.pas';\nbegin x := end.", "PascalScript",
                 [](const std::string&) { return std::string("begin end."); });
    EXPECT_EQ(main.owner.errorText, "Expression expected");
    EXPECT_EQ(main.owner.errorLocation, "2:12");
    EXPECT_EQ(main.owner.errorUnitName, "");
}

// A unit's error position counts lines as the main text does: only LF ends a line, so a lone
// CR is a character of its line (an editor shows the file that way). The same bytes give the
// same position as main text and as a unit.
TEST(ILParserTest, UnitPositionsCountLinesAsTheMainTextDoes) {
    struct Case {
        const char* text;
        const char* location;
    };
    const Case cases[] = {
        {"begin\r\r\r  x := ;\nend.", "1:16"},
        {"begin\n  y := 1;\r\r\n  x := ;\nend.", "3:8"},
        {"begin\r\n  x := ;\r\nend.", "2:8"},
        {"\r\r\r\r\rbegin x := ; end.", "1:17"},
    };
    for (const Case& c : cases) {
        TfsILOwnerData mainOwner;
        TfsILParser mainParser(mainOwner);
        mainParser.SelectLanguage("PascalScript");
        EXPECT_FALSE(mainParser.MakeIL(c.text));
        EXPECT_EQ(mainOwner.errorLocation, c.location) << c.text;

        UnitSource units;
        units.texts["u.pas"] = c.text;
        Compile viaUnit("uses 'u.pas';\nbegin end.", "PascalScript", units.hook());
        EXPECT_FALSE(viaUnit.ok);
        EXPECT_EQ(viaUnit.owner.errorUnitName, "u.pas");
        EXPECT_EQ(viaUnit.owner.errorLocation, c.location) << c.text;
    }
    // A language directive ends at its line end, CR LF or a lone CR, in a unit as well.
    UnitSource units;
    units.texts["d.pas"] = "#language PascalScript\nvar ud: Integer; begin end.";
    Compile directive("uses 'd.pas';\nbegin end.", "PascalScript", units.hook());
    ASSERT_TRUE(directive.ok) << directive.owner.errorText;
    EXPECT_NE(directive.shape().find("ident=ud"), std::string::npos) << directive.shape();
}

TEST(ILParserTest, ScriptObjectSuppliesUnitsAndReceivesErrors) {
    TfsScript script;
    script.ExtendedCharset = true;
    std::vector<std::string> asked;
    script.OnGetUnit = [&](TfsScript* sender, const std::string& unit, std::string& text) {
        EXPECT_EQ(sender, &script);
        asked.push_back(unit);
        text =
            unit == "bad.pas" ? "begin\r\n  x := ;\r\nend." : "var \xC4rger: Integer; begin end.";
    };
    TfsILParser parser(script);
    EXPECT_EQ(parser.Script(), &script);
    parser.SelectLanguage(script.SyntaxType);
    // Bytes 128-255 are identifier characters with ExtendedCharset, also in units.
    ASSERT_TRUE(parser.MakeIL("uses 'ok.pas';\r\nvar \xD6l: Integer;\r\nbegin end.\r\n"))
        << script.ErrorText;
    EXPECT_EQ(script.ErrorText, "");

    EXPECT_FALSE(parser.MakeIL("uses 'bad.pas';\r\nbegin end.\r\n"));
    EXPECT_EQ(script.ErrorText, "Expression expected");
    EXPECT_EQ(script.ErrorLocation, "2:8");
    EXPECT_EQ(script.ErrorUnitName, "bad.pas");
    EXPECT_EQ(asked, (std::vector<std::string>{"ok.pas", "bad.pas"}));
}

class UnitFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("pt_units_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir_ / "one");
        std::filesystem::create_directories(dir_ / "two");
        std::ofstream(dir_ / "two" / "u.pas") << "var fromTwo: Integer;\r\nbegin end.\r\n";
        std::ofstream(dir_ / "one" / "v.pas") << "var fromOne: Integer;\nbegin end.";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(UnitFilesTest, UnitsAreFoundAlongTheIncludePath) {
    TfsILOwnerData owner;
    owner.includePath = {(dir_ / "one").string(), (dir_ / "two").string() + "/"};
    TfsILParser parser(owner);
    parser.SelectLanguage("PascalScript");
    ASSERT_TRUE(parser.MakeIL("uses 'u.pas', 'v.pas';\r\nbegin end.\r\n")) << owner.errorText;
    EXPECT_EQ(Shape(parser.ILDocument().Root()),
              "program(uses[v.pas](program(var(ident=fromOne type=Integer) compoundstmt types)) "
              "uses[u.pas](program(var(ident=fromTwo type=Integer) compoundstmt types)) "
              "compoundstmt types)");
}

TEST_F(UnitFilesTest, UnreadableUnitIsAFileError) {
    TfsILOwnerData owner;
    owner.includePath = {(dir_ / "one").string()};
    for (const char* unit : {"missing.pas", ""}) { // "" names the folder itself
        TfsILParser parser(owner);
        parser.SelectLanguage("PascalScript");
        try {
            parser.MakeIL(std::string("uses '") + unit + "';\r\nbegin end.\r\n");
            FAIL() << "no exception for '" << unit << "'";
        } catch (const EScriptError& e) {
            EXPECT_EQ(e.className(), "EFOpenError");
            EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos);
        }
    }
}

} // namespace
} // namespace pt
