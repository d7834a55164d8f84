// Runs the expressions of an oracle case table (rows generated once with fpc) as one script and
// compares each result with the row's expected text. Rows where this system deliberately
// differs are listed with the result it gives and the reason; a listed row must still differ.
#pragma once

#include "script/runtime/fs_iinterpreter.h"

#include <functional>
#include <map>
#include <span>
#include <string>

namespace pt::test {

struct OracleCase {
    const char* Expr;
    const char* Expected;
};

struct OracleDifference {
    const char* Ours;
    const char* Why;
};

struct OracleRun {
    // The text of a result (by default its loose string form).
    std::function<std::string(const Variant&)> Notation;
    // Script text that prints the exception of a failed expression.
    std::string OnError = "Print('EXC:' + ExceptionClassName)";
    // Declares what the expressions use beyond the global unit.
    std::function<void(TfsScript&)> Declare;
    // What of the two texts is compared for a row not listed as a difference.
    std::function<std::string(const std::string&)> Compared;
};

// Runs every case; returns the number of rows that agree with fpc (listed rows excluded).
int CheckOracle(std::span<const OracleCase> cases,
                const std::map<std::string, OracleDifference>& differences,
                const OracleRun& run = {});

} // namespace pt::test
