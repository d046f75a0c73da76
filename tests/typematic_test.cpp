// The typematic table against the keyboard's own formula: every rate code and
// every delay code, and the conversion the host devices use.
#include "platform/pc/typematic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pc::TypematicDelayMillis;
using pc::TypematicRates;
using pc::TypematicTiming;
using pc::TypematicToTiming;

// (8 + A) * 2^B / 240 s with A = bits 0-2 and B = bits 3-4, in exact
// integer microseconds rounded to the nearest.
uint32_t FormulaMicros(unsigned code) {
    uint64_t scaled = uint64_t(8 + (code & 7)) << ((code >> 3) & 3);
    return uint32_t((scaled * 1000000 + 120) / 240);
}

TEST(TypematicTable, EveryRateCodeFollowsThePeriodFormula) {
    for (unsigned code = 0; code < 32; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(TypematicRates[code].PeriodMicros, FormulaMicros(code));
        // The printed rate is the reciprocal rounded to its last digit: one
        // place, two for 3.75.
        double exact = 1e6 / FormulaMicros(code);
        double printed = TypematicRates[code].CentiPerSecond / 100.0;
        double halfDigit = (TypematicRates[code].CentiPerSecond % 10) ? 0.005 : 0.05;
        EXPECT_LE(std::fabs(printed - exact), halfDigit + 1e-9) << printed << " vs " << exact;
    }
    EXPECT_EQ(TypematicRates[0].CentiPerSecond, 3000);
    EXPECT_EQ(TypematicRates[24].CentiPerSecond, 375);
    EXPECT_EQ(TypematicRates[31].CentiPerSecond, 200);
}

// The whole rate is the formula's rate rounded to the nearest integer, a half
// (code 28: 2.5 a second) up; a code out of range has none.
TEST(TypematicTable, WholeRatesAreTheNearestIntegers) {
    for (unsigned code = 0; code < 32; ++code) {
        SCOPED_TRACE(code);
        double exact = 240.0 / double((8 + (code & 7)) << ((code >> 3) & 3));
        EXPECT_EQ(pc::TypematicWholeRate(uint8_t(code)), unsigned(std::floor(exact + 0.5))) << exact;
    }
    EXPECT_EQ(pc::TypematicWholeRate(19), 5u);   // 5.45
    EXPECT_EQ(pc::TypematicWholeRate(28), 3u);   // 2.5
    EXPECT_EQ(pc::TypematicWholeRate(32), 0u);
}

TEST(TypematicTable, DelayCodesStepByAQuarterSecond) {
    for (unsigned code = 0; code < 4; ++code)
        EXPECT_EQ(TypematicDelayMillis[code], 250 * (code + 1)) << code;
}

TEST(TypematicTable, CodePairsBecomeMillisecondsOrNothing) {
    struct Case { uint8_t Delay, Rate; bool Valid; uint32_t DelayMs, IntervalMs; };
    const Case cases[] = {
        {0, 0, true, 250, 33},      // fastest: 30 a second
        {1, 20, true, 500, 200},    // the program's default, delay 1 and level 10
        {2, 19, true, 750, 183},    // 183.3 ms rounds down
        {0, 2, true, 250, 42},      // 41.67 ms rounds up
        {3, 31, true, 1000, 500},   // slowest
        {4, 0, false, 0, 0},
        {0, 32, false, 0, 0},
        {255, 255, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Delay) << "," << int(c.Rate));
        TypematicTiming timing{12345, 6789};
        ASSERT_EQ(TypematicToTiming(c.Delay, c.Rate, timing), c.Valid);
        if (c.Valid) {
            EXPECT_EQ(timing.DelayMillis, c.DelayMs);
            EXPECT_EQ(timing.IntervalMillis, c.IntervalMs);
        } else {
            EXPECT_EQ(timing.DelayMillis, 12345u);
            EXPECT_EQ(timing.IntervalMillis, 6789u);
        }
    }
}

}  // namespace
