// Keys as a terminal delivers them, turned into the BIOS keystroke words of a
// PC with a US keyboard: scan code in the high byte, character code in the low
// byte (00h for the extended keys: arrows, function keys, Alt combinations).
#ifndef TACTIMO_TERMINAL_KEYS_H
#define TACTIMO_TERMINAL_KEYS_H

#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

// The PC's keys that a terminal sends as sequences.
enum class Key : uint8_t {
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    Center,      // keypad 5 with Num Lock off
    BackTab,     // Shift+Tab
    Backspace, Enter,
};

// xterm's modifier numbers, as the terminal sends them (1 + Shift 1 + Alt 2
// + Ctrl 4).
constexpr int NoModifier = 1, ShiftModifier = 2, AltModifier = 3, CtrlModifier = 5;

// A typed character (Unicode), with Alt held when the terminal sent it after
// an Esc prefix. 0 when the PC keyboard cannot type it.
uint16_t KeystrokeForCharacter(char32_t character, bool alt);

// A key with xterm's modifier number. 0 when the PC has no such key.
uint16_t KeystrokeForKey(Key key, int modifier);

// Function key `number` (1-12) with a modifier; terminfo's F13-F60 (the
// modified keys numbered on) are taken as such too.
uint16_t KeystrokeForFunctionKey(int number, int modifier);

// The key a terminfo key capability names ("kcuu1", "kf13", "kLFT",
// extended names with xterm's modifier digit such as "kUP5"); 0 when it is
// none the PC has.
uint16_t KeystrokeForCapability(const char* name);
// Every name KeystrokeForCapability knows, for reading a terminal description.
std::vector<std::string> KeyCapabilityNames();

}  // namespace terminal

#endif
