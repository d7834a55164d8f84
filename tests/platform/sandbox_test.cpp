/*
 * Tests a path sandbox. The fixture builds an allowed folder, a forbidden one and symbolic links
 * between them, allows reading below in/, and checks which paths MayRead accepts: written with
 * "..", through links, relative to the current folder, or not existing yet. Further tests check
 * that AllowRead takes only existing folders, taking a link for its target. They also check that
 * the Check functions refuse only while a TSandboxScope has made a sandbox current on the calling
 * thread, and that leaving a nested scope brings back the outer sandbox.
 */
#include <gtest/gtest.h>

#include "platform/Sandbox.h"
#include "support/TempFolder.h"
#include "value/fs_errors.h"

#include <unistd.h>

#include <filesystem>
#include <thread>

using namespace pt;

namespace {

// in/ is allowed; out/ is not; links inside in/ point out of it and back into it.
class SandboxPaths : public ::testing::Test {
protected:
    // The "back-in" link has a relative target, resolved from out/, so it leads to in/a.txt. The
    // other links name their targets through Path.
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(Path("in/sub"));
        fs::create_directories(Path("out"));
        fs::create_directories(Path("inner"));
        test::TempFolder::Write(Path("in/a.txt"), "a");
        test::TempFolder::Write(Path("out/secret.txt"), "s");
        fs::create_symlink(Path("out"), Path("in/to-out"));
        fs::create_symlink(Path("out/secret.txt"), Path("in/secret-link"));
        fs::create_symlink("../in/a.txt", Path("out/back-in"));
        // A folder whose name starts like the allowed one's is not below it.
        fs::create_directories(Path("in-other"));
        // Every test below starts with in/ allowed for reading. AllowRead refuses anything but an
        // existing folder, so a failure here stops the test before any case runs.
        ASSERT_TRUE(sandbox_.AllowRead(Path("in")));
    }
    std::string Path(const std::string& rel) const { return folder_.File(rel); }

    test::TempFolder folder_;
    TSandbox sandbox_;
};

// A path is judged by where it finally leads, not by how it is written. Missing files below in/
// are allowed, a link inside in/ pointing out is refused, and a link outside pointing in is
// accepted.
TEST_F(SandboxPaths, ReadsStayBelowTheAllowedFoldersWhateverTheWay) {
    // The last case is 10 bytes: "in/a.txt", a NUL and "x". The length argument keeps the bytes
    // after the NUL, and such a path must be refused rather than cut at the NUL.
    const struct {
        std::string path;
        bool allowed;
    } cases[] = {
        {Path("in"), true},
        {Path("in/"), true},
        {Path("in/a.txt"), true},
        {Path("in/sub/../a.txt"), true},
        {Path("in/not-there.txt"), true},
        {Path("in/sub/not/there/either"), true},
        {Path("out/back-in"), true}, // a link from outside to a file inside reads the file
        {Path("in/../out/secret.txt"), false},
        {Path("in/sub/../../out/secret.txt"), false},
        {Path("in/not-there/../../out/secret.txt"), false},
        {Path("in/to-out/secret.txt"), false},
        {Path("in/secret-link"), false},
        {Path("in/to-out/../out/secret.txt"), false}, // ".." after a link: from its target
        {Path("in-other"), false},
        {Path("out"), false},
        {"/etc/passwd", false},
        {"", false},
        {std::string("in/a.txt\0x", 10), false},
    };
    // The path goes into the failure message, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(sandbox_.MayRead(c.path), c.allowed) << c.path;
}

// MayRead resolves a relative path against the process's current folder at the time of the call.
// The folder is restored before any check, so later tests run from where they started.
TEST_F(SandboxPaths, RelativeNamesCountFromTheCurrentFolder) {
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(Path("in/sub"));
    const bool inside = sandbox_.MayRead("../a.txt");
    const bool outside = sandbox_.MayRead("../../out/secret.txt");
    std::filesystem::current_path(old);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
}

// Uses a fresh sandbox, not the fixture's. A file, a missing path and the empty string are each
// refused, and ReadFolders stays empty.
TEST_F(SandboxPaths, OnlyExistingFoldersCanBeAllowed) {
    TSandbox s;
    EXPECT_FALSE(s.AllowRead(Path("in/a.txt")));
    EXPECT_FALSE(s.AllowRead(Path("nowhere")));
    EXPECT_FALSE(s.AllowRead(""));
    EXPECT_TRUE(s.ReadFolders().empty());
    EXPECT_FALSE(s.MayRead(Path("in/a.txt"))); // nothing allowed: nothing read
    // An allowed link is taken for its target.
    EXPECT_TRUE(s.AllowRead(Path("in/to-out")));
    // ReadFolders holds the canonical target, so the allowed link in/to-out is listed as out/.
    // Reads below out/ then pass.
    EXPECT_EQ(s.ReadFolders(), std::vector<std::string>{std::filesystem::canonical(Path("out"))});
    EXPECT_TRUE(s.MayRead(Path("out/secret.txt")));
}

// Runs one check on a path and turns the outcome into text: "allowed" when it returns, else the
// exception's class name and message. Each expectation then compares a single string.
std::string Refusal(void (*check)(std::string_view), std::string_view path) {
    try {
        check(path);
        return "allowed";
    } catch (const EScriptError& e) {
        return e.className() + ": " + e.message();
    }
}

TEST_F(SandboxPaths, ChecksActOnlyWhileASandboxIsCurrentOnTheThread) {
    const std::string refused = "ESandboxViolation: Not allowed in the sandbox";
    // CheckSandboxOutside takes no path; the lambda only adapts it to Refusal's signature.
    auto outside = [](std::string_view) { CheckSandboxOutside(); };
    EXPECT_EQ(CurrentSandbox(), nullptr);
    EXPECT_EQ(Refusal(&CheckSandboxWrite, Path("in/a.txt")), "allowed");
    EXPECT_EQ(Refusal(&CheckSandboxRead, "/etc/passwd"), "allowed");
    EXPECT_EQ(Refusal(outside, ""), "allowed");
    {
        TSandboxScope scope(&sandbox_);
        EXPECT_EQ(Refusal(&CheckSandboxWrite, Path("in/a.txt")), refused); // even where it reads
        EXPECT_EQ(Refusal(&CheckSandboxRead, Path("in/a.txt")), "allowed");
        EXPECT_EQ(Refusal(&CheckSandboxRead, "/etc/passwd"), refused);
        EXPECT_EQ(Refusal(outside, ""), refused);
        {
            // A scope given nullptr makes no sandbox current for its lifetime, then restores
            // sandbox_ when it ends.
            TSandboxScope none(nullptr);
            EXPECT_EQ(Refusal(&CheckSandboxWrite, Path("in/a.txt")), "allowed");
        }
        // Another thread runs under its own policy (none here).
        std::string other;
        // A new thread has no current sandbox of its own, so its check passes while this thread's
        // scope is still open.
        std::thread([&] { other = Refusal(&CheckSandboxWrite, Path("x")); }).join();
        EXPECT_EQ(other, "allowed");
        EXPECT_EQ(CurrentSandbox(), &sandbox_);
    }
    EXPECT_EQ(CurrentSandbox(), nullptr);
}

// With TOwnOrOuter, a scope given its own sandbox makes it current, while a null one keeps
// whatever the outer scope set. Each case lists outer, own and the sandbox expected inside.
TEST_F(SandboxPaths, AScopeOfOwnOrOuterKeepsTheOuterSandboxWhenGivenNone) {
    TSandbox other;
    const struct {
        const TSandbox* outer;
        const TSandbox* own;
        const TSandbox* inside;
    } cases[] = {
        {nullptr, nullptr, nullptr},
        {nullptr, &other, &other},
        {&sandbox_, nullptr, &sandbox_}, // never loosened
        {&sandbox_, &other, &other},
    };
    for (const auto& c : cases) {
        TSandboxScope outer(c.outer);
        {
            TSandboxScope scope(c.own, TSandboxScope::TOwnOrOuter{});
            EXPECT_EQ(CurrentSandbox(), c.inside);
        }
        // Leaving the inner scope restores the outer sandbox in every case, including when it was
        // null.
        EXPECT_EQ(CurrentSandbox(), c.outer);
    }
    EXPECT_EQ(CurrentSandbox(), nullptr);
}

} // namespace
