// The AT keyboard's typematic codes in real units: how long a held key waits
// before it repeats, and how fast it repeats then. The BIOS (INT 16h
// AX=0305h) takes a delay code 0-3 and a rate code 0-31; every host device
// that has to make a real keyboard follow those codes reads this one table.
// Beside it, the mouse driver's mickey ratios (INT 33h function 0Fh) as the
// scale of a real pointer.
//
// Map: delay table - rate table - TypematicToTiming - mickey ratios.
#ifndef TACTIMO_MODEL_TYPEMATIC_H
#define TACTIMO_MODEL_TYPEMATIC_H

#include <cstdint>

namespace model {

// Delay before the first repeat, per delay code: 250 ms steps from 250 ms.
extern const uint16_t TypematicDelayMillis[4];

// One rate code. The keyboard's repeat period is
// (8 + bits 0-2) * 2^(bits 3-4) / 240 seconds; PeriodMicros holds it to the
// nearest microsecond. The reference charts print the rate in characters a
// second rounded to one place (3.75 to two); CentiPerSecond keeps that figure
// times 100 so that what the user reads elsewhere can be matched here.
struct TypematicRate {
    uint32_t PeriodMicros;
    uint16_t CentiPerSecond;
};
extern const TypematicRate TypematicRates[32];

// Real units for a BIOS code pair, or false (and nothing written) when either
// code is out of range.
struct TypematicTiming {
    uint32_t DelayMillis;
    uint32_t IntervalMillis;   // repeat period rounded to the millisecond
};
bool TypematicToTiming(uint8_t delayCode, uint8_t rateCode, TypematicTiming& timing);

// ---- Mickey ratios: mickeys per 8 driver units, horizontal and vertical.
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

}  // namespace model

#endif
