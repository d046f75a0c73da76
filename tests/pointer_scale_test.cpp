// The mickey ratios as a real pointer's scale, INT 33h function 0Fh
// handing them to the host devices as the words the driver received, and a
// host mouse in cells as the driver's motion.
#include "platform/pc/mickeys.h"
#include "platform/host/cellmouse.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/model/machine.h"
#include "platform/platform.h"

namespace {

using pc::MickeysToPointerScale;
using pc::PointerScale;

TEST(MickeyRatios, BecomeAPointerScaleOrNothing) {
    struct Case { uint16_t Horizontal, Vertical; bool Valid; double X, Y; };
    const Case cases[] = {
        {8, 16, true, 1.0, 1.0},              // the driver's defaults: the speed the user had
        {16, 32, true, 0.5, 0.5},             // H016V032.MSS: half speed
        {4, 8, true, 2.0, 2.0},
        {17, 33, true, 8.0 / 17, 16.0 / 33},  // each axis on its own
        {0, 0, true, 8.0, 16.0},              // 0 moves as 1
        {1, 1, true, 8.0, 16.0},
        {255, 255, true, 8.0 / 255, 16.0 / 255},
        {0, 255, true, 8.0, 16.0 / 255},
        {256, 16, false, 0, 0},
        {8, 256, false, 0, 0},
        {0xFFFF, 300, false, 0, 0},           // H-01V300.MSS as the driver takes it
        {300, 16, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Horizontal << "," << c.Vertical);
        PointerScale scale{-7, -9};
        ASSERT_EQ(MickeysToPointerScale(c.Horizontal, c.Vertical, scale), c.Valid);
        if (c.Valid) {
            EXPECT_DOUBLE_EQ(scale.X, c.X);
            EXPECT_DOUBLE_EQ(scale.Y, c.Y);
        } else {
            EXPECT_EQ(scale.X, -7);
            EXPECT_EQ(scale.Y, -9);
        }
    }
}

// Host devices that only note the ratios reaching them.
class RatioDevices : public model::Devices {
public:
    std::vector<std::pair<uint16_t, uint16_t>> Ratios;
    uint64_t NowMicros() override { return 0; }
    void WaitForEvent(model::Machine&, uint64_t) override {}
    void MickeyRatio(uint16_t horizontal, uint16_t vertical) override { Ratios.push_back({horizontal, vertical}); }
};

TEST(MickeyRatios, FunctionFhHandsTheWordsToTheHost) {
    RatioDevices devices;
    model::Machine machine(devices);
    model::SetCurrent(&machine);
    machine.InstallMouseDriver(2);
    uint16_t ax = 0x000F, bx = 0, cx = 0xFFFF, dx = 300;
    MouseInterrupt(ax, bx, cx, dx);
    ax = 0x000F, cx = 16, dx = 32;
    MouseInterrupt(ax, bx, cx, dx);
    // Other functions do not reach it.
    ax = 0x0007, cx = 0, dx = 632;
    MouseInterrupt(ax, bx, cx, dx);
    model::SetCurrent(nullptr);
    EXPECT_EQ(devices.Ratios, (std::vector<std::pair<uint16_t, uint16_t>>{{0xFFFF, 300}, {16, 32}}));
    // The model's own driver keeps what it was given.
    EXPECT_EQ(machine.Mouse.RatioX, 16);
    EXPECT_EQ(machine.Mouse.RatioY, 32);
}

TEST(CellMouse, ACellIsTheDriversMotionUpToThePcScreensEdge) {
    RatioDevices devices;
    model::Machine machine(devices);
    machine.InstallMouseDriver(2);
    host::CellMouse cells;
    // Cells as the host reports them, from 0, and the driver's cell after each.
    struct Step { int Column, Row, DriverColumn, DriverRow; };
    const Step steps[] = {
        {0, 0, 0, 0},       // the first report: where the driver already is
        {99, 30, 79, 24},   // beyond a 100x31 terminal's PC screen: its last cell
        {79, 24, 79, 24},   // that cell itself: no motion
        {78, 23, 78, 23},
        {-5, -1, 0, 0},
    };
    for (const Step& step : steps) {
        cells.MoveTo(machine, step.Column, step.Row, false);
        machine.Deliver(false);
        EXPECT_EQ(machine.Mouse.X / 8, step.DriverColumn) << "after " << step.Column << "," << step.Row;
        EXPECT_EQ(machine.Mouse.Y / 8, step.DriverRow) << "after " << step.Column << "," << step.Row;
    }
    // The first report is taken from wherever the driver has its pointer.
    {
        model::Machine centred(devices);
        centred.InstallMouseDriver(2);
        centred.Mouse.X = 320;
        centred.Mouse.Y = 96;
        host::CellMouse first;
        first.MoveTo(centred, 41, 12, false);
        centred.Deliver(false);
        EXPECT_EQ(centred.Mouse.X / 8, 41);
        EXPECT_EQ(centred.Mouse.Y / 8, 12);
    }
    // Where the real pointer moves at the ratios, a cell is the ratio in
    // force, and a ratio of 0 moves as 1: the pointer still follows.
    for (uint16_t ratio : {0, 1, 32}) {
        model::Machine scaled(devices);
        scaled.InstallMouseDriver(2);
        scaled.Mouse.RatioX = scaled.Mouse.RatioY = ratio;
        host::CellMouse real;
        real.MoveTo(scaled, 0, 0, true);
        real.MoveTo(scaled, 5, 3, true);
        scaled.Deliver(false);
        EXPECT_EQ(scaled.Mouse.X / 8, 5) << "ratio " << ratio;
        EXPECT_EQ(scaled.Mouse.Y / 8, 3) << "ratio " << ratio;
    }
}

}  // namespace
