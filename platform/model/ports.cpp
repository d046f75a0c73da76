// The model's I/O ports and interrupt flag: timer channel 2 (43h, 42h), the
// speaker gate (61h), the CRT status registers (3BAh, 3DAh) and the mode
// control registers (3B8h, 3D8h). Every access is logged.
//
// Where the model parts from the hardware: the status registers change on
// each read rather than with the beam, so a loop that waits for a change
// ends within a few reads; the retrace bit of 3DAh answers on every adapter
// (a stray handshake shows in the log rather than hanging); unknown ports
// read FFh, as an empty bus does.
#include <cstdio>

#include "platform/model/machine.h"
#include "platform/platform.h"

namespace {

bool SpeakerSounds(uint8_t port61) { return (port61 & 0x03) == 0x03; }

void LogPort(model::Machine& machine, const char* direction, uint16_t port, uint8_t value) {
    char line[24];
    std::snprintf(line, sizeof line, "%s %X %02X", direction, port, value);
    machine.Record(line);
}

}  // namespace

uint8_t PortIn(uint16_t port) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    uint8_t value = 0xFF;
    switch (port) {
    case 0x61:
        value = machine.Ports.Port61;
        break;
    case 0x3BA:
        // Monochrome status: bit 7 is the Hercules vertical sync, changing all
        // the time; an MDA holds it (and the other top bits) at 1.
        if (machine.Video.Adapter.CrtByte == 0xB4) {
            ++machine.Ports.StatusReads;
            value = machine.Video.Adapter.Bit7Changes ? uint8_t(0x70 | (machine.Ports.StatusReads & 1) << 7) : 0xF0;
        }
        break;
    case 0x3DA:
        // Colour status: bit 0 is in retrace for two reads, out for two.
        ++machine.Ports.StatusReads;
        value = uint8_t((machine.Ports.StatusReads >> 1) & 1);
        break;
    default:
        break;
    }
    LogPort(machine, "in", port, value);
    return value;
}

void PortOut(uint16_t port, uint8_t value) {
    model::Machine& machine = model::Current();
    machine.Deliver();
    LogPort(machine, "out", port, value);
    switch (port) {
    case 0x43:
        // A command for channel 2 (bits 7-6 = 10b) restarts its low/high byte order.
        if ((value & 0xC0) == 0x80) machine.Ports.Channel2LowNext = true;
        break;
    case 0x42:
        if (machine.Ports.Channel2LowNext) {
            machine.Ports.Channel2Low = value;
        } else {
            machine.Ports.Channel2Divisor = uint16_t(machine.Ports.Channel2Low | value << 8);
        }
        machine.Ports.Channel2LowNext = !machine.Ports.Channel2LowNext;
        break;
    case 0x61: {
        bool was = SpeakerSounds(machine.Ports.Port61), now = SpeakerSounds(value);
        machine.Ports.Port61 = value;
        if (was != now) machine.Host.Speaker(now, machine.Ports.Channel2Divisor);
        break;
    }
    case 0x3B8:
    case 0x3D8:
        if (machine.Video.Adapter.ModeControlPort == port) machine.Video.Blink = (value & 0x20) != 0;
        break;
    default:
        break;
    }
}

void DisableInterrupts() {
    model::Machine& machine = model::Current();
    machine.Deliver();
    machine.InterruptsEnabled = false;
    machine.Record("cli");
}

void EnableInterrupts() {
    model::Machine& machine = model::Current();
    machine.InterruptsEnabled = true;
    machine.Record("sti");
}
