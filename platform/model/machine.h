// The software PC: everything the program can observe of a PC, and no more.
// The functions of platform/platform.h act on the current Machine; a test or
// the terminal front end builds one, plugs in its Devices and runs the
// program on it (run.h).
//
// Map: profiles (display adapters) - Devices (the host side: clock, input,
// speaker, screen) - Machine (memory, the log, delivery and idling, and one
// state per device area: Ports (ports.h), Keyboard and Video (bios.h), Dos
// (dos.h), Mouse (mouse_driver.h)) - the current machine.
//
// Asynchronous hardware is delivered at call boundaries: every platform call
// first runs Deliver(), which (unless the program has disabled interrupts)
// advances the BIOS tick count from the clock, moves arrived keystrokes into
// the BIOS keyboard buffer and hands mouse events to the driver. A write into
// screen memory leaves the tick count to the next call, the first that could
// show it. When the program polls (the tick byte, INT 16h function 01h,
// INT 33h function 6) and repeats a poll with nothing changed since, the
// machine is idle and waits in Devices::WaitForEvent instead of spinning.
#ifndef TACTIMO_MODEL_MACHINE_H
#define TACTIMO_MODEL_MACHINE_H

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <new>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/model/bios.h"
#include "platform/model/disk.h"
#include "platform/model/dos.h"
#include "platform/model/mouse_driver.h"
#include "platform/model/ports.h"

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

AdapterProfile ProfileOf(Adapter adapter);

// What vector 24h points at: DOS's own critical-error handler (the "Abort,
// Retry, Ignore" prompt) until the program installs its entry, which
// CriticalErrorEntry() gives as ProgramCriticalSegment:ProgramCriticalOffset.
constexpr uint16_t DosCriticalSegment = 0x0C2E, DosCriticalOffset = 0x0556;
constexpr uint16_t ProgramCriticalSegment = 0x1000, ProgramCriticalOffset = 0x0104;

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
    // INT 33h function 0Fh reached the driver: the mickey ratios as CX and DX.
    virtual void MickeyRatio(uint16_t horizontal, uint16_t vertical) { (void)horizontal; (void)vertical; }
};

// One write into text screen memory (segments B000h and B800h).
struct ScreenWrite {
    uint16_t Segment, Offset;
    uint8_t Size;      // 1 or 2 bytes
    uint16_t Value;
    size_t LogLength;  // lines in the log when the write happened: places it among them
};

class Machine {
public:
    explicit Machine(Devices& devices, Adapter adapter = Adapter::VgaColour);
    ~Machine();

    Devices& Host;

    // Zeroed memory from calloc, which a vector leaves as it is: pages the
    // kernel gives are zero already, so the ones never used are never touched.
    template <typename T>
    struct ZeroedAllocator {
        using value_type = T;
        ZeroedAllocator() = default;
        template <typename U> ZeroedAllocator(const ZeroedAllocator<U>&) {}
        T* allocate(size_t count) {
            if (void* memory = std::calloc(count, sizeof(T))) return static_cast<T*>(memory);
            throw std::bad_alloc();
        }
        void deallocate(T* memory, size_t) { std::free(memory); }
        template <typename U> void construct(U*) {}   // zero already
        template <typename U, typename... Args> void construct(U* at, Args&&... args) {
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
        template <typename U> bool operator==(const ZeroedAllocator<U>&) const { return true; }
        template <typename U> bool operator!=(const ZeroedAllocator<U>&) const { return false; }
    };
    // 1 MiB of memory: the vector table at 0, the BIOS data area at 0040:0000,
    // text screen memory at B000:0000 and B800:0000. All zero at power-on.
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> Memory;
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
    void Deliver(bool clock = true);   // at the start of every platform call (`clock`
                                       // false: the tick count as it was)
    // A polling read. `what` names the poll (one of Poll..., below) and
    // `answer` what it is about to report. Repeating a poll with the same
    // answer, with nothing delivered and nothing changed by the program since
    // (a keystroke read, a write into the BIOS data area), makes the machine
    // idle before answering. The caller reads its answer after Poll returns.
    enum : uint32_t {
        PollTickCount = 0x006C,   // the tick count in the BIOS data area
        PollKeyWaiting = 0x1601,  // INT 16h function 01h
        PollReleases = 0x3306,    // INT 33h function 6, plus the button
    };
    void Poll(uint32_t what, uint32_t answer = 0);
    // Wait for the next event, or for the next tick boundary when the tick
    // byte is among the polls repeated; then deliver what arrived.
    void Idle();
    // The program changed state that a poll reports: polls start afresh.
    void StateChanged() { polledSinceEvent_.clear(); }

    // Input from the host; delivered at the next call boundary.
    void PressKey(uint16_t keystroke);   // scan code << 8 | character code
    void MoveMouse(int32_t mickeysX, int32_t mickeysY);
    void PressButton(int button);
    void ReleaseButton(int button);

    // The device areas.
    PortState Ports;        // ports.cpp; channel 0 here
    KeyboardState Keyboard; // bios.cpp; the keyboard buffer is in Memory
    VideoState Video;       // bios.cpp
    DosState Dos;           // dos.cpp, console.cpp

    // Timer: the BIOS tick count from the host clock (Ports.TickBase).
    uint32_t TicksAt(uint64_t micros) const;
    uint64_t NextTickMicros() const;   // the next tick boundary after now
    uint32_t Ticks() const;            // the BIOS tick count at 0040:006Ch

    // Video. Installs an adapter profile: the CRT controller port, the video
    // mode and the equipment bits in the BIOS data area follow it.
    void SetProfile(const AdapterProfile& profile);
    uint16_t ScreenSegment() const { return Video.Adapter.CrtByte == 0xB4 ? 0xB000 : 0xB800; }
    uint8_t Columns() const { return 80; }
    void Teletype(uint8_t ch);            // INT 10h function 0Eh at the BIOS cursor

    // DOS. Every INT 21h call starts here: delivers what the hardware has for
    // the call boundary, counts the call, logs `line` and applies the faults
    // to it (`name`: the file or pattern the call is on). Answers 0 when the
    // call goes ahead, or the DOS error code it fails with: the fault's own,
    // or 83 after a critical error was raised.
    uint16_t DosCall(uint8_t function, const std::string& line, const std::string& name = "");
    Machine& Fail(const DosFault& fault) {
        Dos.Faults.push_back(fault);
        return *this;
    }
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
    std::deque<uint16_t> pendingKeys_;
    std::deque<MouseEvent> pendingMouse_;
    std::vector<std::pair<uint32_t, uint32_t>> polledSinceEvent_;   // what, answer
    uint32_t deliveredTicks_ = 0;           // the tick count last written to 006Ch
};

// The machine the platform functions act on.
Machine& Current();
void SetCurrent(Machine* machine);

}  // namespace model

#endif
