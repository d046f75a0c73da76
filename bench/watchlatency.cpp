// How soon a running watcher (tactimo --apply --watch) gives a new master's
// devices the folder's settings, for bench/watch.sh: RUNS times, `xinput
// create-master`, then, from the moment the hierarchy event reaches this
// program (on a connection of its own, as it reaches the watcher), the new
// XTEST keyboard's repeat read until it is DELAY/INTERVAL (each read a short
// connection of its own, about a millisecond) and the XTEST pointer's
// matrix read with xinput until it is diag(SCALE, SCALE, 1) (the pointer is
// set after the keyboards). Prints one line per run: "<keyboard ms>
// <pointer ms>".
//   DISPLAY=... tactimo_watchlatency RUNS DELAY INTERVAL SCALE
#include "platform/terminal/keyrepeat.h"
#include "platform/terminal/xwire.h"

#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Millis() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (argc != 5 || !display) {
        std::fprintf(stderr, "usage: DISPLAY=... tactimo_watchlatency RUNS DELAY INTERVAL SCALE\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    unsigned delay = unsigned(std::atoi(argv[2])), interval = unsigned(std::atoi(argv[3]));
    std::string scale = argv[4];
    const terminal::XlibCalls* x = terminal::LoadXlib();
    terminal::XWire wire(nullptr, nullptr);
    if (!x || wire.Open(display) != terminal::XWire::Answer::Yes) {
        std::fprintf(stderr, "tactimo_watchlatency: cannot reach %s\n", display);
        return 1;
    }
    for (int run = 0; run < runs; ++run) {
        std::string name = "latency" + std::to_string(run);
        if (std::system(("xinput create-master " + name).c_str()) != 0) return 1;
        // The event: its slave keyboard and slave pointer.
        int keyboard = -1, pointer = -1;
        double heard = 0;
        std::vector<terminal::XDevice> appeared;
        for (double deadline = Millis() + 5000; (keyboard < 0 || pointer < 0) && Millis() < deadline;) {
            struct pollfd wait = {wire.Descriptor(), POLLIN, 0};
            poll(&wait, 1, 100);
            wire.Take(appeared);
            if (!appeared.empty() && heard == 0) heard = Millis();
            for (const terminal::XDevice& device : appeared) {
                if (device.Use == 4) keyboard = device.Id;
                if (device.Use == 3) pointer = device.Id;
            }
        }
        if (keyboard < 0 || pointer < 0) return 1;
        double keyboardSet = 0, pointerSet = 0;
        for (double deadline = heard + 5000; keyboardSet == 0 && Millis() < deadline;) {
            unsigned d = 0, i = 0;
            if (terminal::ReadXkbRepeat(*x, display, unsigned(keyboard), d, i) && d == delay && i == interval)
                keyboardSet = Millis();
        }
        std::string wanted = scale + ", 0.000000, 0.000000, 0.000000, " + scale;
        for (double deadline = heard + 5000; pointerSet == 0 && Millis() < deadline;)
            if (Output("xinput list-props " + std::to_string(pointer)).find(wanted) != std::string::npos)
                pointerSet = Millis();
        if (keyboardSet == 0 || pointerSet == 0) return 1;
        std::printf("%.2f %.2f\n", keyboardSet - heard, pointerSet - heard);
        std::fflush(stdout);
        std::system(("xinput remove-master '" + name + " pointer'").c_str());
    }
    return 0;
}
