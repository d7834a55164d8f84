// The Strings routines where scripts cannot easily look: the class and case tables against the
// C locale's classification for every byte, and the limits of the slicing and repeating routines.
#include <gtest/gtest.h>

#include "script/library/fs_JclAnsiStringsRoutines.h"
#include "script/library/fs_StrUtilsRoutines.h"

#include <cctype>
#include <new>

namespace pt {
namespace {

using namespace fs_JclAnsiStrings;

// Walks all 256 byte values. The <cctype> predicates get the int i rather than the char c, because
// passing them a negative char other than EOF is undefined.
TEST(LibraryStrings, ClassTablesFollowTheCLocaleForAsciiAndLeaveOtherBytesUnclassed) {
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        const uint16_t f = CharType(c);
        // Bytes 128 and up carry no class bits, and both case functions map them to themselves,
        // whatever the C locale would say.
        if (i >= 128) {
            EXPECT_EQ(f, 0) << i;
            EXPECT_EQ(CharLower(c), c) << i;
            EXPECT_EQ(CharUpper(c), c) << i;
            continue;
        }
        // Each class bit is checked both ways, so a flag that is missing and a flag that is set
        // where the predicate is false both fail.
        EXPECT_EQ((f & kCharUpper) != 0, std::isupper(i) != 0) << i;
        EXPECT_EQ((f & kCharLower) != 0, std::islower(i) != 0) << i;
        EXPECT_EQ((f & kCharDigit) != 0, std::isdigit(i) != 0) << i;
        EXPECT_EQ((f & kCharSpace) != 0, std::isspace(i) != 0) << i;
        EXPECT_EQ((f & kCharPunct) != 0, std::ispunct(i) != 0) << i;
        EXPECT_EQ((f & kCharControl) != 0, std::iscntrl(i) != 0) << i;
        EXPECT_EQ((f & kCharBlank) != 0, std::isblank(i) != 0) << i;
        EXPECT_EQ((f & kCharHexDigit) != 0, std::isxdigit(i) != 0) << i;
        EXPECT_EQ((f & kCharAlpha) != 0, std::isalpha(i) != 0) << i;
        EXPECT_EQ(CharLower(c), static_cast<char>(std::tolower(i))) << i;
        EXPECT_EQ(CharUpper(c), static_cast<char>(std::toupper(i))) << i;
        // Toggling twice must give back the same byte, for letters and non-letters alike.
        EXPECT_EQ(CharToggleCase(CharToggleCase(c)), c) << i;
    }
}

TEST(LibraryStrings, SlicesAndRepeatsStayInsideTheirText) {
    using namespace fs_StrUtils;
    // A count of INT32_MAX asks for about 4 GiB of text and must raise std::bad_alloc rather than
    // wrap the length.
    EXPECT_THROW(DupeString("ab", 2147483647), std::bad_alloc);
    EXPECT_EQ(DupeString("ab", -2147483647 - 1), "");
    // An offset of 4294967295 lies past any text and finds nothing; it does not wrap round to the
    // start.
    EXPECT_EQ(PosEx("a", "banana", 4294967295u), 0);
    EXPECT_EQ(PosEx("a", "", 1), 0);
    // With start and length both at the unsigned maximum, the insertion lands after the last
    // character.
    EXPECT_EQ(StuffString("abc", 4294967295u, 4294967295u, "x"), "abcx");
    EXPECT_EQ(StuffString("abc", 0, 0, "x"), "xabc");
    // Start INT32_MIN with length INT32_MAX clamps to the whole text, with no overflow when the
    // two are added.
    EXPECT_EQ(MidStr("abc", -2147483647 - 1, 2147483647), "abc");
    EXPECT_EQ(MidBStr("abc", 2147483647, 2147483647), "");
    EXPECT_EQ(RightStr("abc", 2147483647), "abc");
    EXPECT_EQ(RightBStr("abc", 2147483647), "abc");
    // Characters are counted by their sequences, so LeftStr of 1 keeps both bytes of the
    // incomplete sequence.
    EXPECT_EQ(LeftStr("\xE2\x82!", 1), "\xE2\x82"); // a cut-off sequence is one character
    // The multibyte sequence moves as one unit and its bytes keep their order.
    EXPECT_EQ(AnsiReverseString("\xE2\x82\xAC!"), "!\xE2\x82\xAC");
    EXPECT_EQ(DecodeSoundexInt(-2147483647 - 1).size(), 1u);
    EXPECT_EQ(DecodeSoundexWord(65535), "t;31"); // the formula, past Z
    EXPECT_EQ(StrEscapedToString("\\x4"), "\x04");
    EXPECT_EQ(StrEscapedToString("\\1234"), "S4"); // three octal digits at most
    EXPECT_EQ(StrToHex("a"), "\x0A");
}

} // namespace
} // namespace pt
