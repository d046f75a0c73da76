// The application shell: the program's entry, the main menu and the exit.
#ifndef TACTIMO_SHELL_H
#define TACTIMO_SHELL_H

// The program's entry: the start-up sequence, then the main menu. Never returns.
[[noreturn]] void ProgramEntry();
[[noreturn]] void MainMenu();
void ErrorBeep();
[[noreturn]] void SaveAndExit();

// Line output at the cursor through DOS standard output, ended by CR LF.
void PrintLine(const struct CountedString& text);
void PrintText(const struct CountedString& text);

#endif
