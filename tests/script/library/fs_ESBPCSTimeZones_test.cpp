// The time-zone routines below the script level: offsets at local times around changes of the
// clocks, the base bias, texts that read the format settings, and zones given as POSIX TZ rules
// (which need no zone files). The script tests cover the functions zone by zone.
#include <gtest/gtest.h>

#include "script/library/fs_ESBPCSTimeZonesRoutines.h"
#include "value/FormatSettings.h"
#include "value/fs_datetime.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace pt {
namespace {

using namespace fs_ESBPCSTimeZones;

// Sets TZ for one test and puts the old value back.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (old) old_ = old;
    }
    void TearDown() override {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        SetFormatSettings(DefaultFormatSettings());
    }
    static void Zone(const char* tz) { setenv("TZ", tz, 1); }
    // Seconds since 1970 on the local clock.
    static int64_t Local(int y, int m, int d, int h, int n) {
        return (DayNumberOf(y, m, d) - 25569) * 86400 + h * 3600 + n * 60;
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST_F(ZoneTest, TheZoneFilesTheTestsUseArePresent) {
    // From Debian's tzdata package (scripts/setup installs it).
    for (const char* zone : {"UTC", "Australia/Sydney", "Asia/Kolkata", "America/New_York"})
        EXPECT_EQ(access((std::string("/usr/share/zoneinfo/") + zone).c_str(), R_OK), 0) << zone;
}

TEST_F(ZoneTest, OffsetsAroundChangesOfTheClocks) {
    Zone("America/New_York");
    const struct {
        int64_t local;
        int32_t offset;
    } cases[] = {
        {Local(2024, 3, 10, 1, 59), -5 * 3600}, // before the clocks go on
        {Local(2024, 3, 10, 2, 30), -5 * 3600}, // skipped: the offset before the change
        {Local(2024, 3, 10, 3, 0), -4 * 3600},  {Local(2024, 11, 3, 0, 59), -4 * 3600},
        {Local(2024, 11, 3, 1, 30), -4 * 3600}, // twice: the first time counts
        {Local(2024, 11, 3, 2, 0), -5 * 3600},  {Local(2024, 7, 1, 12, 0), -4 * 3600},
    };
    for (const auto& c : cases) EXPECT_EQ(OffsetAtLocalTime(c.local), c.offset) << c.local;
}

TEST_F(ZoneTest, TheBaseBiasLeavesDaylightSavingOut) {
    const struct {
        const char* tz;
        int32_t standard;
        const char* difference;
    } cases[] = {
        {"Australia/Sydney", 36000, "GMT+10"}, {"America/New_York", -18000, "GMT-5"},
        {"Asia/Kolkata", 19800, "GMT+5.5"},    {"UTC", 0, "GMT"},
        {"NST3:30NDT", -12600, "GMT-3.5"}, // a POSIX rule west of Greenwich by 3:30
        {"XYZ-5:45", 20700, "GMT+5.75"},   // east by 5:45, no daylight time
    };
    for (const auto& c : cases) {
        Zone(c.tz);
        EXPECT_EQ(StandardOffsetSeconds(), c.standard) << c.tz;
        EXPECT_EQ(GetGMTDifference(), c.difference) << c.tz;
        EXPECT_DOUBLE_EQ(GMTStr2Value(GetGMTDifference()), c.standard / 3600.0) << c.tz;
    }
}

TEST_F(ZoneTest, TextsFollowTheFormatSettings) {
    TFormatSettings fs = DefaultFormatSettings();
    fs.DecimalSeparator = ',';
    fs.ShortMonthNames[2] = "mars";
    fs.ShortDayNames[2] = "mar.";
    SetFormatSettings(fs);
    Zone("Asia/Kolkata");
    EXPECT_EQ(GetGMTDifference(), "GMT+5,5");
    EXPECT_DOUBLE_EQ(GMTStr2Value(GetGMTDifference()), 5.5);
    const double dt = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    EXPECT_EQ(LocalRFC822DateTime2Str(dt, 300), "05 mars 24 14:07:09 (-0500)");
    EXPECT_EQ(LocalRFC822DateTime2LongStr(dt, 300), "mar., 05 mars 24 14:07:09 (-0500)");
    EXPECT_EQ(LocalRFC822DateTime2LongStr2(dt), "mar., 05 mars 24 14:07:09 (+0530)");
    // The plain forms keep the English names.
    EXPECT_EQ(RFC822DateTime2LongStr(dt, 300), "Tue, 05 Mar 24 14:07:09 (-0500)");
}

TEST_F(ZoneTest, ExtremeBiasesAndValuesStayWellDefined) {
    EXPECT_EQ(Bias2RFC822(INT32_MIN), "(+3579139408)");
    EXPECT_EQ(Bias2RFC822(INT32_MAX), "(-3579139407)");
    EXPECT_EQ(RFC8222Bias("2147483647"), -1288490207);
    EXPECT_EQ(RFC822Value("2147483648"), 0); // no 32-bit integer
    // Values that are no date convert by plain arithmetic, with the current offset.
    Zone("Asia/Kolkata");
    EXPECT_DOUBLE_EQ(GetGMTTime(1e9), 1e9 - 330.0 / 1440);
    EXPECT_DOUBLE_EQ(GetLocalTime(-1e9), -1e9 + 330.0 / 1440);
    EXPECT_DOUBLE_EQ(ConvertGMTStrTimes("GMT", 1e9, "GMT+12"), 1e9 + 0.5);
}

} // namespace
} // namespace pt
