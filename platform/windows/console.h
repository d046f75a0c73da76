// The Windows console the program runs in: finding it (CONIN$ and CONOUT$,
// so redirected standard streams do not matter), full-screen mode on a
// screen buffer of the program's own, the one wait for input, the tick
// deadline and Ctrl+C, and giving the console back as it was found on every
// way out (normal end, Ctrl+C, Ctrl+Break, the window closed, a crash).
//
// Ctrl+C, Ctrl+Break and closing the window come through the console's
// control handler, on a thread of the system's: the handler notes the event
// and wakes the wait, and the main thread unwinds (host::Interrupted) to
// the host program, which gives the console back, prints the closing lines
// and ends the process as the console's default handler would
// (STATUS_CONTROL_C_EXIT). For a closed window the handler holds the system
// off meanwhile (it ends the process once the handler returns), a few
// seconds at most.
#ifndef TACTIMO_WINDOWS_CONSOLE_H
#define TACTIMO_WINDOWS_CONSOLE_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/frontend.h"

namespace windows {

class Console {
public:
    ~Console();
    // Opens the console's input and active screen buffer. False with
    // `error` saying why (no console: started detached, or from a service);
    // nothing has changed then.
    bool Open(std::string& error);
    // Full-screen mode: the control handler installed, input as events
    // (keys, mouse, resizes; Ctrl+C still a control event; no quick edit),
    // a screen buffer of the program's own, the size of the window, active.
    void Enter();
    // The caller's buffer active again, the input mode as found, the
    // control handler gone. Safe to call twice.
    void Leave();

    HANDLE Input() const { return input_; }
    HANDLE Buffer() const { return buffer_; }
    // The visible part of the program's buffer, in cells.
    COORD WindowSize() const;
    // After a resize: the buffer made the window's size again (no
    // scrolling), its top left in view.
    void Fit();

    // Waits until input is waiting, `timer` (null: none) is signalled, or a
    // control event came. Throws host::Interrupted for a control event.
    void Wait(HANDLE timer);
    // Throws host::Interrupted when a control event came.
    static void CheckInterrupt();
    // Every input record waiting (never waits).
    void Read(std::vector<INPUT_RECORD>& records);

    // Ends the process as the control event `signal` (SIGINT, SIGBREAK,
    // SIGTERM) would have: with STATUS_CONTROL_C_EXIT.
    [[noreturn]] static void DieOf(int signal);

private:
    HANDLE input_ = INVALID_HANDLE_VALUE;    // CONIN$
    HANDLE caller_ = INVALID_HANDLE_VALUE;   // CONOUT$: the buffer active when found
    HANDLE buffer_ = INVALID_HANDLE_VALUE;   // the program's own
    DWORD inputMode_ = 0;                    // as found
    bool active_ = false;                    // in full-screen mode
};

}  // namespace windows

#endif
