// Windows' keyboard speed and pointer speed values: the mapping from the
// BIOS rate codes and the mickey ratios, and the settings as Windows reads
// them back. The tests put Windows' settings back as they found them.
#include "platform/windows/settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/pc/typematic.h"

namespace {

using windows::KeyboardSpeedFor;
using windows::NominalCentiPerSecond;
using windows::PointerSpeedFor;

TEST(KeyboardSpeed, NominalRatesRunEvenlyFromTwoAndAHalfToThirty) {
    EXPECT_EQ(NominalCentiPerSecond(0), 250u);
    EXPECT_EQ(NominalCentiPerSecond(31), 3000u);
    EXPECT_EQ(NominalCentiPerSecond(15), 1581u);   // 2.5 + 27.5 * 15 / 31
}

// Every rate code gets the speed whose nominal rate is nearest its own, and
// faster codes never get slower speeds.
TEST(KeyboardSpeed, EachRateCodeTakesTheNearestNominalRate) {
    for (unsigned code = 0; code < 32; ++code) {
        SCOPED_TRACE(code);
        unsigned speed = KeyboardSpeedFor(uint8_t(code));
        ASSERT_LE(speed, 31u);
        double rate = pc::TypematicRates[code].CentiPerSecond / 100.0;
        double distance = std::fabs(2.5 + 27.5 * speed / 31 - rate);
        for (unsigned other = 0; other < 32; ++other) EXPECT_LE(distance, std::fabs(2.5 + 27.5 * other / 31 - rate) + 1e-9);
        if (code > 0) EXPECT_LE(speed, KeyboardSpeedFor(uint8_t(code - 1)));
    }
    EXPECT_EQ(KeyboardSpeedFor(0), 31u);    // 30 a second
    EXPECT_EQ(KeyboardSpeedFor(20), 3u);    // 5 a second: level 10, the program's default
    EXPECT_EQ(KeyboardSpeedFor(31), 0u);    // 2 a second: below Windows' slowest
    EXPECT_EQ(KeyboardSpeedFor(200), 0u);   // out of range: as 31
}

TEST(PointerSpeed, OneSpeedNearestTheTwoScalesTogether) {
    struct Case {
        double X, Y;
        unsigned Speed;
    } cases[] = {
        {1, 1, 10},        // the defaults 8 and 16: one to one
        {2, 2, 14},        // 64/32
        {0.5, 0.5, 6},     // 16/32
        {0.5, 1, 8},       // the mean 0.71: 0.75 is nearer than 0.625
        {8, 8, 20},        // ratio 0 on both: beyond the fastest, the fastest
        {8.0 / 255, 16.0 / 255, 2},   // the slowest ratios: 0.045, nearer 1/16 than 1/32
        {1.0 / 32, 1.0 / 32, 1},
        {1.0 / 16, 1.0 / 16, 2},
        {3.5, 3.5, 20},
        {1.25, 1.25, 11},
        {3.25, 3.25, 19},  // 104/32
        {3.15, 3.15, 19},  // nearer 104/32 than 96/32
        {3.0, 3.0, 18},    // 96/32
        // Halfway between 12/32 and 16/32 (as the logarithm goes): the slower.
        {std::sqrt(12.0 * 16) / 32, std::sqrt(12.0 * 16) / 32, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(PointerSpeedFor(c.X, c.Y), c.Speed) << c.X << " x " << c.Y;
}

// The Windows manual's table of speed levels and Windows speeds is the
// mapping's: every level 2 to 30 once, with its rate and its speed.
TEST(KeyboardSpeed, WindowsManualsTableIsTheMapping) {
    std::ifstream text(TACTIMO_SOURCE_DIR "/doc/tactimo-windows.txt");
    ASSERT_TRUE(text) << "no doc/tactimo-windows.txt";
    std::string line;
    while (std::getline(text, line) && line.find("level  rate/s  speed") == std::string::npos) {}
    std::map<int, unsigned> speeds;
    while (std::getline(text, line) && !line.empty()) {
        std::istringstream cells(line);
        int level;
        std::string rate;
        unsigned speed;
        while (cells >> level >> rate >> speed) {
            SCOPED_TRACE(level);
            EXPECT_EQ(speeds.count(level), 0u);
            speeds[level] = speed;
            std::string expected = pc::RepeatsPerSecond(uint8_t(30 - level));
            EXPECT_EQ(rate, expected.substr(0, expected.find(' ')));
            EXPECT_EQ(speed, KeyboardSpeedFor(uint8_t(30 - level)));
        }
    }
    EXPECT_EQ(speeds.size(), 29u);
    EXPECT_EQ(speeds.begin()->first, 2);
    EXPECT_EQ(speeds.rbegin()->first, 30);
}

// Windows' settings as they are, and back at the end.
class WindowsSettings : public testing::Test {
protected:
    void SetUp() override {
        SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay_, 0);
        SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed_, 0);
        SystemParametersInfoW(SPI_GETMOUSESPEED, 0, &pointer_, 0);
    }
    void TearDown() override {
        SystemParametersInfoW(SPI_SETKEYBOARDDELAY, delay_, nullptr, SPIF_UPDATEINIFILE);
        SystemParametersInfoW(SPI_SETKEYBOARDSPEED, speed_, nullptr, SPIF_UPDATEINIFILE);
        SystemParametersInfoW(SPI_SETMOUSESPEED, UINT(pointer_), reinterpret_cast<void*>(uintptr_t(pointer_)),
                              SPIF_UPDATEINIFILE);
    }
    static unsigned Get(UINT action) {
        UINT value = 0;
        SystemParametersInfoW(action, 0, &value, 0);
        return value;
    }
    static std::wstring Registry(const wchar_t* key, const wchar_t* name) {
        wchar_t data[32] = {};
        DWORD size = sizeof data;
        RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, data, &size);
        return data;
    }

private:
    UINT delay_ = 0, speed_ = 0;
    int pointer_ = 10;
};

// --apply's targets, which wait for Windows to take each setting.
TEST_F(WindowsSettings, KeyRepeatReachesWindowsAndItsRegistry) {
    windows::KeyRepeat repeat(true);
    EXPECT_EQ(repeat.Where(), "Windows keyboard settings");
    EXPECT_EQ(repeat.ClosingLine(), "");
    ASSERT_TRUE(repeat.Apply(2, 8));   // 750 ms, 15 a second
    EXPECT_EQ(Get(SPI_GETKEYBOARDDELAY), 2u);
    EXPECT_EQ(Get(SPI_GETKEYBOARDSPEED), 14u);
    EXPECT_EQ(Registry(L"Control Panel\\Keyboard", L"KeyboardDelay"), L"2");
    EXPECT_EQ(Registry(L"Control Panel\\Keyboard", L"KeyboardSpeed"), L"14");
    EXPECT_EQ(repeat.ClosingLine(), "Key repeat: Windows keyboard settings (delay 2, speed 14 of 31)");
    // Codes the BIOS does not take change nothing.
    EXPECT_FALSE(repeat.Apply(4, 8));
    EXPECT_FALSE(repeat.Apply(0, 32));
    EXPECT_EQ(Get(SPI_GETKEYBOARDDELAY), 2u);
}

TEST_F(WindowsSettings, PointerSpeedReachesWindowsAndItsRegistry) {
    windows::PointerSpeed pointer(true);
    EXPECT_EQ(pointer.Where(), "Windows pointer speed");
    ASSERT_TRUE(pointer.Apply(16, 16));
    EXPECT_EQ(Get(SPI_GETMOUSESPEED), 8u);
    EXPECT_EQ(Registry(L"Control Panel\\Mouse", L"MouseSensitivity"), L"8");
    EXPECT_EQ(pointer.Where(), "Windows pointer speed 8 of 20 (0.75 on both axes: Windows has one speed for both)");
    ASSERT_TRUE(pointer.Apply(8, 16));
    EXPECT_EQ(Get(SPI_GETMOUSESPEED), 10u);
    // Ratios a hand-made file could hold leave the pointer as it is.
    EXPECT_FALSE(pointer.Apply(300, 16));
    EXPECT_FALSE(pointer.Apply(8, 0xFFFF));
    EXPECT_EQ(Get(SPI_GETMOUSESPEED), 10u);
}

// The full-screen program's steps hand their settings on without waiting:
// after a burst of them, once the calls are made, Windows has the last.
TEST_F(WindowsSettings, StepsHandedOnEndAtTheLastOfEachKind) {
    windows::KeyRepeat repeat;
    windows::PointerSpeed pointer;
    for (uint8_t rate = 20; rate >= 8; --rate) ASSERT_TRUE(repeat.Apply(rate % 4, rate));
    ASSERT_TRUE(pointer.Apply(16, 16));
    ASSERT_TRUE(pointer.Apply(4, 8));
    ASSERT_TRUE(repeat.Apply(2, 8));
    EXPECT_EQ(repeat.ClosingLine(), "Key repeat: Windows keyboard settings (delay 2, speed 14 of 31)");
    ASSERT_TRUE(windows::FinishChanges());
    EXPECT_EQ(Get(SPI_GETKEYBOARDDELAY), 2u);
    EXPECT_EQ(Get(SPI_GETKEYBOARDSPEED), 14u);
    EXPECT_EQ(Get(SPI_GETMOUSESPEED), 14u);
    EXPECT_EQ(Registry(L"Control Panel\\Keyboard", L"KeyboardSpeed"), L"14");
    EXPECT_EQ(Registry(L"Control Panel\\Mouse", L"MouseSensitivity"), L"14");
    // Nothing waiting: no wait.
    EXPECT_TRUE(windows::FinishChanges());
}

}  // namespace
