// What the library modules register: every function callable from a script (a script generated
// from each module's table calls each one once), the count of functions per category, and
// which module's definition a call of a name that several modules register reaches.
#include <gtest/gtest.h>

#include "script/front/fs_iilparser.h"
#include "script/library/fs_library.h"
#include "script/runtime/fs_prototype.h"
#include "support/TempFolder.h"
#include "value/TextUtil.h"
#include "value/fs_errors.h"

#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pt {
namespace {

// An ordinary argument of a declared type, as script text.
std::string ArgumentFor(const std::string& typeName) {
    const std::string t = UpperCaseAscii(typeName);
    if (t == "STRING" || t == "ANSISTRING") return "'1'";
    if (t == "CHAR" || t == "ANSICHAR") return "'a'";
    if (t == "BOOLEAN" || t == "BOOL") return "True";
    if (t == "DOUBLE" || t == "EXTENDED" || t == "SINGLE" || t == "FLOAT") return "1.5";
    if (t == "TDATETIME") return "40000.5";
    return "1"; // the integer types
}

// Functions that raise on the ordinary arguments above, by module (the rest must not).
const std::map<std::string, std::set<std::string>> kRaiseOnOrdinaryArguments = {
    // FileDateToDateTime(1): month 0 is no date; StrToDate('1'): a date needs a month and a day.
    {"fs_SysUtils", {"FILEDATETODATETIME", "STRTODATE"}},
    // JulianDateToDateTime(1.5): Julian day 1 lies before the year 1.
    {"fs_DateUtils", {"JULIANDATETODATETIME"}},
    // DigitStr2Date('1'): a digit date has eight digits. DWY2Date(1, 1, 1) and StartOfWeekNo(1, 1):
    // week 1 of the year 1 begins on Sunday 31 December of the year 0, before the calendar.
    {"fs_ESBPCSDateTime",
     {"DIGITSTR2DATE", "DWY2DATE", "DWY2DATE2", "STARTOFWEEKNO", "STARTOFWEEKNO2"}},
};

class LibraryCatalogue : public ::testing::Test {
protected:
    std::vector<std::string> out_;
    // Compiles and runs a script under the global unit; returns the compile error, if any.
    std::string Run(const std::vector<std::string>& lines) {
        TfsScript script;
        script.Parent = GlobalUnit();
        script.DeclareMethod(
            "procedure Print(v: Variant)",
            TfsHelperCallEvent([this](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
                out_.push_back(f.Param(0).ToStrLoose());
                return Variant();
            }));
        script.Lines = lines;
        if (!script.Compile()) return script.ErrorLocation + ": " + script.ErrorText;
        script.Execute();
        return {};
    }
};

// A call reaches a hidden definition only through the definition that hides it (NameResolution
// checks which one that is); the script calls the functions a call reaches.
bool IsHidden(const TfsLibraryFunction& f, const std::string& name) {
    auto* found = dynamic_cast<TfsMethodHelper*>(GlobalUnit()->LookupLocal(name));
    return found && found->Prototype != f.Prototype;
}

TEST_F(LibraryCatalogue, AScriptCallsEveryFunctionOfEveryModule) {
    ASSERT_FALSE(LibraryModules().empty());
    int hidden = 0;
    for (const TfsLibraryModuleInfo* module : LibraryModules()) {
        std::vector<std::string> lines = {"var v: Variant; n: Integer;", "begin", "  n := 0;"};
        std::vector<std::string> names;
        int skipped = 0;
        for (const TfsLibraryFunction& f : module->Table) {
            TfsPrototype proto = ReadPrototype(f.Prototype, GlobalUnit());
            if (IsHidden(f, proto.Name)) {
                ++skipped;
                continue;
            }
            std::string call = proto.Name + "(";
            for (size_t i = 0; i < proto.Params.size(); ++i)
                call += (i ? ", " : "") + ArgumentFor(proto.Params[i].TypeName);
            call += ")";
            names.push_back(UpperCaseAscii(proto.Name));
            lines.push_back("  try v := " + call + "; n := n + 1; except Print('" +
                            UpperCaseAscii(proto.Name) + "'); end;");
        }
        lines.push_back("  Print(n);");
        lines.push_back("end.");
        out_.clear();
        // The file functions work on names like '1' in a folder of their own.
        test::TempFolder folder;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);
        std::string error;
        try {
            error = Run(lines);
        } catch (const EScriptError& e) {
            error = "run-time error: " + e.message();
        }
        ASSERT_EQ(chdir(cwd), 0);
        ASSERT_EQ(error, "") << module->Name;
        ASSERT_FALSE(out_.empty());
        const std::set<std::string> raised(out_.begin(), out_.end() - 1);
        const auto expected = kRaiseOnOrdinaryArguments.find(module->Name);
        EXPECT_EQ(raised, expected == kRaiseOnOrdinaryArguments.end() ? std::set<std::string>{}
                                                                      : expected->second)
            << module->Name;
        EXPECT_EQ(std::stoi(out_.back()) + static_cast<int>(raised.size()) + skipped,
                  static_cast<int>(module->Table.size()))
            << module->Name;
        hidden += skipped;
    }
    // At most the library's shared names (NameResolution lists them) are hidden: the twelve
    // angle conversions of fs_JclUnitConv, fs_Math's IfThen, and the dates of fs_DateUtils and
    // fs_ESBPCSDateTime hidden by later modules.
    EXPECT_LE(hidden, 12 + 1 + 6 + 1);
}

// Functions per category; a category counts once all of its modules are registered.
TEST_F(LibraryCatalogue, CategoryCounts) {
    const std::map<std::string, int> expected = {
        {"Misc", 106},          {"Strings", 88},
        {"Math", 79},           {"Unit conversion", 87},
        {"Date and time", 450}, {"Date and time (time zones)", 23},
        {"Files", 1},
    };
    std::map<std::string, int> registered; // functions of the category in the module tables
    for (const TfsLibraryModuleInfo* m : LibraryModules())
        registered[m->Category] += static_cast<int>(m->Table.size());
    std::map<std::string, int> found; // items of the category in the global unit
    TfsScript* unit = GlobalUnit();
    for (int i = 0; i < unit->ItemCount(); ++i)
        if (auto* h = dynamic_cast<TfsMethodHelper*>(unit->ItemAt(i))) ++found[h->Category];
    for (const auto& [category, count] : expected) {
        EXPECT_EQ(found[category], registered[category]) << category;
        if (registered[category] == count || category == "Misc")
            EXPECT_EQ(found[category], count) << category;
        else // only part of the category's modules exist yet
            EXPECT_LT(registered[category], count) << category;
    }
    for (const TfsLibraryModuleInfo* m : LibraryModules())
        EXPECT_TRUE(expected.count(m->Category)) << m->Name << " files under " << m->Category;
}

// Functions per module, as documented.
TEST_F(LibraryCatalogue, ModuleCounts) {
    const std::map<std::string, int> expected = {
        {"fs_DateUtils", 131},     {"fs_ESBPCSDateTime", 319}, {"fs_ESBPCSTimeZones", 23},
        {"fs_JclAnsiStrings", 60}, {"fs_JclUnitConv", 87},     {"fs_Math", 79},
        {"fs_StrUtils", 28},       {"fs_SysUtils", 106},       {"FS_File", 1},
    };
    std::set<std::string> seen;
    for (const TfsLibraryModuleInfo* m : LibraryModules()) {
        ASSERT_TRUE(expected.count(m->Name)) << m->Name;
        EXPECT_EQ(static_cast<int>(m->Table.size()), expected.at(m->Name)) << m->Name;
        seen.insert(m->Name);
    }
    EXPECT_TRUE(seen.count("fs_DateUtils"));
}

// Which module's definition a call of each shared name reaches. The modules are installed one
// by one into a fresh scope in RegisteredModules order, noting the items each adds.
TEST_F(LibraryCatalogue, NameResolution) {
    struct Row {
        const char* Name;
        const char* DefinedBy;
        std::vector<const char*> Hidden;
    };
    const std::vector<Row> table = {
        {"DaysInMonth", "fs_ESBPCSDateTime", {"fs_DateUtils", "TfsSysFunctions"}},
        {"DaysInYear", "fs_ESBPCSDateTime", {"fs_DateUtils"}},
        {"IsPM", "fs_ESBPCSDateTime", {"fs_DateUtils"}},
        {"SameDate", "fs_ESBPCSDateTime", {"fs_DateUtils"}},
        {"SameDateTime", "fs_ESBPCSDateTime", {"fs_DateUtils"}},
        {"SameTime", "fs_ESBPCSDateTime", {"fs_DateUtils"}},
        {"IsLeapYear", "fs_SysUtils", {"fs_ESBPCSDateTime", "TfsSysFunctions"}},
        {"CycleToDeg", "fs_Math", {"fs_JclUnitConv"}},
        {"CycleToGrad", "fs_Math", {"fs_JclUnitConv"}},
        {"CycleToRad", "fs_Math", {"fs_JclUnitConv"}},
        {"DegToCycle", "fs_Math", {"fs_JclUnitConv"}},
        {"DegToGrad", "fs_Math", {"fs_JclUnitConv"}},
        {"DegToRad", "fs_Math", {"fs_JclUnitConv"}},
        {"GradToCycle", "fs_Math", {"fs_JclUnitConv"}},
        {"GradToDeg", "fs_Math", {"fs_JclUnitConv"}},
        {"GradToRad", "fs_Math", {"fs_JclUnitConv"}},
        {"RadToCycle", "fs_Math", {"fs_JclUnitConv"}},
        {"RadToDeg", "fs_Math", {"fs_JclUnitConv"}},
        {"RadToGrad", "fs_Math", {"fs_JclUnitConv"}},
        {"IfThen", "fs_StrUtils", {"fs_Math"}},
        {"Tan", "fs_Math", {"TfsSysFunctions"}},
    };
    std::vector<Row> rows = table;
    for (const char* name :
         {"BoolToStr",      "CompareText", "Date",          "DateTimeToStr",   "DateToStr",
          "DayOfWeek",      "EncodeDate",  "EncodeTime",    "ExtractFilePath", "FloatToStr",
          "FormatDateTime", "FormatFloat", "IntToStr",      "LowerCase",       "Now",
          "StrToBool",      "StrToDate",   "StrToDateTime", "StrToFloat",      "StrToInt",
          "StrToInt64",     "StrToTime",   "Time",          "TimeToStr",       "Trim",
          "UpperCase"})
        rows.push_back({name, "fs_SysUtils", {"TfsSysFunctions"}});
    EXPECT_EQ(rows.size(), table.size() + 26);

    // Install module by module, noting which items each one adds.
    TfsScript scope;
    std::map<const TfsItem*, std::string> owner;
    std::set<std::string> installed;
    for (const TfsModuleClass* cls : RegisteredModules()) {
        std::set<const TfsItem*> before;
        for (int i = 0; i < scope.ItemCount(); ++i) before.insert(scope.ItemAt(i));
        scope.AddItem("", cls->Create(&scope));
        for (int i = 0; i < scope.ItemCount(); ++i)
            if (!before.count(scope.ItemAt(i))) owner[scope.ItemAt(i)] = cls->Name;
        installed.insert(cls->Name);
    }
    ASSERT_TRUE(installed.count("TfsSysFunctions"));
    ASSERT_TRUE(installed.count("fs_SysUtils"));

    int checked = 0;
    for (const Row& row : rows) {
        if (!installed.count(row.DefinedBy)) continue; // that module is not built yet
        ++checked;
        TfsCustomVariable* found = scope.LookupLocal(row.Name);
        ASSERT_NE(found, nullptr) << row.Name;
        EXPECT_EQ(owner[found], row.DefinedBy) << row.Name;
        // The hidden definitions stay registered.
        std::set<std::string> definers;
        for (int i = 0; i < scope.ItemCount(); ++i) {
            auto* v = dynamic_cast<TfsCustomVariable*>(scope.ItemAt(i));
            if (v && IsSameText(v->Name(), row.Name)) definers.insert(owner[v]);
        }
        for (const char* hidden : row.Hidden) {
            if (installed.count(hidden)) {
                EXPECT_TRUE(definers.count(hidden)) << row.Name << " from " << hidden;
            }
        }
    }
    EXPECT_GE(checked, 27);
}

} // namespace
} // namespace pt
