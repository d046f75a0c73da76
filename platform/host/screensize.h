// The PC's text screen is 80x25, and the host's screen (a terminal, a console
// window) must be at least that big to show it. While it is smaller the
// program is paused: the front end shows TooSmallLines in its place and keeps
// every key from the program, since a key must not act on a screen nobody
// can see, except Esc, for which it throws LeftTooSmall. The host program
// then ends without the exit sequence, so nothing is saved and no control
// file is touched, prints NothingSavedLine and ends with TooSmallExitCode
// (options.h). Every front end keeps this rule with these texts.
#ifndef TACTIMO_HOST_SCREENSIZE_H
#define TACTIMO_HOST_SCREENSIZE_H

#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int ScreenColumns = 80, ScreenRows = 25;

// Esc as the BIOS gives it (scan code 01h, character 1Bh): the one key that
// acts while the screen is too small.
constexpr uint16_t EscKeystroke = 0x011B;

inline bool ScreenFits(int width, int height) { return width >= ScreenColumns && height >= ScreenRows; }

// Esc came while the host's screen was `Width` x `Height`, too small.
struct LeftTooSmall {
    int Width, Height;   // in characters and lines
};

// What the host's screen shows while it is `width` x `height`: the size
// needed, the size it is, and the two ways on; each line at most `width`
// characters (cut into more lines at blanks where it is narrower). `screen`
// is what the front end calls it (HelpWords::Screen, frontend.h).
// `keyAfter`: the screen learns of a new size only at the next key, which
// the lines then ask for.
std::vector<std::string> TooSmallLines(int width, int height, const std::string& screen, bool keyAfter = false);

// The closing line after Esc on a screen that was too small.
std::string NothingSavedLine(int width, int height, const std::string& screen);

}  // namespace host

#endif
