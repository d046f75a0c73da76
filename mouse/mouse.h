// The mouse driver gate (MouseCall, the only way to INT 33h) and the mouse
// module on it, in text rows and columns counted from 1.
#ifndef TACTIMO_MOUSE_H
#define TACTIMO_MOUSE_H

#include <stdint.h>

extern int16_t DriverSeen;

void MouseCall(int16_t& function, int16_t& bValue, int16_t& cValue, int16_t& dValue);
void MouseReset(int16_t& buttons);
void MouseShow();
void MouseHide();
void MouseSetMickeys(int16_t horizontal, int16_t vertical);
void MouseSetWindow(int16_t top, int16_t left, int16_t bottom, int16_t right);
void MouseButtonReleases(int16_t& left, int16_t& right);
void MouseWaitEvent(int16_t useMouse, int16_t& charCode, int16_t& scanCode, int16_t& leftReleases,
                    int16_t& rightReleases);

#endif
