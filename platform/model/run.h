// Running the program on a Machine: from its entry to DosExit.
#ifndef TACTIMO_MODEL_RUN_H
#define TACTIMO_MODEL_RUN_H

#include "platform/model/machine.h"

namespace model {

// Thrown by DosExit in the model to unwind to whoever started the program.
struct ProgramEnded {
    int Code;
};

// Zeroes the program's own variables (as the DOS start-up code zeroes its
// BSS), makes `machine` current, calls the program's entry and returns the
// exit code it ended with. Anything a device throws to end the run (a used-up
// test script) passes through.
int RunProgram(Machine& machine);
// The same from the program's second entry (ApplyEntry): the control files
// applied as start-up applies them, and the end.
int RunApplyEntry(Machine& machine);

// Zeroes every PROGRAM_STATE variable, as a fresh start does. RunProgram calls
// it; tests that call the program's routines directly call it first.
void ClearProgramState();

}  // namespace model

#endif
