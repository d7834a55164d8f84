// The Date and time functions of fs_DateUtils against Free Pascal's DateUtils:
// oracle/dateutils_cases.inc holds the results fpc gives for the expressions that
// oracle/dateutils_gen.py writes over edge dates (1 January and 31 December of leap and common
// years, years of 53 ISO weeks, 1899-12-30 and the days before it, 29 February, the first and
// the last millisecond of the calendar). Every expression runs as a script call under the
// conventional English format settings. Regenerate with fpc, see oracle/README.md.
#include <gtest/gtest.h>

#include "script/runtime/fs_iinterpreter.h"
#include "value/FormatSettings.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pt {
namespace {

struct OracleCase {
    const char* Expr;
    const char* Expected;
};

const OracleCase kCases[] = {
#include "oracle/dateutils_cases.inc"
};

// "EXC:EConvertError: message" -> "EXC:EConvertError"; other results unchanged.
std::string WithoutMessage(const std::string& r) {
    if (r.rfind("EXC:", 0) != 0) return r;
    return r.substr(0, r.find(": "));
}

// Where this system deliberately gives another result: a reason per kind of difference, and the
// expressions of that kind with our result.
struct Difference {
    const char* Why;
    // expression, our result (an error as "EXC:" and its class)
    std::vector<std::pair<const char*, const char*>> Cases;
};

#include "oracle/dateutils_differences.inc"

TEST(DateUtilsOracle, AgreesWithThePascalRunTimeLibrary) {
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(DefaultFormatSettings());
    std::vector<std::string> out;
    TfsScript script;
    script.Parent = GlobalUnit();
    script.DeclareMethod(
        "procedure Print(v: Variant)",
        TfsHelperCallEvent([&out](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
            out.push_back(f.Param(0).ToStrLoose());
            return Variant();
        }));
    script.Lines = {"begin"};
    for (const OracleCase& c : kCases)
        script.Lines.push_back(std::string("try Print(") + c.Expr +
                               "); except Print('EXC:' + ExceptionClassName + ': ' + "
                               "ExceptionMessage); end;");
    script.Lines.push_back("end.");
    ASSERT_TRUE(script.Compile()) << script.ErrorLocation << ": " << script.ErrorText;
    script.Execute();
    SetFormatSettings(saved);
    ASSERT_EQ(out.size(), std::size(kCases));

    std::map<std::string, std::pair<std::string, const char*>> differs;
    for (const Difference& d : kDifferences)
        for (const auto& [expr, ours] : d.Cases) differs[expr] = {ours, d.Why};
    std::set<std::string> used;
    int agree = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const OracleCase& c = kCases[i];
        auto d = differs.find(c.Expr);
        if (d != differs.end()) {
            used.insert(c.Expr);
            EXPECT_EQ(WithoutMessage(out[i]), d->second.first)
                << c.Expr << " (differs from fpc: " << d->second.second << ")";
            EXPECT_NE(WithoutMessage(out[i]), WithoutMessage(c.Expected))
                << c.Expr << " no longer differs";
        } else {
            EXPECT_EQ(WithoutMessage(out[i]), WithoutMessage(c.Expected)) << c.Expr;
            agree += WithoutMessage(out[i]) == WithoutMessage(c.Expected);
        }
    }
    EXPECT_EQ(used.size(), differs.size());
    std::printf("fs_DateUtils against fpc: %d of %zu rows agree, %zu differ deliberately\n", agree,
                std::size(kCases), used.size());
}

} // namespace
} // namespace pt
