// Terminal keys to PC keystroke words. The scan codes are those of the PC/AT
// keyboard as INT 16h function 00h reports them (cursor keys of the enhanced
// keyboard without their E0h marker).
#include "platform/terminal/keys.h"

#include <curses.h>

#include <cstring>

#include "platform/terminal/glyphs.h"

namespace terminal {

namespace {

// Scan code of the key that types each ASCII character (shifted or not).
// Control characters are the Ctrl combinations of their letters; 7Fh is what
// terminals send for Backspace.
const uint8_t ScanOfAscii[128] = {
    //  ^@    ^A    ^B    ^C    ^D    ^E    ^F    ^G    ^H    ^I    ^J    ^K    ^L    ^M    ^N    ^O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x1C, 0x25, 0x26, 0x1C, 0x31, 0x18,
    //  ^P    ^Q    ^R    ^S    ^T    ^U    ^V    ^W    ^X    ^Y    ^Z   Esc    ^\    ^]    ^^    ^_
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,
    // space  !     "     #     $     %     &     '     (     )     *     +     ,     -     .     /
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    //  0     1     2     3     4     5     6     7     8     9     :     ;     <     =     >     ?
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    //  @     A     B     C     D     E     F     G     H     I     J     K     L     M     N     O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    //  P     Q     R     S     T     U     V     W     X     Y     Z     [     \     ]     ^     _
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    //  `     a     b     c     d     e     f     g     h     i     j     k     l     m     n     o
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    //  p     q     r     s     t     u     v     w     x     y     z     {     |     }     ~   DEL
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};

constexpr uint16_t Extended(uint8_t scan) { return uint16_t(scan << 8); }

// The cursor-block keys: plain, with Alt, with Ctrl.
struct CursorKey {
    const char* Name;   // terminfo name of the modified forms, without the digit
    int Code;           // ncurses code of the plain key
    uint8_t Plain, Alt, Ctrl;
};
const CursorKey CursorKeys[] = {
    {"kUP", KEY_UP, 0x48, 0x98, 0x8D},     {"kDN", KEY_DOWN, 0x50, 0xA0, 0x91},
    {"kLFT", KEY_LEFT, 0x4B, 0x9B, 0x73},  {"kRIT", KEY_RIGHT, 0x4D, 0x9D, 0x74},
    {"kHOM", KEY_HOME, 0x47, 0x97, 0x77},  {"kEND", KEY_END, 0x4F, 0x9F, 0x75},
    {"kPRV", KEY_PPAGE, 0x49, 0x99, 0x84}, {"kNXT", KEY_NPAGE, 0x51, 0xA1, 0x76},
    {"kIC", KEY_IC, 0x52, 0xA2, 0x92},     {"kDC", KEY_DC, 0x53, 0xA3, 0x93},
};

// Function keys F1-F12: plain, Shift, Ctrl, Alt. Terminals number the
// modified ones on (F13-F24 Shift, F25-F36 Ctrl, F37-F48 Ctrl+Shift,
// F49-F60 Alt).
uint16_t FunctionKey(int number, bool alt) {
    static const uint8_t Base[4] = {0x3B, 0x54, 0x5E, 0x68};     // F1..F10
    static const uint8_t Last[4][2] = {{0x85, 0x86}, {0x87, 0x88}, {0x89, 0x8A}, {0x8B, 0x8C}};
    int bank = (number - 1) / 12, key = (number - 1) % 12;
    if (bank == 3) bank = 2;          // Ctrl+Shift: as Ctrl
    else if (bank > 4) return 0;
    else if (bank == 4) bank = 3;
    if (alt) bank = 3;
    return Extended(key < 10 ? uint8_t(Base[bank] + key) : Last[bank][key - 10]);
}

uint16_t CursorKeyWord(const CursorKey& key, int modifier) {
    // xterm's modifier digit: 2 Shift, 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Ctrl+Shift,
    // 7 Ctrl+Alt, 8 all three. The BIOS reports Shift+arrow as the arrow.
    switch (modifier) {
        case 3: case 4: case 7: case 8: return Extended(key.Alt);
        case 5: case 6: return Extended(key.Ctrl);
        default: return Extended(key.Plain);
    }
}

}  // namespace

uint16_t KeystrokeForCharacter(char32_t character, bool alt) {
    if (character >= 0x80) {
        int byte = ByteOf(character);
        return byte < 0 || alt ? 0 : uint16_t(byte);   // typed as Alt+keypad digits: scan 0
    }
    uint8_t ascii = uint8_t(character);
    // Terminals send CR or LF for Enter and DEL or ^H for Backspace.
    if (ascii == '\n' || ascii == '\r') ascii = '\r';
    if (ascii == 0x7F || ascii == 0x08) ascii = 0x08;
    uint8_t scan = ScanOfAscii[ascii];
    if (!alt) return uint16_t(scan << 8 | ascii);
    // Alt combinations carry no character; the digit row has scan codes of its own.
    if (ascii >= '1' && ascii <= '9') return Extended(uint8_t(0x78 + ascii - '1'));
    if (ascii == '0') return Extended(0x81);
    if (ascii == '-') return Extended(0x82);
    if (ascii == '=') return Extended(0x83);
    if (ascii == '\t') return Extended(0xA5);
    return Extended(scan);
}

uint16_t KeystrokeForKey(int code, const char* name, bool alt) {
    for (const CursorKey& key : CursorKeys)
        if (code == key.Code) return CursorKeyWord(key, alt ? 3 : 1);
    if (code >= KEY_F(1) && code <= KEY_F(60)) return FunctionKey(code - KEY_F0, alt);
    switch (code) {
        case KEY_BACKSPACE: return alt ? Extended(0x0E) : 0x0E08;
        case KEY_ENTER: return alt ? Extended(0x1C) : 0x1C0D;
        case KEY_BTAB: return Extended(0x0F);
        case KEY_SR: return Extended(0x48);       // Shift+Up, Shift+Down
        case KEY_SF: return Extended(0x50);
        case KEY_SLEFT: return Extended(0x4B);
        case KEY_SRIGHT: return Extended(0x4D);
        case KEY_SHOME: case KEY_A1: return Extended(0x47);
        case KEY_SEND: case KEY_C1: return Extended(0x4F);
        case KEY_SPREVIOUS: case KEY_A3: return Extended(0x49);
        case KEY_SNEXT: case KEY_C3: return Extended(0x51);
        case KEY_SIC: return Extended(0x52);
        case KEY_SDC: return Extended(0x53);
        case KEY_B2: return Extended(0x4C);
        default: break;
    }
    // Modified cursor keys have no fixed codes; their names end in xterm's modifier digit.
    if (name != nullptr) {
        size_t length = std::strlen(name);
        if (length >= 2 && name[length - 1] >= '2' && name[length - 1] <= '8') {
            for (const CursorKey& key : CursorKeys)
                if (std::strlen(key.Name) == length - 1 && std::strncmp(name, key.Name, length - 1) == 0)
                    return CursorKeyWord(key, alt ? 3 : name[length - 1] - '0');
        }
    }
    return 0;
}

}  // namespace terminal
