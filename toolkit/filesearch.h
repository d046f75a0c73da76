// The directory search and its critical-error guard. FileCount and
// ReadFileNames replace the INT 24h handler for the length of one search, so a
// disk failure ends the search quietly instead of reaching DOS's prompt.
#ifndef TACTIMO_FILESEARCH_H
#define TACTIMO_FILESEARCH_H

#include <stdint.h>

#include "platform/platform.h"
#include "toolkit/text.h"

struct SearchState {
    uint8_t SearchRecord[43];   // the disk transfer area; found name at 1Eh
    char SearchName[65];        // the pattern, zero-terminated
    uint16_t SavedHandlerSegment, SavedHandlerOffset;   // INT 24h before the search
};
extern SearchState Search;

// Set to 1 by the critical-error handler; seen and cleared by GuardedDosCall.
// C linkage: the DOS program's INT 24h entry sets it from assembly.
extern "C" volatile uint8_t CriticalErrorFlag;

int16_t FileCount(const CountedString& pattern);
void ReadFileNames(const CountedString& pattern, CountedString* slots, uint16_t slotCount);

// The guard.
void GuardDosCalls();
bool MakeSearchName(const CountedString& pattern);
// One INT 21h call of a search: the function in AH (1Ah, 4Eh, 4Fh) with the
// mask in CX. Returns false when a critical error was recorded: the caller
// goes to its recovery step (its own ending) at once.
bool GuardedDosCall(uint8_t function, uint16_t cx, DosResult& result);
// What the INT 24h entry does: records the failure, answers "ignore" (0).
uint8_t CriticalErrorHandler();
void ReleaseDosCalls();

#endif
