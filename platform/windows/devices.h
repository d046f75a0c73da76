// The model's host side in the Windows console: the performance counter as
// the clock, the console's key and mouse events, a beep for the speaker,
// Windows' keyboard repeat for the typematic setting and its pointer speed
// for the mickey ratios, and the screen written whenever the program waits.
#ifndef TACTIMO_WINDOWS_DEVICES_H
#define TACTIMO_WINDOWS_DEVICES_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/host/cellmouse.h"
#include "platform/model/machine.h"
#include "platform/windows/console.h"
#include "platform/windows/screen.h"
#include "platform/windows/settings.h"

namespace windows {

class ConsoleDevices : public model::Devices {
public:
    // After Console::Enter().
    ConsoleDevices(Console& console, Screen& screen);
    ~ConsoleDevices() override;

    uint64_t NowMicros() override;
    void WaitForEvent(model::Machine& machine, uint64_t deadline) override;
    void Speaker(bool on, uint16_t divisor) override;
    void Typematic(uint8_t delayCode, uint8_t rateCode) override;
    void MickeyRatio(uint16_t horizontal, uint16_t vertical) override;

    const KeyRepeat& Repeat() const { return repeat_; }

private:
    // The records to the machine; false when none was for it. While the
    // program is paused (`tooSmall`: the window's size) they are dropped,
    // and Esc throws host::LeftTooSmall.
    bool Deliver(model::Machine& machine, const COORD* tooSmall);
    void TakeMouse(model::Machine& machine, const MOUSE_EVENT_RECORD& event);

    Console& console_;
    Screen& screen_;
    KeyRepeat repeat_;
    PointerSpeed pointer_;
    bool pointerScaled_ = false;     // Windows' pointer moves at the ratios' speed
    HANDLE timer_ = nullptr;         // the tick deadline's
    int64_t frequency_ = 1;          // of the performance counter, per second
    int64_t start_ = 0;              // the counter at power-on
    std::vector<INPUT_RECORD> records_;
    host::CellMouse cells_;          // the console's mouse events as motion
    bool held_[2] = {false, false};  // left and right, as last reported
};

}  // namespace windows

#endif
