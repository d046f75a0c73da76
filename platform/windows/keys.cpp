// Console keys to BIOS keystroke words (see keys.h).
#include "platform/windows/keys.h"

#include <windows.h>

#include "platform/pc/cp437.h"

namespace windows {

namespace {

constexpr uint16_t Extended(uint8_t scan) { return uint16_t(scan << 8); }

// The cursor block and the keypad without Num Lock (no character): scan
// code, and the BIOS's codes with Alt and with Ctrl (0: none).
struct CursorKey {
    uint8_t Scan, Alt, Ctrl;
};
const CursorKey CursorKeys[] = {
    {0x48, 0x98, 0x8D}, {0x50, 0xA0, 0x91}, {0x4B, 0x9B, 0x73}, {0x4D, 0x9D, 0x74},   // Up Down Left Right
    {0x47, 0x97, 0x77}, {0x4F, 0x9F, 0x75}, {0x49, 0x99, 0x84}, {0x51, 0xA1, 0x76},   // Home End PgUp PgDn
    {0x52, 0xA2, 0x92}, {0x53, 0xA3, 0x93}, {0x4C, 0x00, 0x8F},                       // Ins Del keypad 5
};

// F1-F10 start at these scan codes plain, with Shift, Ctrl and Alt; F11 and
// F12 have theirs beyond.
const uint8_t FunctionBase[4] = {0x3B, 0x54, 0x5E, 0x68};
const uint8_t FunctionLast[4][2] = {{0x85, 0x86}, {0x87, 0x88}, {0x89, 0x8A}, {0x8B, 0x8C}};

bool ModifierOnly(uint16_t virtualKey) {
    switch (virtualKey) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL:
    case VK_RCONTROL: case VK_LMENU: case VK_RMENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LWIN: case VK_RWIN: case VK_APPS: case VK_PAUSE: case VK_CANCEL:
        return true;
    default: return false;
    }
}

}  // namespace

uint16_t KeystrokeOf(uint16_t virtualKey, uint16_t scanCode, wchar_t character, uint32_t controlKeys) {
    if (ModifierOnly(virtualKey)) return 0;
    uint8_t scan = uint8_t(scanCode);
    // AltGr arrives as Right Alt with Left Ctrl; what it types is a character.
    bool altGr = (controlKeys & RIGHT_ALT_PRESSED) && (controlKeys & LEFT_CTRL_PRESSED) && character != 0;
    bool alt = (controlKeys & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) && !altGr;
    bool ctrl = (controlKeys & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) && !altGr;
    bool shift = controlKeys & SHIFT_PRESSED;

    if (virtualKey >= VK_F1 && virtualKey <= VK_F12) {
        int bank = alt ? 3 : ctrl ? 2 : shift ? 1 : 0, key = virtualKey - VK_F1;
        return Extended(key < 10 ? uint8_t(FunctionBase[bank] + key) : FunctionLast[bank][key - 10]);
    }
    if (character == 0 || (controlKeys & ENHANCED_KEY && virtualKey != VK_DIVIDE && virtualKey != VK_RETURN)) {
        for (const CursorKey& key : CursorKeys)
            if (key.Scan == scan) return Extended(alt ? key.Alt : ctrl ? key.Ctrl : key.Scan);
    }
    if (alt) {
        // Alt combinations carry no character; the digit row and a few more
        // have codes of their own.
        if (scan >= 0x02 && scan <= 0x0D) return Extended(uint8_t(scan - 0x02 + 0x78));
        if (scan == 0x0F) return Extended(0xA5);
        return Extended(scan);
    }
    // Shift+Tab is a key of its own to the BIOS.
    if (scan == 0x0F && shift) return Extended(0x0F);
    if (character != 0) {
        int byte = character < 0x80 ? int(character) : pc::ByteOf(char32_t(character));
        if (byte < 0) return 0;
        return uint16_t(scan << 8 | byte);
    }
    return Extended(scan);
}

int PressesOf(bool keyDown, uint16_t repeatCount) { return keyDown ? (repeatCount > 1 ? repeatCount : 1) : 0; }

}  // namespace windows
