// Display detection and direct screen output: boxes and strings stored
// straight into text screen memory, and the blink / intensity switch; the
// screens' colours. Rows 1..25, columns 1..80.
#ifndef TACTIMO_DISPLAY_H
#define TACTIMO_DISPLAY_H

#include <stdint.h>

#include "toolkit/text.h"

struct DisplayState {
    uint16_t ScreenSegment;   // B800h colour, B000h monochrome; 0 until detected
    uint16_t RetracePort;     // 3DAh on a CGA (class 3), else 0: write at once
    uint16_t AdapterClass;    // 1..11; 0 until detected
};
extern DisplayState Display;

// Text attributes: background in the high four bits, foreground in the low.
// The program runs with blinking off, so backgrounds 8 to 15 are bright.
enum : int16_t {
    BlackOnBlue = 0x10, BrightWhiteOnBlue = 0x1F, BrightWhiteOnRed = 0x4F,
    LightGreyOnLightBlue = 0x97, BlueOnLightCyan = 0xB1,
    CharactersOnly = 0xFF,   // not a colour: the characters change, the attributes on screen stay
};

void DetectVideo();
void SetBlink(int16_t flag);
void ClearBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attribute);
void FillBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attribute,
             int16_t character);
void PrintAt(const CountedString& text, int16_t row, int16_t column, int16_t attribute);

#endif
