// Console key events to BIOS keystroke words, as a US and a German keyboard
// send them.
#include "platform/windows/keys.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// One key event and the word expected for it. The rows fill the members by position, so reordering
// the two WORDs would still compile and silently swap key and scan code.
struct Case {
    const char* What;
    // Both are needed: Up and keypad 8 share scan code 0x48, yet expect 0x4800 and 0x4838.
    WORD VirtualKey, Scan;
    // A UTF-16 unit, 0 where the key gives no character; the word holds its code page 437 byte, so
    // e acute, 0x00E9, ends as 0x82.
    wchar_t Character;
    // AltGr arrives as Right Alt plus Left Ctrl and keeps its character (0x1040 for @), while Alt
    // by itself drops it (0x2500 for Alt+K).
    DWORD State;
    // High byte the scan code, low byte the character: 0x25 and 'k' (0x6B) make 0x256B. Some
    // combinations take another high byte, as Ctrl+Left does with 0x73 for scan 0x4B. 0 means no
    // keystroke at all.
    uint16_t Keystroke;
};

const Case Cases[] = {
    {"k", 'K', 0x25, L'k', 0, 0x256B},
    {"Shift+K", 'K', 0x25, L'K', SHIFT_PRESSED, 0x254B},
    {"Esc", VK_ESCAPE, 0x01, 27, 0, 0x011B},
    {"Enter", VK_RETURN, 0x1C, 13, 0, 0x1C0D},
    {"keypad Enter", VK_RETURN, 0x1C, 13, ENHANCED_KEY, 0x1C0D},
    {"Ctrl+Enter", VK_RETURN, 0x1C, 10, LEFT_CTRL_PRESSED, 0x1C0A},
    {"Backspace", VK_BACK, 0x0E, 8, 0, 0x0E08},
    {"Tab", VK_TAB, 0x0F, 9, 0, 0x0F09},
    {"Shift+Tab", VK_TAB, 0x0F, 9, SHIFT_PRESSED, 0x0F00},
    {"Ctrl+C as a key", 'C', 0x2E, 3, LEFT_CTRL_PRESSED, 0x2E03},
    {"grey Up", VK_UP, 0x48, 0, ENHANCED_KEY, 0x4800},
    {"keypad Up, Num Lock off", VK_UP, 0x48, 0, 0, 0x4800},
    {"keypad 8, Num Lock on", VK_NUMPAD8, 0x48, L'8', NUMLOCK_ON, 0x4838},
    {"Shift+Right", VK_RIGHT, 0x4D, 0, ENHANCED_KEY | SHIFT_PRESSED, 0x4D00},
    {"Ctrl+Left", VK_LEFT, 0x4B, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED, 0x7300},
    {"Ctrl+Right", VK_RIGHT, 0x4D, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED, 0x7400},
    {"Ctrl+Up", VK_UP, 0x48, 0, ENHANCED_KEY | RIGHT_CTRL_PRESSED, 0x8D00},
    {"Ctrl+Down", VK_DOWN, 0x50, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED, 0x9100},
    {"Alt+Up", VK_UP, 0x48, 0, ENHANCED_KEY | LEFT_ALT_PRESSED, 0x9800},
    {"Alt+Left", VK_LEFT, 0x4B, 0, ENHANCED_KEY | LEFT_ALT_PRESSED, 0x9B00},
    {"Alt+Right", VK_RIGHT, 0x4D, 0, ENHANCED_KEY | LEFT_ALT_PRESSED, 0x9D00},
    {"Alt+Down", VK_DOWN, 0x50, 0, ENHANCED_KEY | LEFT_ALT_PRESSED, 0xA000},
    {"grey Delete", VK_DELETE, 0x53, 0, ENHANCED_KEY, 0x5300},
    {"keypad 5, Num Lock off", VK_CLEAR, 0x4C, 0, 0, 0x4C00},
    {"keypad /", VK_DIVIDE, 0x35, L'/', ENHANCED_KEY, 0x352F},
    {"Alt+K", 'K', 0x25, L'k', LEFT_ALT_PRESSED, 0x2500},
    {"Right Alt+K on a US keyboard", 'K', 0x25, L'k', RIGHT_ALT_PRESSED | ENHANCED_KEY, 0x2500},
    {"Alt+1", '1', 0x02, L'1', LEFT_ALT_PRESSED, 0x7800},
    {"Alt+=", VK_OEM_PLUS, 0x0D, L'=', LEFT_ALT_PRESSED, 0x8300},
    {"AltGr+Q on a German keyboard: @", 'Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, 0x1040},
    {"AltGr+E on a German keyboard: the euro, not in code page 437", 'E', 0x12, 0x20AC,
     RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, 0},
    {"e acute on a French keyboard", '2', 0x03, 0x00E9, 0, 0x0382},
    {"F1", VK_F1, 0x3B, 0, 0, 0x3B00},
    {"Shift+F1", VK_F1, 0x3B, 0, SHIFT_PRESSED, 0x5400},
    {"Ctrl+F10", VK_F10, 0x44, 0, LEFT_CTRL_PRESSED, 0x6700},
    {"Alt+F2", VK_F2, 0x3C, 0, LEFT_ALT_PRESSED, 0x6900},
    {"F12", VK_F12, 0x58, 0, 0, 0x8600},
    {"Shift alone", VK_SHIFT, 0x2A, 0, SHIFT_PRESSED, 0},
    {"Ctrl alone", VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED, 0},
    {"Caps Lock", VK_CAPITAL, 0x3A, 0, 0, 0},
    {"the Windows key", VK_LWIN, 0x5B, 0, ENHANCED_KEY, 0},
};

TEST(ConsoleKeys, BecomeBiosKeystrokes) {
    // EXPECT_EQ lets the loop run on after a mismatch, so one run names every failing row.
    for (const Case& c : Cases)
        EXPECT_EQ(windows::KeystrokeOf(c.VirtualKey, c.Scan, c.Character, c.State), c.Keystroke) << c.What;
}

TEST(ConsoleKeys, AHeldKeysRecordCountsItsRepeats) {
    // A key down with a count of 0 is still one press; a release gives none, whatever its count.
    const struct { bool Down; uint16_t Repeats; int Presses; } cases[] = {
        {true, 1, 1}, {true, 3, 3}, {true, 0, 1}, {false, 1, 0}, {false, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windows::PressesOf(c.Down, c.Repeats), c.Presses) << (c.Down ? "down, " : "up, ") << c.Repeats;
}

}  // namespace
