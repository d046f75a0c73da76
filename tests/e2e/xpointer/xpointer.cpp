// Applies mickey ratios to the X server named by DISPLAY the way the program
// does, and says where they went: the end-to-end tests' handle on the
// program's pointer module without the program around it.
//   tactimo_xpointer [--without-libraries] HORIZONTAL VERTICAL
// prints "where: <description>" and "applied" or "not applied"; exit code 0
// when applied, 1 when not. --without-libraries: as on a machine without
// libX11 or libXi.
#include "platform/terminal/pointer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    bool libraries = true;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--without-libraries") == 0) libraries = false, first = 2;
    const char* display = std::getenv("DISPLAY");
    if (argc != first + 2 || !display) {
        std::fprintf(stderr, "usage: DISPLAY=... tactimo_xpointer [--without-libraries] HORIZONTAL VERTICAL\n");
        return 2;
    }
    // As INT 33h function 0Fh takes them: 16-bit words, so -1 is 65535.
    auto word = [](const char* text) { return uint16_t(std::strtol(text, nullptr, 10)); };
    terminal::PointerSpeed pointer = terminal::PointerSpeed::ForXServer(libraries ? terminal::LoadXi() : nullptr, display);
    bool applied = pointer.Apply(word(argv[first]), word(argv[first + 1]));
    std::printf("where: %s\n%s\n", pointer.Where().c_str(), applied ? "applied" : "not applied");
    return applied ? 0 : 1;
}
