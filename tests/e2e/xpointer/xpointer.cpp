// Applies mickey ratios to the X server named by DISPLAY the way the program
// does, and says where they went: the end-to-end tests' handle on the
// program's pointer module without the program around it.
//   tactimo_xpointer [--xi LIBRARY] HORIZONTAL VERTICAL
// prints "where: <description>" and "applied" or "not applied"; exit code 0
// when applied, 1 when not.
#include "platform/terminal/pointer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const char* xi = "libXi.so.6";
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--xi") == 0) xi = argv[2], first = 3;
    const char* display = std::getenv("DISPLAY");
    if (argc != first + 2 || !display) {
        std::fprintf(stderr, "usage: DISPLAY=... tactimo_xpointer [--xi LIBRARY] HORIZONTAL VERTICAL\n");
        return 2;
    }
    // As INT 33h function 0Fh takes them: 16-bit words, so -1 is 65535.
    auto word = [](const char* text) { return uint16_t(std::strtol(text, nullptr, 10)); };
    terminal::PointerSpeed pointer = terminal::PointerSpeed::ForDisplay(display, "libX11.so.6", xi);
    bool applied = pointer.Apply(word(argv[first]), word(argv[first + 1]));
    std::printf("where: %s\n%s\n", pointer.Where().c_str(), applied ? "applied" : "not applied");
    return applied ? 0 : 1;
}
