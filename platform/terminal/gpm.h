// The Linux console's mouse, from the gpm daemon. On the console the program
// reads the terminal's bytes itself, and the console sends no mouse motion of
// its own, so the program asks gpm for every event (motion, drags, presses
// and releases) on a connection of its own, and turns each into the mouse
// report the terminal's decoder would give (decoder.h): the devices take
// them alike.
//
// While connected, gpm leaves the events to the program and draws no pointer
// of its own on the console; once the connection is closed (leaving full
// screen, a stop) gpm's own pointer is back. gpm's speed is the daemon's own
// option: nothing here changes it.
//
// libgpm is loaded at run time, so the program starts and runs without it.
//
// Map: ConsoleMouseReports (one event as reports); ReadGpmEvents (the
// connection's records as reports); ConsoleMouse (Open, Close, Descriptor,
// Read).
#ifndef TACTIMO_TERMINAL_GPM_H
#define TACTIMO_TERMINAL_GPM_H

#include <string>
#include <vector>

#include "platform/terminal/decoder.h"

namespace terminal {

// libgpm's event kinds and buttons, as it numbers them.
namespace gpm {
constexpr int Move = 1, Drag = 2, Down = 4, Up = 8;
constexpr int Left = 4, Middle = 2, Right = 1;
}  // namespace gpm

// One gpm event (its kind bits, its buttons, its cell from 1) as mouse
// reports, appended to `events`: motion first, where the mouse now is, then
// a press for each button of a Down event or a release for each of an Up.
// The cell is cut to the PC's 80x25 screen before anything is computed from
// it.
void ConsoleMouseReports(int type, int buttons, int x, int y, std::vector<InputEvent>& events);

// What gpm has sent on libgpm's connection, which is readable, as mouse
// reports appended to `events`; false when the daemon has gone away (or
// there is no connection).
bool ReadGpmEvents(std::vector<InputEvent>& events);

class ConsoleMouse {
public:
    ConsoleMouse() = default;
    ConsoleMouse(const ConsoleMouse&) = delete;
    ConsoleMouse& operator=(const ConsoleMouse&) = delete;
    ~ConsoleMouse() { Close(); }

    // Connects when the controlling terminal is a virtual console (and TERM
    // names no xterm), libgpm loads and the daemon answers; true when
    // connected. Nothing reaches the screen either way.
    bool Open(const std::string& term);
    // gpm takes the mouse back. Nothing when not connected.
    void Close();
    bool Connected() const { return fd_ >= 0; }
    // The connection, for the wait; -1 when there is none.
    int Descriptor() const { return fd_; }
    // What gpm has sent (the descriptor was readable), as mouse reports
    // appended to `events`. A daemon that has gone away closes the
    // connection.
    void Read(std::vector<InputEvent>& events);

private:
    int fd_ = -1;
};

}  // namespace terminal

#endif
