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
    // How the last FileCount or ReadFileNames ended: 0 when the directory
    // answered (a match, or "no more files" or "file not found": nothing
    // matches); else the DOS error code of the call that failed, or
    // SearchCriticalError. The result itself stays neutral either way.
    uint16_t Failure;
};
extern SearchState Search;

enum : uint16_t { SearchCriticalError = 0xFFFF };

// CriticalErrorFlag and CriticalErrorHandler, which the platform's INT 24h
// entry uses, are declared in platform/platform.h with the rest of what the
// program provides; they are defined here.

int16_t FileCount(const CountedString& pattern);
void ReadFileNames(const CountedString& pattern, CountedString* slots, uint16_t slotCount);

// The guard.
void GuardDosCalls();
bool MakeSearchName(const CountedString& pattern);
// One INT 21h call of a search: the function in AH (1Ah, 4Eh, 4Fh) with the
// mask in CX. Returns false when a critical error was recorded: the caller
// goes to its recovery step (its own ending) at once.
bool GuardedDosCall(uint8_t function, uint16_t cx, DosResult& result);
void ReleaseDosCalls();

#endif
