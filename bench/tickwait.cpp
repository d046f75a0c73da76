// For the benchmark's tick-wait figure: the Linux program's own terminal
// devices and model, on the terminal the harness gives it, waiting for the
// next timer tick 100 times as the program's WaitTicks(1) does. Writes how
// late each wait ended after its tick boundary, in microseconds, one a line,
// to the file named by its argument.
//   tactimo_tickwait FILE
#include <cstdio>
#include <string>
#include <vector>

#include "keyboard/services.h"
#include "platform/model/machine.h"
#include "platform/terminal/devices.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/tty.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tactimo_tickwait FILE\n");
        return 2;
    }
    terminal::Tty tty;
    std::string error;
    if (!tty.Open(error)) {
        std::fprintf(stderr, "tactimo_tickwait: %s\n", error.c_str());
        return 1;
    }
    tty.Enter();
    terminal::Screen screen;
    screen.Start(tty.Descriptor());
    terminal::TerminalDevices devices(tty, screen);
    model::Machine machine(devices, model::Adapter::VgaColour);
    model::SetCurrent(&machine);
    std::vector<long long> late;
    WaitTicks(1);   // from a tick boundary on
    for (int i = 0; i < 100; ++i) {
        uint64_t boundary = machine.NextTickMicros();
        WaitTicks(1);
        late.push_back((long long)devices.NowMicros() - (long long)boundary);
    }
    model::SetCurrent(nullptr);
    tty.Leave();
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 1;
    for (long long micros : late) std::fprintf(out, "%lld\n", micros);
    return std::fclose(out) == 0 ? 0 : 1;
}
