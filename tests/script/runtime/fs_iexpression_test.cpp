// Expressions, designators and execution through compiled scripts: the tree shape of operator
// sequences, registered classes reached through with, late binding and stale handles, and
// the allocation-free execution of numeric code.
#include <gtest/gtest.h>

#include "script/front/fs_iilparser.h"
#include "script/runtime/fs_iexpression.h"
#include "script/runtime/fs_istatements.h"
#include "script/runtime/model_fixture.h"
#include "support/AllocCounter.h"
#include "value/fs_errors.h"

#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pt {
namespace {

const TClassInfo kCounterInfo{"TCounter", &TObject::ClassInfo, {}};

struct TCounter : TObject {
    int Total = 0;
    const TClassInfo& ClassType() const noexcept override { return kCounterInfo; }
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        system.Parent = GlobalUnit();
        test::DeclareBasicTypes(system);
        system.DeclareVariable("ExceptionClassName", "String", Variant(""));
        system.DeclareVariable("ExceptionMessage", "String", Variant(""));
        if (!system.Lookup("__StringHelper")) DeclareElementHelpers(system);
        system.DeclareMethod(
            "procedure Print(v: Variant)",
            TfsHelperCallEvent([this](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
                out.push_back(f.Param(0).ToStrLoose());
                return Variant::Null();
            }));
        if (TfsClassVariable* object = system.DeclareClass(&TObject::ClassInfo, ""))
            object->DeclareMethod("procedure Free",
                                  [](TObject* self, TfsClassRef, std::string_view, TfsCallFrame&) {
                                      delete self;
                                      return Variant::Null();
                                  });
        TfsClassVariable* counter = system.DeclareClass(&kCounterInfo, "TObject");
        counter->DeclareConstructor("constructor Create",
                                    [](TObject*, TfsClassRef, std::string_view, TfsCallFrame&) {
                                        return ObjectToVariant(new TCounter);
                                    });
        counter->DeclareMethod("procedure Add(n: Integer)",
                               [](TObject* self, TfsClassRef, std::string_view, TfsCallFrame& f) {
                                   static_cast<TCounter*>(self)->Total += f.Param(0).ToInt();
                                   return Variant::Null();
                               });
        counter->DeclareMethod("function Total: Integer",
                               [](TObject* self, TfsClassRef, std::string_view, TfsCallFrame&) {
                                   return Variant(static_cast<TCounter*>(self)->Total);
                               });
        counter->DeclareDefaultProperty(
            "Items", "Integer", "Integer",
            [](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
                return Variant(f.Param(0).ToInt() * 10);
            });
        script.Parent = &system;
    }

    // Compiles and runs; returns the error text of a failed compile or run, else "".
    std::string Run(const std::string& text) {
        script.Reset();
        script.Lines = SplitLines(text);
        if (!script.Compile()) return script.ErrorLocation + ": " + script.ErrorText;
        try {
            script.Execute();
        } catch (const EScriptError& e) {
            return e.message();
        }
        return "";
    }

    TfsScript system;
    TfsScript script;
    std::vector<std::string> out;
};

TEST(ExpressionTreeTest, OperatorSequencesFollowPriorityAndBrackets) {
    TfsScript scope;
    struct Case {
        std::vector<const char*> tokens; // numbers or operator texts
        int32_t value;
    } cases[] = {
        {{"2", "+", "3", "*", "4"}, 14},
        {{"(", "2", "+", "3", ")", "*", "4"}, 20},
        {{"10", "-", "4", "-", "3"}, 3},
        {{"2", "*", "3", "div", "4"}, 1},
        {{"unminus", "2", "+", "3"}, 1},
        {{"2", "*", "(", "3", "+", "(", "4", "-", "1", ")", ")", "-", "1"}, 11},
        {{"1", "shl", "4", "or", "1"}, 17},
        {{"7"}, 7},
        {{"(", "7", ")"}, 7},
        {{"(", "(", "2", ")", "+", "3", ")", "*", "2"}, 10},
    };
    const auto add = [](TfsExpression& e, const std::vector<const char*>& tokens) {
        for (const char* t : tokens) {
            if (t[0] >= '0' && t[0] <= '9')
                e.AddConstant(Variant(static_cast<int32_t>(std::stoi(t))));
            else
                e.AddOperator(t);
        }
    };
    for (const Case& c : cases) {
        TfsExpression e(&scope);
        add(e, c.tokens);
        EXPECT_EQ(e.Finish(), "");
        EXPECT_EQ(e.ReadValue().ToInt(), c.value) << c.tokens.size() << " tokens";
    }
    // Token sequences no grammar makes (an intermediate program may come from anywhere).
    const struct Bad {
        std::vector<const char*> tokens;
        const char* error;
    } bad[] = {
        {{"+", "1"}, "Operand expected"},
        {{"1", ")"}, "')' without '('"},
        {{")"}, "')' without '('"},
        {{"1", "+", "2", ")"}, "')' without '('"},
        {{"1", "@@"}, "Unknown operator: @@"},
    };
    for (const Bad& b : bad) {
        TfsExpression e(&scope);
        try {
            add(e, b.tokens);
            ADD_FAILURE() << "no error, expected " << b.error;
        } catch (const EScriptError& x) {
            EXPECT_EQ(x.message(), b.error);
        }
    }
    // An expression without tokens is Null.
    TfsExpression empty(&scope);
    EXPECT_EQ(empty.Finish(), "");
    EXPECT_TRUE(empty.ReadValue().IsNull());
}

TEST_F(ScriptTest, ClassMembersThroughWithAndDesignators) {
    ASSERT_EQ(Run(R"(
var c: TCounter;
begin
  c := TCounter.Create;
  with c do
  begin
    Add(2);
    Add(3);
    Print(Total);
  end;
  Print(c is TCounter);
  Print(c is TObject);
  Print(c[4]);
  c.Free;
end.)"),
              "");
    EXPECT_EQ(out, (std::vector<std::string>{"5", "True", "True", "40"}));
}

TEST_F(ScriptTest, NewDeleteAndWithInTheOtherLanguages) {
    script.SyntaxType = "C++Script";
    ASSERT_EQ(Run(R"(
TCounter c;
{
  c = new TCounter;
  c.Add(2);
  c.Add(3);
  Print(c.Total);
  Print(c[4]);
  delete c;
})"),
              "");
    EXPECT_EQ(out, (std::vector<std::string>{"5", "40"}));

    // JScript: the names are variants, resolved when the statements run.
    out.clear();
    script.SyntaxType = "JScript";
    ASSERT_EQ(Run(R"(
c = new TCounter;
with (c) { Add(4); Add(1); Print(Total); }
Print(c is TCounter);
delete c;
try { c.Add(1); } except { Print(ExceptionClassName); }
)"),
              "");
    EXPECT_EQ(out, (std::vector<std::string>{"5", "True", "EAccessViolation"}));

    out.clear();
    script.SyntaxType = "BasicScript";
    ASSERT_EQ(Run("Dim c As TCounter = New TCounter\n"
                  "With c\n"
                  "  Add(7)\n"
                  "  Print(Total)\n"
                  "End With\n"
                  "Delete c\n"),
              "");
    EXPECT_EQ(out, (std::vector<std::string>{"7"}));

    struct Case {
        const char* language;
        const char* text;
        const char* error;
    } cases[] = {
        {"C++Script", "int i;\n{ delete i; }", "2:11: Class type required"},
        {"C++Script", "int i;\n{ i = new i; }", "2:12: Class type required"},
        {"JScript", "x = new Print;", "1:14: Class type required"},
    };
    for (const Case& c : cases) {
        script.SyntaxType = c.language;
        EXPECT_EQ(Run(c.text), c.error) << c.text;
    }
}

TEST_F(ScriptTest, LargeCLikeProgramsCompileAndRun) {
    // A switch with 10,000 labels picks its label; a program of 1 MB on one line runs.
    std::string cases;
    for (int i = 0; i < 10000; ++i)
        cases += " case " + std::to_string(i) + ": y = " + std::to_string(i * 2) + ";";
    script.SyntaxType = "C++Script";
    ASSERT_EQ(Run("int x = 9999, y;\n{ switch (x) {" + cases + " } Print(y); }"), "");
    std::string line = "x = 0;";
    while (line.size() < 1000000) line += " x = x + 1;";
    script.SyntaxType = "JScript";
    ASSERT_EQ(Run(line + " Print(x);"), "");
    EXPECT_EQ(out, (std::vector<std::string>{"19998", std::to_string((line.size() - 6) / 11)}));
}

// Compile time grows with the length of a program, never with its square: a routine of
// 10,000 lines compiles and runs in every language, and an error on its last line is reported
// there.
TEST_F(ScriptTest, TenThousandLineRoutinesCompileAndRun) {
    constexpr int kLines = 10000;
    struct Language {
        const char* name;
        const char* head; // up to the first line of the body
        const char* line; // %d: the number to add
        const char* tail;
    } languages[] = {
        {"PascalScript", "var n: Integer;\nprocedure Long;\nbegin\n", "  n := n + %d;\n",
         "end;\nbegin\n  n := 0;\n  Long;\n  Print(n);\nend.\n"},
        {"C++Script", "int n;\nvoid Long() {\n", "  n = n + %d;\n",
         "}\n{\n  n = 0;\n  Long();\n  Print(n);\n}\n"},
        {"JScript", "var n;\nfunction Long() {\n", "  n = n + %d;\n",
         "}\nn = 0;\nLong();\nPrint(n);\n"},
        {"BasicScript", "Dim n As Integer\nSub Long(a As Integer)\n", "  n = n + %d\n",
         "End Sub\nn = 0\nLong(0)\nPrint(n)\n"},
    };
    int expected = 0;
    for (int i = 0; i < kLines; ++i) expected += i % 7;
    for (const Language& l : languages) {
        std::string text = l.head;
        char buf[64];
        for (int i = 0; i < kLines; ++i) {
            std::snprintf(buf, sizeof buf, l.line, i % 7);
            text += buf;
        }
        script.SyntaxType = l.name;
        out.clear();
        ASSERT_EQ(Run(text + l.tail), "") << l.name;
        EXPECT_EQ(out, (std::vector<std::string>{std::to_string(expected)})) << l.name;
    }
    // The body's last line is line 10,003 of the text.
    std::string text = languages[0].head;
    for (int i = 1; i < kLines; ++i) text += "  n := n + 1;\n";
    script.SyntaxType = "PascalScript";
    EXPECT_EQ(Run(text + "  n := n + zz;\n" + languages[0].tail),
              "10003:14: Undeclared identifier: 'zz'");
}

TEST_F(ScriptTest, MacroArgumentsAreTheirSourceText) {
    system.DeclareMethod(
        "macroFunction Quote(s: Variant): String",
        TfsHelperCallEvent([](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
            return Variant("<" + f.Param(0).ToStrLoose() + ">");
        }));
    // Arguments on later lines and columns, after comments, spanning lines, in brackets.
    ASSERT_EQ(Run("var a: Integer;\nbegin\n  a := 1;\n\n\n\n\n\n\n"
                  "  Print(Quote(a + 1));\n"
                  "  Print(Quote(   { note } a *\n    (a - 2)  ));\n"
                  "  Print(Quote((a)) + Quote('x''y'));\n"
                  "end."),
              "");
    EXPECT_EQ(out, (std::vector<std::string>{"<a + 1>", "<a *\r\n    (a - 2)>", "<(a)><'x''y'>"}));
}

TEST_F(ScriptTest, BasicJoinsAWideTextOnTheLeftAsText) {
    // A row's texts are wide strings (GetVariable gives them so): & joins them like any text,
    // in a pair, a chain, a compound statement and in place, whatever the right side holds.
    system.DeclareMethod(
        "function Wide(s: String): Variant",
        TfsHelperCallEvent([](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
            const std::string s = f.Param(0).ToStr();
            return Variant::Wide(std::u16string(s.begin(), s.end()));
        }));
    script.SyntaxType = "BasicScript";
    ASSERT_EQ(Run("Dim v, n\n"
                  "n = 3\n"
                  "Print(Wide(\"12\") & n)\n"
                  "Print(Wide(\"dev\") & n & \"/\" & 1.5 & Null & True)\n"
                  "v = Wide(\"id\")\n"
                  "v = v & 7\n"
                  "Print(v)\n"
                  "Print(Wide(\"a\") & Wide(\"b\"))\n"
                  "Print(Wide(\"12\") + n)\n"),
              "");
    EXPECT_EQ(out, (std::vector<std::string>{"123", "dev3/1.5True", "id7", "ab", "15"}));
}

TEST_F(ScriptTest, AStaleObjectHandleIsAnErrorNotACrash) {
    const std::string error = Run(R"(
var c: TCounter;
begin
  c := TCounter.Create;
  c.Free;
  c.Add(1);
end.)");
    EXPECT_NE(error.find("Invalid object reference"), std::string::npos) << error;
}

// A chain of operators nests no brackets, yet makes a tree as deep as the chain is long.
TEST_F(ScriptTest, AnOperatorChainTooLongForTheStackIsACompileError) {
    auto chain = [](int terms, const std::string& term, const std::string& op) {
        std::string text = term;
        for (int i = 1; i < terms; ++i) text += op + term;
        return text;
    };
    for (const auto& [term, op] : {std::pair<std::string, std::string>{"1", " + "},
                                   {"'ab'", " + "},
                                   {"n", " * "},
                                   {"True", " and "}}) {
        const std::string error =
            Run("var n: Integer; b: Variant;\nbegin\n  b := " + chain(5000, term, op) + ";\nend.");
        EXPECT_EQ(error.substr(0, 2), "3:") << term;
        EXPECT_EQ(error.substr(error.find(": ")), ": Nesting too deep") << term;
    }
    // A long chain within the limit is built and evaluated in full.
    ASSERT_EQ(Run("var n: Integer;\nbegin\n  n := " + chain(900, "1", " + ") +
                  ";\n  Print(n);\n  Print(Length(" + chain(900, "'ab'", " + ") + "));\nend."),
              "");
    EXPECT_EQ(out, (std::vector<std::string>{"900", "1800"}));
}

TEST_F(ScriptTest, LateBoundMembersResolveOnFirstUse) {
    ASSERT_EQ(Run(R"(
var v, w, a: Variant;
begin
  v := TCounter.Create;
  v.Add(7);
  Print(v.Total);
  w := v;
  with w do Add(1);
  Print(v.Total);
  a := [10, 20, 30];
  Print(a[1]);
  Print(20 in a);
  v.Free;
end.)"),
              "");
    EXPECT_EQ(out, (std::vector<std::string>{"7", "8", "20", "True"}));
}

TEST_F(ScriptTest, ALateBoundMemberThatCannotBeBoundFailsOnEveryRun) {
    // The same error each time: a failed binding must not leave the designator reading the
    // value before the member (the array or the text itself).
    const struct {
        const char* member;
        const char* error;
    } cases[] = {
        {"v := TCounter.Create; Print(v.Nothing);", "Undeclared identifier: 'Nothing'"},
        {"v := [1, 2, 3]; Print(v.length);", "Index required"},
        {"v := 'abc'; Print(v.length);", "Strings doesn't have properties or methods"},
    };
    for (const auto& c : cases) {
        script.Reset();
        script.Lines = SplitLines(std::string("var v: Variant;\nbegin\n  ") + c.member + "\nend.");
        ASSERT_TRUE(script.Compile()) << c.member << ": " << script.ErrorText;
        for (int run = 0; run < 2; ++run) {
            std::string error;
            try {
                script.Execute();
            } catch (const EScriptError& e) {
                error = e.message();
            }
            EXPECT_EQ(error, c.error) << c.member << ", run " << run + 1;
        }
        EXPECT_TRUE(out.empty()) << c.member << " printed " << out.front();
        out.clear();
    }
}

TEST_F(ScriptTest, ClassErrorsAtCompileTime) {
    EXPECT_EQ(Run("var c: TCounter;\nbegin\n  c.Missing;\nend."),
              "3:12: Undeclared identifier: 'Missing'");
    EXPECT_EQ(Run("var i: Integer;\nbegin\n  with i do Print(1);\nend."),
              "3:9: Class type required");
    EXPECT_EQ(Run("var c: TCounter;\nbegin\n  Print(c < c);\nend."), "3:12: Incompatible types");
}

TEST_F(ScriptTest, ReportLineIsCalledOncePerStatement) {
    std::vector<std::string> lines;
    script.OnRunLine = [&](TfsScript*, const std::string&, const std::string& pos) {
        lines.push_back(pos.substr(0, pos.find(':')));
    };
    ASSERT_EQ(Run("var i: Integer;\nbegin\n  for i := 1 to 2 do\n    Print(i);\n  i := 0;\nend."),
              "");
    EXPECT_EQ(lines, (std::vector<std::string>{"3", "4", "4", "5"}));
}

TEST_F(ScriptTest, PositionsOfAUnitGivenAsTextReachTheHookAsWritten) {
    // Positions are kept as numbers; one that is not "line:column" must still read back as
    // the intermediate text gave it.
    script.OnGetUnit = [](TfsScript*, const std::string&, std::string& text) {
        text = "begin end.";
    };
    script.OnGetILUnit = [](TfsScript*, const std::string&, std::string& text) {
        text =
            R"(<?xml version="1.0"?><program><callstmt pos="0012:x"><dsgn pos="1:1"><node text="Print" pos="1:1"/>)"
            R"(<expr pos="1:7" pos1="1:8"><number text="7" pos="1:7"/></expr></dsgn>)"
            R"(</callstmt><callstmt pos="40:2"><dsgn pos="1:1"><node text="Print" pos="1:1"/>)"
            R"(<expr pos="1:7" pos1="1:8"><number text="8" pos="1:7"/></expr></dsgn>)"
            R"(</callstmt><callstmt><dsgn pos="1:1"><node text="Print" pos="1:1"/>)"
            R"(<expr pos="1:7" pos1="1:8"><number text="9" pos="1:7"/></expr></dsgn>)"
            R"(</callstmt></program>)";
    };
    std::vector<std::string> positions;
    script.OnRunLine = [&](TfsScript*, const std::string& unit, const std::string& pos) {
        positions.push_back(unit + "@" + pos);
    };
    ASSERT_EQ(Run("uses 'U.pas';\nbegin\n  Print(1);\nend."), "");
    EXPECT_EQ(out, (std::vector<std::string>{"7", "8", "9", "1"}));
    EXPECT_EQ(positions,
              (std::vector<std::string>{"U.pas@0012:x", "U.pas@40:2", "U.pas@", "@3:3"}));
}

TEST_F(ScriptTest, ACompileRecordsTheLinesOfItsStatementsPerUnitAlsoWhenItFails) {
    // Statements are built inner ones first (an if after its branches), and a unit's before
    // the program's; each unit gets its lines sorted, once each.
    script.OnGetUnit = [](TfsScript*, const std::string&, std::string& text) {
        text = "begin\n  Print(7);\nend.";
    };
    ASSERT_EQ(Run("uses 'U.pas';\nvar i: Integer;\nbegin\n  if i = 0 then\n  begin\n"
                  "    i := 1; i := 2;\n    i := 3\n  end;\n  for i := 1 to 2 do\n"
                  "    Print(i);\nend."),
              "");
    ASSERT_EQ(script.UnitLines().size(), 2u);
    EXPECT_EQ(script.UnitLines()[0].UnitName, "U.pas");
    EXPECT_EQ(script.UnitLines()[0].Lines, (std::vector<std::string>{"2"}));
    EXPECT_EQ(script.UnitLines()[1].UnitName, "");
    EXPECT_EQ(script.UnitLines()[1].Lines, (std::vector<std::string>{"4", "6", "7", "9", "10"}));

    // The same for a few lines far apart (sorted, not set as bits of the lines they span).
    ASSERT_EQ(Run("var i: Integer;\nbegin\n" + std::string(6000, '\n') +
                  "  if i = 0 then\n  begin\n    i := 1;\n    i := 2\n  end;\nend."),
              "");
    ASSERT_EQ(script.UnitLines().size(), 1u);
    EXPECT_EQ(script.UnitLines()[0].Lines,
              (std::vector<std::string>{"6003", "6005", "6006"}));

    // A failed compile keeps the lines of the statements built before the failure.
    EXPECT_EQ(Run("begin\n  Print(1);\n  Print(2);\n  Missing := 3;\nend."),
              "4:10: Undeclared identifier: 'Missing'");
    ASSERT_EQ(script.UnitLines().size(), 1u);
    EXPECT_EQ(script.UnitLines()[0].Lines, (std::vector<std::string>{"2", "3"}));
}

TEST_F(ScriptTest, AReturnWithAValueReportsItsLineTwice) {
    // Once as the assignment to Result, once as the exit, also where both run as one
    // statement.
    script.SyntaxType = "JScript";
    std::vector<std::string> lines;
    script.OnRunLine = [&](TfsScript*, const std::string&, const std::string& pos) {
        lines.push_back(pos.substr(0, pos.find(':')));
    };
    ASSERT_EQ(
        Run("function F(n) {\n  if (n < 2)\n    return n;\n  return 5;\n}\nPrint(F(1) + F(3));"),
        "");
    EXPECT_EQ(out, (std::vector<std::string>{"6"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"6", "2", "3", "3", "2", "4", "4"}));

    // A returned sum of calls: the callee's lines come between the two reports.
    lines.clear();
    out.clear();
    ASSERT_EQ(Run("function F(n) {\n  if (n < 2)\n    return n;\n  return F(n - 1) + F(n - 2);\n}"
                  "\nPrint(F(2));"),
              "");
    EXPECT_EQ(out, (std::vector<std::string>{"1"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"6", "2", "4", "2", "3", "3", "2", "3", "3", "4"}));
}

TEST_F(ScriptTest, AHookSetWhileAReturnedValueIsWorkedOutSeesTheExit) {
    // Nobody listens when the return starts; the function it calls sets a hook, which must
    // then see the return's exit, in a plain sum and in any other expression.
    script.SyntaxType = "JScript";
    std::vector<std::string> lines;
    system.DeclareMethod(
        "function Arm: Integer", [&](TObject*, TfsClassRef, std::string_view, TfsCallFrame&) {
            script.OnRunLine = [&](TfsScript*, const std::string&, const std::string& pos) {
                lines.push_back(pos.substr(0, pos.find(':')));
            };
            return Variant(int32_t(1));
        });
    for (const char* expr : {"Arm() + 1", "Arm() * 2", "Arm()"}) {
        SCOPED_TRACE(expr);
        lines.clear();
        out.clear();
        script.OnRunLine = nullptr;
        ASSERT_EQ(
            Run(std::string("function F() {\n  return ") + expr + ";\n}\nvar x = F();\nPrint(x);"),
            "");
        EXPECT_EQ(out.size(), 1u);
        EXPECT_EQ(lines, (std::vector<std::string>{"2", "5"}));
    }
}

TEST_F(ScriptTest, AVariableWithAReadHookIsReadThroughItInArithmeticAndConditions) {
    // The compiled forms of expressions and conditions read stored values in place; a hook
    // set on the variable (also after compiling) sends them back to the general path.
    script.DeclareVariable("Hooked", "Integer", Variant(int32_t(1)));
    script.Lines = SplitLines(R"(var v: Variant;
begin
  v := Hooked * 2 + 1;
  Print(v);
  if Hooked < 50 then Print('small') else Print('large');
  while Hooked < 50 do Hooked := 100;
  Print(Hooked * 3 - Hooked);
end.)");
    ASSERT_TRUE(script.Compile()) << script.ErrorLocation << ": " << script.ErrorText;
    script.Execute();
    EXPECT_EQ(out, (std::vector<std::string>{"3", "small", "200"}));
    out.clear();
    script.LookupLocal("Hooked")->Value = Variant(int32_t(1));
    script.LookupLocal("Hooked")->OnGetVarValue = [](const std::string&, TfsVarType,
                                                     const Variant& old) {
        return Variant(old.ToInt() + 100);
    };
    script.Execute();
    EXPECT_EQ(out, (std::vector<std::string>{"203", "large", "202"}));
}

TEST_F(ScriptTest, AnArgumentWithAReadHookIsReadThroughItInRoutineCalls) {
    // Calls of script routines read an argument that is a plain variable, or one plus or minus
    // a constant, in place; a hook set on the variable (also after compiling) is still asked.
    script.DeclareVariable("Hooked", "Integer", Variant(int32_t(1)));
    script.Lines = SplitLines(R"(function Same(x: Integer): Integer;
begin
  Result := x;
end;
begin
  Print(Same(Hooked));
  Print(Same(Hooked - 1) + Same(Hooked + 2));
end.)");
    ASSERT_TRUE(script.Compile()) << script.ErrorLocation << ": " << script.ErrorText;
    script.Execute();
    EXPECT_EQ(out, (std::vector<std::string>{"1", "3"}));
    out.clear();
    script.LookupLocal("Hooked")->OnGetVarValue = [](const std::string&, TfsVarType,
                                                     const Variant& old) {
        return Variant(old.ToInt() + 100);
    };
    script.Execute();
    EXPECT_EQ(out, (std::vector<std::string>{"101", "203"}));
}

TEST_F(ScriptTest, ALineHookSeesEveryStatementOfALoopOfNumberStatements) {
    // Such loops run as steps while nobody listens; with a hook every statement reports.
    std::vector<std::string> lines;
    script.OnRunLine = [&](TfsScript*, const std::string&, const std::string& pos) {
        lines.push_back(pos.substr(0, pos.find(':')));
    };
    ASSERT_EQ(Run("var i, n: Integer;\nbegin\n  i := 0; n := 1;\n  while i < 2 do\n  begin\n"
                  "    i := i + 1;\n    n := n * 3;\n  end;\n  Print(n);\nend."),
              "");
    EXPECT_EQ(out, (std::vector<std::string>{"9"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"3", "3", "4", "6", "7", "6", "7", "9"}));
}

TEST_F(ScriptTest, ALineHookSeesTheParameterAndResultOfTheRunningCall) {
    // A routine's items hold the values of the call that runs: a hook reading them sees the
    // caller's own again after nested calls of the same routine have come back.
    script.Lines = SplitLines(R"(function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
  n := n;
end;
begin
  Print(Fib(3));
end.)");
    ASSERT_TRUE(script.Compile()) << script.ErrorLocation << ": " << script.ErrorText;
    auto* fib = dynamic_cast<TfsProcVariable*>(script.LookupLocal("Fib"));
    ASSERT_NE(fib, nullptr);
    std::vector<std::string> seen;
    script.OnRunLine = [&](TfsScript*, const std::string&, const std::string& pos) {
        const std::string line = pos.substr(0, pos.find(':'));
        if (line == "4")
            seen.push_back(fib->Param(0)->Value.ToStrLoose() + "=" +
                           fib->LinkedItem->Value.ToStrLoose());
    };
    script.Execute();
    EXPECT_EQ(out, (std::vector<std::string>{"2"}));
    // The end of Fib(1), Fib(0), Fib(2), Fib(1) and Fib(3), each with its own n and Result.
    EXPECT_EQ(seen, (std::vector<std::string>{"1=1", "0=0", "2=1", "1=1", "3=2"}));
}

// The arguments a call hands over, as "a;b;"; the result counts the calls.
Variant NoteArguments(std::vector<std::string>& calls, const TfsCallFrame& f) {
    std::string args;
    for (int i = 0; i < f.ParamCount(); ++i) args += f.Slot(i).ToStrLoose() + ";";
    calls.push_back(args);
    return Variant(static_cast<int32_t>(calls.size()));
}

TEST_F(ScriptTest, FunctionsWithPlainHandlersGetTheirArgumentsAndDefaults) {
    // A function whose handler is also given as a plain function is called through it; the
    // slots it sees are those of the general call: literals, variables, nested calls, defaults.
    std::vector<std::string> calls;
    TfsMethodHelper* h = system.DeclareMethod(
        "function Note(a: Variant; b: String = 'dflt'): Integer",
        TfsHelperCallEvent([&](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
            return NoteArguments(calls, f);
        }));
    ASSERT_NE(h, nullptr);
    h->ReadsArgsOnly = true;
    h->SetDirectCall(
        [](const void* c, TfsCallFrame& f) {
            return NoteArguments(*static_cast<std::vector<std::string>*>(const_cast<void*>(c)), f);
        },
        &calls);
    ASSERT_EQ(Run("var s: String;\nbegin\n  s := 'var';\n  Note(1);\n  Note(s, 'lit');\n"
                  "  Print(Note(Note(2) + 10, s + '!'));\nend."),
              "");
    EXPECT_EQ(calls, (std::vector<std::string>{"1;dflt;", "var;lit;", "2;dflt;", "13;var!;"}));
    EXPECT_EQ(out, (std::vector<std::string>{"4"}));
    // An argument that raises after another was made: no call, the made one released (the
    // sanitizer build sees a leak or a double release), the next call as usual.
    calls.clear();
    out.clear();
    EXPECT_EQ(Run("var s: String; z: Integer;\nbegin\n  s := 'made';\n  z := 0;\n"
                  "  Note(s + '!', IntToStr(1 div z));\nend."),
              "Division by zero");
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(Run("var s: String;\nbegin\n  s := 'again';\n  Note(s + '!');\nend."), "");
    EXPECT_EQ(calls, (std::vector<std::string>{"again!;dflt;"}));
}

TEST_F(ScriptTest, TextFunctionsJoinedInAChainGiveWhatTheirValuesGive) {
    // A library function with a text result is joined by the chain without a value made for
    // its text; the results are those of the general path (PIPETASK_NO_FAST_PATHS=1).
    const struct {
        const char* expr;
        const char* want;
    } cases[] = {
        {"'S' + IntToStr(i) + ':' + FormatFloat('0.00', f)", "S42:98.60"},
        {"IntToStr(i) + IntToStr(i + 1) + IntToStr(-i)", "4243-42"},
        {"'<' + UpperCase('') + '>'", "<>"},
        // A missing argument: the function gives Empty, and the chain goes on as the tree.
        {"'a' + UpperCase(v) + 'b'", "ab"},
        {"UpperCase(v) + 'x' + IntToStr(i)", "x42"},
        // A number met on the way: the text so far is added to it, as the tree does.
        {"IntToStr(i) + IntToStr(i) + w", "4243"},
        {"'n' + IntToStr(i) + w + 'z'",
         "error: Could not convert variant of type (String) into type (Double)"},
        {"w + IntToStr(i) + 'z'",
         "error: Could not convert variant of type (String) into type (Double)"},
        {"'[' + Twice(IntToStr(i) + '-') + ']' + IntToStr(i)", "[42-42-]42"},
        {"'(' + Nest(3) + ')'", "(3.2.1.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        out.clear();
        const std::string error =
            Run(std::string("var i: Integer; f: Double; v, w: Variant;\n"
                            "function Twice(s: String): String;\n"
                            "begin\n  Result := s + s;\nend;\n"
                            "function Nest(n: Integer): String;\n"
                            "begin\n  if n = 0 then Result := ''\n"
                            "  else Result := IntToStr(n) + '.' + Nest(n - 1) + '';\n"
                            "end;\n"
                            "begin\n  i := 42;\n  f := 98.6;\n  v := Null;\n  w := 1;\n"
                            "  Print(") +
                c.expr + ");\nend.");
        EXPECT_EQ(error.empty() ? (out.size() == 1 ? out[0] : "?") : "error: " + error, c.want);
    }
}

// Runs f on a thread with a stack far larger than any nesting of script calls needs, so that
// the count of nested calls, not the native stack guard, stops a runaway recursion (also in
// sanitizer builds, whose frames are many times larger).
void OnLargeStack(const std::function<void()>& f) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t{512} << 20), 0);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST_F(ScriptTest, RunawayRecursionStopsAtTheThousandthNestedCallInEveryLanguage) {
    // The main program's call is the first; the call that would be the 1001st nested one
    // raises. Direct recursion, mutual recursion and a call nested in an argument count alike,
    // and a second run after the error stops at the same depth (the count was unwound).
    struct Case {
        const char* language;
        const char* text;
    } cases[] = {
        {"PascalScript", R"(var depth: Integer;
            procedure Deep(n: Integer); begin depth := n; Deep(n + 1); end;
            function Pong(n: Integer): Integer; begin depth := n; Result := Ping(n + 1); end;
            function Ping(n: Integer): Integer; begin depth := n; Result := Pong(n + 1); end;
            function Nest(n: Integer): Integer; begin depth := n; Result := Nest(Nest(n + 1)); end;
            begin
              try Deep(1); except Print(ExceptionMessage); end; Print(depth);
              try Deep(1); except Print(ExceptionMessage); end; Print(depth);
              try Ping(1); except Print(ExceptionMessage); end; Print(depth);
              try Nest(1); except Print(ExceptionMessage); end; Print(depth);
            end.)"},
        {"C++Script", R"(int depth;
            void Deep(int n) { depth = n; Deep(n + 1); }
            int Pong(int n) { depth = n; return Ping(n + 1); }
            int Ping(int n) { depth = n; return Pong(n + 1); }
            int Nest(int n) { depth = n; return Nest(Nest(n + 1)); }
            {
              try { Deep(1); } except { Print(ExceptionMessage); } Print(depth);
              try { Deep(1); } except { Print(ExceptionMessage); } Print(depth);
              try { Ping(1); } except { Print(ExceptionMessage); } Print(depth);
              try { Nest(1); } except { Print(ExceptionMessage); } Print(depth);
            })"},
        {"JScript", R"(var depth;
            function Deep(n) { depth = n; Deep(n + 1); }
            function Pong(n) { depth = n; return Ping(n + 1); }
            function Ping(n) { depth = n; return Pong(n + 1); }
            function Nest(n) { depth = n; return Nest(Nest(n + 1)); }
            try { Deep(1); } except { Print(ExceptionMessage); } Print(depth);
            try { Deep(1); } except { Print(ExceptionMessage); } Print(depth);
            try { Ping(1); } except { Print(ExceptionMessage); } Print(depth);
            try { Nest(1); } except { Print(ExceptionMessage); } Print(depth);)"},
        {"BasicScript", R"(Dim depth
            Sub Deep(n)
              depth = n
              Deep(n + 1)
            End Sub
            Function Pong(n)
              depth = n
              Return Ping(n + 1)
            End Function
            Function Ping(n)
              depth = n
              Return Pong(n + 1)
            End Function
            Function Nest(n)
              depth = n
              Return Nest(Nest(n + 1))
            End Function
            Try
              Deep(1)
            Catch
              Print(ExceptionMessage)
            End Try
            Print(depth)
            Try
              Deep(1)
            Catch
              Print(ExceptionMessage)
            End Try
            Print(depth)
            Try
              Ping(1)
            Catch
              Print(ExceptionMessage)
            End Try
            Print(depth)
            Try
              Nest(1)
            Catch
              Print(ExceptionMessage)
            End Try
            Print(depth))"},
    };
    for (const Case& c : cases) {
        out.clear();
        script.SyntaxType = c.language;
        std::string error;
        OnLargeStack([&] { error = Run(c.text); });
        EXPECT_EQ(error, "") << c.language;
        const std::vector<std::string> expected{"Stack overflow", "1000", "Stack overflow", "1000",
                                                "Stack overflow", "1000", "Stack overflow", "1000"};
        EXPECT_EQ(out, expected) << c.language;
    }
}

class ExecutionAllocationTest : public ScriptTest {
protected:
    void SetUp() override {
#ifdef PT_UNDER_SANITIZER
        GTEST_SKIP() << "allocation counting needs the plain allocator";
#endif
        ScriptTest::SetUp();
        ASSERT_GE(test::AllocationsOf([] { Variant s("a string long enough to need the heap"); }),
                  1);
    }
};

TEST_F(ExecutionAllocationTest, NumericCodeAndCallsAllocateNothing) {
    const char* programs[] = {
        R"(var i, n: Integer; s, f: Double; b: Boolean;
           a: array[0..9] of Integer;
           begin
             s := 0; n := 0;
             for i := 1 to 2000 do
             begin
               s := s + i * i;
               f := s / 3 - 1.5;
               b := (i mod 3 = 0) or (f < 0);
               if b then n := n + 1 else n := n - 1;
               a[i mod 10] := a[(i + 1) mod 10] + 1;
               case i mod 4 of 0: n := n + 2; 1..2: n := n - 2 end;
               while n > 100 do n := n - 50;
             end;
           end.)",
        R"(var r: Integer;
           function Fib(n: Integer): Integer;
           begin
             if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
           end;
           procedure Bump(var x: Integer; by: Integer = 1);
           begin
             x := x + by;
           end;
           begin
             r := Fib(15);
             Bump(r);
             Bump(r, 2);
           end.)",
    };
    for (const char* p : programs) {
        script.Reset();
        script.Lines = SplitLines(p);
        ASSERT_TRUE(script.Compile()) << script.ErrorLocation << ": " << script.ErrorText;
        script.Execute(); // first run: thread-local save areas grow once
        EXPECT_EQ(test::AllocationsOf([&] { script.Execute(); }), 0) << p;
    }
}

} // namespace
} // namespace pt

namespace pt {
namespace {

// The inline numeric paths must give exactly what the general operations give: same kind,
// same value, and no answer where the general path raises.
TEST(FastPathTest, NumericOperationsAgreeWithTheGeneralPath) {
    const std::vector<Variant> values = {
        Variant(int32_t{0}),  Variant(int32_t{7}),
        Variant(int32_t{-3}), Variant(int32_t{-1}),
        Variant(INT32_MAX),   Variant(INT32_MIN),
        Variant(int64_t{0}),  Variant(int64_t{5000000000}),
        Variant(int64_t{-1}), Variant(INT64_MAX),
        Variant(INT64_MIN),   Variant(2.5),
        Variant(-0.0),        Variant(1e300),
    };
    const TfsOperation ops[] = {opAdd, opSub, opMul, opDiv, opIntDiv, opMod};
    int fast = 0;
    for (const Variant& a : values)
        for (const Variant& b : values)
            for (TfsOperation op : ops) {
                PtValue out{};
                if (!FastArith(op, a.Raw(), b.Raw(), out)) continue;
                ++fast;
                const Variant got = Variant::Adopt(out);
                const Variant want = VarBinaryOpGeneral(op, a, b);
                const std::string where = KindName(a.Kind()) + " " + a.ToStrLoose() + " op" +
                                          std::to_string(op) + " " + KindName(b.Kind()) + " " +
                                          b.ToStrLoose();
                ASSERT_EQ(got.Kind(), want.Kind()) << where;
                if (got.Kind() == varDouble) {
                    const double g = got.Raw().u.f64, w = want.Raw().u.f64;
                    if (std::isnan(w))
                        EXPECT_TRUE(std::isnan(g)) << where;
                    else
                        EXPECT_EQ(g, w) << where;
                } else {
                    EXPECT_EQ(got.ToStrLoose(), want.ToStrLoose()) << where;
                }
            }
    EXPECT_GT(fast, 300); // the table really goes through the fast paths
}

TEST(FastPathTest, ComparisonsAgreeWithTheGeneralPath) {
    const std::vector<Variant> values = {
        Variant(int32_t{0}),   Variant(int32_t{-5}),  Variant(INT32_MAX),
        Variant(int64_t{0}),   Variant(int64_t{-5}),  Variant(int64_t{3000000000}),
        Variant(INT64_MIN),    Variant(-5.0),         Variant(0.5),
        Variant(std::nan("")), Variant(2147483647.0),
    };
    const TfsCompare cmps[] = {cmpEq, cmpNe, cmpLt, cmpLe, cmpGt, cmpGe};
    for (const Variant& a : values)
        for (const Variant& b : values)
            for (TfsCompare c : cmps)
                EXPECT_EQ(VarCompare(c, a, b), VarCompareGeneral(c, a, b))
                    << KindName(a.Kind()) << " " << a.ToStrLoose() << " cmp" << int(c) << " "
                    << KindName(b.Kind()) << " " << b.ToStrLoose();
}

TEST(FastPathTest, IntegersOfEverySizeCompareByValue) {
    // Each with its exact value: any two compare as those values do.
    const std::vector<std::pair<Variant, int64_t>> values = {
        {Variant::Smallint(-1), -1},         {Variant::Smallint(32767), 32767},
        {Variant::ShortInt(-128), -128},     {Variant::ShortInt(5), 5},
        {Variant::Byte(255), 255},           {Variant::Byte(0), 0},
        {Variant::Word(65535), 65535},       {Variant::Word(5), 5},
        {Variant::LongWord(4294967295u), 4294967295},
        {Variant::LongWord(0), 0},           {Variant(int32_t{-1}), -1},
        {Variant(int32_t{65535}), 65535},    {Variant(INT32_MIN), INT32_MIN},
        {Variant(int64_t{4294967295}), 4294967295},
        {Variant(INT64_MIN), INT64_MIN},
    };
    const TfsCompare cmps[] = {cmpEq, cmpNe, cmpLt, cmpLe, cmpGt, cmpGe};
    for (const auto& [a, x] : values)
        for (const auto& [b, y] : values)
            for (TfsCompare c : cmps) {
                const bool want = c == cmpEq   ? x == y
                                  : c == cmpNe ? x != y
                                  : c == cmpLt ? x < y
                                  : c == cmpLe ? x <= y
                                  : c == cmpGt ? x > y
                                               : x >= y;
                EXPECT_EQ(VarCompare(c, a, b), want)
                    << KindName(a.Kind()) << " " << x << " cmp" << int(c) << " "
                    << KindName(b.Kind()) << " " << y;
            }
}

} // namespace
} // namespace pt
