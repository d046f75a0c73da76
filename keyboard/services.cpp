// Keyboard, timer and speaker services: key reading through the keyboard
// BIOS, the BIOS keyboard buffer emptied by hand, typematic programming, waits
// on the BIOS tick count and tones on timer channel 2.
#include "keyboard/services.h"

#include "platform/platform.h"
#include "toolkit/state.h"

enum : uint16_t {
    BiosData = 0x0040,
    BufferHead = 0x001A,
    BufferTail = 0x001C,
    BufferStart = 0x001E,   // the standard 16-word buffer; the start word at 0080h is not consulted
    TickCount = 0x006C,
    TimerCommand = 0x43,
    TimerChannel2 = 0x42,
    SystemControl = 0x61,
};

int16_t GetKey() {
    // Keys typed ahead and repeats piled up while the caller was busy never count.
    while (BiosKeyWaiting()) BiosReadKey();
    uint16_t keystroke = BiosReadKey();
    uint8_t character = uint8_t(keystroke);
    if (character != 0) return character;
    return int16_t(-int16_t(keystroke >> 8));
}

void ClearKeyBuffer() {
    DisableInterrupts();
    PokeWord(BiosData, BufferHead, BufferStart);
    PokeWord(BiosData, BufferTail, BufferStart);
    EnableInterrupts();
}

void SetTypematic(int16_t delay, int16_t level) {
    uint8_t delayCode = uint8_t(delay);
    uint8_t speed = uint8_t(level);
    if (delayCode > 3) return;
    if (speed < 2 || speed > 30) return;
    BiosSetTypematic(delayCode, uint8_t(30 - speed));
}

void WaitTicks(int16_t count) {
    for (int16_t pass = 0; pass < count; ++pass) {
        uint8_t first = PeekByte(BiosData, TickCount);
        while (PeekByte(BiosData, TickCount) == first) {
        }
    }
}

void Tone(int16_t frequency, int16_t ticks) {
    PortOut(TimerCommand, 0xB6);   // channel 2, low then high byte, square wave, binary
    uint16_t hertz = uint16_t(frequency);
    if (hertz < 37) return;
    uint16_t divisor = uint16_t(1190000ul / hertz);
    PortOut(TimerChannel2, uint8_t(divisor));
    PortOut(TimerChannel2, uint8_t(divisor >> 8));
    PortOut(SystemControl, PortIn(SystemControl) | 0x03);
    WaitTicks(ticks);
    PortOut(SystemControl, PortIn(SystemControl) & ~0x03);
}

int16_t FirstChar(const CountedString& text) {
    if (text.Length == 0) return -1;
    return uint8_t(text.Chars[0]);
}

PROGRAM_STATE static char KeyText[2];
PROGRAM_STATE static CountedString KeyResult;

const CountedString& ReadKeyNoWait() {
    KeyResult.Chars = KeyText;
    KeyResult.Length = 0;
    if (!BiosKeyWaiting()) return KeyResult;
    uint16_t keystroke = BiosReadKey();
    KeyText[0] = char(keystroke);
    KeyText[1] = char(keystroke >> 8);
    KeyResult.Length = KeyText[0] != 0 ? 1 : 2;
    return KeyResult;
}
