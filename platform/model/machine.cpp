// The software PC's core: the adapter profiles, power-on memory (vector
// table, BIOS data area, screen memory), the timer tick, the delivery of
// asynchronous hardware at call boundaries, idling, and far memory access.
//
// Map: profiles - power-on - words and the log - the tick - delivery and
// idling - far memory (PeekByte ... PokeWord) - the current machine.
#include "platform/model/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/model/mouse_driver.h"
#include "platform/platform.h"

namespace model {

namespace {

using Bda::Segment;

// The timer's input clock and the BIOS tick divisor: 1,193,182 / 65,536 ticks
// a second, about 54.9 ms each.
constexpr uint64_t TimerHz = 1193182;
constexpr uint64_t MicrosPerTickTimesHz = 65536ull * 1000000ull;

Machine* current = nullptr;

}  // namespace

// ---- Profiles. Each answers the program's detection steps so that exactly one
// class results: the CRT controller byte, then 3BAh bit 7, then INT 10h
// AX=1A00h, then the EGA information, then the second look at 1A00h.
AdapterProfile ProfileOf(Adapter adapter) {
    //                     CRT   bit7   DCC    code  EGA    BH    CL    1003h  mode  mode port
    switch (adapter) {
    case Adapter::Mda:               return {0xB4, false, false, 0x00, false, 0x00, 0x00, false, 7, 0x3B8};
    case Adapter::Hercules:          return {0xB4, true,  false, 0x00, false, 0x00, 0x00, false, 7, 0x3B8};
    case Adapter::Cga:               return {0xD4, false, false, 0x00, false, 0x00, 0x00, false, 3, 0x3D8};
    case Adapter::EgaMono:           return {0xB4, false, false, 0x00, true,  0x01, 0x0B, true,  7, 0};
    case Adapter::EgaColour:         return {0xD4, false, false, 0x00, true,  0x00, 0x09, true,  3, 0};
    case Adapter::VgaMono:           return {0xB4, false, true,  0x07, true,  0x01, 0x09, true,  7, 0};
    case Adapter::VgaColour:         return {0xD4, false, true,  0x08, true,  0x00, 0x09, true,  3, 0};
    case Adapter::McgaMono:          return {0xD4, false, true,  0x0B, false, 0x00, 0x00, false, 3, 0};
    case Adapter::McgaColour:        return {0xD4, false, true,  0x0C, false, 0x00, 0x00, false, 3, 0};
    case Adapter::EgaColourSwitches: return {0xD4, false, false, 0x00, true,  0x00, 0x06, true,  3, 0};
    case Adapter::VgaMonoColourCrt:  return {0xD4, false, true,  0x07, true,  0x01, 0x09, true,  3, 0};
    }
    std::fprintf(stderr, "model: unknown adapter %d\n", int(adapter));
    std::abort();
}

// ---- Power-on.
Machine::Machine(Devices& devices, Adapter adapter) : Host(devices), Memory(0x100000) {
    SetProfile(ProfileOf(adapter));

    // The BIOS keyboard buffer: 16 words at 001Eh, empty (head = tail).
    SetWord(Segment, Bda::KeyboardHead, Bda::KeyboardBuffer);
    SetWord(Segment, Bda::KeyboardTail, Bda::KeyboardBuffer);
    SetWord(Segment, Bda::BufferStart, Bda::KeyboardBuffer);
    SetWord(Segment, Bda::BufferEnd, Bda::KeyboardBufferEnd);

    SetWord(Segment, Bda::Columns, Columns());
    At(Segment, Bda::Rows) = 24;
    SetWord(Segment, Bda::CursorShape, Video.CursorShape);

    deliveredTicks_ = TicksAt(Host.NowMicros());
    SetWord(Segment, Bda::TickCount, uint16_t(deliveredTicks_));
    SetWord(Segment, Bda::TickCount + 2, uint16_t(deliveredTicks_ >> 16));

    // Vector 24h: DOS's own handler. Vector 33h stays null until a mouse
    // driver is installed.
    SetWord(0, 0x24 * 4, DosCriticalOffset);
    SetWord(0, 0x24 * 4 + 2, DosCriticalSegment);

    // Both text buffers hold blanks in light grey on black.
    for (uint16_t segment : {uint16_t(0xB000), uint16_t(0xB800)})
        for (uint16_t cell = 0; cell < 80 * 25; ++cell) SetWord(segment, cell * 2, 0x0720);
}

Machine::~Machine() {
    if (current == this) current = nullptr;
}

void Machine::SetProfile(const AdapterProfile& profile) {
    Video.Adapter = profile;
    Video.Mode = profile.Mode;
    At(Segment, Bda::VideoMode) = profile.Mode;
    SetWord(Segment, Bda::CrtBase, uint16_t(0x0300 | profile.CrtByte));
    // Equipment word bits 4-5: initial video mode, 11b monochrome, 10b colour 80.
    uint16_t equipment = Word(Segment, Bda::Equipment) & ~0x0030;
    SetWord(Segment, Bda::Equipment, equipment | (profile.CrtByte == 0xB4 ? 0x0030 : 0x0020));
}

// ---- Words and the log.
uint16_t Machine::Word(uint16_t segment, uint16_t offset) const {
    return uint16_t(Memory[Linear(segment, offset)] | Memory[Linear(segment, uint16_t(offset + 1))] << 8);
}

void Machine::SetWord(uint16_t segment, uint16_t offset, uint16_t value) {
    Memory[Linear(segment, offset)] = uint8_t(value);
    Memory[Linear(segment, uint16_t(offset + 1))] = uint8_t(value >> 8);
}

void Machine::Record(std::string line) {
    if (KeepLog) Log.push_back(std::move(line));
}

// ---- The tick. The model does not roll the count over at midnight.
uint32_t Machine::TicksAt(uint64_t micros) const {
    return Ports.TickBase + uint32_t(micros * TimerHz / MicrosPerTickTimesHz);
}

uint64_t Machine::NextTickMicros() const {
    uint64_t elapsed = Host.NowMicros() * TimerHz / MicrosPerTickTimesHz;
    return ((elapsed + 1) * MicrosPerTickTimesHz + TimerHz - 1) / TimerHz;
}

uint32_t Machine::Ticks() const {
    return uint32_t(Word(Segment, Bda::TickCount)) | uint32_t(Word(Segment, Bda::TickCount + 2)) << 16;
}

// ---- Delivery and idling.
bool Machine::StoreKeystroke(uint16_t keystroke) {
    uint16_t start = Word(Segment, Bda::BufferStart), end = Word(Segment, Bda::BufferEnd);
    uint16_t tail = Word(Segment, Bda::KeyboardTail);
    uint16_t next = uint16_t(tail + 2);
    if (next >= end) next = start;
    if (next == Word(Segment, Bda::KeyboardHead)) {
        // A real BIOS beeps here; the keystroke is gone either way.
        Record("int09 buffer full");
        return false;
    }
    SetWord(Segment, tail, keystroke);
    SetWord(Segment, Bda::KeyboardTail, next);
    return true;
}

void Machine::Deliver(bool clock) {
    if (!InterruptsEnabled) return;
    bool delivered = false;

    uint32_t ticks = clock ? TicksAt(Host.NowMicros()) : deliveredTicks_;
    if (ticks != deliveredTicks_) {
        deliveredTicks_ = ticks;
        SetWord(Segment, Bda::TickCount, uint16_t(ticks));
        SetWord(Segment, Bda::TickCount + 2, uint16_t(ticks >> 16));
        delivered = true;
    }
    while (!pendingKeys_.empty()) {
        StoreKeystroke(pendingKeys_.front());
        pendingKeys_.pop_front();
        delivered = true;
    }
    while (!pendingMouse_.empty()) {
        MouseEvent event = pendingMouse_.front();
        pendingMouse_.pop_front();
        MouseDriverEvent(*this, event);
        delivered = true;
    }
    if (delivered) polledSinceEvent_.clear();
}

void Machine::Poll(uint32_t what, uint32_t answer) {
    ++PollCount;
    std::pair<uint32_t, uint32_t> poll{what, answer};
    if (std::find(polledSinceEvent_.begin(), polledSinceEvent_.end(), poll) != polledSinceEvent_.end())
        Idle();
    else
        polledSinceEvent_.push_back(poll);
}

void Machine::Idle() {
    bool tickPolled = std::any_of(polledSinceEvent_.begin(), polledSinceEvent_.end(),
                                  [](const std::pair<uint32_t, uint32_t>& p) { return p.first == PollTickCount; });
    WaitFor(tickPolled ? NextTickMicros() : UINT64_MAX);
}

void Machine::WaitFor(uint64_t deadline) {
    Host.WaitForEvent(*this, deadline);
    Deliver();
}

void Machine::PressKey(uint16_t keystroke) { pendingKeys_.push_back(keystroke); }
void Machine::MoveMouse(int32_t mickeysX, int32_t mickeysY) {
    pendingMouse_.push_back({MouseEvent::Move, mickeysX, mickeysY});
}
void Machine::PressButton(int button) { pendingMouse_.push_back({MouseEvent::Press, button, 0}); }
void Machine::ReleaseButton(int button) { pendingMouse_.push_back({MouseEvent::Release, button, 0}); }

// ---- The current machine.
Machine& Current() {
    if (current == nullptr) {
        std::fprintf(stderr, "model: a platform function was called with no current machine\n");
        std::abort();
    }
    return *current;
}

void SetCurrent(Machine* machine) { current = machine; }

namespace {

bool InScreenMemory(uint32_t linear) { return linear >= 0xB0000 && linear < 0xC0000; }
bool InBiosDataArea(uint32_t linear) { return linear >= 0x400 && linear < 0x500; }
bool IsTickCount(uint16_t segment, uint16_t offset) {
    return Machine::Linear(segment, offset) == Machine::Linear(Bda::Segment, Bda::TickCount);
}

// A poke changes the machine: screen writes are kept for the tests, other
// writes are logged, and a write into the BIOS data area (the keyboard
// pointers) changes what the next poll reports.
void NotePoke(Machine& machine, uint16_t segment, uint16_t offset, uint8_t size, uint16_t value) {
    uint32_t linear = Machine::Linear(segment, offset);
    if (InScreenMemory(linear)) {
        if (machine.KeepLog) machine.ScreenWrites.push_back({segment, offset, size, value, machine.Log.size()});
        return;
    }
    char line[40];
    if (size == 2)
        std::snprintf(line, sizeof line, "poke %04X:%04X %04X", segment, offset, value);
    else
        std::snprintf(line, sizeof line, "poke %04X:%04X %02X", segment, offset, value);
    machine.Record(line);
    if (InBiosDataArea(linear)) machine.StateChanged();
}

}  // namespace
}  // namespace model

// ---- Far memory.
uint8_t PeekByte(uint16_t segment, uint16_t offset) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    if (model::IsTickCount(segment, offset)) machine.Poll(model::Machine::PollTickCount, machine.At(segment, offset));
    return machine.At(segment, offset);
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    if (model::IsTickCount(segment, offset)) machine.Poll(model::Machine::PollTickCount, machine.Word(segment, offset));
    return machine.Word(segment, offset);
}

// A write into screen memory cannot show the tick count, and whatever can
// (a read, a BIOS call) brings it up to date first; so the clock, read in
// thousands of such writes to draw one screen, is left for that call.
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    model::Machine& machine = model::Current();
    machine.Deliver(!model::InScreenMemory(model::Machine::Linear(segment, offset)));
    machine.At(segment, offset) = value;
    model::NotePoke(machine, segment, offset, 1, value);
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    model::Machine& machine = model::Current();
    machine.Deliver(!model::InScreenMemory(model::Machine::Linear(segment, offset)));
    machine.SetWord(segment, offset, value);
    model::NotePoke(machine, segment, offset, 2, value);
}
