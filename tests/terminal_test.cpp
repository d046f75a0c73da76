// The Linux program's translations: terminal keys to PC keystroke words,
// screen bytes to glyphs, attribute bytes to terminal colours.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/terminal/screen.h"
#include "platform/terminal/keys.h"

namespace {

using terminal::KeystrokeForCharacter;
using terminal::Key;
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
    EXPECT_EQ(KeystrokeForKey(Key::Up, terminal::AltModifier), 0x9800);
}

// Every key capability of a terminal description, plain, shifted and with
// xterm's modifier digit, as the PC's keystroke: the BIOS reports the
// shifted cursor and editing keys as the plain ones.
TEST(TerminalKeys, CapabilitiesBecomeTheirKeystrokes) {
    const struct {
        const char* Name;
        uint16_t Keystroke;
    } cases[] = {
        {"kcuu1", 0x4800}, {"kcud1", 0x5000}, {"kcub1", 0x4B00}, {"kcuf1", 0x4D00},
        {"khome", 0x4700}, {"kend", 0x4F00},  {"kpp", 0x4900},   {"knp", 0x5100},
        {"kich1", 0x5200}, {"kdch1", 0x5300}, {"kb2", 0x4C00},   {"kcbt", 0x0F00},
        {"kbs", 0x0E08},   {"kent", 0x1C0D},
        // Shift with the cursor and editing keys (KEY_SR, KEY_SF, KEY_SLEFT, ...).
        {"kri", 0x4800},   {"kind", 0x5000},  {"kLFT", 0x4B00},  {"kRIT", 0x4D00},
        {"kHOM", 0x4700},  {"kEND", 0x4F00},  {"kPRV", 0x4900},  {"kNXT", 0x5100},
        {"kIC", 0x5200},   {"kDC", 0x5300},
        // The keypad's corners.
        {"ka1", 0x4700},   {"ka3", 0x4900},   {"kc1", 0x4F00},   {"kc3", 0x5100},
        // Function keys, and the modified ones terminfo numbers on.
        {"kf1", 0x3B00},   {"kf10", 0x4400},  {"kf11", 0x8500},  {"kf12", 0x8600},
        {"kf13", 0x5400},  {"kf24", 0x8800},  {"kf25", 0x5E00},  {"kf37", 0x5E00},
        {"kf49", 0x6800},  {"kf60", 0x8C00},  {"kf61", 0},
        // Extended names with the modifier digit.
        {"kUP5", 0x8D00},  {"kDN5", 0x9100},  {"kLFT5", 0x7300}, {"kRIT5", 0x7400},
        {"kLFT3", 0x9B00}, {"kRIT2", 0x4D00}, {"kHOM5", 0x7700}, {"kEND3", 0x9F00},
        {"kPRV5", 0x8400}, {"kNXT7", 0xA100}, {"kIC5", 0x9200},  {"kDC3", 0xA300},
        {"kUP6", 0x8D00},  {"kUP8", 0x9800},
        // Not keys the PC has, or not names at all.
        {"kDN", 0},        {"kmous", 0},      {"kUP9", 0},       {"kfx", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(terminal::KeystrokeForCapability(c.Name), c.Keystroke) << c.Name;
    // Every name offered for reading a terminal description is one of them.
    for (const std::string& name : terminal::KeyCapabilityNames())
        EXPECT_NE(terminal::KeystrokeForCapability(name.c_str()), 0) << name;
}

TEST(TerminalKeys, ModifiedKeys) {
    EXPECT_EQ(KeystrokeForKey(Key::Left, terminal::ShiftModifier), 0x4B00);
    EXPECT_EQ(KeystrokeForKey(Key::Left, terminal::CtrlModifier), 0x7300);
    EXPECT_EQ(KeystrokeForKey(Key::Enter, terminal::CtrlModifier), 0x1C0A);
    EXPECT_EQ(KeystrokeForKey(Key::Backspace, terminal::AltModifier), 0x0E00);
    EXPECT_EQ(terminal::KeystrokeForFunctionKey(1, terminal::ShiftModifier), 0x5400);
    EXPECT_EQ(terminal::KeystrokeForFunctionKey(12, terminal::CtrlModifier), 0x8A00);
    EXPECT_EQ(terminal::KeystrokeForFunctionKey(5, 7), 0x6C00);   // Ctrl+Alt: as Alt
    EXPECT_EQ(terminal::KeystrokeForFunctionKey(0, 1), 0);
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

// The fixed colour nearest to each CGA colour: the cube's levels 0, 95, 175
// and 255 for the CGA's 00, 55, AA and FF, but for the two greys, which the
// grey ramp has closer (168 for AA, 88 for 55).
TEST(TerminalColours, TheCgaInTheFixedColours) {
    const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int cga = 0; cga < 16; ++cga)
        EXPECT_EQ(terminal::FixedColourOf(terminal::RgbOf(cga)), expected[cga]) << "CGA colour " << cga;
    EXPECT_EQ(terminal::RgbOf(6), 0xAA5500);   // brown, not dark yellow
    // The ramp's ends and the cube's corners.
    EXPECT_EQ(terminal::FixedColourOf(0x080808), 232);
    EXPECT_EQ(terminal::FixedColourOf(0xEEEEEE), 255);
    EXPECT_EQ(terminal::FixedColourOf(0xFF0000), 196);
}

// As the monochrome adapter shows attribute bytes: black on black shows
// nothing, foreground 1 on black is underlined, black on light grey is
// reverse, everything else light on black; bit 3 brightens, bit 7 blinks
// only with blinking on.
TEST(TerminalColours, AttributesAsTheMonochromeAdapterShowsThem) {
    struct Case {
        uint8_t Attribute;
        bool Blink, Blank, Underline, Reverse, Bright, Blinking;
    } cases[] = {
        {0x00, true, true, false, false, false, false},
        {0x08, true, true, false, false, false, false},
        {0x01, true, false, true, false, false, false},
        {0x09, true, false, true, false, true, false},
        {0x07, true, false, false, false, false, false},
        {0x0F, true, false, false, false, true, false},
        {0x70, true, false, false, true, false, false},
        {0xF0, true, false, false, true, false, true},
        {0xF0, false, false, false, true, false, false},
        {0x71, true, false, false, false, false, false},   // underline only on black
        {0x1F, true, false, false, false, true, false},    // white on blue: bright
        {0x30, true, false, false, false, false, false},   // black on cyan: plain
        {0x87, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        terminal::MonochromeLook look = terminal::MonochromeOf(c.Attribute, c.Blink);
        SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(c.Attribute) << (c.Blink ? " blinking" : ""));
        EXPECT_EQ(look.Blank, c.Blank);
        EXPECT_EQ(look.Underline, c.Underline);
        EXPECT_EQ(look.Reverse, c.Reverse);
        EXPECT_EQ(look.Bright, c.Bright);
        EXPECT_EQ(look.Blinking, c.Blinking);
    }
}

}  // namespace
