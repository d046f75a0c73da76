// A console key event as the BIOS keystroke word INT 16h function 00h
// reports: scan code in the high byte, character code in the low byte (00h
// for the extended keys: arrows, function keys, Alt combinations). The
// console gives the key's PC scan code (wVirtualScanCode) and the character
// the keyboard layout made of it (uChar), so most keys go through as they
// are; the BIOS's own codes for Alt, Ctrl and Shift combinations of the
// extended keys are the table here.
#ifndef TACTIMO_WINDOWS_KEYS_H
#define TACTIMO_WINDOWS_KEYS_H

#include <cstdint>

namespace windows {

// The fields of a KEY_EVENT_RECORD that say which key: its virtual-key code,
// its scan code, its character (UTF-16) and dwControlKeyState. 0 for a key
// that puts nothing in the BIOS keyboard buffer (Shift, Ctrl, Alt, the lock
// keys, the Windows keys) or a character code page 437 does not have.
uint16_t KeystrokeOf(uint16_t virtualKey, uint16_t scanCode, wchar_t character, uint32_t controlKeys);

// How many keystrokes a key record (bKeyDown, wRepeatCount) stands for: a
// key held down comes as one record counting its repeats; a release is none.
int PressesOf(bool keyDown, uint16_t repeatCount);

}  // namespace windows

#endif
