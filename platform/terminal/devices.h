// The model's host side on a real terminal: the monotonic clock, keys and the
// mouse decoded from the terminal's input (on the Linux console, the mouse
// from gpm), the bell for the speaker, the real keyboard's repeat for the
// typematic setting, the real pointer's speed for the mickey ratios, and the
// screen drawn whenever the program waits.
#ifndef TACTIMO_TERMINAL_DEVICES_H
#define TACTIMO_TERMINAL_DEVICES_H

#include <cstdint>
#include <vector>

#include "platform/host/cellmouse.h"
#include "platform/model/machine.h"
#include "platform/terminal/decoder.h"
#include "platform/terminal/keyrepeat.h"
#include "platform/terminal/pointer.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/tty.h"

namespace terminal {

class TerminalDevices : public model::Devices {
public:
    // After Tty::Enter(). The terminal description's key strings are read
    // at the first wait.
    TerminalDevices(Tty& tty, Screen& screen);

    uint64_t NowMicros() override;
    void WaitForEvent(model::Machine& machine, uint64_t deadline) override;
    void Speaker(bool on, uint16_t divisor) override;
    void Typematic(uint8_t delayCode, uint8_t rateCode) override;
    void MickeyRatio(uint16_t horizontal, uint16_t vertical) override;

    // Where the typematic setting went, for the closing line.
    const KeyRepeat& Repeat() const { return repeat_; }
    // Where the mickey ratios went, and whether the program gave any.
    const PointerSpeed& Pointer() const { return pointer_; }
    bool RatiosGiven() const { return ratiosGiven_; }

private:
    void ServiceTty(model::Machine& machine);
    // Too small for the PC's screen: asks the terminal to grow, once for each
    // size it is found at. An answer that leaves it smaller than before is
    // asked back to the size it had, once, and then nothing more is asked.
    // A window maximized or full-screen (as read at the first size too
    // small) is never asked.
    void AskToFit();
    // The terminal description's key strings to the decoder.
    void BindKeys();
    // The decoded events to the machine; false when there were none. While
    // the program is paused they are dropped, and Esc leaves (throws
    // host::LeftTooSmall).
    bool Deliver(model::Machine& machine, bool paused);
    void TakeMouse(model::Machine& machine, const MouseReport& report);

    Tty& tty_;
    Screen& screen_;
    KeyRepeat repeat_;
    PointerSpeed pointer_;
    bool ratiosGiven_ = false;       // the driver has been given mickey ratios
    bool pointerScaled_ = false;     // the real pointer moves at the ratios in force
    Decoder decoder_;
    bool keysBound_ = false;         // BindKeys has run
    int askedColumns_ = 0, askedRows_ = 0;   // the size AskToFit last asked at (0: fits)
    bool awaiting_ = false;          // no size has come since that request
    bool growing_;                   // requests to grow may still be sent
    bool windowLooked_ = false;      // the window's state has been read (TerminalWindowFilled)
    std::vector<InputEvent> events_;  // decoded, not yet delivered
    uint64_t start_;                 // the clock at power-on, in nanoseconds
    uint64_t lastByte_ = 0;          // when the last input byte came, in nanoseconds
    host::CellMouse cells_;          // the terminal's mouse reports as motion
    bool held_[2] = {false, false};  // left and right, as last reported
};

}  // namespace terminal

#endif
