// The mouse test screen: the arrows step the mickey ratios, which go to the
// driver at once while the user rolls the pointer over rows 3 to 24.
#include "mouse/testscreen.h"

#include "app/settings.h"
#include "keyboard/services.h"
#include "mouse/mouse.h"
#include "toolkit/display.h"
#include "toolkit/text.h"

enum : int16_t {
    UpScan = 72,
    DownScan = 80,
    LeftScan = 75,
    RightScan = 77,
};

// The value, then two blanks that wipe the digits of a longer value shown before.
static void ShowRatio(int16_t value, int16_t row) {
    char buffer[8];
    CountedString text{0, buffer};
    AppendString(text, sizeof buffer, IntToStr(value));
    AppendString(text, sizeof buffer, Literal("  "));
    PrintAt(text, row, 14, BrightWhiteOnRed);
}

void ShowHorizontal() { ShowRatio(MouseHorizontal, 1); }
void ShowVertical() { ShowRatio(MouseVertical, 2); }

// Up and Right step up and wrap above 255 to 1; Down and Left step down and
// wrap below 0 to 255.
static int16_t StepUp(int16_t value) { return value + 1 > 255 ? 1 : int16_t(value + 1); }
static int16_t StepDown(int16_t value) { return value - 1 < 0 ? 255 : int16_t(value - 1); }

void MouseTestScreen() {
    ClearBox(1, 1, 25, 80, BrightWhiteOnBlue);
    PrintAt(Literal(" Horizontal:       "), 1, 1, BrightWhiteOnRed);
    PrintAt(Literal(" Vertical  :       "), 2, 1, BrightWhiteOnRed);
    ShowHorizontal();
    ShowVertical();

    // The arrows are the PC's glyphs 24, 25, 27 and 26.
    char help[80];
    CountedString line{0, help};
    AppendString(line, sizeof help, Literal(" \x18\x19 = V-Sens  \x1B\x1A"));
    AppendString(line, sizeof help, Literal(" = H-Sens  Click/<Esc> = Quit, Roll mouse around to test effect "));
    PrintAt(line, 25, 1, BrightWhiteOnRed);

    MouseSetWindow(3, 1, 24, 80);
    MouseShow();

    for (;;) {
        int16_t charCode, scanCode, leftReleases, rightReleases;
        MouseWaitEvent(MousePresent, charCode, scanCode, leftReleases, rightReleases);
        if (charCode == KeyEsc || leftReleases != 0 || rightReleases != 0) {
            MouseHide();
            return;
        }
        if (scanCode != UpScan && scanCode != DownScan && scanCode != LeftScan && scanCode != RightScan)
            continue;

        ClearKeyBuffer();
        if (scanCode == UpScan) MouseVertical = StepUp(MouseVertical);
        if (scanCode == DownScan) MouseVertical = StepDown(MouseVertical);
        if (scanCode == LeftScan) MouseHorizontal = StepDown(MouseHorizontal);
        if (scanCode == RightScan) MouseHorizontal = StepUp(MouseHorizontal);
        MouseSetMickeys(MouseHorizontal, MouseVertical);
        if (scanCode == UpScan || scanCode == DownScan)
            ShowVertical();
        else
            ShowHorizontal();
        WaitTicks(1);
        ClearKeyBuffer();
    }
}
