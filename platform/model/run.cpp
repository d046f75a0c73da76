// Running the program on a Machine: a fresh start (the program's variables
// zeroed, as the DOS start-up code zeroes the BSS), the entry, and the exit
// code that DosExit unwinds with.
#include "platform/model/run.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// The linker brackets the section that PROGRAM_STATE puts the program's
// variables in. Weak, so a program with no variables yet still links.
extern "C" char __start_tactimo_state[] __attribute__((weak));
extern "C" char __stop_tactimo_state[] __attribute__((weak));

namespace model {

void ClearProgramState() {
    char* start = __start_tactimo_state;
    char* stop = __stop_tactimo_state;
    if (start != nullptr && stop > start)
        std::memset(start, 0, size_t(stop - start));
}

namespace {

int Run(Machine& machine, void (*entry)()) {
    ClearProgramState();
    SetCurrent(&machine);
    try {
        entry();
    } catch (const ProgramEnded& ended) {
        return ended.Code;
    }
    std::abort();   // unreachable: both entries end in DosExit
}

}  // namespace

int RunProgram(Machine& machine) { return Run(machine, ProgramEntry); }

int RunApplyEntry(Machine& machine) { return Run(machine, ApplyEntry); }

}  // namespace model
