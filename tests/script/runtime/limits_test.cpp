// The time limit and the memory bound of scripts, on the script object directly.
#include <gtest/gtest.h>

#include "script/front/fs_iilparser.h"
#include "script/runtime/fs_iinterpreter.h"
#include "value/fs_errors.h"
#include "value/fs_memory.h"

#include <string>

namespace pt {
namespace {

struct LimitedScript {
    TfsScript script;
    TMemoryAccount memory;

    explicit LimitedScript(const std::string& text, const char* language = "PascalScript") {
        script.Parent = GlobalUnit();
        script.SyntaxType = language;
        script.Lines = SplitLines(text);
        EXPECT_TRUE(script.Compile()) << script.ErrorLocation << ": " << script.ErrorText;
        memory.Measure = [](void* s) { return static_cast<TfsScript*>(s)->HeldBytes(); };
        memory.MeasureContext = &script;
        script.MemoryAccount = &memory;
    }
    // The class and message of the error that ends Execute, or "" when it ends normally.
    std::string Run() {
        try {
            script.Execute();
        } catch (const EScriptError& e) {
            return e.className() + ": " + e.message();
        }
        return "";
    }
    const Variant& Value(const char* name) { return script.Lookup(name)->Value; }
};

TEST(TimeLimit, EndsEveryKindOfRunawayAndNoScriptCatchesIt) {
    const char* bodies[] = {
        "while True do;",
        "repeat until False;",
        "while True do try while True do; except caught := 1; end;",
        "try while True do; finally while True do; end;",
        "for i := 1 to 2000000000 do while i > 0 do;",
        "Spin(0);",
        "while True do begin if caught = 5 then break; continue; end;",
        // Loops of number statements only, run as steps.
        "while i >= 0 do begin i := i * 1; caught := caught + 0; end;",
        "for i := 1 to 2000000000 do while i > 0 do i := i + 0;",
    };
    for (const char* body : bodies) {
        LimitedScript s(std::string("var caught, i: Integer;\n"
                                    "procedure Spin(n: Integer); begin if n < 40 then begin "
                                    "Spin(n + 1); Spin(n + 1); end; end;\n"
                                    "begin\n  caught := 0;\n  try\n    ") +
                        body + "\n  except\n    caught := 2;\n  end;\nend.");
        s.script.StartTimeLimit(20);
        EXPECT_EQ(s.Run(), "ETimeLimitExceeded: Script time limit exceeded") << body;
        EXPECT_EQ(s.Value("caught").ToInt(), 0) << body;
    }
}

TEST(TimeLimit, EndsCStyleLoopsWithCountersInLine) {
    const char* bodies[] = {
        "for (i = 0; i < 1; i++) i = -5;",            // counter tested and stepped in line
        "for (i = 0; i < 1; i++) { i = i - 1; }",     // every statement a number step
        "for (i = 0; i < 1; i++) { s = s; i = -5; }", // a string in the body
    };
    for (const char* body : bodies) {
        LimitedScript s(std::string("int i, caught; string s;\n{\n  caught = 0;\n  try {\n    ") +
                            body + "\n  } except { caught = 2; }\n}",
                        "C++Script");
        s.script.StartTimeLimit(20);
        EXPECT_EQ(s.Run(), "ETimeLimitExceeded: Script time limit exceeded") << body;
        EXPECT_EQ(s.Value("caught").ToInt(), 0) << body;
    }
}

TEST(TimeLimit, StoppedOrZeroLimitsNothingAndTheScriptRunsAgain) {
    LimitedScript s("var i, n: Integer;\nbegin\n  n := 0;\n"
                    "  for i := 1 to 100000 do n := n + 1;\nend.");
    s.script.StartTimeLimit(0);
    EXPECT_EQ(s.Run(), "");
    EXPECT_EQ(s.Value("n").ToInt(), 100000);
    // A deadline long passed: the next check ends the run; stopped, it runs to the end.
    s.script.StartTimeLimit(1);
    while (true) {
        std::string r = s.Run();
        if (!r.empty()) {
            EXPECT_EQ(r, "ETimeLimitExceeded: Script time limit exceeded");
            break;
        }
    }
    s.script.StopTimeLimit();
    EXPECT_EQ(s.Run(), "");
    EXPECT_EQ(s.Value("n").ToInt(), 100000);
}

TEST(MemoryBound, GrowthStopsAtTheLimitWithACatchableErrorAndTheValueKept) {
    const char* bodies[] = {
        "while True do s := s + s;",
        "while True do s := s + 'abcdefghijklmnop';",
        "while True do begin t := s + s; s := t; end;",
    };
    const int64_t limit = 1 << 20;
    for (const char* body : bodies) {
        LimitedScript s(std::string("var s, t: String;\nbegin\n  s := 'x';\n  ") + body + "\nend.");
        s.memory.Limit = limit;
        EXPECT_EQ(s.Run(), "EOutOfMemory: Out of memory") << body;
        // What the variables hold stays within the limit and a sixteenth.
        EXPECT_LE(s.script.HeldBytes(), limit + limit / 16) << body;
        EXPECT_GT(s.Value("s").StrView().size(), size_t(limit / 8)) << body;
        // The script stays usable: the same program runs again.
        EXPECT_EQ(s.Run(), "EOutOfMemory: Out of memory") << body;
    }

    LimitedScript caught("var s: String; m: String;\nbegin\n  s := 'x';\n"
                         "  try while True do s := s + s; except m := ExceptionClassName + ' ' + "
                         "ExceptionMessage; end;\nend.");
    caught.memory.Limit = limit;
    EXPECT_EQ(caught.Run(), "");
    EXPECT_EQ(caught.Value("m").ToStr(), "EOutOfMemory Out of memory");
}

TEST(MemoryBound, ASharedStringCountsOnceAndWithoutABoundNothingIsCharged) {
    // A 256 KiB string stored in 64 array elements: 16 MiB if each copy counted.
    const char* text = "var s: String; a: array[0..63] of String; i: Integer;\nbegin\n"
                       "  s := 'x';\n  for i := 1 to 18 do s := s + s;\n"
                       "  for i := 0 to 63 do a[i] := s;\nend.";
    LimitedScript shared(text);
    shared.memory.Limit = 1 << 20;
    EXPECT_EQ(shared.Run(), "");
    EXPECT_LT(shared.script.HeldBytes(), 400000);

    LimitedScript unbounded(text);
    EXPECT_EQ(CurrentMemoryAccount(), nullptr);
    EXPECT_EQ(unbounded.Run(), "");
    EXPECT_EQ(CurrentMemoryAccount(), nullptr); // the running script's account is gone after it
}

} // namespace
} // namespace pt
