// The mouse driver's mickey ratios (INT 33h function 0Fh: mickeys per 8
// driver units, horizontal and vertical) as the scale of a real pointer.
#ifndef TACTIMO_PC_MICKEYS_H
#define TACTIMO_PC_MICKEYS_H

#include <cstdint>

namespace pc {

// The driver's own ratios after a reset are the speed the user already had,
// so a real pointer's scale on each axis is that default over the ratio: a
// larger ratio means more mickeys for the same way, a slower pointer.
constexpr uint16_t DefaultMickeysX = 8, DefaultMickeysY = 16;
// The largest ratio a real pointer is given. The test screen steps 0-255;
// anything above can only come from a hand-made control file (H-01V300.MSS
// arrives as 65535 and 300) and leaves the real pointer as it is, so a bad
// file can never leave the user with a pointer that does not move.
constexpr uint16_t LargestMickeyRatio = 255;

struct PointerScale {
    double X, Y;   // real pointer motion per device motion
};

// The scale for the ratios as the driver takes them (CX and DX as words), or
// false (and nothing written) when either is above LargestMickeyRatio. A
// ratio of 0 counts as 1, as the model's driver moves with it.
bool MickeysToPointerScale(uint16_t horizontal, uint16_t vertical, PointerScale& scale);

// Motion of a host mouse that reports cells, as mickeys on one axis. Where
// the real pointer is scaled by the ratios, it already moves at their speed,
// so a cell is the ratio in force (0 moves as 1) and the driver's division
// puts the drawn pointer a cell on, under the real one. Elsewhere a cell is
// the default ratio (8 across, 16 down), so the default follows the mouse
// cell for cell and other ratios are felt inside the program's screen.
int32_t MickeysPerCell(bool pointerScaled, uint16_t ratio, uint16_t defaultRatio);

}  // namespace pc

#endif
