// The terminal session: finding and checking the terminal, full-screen mode
// with ncurses, and giving the terminal back exactly as it was found on every
// way out (normal end, the termination signals, job control, a crash).
#ifndef TACTIMO_TERMINAL_SESSION_H
#define TACTIMO_TERMINAL_SESSION_H

#include <csignal>
#include <cstdio>
#include <string>

struct screen;   // ncurses' SCREEN

namespace terminal {

// A termination signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) arrived: the run
// unwinds to main, which restores the terminal and dies of the same signal.
struct Interrupted {
    int Signal;
};

class Session {
public:
    // Finds the terminal (standard input and output, or /dev/tty when either
    // is redirected) and checks that TERM names a terminal that can address
    // the cursor. On failure `error` says why and nothing has been written.
    bool Open(std::string& error);
    // Full-screen mode: ncurses started, keypad and mouse reporting on.
    void Enter();
    // Back to the normal screen with the tty modes as they were found.
    void Leave();
    bool MouseReporting() const { return mouse_; }
    // The terminal has gone away (hung up, or its other end closed): input
    // reads end at once with nothing, and will for ever.
    bool HungUp() const;

    // Called by the main loop whenever it may act on signals: throws
    // Interrupted for a termination signal, stops the process for SIGTSTP
    // and comes back redrawn. Returns true when the screen must be redrawn
    // in full (after a stop, a continue or a resize).
    bool Service();
    // After the full redraw that Service() asked for: asks for mouse motion
    // again (ncurses' first refresh after a stop replaced that request).
    void Redrawn();

private:
    void LeaveFullScreen();
    void RequestAnyMotion(bool on);

    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
    int fd_ = -1;                 // the terminal's file descriptor (for output)
    std::string term_;
    ::screen* screen_ = nullptr;  // ncurses' screen, made by Open
    bool active_ = false;         // in full-screen mode
    bool mouse_ = false;          // the terminal reports mouse events
};

}  // namespace terminal

#endif
