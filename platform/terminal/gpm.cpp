// Motion from gpm on ncurses' connection (see gpm.h).
//
// A gpm client's requests form a stack on its one connection: each open
// sends a new request on top, each close takes the top one off and sends the
// one below again. So a request pushed after ncurses' own, and taken off
// before ncurses closes, changes what the daemon sends without ncurses
// noticing; the events still arrive on the descriptor ncurses waits on.
#include "platform/terminal/gpm.h"

#include <dlfcn.h>

namespace terminal {

namespace {

// libgpm's request and event kinds.
struct GpmConnect {
    unsigned short EventMask;     // events sent to this client
    unsigned short DefaultMask;   // events also left to gpm's own handling (its pointer, selection)
    unsigned short MinModifiers, MaxModifiers;
    int Pid;                      // 0: the library fills it in
    int Console;                  // 0: whichever console is in front
};
constexpr unsigned short GpmMove = 1, GpmDrag = 2, GpmDown = 4, GpmUp = 8;

bool Pushed = false;

}  // namespace

void RequestGpmMotion(bool on) {
    if (on == Pushed) return;
    // RTLD_NOLOAD: the library only if ncurses has loaded it already.
    void* gpm = dlopen("libgpm.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!gpm) return;
    auto* fd = static_cast<int*>(dlsym(gpm, "gpm_fd"));
    auto open = reinterpret_cast<int (*)(GpmConnect*, int)>(dlsym(gpm, "Gpm_Open"));
    auto close = reinterpret_cast<int (*)()>(dlsym(gpm, "Gpm_Close"));
    // gpm_fd is the daemon's socket while connected; -1 without a daemon,
    // -2 when libgpm itself speaks xterm's mouse protocol.
    if (fd && open && close && *fd >= 0) {
        if (on) {
            // Everything for the program, nothing for gpm's own pointer: the
            // test screen draws the pointer itself.
            GpmConnect request{GpmMove | GpmDrag | GpmDown | GpmUp, 0, 0, 0xFFFF, 0, 0};
            Pushed = open(&request, 0) >= 0;
        } else {
            close();
            Pushed = false;
        }
    }
    dlclose(gpm);
}

}  // namespace terminal
