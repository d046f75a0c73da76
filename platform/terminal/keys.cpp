// Terminal keys to PC keystroke words. The scan codes are those of the PC/AT
// keyboard as INT 16h function 00h reports them (cursor keys of the enhanced
// keyboard without their E0h marker).
#include "platform/terminal/keys.h"

#include <cstring>

#include "platform/pc/cp437.h"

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

constexpr bool HasAlt(int modifier) { return modifier >= 1 && ((modifier - 1) & 2) != 0; }
constexpr bool HasCtrl(int modifier) { return modifier >= 1 && ((modifier - 1) & 4) != 0; }

// The cursor-block keys: scan codes plain, with Alt, with Ctrl (0: none).
struct CursorKey {
    Key Which;
    uint8_t Plain, Alt, Ctrl;
};
const CursorKey CursorKeys[] = {
    {Key::Up, 0x48, 0x98, 0x8D},     {Key::Down, 0x50, 0xA0, 0x91},   {Key::Left, 0x4B, 0x9B, 0x73},
    {Key::Right, 0x4D, 0x9D, 0x74},  {Key::Home, 0x47, 0x97, 0x77},   {Key::End, 0x4F, 0x9F, 0x75},
    {Key::PageUp, 0x49, 0x99, 0x84}, {Key::PageDown, 0x51, 0xA1, 0x76}, {Key::Insert, 0x52, 0xA2, 0x92},
    {Key::Delete, 0x53, 0xA3, 0x93}, {Key::Center, 0x4C, 0x00, 0x8F},
};

// terminfo's key capabilities. The shifted forms ("kLFT", "kri") are the
// same keys with Shift, which the BIOS reports as the plain key.
struct Capability {
    const char* Name;
    Key Which;
    int Modifier;
};
const Capability Capabilities[] = {
    {"kcuu1", Key::Up, NoModifier},      {"kcud1", Key::Down, NoModifier},
    {"kcub1", Key::Left, NoModifier},    {"kcuf1", Key::Right, NoModifier},
    {"khome", Key::Home, NoModifier},    {"kend", Key::End, NoModifier},
    {"kpp", Key::PageUp, NoModifier},    {"knp", Key::PageDown, NoModifier},
    {"kich1", Key::Insert, NoModifier},  {"kdch1", Key::Delete, NoModifier},
    {"kb2", Key::Center, NoModifier},    {"ka1", Key::Home, NoModifier},
    {"ka3", Key::PageUp, NoModifier},    {"kc1", Key::End, NoModifier},
    {"kc3", Key::PageDown, NoModifier},  {"kcbt", Key::BackTab, NoModifier},
    {"kbs", Key::Backspace, NoModifier}, {"kent", Key::Enter, NoModifier},
    {"kri", Key::Up, ShiftModifier},     {"kind", Key::Down, ShiftModifier},
    {"kLFT", Key::Left, ShiftModifier},  {"kRIT", Key::Right, ShiftModifier},
    {"kHOM", Key::Home, ShiftModifier},  {"kEND", Key::End, ShiftModifier},
    {"kPRV", Key::PageUp, ShiftModifier}, {"kNXT", Key::PageDown, ShiftModifier},
    {"kIC", Key::Insert, ShiftModifier}, {"kDC", Key::Delete, ShiftModifier},
};

// The names of the extended capabilities for modified cursor keys: the name
// and xterm's modifier digit ("kUP5" is Ctrl+Up).
struct ModifiedName {
    const char* Name;
    Key Which;
};
const ModifiedName ModifiedNames[] = {
    {"kUP", Key::Up},     {"kDN", Key::Down},    {"kLFT", Key::Left},    {"kRIT", Key::Right},
    {"kHOM", Key::Home},  {"kEND", Key::End},    {"kPRV", Key::PageUp},  {"kNXT", Key::PageDown},
    {"kIC", Key::Insert}, {"kDC", Key::Delete},
};

}  // namespace

uint16_t KeystrokeForCharacter(char32_t character, bool alt) {
    if (character >= 0x80) {
        int byte = pc::ByteOf(character);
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

uint16_t KeystrokeForKey(Key key, int modifier) {
    for (const CursorKey& cursor : CursorKeys) {
        if (cursor.Which != key) continue;
        if (HasAlt(modifier)) return Extended(cursor.Alt);
        if (HasCtrl(modifier)) return Extended(cursor.Ctrl);
        return Extended(cursor.Plain);
    }
    switch (key) {
    case Key::BackTab: return Extended(0x0F);
    case Key::Backspace: return HasAlt(modifier) ? Extended(0x0E) : HasCtrl(modifier) ? 0x0E7F : 0x0E08;
    case Key::Enter: return HasAlt(modifier) ? Extended(0x1C) : HasCtrl(modifier) ? 0x1C0A : 0x1C0D;
    default: return 0;
    }
}

// F1-F12: plain, Shift, Ctrl, Alt. terminfo numbers the modified ones on
// (F13-F24 Shift, F25-F36 Ctrl, F37-F48 Ctrl+Shift, F49-F60 Alt).
uint16_t KeystrokeForFunctionKey(int number, int modifier) {
    static const uint8_t Base[4] = {0x3B, 0x54, 0x5E, 0x68};     // F1..F10
    static const uint8_t Last[4][2] = {{0x85, 0x86}, {0x87, 0x88}, {0x89, 0x8A}, {0x8B, 0x8C}};
    static const int BankModifier[5] = {NoModifier, ShiftModifier, CtrlModifier, CtrlModifier + 1, AltModifier};
    if (number < 1 || number > 60) return 0;
    if (number > 12) {
        modifier = BankModifier[(number - 1) / 12];
        number = (number - 1) % 12 + 1;
    }
    int bank = HasAlt(modifier) ? 3 : HasCtrl(modifier) ? 2 : modifier == ShiftModifier ? 1 : 0;
    int key = number - 1;
    return Extended(key < 10 ? uint8_t(Base[bank] + key) : Last[bank][key - 10]);
}

uint16_t KeystrokeForCapability(const char* name) {
    if (name == nullptr) return 0;
    for (const Capability& capability : Capabilities)
        if (std::strcmp(name, capability.Name) == 0) return KeystrokeForKey(capability.Which, capability.Modifier);
    size_t length = std::strlen(name);
    if (length >= 3 && length <= 4 && name[0] == 'k' && name[1] == 'f') {
        int number = 0;
        for (size_t i = 2; i < length; ++i) {
            if (name[i] < '0' || name[i] > '9') return 0;
            number = number * 10 + (name[i] - '0');
        }
        return KeystrokeForFunctionKey(number, NoModifier);
    }
    if (length >= 2 && name[length - 1] >= '2' && name[length - 1] <= '8') {
        for (const ModifiedName& modified : ModifiedNames)
            if (std::strlen(modified.Name) == length - 1 && std::strncmp(name, modified.Name, length - 1) == 0)
                return KeystrokeForKey(modified.Which, name[length - 1] - '0');
    }
    return 0;
}

std::vector<std::string> KeyCapabilityNames() {
    std::vector<std::string> names;
    for (const Capability& capability : Capabilities) names.push_back(capability.Name);
    for (int number = 1; number <= 60; ++number) names.push_back("kf" + std::to_string(number));
    for (const ModifiedName& modified : ModifiedNames)
        for (char digit = '2'; digit <= '8'; ++digit) names.push_back(std::string(modified.Name) + digit);
    return names;
}

}  // namespace terminal
