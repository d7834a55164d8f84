// The Misc functions that touch the file system and the process, on real files in a temporary
// folder: results, failure results for bad names, and that nothing else is touched.
#include <gtest/gtest.h>

#include "script/library/fs_SysUtilsRoutines.h"
#include "support/TempFolder.h"
#include "value/fs_errors.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace pt::fs_SysUtils {
namespace {

namespace fsys = std::filesystem;

// Each test gets a fresh temporary folder. root_ is its path with a trailing slash, so P(name) is
// a plain concatenation.
class SysUtilsFiles : public ::testing::Test {
protected:
    // folder_ is constructed before SetUp runs, so its path is ready here.
    void SetUp() override { root_ = folder_.Path() + "/"; }
    std::string P(const std::string& name) const { return root_ + name; }
    void Touch(const std::string& name, const std::string& text = "x") {
        // The temporary stream closes at the end of the statement, so the file holds its text
        // before the next line runs.
        std::ofstream(P(name)) << text;
    }
    test::TempFolder folder_;
    std::string root_;
};

TEST_F(SysUtilsFiles, ExistenceAgeAndAttributes) {
    Touch("f.txt");
    fsys::create_directory(P("d"));
    EXPECT_TRUE(FileExists(P("f.txt")));
    // Each existence check answers only for its own kind: FileExists is false for a directory, and
    // DirectoryExists is false for a file.
    EXPECT_FALSE(FileExists(P("d")));
    EXPECT_TRUE(DirectoryExists(P("d")));
    EXPECT_FALSE(DirectoryExists(P("f.txt")));
    EXPECT_FALSE(FileExists(P("missing")));

    // The file date packs the local modification time.
    struct stat st;
    // The expected fields come from stat and localtime_r, so the comparison holds in any time
    // zone.
    ASSERT_EQ(stat(P("f.txt").c_str(), &st), 0);
    struct tm lt;
    localtime_r(&st.st_mtime, &lt);
    const int32_t age = FileAge(P("f.txt"));
    // The packed value keeps years since 1980 from bit 25 up, the month in bits 21 to 24, the day
    // in bits 16 to 20 and the hour in bits 11 to 15.
    EXPECT_EQ((age >> 25) + 1980, lt.tm_year + 1900);
    EXPECT_EQ((age >> 21) & 15, lt.tm_mon + 1);
    EXPECT_EQ((age >> 16) & 31, lt.tm_mday);
    EXPECT_EQ((age >> 11) & 31, lt.tm_hour);
    // A missing path and a directory both give -1.
    EXPECT_EQ(FileAge(P("missing")), -1);
    EXPECT_EQ(FileAge(P("d")), -1);
    const double when = FileDateToDateTime(age);
    // Converting the packed value to a date-time and back must reproduce it exactly.
    EXPECT_EQ(DateTimeToFileDate(when), age);

    EXPECT_EQ(FileGetAttr(P("f.txt")), 0x20);
    EXPECT_EQ(FileGetAttr(P("d")), 0x10);
    EXPECT_EQ(FileGetAttr(P("missing")), -1);
    Touch(".hidden");
    // A name starting with a dot gives 0x22, two more than the 0x20 of the plain file.
    EXPECT_EQ(FileGetAttr(P(".hidden")), 0x22);
    fsys::create_symlink(P("f.txt"), P("link"));
    // The link reports 0x60 and not the 0x20 of its target, so the link itself is what gets
    // examined.
    EXPECT_EQ(FileGetAttr(P("link")), 0x60);
    // Only bit 0x04 is checked for the device file, and its other bits are left free.
    EXPECT_EQ(FileGetAttr("/dev/null") & 0x04, 0x04);

    EXPECT_FALSE(FileIsReadOnly(P("f.txt")));
    EXPECT_FALSE(FileIsReadOnly(P("missing"))); // a missing file is not read-only
    // Root can write regardless of mode bits, so the read-only checks run only for other users.
    if (geteuid() != 0) {
        chmod(P("f.txt").c_str(), 0444);
        EXPECT_TRUE(FileIsReadOnly(P("f.txt")));
        // The low attribute bit follows the read-only state.
        EXPECT_EQ(FileGetAttr(P("f.txt")) & 1, 1);
    }
}

TEST_F(SysUtilsFiles, ChangesReportSuccess) {
    EXPECT_TRUE(CreateDir(P("a")));
    // Creating an existing directory fails, and CreateDir does not make missing parents.
    EXPECT_FALSE(CreateDir(P("a")));
    EXPECT_FALSE(CreateDir(P("x/y")));
    // ForceDirectories builds every missing level and accepts a trailing slash.
    EXPECT_TRUE(ForceDirectories(P("x/y/z/")));
    EXPECT_TRUE(DirectoryExists(P("x/y/z")));
    EXPECT_TRUE(ForceDirectories(P("x/y/z"))); // already there
    Touch("file");
    // The call fails when part of the path is a regular file.
    EXPECT_FALSE(ForceDirectories(P("file/sub")));
    EXPECT_FALSE(ForceDirectories(""));
    EXPECT_TRUE(RemoveDir(P("x/y/z")));
    // RemoveDir removes only an empty directory, and never a file.
    EXPECT_FALSE(RemoveDir(P("x"))); // not empty
    EXPECT_FALSE(RemoveDir(P("file")));

    Touch("old", "old");
    Touch("new", "new");
    // After the failed rename, the target is read back to show it kept its own text.
    EXPECT_FALSE(RenameFile(P("old"), P("new"))); // never replaces
    std::ifstream in(P("new"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_TRUE(RenameFile(P("old"), P("moved")));
    EXPECT_TRUE(FileExists(P("moved")));
    EXPECT_FALSE(FileExists(P("old")));
    EXPECT_FALSE(RenameFile(P("missing"), P("other")));

    EXPECT_TRUE(DeleteFile(P("moved")));
    // A second delete of the same name fails, and DeleteFile leaves a directory alone.
    EXPECT_FALSE(DeleteFile(P("moved")));
    EXPECT_FALSE(DeleteFile(P("a"))); // a directory
    EXPECT_TRUE(DirectoryExists(P("a")));
}

TEST_F(SysUtilsFiles, BadNamesFailWithoutTouchingOtherFiles) {
    Touch("a");
    fsys::create_directory(P("dir"));
    // A NUL inside a name would reach the file named by its first part.
    const std::string withNul = P("a") + std::string(1, '\0') + "b";
    EXPECT_FALSE(DeleteFile(withNul));
    EXPECT_FALSE(FileExists(withNul));
    EXPECT_EQ(FileAge(withNul), -1);
    EXPECT_EQ(FileGetAttr(withNul), -1);
    EXPECT_FALSE(RenameFile(withNul, P("c")));
    EXPECT_FALSE(RenameFile(P("a"), P("c") + std::string(1, '\0')));
    EXPECT_FALSE(RemoveDir(P("dir") + std::string(1, '\0') + "x"));
    EXPECT_FALSE(CreateDir(P("n") + std::string(1, '\0')));
    EXPECT_FALSE(ForceDirectories(P("m") + std::string(1, '\0') + "/x"));
    EXPECT_EQ(ExtractShortPathName(withNul), "");
    // After every call with a NUL in the name, "a" and "dir" are still there and none of c, n or m
    // has appeared.
    EXPECT_TRUE(FileExists(P("a")));
    EXPECT_TRUE(DirectoryExists(P("dir")));
    EXPECT_FALSE(FileExists(P("c")));
    EXPECT_FALSE(DirectoryExists(P("n")));
    EXPECT_FALSE(DirectoryExists(P("m")));

    // A name of 10,000 characters is refused by the system.
    const std::string longName = P(std::string(10000, 'q'));
    // A name this long exceeds the system's limits, so each call reports failure with its usual
    // failure value instead of throwing.
    EXPECT_FALSE(FileExists(longName));
    EXPECT_EQ(FileAge(longName), -1);
    EXPECT_FALSE(CreateDir(longName));
    EXPECT_FALSE(ForceDirectories(longName));
    EXPECT_FALSE(DeleteFile(longName));
    // These name functions keep the long name as it is.
    EXPECT_EQ(ExpandFileName(longName), longName);
    EXPECT_EQ(ExtractFileName(longName), std::string(10000, 'q'));

    // A folder the process may not read or search.
    if (geteuid() != 0) {
        fsys::create_directory(P("closed"));
        Touch("closed/inside");
        // Mode 0 removes search permission, so the file inside cannot be reached through its path.
        chmod(P("closed").c_str(), 0);
        EXPECT_FALSE(FileExists(P("closed/inside")));
        EXPECT_EQ(FileAge(P("closed/inside")), -1);
        EXPECT_FALSE(DeleteFile(P("closed/inside")));
        EXPECT_FALSE(ForceDirectories(P("closed/sub")));
        // Permission is restored here so the file can be reached again, which the next line
        // confirms.
        chmod(P("closed").c_str(), 0755);
        EXPECT_TRUE(FileExists(P("closed/inside")));
    }
    // Nothing else appeared in the folder.
    int entries = 0;
    // Only top-level entries are counted, because directory_iterator does not descend into
    // subfolders.
    for ([[maybe_unused]] auto& e : fsys::directory_iterator(folder_.Path())) ++entries;
    // "closed" exists only when the non-root branch ran, so the expected count differs by one.
    EXPECT_EQ(entries, geteuid() != 0 ? 6 : 5); // a, dir, (closed,) and the three registry folders
}

TEST_F(SysUtilsFiles, DisksAndTheCurrentDirectory) {
    struct statvfs s;
    // The expected size is the current directory's total blocks times its fragment size, both
    // taken from statvfs.
    ASSERT_EQ(statvfs(".", &s), 0);
    EXPECT_EQ(DiskSize(0), static_cast<int64_t>(s.f_blocks) * static_cast<int64_t>(s.f_frsize));
    EXPECT_GT(DiskFree(0), 0);
    EXPECT_LE(DiskFree(0), DiskSize(0));
    // Drive numbers 1 and 3 give -1, while 0 gives the current directory's file system.
    EXPECT_EQ(DiskFree(3), -1);
    EXPECT_EQ(DiskSize(1), -1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Compared with the answer from getcwd.
    EXPECT_EQ(GetCurrentDir(), cwd);
    EXPECT_EQ(ExtractShortPathName("/"), "/");
    // A path that does not exist gives the empty string, while the root gives itself.
    EXPECT_EQ(ExtractShortPathName(P("none")), "");
    // Handles that are not open files give -1.
    EXPECT_EQ(FileGetDate(-1), -1);
    EXPECT_EQ(FileGetDate(99999), -1);
}

TEST(SysUtilsProcess, CommandLineSwitches) {
    const char* args[] = {"-Verbose", "/log", "--twice", "-", "plain", "-a=b"};
    // Replaces the arguments the switch functions read. Passing nullptr, 0 below returns them to
    // the process's own command line.
    SetCommandLineForTests(args, 6);
    // By default the match ignores case.
    EXPECT_TRUE(FindCmdLineSwitch("verbose"));
    EXPECT_TRUE(FindCmdLineSwitch("LOG"));
    // Only one leading character is taken as the switch sign, so "--twice" is found as "-twice"
    // and not as "twice".
    EXPECT_TRUE(FindCmdLineSwitch("-twice"));
    EXPECT_FALSE(FindCmdLineSwitch("twice"));
    EXPECT_FALSE(FindCmdLineSwitch("plain"));
    // The whole rest of the argument is compared, so "-a=b" does not match "a".
    EXPECT_FALSE(FindCmdLineSwitch("a"));
    // The empty switch matches the lone "-".
    EXPECT_TRUE(FindCmdLineSwitch(""));
    EXPECT_TRUE(FindCmdLineSwitch2("Verbose", false));
    // With a second argument of false the case must match exactly; with true it is ignored.
    EXPECT_FALSE(FindCmdLineSwitch2("verbose", false));
    EXPECT_TRUE(FindCmdLineSwitch2("verbose", true));
    SetCommandLineForTests(nullptr, 0);
    // The real command line of this process (the test binary and its options).
    EXPECT_FALSE(FindCmdLineSwitch("pipetask-no-such-switch"));
}

TEST(SysUtilsProcess, ErrorsAndEnvironment) {
    EXPECT_EQ(SysErrorMessage(2), "No such file or directory");
    EXPECT_FALSE(SysErrorMessage(123456).empty());
    // Win32Check(false) reads errno. With 2 it raises EOSError carrying the code and the system
    // text, separated by CR LF.
    errno = 2;
    try {
        Win32Check(false);
        ADD_FAILURE() << "Win32Check(False) did not raise";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.className(), "EOSError");
        EXPECT_EQ(e.message(), "System Error.  Code: 2.\r\nNo such file or directory");
    }
    // With errno 0 the message is the generic text, without a code.
    errno = 0;
    try {
        Win32Check(false);
        ADD_FAILURE() << "Win32Check(False) did not raise";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.message(), "A call to an OS function failed");
    }
    EXPECT_TRUE(Win32Check(true));
    setenv("PT_LIB_TEST_VAR", "v=1", 1);
    EXPECT_EQ(GetEnvironmentVariable("PT_LIB_TEST_VAR"), "v=1");
    // A name containing '=' finds nothing, even though it matches the start of the entry
    // "PT_LIB_TEST_VAR=v=1".
    EXPECT_EQ(GetEnvironmentVariable("PT_LIB_TEST_VAR=v"), "");
    // These 17 characters hold an embedded NUL. The name is not cut there, so it matches no
    // variable.
    EXPECT_EQ(GetEnvironmentVariable(std::string("PT_LIB_TEST_VAR\0x", 17)), "");
    unsetenv("PT_LIB_TEST_VAR");
    EXPECT_EQ(GetEnvironmentVariable("PT_LIB_TEST_VAR"), "");
}

} // namespace
} // namespace pt::fs_SysUtils
