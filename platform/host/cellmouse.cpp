// A host mouse in cells (see cellmouse.h).
#include "platform/host/cellmouse.h"

#include <algorithm>

#include "platform/host/screensize.h"
#include "platform/pc/mickeys.h"

namespace host {

void CellMouse::MoveTo(model::Machine& machine, int column, int row, bool pointerScaled) {
    // On the PC's screen before anything is computed from it: a report from
    // beyond it (a bigger screen, or a garbled number) is at its edge.
    column = std::clamp(column, 0, ScreenColumns - 1);
    row = std::clamp(row, 0, ScreenRows - 1);
    const model::MouseDriver& mouse = machine.Mouse;
    if (!known_) {
        // The first report: the pointer jumps to where the mouse is, as far as
        // the driver's ratios carry it.
        row_ = mouse.Y / 8;
        column_ = mouse.X / 8;
        known_ = true;
    }
    int across = column - column_, down = row - row_;
    if (across == 0 && down == 0) return;
    machine.MoveMouse(across * pc::MickeysPerCell(pointerScaled, mouse.RatioX, pc::DefaultMickeysX),
                      down * pc::MickeysPerCell(pointerScaled, mouse.RatioY, pc::DefaultMickeysY));
    column_ = column;
    row_ = row;
}

}  // namespace host
