// A host mouse that reports the cell it is over (a terminal's, a console's)
// as motion for the PC's mouse driver: the cell's change since the last
// report in mickeys, so the driver moves its pointer with its own ratios.
#ifndef TACTIMO_HOST_CELLMOUSE_H
#define TACTIMO_HOST_CELLMOUSE_H

#include "platform/model/machine.h"

namespace host {

class CellMouse {
public:
    // The mouse is over cell (`column`, `row`) of the host's screen, from 0;
    // a cell beyond the PC's screen counts as its edge. `pointerScaled`: the
    // real pointer moves at the ratios in force (pc::MickeysPerCell).
    void MoveTo(model::Machine& machine, int column, int row, bool pointerScaled);

private:
    bool known_ = false;          // the host has reported the mouse once
    int row_ = 0, column_ = 0;    // where it last reported it
};

}  // namespace host

#endif
