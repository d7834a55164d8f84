// The Misc functions against the standard Pascal run-time library: oracle/sysutils_cases.inc
// holds the results Free Pascal gives for the expressions of oracle/exprs.txt (regenerate with
// oracle/gen_oracle.py and fpc, see oracle/README.md). Every expression runs as a script call
// under the conventional English format settings.
#include <gtest/gtest.h>

#include "script/runtime/fs_iinterpreter.h"
#include "value/FormatSettings.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pt {
namespace {

// One generated row: the script expression and the result text Free Pascal printed for it.
struct OracleCase {
    const char* Expr;
    const char* Expected;
};

// The rows keep the order of the generated file, and the script output is paired with them by
// index.
const OracleCase kCases[] = {
#include "oracle/sysutils_cases.inc"
};

// Where this system deliberately gives another result, and why. (Error messages are not
// compared: ours are the documented texts, "'%s' is not a valid integer value" and so on; the
// error class must agree.)
struct Difference {
    // Ours is this system's full result text, exception message included. Why is printed only when
    // the check fails.
    const char* Ours;
    const char* Why;
};
const char* const kLateBreaks =
    "lines break with CR LF; fpc breaks with LF and only at the break point after the column "
    "limit is passed, leaving lines longer than MaxCol";
// Keys are the exact expression text, so an entry applies only to a row whose Expr matches it
// character for character.
const std::map<std::string, Difference> kDifferences = {
    {"CompareText('ab', 'abcd')", {"-2", "a prefix compares by the difference of the lengths"}},
    {"AnsiDequotedStr('\"\"', '\"')", {"\"\"", "an empty result gives S unchanged"}},
    {"AnsiDequotedStr('\"', '\"')", {"\"", "an empty result gives S unchanged"}},
    {"AnsiDequotedStr('\"abc', '\"')",
     {"ab", "without a closing quote the rest loses its last character"}},
    {"StrToInt('2147483648')",
     {"EXC:EConvertError: '2147483648' is not a valid integer value",
      "fpc wraps a decimal value past the 32-bit range"}},
    {"ChangeFileExt('.bashrc', '.x')",
     {".x", "the extension is the part from the last \".\", also at the start of the name"}},
    {"WrapText('The quick brown fox jumps over the lazy dog and keeps running far away', 20)",
     {"The quick brown fox \r\njumps over the lazy \r\ndog and keeps \r\nrunning far away",
      kLateBreaks}},
    {"WrapText('one two-three four'#9'five six', 8)",
     {"one two-\r\nthree \r\nfour\t\r\nfive six", kLateBreaks}},
    {"WrapText('first line'#13#10'second line that is long', 12)",
     {"first line\r\nsecond line \r\nthat is long", kLateBreaks}},
    {"WrapText('say ''a b c d e f'' end', 5)",
     {"say \r\n'a b \r\nc d e \r\nf' \r\nend", "quotes do not stop breaking; see below"}},
    {"WrapText('it''s a long line of words that needs some wrapping here', 10)",
     {"it's a \r\nlong line \r\nof words \r\nthat needs \r\nsome \r\nwrapping \r\nhere",
      "fpc breaks nowhere after an unclosed quote, so one apostrophe leaves the rest of the "
      "line unwrapped"}},
    {"Length(IntToHex(-1, 300))",
     {"255", "Digits is capped at 255, so that a huge Digits cannot exhaust memory"}},
    {"WrapText('a b c', 1)", {"a \r\nb \r\nc", kLateBreaks}},
    {"WrapText('The quick brown fox jumps over the lazy dog and keeps running far away from the "
     "hunter who follows', 45)",
     {"The quick brown fox jumps over the lazy dog \r\nand keeps running far away from the "
      "hunter \r\nwho follows",
      kLateBreaks}},
};

// "EXC:EConvertError: message" -> "EXC:EConvertError"; other results unchanged.
std::string WithoutMessage(const std::string& r) {
    // Only a result starting with "EXC:" is cut, just before its first ": ". The class stays and
    // the message goes.
    if (r.rfind("EXC:", 0) != 0) return r;
    return r.substr(0, r.find(": "));
}

TEST(SysUtilsOracle, AgreesWithThePascalRunTimeLibrary) {
    // Format settings are global. They are saved, set to the defaults for the run, and restored
    // right after Execute, before any assertion can return early.
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(DefaultFormatSettings());
    std::vector<std::string> out;
    TfsScript script;
    // The global unit as parent makes every library function visible to the script.
    script.Parent = GlobalUnit();
    script.DeclareMethod(
        "procedure Print(v: Variant)",
        TfsHelperCallEvent([&out](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
            // Each Print appends one string, so out gets one entry per row, in row order.
            out.push_back(f.Param(0).ToStrLoose());
            return Variant();
        }));
    script.Lines = {"begin"};
    // Each row sits in its own try block, so an exception only turns that row's output into an
    // "EXC:" line and the run goes on.
    for (const OracleCase& c : kCases)
        script.Lines.push_back(std::string("try Print(") + c.Expr +
                               "); except Print('EXC:' + ExceptionClassName + ': ' + "
                               "ExceptionMessage); end;");
    script.Lines.push_back("end.");
    // A compile error in any expression stops the whole test.
    ASSERT_TRUE(script.Compile()) << script.ErrorLocation << ": " << script.ErrorText;
    script.Execute();
    SetFormatSettings(saved);
    // A count that differs means some row printed nothing or more than once, which would break the
    // pairing by index below.
    ASSERT_EQ(out.size(), std::size(kCases));
    std::set<std::string> used;
    for (size_t i = 0; i < out.size(); ++i) {
        const OracleCase& c = kCases[i];
        auto d = kDifferences.find(c.Expr);
        if (d != kDifferences.end()) {
            used.insert(c.Expr);
            // A listed difference is compared in full, message included.
            EXPECT_EQ(out[i], d->second.Ours)
                << c.Expr << " (differs from fpc: " << d->second.Why << ")";
            // This also fails once the result agrees with fpc again, so a stale entry cannot
            // linger.
            EXPECT_NE(out[i], c.Expected) << c.Expr << " no longer differs";
        } else {
            // All other rows compare with the message removed on both sides, so only the exception
            // class has to agree.
            EXPECT_EQ(WithoutMessage(out[i]), WithoutMessage(c.Expected)) << c.Expr;
        }
    }
    // Every entry of kDifferences must have met a row, so an expression that is renamed or removed
    // leaves no unused entry.
    EXPECT_EQ(used.size(), kDifferences.size());
}

} // namespace
} // namespace pt
