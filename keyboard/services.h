// Keyboard, timer and speaker services over the BIOS and the PC's ports.
// Key codes: the character code of an ordinary key (1..255), minus the scan
// code of an extended key (Up -72, Down -80, Left -75, Right -77).
#ifndef TACTIMO_KEYBOARD_SERVICES_H
#define TACTIMO_KEYBOARD_SERVICES_H

#include <stdint.h>

#include "toolkit/text.h"

enum : int16_t {
    KeyEsc = 27,
    KeyUp = -72,
    KeyDown = -80,
    KeyLeft = -75,
    KeyRight = -77,
};

int16_t GetKey();
void ClearKeyBuffer();
void SetTypematic(int16_t delay, int16_t level);
void WaitTicks(int16_t count);
void Tone(int16_t frequency, int16_t ticks);
int16_t FirstChar(const CountedString& text);
// The next keystroke without waiting, as text: empty when none is waiting,
// one character for an ordinary key, a zero character and the scan code for
// an extended key. A record of its own that the next call overwrites.
const CountedString& ReadKeyNoWait();

#endif
