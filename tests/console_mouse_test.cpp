// The Linux console's mouse: each gpm event as the mouse reports the
// terminal's decoder gives, so the devices take both alike.
#include <gtest/gtest.h>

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

}  // namespace
