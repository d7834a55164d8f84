/*
 * Checks that a source position built from text gives back exactly that text and yields numbers
 * only for a plain "line:column" form. It also checks that a position built from numbers prints as
 * "line:column", and that equality follows the kept text whichever way the position was made.
 */
#include "value/fs_sourcepos.h"

#include <gtest/gtest.h>

namespace pt {
namespace {

TEST(SourcePosTest, ReadsBackEveryTextAsGiven) {
    // Numbers where the text is exactly "line:column"; any other text is kept as it is.
    struct Case {
        const char* text;
        bool numbers;
    };
    // Only the first four rows parse. Leading zeros, a sign, an inner space, a missing or third
    // part, a letter and a ten-digit line all keep the text without numbers, even though
    // 1234567890 would fit in 32 bits.
    const Case cases[] = {
        {"12:34", true},  {"1:1", true},
        {"0:0", true},    {"999999999:7", true},
        {"", false},      {"007:1", false},
        {"1:07", false},  {"+1:2", false},
        {"1: 2", false},  {"1", false},
        {"1:", false},    {":1", false},
        {"1:2:3", false}, {"1234567890:1", false},
        {"a:1", false},
    };
    for (const Case& c : cases) {
        const TfsSourcePos p = TfsSourcePos::FromText(c.text);
        EXPECT_EQ(p.Text(), c.text);
        // These start at -1, but only the returned flag is checked here, not what a failed read
        // leaves in them.
        int32_t line = -1, column = -1;
        EXPECT_EQ(p.Numbers(line, column), c.numbers) << c.text;
        EXPECT_EQ(p.Empty(), std::string(c.text).empty()) << c.text;
    }
    // The same kept text twice is the same position; different ones differ.
    EXPECT_EQ(TfsSourcePos::FromText("x:y"), TfsSourcePos::FromText("x:y"));
    EXPECT_NE(TfsSourcePos::FromText("x:y"), TfsSourcePos::FromText("x:z"));
    // Text that parses compares equal to the position built from the same numbers.
    EXPECT_EQ(TfsSourcePos::FromText("3:4"), TfsSourcePos::At(3, 4));
}

TEST(SourcePosTest, NumbersAreWrittenAsLineColonColumn) {
    int32_t line = 0, column = 0;
    // Values at the top of the int32 range check that writing and reading back keep every digit
    // without overflow.
    const TfsSourcePos p = TfsSourcePos::At(2147483646, 2147483647);
    EXPECT_EQ(p.Text(), "2147483646:2147483647");
    ASSERT_TRUE(p.Numbers(line, column));
    EXPECT_EQ(line, 2147483646);
    EXPECT_EQ(column, 2147483647);
    // A default position is empty while 0:0 is not, so zero is never treated as the empty marker.
    EXPECT_TRUE(TfsSourcePos().Empty());
    EXPECT_FALSE(TfsSourcePos::At(0, 0).Empty());
    EXPECT_EQ(TfsSourcePos::At(0, 0).Text(), "0:0");
    // WriteTo replaces the target's old contents rather than appending, and an empty position
    // writes an empty string.
    std::string out = "reused";
    TfsSourcePos::At(5, 6).WriteTo(out);
    EXPECT_EQ(out, "5:6");
    TfsSourcePos().WriteTo(out);
    EXPECT_EQ(out, "");
}

} // namespace
} // namespace pt
