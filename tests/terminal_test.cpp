// The Linux program's translations: terminal keys to PC keystroke words,
// screen bytes to glyphs, attribute bytes to terminal colours.
#include <curses.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/terminal/display.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/keys.h"

namespace {

using terminal::KeystrokeForCharacter;
using terminal::KeystrokeForKey;

TEST(TerminalKeys, CharactersCarryTheirUsKeyboardScanCodes) {
    EXPECT_EQ(KeystrokeForCharacter(U'K', false), 0x254B);
    EXPECT_EQ(KeystrokeForCharacter(U'k', false), 0x256B);
    EXPECT_EQ(KeystrokeForCharacter(U'M', false), 0x324D);
    EXPECT_EQ(KeystrokeForCharacter(U'd', false), 0x2064);
    EXPECT_EQ(KeystrokeForCharacter(U'R', false), 0x1352);
    EXPECT_EQ(KeystrokeForCharacter(0x1B, false), 0x011B);    // Esc
    EXPECT_EQ(KeystrokeForCharacter(U'!', false), 0x0221);    // shifted 1
    EXPECT_EQ(KeystrokeForCharacter(U' ', false), 0x3920);
    EXPECT_EQ(KeystrokeForCharacter(0x03, false), 0x2E03);    // Ctrl+C
    // Enter and Backspace in both of the forms terminals send.
    EXPECT_EQ(KeystrokeForCharacter(U'\r', false), 0x1C0D);
    EXPECT_EQ(KeystrokeForCharacter(U'\n', false), 0x1C0D);
    EXPECT_EQ(KeystrokeForCharacter(0x7F, false), 0x0E08);
    EXPECT_EQ(KeystrokeForCharacter(0x08, false), 0x0E08);
    // Beyond ASCII: the code page 437 byte, typed without a scan code.
    EXPECT_EQ(KeystrokeForCharacter(U'é', false), 0x0082);
    EXPECT_EQ(KeystrokeForCharacter(U'€', false), 0);
}

TEST(TerminalKeys, AltCombinationsHaveNoCharacter) {
    // Alt+K must not reach the program as Esc and K (Esc would end the menu).
    EXPECT_EQ(KeystrokeForCharacter(U'k', true), 0x2500);
    EXPECT_EQ(KeystrokeForCharacter(U'1', true), 0x7800);
    EXPECT_EQ(KeystrokeForCharacter(U'0', true), 0x8100);
    EXPECT_EQ(KeystrokeForKey(KEY_UP, "KEY_UP", true), 0x9800);
}

TEST(TerminalKeys, ExtendedKeysCarryScanCodesOnly) {
    EXPECT_EQ(KeystrokeForKey(KEY_UP, "KEY_UP", false), 0x4800);
    EXPECT_EQ(KeystrokeForKey(KEY_DOWN, "KEY_DOWN", false), 0x5000);
    EXPECT_EQ(KeystrokeForKey(KEY_LEFT, "KEY_LEFT", false), 0x4B00);
    EXPECT_EQ(KeystrokeForKey(KEY_RIGHT, "KEY_RIGHT", false), 0x4D00);
    EXPECT_EQ(KeystrokeForKey(KEY_DC, "KEY_DC", false), 0x5300);
    EXPECT_EQ(KeystrokeForKey(KEY_F(1), "KEY_F(1)", false), 0x3B00);
    EXPECT_EQ(KeystrokeForKey(KEY_F(10), "KEY_F(10)", false), 0x4400);
    EXPECT_EQ(KeystrokeForKey(KEY_F(11), "KEY_F(11)", false), 0x8500);
    EXPECT_EQ(KeystrokeForKey(KEY_F(12), "KEY_F(12)", false), 0x8600);
    EXPECT_EQ(KeystrokeForKey(KEY_F(13), "KEY_F(13)", false), 0x5400);   // Shift+F1
    EXPECT_EQ(KeystrokeForKey(KEY_F(25), "KEY_F(25)", false), 0x5E00);   // Ctrl+F1
    EXPECT_EQ(KeystrokeForKey(KEY_F(49), "KEY_F(49)", false), 0x6800);   // Alt+F1
    EXPECT_EQ(KeystrokeForKey(KEY_F(60), "KEY_F(60)", false), 0x8C00);   // Alt+F12
    EXPECT_EQ(KeystrokeForKey(KEY_ENTER, "KEY_ENTER", false), 0x1C0D);
    EXPECT_EQ(KeystrokeForKey(KEY_BACKSPACE, "KEY_BACKSPACE", false), 0x0E08);
    // Modified cursor keys, known only by their terminfo names.
    EXPECT_EQ(KeystrokeForKey(KEY_MAX + 10, "kUP5", false), 0x8D00);    // Ctrl+Up
    EXPECT_EQ(KeystrokeForKey(KEY_MAX + 11, "kLFT3", false), 0x9B00);   // Alt+Left
    EXPECT_EQ(KeystrokeForKey(KEY_MAX + 12, "kRIT2", false), 0x4D00);   // Shift+Right
    EXPECT_EQ(KeystrokeForKey(KEY_MAX + 13, "kDN", false), 0);
    EXPECT_EQ(KeystrokeForKey(KEY_MOUSE, "KEY_MOUSE", false), 0);
}

TEST(TerminalGlyphs, CodePage437) {
    EXPECT_EQ(terminal::GlyphOf(0x00), U' ');
    EXPECT_EQ(terminal::GlyphOf(0xB1), U'\u2592');   // the menu's shade
    EXPECT_EQ(terminal::GlyphOf(0x18), U'\u2191');   // the mouse screen's arrows
    EXPECT_EQ(terminal::GlyphOf(0x19), U'\u2193');
    EXPECT_EQ(terminal::GlyphOf(0x1A), U'\u2192');
    EXPECT_EQ(terminal::GlyphOf(0x1B), U'\u2190');
    EXPECT_EQ(terminal::GlyphOf(0x7F), U'\u2302');
    // Every byte but the blank has a glyph of its own: typed text maps back.
    for (int byte = 1; byte < 256; ++byte)
        EXPECT_EQ(terminal::ByteOf(terminal::GlyphOf(uint8_t(byte))), byte) << "byte " << byte;
}

TEST(TerminalColours, AttributesAsTheCgaShowsThem) {
    // The menu background, light grey on light blue with blinking off...
    terminal::Look look = terminal::LookOf(0x97, false);
    EXPECT_EQ(look.Foreground, 7);
    EXPECT_EQ(look.Background, 9);
    EXPECT_FALSE(look.Blinking);
    // ...and blinking on blue with it on.
    look = terminal::LookOf(0x97, true);
    EXPECT_EQ(look.Background, 1);
    EXPECT_TRUE(look.Blinking);
    // CGA blue, red, brown, light blue, yellow to ANSI.
    EXPECT_EQ(terminal::AnsiOf(1), 4);
    EXPECT_EQ(terminal::AnsiOf(4), 1);
    EXPECT_EQ(terminal::AnsiOf(6), 3);
    EXPECT_EQ(terminal::AnsiOf(9), 12);
    EXPECT_EQ(terminal::AnsiOf(14), 11);
    EXPECT_EQ(terminal::AnsiOf(15), 15);
}

TEST(TerminalColours, EveryAttributeHasAPairOfItsOwn) {
    std::set<int> sixteen, eight;
    for (int attribute = 0; attribute < 256; ++attribute) {
        terminal::Look look = terminal::LookOf(uint8_t(attribute), false);
        int pair = terminal::PairOf(look, terminal::Palette::Sixteen);
        EXPECT_GE(pair, 0);
        EXPECT_LT(pair, 256);
        sixteen.insert(pair);
        pair = terminal::PairOf(look, terminal::Palette::Eight);
        EXPECT_LT(pair, 64);
        eight.insert(pair);
    }
    EXPECT_EQ(sixteen.size(), 256u);
    EXPECT_EQ(eight.size(), 64u);
    // Light grey on black is look 0.
    EXPECT_EQ(terminal::PairOf(terminal::LookOf(0x07, false), terminal::Palette::Sixteen), 0);
    EXPECT_EQ(terminal::PairOf(terminal::LookOf(0x07, false), terminal::Palette::Eight), 0);
}

}  // namespace
