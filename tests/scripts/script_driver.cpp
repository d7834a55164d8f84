// Runs one script file (language by extension: .pas, .cpp, .js, .vb) and checks it against the
// expectations written in its comments ("'" in place of "//" in BasicScript):
//
//   // expect: text                 the next line the script prints with Print
//   // expect error: 3:7: message    compiling fails with this position and message
//   // expect runtime error: text    executing ends with this uncaught error message
//   // expect exception: text        compiling ends with an exception whose message holds text
//   // runs: N                       the compiled script is executed N times
//   // env: NAME=value               the variable is set before the script compiles (TZ=...)
//   // now: 2024-03-15 10:30:00      the clock is fixed at this local moment (a known "today")
//   // shortdate: d/M/yyyy           the short date format of the format settings
//
// Print(v) writes the loose string form of v as one line. The driver's scope declares the
// basic type names and the element helpers when the global unit does not have them yet, and
// the test classes of tests/support/ScriptTestClasses.h.
#include "processing/Startup.h"
#include "script/front/fs_iilparser.h"
#include "script/runtime/fs_iexpression.h"
#include "script/runtime/fs_iinterpreter.h"
#include "support/ScriptTestClasses.h"
#include "value/FormatSettings.h"
#include "value/fs_datetime.h"
#include "value/fs_errors.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

struct Expectations {
    std::vector<std::string> output;
    std::string compileError;
    std::string runtimeError;
    std::string exception;
    int runs = 1;
    std::vector<std::pair<std::string, std::string>> env;
    std::string now;
    std::string shortDate;
};

Expectations ReadExpectations(const std::string& text) {
    Expectations e;
    std::istringstream in(text);
    std::string line;
    // A key follows the comment marker "//", or "'" in BasicScript.
    auto after = [&](const std::string& key, std::string& out) {
        size_t p = line.find(key);
        size_t skip = key.size();
        if (p == std::string::npos && key.starts_with("// ")) {
            p = line.find("' " + key.substr(3));
            skip = key.size() - 1;
        }
        if (p == std::string::npos) return false;
        out = line.substr(p + skip);
        while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
        return true;
    };
    while (std::getline(in, line)) {
        std::string v;
        if (after("// expect error: ", v))
            e.compileError = Trim(v);
        else if (after("// expect exception: ", v))
            e.exception = Trim(v);
        else if (after("// expect runtime error: ", v))
            e.runtimeError = Trim(v);
        else if (after("// expect: ", v))
            e.output.push_back(v);
        else if (line.find("// expect:") != std::string::npos ||
                 line.find("' expect:") != std::string::npos)
            e.output.push_back("");
        else if (after("// runs: ", v))
            e.runs = std::stoi(v);
        else if (after("// now: ", v))
            e.now = Trim(v);
        else if (after("// shortdate: ", v))
            e.shortDate = Trim(v);
        else if (after("// env: ", v) && v.find('=') != std::string::npos)
            e.env.emplace_back(Trim(v.substr(0, v.find('='))), Trim(v.substr(v.find('=') + 1)));
    }
    return e;
}

// The language follows the file's extension.
std::string LanguageOf(const std::string& file) {
    auto endsWith = [&](const char* ext) {
        const std::string e(ext);
        return file.size() >= e.size() && file.compare(file.size() - e.size(), e.size(), e) == 0;
    };
    if (endsWith(".cpp")) return "C++Script";
    if (endsWith(".js")) return "JScript";
    if (endsWith(".vb")) return "BasicScript";
    return "PascalScript";
}

void DeclareSystem(pt::TfsScript& s, std::vector<std::string>& out) {
    using namespace pt;
    for (const char* n : {"Byte", "Word", "Integer", "Longint", "Cardinal", "SmallInt", "ShortInt"})
        s.DeclareType(n, fvtInt);
    s.DeclareType("Int64", fvtInt64);
    s.DeclareType("Boolean", fvtBool);
    for (const char* n : {"Real", "Single", "Double", "Extended", "Currency", "TDateTime"})
        s.DeclareType(n, fvtFloat);
    s.DeclareType("Char", fvtChar);
    s.DeclareType("String", fvtString);
    s.DeclareType("Variant", fvtVariant);
    s.DeclareType("Pointer", fvtVariant);
    s.DeclareType("Array", fvtArray);
    s.DeclareType("Constructor", fvtConstructor);
    s.DeclareConst("True", "Boolean", Variant(true));
    s.DeclareConst("False", "Boolean", Variant(false));
    s.DeclareConst("Null", "Variant", Variant::Null());
    s.DeclareVariable("ExceptionClassName", "String", Variant(""));
    s.DeclareVariable("ExceptionMessage", "String", Variant(""));
    if (!s.Lookup("__StringHelper")) DeclareElementHelpers(s);
    s.DeclareMethod(
        "procedure Print(v: Variant)",
        TfsHelperCallEvent([&out](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
            out.push_back(f.Param(0).ToStrLoose());
            return Variant::Null();
        }));
    pt::test::DeclareTestClasses(s);
    if (!s.Lookup("RaiseException"))
        s.DeclareMethod(
            "procedure RaiseException(msg: String)",
            TfsHelperCallEvent([](void*, TfsClassRef, std::string_view,
                                  TfsCallFrame& f) -> Variant { RaiseError(f.Param(0).ToStr()); }));
}

} // namespace

int main(int argc, char** argv) {
    pt::Startup();
    if (argc != 2) {
        std::cerr << "usage: pt_script_test file\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 2;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    const Expectations expected = ReadExpectations(text);
    for (const auto& [name, value] : expected.env) setenv(name.c_str(), value.c_str(), 1);
    tzset();

    // The expectations are written for the conventional English settings, whatever the
    // locale of the machine that runs them.
    pt::TFormatSettings settings = pt::DefaultFormatSettings();
    if (!expected.shortDate.empty()) settings.ShortDateFormat = expected.shortDate;
    pt::SetFormatSettings(settings);
    if (!expected.now.empty()) {
        double now;
        if (!pt::TryStrToDateTimeISO(expected.now, now)) {
            std::cerr << "cannot read the moment \"" << expected.now << "\"\n";
            return 2;
        }
        pt::SetFixedNowForTests(now);
    }

    std::vector<std::string> out;
    pt::TfsScript system;
    system.Parent = pt::GlobalUnit();
    DeclareSystem(system, out);
    pt::TfsScript script;
    script.Parent = &system;
    script.Lines = pt::SplitLines(text);
    script.SyntaxType = LanguageOf(argv[1]);
    // Units named by the script are looked up next to it.
    const std::string file = argv[1];
    const size_t slash = file.find_last_of('/');
    script.IncludePath = {slash == std::string::npos ? std::string() : file.substr(0, slash)};

    bool ok = true;
    bool compiled = false;
    try {
        compiled = script.Compile();
    } catch (const pt::EScriptError& e) {
        if (!expected.exception.empty() &&
            e.message().find(expected.exception) != std::string::npos)
            return 0;
        std::cerr << "compile exception: " << e.message() << "\n";
        return 1;
    }
    if (!expected.exception.empty()) {
        std::cerr << "expected exception \"" << expected.exception << "\"\n";
        return 1;
    }
    const std::string error = script.ErrorLocation + ": " + script.ErrorText;
    if (!expected.compileError.empty()) {
        if (compiled || error != expected.compileError) {
            std::cerr << "expected compile error \"" << expected.compileError << "\", got "
                      << (compiled ? std::string("success") : "\"" + error + "\"") << "\n";
            return 1;
        }
        return 0;
    }
    if (!compiled) {
        std::cerr << "compile error: " << error << "\n";
        return 1;
    }
    std::string runtimeError;
    for (int run = 0; run < expected.runs && runtimeError.empty(); ++run) {
        try {
            script.Execute();
        } catch (const pt::EScriptError& e) {
            runtimeError = e.message();
        }
    }
    if (runtimeError != expected.runtimeError) {
        std::cerr << "expected runtime error \"" << expected.runtimeError << "\", got \""
                  << runtimeError << "\"\n";
        ok = false;
    }
    const size_t n = std::max(out.size(), expected.output.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string got = i < out.size() ? out[i] : "<nothing>";
        const std::string want = i < expected.output.size() ? expected.output[i] : "<nothing>";
        if (got != want) {
            std::cerr << "line " << i + 1 << ": expected \"" << want << "\", got \"" << got
                      << "\"\n";
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
