// The model's mouse driver behind INT 33h: what mouse_driver.cpp provides to
// the rest of the machine.
#ifndef TACTIMO_MODEL_MOUSE_DRIVER_H
#define TACTIMO_MODEL_MOUSE_DRIVER_H

#include <cstdint>

#include "platform/model/machine.h"

namespace model {

// A pointer-device event reaching the driver (called from Machine::Deliver).
void MouseDriverEvent(Machine& machine, const MouseEvent& event);

}  // namespace model

#endif
