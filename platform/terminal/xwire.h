// The watcher's own connection to the X server (tactimo --apply --watch),
// kept open for as long as it runs, to hear of the keyboards and pointers
// that appear (XInput 2 hierarchy events) and to list the devices there are.
//
// It speaks the X protocol itself on the server's socket instead of going
// through Xlib, whose waits for the server have no deadline: here every wait
// is one ppoll with a deadline of AnswerMillis (errand.h) and the program's
// signals let in, so a server that stops answering is given up in time and
// a signal ends the wait at once. Only what the watcher needs is spoken:
// the connection set-up (with the MIT-MAGIC-COOKIE-1 entry of XAUTHORITY,
// or ~/.Xauthority, where there is one), QueryExtension, XIQueryVersion,
// XISelectEvents and XIQueryDevice; the devices are then set over short
// connections of their own (keyrepeat.h, pointer.h).
//
// Map: XDevice; XWire (Open, Descriptor, Take, List).
#ifndef TACTIMO_TERMINAL_XWIRE_H
#define TACTIMO_TERMINAL_XWIRE_H

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

// A device as XInput 2 names it.
struct XDevice {
    int Id;
    int Use;        // XIMasterPointer 1, XIMasterKeyboard 2, XISlavePointer 3, XISlaveKeyboard 4, XIFloatingSlave 5
    bool Enabled;
    bool Keyboard() const { return Use == 2 || Use == 4; }
    bool SlavePointer() const { return Use == 3; }
};

class XWire {
public:
    enum class Answer {
        Yes,
        Unreachable,   // nothing listens there, or it refused us
        NoXInput2,     // the server has no XInput 2.0
        Silent,        // no answer within AnswerMillis
        Gone,          // the server closed the connection
        Interrupted,   // a signal that ends the program came first
    };

    // `letIn` is the signal mask every wait lets in, `endPending` whether a
    // signal has asked the program to end (as errand.h's LetSignalsIn).
    XWire(const sigset_t* letIn, bool (*endPending)()) : letIn_(letIn), endPending_(endPending) {}
    ~XWire();
    XWire(const XWire&) = delete;
    XWire& operator=(const XWire&) = delete;

    // Connects to `display` (as DISPLAY names it: ":1", "unix:1.0",
    // "localhost:10.0") and asks for the hierarchy events of every device.
    Answer Open(const std::string& display);

    // The socket, readable when the server has sent something.
    int Descriptor() const { return fd_; }

    // Reads what the server has sent, without waiting: the devices that
    // appeared since (a master or slave added, a slave attached or
    // enabled), each once per event, in `appeared`. Yes, or Gone (also
    // for a message longer than any the server could mean).
    Answer Take(std::vector<XDevice>& appeared);

    // Every device there is now, asked and awaited with the deadline; the
    // devices that appeared meanwhile are kept for the next Take.
    Answer List(std::vector<XDevice>& devices);

private:
    bool Send(const std::string& request);
    // Waits for at least one more byte until `deadline` (monotonic ms).
    Answer Fill(int64_t deadline);
    // Takes whole messages from the buffer: events into pending_, the reply
    // to `sequence` (when not 0) into `reply`; true once that reply (or an
    // error for it) has come, `failed` telling which.
    bool Sort(uint16_t sequence, std::string* reply, bool* failed);
    Answer Await(uint16_t sequence, std::string& reply);

    const sigset_t* letIn_;
    bool (*endPending_)();
    int fd_ = -1;
    uint8_t xiOpcode_ = 0;        // XInputExtension's major opcode
    uint16_t sequence_ = 0;       // of the last request sent
    uint16_t erred_ = 0;          // the request the last error was for
    uint32_t root_ = 0;           // the first screen's root window
    std::string buffer_;          // bytes read and not yet sorted
    std::vector<XDevice> pending_;   // appeared, not yet taken
    bool gone_ = false;
};

}  // namespace terminal

#endif
