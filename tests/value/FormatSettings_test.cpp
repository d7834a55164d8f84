/*
 * Checks the format-settings record in four ways: the fixed English defaults, the mapping of the C
 * and POSIX locale names onto those defaults, reading a German locale compiled for the test, and
 * replacing the process-wide record. The locale tests change environment variables only through
 * EnvGuard. EnvGuard saves each variable's prior value before changing it and puts them all back
 * when it leaves scope. This way FormatSettingsFromLocale sees only what each test sets.
 */
#include <gtest/gtest.h>

#include "value/FormatSettings.h"

#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pt {
namespace {

// Sets environment variables for one test and restores them afterwards.
class EnvGuard {
public:
    // A null value unsets the variable instead of setting it. The prior state is saved first
    // either way, including whether the variable existed at all.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        // Restores in reverse order, so a name set more than once by one guard ends with the value
        // it had before the first Set.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    // Pairs each variable name with its earlier value, or nullopt when it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(FormatSettings, ConventionalEnglishDefaults) {
    TFormatSettings fs = DefaultFormatSettings();
    EXPECT_EQ(fs.DecimalSeparator, '.');
    EXPECT_EQ(fs.ThousandSeparator, ',');
    EXPECT_EQ(fs.DateSeparator, '/');
    EXPECT_EQ(fs.TimeSeparator, ':');
    EXPECT_EQ(fs.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(fs.LongTimeFormat, "h:mm:ss AMPM");
    EXPECT_EQ(fs.LongMonthNames[11], "December");
    EXPECT_EQ(fs.ShortDayNames[0], "Sun");
}

TEST(FormatSettings, CAndPosixLocalesMapToTheDefaults) {
    // The empty name is included: with LC_ALL empty and LC_TIME and LANG unset, no locale is
    // named, and the defaults are still expected.
    for (const char* name : {"C", "POSIX", "C.UTF-8", ""}) {
        EnvGuard env;
        env.Set("LC_ALL", name);
        // LC_TIME and LANG are cleared so that the outcome depends only on LC_ALL and not on the
        // machine running the test.
        env.Set("LC_TIME", nullptr);
        env.Set("LANG", nullptr);
        TFormatSettings fs = FormatSettingsFromLocale();
        EXPECT_EQ(fs.ShortDateFormat, "M/d/yyyy") << name;
        EXPECT_EQ(fs.DecimalSeparator, '.') << name;
        EXPECT_EQ(fs.TimeAMString, "AM") << name;
    }
}

// The locale-reading branch with a real locale: de_DE is compiled by localedef into a folder
// of the test, which LOCPATH points the C library at (nothing is installed on the machine).
TEST(FormatSettings, AGermanLocaleGivesGermanSeparatorsAndNames) {
    const char* const sources = "/usr/share/i18n/locales/de_DE";
    // Skips rather than fails when the tool or its source files are absent.
    if (std::system("command -v localedef >/dev/null 2>&1") != 0 ||
        !std::filesystem::exists(sources))
        GTEST_SKIP() << "localedef or the locale sources (package locales) are not installed";
    test::TempFolder tmp;
    const std::string out = tmp.File("de_DE.UTF-8");
    const std::string cmd = "localedef -c -i de_DE -f UTF-8 '" + out + "' >/dev/null 2>&1";
    // A nonzero exit still passes if LC_CTYPE was written, because -c makes localedef write its
    // output despite warnings.
    ASSERT_TRUE(std::system(cmd.c_str()) == 0 || std::filesystem::exists(out + "/LC_CTYPE"))
        << cmd;
    // Declared after tmp, so the guard is destroyed first and LOCPATH is restored before the
    // folder is removed.
    EnvGuard env;
    env.Set("LOCPATH", tmp.Path().c_str());
    env.Set("LC_ALL", "de_DE.UTF-8");
    env.Set("LANG", nullptr);
    TFormatSettings fs = FormatSettingsFromLocale();
    EXPECT_EQ(fs.DecimalSeparator, ',');
    EXPECT_EQ(fs.ThousandSeparator, '.');
    EXPECT_EQ(fs.DateSeparator, '.');
    EXPECT_EQ(fs.ShortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(fs.LongMonthNames[0], "Januar");
    EXPECT_EQ(fs.LongMonthNames[2], "M\xC3\xA4rz");
    EXPECT_EQ(fs.LongDayNames[0], "Sonntag");
    EXPECT_EQ(fs.CurrencyString, "\xE2\x82\xAC");
}

TEST(FormatSettings, SetReplacesTheProcessRecord) {
    TFormatSettings fs = DefaultFormatSettings();
    fs.DecimalSeparator = ',';
    fs.LongMonthNames[0] = "Januar";
    SetFormatSettings(fs);
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
    EXPECT_EQ(FormatSettings().LongMonthNames[0], "Januar");
    // The record is shared by the whole process, so the defaults are put back to leave later tests
    // unaffected.
    SetFormatSettings(DefaultFormatSettings());
    EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
}

} // namespace
} // namespace pt
