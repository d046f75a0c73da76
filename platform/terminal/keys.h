// Keys as a terminal delivers them, turned into the BIOS keystroke words of a
// PC with a US keyboard: scan code in the high byte, character code in the low
// byte (00h for the extended keys: arrows, function keys, Alt combinations).
#ifndef TACTIMO_TERMINAL_KEYS_H
#define TACTIMO_TERMINAL_KEYS_H

#include <cstdint>

namespace terminal {

// A typed character (Unicode), with Alt held when the terminal sent it after
// an Esc prefix. 0 when the PC keyboard cannot type it.
uint16_t KeystrokeForCharacter(char32_t character, bool alt);

// An ncurses function-key code. Keys beyond the standard set (modified
// arrows, as "kUP5") are known by their terminfo name. 0 when the PC has no
// such key.
uint16_t KeystrokeForKey(int code, const char* name, bool alt);

}  // namespace terminal

#endif
