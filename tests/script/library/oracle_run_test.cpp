// The oracle runner of script/library/OracleRun.h (named *_test.cpp to join the test binary).
#include "script/library/OracleRun.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace pt::test {

int CheckOracle(std::span<const OracleCase> cases,
                const std::map<std::string, OracleDifference>& differences, const OracleRun& run) {
    std::vector<std::string> out;
    TfsScript script;
    // Parenting the script to the global unit lets the case expressions call its registered
    // functions.
    script.Parent = GlobalUnit();
    if (run.Declare) run.Declare(script);
    script.DeclareMethod(
        "procedure Print(v: Variant)",
        TfsHelperCallEvent([&](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
            // Notation, when given, turns each printed value into text; otherwise the loose string
            // conversion is used.
            out.push_back(run.Notation ? run.Notation(f.Param(0)) : f.Param(0).ToStrLoose());
            return Variant();
        }));
    // Each case becomes one try/except statement, so out lines up with cases only if every case
    // adds exactly one entry, through Print or through the OnError statement.
    script.Lines = {"begin"};
    for (const OracleCase& c : cases)
        script.Lines.push_back(std::string("try Print(") + c.Expr + "); except " + run.OnError +
                               "; end;");
    script.Lines.push_back("end.");
    EXPECT_TRUE(script.Compile()) << script.ErrorLocation << ": " << script.ErrorText;
    // A failed compile ends the check with no agreeing cases.
    if (!script.ErrorText.empty()) return 0;
    script.Execute();
    EXPECT_EQ(out.size(), cases.size());
    // A count mismatch means entries no longer line up with cases, so the row-by-row comparison is
    // skipped.
    if (out.size() != cases.size()) return 0;
    // Compared, when given, normalises both sides, but only for cases that are not listed
    // differences.
    auto compared = [&](const std::string& s) { return run.Compared ? run.Compared(s) : s; };
    std::set<std::string> used;
    int agree = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const OracleCase& c = cases[i];
        auto d = differences.find(c.Expr);
        if (d != differences.end()) {
            used.insert(c.Expr);
            EXPECT_EQ(out[i], d->second.Ours)
                << c.Expr << " (differs from fpc: " << d->second.Why << ")";
            // A listed difference must still differ from the oracle value, so an entry fails once
            // the two agree.
            EXPECT_NE(out[i], c.Expected) << c.Expr << " no longer differs";
        } else {
            EXPECT_EQ(compared(out[i]), compared(c.Expected)) << c.Expr;
            agree += compared(out[i]) == compared(c.Expected);
        }
    }
    // Every key of differences must match some case expression; used is a set, so a repeated
    // expression counts once.
    EXPECT_EQ(used.size(), differences.size());
    return agree;
}

} // namespace pt::test
