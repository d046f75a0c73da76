// The model's mouse driver behind INT 33h: its state, the pointer device's
// events on their way to it, and what mouse_driver.cpp provides to the rest
// of the machine.
#ifndef TACTIMO_MODEL_MOUSE_DRIVER_H
#define TACTIMO_MODEL_MOUSE_DRIVER_H

#include <cstdint>

namespace model {

class Machine;

// The mouse driver's state (INT 33h), driven by mouse_driver.cpp.
struct MouseDriver {
    bool Installed = false;      // vector 33h non-null
    bool ResetAnswers = true;    // false: the reset answers AX = 0
    uint16_t Buttons = 3;        // BX of the reset
    int16_t Visibility = -1;     // the driver's show counter; shown when 0
    int32_t X = 0, Y = 0;        // pointer in driver units
    int32_t RemainderX = 0, RemainderY = 0;   // mickeys not yet turned into units
    uint16_t RatioX = 8, RatioY = 16;         // mickeys per 8 units
    int16_t MinX = 0, MaxX = 639, MinY = 0, MaxY = 199;
    uint16_t Releases[2] = {0, 0};            // per button since the last report
    int16_t ReleaseX[2] = {0, 0}, ReleaseY[2] = {0, 0};   // where each was last released
    bool Held[2] = {false, false};
};

// A pointer-device event on its way to the driver.
struct MouseEvent {
    enum Kind { Move, Press, Release } What;
    int32_t A, B;   // Move: mickeys across and down; Press, Release: button in A
};

// A pointer-device event reaching the driver (called from Machine::Deliver).
void MouseDriverEvent(Machine& machine, const MouseEvent& event);

}  // namespace model

#endif
