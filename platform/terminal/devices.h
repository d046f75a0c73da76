// The model's host side on a real terminal: the monotonic clock, keys and the
// mouse from ncurses, the bell for the speaker, the real keyboard's repeat
// for the typematic setting, and the screen drawn whenever the program waits.
#ifndef TACTIMO_TERMINAL_DEVICES_H
#define TACTIMO_TERMINAL_DEVICES_H

#include <cstdint>

#include "platform/model/machine.h"
#include "platform/terminal/display.h"
#include "platform/terminal/keyrepeat.h"
#include "platform/terminal/session.h"

namespace terminal {

class TerminalDevices : public model::Devices {
public:
    TerminalDevices(Session& session, Display& display);

    uint64_t NowMicros() override;
    void WaitForEvent(model::Machine& machine, uint64_t deadline) override;
    void Speaker(bool on, uint16_t divisor) override;
    void Typematic(uint8_t delayCode, uint8_t rateCode) override;

    // Where the typematic setting went, for the closing line.
    const KeyRepeat& Repeat() const { return repeat_; }

private:
    void ServiceSession(model::Machine& machine);
    // One item of input: a character (`function` false) or a key code.
    void Take(model::Machine& machine, bool function, int code);
    void TakeMouse(model::Machine& machine);
    // After Esc: the rest of an escape sequence, or the key typed with Alt.
    void TakeEscape(model::Machine& machine);

    Session& session_;
    Display& display_;
    KeyRepeat repeat_;
    uint64_t start_;                 // the clock at power-on, in microseconds
    bool pointerKnown_ = false;      // the terminal has reported the mouse once
    int pointerRow_ = 0, pointerColumn_ = 0;   // where it last reported it
    bool held_[2] = {false, false};  // left and right, as last reported
};

}  // namespace terminal

#endif
