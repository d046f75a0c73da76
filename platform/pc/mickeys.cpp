// The mickey ratios as a pointer scale (see mickeys.h).
#include "platform/pc/mickeys.h"

namespace pc {

// Turns mickey ratios into real pointer scales and cell motion into mickeys; ratios 16 and 16 give
// scales 0.5 and 1.0.
bool MickeysToPointerScale(uint16_t horizontal, uint16_t vertical, PointerScale& scale) {
    if (horizontal > LargestMickeyRatio || vertical > LargestMickeyRatio) return false;
    scale.X = double(DefaultMickeysX) / (horizontal == 0 ? 1 : horizontal);
    scale.Y = double(DefaultMickeysY) / (vertical == 0 ? 1 : vertical);
    return true;
}

int32_t MickeysPerCell(bool pointerScaled, uint16_t ratio, uint16_t defaultRatio) {
    // MoveAxis applies the ratio later: 8 mickeys at ratio 16 move 4 units.
    if (!pointerScaled) return defaultRatio;
    return ratio == 0 ? 1 : ratio;
}

}  // namespace pc
