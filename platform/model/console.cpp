// The model's DOS console and program end: INT 21h functions 40h (write to a
// handle), 4400h (is the handle the console), 4Ch (end the program), and the
// far address of the program's INT 24h entry.
//
// The model keeps no file contents: writing to a handle other than the three
// standard ones fails with "invalid handle".
#include <cstdio>

#include "platform/model/machine.h"
#include "platform/model/run.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t DosInvalidHandle = 6;

model::Machine& EnterDos(uint8_t function, const char* line, uint16_t* failed = nullptr) {
    model::Machine& machine = model::Current();
    uint16_t code = machine.DosCall(function, line);
    if (failed) *failed = code;
    return machine;
}

}  // namespace

DosResult DosWrite(uint16_t handle, const char* bytes, uint16_t count) {
    char line[40];
    std::snprintf(line, sizeof line, "int21 40 BX=%04X CX=%04X", handle, count);
    uint16_t failed = 0;
    model::Machine& machine = EnterDos(0x40, line, &failed);
    if (failed) return {true, failed};
    if (handle > 2) return {true, DosInvalidHandle};

    // Standard output may be redirected; standard input and standard error
    // are the console here.
    bool toScreen = handle != 1 || machine.Dos.StdoutIsConsole;
    if (handle == 1) machine.Dos.Console.append(bytes, count);
    if (toScreen)
        for (uint16_t i = 0; i < count; ++i) machine.Teletype(uint8_t(bytes[i]));
    return {false, count};
}

bool DosHandleIsConsole(uint16_t handle) {
    char line[32];
    std::snprintf(line, sizeof line, "int21 4400 BX=%04X", handle);
    model::Machine& machine = EnterDos(0x44, line);
    switch (handle) {
    case 0: return machine.Dos.StdinIsConsole;
    case 1: return machine.Dos.StdoutIsConsole;
    case 2: return true;
    default: return false;
    }
}

void DosExit(uint8_t code) {
    char line[16];
    std::snprintf(line, sizeof line, "int21 4C %02X", code);
    EnterDos(0x4C, line);
    throw model::ProgramEnded{code};
}

void CriticalErrorEntry(uint16_t& segment, uint16_t& offset) {
    segment = model::ProgramCriticalSegment;
    offset = model::ProgramCriticalOffset;
}
