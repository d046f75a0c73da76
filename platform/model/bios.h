// The BIOS as bios.cpp and machine.cpp keep it: the layout of the BIOS data
// area (each offset named once), the keyboard's typematic setting, and the
// video state that INT 10h answers from.
#ifndef TACTIMO_MODEL_BIOS_H
#define TACTIMO_MODEL_BIOS_H

#include <cstdint>

namespace model {

// The BIOS data area at 0040:0000, the offsets the model keeps.
namespace Bda {
constexpr uint16_t Segment = 0x0040;
enum : uint16_t {
    Equipment = 0x0010,         // word; bits 4-5: initial video mode
    KeyboardHead = 0x001A,      // word: offset of the next keystroke to read
    KeyboardTail = 0x001C,      // word: offset where the next keystroke goes
    KeyboardBuffer = 0x001E,    // 16 words, to 003Dh
    KeyboardBufferEnd = 0x003E,
    VideoMode = 0x0049,         // byte
    Columns = 0x004A,           // word
    CursorPosition = 0x0050,    // word: row << 8 | column, page 0
    CursorShape = 0x0060,       // word: start line << 8 | end line
    CrtBase = 0x0063,           // word: CRT controller port, 3B4h monochrome or 3D4h colour
    TickCount = 0x006C,         // double word
    BufferStart = 0x0080,       // word: where the keyboard buffer starts
    BufferEnd = 0x0082,         // word: where it ends
    Rows = 0x0084,              // byte: rows on screen minus one
};
}  // namespace Bda

// The keyboard BIOS: the last typematic setting it took (-1: never set).
struct KeyboardState {
    int DelayCode = -1, RateCode = -1;
};

// What an adapter answers (machine.cpp's profiles).
struct AdapterProfile {
    uint8_t CrtByte;            // 0040:0063h: B4h monochrome, D4h colour
    bool Bit7Changes;           // 3BAh bit 7 toggles (Hercules)
    bool DisplayCombination;    // INT 10h AX=1A00h answers AL = 1Ah
    uint8_t DisplayCode;        // BL of 1A00h
    bool Ega;                   // INT 10h AH=12h BL=10h answers
    uint8_t EgaBh, EgaCl;
    bool BiosBlinkToggle;       // INT 10h AX=1003h is honoured
    uint8_t Mode;               // current video mode (7 monochrome, 3 colour)
    uint16_t ModeControlPort;   // 3B8h (MDA, Hercules), 3D8h (CGA); 0: none that sets blinking
};

// The video adapter and its BIOS.
struct VideoState {
    AdapterProfile Adapter{};
    uint8_t Mode = 3;                     // answered by INT 10h function 0Fh
    bool Blink = true;                    // attribute bit 7 blinks (else bright background)
    uint16_t CursorShape = 0x0607;
    uint8_t CursorRow = 0, CursorColumn = 0;   // the BIOS output cursor
};

}  // namespace model

#endif
