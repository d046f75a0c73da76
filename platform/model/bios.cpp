// The model's BIOS: the keyboard services of INT 16h over the BIOS keyboard
// buffer, and the video services of INT 10h as the installed adapter profile
// answers them, with the teletype output that DOS's console uses.
//
// Map: keyboard (01h, 00h, 0305h) - video (0Fh, 1A00h, 1200h, 1003h, clear,
// cursor) - teletype.
#include <cstdio>

#include "platform/model/bios.h"
#include "platform/model/machine.h"
#include "platform/platform.h"

namespace {

using model::Bda::Segment;
namespace Bda = model::Bda;
constexpr uint16_t Rows = 25;

void Logf(model::Machine& machine, const char* format, unsigned a, unsigned b = 0) {
    char line[48];
    std::snprintf(line, sizeof line, format, a, b);
    machine.Record(line);
}

bool BufferEmpty(model::Machine& machine) {
    return machine.Word(Segment, Bda::KeyboardHead) == machine.Word(Segment, Bda::KeyboardTail);
}

}  // namespace

// ---- Keyboard, INT 16h.
bool BiosKeyWaiting() {
    model::Machine& machine = model::Current();
    machine.Deliver();
    machine.Poll(model::Machine::PollKeyWaiting,
                 BufferEmpty(machine) ? 0 : machine.Word(Segment, machine.Word(Segment, Bda::KeyboardHead)));
    return !BufferEmpty(machine);
}

uint16_t BiosReadKey() {
    model::Machine& machine = model::Current();
    machine.Deliver();
    // The BIOS handler enables interrupts while it waits, whatever the caller
    // had; its IRET restores the caller's flag.
    bool enabled = machine.InterruptsEnabled;
    machine.InterruptsEnabled = true;
    machine.Deliver();
    while (BufferEmpty(machine)) machine.WaitFor(UINT64_MAX);
    machine.InterruptsEnabled = enabled;

    uint16_t head = machine.Word(Segment, Bda::KeyboardHead);
    uint16_t keystroke = machine.Word(Segment, head);
    head = uint16_t(head + 2);
    if (head >= machine.Word(Segment, Bda::BufferEnd)) head = machine.Word(Segment, Bda::BufferStart);
    machine.SetWord(Segment, Bda::KeyboardHead, head);
    machine.StateChanged();
    Logf(machine, "int16 00 -> %04X", keystroke);
    return keystroke;
}

void BiosSetTypematic(uint8_t delayCode, uint8_t rateCode) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    Logf(machine, "int16 0305 BH=%02X BL=%02X", delayCode, rateCode);
    machine.Keyboard.DelayCode = delayCode;
    machine.Keyboard.RateCode = rateCode;
    machine.Host.Typematic(delayCode, rateCode);
}

// ---- Video, INT 10h.
void BiosGetVideoMode(uint8_t& mode, uint8_t& columns) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    machine.Record("int10 0F");
    mode = machine.Video.Mode;
    columns = machine.Columns();
}

void BiosDisplayCombination(uint8_t& al, uint8_t& bl) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    machine.Record("int10 1A00");
    if (machine.Video.Adapter.DisplayCombination) {
        al = 0x1A;
        bl = machine.Video.Adapter.DisplayCode;
    } else {
        al = 0x00;   // an older BIOS returns with AX as it came in
    }
}

void BiosEgaInformation(uint8_t& bh, uint8_t& bl, uint8_t& cl) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    machine.Record("int10 1200");
    if (machine.Video.Adapter.Ega) {
        bh = machine.Video.Adapter.EgaBh;
        bl = 0x03;   // 256 KiB of display memory
        cl = machine.Video.Adapter.EgaCl;
    } else {
        bl = 0x10;   // no EGA-class BIOS: BL as it came in
    }
}

void BiosSetBlinkIntensity(uint8_t bl) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    Logf(machine, "int10 1003 BL=%02X", bl);
    if (machine.Video.Adapter.BiosBlinkToggle && bl <= 1) machine.Video.Blink = bl == 1;
}

void BiosClearScreen() {
    model::Machine& machine = model::Current();
    machine.Deliver();
    machine.Record("int10 clear");
    uint16_t segment = machine.ScreenSegment();
    for (uint16_t cell = 0; cell < machine.Columns() * Rows; ++cell) machine.SetWord(segment, cell * 2, 0x0720);
    machine.Video.CursorRow = machine.Video.CursorColumn = 0;
    machine.SetWord(Segment, Bda::CursorPosition, 0);
}

uint16_t BiosGetCursorShape() {
    model::Machine& machine = model::Current();
    machine.Deliver();
    machine.Record("int10 03");
    return machine.Video.CursorShape;
}

void BiosSetCursorShape(uint16_t shape) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    Logf(machine, "int10 cursor %04X", shape);
    machine.Video.CursorShape = shape;
    machine.SetWord(Segment, Bda::CursorShape, shape);
}

// ---- Teletype (INT 10h function 0Eh): the character at the cursor, keeping
// the attribute already there; CR, LF, BS and BEL act; the screen scrolls up
// at the bottom, the new row taking the attribute under the cursor.
namespace model {

void Machine::Teletype(uint8_t ch) {
    uint8_t& cursorRow = Video.CursorRow;
    uint8_t& cursorColumn = Video.CursorColumn;
    uint16_t segment = ScreenSegment();
    auto cell = [&](unsigned row, unsigned column) { return uint16_t((row * Columns() + column) * 2); };
    switch (ch) {
    case 0x07:
        break;
    case 0x08:
        if (cursorColumn > 0) --cursorColumn;
        break;
    case 0x0D:
        cursorColumn = 0;
        break;
    case 0x0A:
        ++cursorRow;
        break;
    default:
        At(segment, cell(cursorRow, cursorColumn)) = ch;
        if (++cursorColumn == Columns()) {
            cursorColumn = 0;
            ++cursorRow;
        }
        break;
    }
    if (cursorRow == Rows) {
        cursorRow = Rows - 1;
        uint8_t attribute = At(segment, uint16_t(cell(cursorRow, cursorColumn) + 1));
        for (unsigned row = 1; row < Rows; ++row)
            for (unsigned column = 0; column < Columns(); ++column)
                SetWord(segment, cell(row - 1, column), Word(segment, cell(row, column)));
        for (unsigned column = 0; column < Columns(); ++column)
            SetWord(segment, cell(Rows - 1, column), uint16_t(attribute << 8 | 0x20));
    }
    SetWord(Bda::Segment, Bda::CursorPosition, uint16_t(cursorRow << 8 | cursorColumn));
}

}  // namespace model
