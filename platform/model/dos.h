// DOS as dos.cpp and console.cpp keep it: the current directory's disk, the
// search in progress and what the searches returned, the open files,
// standard input and output, the critical error, and the failures a test
// injects.
#ifndef TACTIMO_MODEL_DOS_H
#define TACTIMO_MODEL_DOS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/model/disk.h"

namespace model {

// A failure injected into DOS, as a countdown: the `Countdown`th call that
// can fail and matches `Function` and `Name` fails with `Error`, or, when
// Error is CriticalError, raises a critical error (INT 24h) and then fails
// with 83. The fault is then spent, unless `Persistent`: then every matching
// call from there on fails the same way (a drive that has gone).
struct DosFault {
    static constexpr uint16_t CriticalError = 0;
    uint32_t Countdown = 1;     // 1: the next matching call
    uint16_t Error = CriticalError;
    uint8_t Function = 0;       // AH of the calls that count; 0: any that can fail
    std::string Name;           // only calls on this name (as given, any case); "": any
    bool Persistent = false;
};

// The DOS error codes an INT 21h function can answer; empty for the calls
// that always work (vectors, the transfer area, device information, the end).
const std::vector<uint16_t>& DosErrorsOf(uint8_t function);

struct DosState {
    Disk* CurrentDisk = nullptr;
    uint8_t* DiskTransferArea = nullptr;   // null: DOS's own, at PSP:0080h
    struct Search {
        std::string Template;              // the pattern as 11 characters, "????????KBS"
        uint16_t Mask = 0;                 // the attribute mask
        std::string Pattern;               // as the program gave it, "*.KBS"
        std::vector<DiskEntry> Matches;    // taken when the search starts
        size_t Next = 0;
    };
    Search FindState;                      // what find next goes on with
    // What a trace of the DOS calls would show of the searches: for each
    // pattern as the program gave it, the names (as the search record shows
    // them) that its latest find first and the find next calls after it
    // returned, in order. A failed find first leaves the pattern's list empty.
    std::map<std::string, std::vector<std::string>> SearchResults;
    std::map<uint16_t, int> OpenFiles;     // DOS handle (5 up) to the disk's open file
    uint32_t Calls = 0;                    // INT 21h calls so far

    // Standard output (handle 1) as bytes. When it is the console they also
    // appear on the screen at the cursor.
    std::string Console;
    bool StdinIsConsole = true, StdoutIsConsole = true;

    // Injected failures (Machine::Fail): a countdown over the calls that can
    // fail; the others are never counted.
    std::vector<DosFault> Faults;
    // What the INT 24h handler is told (AH, and DI's low byte): by default a
    // failed directory read on drive C that may be ignored, retried or
    // failed, with "drive not ready".
    uint8_t CriticalAh = 0x3C, CriticalDi = 0x02;
    int CriticalAnswer = -1;               // AL of the last INT 24h answer (-1: none yet)
    bool PromptShown = false;              // a critical error reached DOS's own handler
};

}  // namespace model

#endif
