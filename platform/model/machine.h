// The software PC: everything the program can observe of a PC, and no more.
// The functions of platform/platform.h act on the current Machine; a test or
// the terminal front end builds one, plugs in its Devices and runs the
// program on it (run.h).
//
// Map: profiles (display adapters) - Devices (the host side: clock, input,
// speaker, screen) - Machine (memory, ports, BIOS, DOS, mouse driver state,
// the log) - the current machine.
//
// Asynchronous hardware is delivered at call boundaries: every platform call
// first runs Deliver(), which (unless the program has disabled interrupts)
// advances the BIOS tick count from the clock, moves arrived keystrokes into
// the BIOS keyboard buffer and hands mouse events to the driver. When the
// program polls (the tick byte, INT 16h function 01h, INT 33h function 6) and
// repeats a poll with nothing changed since, the machine is idle and waits in
// Devices::WaitForEvent instead of spinning.
#ifndef TACTIMO_MODEL_MACHINE_H
#define TACTIMO_MODEL_MACHINE_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/model/disk.h"

namespace model {

class Machine;
class Disk;  // disk.h

// ---- Display adapters: one profile per adapter class the program tells apart.
enum class Adapter {
    Mda = 1,              // CRT byte B4h, 3BAh bit 7 steady, no 1A00h, no EGA
    Hercules = 2,         // CRT byte B4h, 3BAh bit 7 changing
    Cga = 3,              // CRT byte D4h, no 1A00h, no EGA; retrace bit on 3DAh
    EgaMono = 4,          // EGA answers BH = 1, CL = 0Bh (bits 1, 2 not both set)
    EgaColour = 5,        // EGA answers BH = 0, CL = 09h
    VgaMono = 6,          // display code 7, CRT byte B4h
    VgaColour = 7,        // display code 8, CRT byte D4h
    McgaMono = 8,         // display code 0Bh, no EGA, CRT byte D4h
    McgaColour = 9,       // display code 0Ch, no EGA, CRT byte D4h
    EgaColourSwitches = 10,  // EGA answers BH = 0, CL = 06h
    VgaMonoColourCrt = 11,   // display code 7, CRT byte D4h
};

struct AdapterProfile {
    uint8_t CrtByte;            // 0040:0063h: B4h monochrome, D4h colour
    bool Bit7Changes;           // 3BAh bit 7 toggles (Hercules)
    bool DisplayCombination;    // INT 10h AX=1A00h answers AL = 1Ah
    uint8_t DisplayCode;        // BL of 1A00h
    bool Ega;                   // INT 10h AH=12h BL=10h answers
    uint8_t EgaBh, EgaCl;
    bool BiosBlinkToggle;       // INT 10h AX=1003h is honoured
    uint8_t Mode;               // current video mode (7 monochrome, 3 colour)
    uint16_t ModeControlPort;   // 3B8h (MDA, Hercules), 3D8h (CGA); 0: none that sets blinking
};
AdapterProfile ProfileOf(Adapter adapter);

// What vector 24h points at: DOS's own critical-error handler (the "Abort,
// Retry, Ignore" prompt) until the program installs its entry, which
// CriticalErrorEntry() gives as ProgramCriticalSegment:ProgramCriticalOffset.
constexpr uint16_t DosCriticalSegment = 0x0C2E, DosCriticalOffset = 0x0556;
constexpr uint16_t ProgramCriticalSegment = 0x1000, ProgramCriticalOffset = 0x0104;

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

// The DOS error codes an INT 21h function can answer (dos.cpp); empty for
// the calls that always work.
const std::vector<uint16_t>& DosErrorsOf(uint8_t function);

// ---- The host side of the machine.
class Devices {
public:
    virtual ~Devices() = default;
    // Monotonic time in microseconds since the machine was switched on.
    virtual uint64_t NowMicros() = 0;
    // The program is idle. Wait until input arrives (hand it over with
    // Machine::PressKey, MoveMouse, PressButton, ReleaseButton) or until the
    // clock reaches `deadline` (UINT64_MAX: no deadline, only input ends the
    // wait). A device that can never deliver more input ends the run by
    // throwing (for example a test whose script is used up).
    virtual void WaitForEvent(Machine& machine, uint64_t deadline) = 0;
    // The speaker gate (port 61h bits 0 and 1 both set) went on or off; the
    // divisor is the one last loaded into timer channel 2.
    virtual void Speaker(bool on, uint16_t divisor) { (void)on; (void)divisor; }
    // INT 16h AX=0305h reached the keyboard.
    virtual void Typematic(uint8_t delayCode, uint8_t rateCode) { (void)delayCode; (void)rateCode; }
};

// One write into text screen memory (segments B000h and B800h).
struct ScreenWrite {
    uint16_t Segment, Offset;
    uint8_t Size;      // 1 or 2 bytes
    uint16_t Value;
    size_t LogLength;  // lines in the log when the write happened: places it among them
};

// The mouse driver's state (INT 33h), driven by mouse_driver.cpp.
struct MouseDriver {
    bool Installed = false;      // vector 33h non-null
    bool ResetAnswers = true;    // false: the reset answers AX = 0
    uint16_t Buttons = 3;        // BX of the reset
    int16_t Visibility = -1;     // the driver's show counter; shown when 0
    int32_t X = 0, Y = 0;        // pointer in driver units
    int32_t RemainderX = 0, RemainderY = 0;   // mickeys not yet turned into units
    uint16_t RatioX = 8, RatioY = 16;         // mickeys per 8 units
    int16_t MinX = 0, MaxX = 639, MinY = 0, MaxY = 199;
    uint16_t Releases[2] = {0, 0};            // per button since the last report
    int16_t ReleaseX[2] = {0, 0}, ReleaseY[2] = {0, 0};   // where each was last released
    bool Held[2] = {false, false};
};

// A pointer-device event on its way to the driver.
struct MouseEvent {
    enum Kind { Move, Press, Release } What;
    int32_t A, B;   // Move: mickeys across and down; Press, Release: button in A
};

class Machine {
public:
    explicit Machine(Devices& devices, Adapter adapter = Adapter::VgaColour);
    ~Machine();

    Devices& Host;
    AdapterProfile Display;

    // 1 MiB of memory: the vector table at 0, the BIOS data area at 0040:0000,
    // text screen memory at B000:0000 and B800:0000.
    std::vector<uint8_t> Memory;
    // Addresses wrap at 1 MiB, as on a PC with the A20 line off.
    static uint32_t Linear(uint16_t segment, uint16_t offset) {
        return ((uint32_t(segment) << 4) + offset) & 0xFFFFF;
    }
    uint8_t& At(uint16_t segment, uint16_t offset) { return Memory[Linear(segment, offset)]; }
    uint16_t Word(uint16_t segment, uint16_t offset) const;
    void SetWord(uint16_t segment, uint16_t offset, uint16_t value);

    // The log: one line per port access, BIOS, DOS and driver call, in order.
    // Formats (hex, upper case, no 0x):
    //   "in 3DA 01"  "out 43 B6"  "cli"  "sti"
    //   "int10 0F"  "int10 1A00"  "int10 1200"  "int10 1003 BL=00"
    //   "int10 clear"  "int10 03" (read cursor)  "int10 cursor 2000" (set cursor)
    //   "int16 00 -> 1C0D"  "int16 0305 BH=01 BL=14"
    //   "int09 buffer full" (a keystroke the BIOS dropped)
    //   "poke 0040:001A 001E"  "poke 0040:0017 00" (word and byte writes
    //   outside screen memory; screen writes go to ScreenWrites instead)
    //   "int21 1A"  "int21 4E CX=0027 *.KBS"  "int21 4F"  "int21 35 24"
    //   "int21 25 24 1000:0104"  "int21 41 D1R10.KBS"  "int21 3C D1R10.KBS"
    //   "int21 3E"  "int21 40 BX=0001 CX=0012"  "int21 4400 BX=0001"  "int21 4C 00"
    //   "int24 AH=.. DI=.."   (a critical error raised during the call before)
    //   "int33 AX=0006 BX=0001 CX=0000 DX=0000"
    // Memory reads, tick-byte reads and INT 16h function 01h polls are not
    // logged (they would drown the rest); PollCount counts the polls.
    // The log and ScreenWrites are kept only while KeepLog is on: a test
    // switches it on, and a long interactive run keeps nothing.
    bool KeepLog = false;
    std::vector<std::string> Log;
    void Record(std::string line);
    uint64_t PollCount = 0;
    std::vector<ScreenWrite> ScreenWrites;

    // Interrupt flag, and the delivery of asynchronous hardware.
    bool InterruptsEnabled = true;
    void Deliver();                 // at the start of every platform call
    // A polling read. `what` names the poll (for example 0x006C for the tick
    // byte, 0x1601 for INT 16h function 01h, 0x3306 + button for function 6)
    // and `answer` what it is about to report. Repeating a poll with the same
    // answer, with nothing delivered and nothing changed by the program since
    // (a keystroke read, a write into the BIOS data area), makes the machine
    // idle before answering. The caller reads its answer after Poll returns.
    void Poll(uint32_t what, uint32_t answer = 0);
    // Wait for the next event, or for the next tick boundary when the tick
    // byte is among the polls repeated; then deliver what arrived.
    void Idle();
    // The program changed state that a poll reports: polls start afresh.
    void StateChanged() { PolledSinceEvent.clear(); }

    // Input from the host; delivered at the next call boundary.
    void PressKey(uint16_t keystroke);   // scan code << 8 | character code
    void MoveMouse(int32_t mickeysX, int32_t mickeysY);
    void PressButton(int button);
    void ReleaseButton(int button);

    // Timer: BIOS ticks follow Host.NowMicros() at 1,193,182 / 65,536 per second,
    // counted from TickBase.
    uint32_t TickBase = 0;
    uint32_t TicksAt(uint64_t micros) const;
    uint64_t NextTickMicros() const;   // the next tick boundary after now
    uint32_t Ticks() const;            // the BIOS tick count at 0040:006Ch

    // Video.
    uint8_t VideoMode;                    // answered by INT 10h function 0Fh
    // Installs an adapter profile: the CRT controller byte, the video mode
    // and the equipment bits in the BIOS data area follow it.
    void SetProfile(const AdapterProfile& profile);
    bool Blink = true;                    // attribute bit 7 blinks (else bright background)
    uint16_t CursorShape = 0x0607;
    uint8_t CursorRow = 0, CursorColumn = 0;   // the BIOS output cursor
    uint16_t ScreenSegment() const { return Display.CrtByte == 0xB4 ? 0xB000 : 0xB800; }
    uint8_t Columns() const { return 80; }

    // Ports.
    uint8_t Port61 = 0x30;
    uint16_t Channel2Divisor = 0;
    bool Channel2LowNext = true;          // the next port 42h write is the low byte
    uint8_t Channel2Low = 0;              // low byte waiting for its high byte
    uint32_t StatusReads = 0;              // drives 3BAh bit 7 and the 3DAh retrace bit

    // Keyboard: the last typematic setting the BIOS took (-1: never set).
    int DelayCode = -1, RateCode = -1;

    // Console: bytes written to standard output (handle 1). When standard
    // output is the console they also appear on the screen at the cursor.
    std::string Console;
    bool StdinIsConsole = true, StdoutIsConsole = true;
    void Teletype(uint8_t ch);            // INT 10h function 0Eh at the BIOS cursor

    // DOS (dos.cpp): the current directory's disk, the disk transfer area,
    // the search in progress, the open files and the faults to inject.
    Disk* CurrentDisk = nullptr;
    uint8_t* DiskTransferArea = nullptr;   // null: DOS's own, at PSP:0080h
    struct Search {
        std::string Template;              // the pattern as 11 characters, "????????KBS"
        uint16_t Mask = 0;                 // the attribute mask
        std::vector<DiskEntry> Matches;    // taken when the search starts
        size_t Next = 0;
    };
    Search FindState;                      // what find next goes on with
    std::map<uint16_t, int> OpenFiles;     // DOS handle (5 up) to the disk's open file
    uint32_t DosCalls = 0;                 // INT 21h calls so far
    // Injected failures: a countdown over the INT 21h calls that can fail
    // (find first and next, delete, create, close, write); the others
    // (vectors, the transfer area, device information, the end) always
    // work and are never counted.
    std::vector<DosFault> Faults;
    Machine& Fail(const DosFault& fault) { Faults.push_back(fault); return *this; }
    // What the INT 24h handler is told (AH, and DI's low byte): by default a
    // failed directory read on drive C that may be ignored, retried or
    // failed, with "drive not ready".
    uint8_t CriticalAh = 0x3C, CriticalDi = 0x02;
    int CriticalAnswer = -1;               // AL of the last INT 24h answer (-1: none yet)
    bool DosPromptShown = false;           // a critical error reached DOS's own handler
    // Every INT 21h call starts here: delivers what the hardware has for the
    // call boundary, counts the call, logs `line` and applies the faults to
    // it (`name`: the file or pattern the call is on). Answers 0 when the
    // call goes ahead, or the DOS error code it fails with: the fault's own,
    // or 83 after a critical error was raised.
    uint16_t DosCall(uint8_t function, const std::string& line, const std::string& name = "");
    // Calls the INT 24h handler the vector points at (the program's entry,
    // or DOS's own prompt); answers 83.
    uint16_t RaiseCriticalError();

    // The mouse driver (mouse_driver.cpp).
    MouseDriver Mouse;
    void InstallMouseDriver(uint16_t buttons, bool resetAnswers = true);

    // The BIOS keyboard interrupt's work: one keystroke into the buffer
    // (false: the buffer was full and the keystroke is lost).
    bool StoreKeystroke(uint16_t keystroke);
    // Waits in the host until `deadline` or input, then delivers.
    void WaitFor(uint64_t deadline);

private:
    std::deque<uint16_t> PendingKeys;
    std::deque<MouseEvent> PendingMouse;
    std::vector<std::pair<uint32_t, uint32_t>> PolledSinceEvent;   // what, answer
    uint32_t DeliveredTicks = 0;           // the tick count last written to 006Ch
};

// The machine the platform functions act on.
Machine& Current();
void SetCurrent(Machine* machine);

}  // namespace model

#endif
