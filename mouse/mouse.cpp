// The mouse driver gate and the mouse module. Every driver function passes
// through MouseCall; the module turns text cells into driver units (8 per
// cell, the top-left cell at 0) and keeps the driver's registers to itself.
#include "mouse/mouse.h"

#include "keyboard/services.h"
#include "platform/platform.h"
#include "toolkit/state.h"
#include "toolkit/text.h"

PROGRAM_STATE int16_t DriverSeen;

// The module's own copies of the gate's four values; not re-entrant.
PROGRAM_STATE static int16_t Function, BValue, CValue, DValue;

enum : int16_t {
    ResetDriver = 0,
    ShowPointer = 1,
    HidePointer = 2,
    ReleaseReport = 6,
    HorizontalLimits = 7,
    VerticalLimits = 8,
    MickeyRatio = 0x0F,
};

void MouseCall(int16_t& function, int16_t& bValue, int16_t& cValue, int16_t& dValue) {
    // Issuing INT 33h through a null vector would jump into nowhere, so a reset
    // looks at the vector first, until a driver has once been seen.
    if (function == ResetDriver && DriverSeen == 0) {
        if (PeekWord(0x0000, 0x00CC) == 0 && PeekWord(0x0000, 0x00CE) == 0) {
            bValue = -1;
            function = 0;
            return;
        }
        DriverSeen = 1;
    }
    uint16_t ax = uint16_t(function), bx = uint16_t(bValue), cx = uint16_t(cValue), dx = uint16_t(dValue);
    MouseInterrupt(ax, bx, cx, dx);
    dValue = int16_t(dx);
    cValue = int16_t(cx);
    bValue = int16_t(bx);
    function = int16_t(ax);
}

static void CallDriver(int16_t function, int16_t bValue, int16_t cValue, int16_t dValue) {
    Function = function;
    BValue = bValue;
    CValue = cValue;
    DValue = dValue;
    MouseCall(Function, BValue, CValue, DValue);
}

void MouseReset(int16_t& buttons) {
    CallDriver(ResetDriver, 0, 0, 0);
    buttons = Function != 0 ? BValue : 0;
}

void MouseShow() { CallDriver(ShowPointer, 0, 0, 0); }

void MouseHide() { CallDriver(HidePointer, 0, 0, 0); }

void MouseSetMickeys(int16_t horizontal, int16_t vertical) { CallDriver(MickeyRatio, 0, horizontal, vertical); }

static int16_t DriverUnits(int16_t cell) { return int16_t(cell * 8 - 8); }

void MouseSetWindow(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    CallDriver(HorizontalLimits, 0, DriverUnits(left), DriverUnits(right));
    CallDriver(VerticalLimits, 0, DriverUnits(top), DriverUnits(bottom));
}

void MouseButtonReleases(int16_t& left, int16_t& right) {
    CallDriver(ReleaseReport, 0, 0, 0);
    left = BValue;
    CallDriver(ReleaseReport, 1, 0, 0);
    right = BValue;
}

void MouseWaitEvent(int16_t useMouse, int16_t& charCode, int16_t& scanCode, int16_t& leftReleases,
                    int16_t& rightReleases) {
    charCode = 0;
    scanCode = 0;
    leftReleases = 0;
    rightReleases = 0;
    for (;;) {
        const CountedString& key = ReadKeyNoWait();
        if (key.Length > 1)
            scanCode = FirstChar(RightView(key, 1));
        else if (key.Length == 1)
            charCode = FirstChar(key);
        if (useMouse != 0) MouseButtonReleases(leftReleases, rightReleases);
        if (charCode != 0 || scanCode != 0 || leftReleases != 0 || rightReleases != 0) return;
    }
}
