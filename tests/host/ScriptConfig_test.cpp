/*
 * Tests the script-setup helpers: CRLF string-list text, the INI text for a script, mapping file
 * names and language names to indexes, and a private directory for the run's files.
 */
#include "ScriptConfig.h"
#include "Signals.h"
#include "Sources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace pt::host {
namespace {

TEST(ScriptConfigTest, StringListTextEndsEveryLine) {
    EXPECT_EQ(stringListText("a\nb"), "a\r\nb\r\n");
    EXPECT_EQ(stringListText("a\r\nb\r\n"), "a\r\nb\r\n");
    EXPECT_EQ(stringListText("a\n\nb\n"), "a\r\n\r\nb\r\n");
    EXPECT_EQ(stringListText(""), "");
}

TEST(ScriptConfigTest, IniTextAndSection) {
    // Each script line ends with "%0d%0a" inside the one Script value, even the last line when it
    // has no newline, as "a" shows next.
    EXPECT_EQ(scriptIniText("begin\n  x := 1;\nend.\n", 0, ""),
              "[Common]\r\nScript=begin%0d%0a  x := 1;%0d%0aend.%0d%0a\r\nLanguage=0\r\n\r\n");
    // A backslash in the section prefix becomes a dot, so "P\Q" gives "[P.Q.Common]".
    EXPECT_EQ(scriptIniText("a", 3, "P\\Q"),
              "[P.Q.Common]\r\nScript=a%0d%0a\r\nLanguage=3\r\n\r\n");
}

TEST(ScriptConfigTest, LanguagesByNameAndExtension) {
    // Only the last path part's extension counts, in any letter case.
    EXPECT_EQ(languageOfFile("dir.x/conv.PAS"), 0);
    EXPECT_EQ(languageOfFile("a.cpp"), 1);
    EXPECT_EQ(languageOfFile("a.js"), 2);
    EXPECT_EQ(languageOfFile("a.vb"), 3);
    EXPECT_FALSE(languageOfFile("dir.pas/script"));
    EXPECT_FALSE(languageOfFile("a.txt"));
    EXPECT_EQ(languageIndex("JScript"), 2);
    EXPECT_FALSE(languageIndex("pascalscript")); // names are exact
}

TEST(ScriptConfigTest, PrivateDirHoldsTheRunsFilesAndGoesAwayWithThem) {
    std::string dir;
    {
        PrivateDir d;
        dir = d.path();
        struct stat st;
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        // Only the owner may read, write or enter the directory.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        writeWholeFile(dir + "/script.ini", "content");
        std::ifstream in(dir + "/script.ini");
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str(), "content");
        // An existing file is never written through.
        EXPECT_THROW(writeWholeFile(dir + "/script.ini", "other"), IoError);
        writeWholeFile(dir + "/lock", "");
    }
    struct stat st;
    // Leaving the scope removes the directory along with the files written into it.
    EXPECT_NE(stat(dir.c_str(), &st), 0);
}

} // namespace
} // namespace pt::host
