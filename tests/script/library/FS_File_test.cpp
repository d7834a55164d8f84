// ExecuteFile starts real programs that the tests write: a program records its working folder
// and its arguments, so the test sees what the program was given; a stand-in xdg-open on PATH
// records the documents it is asked to open.
#include <gtest/gtest.h>

#include "platform/Sandbox.h"
#include "script/library/FS_File.h"
#include "script/runtime/fs_iinterpreter.h"
#include "support/TempFolder.h"
#include "value/fs_errors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace pt {
namespace {

using namespace FS_File;
using test::TempFolder;

// The program writes its folder and its arguments to <record> once it has run.
void WriteRecorder(const std::string& file, const std::string& record) {
    // Writing to a .tmp file and then renaming it means AwaitRecord never sees a half-written
    // record. Each argument is printed in brackets so that empty arguments and blanks show.
    TempFolder::Write(file, "#!/bin/sh\n"
                            "{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" +
                                record + ".tmp' && /bin/mv '" + record + ".tmp' '" + record +
                                "'\n");
    // Mode 0755 lets the script be started directly, with its #! line choosing the shell.
    chmod(file.c_str(), 0755);
}

// What the started program recorded; empty when it did not run within a generous wait.
std::string AwaitRecord(const std::string& record) {
    // Polls every 10 ms, up to 3000 times, for at most about 30 seconds.
    for (int i = 0; i < 3000 && access(record.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TempFolder::Read(record);
}

class ExecuteFileTest : public ::testing::Test {
protected:
    TempFolder folder_;
    // Initialised after folder_ because members are built in declaration order, so folder_ must
    // stay declared first.
    std::string record_ = folder_.File("record");
};

TEST_F(ExecuteFileTest, StartsAProgramWithPlainTextArgumentsInItsFolder) {
    // Blanks, quotes, a semicolon and a command substitution in the name, the arguments and
    // the folder: a shell would run "touch"; no shell is involved.
    const std::string name = "it's a \"prog\"; $(touch pwned1) `touch pwned2`.sh";
    const std::string work = folder_.File("work dir; $(touch pwned3)");
    std::filesystem::create_directory(work);
    WriteRecorder(folder_.File(name), record_);
    EXPECT_EQ(ExecuteFile(folder_.File(name), "one \"two three\" $(touch pwned4) ;x '' \"\"\"q\"",
                          work, 1),
              kExecuteStarted);
    // The first line is pwd, which shows the program ran in work. The arguments follow
    // SplitParameters: quotes group and are removed, '' stays literal, and a doubled quote inside
    // quotes gives one quote.
    EXPECT_EQ(AwaitRecord(record_),
              work + "\n[one]\n[two three]\n[$(touch]\n[pwned4)]\n[;x]\n['']\n[\"q]\n");
    // None of the marker files may exist in either folder, which shows that no shell read the
    // text.
    for (const char* pwned : {"pwned1", "pwned2", "pwned3", "pwned4"}) {
        EXPECT_FALSE(std::filesystem::exists(folder_.File(pwned))) << pwned;
        EXPECT_FALSE(std::filesystem::exists(work + "/" + pwned)) << pwned;
    }
}

TEST_F(ExecuteFileTest, ARelativeNameCountsFromTheFolder) {
    WriteRecorder(folder_.File("prog.sh"), record_);
    // With a relative name, the program is looked up in the given folder.
    EXPECT_EQ(ExecuteFile("prog.sh", "", folder_.Path(), 1), kExecuteStarted);
    EXPECT_EQ(AwaitRecord(record_), folder_.Path() + "\n");
}

TEST_F(ExecuteFileTest, FailuresGiveTheDocumentedCodes) {
    WriteRecorder(folder_.File("prog.sh"), record_);
    TempFolder::Write(folder_.File("not a program"), "hello\n");
    chmod(folder_.File("not a program").c_str(), 0755);
    const struct {
        std::string file, parameters, directory;
        uint32_t code;
    } cases[] = {
        {folder_.File("missing"), "", "", kExecuteFileNotFound},
        {folder_.File("no folder/prog.sh"), "", "", kExecutePathNotFound},
        {folder_.File("prog.sh/x"), "", "", kExecutePathNotFound},
        {"prog.sh", "", folder_.File("no folder"), kExecutePathNotFound},
        {"prog.sh", "", folder_.File("prog.sh"), kExecutePathNotFound},
        {"pipetask-no-such-program", "", folder_.Path(), kExecuteFileNotFound},
        {"", "", "", kExecuteFileNotFound},
        {std::string("prog.sh\0x", 9), "", folder_.Path(), kExecuteFileNotFound},
        {"prog.sh", "", std::string("/tmp\0x", 6), kExecutePathNotFound},
        {folder_.File("not a program"), "", "", kExecuteBadFormat},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExecuteFile(c.file, c.parameters, c.directory, 1), c.code) << c.file;
}

TEST_F(ExecuteFileTest, DocumentsGoToXdgOpenAsOneArgument) {
    const std::string bin = folder_.File("bin");
    std::filesystem::create_directory(bin);
    WriteRecorder(bin + "/xdg-open", record_);
    const std::string doc = folder_.File("my doc; $(touch pwned).txt");
    TempFolder::Write(doc, "text\n");
    // PATH is restored right after the two calls, before any check, so later tests get the
    // original PATH.
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    // Documents go to xdg-open. The record shows that the parameters are not passed on and that
    // the empty folder means the test's current folder.
    const uint32_t opened = ExecuteFile(doc, "ignored", "", 1);
    // Without xdg-open nothing can open a document.
    setenv("PATH", folder_.File("empty").c_str(), 1);
    const uint32_t withoutXdgOpen = ExecuteFile(doc, "", "", 1);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(opened, kExecuteStarted);
    EXPECT_EQ(AwaitRecord(record_), std::filesystem::current_path().string() + "\n[" + doc + "]\n");
    // With PATH pointing at a folder without xdg-open, the call reports no association.
    EXPECT_EQ(withoutXdgOpen, kExecuteNoAssociation);
    EXPECT_FALSE(std::filesystem::exists(folder_.File("pwned")));
}

TEST(ExecuteFileParameters, SplitAtBlanksOutsideDoubleQuotes) {
    const struct {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\"", {""}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"'a b' $(c) `d` ;e|f>g", {"'a", "b'", "$(c)", "`d`", ";e|f>g"}},
        {"\"open", {"open"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitParameters(c.text), c.args) << c.text;
}

// Through a script: the file module's own handler.
class ExecuteFileScript : public ::testing::Test {
protected:
    std::vector<std::string> out_;
    // Compiles a one-line program that prints the expression through a Print that records
    // "kind:text". It returns the compile error text, or the last value printed.
    std::string Run(const std::string& expression) {
        TfsScript script;
        script.Parent = GlobalUnit();
        script.DeclareMethod(
            "procedure Print(v: Variant)",
            TfsHelperCallEvent([this](TObject*, TfsClassRef, std::string_view, TfsCallFrame& f) {
                out_.push_back(std::to_string(f.Param(0).Kind()) + ":" + f.Param(0).ToStrLoose());
                return Variant();
            }));
        script.Lines = {"var v: Variant;", "begin", "  Print(" + expression + ");", "end."};
        if (!script.Compile()) return script.ErrorText;
        out_.clear();
        script.Execute();
        return out_.empty() ? "" : out_.back();
    }
};

TEST_F(ExecuteFileScript, TheSandboxStopsEveryCall) {
    TempFolder folder;
    WriteRecorder(folder.File("prog.sh"), folder.File("record"));
    TSandbox sandbox;
    // Reading is allowed in this folder, yet each ExecuteFile call below must still be refused.
    ASSERT_TRUE(sandbox.AllowRead(folder.Path())); // reading does not let a program start
    {
        TSandboxScope scope(&sandbox);
        // Even an empty name or a Variant argument is refused with the same message, so the
        // sandbox refuses these calls whatever their arguments.
        for (const std::string& call : {"ExecuteFile('" + folder.File("prog.sh") + "', '', '', 1)",
                                        std::string("ExecuteFile('', '', '', 1)"),
                                        std::string("ExecuteFile(v, '', '', 1)")}) {
            try {
                Run(call);
                ADD_FAILURE() << call << " ran in the sandbox";
            } catch (const EScriptError& e) {
                EXPECT_EQ(e.className() + ": " + e.message(),
                          "ESandboxViolation: Not allowed in the sandbox")
                    << call;
            }
        }
    }
    // Outside the sandbox, the unassigned v serves as the parameters, folder and show argument,
    // and the program still starts in the current folder, as the record shows.
    EXPECT_EQ(Run("ExecuteFile('" + folder.File("prog.sh") + "', v, v, v)"), "19:42");
    EXPECT_EQ(AwaitRecord(folder.File("record")), std::filesystem::current_path().string() + "\n");
}

} // namespace
} // namespace pt
