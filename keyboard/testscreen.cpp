// The keyboard test screen. Each D or R press programs the keyboard at once;
// the arrows move the "K" test cursor one cell per key, so holding an arrow
// shows the keyboard's repeat delay and speed.
#include "keyboard/testscreen.h"

#include "app/settings.h"
#include "keyboard/services.h"
#include "toolkit/display.h"

enum : int16_t { TopRow = 3, BottomRow = 24 };

// The value text: a sign position, the digits, and one blank that wipes the
// last digit of a wider value shown before.
static void ShowValue(int16_t value, int16_t row) {
    char buffer[8];
    CountedString text{0, buffer};
    if (value >= 0) AppendString(text, sizeof buffer, Literal(" "));
    AppendString(text, sizeof buffer, IntToStr(value));
    AppendString(text, sizeof buffer, Literal(" "));
    PrintAt(text, row, 8, BrightWhiteOnRed);
}

void ShowDelay() { ShowValue(KeyboardDelay, 1); }
void ShowRate() { ShowValue(KeyboardRate, 2); }

// After a step: both values to the keyboard, the changed one on screen, then
// a tick's wait and an empty keyboard buffer so held keys never pile up.
static void ApplyStep(void (*show)()) {
    SetTypematic(KeyboardDelay, KeyboardRate);
    show();
    WaitTicks(1);
    ClearKeyBuffer();
}

void KeyboardTestScreen() {
    int16_t row = TopRow, column = 1;
    int16_t previousRow = TopRow, previousColumn = 1;

    ClearBox(1, 1, 25, 80, BrightWhiteOnBlue);
    PrintAt(Literal(" Delay:    "), 1, 1, BrightWhiteOnRed);
    PrintAt(Literal(" Rate :    "), 2, 1, BrightWhiteOnRed);
    ShowDelay();
    ShowRate();
    PrintAt(Literal("   D = KB Delay, R = KB Rate  <Esc> = Quit,   Use arrows to test cursor speed   "), 25, 1,
            BrightWhiteOnRed);

    for (;;) {
        // A blank shows only its background: black on blue looks like the cleared screen.
        PrintAt(Literal(" "), previousRow, previousColumn, BlackOnBlue);
        PrintAt(Literal("K"), row, column, BrightWhiteOnRed);
        previousRow = row;
        previousColumn = column;

        int16_t key = GetKey();
        while (key == 0) key = GetKey();

        switch (key) {
        case KeyEsc:
            return;
        case 'R':
        case 'r':
            ClearKeyBuffer();
            KeyboardRate = KeyboardRate + 1 > 30 ? 2 : int16_t(KeyboardRate + 1);
            ApplyStep(ShowRate);
            break;
        case 'D':
        case 'd':
            ClearKeyBuffer();
            KeyboardDelay = KeyboardDelay + 1 > 3 ? 0 : int16_t(KeyboardDelay + 1);
            ApplyStep(ShowDelay);
            break;
        case KeyUp:
            if (--row < TopRow) row = BottomRow;
            break;
        case KeyDown:
            if (++row > BottomRow) row = TopRow;
            break;
        case KeyLeft:
            if (--column < 1) column = 80;
            break;
        case KeyRight:
            if (++column > 80) column = 1;
            break;
        default:
            break;
        }
    }
}
