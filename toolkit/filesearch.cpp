// The directory search under its own critical-error guard. For the length of
// one FileCount or ReadFileNames the INT 24h vector points at the platform's
// entry, which records the failure and tells DOS to ignore it; the check after
// every DOS call of the search then abandons the search (an early return to
// the routine's ending), and the old vector is put back on every path.
#include "toolkit/filesearch.h"

#include "platform/platform.h"
#include "toolkit/state.h"

PROGRAM_STATE SearchState Search;
PROGRAM_STATE volatile uint8_t CriticalErrorFlag;

enum : uint8_t {
    CriticalErrorVector = 0x24,
    SetDiskTransferArea = 0x1A,
    FindFirst = 0x4E,
    FindNext = 0x4F,
};
enum : uint16_t {
    SearchAttributes = 0x27,   // read-only, hidden, system, archive; no directories or labels
    FoundNameOffset = 0x1E,
    SlotLength = 12,
    MaximumPattern = 64,
};

void GuardDosCalls() {
    DosGetVector(CriticalErrorVector, Search.SavedHandlerSegment, Search.SavedHandlerOffset);
    uint16_t segment = 0, offset = 0;
    CriticalErrorEntry(segment, offset);
    DosSetVector(CriticalErrorVector, segment, offset);
    CriticalErrorFlag = 0;
}

void ReleaseDosCalls() {
    DosSetVector(CriticalErrorVector, Search.SavedHandlerSegment, Search.SavedHandlerOffset);
}

bool MakeSearchName(const CountedString& pattern) {
    if (pattern.Length == 0 || pattern.Length > MaximumPattern) return false;
    for (uint16_t i = 0; i < pattern.Length; ++i) Search.SearchName[i] = pattern.Chars[i];
    Search.SearchName[pattern.Length] = 0;
    return true;
}

bool GuardedDosCall(uint8_t function, uint16_t cx, DosResult& result) {
    switch (function) {
    case SetDiskTransferArea:
        result = DosSetDiskTransferArea(Search.SearchRecord);
        break;
    case FindFirst:
        result = DosFindFirst(Search.SearchName, cx);
        break;
    default:
        result = DosFindNext();
        break;
    }
    if (CriticalErrorFlag != 0) {
        CriticalErrorFlag = 0;
        return false;
    }
    return true;
}

uint8_t CriticalErrorHandler() {
    CriticalErrorFlag = 1;
    return 0;   // ignore: DOS completes the call as failed
}

// The search proper; a false return from GuardedDosCall is the recovery step.
// A failed call other than the end of the matches is noted in Search.Failure.
static void Answered(const DosResult& result, bool first) {
    if (!result.Carry || result.Ax == DosNoMoreFiles || (first && result.Ax == DosFileNotFound)) return;
    Search.Failure = result.Ax;
}

static bool Guarded(uint8_t function, uint16_t cx, DosResult& result) {
    if (GuardedDosCall(function, cx, result)) return true;
    Search.Failure = SearchCriticalError;
    return false;
}

static int16_t CountMatches(const CountedString& pattern) {
    DosResult result;
    if (!Guarded(SetDiskTransferArea, 0, result)) return 0;
    if (!MakeSearchName(pattern)) return 0;
    if (!Guarded(FindFirst, SearchAttributes, result)) return 0;
    Answered(result, true);
    int16_t count = 0;
    while (!result.Carry) {
        ++count;
        if (!Guarded(FindNext, 0, result)) return 0;
        Answered(result, false);
    }
    return count;
}

int16_t FileCount(const CountedString& pattern) {
    Search.Failure = 0;
    GuardDosCalls();
    int16_t count = CountMatches(pattern);
    ReleaseDosCalls();
    return count;
}

static void FillSlots(const CountedString& pattern, CountedString* slots, uint16_t slotCount) {
    DosResult result;
    if (!Guarded(SetDiskTransferArea, 0, result)) return;
    if (!MakeSearchName(pattern)) return;
    if (!Guarded(FindFirst, SearchAttributes, result)) return;
    Answered(result, true);
    for (uint16_t slot = 0; !result.Carry && slot < slotCount; ++slot) {
        CountedString& name = slots[slot];
        if (name.Length < SlotLength) return;
        const uint8_t* found = Search.SearchRecord + FoundNameOffset;
        uint16_t at = 0;
        for (; at < SlotLength && found[at] != 0; ++at) name.Chars[at] = char(found[at]);
        for (; at < SlotLength; ++at) name.Chars[at] = ' ';
        if (!Guarded(FindNext, 0, result)) return;
        Answered(result, false);
    }
}

void ReadFileNames(const CountedString& pattern, CountedString* slots, uint16_t slotCount) {
    Search.Failure = 0;
    GuardDosCalls();
    FillSlots(pattern, slots, slotCount);
    ReleaseDosCalls();
}
