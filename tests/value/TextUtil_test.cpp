#include <gtest/gtest.h>

#include "value/TextUtil.h"

namespace pt {
namespace {

TEST(TextUtil, LowerCaseUtf8CoversTheScriptsOfTheAnsiCodePages) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ABC xyz 09", "abc xyz 09"},
        {"ÄÖÜ ÀÉÎ ß ×", "äöü àéî ß ×"},     // Latin-1; the multiplication sign stays
        {"ŁÓDŹ ŠČŘ Ÿ İ", "łódź ščř ÿ i"},   // Latin Extended-A
        {"ΑΒΓ ΆΈΏ", "αβγ άέώ"},             // Greek
        {"ПРИВЕТ ЁЖЇ", "привет ёжї"},       // Cyrillic
        {"日本 ✓", "日本 ✓"},                // no case
        {"A\xFF" "B", "a\xFF" "b"},          // malformed bytes are copied
    };
    for (const auto& c : cases) EXPECT_EQ(LowerCaseUtf8(c.in), c.out) << c.in;
}

TEST(TextUtil, DecodePercentHex) {
    EXPECT_EQ(DecodePercentHex("a%0D%0ab"), "a\r\nb");
    EXPECT_EQ(DecodePercentHex("100%ig %4"), "100%ig %4");
    EXPECT_EQ(DecodePercentHex("%41%"), "A%");
}

} // namespace
} // namespace pt
