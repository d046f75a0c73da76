// The end-to-end tests' handle on the X server named by DISPLAY, beside the
// program: the key repeat read and set over a connection of its own (to
// check a setting from outside the program and put it back afterwards), and
// the program's pointer module without the program around it.
//   tactimo_xprobe get [DEVICE]         prints "<delay ms> <interval ms>" of the
//                                       core keyboard, or of the XInput device DEVICE
//   tactimo_xprobe set DELAY INTERVAL
//   tactimo_xprobe pointer [--without-libraries] HORIZONTAL VERTICAL
//       applies the mickey ratios as the program does; prints "where:
//       <description>" and "applied" or "not applied"; exit code 0 when
//       applied, 1 when not. --without-libraries: as on a machine without
//       libX11 or libXi.
#include "platform/terminal/keyrepeat.h"
#include "platform/terminal/pointer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: DISPLAY=... tactimo_xprobe get [DEVICE] | set DELAY INTERVAL |"
                         " pointer [--without-libraries] HORIZONTAL VERTICAL\n");
    return 2;
}

int Pointer(const char* display, int argc, char** argv) {
    bool libraries = true;
    int first = 2;
    if (argc > 2 && std::strcmp(argv[2], "--without-libraries") == 0) libraries = false, first = 3;
    if (argc != first + 2) return Usage();
    // As INT 33h function 0Fh takes them: 16-bit words, so -1 is 65535.
    auto word = [](const char* text) { return uint16_t(std::strtol(text, nullptr, 10)); };
    terminal::PointerSpeed pointer =
        terminal::PointerSpeed::ForXServer(libraries ? terminal::LoadXi() : nullptr, display);
    bool applied = pointer.Apply(word(argv[first]), word(argv[first + 1]));
    std::printf("where: %s\n%s\n", pointer.Where().c_str(), applied ? "applied" : "not applied");
    return applied ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "tactimo_xprobe: DISPLAY is not set\n");
        return 2;
    }
    if (argc < 2) return Usage();
    const terminal::XlibCalls* x = terminal::LoadXlib();
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "get") == 0) {
        unsigned delay, interval;
        bool read = x && (argc == 2 ? terminal::ReadXkbRepeat(*x, display, delay, interval)
                                    : terminal::ReadXkbRepeat(*x, display, unsigned(std::strtoul(argv[2], nullptr, 10)),
                                                              delay, interval));
        if (!read) {
            std::fprintf(stderr, "tactimo_xprobe: cannot read the repeat of %s\n", display);
            return 1;
        }
        std::printf("%u %u\n", delay, interval);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "set") == 0) {
        unsigned delay = unsigned(std::strtoul(argv[2], nullptr, 10));
        unsigned interval = unsigned(std::strtoul(argv[3], nullptr, 10));
        if (!x || !terminal::WriteXkbRepeat(*x, display, delay, interval)) {
            std::fprintf(stderr, "tactimo_xprobe: cannot set the repeat of %s\n", display);
            return 1;
        }
        return 0;
    }
    if (std::strcmp(argv[1], "pointer") == 0) return Pointer(display, argc, argv);
    return Usage();
}
