// The settings, owned by the application shell for the whole run. The test
// screens change them in place; the exit sequence writes them into the
// control file names.
#ifndef TACTIMO_SETTINGS_H
#define TACTIMO_SETTINGS_H

#include <stdint.h>

extern int16_t KeyboardDelay;     // BIOS delay code, 0..3
extern int16_t KeyboardRate;      // speed level, 2..30 (rate code = 30 - level)
extern int16_t MouseHorizontal;   // mickeys per 8 driver units
extern int16_t MouseVertical;
extern int16_t MousePresent;      // -1 with a driver of two or more buttons, else 0

#endif
