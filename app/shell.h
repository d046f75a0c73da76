// The application shell: the program's entry, the main menu and the exit.
#ifndef TACTIMO_SHELL_H
#define TACTIMO_SHELL_H

#include <stdint.h>

#include "toolkit/text.h"

[[noreturn]] void MainMenu();
void ErrorBeep();
[[noreturn]] void SaveAndExit();

// Puts the text cursor back as start-up found it and ends the program.
[[noreturn]] void EndProgram(uint8_t exitCode);

// Text output at the cursor through DOS standard output; PrintLine ends the
// line with CR LF.
void PrintText(const CountedString& text);
void PrintLine(const CountedString& text);

#endif
