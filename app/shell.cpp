// The application shell: start-up, the main menu that connects the screens,
// the refusal beep and the exit sequence.
#include "app/shell.h"

#include "app/controlfiles.h"
#include "app/settings.h"
#include "keyboard/services.h"
#include "keyboard/testscreen.h"
#include "mouse/mouse.h"
#include "mouse/testscreen.h"
#include "platform/platform.h"
#include "toolkit/display.h"
#include "toolkit/state.h"

PROGRAM_STATE int16_t KeyboardDelay;
PROGRAM_STATE int16_t KeyboardRate;
PROGRAM_STATE int16_t MouseHorizontal;
PROGRAM_STATE int16_t MouseVertical;
PROGRAM_STATE int16_t MousePresent;

// The text cursor as start-up found it, put back on every way out.
PROGRAM_STATE static uint16_t SavedCursorShape;

enum : int16_t { ShadeCharacter = 177 };   // the medium shade block, the menu's background
enum : uint16_t { HiddenCursor = 0x2000, StandardOutput = 1 };

// The part of start-up that both entries run: the control files' constants,
// the mouse reset that decides MousePresent, and the control files found and
// applied (or the refusal, which ends the program).
static void SetUpSettings() {
    SetUpControlFileConstants();
    int16_t buttons = 0;
    MouseReset(buttons);
    MousePresent = buttons >= 2 ? -1 : 0;
    DiscoverControlFiles();
}

void ProgramEntry() {
    BiosClearScreen();
    SetBlink(0);
    SavedCursorShape = BiosGetCursorShape();
    BiosSetCursorShape(HiddenCursor);
    SetUpSettings();
    MainMenu();
}

void ApplyEntry() {
    // Noted so that EndProgram, on the refusal's way out too, puts back the
    // cursor it found, which this entry never changes.
    SavedCursorShape = BiosGetCursorShape();
    SetUpSettings();
    EndProgram(0);
}

static void DrawMainMenu() {
    FillBox(1, 1, 25, 80, LightGreyOnLightBlue, ShadeCharacter);
    ClearBox(5, 17, 7, 63, BrightWhiteOnBlue);
    PrintAt(Literal("Tactimo 1.0"), 6, 19, BrightWhiteOnBlue);
    ClearBox(9, 17, 11, 63, BlueOnLightCyan);
    PrintAt(Literal("Press K to test & set Keyboard sensitivity"), 10, 19, BlueOnLightCyan);
    if (MousePresent != 0) {
        ClearBox(13, 17, 15, 63, BlueOnLightCyan);
        PrintAt(Literal("Press M to test & set Mouse sensitivity "), 14, 21, BlueOnLightCyan);
    }
    // Without a mouse the exit box moves up into the mouse box's place.
    ClearBox(int16_t(13 - 4 * MousePresent), 17, int16_t(15 - 4 * MousePresent), 63, BlueOnLightCyan);
    PrintAt(Literal("Press <Esc> to exit/save"), int16_t(14 - 4 * MousePresent), 28, BlueOnLightCyan);
}

void MainMenu() {
    for (;;) {
        DrawMainMenu();
        for (;;) {
            int16_t key = GetKey();
            if (key != KeyEsc && key != 'K' && key != 'M' && key != 'k' && key != 'm') continue;
            if (key == KeyEsc) SaveAndExit();
            if (key > 'M') key = int16_t(key - 32);
            if (key == 'M') {
                if (MousePresent != 0) {
                    MouseTestScreen();
                    break;
                }
                ErrorBeep();
                continue;
            }
            KeyboardTestScreen();
            break;
        }
    }
}

void ErrorBeep() {
    Tone(1000, 1);
    Tone(1600, 1);
    Tone(1000, 1);
}

void SaveAndExit() {
    SetBlink(1);
    BiosClearScreen();
    SaveKeyboardFile();
    SaveMouseFile();
    PrintLine(Literal("New KB & Mouse sensitivity files created"));
    EndProgram(0);
}

void EndProgram(uint8_t exitCode) {
    BiosSetCursorShape(SavedCursorShape);
    DosExit(exitCode);
}

void PrintText(const CountedString& text) { DosWrite(StandardOutput, text.Chars, text.Length); }

void PrintLine(const CountedString& text) {
    PrintText(text);
    PrintText(Literal("\r\n"));
}
