// Display detection and direct screen output. Detection runs once, on the
// first use of any output operation; every cell is then stored straight into
// text screen memory, on a CGA only during a retrace so the screen does not
// snow.
#include "toolkit/display.h"

#include "platform/platform.h"
#include "toolkit/state.h"

PROGRAM_STATE DisplayState Display;

enum : uint8_t { MonochromeCrt = 0xB4 };
enum : uint16_t {
    MonochromeStatus = 0x3BA,
    ColourStatus = 0x3DA,
    MonochromeModeControl = 0x3B8,
    ColourModeControl = 0x3D8,
    // Each screen segment spans 32 KiB of screen memory: no cell is stored beyond it.
    ScreenMemoryBytes = 0x8000,
};

// Steps 3 to 5 of detection: what the video BIOS says about the adapter.
static uint16_t ClassFromBios(uint8_t crt) {
    uint8_t al = 0, bl = 0;
    BiosDisplayCombination(al, bl);
    if (al == 0x1A) {
        if (bl == 7) return crt == MonochromeCrt ? 6 : 11;
        if (bl == 8) return crt != MonochromeCrt ? 7 : 6;
    }
    uint8_t bh = 0, egaBl = 0x10, cl = 0;
    BiosEgaInformation(bh, egaBl, cl);
    if (egaBl != 0x10) {
        if ((cl & 6) != 6) return bh == 0 ? 5 : 4;
        if (bh == 0) return 10;
    }
    if (crt == MonochromeCrt) return 1;
    al = 0;
    BiosDisplayCombination(al, bl);
    if (al == 0) {
        Display.RetracePort = ColourStatus;
        return 3;
    }
    return bl == 0x0B ? 8 : 9;
}

void DetectVideo() {
    if (Display.AdapterClass != 0) return;
    Display.ScreenSegment = 0xB800;
    uint8_t crt = PeekByte(0x0040, 0x0063);
    uint16_t adapterClass = 0;
    if (crt == MonochromeCrt) {
        Display.ScreenSegment = 0xB000;
        // A Hercules card's vertical sync bit keeps changing; an MDA's stays put.
        uint8_t first = PortIn(MonochromeStatus) & 0x80;
        for (uint16_t tries = 0; tries < 0x8000; ++tries) {
            if ((PortIn(MonochromeStatus) & 0x80) != first) {
                adapterClass = 2;
                break;
            }
        }
    }
    if (adapterClass == 0) adapterClass = ClassFromBios(crt);
    Display.AdapterClass = adapterClass;
}

static void StoreCell(uint16_t offset, uint8_t character, uint8_t attribute) {
    if (attribute == uint8_t(CharactersOnly))
        PokeByte(Display.ScreenSegment, offset, character);
    else
        PokeWord(Display.ScreenSegment, offset, uint16_t(attribute << 8 | character));
}

static void WriteCell(uint16_t offset, uint8_t character, uint8_t attribute) {
    if (offset >= ScreenMemoryBytes) return;
    uint8_t port = uint8_t(Display.RetracePort);
    if (port == 0) {
        StoreCell(offset, character, attribute);
        return;
    }
    // Let a retrace under way end, then store at the start of the next one.
    while (PortIn(Display.RetracePort) & 1) {
    }
    DisableInterrupts();
    while (!(PortIn(Display.RetracePort) & 1)) {
    }
    StoreCell(offset, character, attribute);
    EnableInterrupts();
}

// The offset of (row, column): the row is taken in 8 bits and multiplied by
// the 8-bit row length; the column part is full 16-bit.
static uint16_t CellOffset(int16_t row, int16_t column, uint8_t rowLength) {
    return uint16_t(uint16_t(uint8_t(row - 1)) * rowLength + uint16_t((column - 1) * 2));
}

static uint8_t RowLength() {
    if (Display.ScreenSegment == 0) DetectVideo();
    uint8_t mode = 0, columns = 0;
    BiosGetVideoMode(mode, columns);
    return uint8_t(columns * 2);
}

static void FillCells(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t attribute,
                      uint8_t character) {
    uint8_t rowLength = RowLength();
    uint16_t offset = CellOffset(top, left, rowLength);
    uint8_t rows = uint8_t(bottom - top + 1);
    uint8_t columns = uint8_t(right - left + 1);
    for (uint8_t row = 0; row < rows; ++row) {
        uint16_t at = offset;
        for (uint8_t column = 0; column < columns; ++column, at += 2) WriteCell(at, character, attribute);
        offset = uint16_t(offset + rowLength);
    }
}

void ClearBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attribute) {
    FillCells(top, left, bottom, right, uint8_t(attribute), ' ');
}

void FillBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attribute,
             int16_t character) {
    FillCells(top, left, bottom, right, uint8_t(attribute), uint8_t(character));
}

void PrintAt(const CountedString& text, int16_t row, int16_t column, int16_t attribute) {
    uint16_t offset = CellOffset(row, column, RowLength());
    for (uint16_t i = 0; i < text.Length; ++i, offset = uint16_t(offset + 2))
        WriteCell(offset, uint8_t(text.Chars[i]), uint8_t(attribute));
}

void SetBlink(int16_t flag) {
    if (Display.ScreenSegment == 0) DetectVideo();
    uint8_t blink = uint8_t(flag) != 0 ? 1 : 0;
    uint8_t mode = 0, columns = 0;
    BiosGetVideoMode(mode, columns);
    if (mode > 3 && mode != 7) return;
    // Mode control: 80-column text, video enabled, and bit 5 for blinking.
    uint8_t modeControl = blink ? 0x29 : 0x09;
    switch (Display.AdapterClass) {
    case 1:
    case 2:
        PortOut(MonochromeModeControl, modeControl);
        break;
    case 3:
        PortOut(ColourModeControl, modeControl);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 10:
        BiosSetBlinkIntensity(blink);
        break;
    default:
        break;
    }
}
