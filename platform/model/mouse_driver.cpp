// The model's mouse driver: INT 33h answering functions 0, 1, 2, 6, 7, 8 and
// 0Fh the way a Microsoft-compatible driver does, and the pointer device's
// motion and button events turning into pointer position and release counts.
//
// The driver lives "behind" vector 33h: InstallMouseDriver points the vector
// at it. Where the model parts from a real driver:
//  - it draws no pointer into screen memory (a real text-mode driver XORs the
//    cell under the pointer); the front end shows the pointer from X, Y and
//    Visibility, so screen memory holds only what the program wrote;
//  - a mickey ratio of 0 moves the pointer as a ratio of 1 would;
//  - only buttons 0 and 1 are tracked; a report for any other button is empty;
//  - a call issued through a null vector is logged, then "int33 null vector",
//    and the registers come back as they went in;
//  - the "answers AX = 0" profile still reports its button count in BX and
//    still carries out the other functions: it stands for a driver that found
//    no mouse hardware, which is all the program needs to tell apart.
#include "platform/model/mouse_driver.h"

#include <cstdio>

#include "platform/model/machine.h"
#include "platform/pc/mickeys.h"
#include "platform/platform.h"

namespace model {

namespace {

// Where vector 33h points once a driver is installed: an arbitrary resident
// address, non-null being all that matters.
constexpr uint16_t DriverSegment = 0x0A2C;
constexpr uint16_t DriverOffset = 0x0108;
constexpr uint16_t VectorOffsetAt = 0x33 * 4;        // 0000:00CC
constexpr uint16_t VectorSegmentAt = 0x33 * 4 + 2;   // 0000:00CE

// The virtual screen of an 80x25 text mode: 640 x 200 units, 8 per cell.
constexpr int16_t ScreenMaxX = 639, ScreenMaxY = 199;

int32_t Clip(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

// Moves one axis by `mickeys`: units = mickeys x 8 / ratio, the part of a
// unit left over carried to the next motion so slow rolling still arrives.
void MoveAxis(int32_t& position, int32_t& remainder, int32_t mickeys, uint16_t ratio,
              int16_t low, int16_t high) {
    int32_t divisor = ratio == 0 ? 1 : ratio;
    int32_t eighths = remainder + mickeys * 8;
    remainder = eighths % divisor;
    position = Clip(position + eighths / divisor, low, high);
}

void SetLimits(int16_t& low, int16_t& high, int32_t& position, uint16_t a, uint16_t b) {
    int16_t first = int16_t(a), second = int16_t(b);
    if (first > second) {
        int16_t swap = first;
        first = second;
        second = swap;
    }
    low = first;
    high = second;
    position = Clip(position, low, high);
}

void Reset(MouseDriver& mouse) {
    mouse.Visibility = -1;
    mouse.RatioX = pc::DefaultMickeysX;
    mouse.RatioY = pc::DefaultMickeysY;
    mouse.MinX = 0;
    mouse.MaxX = ScreenMaxX;
    mouse.MinY = 0;
    mouse.MaxY = ScreenMaxY;
    mouse.X = (ScreenMaxX + 1) / 2;
    mouse.Y = (ScreenMaxY + 1) / 2;
    mouse.RemainderX = mouse.RemainderY = 0;
    for (int b = 0; b < 2; ++b) {
        mouse.Releases[b] = 0;
        mouse.ReleaseX[b] = mouse.ReleaseY[b] = 0;
    }
}

uint16_t ButtonState(const MouseDriver& mouse) {
    return uint16_t((mouse.Held[0] ? 1 : 0) | (mouse.Held[1] ? 2 : 0));
}

}  // namespace

void Machine::InstallMouseDriver(uint16_t buttons, bool resetAnswers) {
    Mouse = MouseDriver{};
    Mouse.Installed = true;
    Mouse.Buttons = buttons;
    Mouse.ResetAnswers = resetAnswers;
    SetWord(0, VectorOffsetAt, DriverOffset);
    SetWord(0, VectorSegmentAt, DriverSegment);
}

void MouseDriverEvent(Machine& machine, const MouseEvent& event) {
    MouseDriver& mouse = machine.Mouse;
    switch (event.What) {
    case MouseEvent::Move:
        MoveAxis(mouse.X, mouse.RemainderX, event.A, mouse.RatioX, mouse.MinX, mouse.MaxX);
        MoveAxis(mouse.Y, mouse.RemainderY, event.B, mouse.RatioY, mouse.MinY, mouse.MaxY);
        break;
    case MouseEvent::Press:
        if (event.A == 0 || event.A == 1) mouse.Held[event.A] = true;
        break;
    case MouseEvent::Release:
        // Counted whether or not a press was seen: the device reports the
        // release, and a release without a press can only mean one was missed.
        if (event.A == 0 || event.A == 1) {
            mouse.Held[event.A] = false;
            ++mouse.Releases[event.A];
            mouse.ReleaseX[event.A] = int16_t(mouse.X);
            mouse.ReleaseY[event.A] = int16_t(mouse.Y);
        }
        break;
    }
}

}  // namespace model

void MouseInterrupt(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    char line[64];
    std::snprintf(line, sizeof line, "int33 AX=%04X BX=%04X CX=%04X DX=%04X", ax, bx, cx, dx);
    machine.Record(line);

    if (machine.Word(0, model::VectorOffsetAt) == 0 && machine.Word(0, model::VectorSegmentAt) == 0) {
        // On a PC this jumps to 0000:0000; here nothing answers.
        machine.Record("int33 null vector");
        return;
    }

    model::MouseDriver& mouse = machine.Mouse;
    switch (ax) {
    case 0x0000:
        model::Reset(mouse);
        ax = mouse.ResetAnswers ? 0xFFFF : 0x0000;
        bx = mouse.Buttons;
        break;
    case 0x0001:
        if (mouse.Visibility < 0) ++mouse.Visibility;
        break;
    case 0x0002:
        --mouse.Visibility;
        break;
    case 0x0006: {
        // A report repeated with nothing new lets the machine idle until the
        // next event; what it reports is read only after that wait.
        uint32_t count = bx < 2 ? mouse.Releases[bx] : 0;
        machine.Poll(model::Machine::PollReleases + bx, count | uint32_t(model::ButtonState(mouse)) << 16);
        ax = model::ButtonState(mouse);
        if (bx < 2) {
            int b = bx;
            bx = mouse.Releases[b];
            cx = uint16_t(mouse.ReleaseX[b]);
            dx = uint16_t(mouse.ReleaseY[b]);
            // Emptying a count is a change the other polls have not seen.
            if (mouse.Releases[b] != 0) machine.StateChanged();
            mouse.Releases[b] = 0;
        } else {
            bx = cx = dx = 0;
        }
        break;
    }
    case 0x0007:
        model::SetLimits(mouse.MinX, mouse.MaxX, mouse.X, cx, dx);
        break;
    case 0x0008:
        model::SetLimits(mouse.MinY, mouse.MaxY, mouse.Y, cx, dx);
        break;
    case 0x000F:
        mouse.RatioX = cx;
        mouse.RatioY = dx;
        machine.Host.MickeyRatio(cx, dx);
        break;
    default:
        break;   // functions the program never uses: registers as they were
    }
}
