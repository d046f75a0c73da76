// The AT keyboard's typematic codes in real units: how long a held key waits
// before it repeats, and how fast it repeats then. The BIOS (INT 16h
// AX=0305h) takes a delay code 0-3 and a rate code 0-31; every host device
// that has to make a real keyboard follow those codes reads this one table.
//
// Map: delay table - rate table - TypematicWholeRate - RepeatsPerSecond -
// TypematicToTiming.
#ifndef TACTIMO_PC_TYPEMATIC_H
#define TACTIMO_PC_TYPEMATIC_H

#include <cstdint>
#include <string>

namespace pc {

// Delay before the first repeat, per delay code: 250 ms steps from 250 ms.
extern const uint16_t TypematicDelayMillis[4];

// One rate code. The keyboard's repeat period is
// (8 + bits 0-2) * 2^(bits 3-4) / 240 seconds; PeriodMicros holds it to the
// nearest microsecond. CentiPerSecond is the rate in repeats a second times
// 100, rounded to one decimal place (3.75 keeps two): the figure --apply's
// report prints.
struct TypematicRate {
    uint32_t PeriodMicros;
    uint16_t CentiPerSecond;
};
extern const TypematicRate TypematicRates[32];

// The whole number of repeats a second nearest a rate code's rate (a half
// goes up: 2.5 gives 3), for a keyboard that takes only whole rates. Codes
// above 31: 0.
uint16_t TypematicWholeRate(uint8_t rateCode);

// A rate code's rate as the table holds it, for people: "30.0 repeats/s",
// "5.5 repeats/s", "3.75 repeats/s".
std::string RepeatsPerSecond(uint8_t rateCode);

// Real units for a BIOS code pair, or false (and nothing written) when either
// code is out of range.
struct TypematicTiming {
    uint32_t DelayMillis;
    uint32_t IntervalMillis;   // repeat period rounded to the millisecond
};
bool TypematicToTiming(uint8_t delayCode, uint8_t rateCode, TypematicTiming& timing);

}  // namespace pc

#endif
