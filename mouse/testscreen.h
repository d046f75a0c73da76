// The mouse test screen: the arrows step the mickey ratios while the user
// rolls the mouse; a click or Esc goes back to the main menu.
#ifndef TACTIMO_MOUSE_TESTSCREEN_H
#define TACTIMO_MOUSE_TESTSCREEN_H

void MouseTestScreen();
void ShowHorizontal();
void ShowVertical();

#endif
