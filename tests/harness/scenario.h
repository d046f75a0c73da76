// Scenario tests: the whole program run from its entry on the model, with a
// scripted user and a virtual clock; afterwards the test reads the screen,
// the log, the console lines, the files and the exit code.
//
// The scripted user is slow: each action in the script happens when the
// program next waits for input (GetKey, MouseWaitEvent), never while it waits
// for a timer tick. When the script is used up and the program waits for
// input again, the run stops there (Ended is false) so the test can look at
// the screen as the user sees it.
#ifndef TACTIMO_TESTS_SCENARIO_H
#define TACTIMO_TESTS_SCENARIO_H

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/model/disk.h"
#include "platform/model/machine.h"

namespace harness {

// BIOS keystroke words: scan code << 8 | character code.
enum : uint16_t {
    EscKey = 0x011B,
    EnterKey = 0x1C0D,
    UpKey = 0x4800,
    DownKey = 0x5000,
    LeftKey = 0x4B00,
    RightKey = 0x4D00,
    F1Key = 0x3B00,
};
// The keystroke of a printable character on a US keyboard ('K' = 0x254B).
uint16_t KeyFor(char c);

// Thrown by the scripted devices when the program waits for input and the
// script has nothing more; RunProgram passes it through to Scenario::Run.
struct ScriptUsedUp {};

class ScriptedDevices : public model::Devices {
public:
    uint64_t Now = 0;                      // virtual microseconds
    uint64_t UserDelayMicros = 100000;     // how long the user takes per action
    // A run whose virtual clock passes this fails at once rather than spinning.
    uint64_t ClockLimitMicros = 3600ull * 1000000ull;
    std::deque<std::function<void(model::Machine&)>> Script;
    std::vector<std::pair<bool, uint16_t>> SpeakerEvents;   // on/off, divisor

    uint64_t NowMicros() override { return Now; }
    void WaitForEvent(model::Machine& machine, uint64_t deadline) override;
    void Speaker(bool on, uint16_t divisor) override { SpeakerEvents.push_back({on, divisor}); }
};

struct RunResult {
    bool Ended;      // the program ended (DosExit); false: it waits for input
    int ExitCode;    // when Ended
};

// A scenario's machine is current from construction on and the program's
// variables are zero, so a test may also call the program's routines directly.
class Scenario {
public:
    explicit Scenario(model::Adapter adapter = model::Adapter::VgaColour);
    ~Scenario();

    ScriptedDevices Devices;
    model::Machine Machine;
    model::MemoryDisk Disk;     // the current directory (Machine.Dos.CurrentDisk)

    // The script.
    Scenario& Press(uint16_t keystroke);
    Scenario& Type(const std::string& characters);   // one Press per character
    Scenario& Then(std::function<void(model::Machine&)> action);   // any user action

    RunResult Run();

    // The virtual clock moves on by `micros` now, as time passing between
    // two platform calls: the machine sees the ticks at its next call.
    void ClockStep(uint64_t micros) { Devices.Now += micros; }

    // The screen (text screen memory of the active adapter), rows and columns from 1.
    uint8_t Char(int row, int column) const;
    uint8_t Attr(int row, int column) const;
    std::string Text(int row, int column, int length) const;   // raw bytes
    std::string Dump() const;   // 25 lines of code page 437 as UTF-8, then the attributes
};

// The INT 33h calls in the machine's log, with the registers as they went in.
struct Registers {
    uint16_t Ax, Bx, Cx, Dx;
};
std::vector<Registers> Int33Calls(const model::Machine& machine);

// What the program wrote to standard output, as lines without their CR LF.
std::vector<std::string> ConsoleLines(const model::Machine& machine);

// Code page 437 as the screen shows it, as UTF-8 (0x01..0x1F as their glyphs).
std::string Cp437ToUtf8(uint8_t byte);

}  // namespace harness

#endif
