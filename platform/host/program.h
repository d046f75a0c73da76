// The host program: the command line, then --apply or the full-screen
// program on the model PC with the front end's screen, devices and disk,
// then the closing lines. Shared by every front end; each front end's main
// calls Main.
#ifndef TACTIMO_HOST_PROGRAM_H
#define TACTIMO_HOST_PROGRAM_H

#include <string>

namespace host {

// The whole run; returns the exit code (options.h, and the program's own).
int Main(int argc, char** argv);

// The program's standard output as a host terminal or file takes it, in
// UTF-8: lines end in LF, bytes above 7Fh become their code page 437 glyphs.
std::string ConsoleText(const std::string& bytes);

}  // namespace host

#endif
