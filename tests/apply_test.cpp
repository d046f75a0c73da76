// The program's second entry, which tactimo --apply runs: the control-file
// part of start-up and nothing else (no screen, no keys, no file written),
// ending as start-up's refusal ends, with the files it read told by the
// model's DOS; and the report --apply prints, in real units from the
// typematic table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/model/run.h"
#include "platform/host/apply.h"
#include "tests/harness/scenario.h"

namespace {

using harness::Scenario;
using Lines = std::vector<std::string>;

Lines LogLines(const Scenario& s, const std::string& prefix) {
    Lines found;
    for (const std::string& line : s.Machine.Log)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

TEST(ApplyEntry, AppliesTheControlFilesAsStartUpDoesAndTouchesNothingElse) {
    struct Case {
        Lines Files;
        bool Mouse;              // a mouse driver is installed
        int ExitCode;
        Lines Sent;              // typematic and ratio calls, in order
        std::string Console;
        Lines KeyboardFound, MouseFound;   // what DOS last returned for *.KBS and *.MSS
    } cases[] = {
        // Start-up's order: the mouse file first.
        {{"D0R30.KBS", "H016V032.MSS"}, true, 0,
         {"int33 AX=000F BX=0000 CX=0010 DX=0020", "int16 0305 BH=00 BL=00"}, "", {"D0R30.KBS"}, {"H016V032.MSS"}},
        // Any case, shown as DOS shows it; the fields read as found.
        {{"h8v16.mss", "d2r11.kbs"}, true, 0,
         {"int33 AX=000F BX=0000 CX=0008 DX=0000", "int16 0305 BH=02 BL=13"}, "", {"D2R11.KBS"}, {"H8V16.MSS"}},
        {{}, true, 0, {}, "", {}, {}},
        // No range test: the keyboard refuses, nothing is sent.
        {{"D9R99.KBS"}, true, 0, {}, "", {"D9R99.KBS"}, {}},
        // Out of range for the pointer, not for the driver: sent as it is.
        {{"H-01V300.MSS"}, true, 0, {"int33 AX=000F BX=0000 CX=FFFF DX=012C"}, "", {}, {"H-01V300.MSS"}},
        // Without a driver the mouse file is only counted.
        {{"D1R10.KBS", "H016V032.MSS"}, false, 0, {"int16 0305 BH=01 BL=14"}, "", {"D1R10.KBS"}, {"H016V032.MSS"}},
        {{"D1R10.KBS", "D2R20.KBS", "H016V032.MSS"}, true, 1, {},
         "More than one control file found: *.KBS\r\n", {"D1R10.KBS", "D2R20.KBS"}, {}},
        {{"D1R10.KBS", "H008V016.MSS", "H016V032.MSS"}, false, 1, {},
         "More than one control file found: *.MSS\r\n", {"D1R10.KBS"}, {"H008V016.MSS", "H016V032.MSS"}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& file : c.Files) name += file + " ";
        SCOPED_TRACE(name + (c.Mouse ? "with a mouse" : "without a mouse"));
        Scenario s;
        for (const std::string& file : c.Files) s.Disk.Add(file);
        if (c.Mouse) s.Machine.InstallMouseDriver(3);
        Lines before = s.Disk.Names();

        EXPECT_EQ(model::RunApplyEntry(s.Machine), c.ExitCode);
        Lines sent;
        for (const std::string& line : s.Machine.Log)
            if (line.rfind("int16 0305", 0) == 0 || line.rfind("int33 AX=000F", 0) == 0) sent.push_back(line);
        EXPECT_EQ(sent, c.Sent);
        EXPECT_EQ(s.Machine.Dos.Console, c.Console);
        std::map<std::string, Lines>& found = s.Machine.Dos.SearchResults;
        EXPECT_EQ(found["*.KBS"], c.KeyboardFound);
        EXPECT_EQ(found["*.MSS"], c.MouseFound);
        EXPECT_EQ(s.Disk.Names(), before);
        EXPECT_EQ(LogLines(s, "int21 41"), Lines{}) << "nothing deleted";
        EXPECT_EQ(LogLines(s, "int21 3C"), Lines{}) << "nothing created";
        EXPECT_EQ(LogLines(s, "int16 00"), Lines{}) << "no key read";
        EXPECT_EQ(LogLines(s, "int10 clear"), Lines{}) << "the screen is not cleared";
        EXPECT_TRUE(s.Machine.ScreenWrites.empty()) << "nothing written into screen memory";
        EXPECT_EQ(s.Machine.Video.CursorShape, 0x0607) << "the cursor as it was";
    }
}

TEST(ApplyLines, KeyboardInRealUnits) {
    struct Case {
        uint8_t Delay, Rate;
        const char* Line;
    } cases[] = {
        {0, 0, "keyboard: delay 250 ms, 30.0 repeats/s: X server :0"},     // D0R30
        {1, 20, "keyboard: delay 500 ms, 5.0 repeats/s: X server :0"},     // D1R10, the defaults
        {2, 19, "keyboard: delay 750 ms, 5.5 repeats/s: X server :0"},     // D2R11
        {3, 24, "keyboard: delay 1000 ms, 3.75 repeats/s: X server :0"},   // D3R06: a rate with two decimals
        {0, 28, "keyboard: delay 250 ms, 2.5 repeats/s: X server :0"},     // D0R02, the slowest level
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::KeyboardAppliedLine(c.Delay, c.Rate, "X server :0"), c.Line);
}

TEST(ApplyLines, TheOtherLines) {
    EXPECT_EQ(host::MouseAppliedLine(8, 16, 1.0, 1.0, "X server :0"),
              "mouse: horizontal 8, vertical 16: pointer scale 1.00 \u00D7 1.00: X server :0");
    EXPECT_EQ(host::MouseAppliedLine(16, 32, 0.5, 0.5, "X server :1"),
              "mouse: horizontal 16, vertical 32: pointer scale 0.50 \u00D7 0.50: X server :1");
    EXPECT_EQ(host::NowhereLine("keyboard", "D1R10.KBS"), "keyboard: D1R10.KBS: nothing in this session can take it");
    EXPECT_EQ(host::NoneFoundLine("mouse", "*.MSS"), "mouse: no *.MSS control file found; nothing changed");
}

// The report from what a run came to: which line for each device, and which
// of them are failures (standard error, exit code 1).
TEST(ApplyReport, OneLinePerDeviceFromWhatReachedIt) {
    const std::string x = "X server :0";
    host::ApplyOutcome applied;
    applied.KeyboardFile = "D0R30.KBS";
    applied.KeyboardReached = applied.KeyboardTaken = true;
    applied.KeyboardWhere = x;
    applied.MouseFile = "H016V032.MSS";
    applied.MouseReached = applied.PointerTaken = true;
    applied.Horizontal = 16;
    applied.Vertical = 32;
    applied.PointerWhere = x;

    struct Case {
        const char* What;
        host::ApplyOutcome Outcome;
        bool KeyboardFails, MouseFails;
        std::string Keyboard, Mouse;
    };
    std::vector<Case> cases;
    cases.push_back({"both applied", applied, false, false, "keyboard: delay 250 ms, 30.0 repeats/s: X server :0",
                     "mouse: horizontal 16, vertical 32: pointer scale 0.50 \u00D7 0.50: X server :0"});
    {
        host::ApplyOutcome none;
        cases.push_back({"none found", none, false, false, "keyboard: no *.KBS control file found; nothing changed",
                         "mouse: no *.MSS control file found; nothing changed"});
    }
    {
        host::ApplyOutcome o = applied;
        o.KeyboardWhere = o.PointerWhere = "";
        cases.push_back({"nowhere to go", o, false, false, "keyboard: D0R30.KBS: nothing in this session can take it",
                         "mouse: H016V032.MSS: nothing in this session can take it"});
    }
    {
        host::ApplyOutcome o = applied;
        o.KeyboardFile = "D9R99.KBS";
        o.KeyboardReached = o.KeyboardTaken = false;
        o.MouseFile = "H-01V300.MSS";
        o.Horizontal = 0xFFFF;
        o.Vertical = 300;
        o.PointerTaken = false;
        cases.push_back({"values out of range", o, true, true,
                         "keyboard: D9R99.KBS: not a setting the keyboard takes (delay 0 to 3, speed 2 to 30); nothing changed",
                         "mouse: H-01V300.MSS: not a setting the mouse takes (ratios 0 to 255); nothing changed"});
        // The program's own refusal, with or without a place to take them,
        // and whatever that place would have said.
        o.KeyboardWhere = o.PointerWhere = "";
        cases.push_back({"values out of range, nowhere to go", o, true, true,
                         "keyboard: D9R99.KBS: not a setting the keyboard takes (delay 0 to 3, speed 2 to 30); nothing changed",
                         "mouse: H-01V300.MSS: not a setting the mouse takes (ratios 0 to 255); nothing changed"});
        o = applied;
        o.MouseFile = "H256V016.MSS";
        o.Horizontal = 256;
        o.Vertical = 16;
        o.PointerTaken = true;
        cases.push_back({"a ratio just out of range", o, false, true, "keyboard: delay 250 ms, 30.0 repeats/s: X server :0",
                         "mouse: H256V016.MSS: not a setting the mouse takes (ratios 0 to 255); nothing changed"});
    }
    {
        host::ApplyOutcome o = applied;
        o.KeyboardWhere = "GNOME settings";
        o.KeyboardTaken = o.PointerTaken = false;
        cases.push_back({"the places refused", o, true, true,
                         "keyboard: D0R30.KBS: delay 250 ms, 30.0 repeats/s: GNOME settings did not take it",
                         "mouse: H016V032.MSS: horizontal 16, vertical 32: X server :0 did not take them; nothing changed"});
    }
    {
        host::ApplyOutcome o = applied;
        o.RateCode = 19;
        o.KeyboardWhere = "GNOME settings";
        o.DesktopRate = "GNOME on Wayland repeats 5 a second";
        o.PointerWhere = "";
        o.PointerTaken = false;
        o.PointerKept = "the desktop keeps the pointer's speed on Wayland; the ratios apply on X11";
        cases.push_back({"Wayland", o, false, false,
                         "keyboard: delay 250 ms, 5.5 repeats/s; GNOME on Wayland repeats 5 a second: GNOME settings",
                         "mouse: the desktop keeps the pointer's speed on Wayland; the ratios apply on X11"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<host::ReportLine> lines = host::Report(c.Outcome);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].Text, c.Keyboard);
        EXPECT_EQ(lines[0].Failure, c.KeyboardFails);
        EXPECT_EQ(lines[1].Text, c.Mouse);
        EXPECT_EQ(lines[1].Failure, c.MouseFails);
    }
}

}  // namespace
