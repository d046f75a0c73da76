// The mouse driver gate (MouseCall) and the mouse module on the model's
// driver, and the model's INT 33h driver itself where the program leans on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/scenario.h"
#include "mouse/mouse.h"
#include "platform/model/machine.h"
#include "platform/model/mouse_driver.h"
#include "platform/model/run.h"
#include "platform/platform.h"

namespace {

using harness::Int33Calls;
using harness::Registers;

// Compares entire lines, so the expected text must match the log's spacing and hexadecimal form
// exactly.
bool Logged(const model::Machine& machine, const std::string& line) {
    for (const std::string& entry : machine.Log)
        if (entry == line) return true;
    return false;
}

class MouseFixture : public ::testing::Test {
protected:
    // Declared before the machine because the machine is constructed from it; members are built in
    // this order and destroyed in reverse.
    harness::ScriptedDevices devices;
    model::Machine machine{devices};

    void SetUp() override {
        machine.KeepLog = true;
        // The free functions under test take no machine argument and work on the current one.
        // Clearing the program state afterwards also resets globals such as DriverSeen, which
        // would otherwise carry over from the test before.
        model::SetCurrent(&machine);
        model::ClearProgramState();
    }
    // Runs before the fixture's members are destroyed, so the global pointer never outlives the
    // machine.
    void TearDown() override { model::SetCurrent(nullptr); }

    // MouseInterrupt changes its arguments in place. They are copies here, so the caller gets the
    // registers as the driver left them and keeps its own values.
    Registers Int33(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        MouseInterrupt(ax, bx, cx, dx);
        return {ax, bx, cx, dx};
    }
    // Feeds the driver directly, past the machine's button and motion functions. For a release a
    // is the button, 0 or 1; for a move a and b are the horizontal and vertical mickeys.
    void Event(model::MouseEvent::Kind kind, int32_t a, int32_t b = 0) {
        model::MouseDriverEvent(machine, model::MouseEvent{kind, a, b});
    }
};

// ---- The model's driver, reached by INT 33h directly.

using MouseDriverModel = MouseFixture;

TEST_F(MouseDriverModel, ResetAnswersAsTheProfileSays) {
    struct Case {
        uint16_t buttons;
        bool answers;
        uint16_t ax, bx;
    };
    // In the last row BX still carries a button count while AX is 0, so a caller must test AX
    // before it believes BX.
    const Case cases[] = {
        {2, true, 0xFFFF, 2}, {3, true, 0xFFFF, 3}, {1, true, 0xFFFF, 1},
        {0xFFFF, true, 0xFFFF, 0xFFFF}, {2, false, 0x0000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " answers " << c.answers);
        machine.InstallMouseDriver(c.buttons, c.answers);
        // Vector 33h lies at 33h * 4 = CCh, offset first and segment at CEh. A driver is present
        // if either word is non-zero.
        EXPECT_NE(machine.Word(0, 0xCC) | machine.Word(0, 0xCE), 0);
        Registers out = Int33(0, 0x1234, 0x5678, 0x9ABC);
        EXPECT_EQ(out.Ax, c.ax);
        EXPECT_EQ(out.Bx, c.bx);
    }
}

TEST_F(MouseDriverModel, ResetRestoresDefaultsAndHidesThePointer) {
    machine.InstallMouseDriver(3);
    // From here to the moves, everything a reset should restore is given a different value first:
    // ratios, limits, visibility, release counts, position and remainders.
    Int33(0x0F, 0, 3, 40);
    Int33(7, 0, 100, 200);
    Int33(8, 0, 16, 184);
    Int33(1);
    Event(model::MouseEvent::Release, 0);
    Event(model::MouseEvent::Release, 1);
    Event(model::MouseEvent::Move, 7, 7);   // leaves remainders at ratios 3 and 40

    Int33(0);
    const model::MouseDriver& mouse = machine.Mouse;
    EXPECT_EQ(mouse.RatioX, 8);
    EXPECT_EQ(mouse.RatioY, 16);
    EXPECT_EQ(mouse.MinX, 0);
    EXPECT_EQ(mouse.MaxX, 639);
    EXPECT_EQ(mouse.MinY, 0);
    EXPECT_EQ(mouse.MaxY, 199);
    // The centre of the default 640 by 200 area, which the limits above describe.
    EXPECT_EQ(mouse.X, 320);
    EXPECT_EQ(mouse.Y, 100);
    EXPECT_EQ(mouse.Visibility, -1);
    EXPECT_EQ(mouse.Releases[0], 0);
    EXPECT_EQ(mouse.Releases[1], 0);
    // With the remainders gone, one mickey down at ratio 16 is half a unit.
    Event(model::MouseEvent::Move, 0, 1);
    // 1 * 8 / 16 gives 0, so the pointer stays. The earlier move left 7 * 8 = 56 = 1 * 40 + 16;
    // with that 16 still there, 16 + 8 = 24 would have made a whole unit and Y would be 101.
    EXPECT_EQ(mouse.Y, 100);
}

TEST_F(MouseDriverModel, ShowCountsUpToZeroAndHideCountsDown) {
    machine.InstallMouseDriver(2);
    Int33(0);
    const struct {
        uint16_t function;
        // The counter starts at -1 after the reset. Hides add up, so two of them need as many
        // extra shows, but a show at 0 has no effect. One hide is therefore enough to remove the
        // pointer however often it was shown.
        int16_t visibility;
    } steps[] = {{2, -2}, {2, -3}, {1, -2}, {1, -1}, {1, 0}, {1, 0}, {2, -1}};
    for (const auto& step : steps) {
        Int33(step.function);
        EXPECT_EQ(machine.Mouse.Visibility, step.visibility) << "after function " << step.function;
    }
}

TEST_F(MouseDriverModel, ReleaseReportGivesCountStateAndPositionThenClears) {
    // Button events go through the machine, as the hardware delivers them, so
    // that a repeated report is not taken for an idle poll.
    machine.InstallMouseDriver(3);
    Int33(0);
    machine.PressButton(0);
    machine.ReleaseButton(0);
    // At the default ratios 8 and 16 this is 40 * 8 / 8 = 40 across and -32 * 8 / 16 = -16 down,
    // which takes the pointer from 320, 100 to 360, 84.
    machine.MoveMouse(40, -32);   // 40 units right, 16 up
    machine.PressButton(0);
    machine.ReleaseButton(0);
    machine.PressButton(1);       // held through the report

    Registers left = Int33(6, 0);
    // AX is a bit mask of the buttons held now: bit 0 left, bit 1 right. It does not depend on the
    // button asked about in BX.
    EXPECT_EQ(left.Ax, 2);    // the right button is down
    EXPECT_EQ(left.Bx, 2);
    // The position is that of the second release; the first took place at 320, 100.
    EXPECT_EQ(left.Cx, 360);
    EXPECT_EQ(left.Dx, 84);
    // The right button has been pressed but not let go, and a press alone adds no release.
    EXPECT_EQ(Int33(6, 1).Bx, 0);

    machine.ReleaseButton(1);
    EXPECT_EQ(Int33(6, 0).Bx, 0);   // the left count began again at the report
    // The left report above did not clear the right button's count, since the two are kept apart.
    Registers right = Int33(6, 1);
    EXPECT_EQ(right.Bx, 1);
    EXPECT_EQ(right.Ax, 0);
}

TEST_F(MouseDriverModel, LimitsAreOrderedAndClipThePointer) {
    machine.InstallMouseDriver(3);
    Int33(0);   // pointer at 320, 100
    // The limits are given the wrong way round on purpose: the driver has to take the smaller as
    // the minimum.
    Int33(7, 0, 632, 400);
    Int33(8, 0, 16, 40);
    const model::MouseDriver& mouse = machine.Mouse;
    EXPECT_EQ(mouse.MinX, 400);
    EXPECT_EQ(mouse.MaxX, 632);
    EXPECT_EQ(mouse.MinY, 16);
    EXPECT_EQ(mouse.MaxY, 40);
    // Setting limits moves a pointer that is now outside them, here from 320 to 400 and from 100
    // to 40, without any motion.
    EXPECT_EQ(mouse.X, 400);
    EXPECT_EQ(mouse.Y, 40);

    // Vertically this asks for -1000 * 8 / 16 = -500 units, far past the edge. The pointer stops
    // at the limit.
    Event(model::MouseEvent::Move, 1000, -1000);
    EXPECT_EQ(mouse.X, 632);
    EXPECT_EQ(mouse.Y, 16);
}

TEST_F(MouseDriverModel, MotionIsMickeysTimesEightOverTheRatioWithRemainders) {
    machine.InstallMouseDriver(3);
    struct Case {
        uint16_t ratio;
        std::vector<int32_t> moves;   // mickeys, one event each
        int32_t units;                // total motion expected
    };
    // The remainder keeps its sign, so motion to the left mirrors motion to the right: -8 / 3 is
    // -2 rest -2, then -10 / 3 is -3. At ratio 64 one move of 3 mickeys gives 24 / 64, less than a
    // unit; eight of them make 192 / 64 = 3.
    const Case cases[] = {
        {8, {5}, 5},
        {16, {1, 1, 1}, 1},       // half a unit each: the remainder makes the second count
        {3, {1, 1}, 5},           // 8/3 = 2 rest 2, then (2 + 8)/3 = 3 rest 1
        {3, {-1, -1}, -5},
        {64, {3, 3, 3, 3, 3, 3, 3, 3}, 3},
        {0, {2}, 16},             // ratio 0 moves as ratio 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio);
        // Brings the pointer back to the centre and drops the remainder of the row before. It also
        // restores the default ratios, so the ratio must be set after it.
        Int33(0);
        Int33(0x0F, 0, c.ratio, c.ratio);
        for (int32_t m : c.moves) Event(model::MouseEvent::Move, m, m);
        EXPECT_EQ(machine.Mouse.X, 320 + c.units);
        EXPECT_EQ(machine.Mouse.Y, 100 + c.units);
    }
}

TEST_F(MouseDriverModel, CallsAreLoggedWithTheRegistersGiven) {
    machine.InstallMouseDriver(3);
    Int33(0, 0x0001, 0x00A0, 0xFFFF);
    Int33(6, 1, 0, 0);
    // BX is logged as 0001 although this reset answers 3 in it: the line is written from the
    // values passed in, not from the answer.
    EXPECT_TRUE(Logged(machine, "int33 AX=0000 BX=0001 CX=00A0 DX=FFFF"));
    EXPECT_TRUE(Logged(machine, "int33 AX=0006 BX=0001 CX=0000 DX=0000"));
}

TEST_F(MouseDriverModel, NullVectorAnswersNothing) {
    // No driver is installed in this test. AX comes back as the 0 that was passed, which a caller
    // reads as a failed reset.
    Registers out = Int33(0, 0x1111, 0x2222, 0x3333);
    EXPECT_EQ(out.Ax, 0);
    EXPECT_EQ(out.Bx, 0x1111);
    EXPECT_EQ(out.Cx, 0x2222);
    EXPECT_EQ(out.Dx, 0x3333);
    EXPECT_TRUE(Logged(machine, "int33 AX=0000 BX=1111 CX=2222 DX=3333"));
    EXPECT_TRUE(Logged(machine, "int33 null vector"));
}

// ---- The gate.

using MouseGate = MouseFixture;

TEST_F(MouseGate, ResetWithNullVectorAnswersItselfAndLooksAgainNextTime) {
    int16_t function = 0, b = 5, c = 6, d = 7;
    MouseCall(function, b, c, d);
    EXPECT_EQ(function, 0);
    // With a null vector the gate makes up the answer: function 0 for no driver and -1 in b. The
    // other two arguments are left alone.
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, 6);
    EXPECT_EQ(d, 7);
    // The flag is set only once a vector has been found, so a failed look is not remembered.
    EXPECT_EQ(DriverSeen, 0);
    EXPECT_TRUE(Int33Calls(machine).empty());

    // A driver loaded since is found by the next reset.
    machine.InstallMouseDriver(3);
    function = 0;
    MouseCall(function, b, c, d);
    EXPECT_EQ(DriverSeen, 1);
    // The argument is signed, so a successful FFFFh is -1 in it; the cast restores the register's
    // value.
    EXPECT_EQ(uint16_t(function), 0xFFFF);
    EXPECT_EQ(b, 3);
    ASSERT_EQ(Int33Calls(machine).size(), 1u);
}

// Only a vector null in both halves means no driver: one with either half
// non-zero is issued, and from then on the gate no longer looks.
TEST_F(MouseGate, VectorWithOneHalfNonZeroCountsAsADriver) {
    const std::pair<uint16_t, uint16_t> vectors[] = {{0x0000, 0x0A2C}, {0x0108, 0x0000}};   // offset, segment
    for (const auto& [offset, segment] : vectors) {
        SCOPED_TRACE(testing::Message() << std::hex << segment << ":" << offset);
        // Clears DriverSeen, without which the second vector would be issued unexamined and the
        // row would prove nothing.
        model::ClearProgramState();
        // The log is not cleared between rows, so the new call is counted from here.
        size_t before = Int33Calls(machine).size();
        machine.SetWord(0, 0xCC, offset);
        machine.SetWord(0, 0xCE, segment);
        int16_t function = 0, b = 5, c = 0, d = 0;
        MouseCall(function, b, c, d);
        EXPECT_EQ(DriverSeen, 1);
        ASSERT_EQ(Int33Calls(machine).size(), before + 1) << "the reset went to the vector";
        EXPECT_EQ(Int33Calls(machine).back().Ax, 0);
    }
}

TEST_F(MouseGate, ResetOnceSeenIssuesTheInterruptWithoutLooking) {
    machine.InstallMouseDriver(2);
    int16_t function = 0, b = 0, c = 0, d = 0;
    MouseCall(function, b, c, d);
    ASSERT_EQ(DriverSeen, 1);

    // Vector cleared behind the gate's back: a gate that looked again would
    // answer by itself and issue nothing.
    machine.SetWord(0, 0xCC, 0);
    machine.SetWord(0, 0xCE, 0);
    function = 0;
    b = 9;
    MouseCall(function, b, c, d);
    EXPECT_EQ(Int33Calls(machine).size(), 2u);
    EXPECT_TRUE(Logged(machine, "int33 null vector"));
    // A gate that answered by itself would have put -1 here, as it does when it finds no driver.
    EXPECT_EQ(b, 9);
}

TEST_F(MouseGate, OtherFunctionsAreIssuedWithoutLooking) {
    // There is no driver here, yet the call still goes to the null vector and DriverSeen stays 0.
    // The test for a driver belongs to function 0 alone.
    int16_t function = 1, b = 0, c = 0, d = 0;
    MouseCall(function, b, c, d);
    std::vector<Registers> calls = Int33Calls(machine);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Ax, 1);
    EXPECT_EQ(DriverSeen, 0);
}

TEST_F(MouseGate, RegistersComeBackAsTheDriverLeftThem) {
    machine.InstallMouseDriver(3);
    int16_t function = 0, b = 0, c = 0, d = 0;
    MouseCall(function, b, c, d);
    machine.ReleaseButton(1);
    function = 6;
    b = 1;
    // Filled with a value that is no valid position, so the 320 and 100 below can only have come
    // from the driver.
    c = d = 0x7777;
    MouseCall(function, b, c, d);
    EXPECT_EQ(function, 0);   // no button down
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 320);
    EXPECT_EQ(d, 100);
}

// ---- The module.

using MouseModule = MouseFixture;

TEST_F(MouseModule, ResetGivesTheButtonCountAsASignedNumber) {
    struct Case {
        const char* profile;
        bool installed;
        uint16_t buttons;
        bool answers;
        int16_t expected;
    };
    const Case cases[] = {
        {"2 buttons", true, 2, true, 2},
        {"3 buttons", true, 3, true, 3},
        {"FFFFh buttons", true, 0xFFFF, true, -1},
        {"reset answers AX = 0", true, 3, false, 0},
        {"no driver", false, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // Each row gets a new machine, so a driver installed for one row can't still be there for
        // the row with no driver.
        harness::ScriptedDevices fresh;
        model::Machine pc(fresh);
        pc.KeepLog = true;
        model::SetCurrent(&pc);
        model::ClearProgramState();
        if (c.installed) pc.InstallMouseDriver(c.buttons, c.answers);
        // A value no row expects, which shows that the function writes its result even when there
        // is no driver.
        int16_t buttons = 99;
        MouseReset(buttons);
        EXPECT_EQ(buttons, c.expected);
        // The flag follows the vector, not the answer: a driver whose reset reports failure has
        // still been seen.
        EXPECT_EQ(DriverSeen, c.installed ? 1 : 0);
        // The row's machine is about to be destroyed, so the fixture's machine becomes current
        // again.
        model::SetCurrent(&machine);
    }
}

TEST_F(MouseModule, SetWindowSendsHorizontalThenVerticalLimitsInUnits) {
    struct Case {
        int16_t top, left, bottom, right;
        uint16_t minX, maxX, minY, maxY;
    };
    // A cell becomes units as (cell - 1) * 8. Row 24 gives 184 and column 80 gives 632, so the
    // limits name the start of the last cell, not its last unit.
    const Case cases[] = {
        {3, 1, 24, 80, 0, 632, 16, 184},
        {1, 1, 25, 80, 0, 632, 0, 192},
    };
    machine.InstallMouseDriver(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rows " << c.top << "-" << c.bottom);
        // Drops the calls of the row before, so that the indexes 0 and 1 below belong to this one.
        machine.Log.clear();
        MouseSetWindow(c.top, c.left, c.bottom, c.right);
        std::vector<Registers> calls = Int33Calls(machine);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].Ax, 7);
        EXPECT_EQ(calls[0].Cx, c.minX);
        EXPECT_EQ(calls[0].Dx, c.maxX);
        EXPECT_EQ(calls[1].Ax, 8);
        EXPECT_EQ(calls[1].Cx, c.minY);
        EXPECT_EQ(calls[1].Dx, c.maxY);
    }
}

TEST_F(MouseModule, SetMickeysShowAndHideIssueTheirFunctions) {
    machine.InstallMouseDriver(3);
    MouseSetMickeys(255, 1);
    MouseShow();
    MouseHide();
    std::vector<Registers> calls = Int33Calls(machine);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Ax, 0x0F);
    // The horizontal ratio goes in CX and the vertical one in DX, in the order of the function's
    // arguments.
    EXPECT_EQ(calls[0].Cx, 255);
    EXPECT_EQ(calls[0].Dx, 1);
    EXPECT_EQ(calls[1].Ax, 1);
    EXPECT_EQ(calls[2].Ax, 2);
    EXPECT_EQ(machine.Mouse.RatioX, 255);
    EXPECT_EQ(machine.Mouse.RatioY, 1);
}

TEST_F(MouseModule, ButtonReleasesReadsLeftThenRightAndEachReleaseOnce) {
    machine.InstallMouseDriver(3);
    int16_t buttons;
    MouseReset(buttons);
    // Removes the reset from the log, so the calls examined below are the two reports.
    machine.Log.clear();
    machine.ReleaseButton(0);
    machine.ReleaseButton(0);
    machine.ReleaseButton(1);

    // No count can be negative, so a result left unwritten would be noticed.
    int16_t left = -5, right = -5;
    MouseButtonReleases(left, right);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 1);
    std::vector<Registers> calls = Int33Calls(machine);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Ax, 6);
    EXPECT_EQ(calls[0].Bx, 0);
    EXPECT_EQ(calls[1].Ax, 6);
    EXPECT_EQ(calls[1].Bx, 1);

    machine.ReleaseButton(1);
    MouseButtonReleases(left, right);
    // The two left releases were cleared by the first report, so the left count is 0 now and not 2
    // again.
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 1);
}

// MouseWaitEvent: keys become a character code or a positive scan code; with
// useMouse set, releases end the wait too.
struct WaitOutcome {
    int16_t charCode, scanCode, left, right;
};

class MouseWaitEvent_ : public MouseFixture {
protected:
    WaitOutcome Wait(int16_t useMouse) {
        // -9 is not a result of any test here. A 0 in an output therefore means that the wait
        // wrote it, not that it was left alone.
        WaitOutcome out{-9, -9, -9, -9};
        MouseWaitEvent(useMouse, out.charCode, out.scanCode, out.left, out.right);
        return out;
    }
    void SetUp() override {
        MouseFixture::SetUp();
        machine.InstallMouseDriver(3);
        // The reset is needed for its effect on the driver and the gate. The button count it
        // returns is not used.
        int16_t buttons;
        MouseReset(buttons);
        // Leaves the log empty, so a test can state which driver calls the wait itself made.
        machine.Log.clear();
    }
};

TEST_F(MouseWaitEvent_, KeysComeAsCharacterOrScanCode) {
    const struct {
        const char* name;
        uint16_t keystroke;
        int16_t charCode, scanCode;
    } cases[] = {
        {"Shift+A", 0x1E41, 65, 0},
        {"Up", 0x4800, 0, 72},
        {"F1", 0x3B00, 0, 59},
        {"Esc", 0x011B, 27, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.PressKey(c.keystroke);
        WaitOutcome out = Wait(-1);
        EXPECT_EQ(out.charCode, c.charCode);
        EXPECT_EQ(out.scanCode, c.scanCode);
        EXPECT_EQ(out.left, 0);
        EXPECT_EQ(out.right, 0);
    }
}

TEST_F(MouseWaitEvent_, WithoutTheMouseOnlyAKeyEndsItAndTheDriverIsNeverCalled) {
    // This release is already counted when the wait begins, so it would end the wait at once if
    // the mouse were looked at.
    machine.ReleaseButton(1);
    devices.Script.push_back([](model::Machine& m) { m.PressKey(0x1E61); });
    WaitOutcome out = Wait(0);
    EXPECT_EQ(out.charCode, 'a');
    // The release counts are still set, to 0, when the mouse is not used.
    EXPECT_EQ(out.right, 0);
    EXPECT_TRUE(Int33Calls(machine).empty());
}

TEST_F(MouseWaitEvent_, ARightReleaseEndsIt) {
    // Nothing is pending when the wait starts, so the click has to arrive while it idles.
    devices.Script.push_back([](model::Machine& m) {
        m.PressButton(1);
        m.ReleaseButton(1);
    });
    WaitOutcome out = Wait(-1);
    EXPECT_GE(out.right, 1);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.charCode, 0);
    EXPECT_EQ(out.scanCode, 0);
}

TEST_F(MouseWaitEvent_, AKeyAndAReleaseInOnePassComeTogether) {
    // Both are pending before the call. A caller must therefore be ready for a key and a release
    // in the same result and decide which one counts.
    machine.PressKey(0x011B);
    machine.ReleaseButton(0);
    WaitOutcome out = Wait(-1);
    EXPECT_EQ(out.charCode, 27);
    EXPECT_EQ(out.left, 1);
}

TEST_F(MouseWaitEvent_, KeysWaitingAreReadInTurnNotDropped) {
    machine.PressKey(0x4800);
    machine.PressKey(0x5000);
    // One wait takes one keystroke and leaves the rest in the buffer: 48h = 72 now, then 50h = 80.
    EXPECT_EQ(Wait(-1).scanCode, 72);
    EXPECT_EQ(Wait(-1).scanCode, 80);
}

}  // namespace
