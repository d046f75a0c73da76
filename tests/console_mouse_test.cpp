// The Linux console's mouse: each gpm event as the mouse reports the
// terminal's decoder gives, so the devices take both alike; and gpm's
// records read from a stand-in for the daemon's socket, for machines
// without a virtual console, where the end-to-end test (e2e.console.gpm)
// cannot run.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/gpm.h"

namespace {

namespace gpm = terminal::gpm;
using terminal::InputEvent;

// A report as text: "move 9,4", "press 0 at 9,4", "release 3 at 9,4".
std::string Describe(const InputEvent& event) {
    const terminal::MouseReport& r = event.Report;
    if (event.What != InputEvent::Mouse || r.Wheel) return "not a click or a move";
    std::string at = std::to_string(r.Column) + "," + std::to_string(r.Row);
    if (r.Motion) return r.Button == 3 && !r.Release ? "move " + at : "odd motion";
    return (r.Release ? "release " : "press ") + std::to_string(r.Button) + " at " + at;
}

TEST(ConsoleMouse, EventsBecomeTheDecodersReports) {
    struct Case {
        const char* what;
        int type, buttons, x, y;
        std::vector<std::string> reports;
    };
    const int single = 16;   // gpm's first-click bit, alongside Down and Up
    const Case cases[] = {
        {"motion, cells from 1", gpm::Move, 0, 10, 5, {"move 9,4"}},
        {"a drag is motion", gpm::Drag, gpm::Left, 1, 1, {"move 0,0"}},
        {"left down", gpm::Down | single, gpm::Left, 41, 13, {"move 40,12", "press 0 at 40,12"}},
        {"left up", gpm::Up | single, gpm::Left, 41, 13, {"move 40,12", "release 0 at 40,12"}},
        {"right down", gpm::Down, gpm::Right, 80, 25, {"move 79,24", "press 2 at 79,24"}},
        {"middle up", gpm::Up, gpm::Middle, 2, 2, {"move 1,1", "release 1 at 1,1"}},
        {"two at once", gpm::Down, gpm::Left | gpm::Right, 3, 3,
         {"move 2,2", "press 0 at 2,2", "press 2 at 2,2"}},
        {"an up naming no button", gpm::Up, 0, 3, 3, {"move 2,2", "release 3 at 2,2"}},
        // A console bigger than the PC's screen, or numbers gone wrong.
        {"beyond the screen", gpm::Move, 0, 200, 60, {"move 79,24"}},
        {"before it", gpm::Move, 0, 0, -32768, {"move 0,0"}},
        {"the far end of a short", gpm::Down, gpm::Left, 32767, 32767, {"move 79,24", "press 0 at 79,24"}},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> events;
        terminal::ConsoleMouseReports(c.type, c.buttons, c.x, c.y, events);
        std::vector<std::string> got;
        for (const InputEvent& event : events) got.push_back(Describe(event));
        EXPECT_EQ(got, c.reports) << c.what;
    }
}

// gpm's event record as the daemon writes it to a client's socket.
struct DaemonEvent {
    unsigned char Buttons, Modifiers;
    unsigned short Console;
    short Dx, Dy, X, Y;
    int Type, Clicks, Margin;
    short WheelDx, WheelDy;
};

TEST(ConsoleMouse, ReadsGpmsRecordsFromItsSocket) {
    // libgpm's own connection, the program's copy of the library, made one
    // end of a socket pair whose other end stands in for the daemon.
    void* library = dlopen("libgpm.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) GTEST_SKIP() << "libgpm is not installed (Debian package libgpm2)";
    int* fd = static_cast<int*>(dlsym(library, "gpm_fd"));
    int* flag = static_cast<int*>(dlsym(library, "gpm_flag"));
    ASSERT_TRUE(fd && flag);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int savedFd = *fd, savedFlag = *flag;
    *fd = pair[0];
    *flag = 1;
    auto send = [&](int type, int buttons, int x, int y) {
        DaemonEvent event;
        std::memset(&event, 0, sizeof event);
        event.Type = type, event.Buttons = (unsigned char)buttons, event.X = (short)x, event.Y = (short)y;
        ASSERT_EQ(write(pair[1], &event, sizeof event), ssize_t(sizeof event));
    };
    std::vector<InputEvent> events;
    std::vector<std::string> got;
    // Queued records are read in one go; one at a time as they come.
    send(gpm::Move, 0, 10, 5);
    send(gpm::Down, gpm::Left, 41, 13);
    EXPECT_TRUE(terminal::ReadGpmEvents(events));
    send(gpm::Up, gpm::Left, 41, 13);
    EXPECT_TRUE(terminal::ReadGpmEvents(events));
    for (const InputEvent& event : events) got.push_back(Describe(event));
    EXPECT_EQ(got, (std::vector<std::string>{"move 9,4", "move 40,12", "press 0 at 40,12", "move 40,12",
                                              "release 0 at 40,12"}));
    // (The daemon going away is libgpm's to notice, with the state a real
    // Gpm_Open leaves: e2e.console.gpm.)
    close(pair[1]);
    *fd = savedFd;
    *flag = savedFlag;
    close(pair[0]);
}

}  // namespace
