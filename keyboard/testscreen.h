// The keyboard test screen: D and R step the typematic delay and speed level,
// the arrows move the "K" test cursor so the repeat speed can be felt.
#ifndef TACTIMO_KEYBOARD_TESTSCREEN_H
#define TACTIMO_KEYBOARD_TESTSCREEN_H

void KeyboardTestScreen();
void ShowDelay();
void ShowRate();

#endif
