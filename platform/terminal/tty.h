// The terminal the program runs on: finding and checking it, full-screen
// mode (ncurses for the output, the terminal's input bytes read here), the
// one wait for input and signals, and giving the terminal back exactly as it
// was found on every way out (normal end, every signal that ends the
// process, job control, a crash).
#ifndef TACTIMO_TERMINAL_TTY_H
#define TACTIMO_TERMINAL_TTY_H

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/host/frontend.h"
#include "platform/terminal/gpm.h"

struct screen;   // ncurses' SCREEN

namespace terminal {

// A string of the terminal description ncurses has loaded, or null where
// the description has none.
const char* Capability(const char* name);

// A signal that ends the process arrived (or the terminal went away, taken
// as SIGHUP): the run unwinds to the host program, which restores the
// terminal and dies of the same signal.
using host::Interrupted;

class Tty {
public:
    // Finds the terminal (standard input and output, or /dev/tty when either
    // is redirected) and checks that TERM names a terminal that can address
    // the cursor. On failure `error` says why and nothing has been written.
    // On success the signals are caught, and held back except in Wait().
    bool Open(std::string& error);
    // Full-screen mode: ncurses started for the output, flow control off,
    // keypad transmit mode and mouse reporting on, and on the Linux console
    // the mouse taken from gpm.
    void Enter();
    // Back to the normal screen with the tty modes and the signals as they
    // were found. A signal that came meanwhile takes effect here.
    void Leave();
    bool MouseReporting() const { return mouse_ || console_.Connected(); }
    // The descriptor ncurses writes the screen to.
    int Descriptor() const { return fd_; }
    // The mouse reports come in SGR form (else X10).
    bool SgrMouse() const { return sgr_; }
    // The terminal is this process's controlling terminal. Where it is not
    // (setsid), its Ctrl-C and resizes signal someone else or nobody: then
    // the interrupt character read is taken as SIGINT, and the size is
    // looked up again after every input.
    bool Controlling() const { return controlling_; }
    // Asks the terminal to make its text area `height` lines by `width` characters (the
    // window operation CSI 8 ; rows ; columns t). A terminal that grants it
    // resizes, which arrives as SIGWINCH; others ignore it.
    void AskForSize(int height, int width);

    // What a wait found.
    struct Ready {
        bool Input = false;          // the terminal's bytes, for Read()
        bool ConsoleMouse = false;   // gpm's events, for ReadConsoleMouse()
    };
    // Waits until the terminal has input, the console mouse has events, a
    // signal arrives or `timeout` (null: none) has passed, whichever is
    // first. The signals are let in only here, so one arriving just before
    // the wait still ends it at once. Throws Interrupted when the terminal
    // has gone away.
    Ready Wait(const struct timespec* timeout);
    // What the terminal has sent (never waits: the tty is set to return at
    // once). Throws Interrupted when the terminal has gone away.
    size_t Read(char* buffer, size_t size);
    // What the console mouse has sent, as mouse reports (see gpm.h).
    void ReadConsoleMouse(std::vector<InputEvent>& events) { console_.Read(events); }

    // Called by the main loop whenever it may act on signals: throws
    // Interrupted for a signal that ends the process, stops the process for
    // SIGTSTP and comes back redrawn. Returns true when the screen must be
    // redrawn in full (after a stop, a continue or a resize).
    bool Service();
    // After the full redraw that Service() asked for: keypad mode and mouse
    // reporting again (the shell may have changed them while stopped).
    void Redrawn();

    // Dies of `signal` with its default action; the terminal must already
    // have been left.
    [[noreturn]] static void DieOf(int signal);

private:
    void LeaveFullScreen();
    void InputModes();

    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
    int fd_ = -1;                 // the terminal's file descriptor (for output)
    int in_ = -1;                 // and for input
    std::string term_;
    ::screen* screen_ = nullptr;  // ncurses' screen, made by Open
    bool active_ = false;         // in full-screen mode
    bool mouse_ = false;          // the terminal reports mouse events
    bool sgr_ = false;            // in SGR form
    bool controlling_ = true;     // see Controlling()
    int interrupt_ = -1;          // the interrupt character where it is not (-1: none)
    bool lookUpSize_ = false;     // input came there: the size may have changed unannounced
    ConsoleMouse console_;        // the Linux console's mouse, while in full-screen mode
    sigset_t found_;              // the signal mask the process started with
    sigset_t waiting_;            // the mask inside Wait(): our signals let in
};

}  // namespace terminal

#endif
