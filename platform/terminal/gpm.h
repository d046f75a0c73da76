// The Linux console's mouse, as ncurses takes it from gpm (TERM=linux): ncurses
// asks the gpm daemon only for presses and releases and leaves motion to
// gpm's own pointer on the console, so the test screen would see the mouse
// move only at a click. This asks gpm for motion and drags too, on the
// connection ncurses opened; ncurses reads and reports them as it reads the
// presses. Where ncurses has no gpm connection it does nothing.
//
// libgpm is never loaded here: only the copy ncurses loaded is used.
#ifndef TACTIMO_TERMINAL_GPM_H
#define TACTIMO_TERMINAL_GPM_H

namespace terminal {

// On: motion from gpm on top of ncurses' request (once; repeated calls do
// nothing). Off: ncurses' own request back, before ncurses leaves
// full-screen mode and closes its connection.
void RequestGpmMotion(bool on);

}  // namespace terminal

#endif
