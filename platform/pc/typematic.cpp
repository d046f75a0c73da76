// The AT typematic table (see typematic.h).
#include "platform/pc/typematic.h"

#include <cstdio>

namespace pc {

// Holds the delay and rate tables and turns BIOS codes into milliseconds, whole rates or text. The
// codes index the tables directly, so the order of the entries must not change.
const uint16_t TypematicDelayMillis[4] = {250, 500, 750, 1000};

const TypematicRate TypematicRates[32] = {
    {33333, 3000},  {37500, 2670},  {41667, 2400},  {45833, 2180},
    {50000, 2000},  {54167, 1850},  {58333, 1710},  {62500, 1600},
    {66667, 1500},  {75000, 1330},  {83333, 1200},  {91667, 1090},
    {100000, 1000}, {108333, 920},  {116667, 860},  {125000, 800},
    {133333, 750},  {150000, 670},  {166667, 600},  {183333, 550},
    {200000, 500},  {216667, 460},  {233333, 430},  {250000, 400},
    {266667, 375},  {300000, 330},  {333333, 300},  {366667, 270},
    {400000, 250},  {433333, 230},  {466667, 210},  {500000, 200},
};

uint16_t TypematicWholeRate(uint8_t rateCode) {
    if (rateCode > 31) return 0;
    uint32_t period = TypematicRates[rateCode].PeriodMicros;
    // Adding half the period rounds to nearest: for 400000, 1200000 / 400000 gives 3.
    return uint16_t((1000000u + period / 2) / period);
}

// Only the low five bits of the code count, so 32 prints as code 0 does.
std::string RepeatsPerSecond(uint8_t rateCode) {
    // The table's figure: one decimal, or two where it has them (3.75).
    unsigned centi = pc::TypematicRates[rateCode & 31].CentiPerSecond;
    char text[32];
    // 550 leaves no remainder and prints 5.5; 375 leaves 5 and prints 3.75.
    if (centi % 10 == 0)
        std::snprintf(text, sizeof text, "%u.%u repeats/s", centi / 100, centi / 10 % 10);
    else
        std::snprintf(text, sizeof text, "%u.%02u repeats/s", centi / 100, centi % 100);
    return text;
}

bool TypematicToTiming(uint8_t delayCode, uint8_t rateCode, TypematicTiming& timing) {
    if (delayCode > 3 || rateCode > 31) return false;
    timing.DelayMillis = TypematicDelayMillis[delayCode];
    // 33333 + 500 divided by 1000 gives 33 ms.
    timing.IntervalMillis = (TypematicRates[rateCode].PeriodMicros + 500) / 1000;
    return true;
}

}  // namespace pc
