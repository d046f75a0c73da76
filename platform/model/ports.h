// The I/O ports and the timer as ports.cpp and the tick (machine.cpp) keep
// them: timer channel 2 and the speaker gate, the CRT status registers, and
// where the BIOS tick count starts.
#ifndef TACTIMO_MODEL_PORTS_H
#define TACTIMO_MODEL_PORTS_H

#include <cstdint>

namespace model {

struct PortState {
    uint8_t Port61 = 0x30;            // speaker gate (bits 0 and 1) and the rest as last written
    uint16_t Channel2Divisor = 0;     // the divisor last loaded into timer channel 2
    bool Channel2LowNext = true;      // the next port 42h write is the low byte
    uint8_t Channel2Low = 0;          // low byte waiting for its high byte
    uint32_t StatusReads = 0;         // drives 3BAh bit 7 and the 3DAh retrace bit
    // Channel 0: BIOS ticks follow the host clock at 1,193,182 / 65,536 per
    // second, counted from here.
    uint32_t TickBase = 0;
};

}  // namespace model

#endif
