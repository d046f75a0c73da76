// Reads or sets the key repeat of the X server named by DISPLAY, over a
// connection of its own: the end-to-end tests' view of the server from
// outside the program.
//   tactimo_xkbrepeat get                  prints "<delay ms> <interval ms>"
//   tactimo_xkbrepeat set DELAY INTERVAL
#include "platform/terminal/keyrepeat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using terminal::LoadXlib;

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "tactimo_xkbrepeat: DISPLAY is not set\n");
        return 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "get") == 0) {
        unsigned delay, interval;
        if (!LoadXlib() || !terminal::ReadXkbRepeat(*LoadXlib(), display, delay, interval)) {
            std::fprintf(stderr, "tactimo_xkbrepeat: cannot read the repeat of %s\n", display);
            return 1;
        }
        std::printf("%u %u\n", delay, interval);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "set") == 0) {
        unsigned delay = unsigned(std::strtoul(argv[2], nullptr, 10));
        unsigned interval = unsigned(std::strtoul(argv[3], nullptr, 10));
        if (!LoadXlib() || !terminal::WriteXkbRepeat(*LoadXlib(), display, delay, interval)) {
            std::fprintf(stderr, "tactimo_xkbrepeat: cannot set the repeat of %s\n", display);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: tactimo_xkbrepeat get | set DELAY INTERVAL\n");
    return 2;
}
