/*
 * Pins the conversion between UTF-8 and the byte text of a code page, and the check and repair of
 * ill-formed UTF-8. Converting to a code page gives no value when a character does not fit,
 * whereas converting to UTF-8 repairs what it cannot read.
 */
#include "platform/automation/AnsiCodePage.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    std::string text;
    bool valid;
    std::string repaired;
};

}  // namespace

TEST(AnsiCodePageTest, Utf8IsCheckedAndIllFormedSequencesBecomeOneReplacementEach) {
    const std::string r = "\xEF\xBF\xBD";
    // A sequence cut short counts as one fault, so E2 82 gives one replacement. In E0 80 AF the
    // second byte may not follow E0, so all three bytes are replaced singly. Two literals are
    // split because b and A are hex digits and would join the escape before them.
    const Utf8Case cases[] = {
        {"plain", true, "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         false, "a" + r + "b"},
        {"\xC0\xAF", false, r + r},                  // overlong '/'
        {"\xE0\x80\xAF", false, r + r + r},          // overlong, three bytes
        {"\xED\xA0\x80", false, r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r},  // above U+10FFFF
        {"x\xE2\x82", false, "x" + r},               // cut short at the end
        {"\xE2\x82"
         "A",
         false, r + "A"},  // cut short before ASCII
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
        EXPECT_EQ(ReplaceInvalidUtf8(c.text), c.repaired) << c.text;
    }
}

TEST(AnsiCodePageTest, Windows1252ConvertsBothWaysAndRefusesWhatItCannotHold) {
    struct Case {
        std::string utf8;
        std::optional<std::string> ansi;
    };
    // One character that does not fit refuses the whole text; nothing is dropped or replaced by a
    // question mark.
    const Case cases[] = {
        {"Form 7", "Form 7"},
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xE2\x82\xAC 5", "\x80 5"},  // the euro sign
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},
        {"\xC5\xB8", "\x9F"},        // Y with diaeresis, the last of 0x80..0x9F
        {"\xC2\x81", "\x81"},        // an undefined byte's C1 control
        {"\xD0\x96", std::nullopt},  // Cyrillic
        {"\xF0\x9F\x98\x80", std::nullopt},
        {"a\xFF", std::nullopt},  // not UTF-8 at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.utf8, AnsiCodePage::Windows1252), c.ansi) << c.utf8;
        if (c.ansi) {
            EXPECT_EQ(AnsiToUtf8(*c.ansi, AnsiCodePage::Windows1252), c.utf8) << c.utf8;
        }
    }
}

TEST(AnsiCodePageTest, EveryWindows1252ByteSurvivesARoundTrip) {
    std::string all;
    // Starts at 1, so the text holds the 255 non-zero byte values, including those without a
    // printable character.
    for (int byte = 1; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    std::string utf8 = AnsiToUtf8(all, AnsiCodePage::Windows1252);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToAnsi(utf8, AnsiCodePage::Windows1252), all);
}

TEST(AnsiCodePageTest, Utf8CodePagePassesTextThroughAndRepairsWhatItAnswers) {
    EXPECT_EQ(Utf8ToAnsi("\xD0\x96", AnsiCodePage::Utf8), "\xD0\x96");
    EXPECT_EQ(AnsiToUtf8("\xD0\x96", AnsiCodePage::Utf8), "\xD0\x96");
    // E9 opens a three-byte sequence that never continues, which makes it one fault and one
    // replacement.
    EXPECT_EQ(AnsiToUtf8("a\xE9", AnsiCodePage::Utf8), "a\xEF\xBF\xBD");
}
