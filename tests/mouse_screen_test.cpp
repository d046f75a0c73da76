// The mouse test screen, run as a whole program on the model: what it draws,
// how the arrows step and wrap the ratios and send them to the driver, how a
// click or Esc ends it, and the main menu's mouse choice around it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/model/run.h"
#include "tests/harness/expected_screen.h"
#include "tests/harness/scenario.h"

namespace {

using harness::ExpectedScreen;
using harness::KeyFor;
using harness::MainMenuScreen;
using harness::Scenario;

using harness::Int33Calls;
using harness::Registers;

// The driver functions issued, in order, with the release reports left out.
std::vector<uint16_t> FunctionsBesidesReports(const model::Machine& machine) {
    std::vector<uint16_t> functions;
    // Function 6 is polled repeatedly while the screen waits, so its count depends on timing.
    // Dropping it leaves a sequence that can be compared exactly.
    for (const Registers& call : Int33Calls(machine))
        if (call.Ax != 6) functions.push_back(call.Ax);
    return functions;
}

// Keeps the order of issue, so back() on the result is the last call of that function.
std::vector<Registers> CallsOf(const model::Machine& machine, uint16_t function) {
    std::vector<Registers> calls;
    for (const Registers& call : Int33Calls(machine))
        if (call.Ax == function) calls.push_back(call);
    return calls;
}

// The bytes 18h, 19h, 1Bh and 1Ah are the code page 437 arrows up, down, left and right. The text
// is exactly 80 characters long and fills row 25.
const std::string HelpLine =
    " \x18\x19 = V-Sens  \x1B\x1A = H-Sens  Click/<Esc> = Quit, Roll mouse around to test effect ";

ExpectedScreen MouseScreen(const std::string& horizontal, const std::string& vertical) {
    ExpectedScreen screen(0x1F);
    screen.Put(" Horizontal:       ", 1, 1, 0x4F).Put(" Vertical  :       ", 2, 1, 0x4F);
    // The values are laid over the blanks of the labels. The two spaces after each number belong
    // to the expectation: a digit left over from a longer number, such as the last 0 when 10
    // becomes 9, shows as a difference.
    screen.Put(horizontal + "  ", 1, 14, 0x4F).Put(vertical + "  ", 2, 14, 0x4F);
    screen.Put(HelpLine, 25, 1, 0x4F);
    return screen;
}

// Queues separate user actions, delivered one per input wait. Pressing the key this often in one
// action would fill the buffer, and the program drops keys that pile up there.
void Repeat(Scenario& scenario, uint16_t keystroke, int times) {
    for (int i = 0; i < times; ++i) scenario.Press(keystroke);
}

TEST(MouseMenu, AMouseOfTwoOrThreeButtonsGetsItsChoiceBox) {
    for (uint16_t buttons : {2, 3}) {
        SCOPED_TRACE(testing::Message() << buttons << " buttons");
        Scenario s;
        s.Machine.InstallMouseDriver(buttons);
        // Ended is false because the program did not exit: the run stops when it waits for input
        // and the script has nothing more, which leaves the screen as the user would see it.
        EXPECT_FALSE(s.Run().Ended);
        EXPECT_EQ(MainMenuScreen(true).Differences(s), "") << s.Dump();
    }
}

TEST(MouseMenu, NoUsableMouseGivesNoChoiceBox) {
    // The answers field says whether a reset reports success in AX. The second row has three
    // buttons and still gives no box, so the button count alone does not decide.
    const struct {
        const char* profile;
        bool installed;
        uint16_t buttons;
        bool answers;
    } cases[] = {
        {"no driver", false, 0, true},
        {"reset answers AX = 0", true, 3, false},
        {"1 button", true, 1, true},
        {"FFFFh buttons", true, 0xFFFF, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        Scenario s;
        if (c.installed) s.Machine.InstallMouseDriver(c.buttons, c.answers);
        EXPECT_FALSE(s.Run().Ended);
        EXPECT_EQ(MainMenuScreen(false).Differences(s), "") << s.Dump();
        // The program's own flag is checked as well as the picture, since a missing box would not
        // show that the flag is clear.
        EXPECT_EQ(MousePresent, 0);
    }
}

TEST(MouseMenu, MWithoutAMouseBeepsThreeTonesAndChangesNothing) {
    Scenario s;
    s.Press(KeyFor('M'));
    EXPECT_FALSE(s.Run().Ended);
    EXPECT_EQ(MainMenuScreen(false).Differences(s), "") << s.Dump();
    // An event pairs on or off with the timer divisor. Only the tone starts are collected, so the
    // silences between them don't count.
    std::vector<uint16_t> divisors;
    for (const auto& event : s.Devices.SpeakerEvents)
        if (event.first) divisors.push_back(event.second);
    ASSERT_EQ(divisors.size(), 3u);
    EXPECT_EQ(divisors[0], divisors[2]);        // 1000 Hz twice
    // The divisor is the timer clock of about 1193182 Hz divided by the pitch, so the higher tone
    // has the smaller number: roughly 745 against 1193.
    EXPECT_LT(divisors[1], divisors[0]);        // 1600 Hz between
    // The last event must switch the speaker off, or the tone would go on after the beep.
    EXPECT_FALSE(s.Devices.SpeakerEvents.back().first);
    // With a null vector even the start-up reset stays inside the program and no INT 33h is
    // issued.
    EXPECT_TRUE(Int33Calls(s.Machine).empty());
}

class MouseScreenTest : public ::testing::Test {
protected:
    Scenario s;
    // The driver has to be in place before Run, because the program resets the mouse at start-up
    // and picks its menu from the answer.
    void SetUp() override { s.Machine.InstallMouseDriver(3); }
};

TEST(MouseScreenEntry, MOrMDrawsTheScreenAndShowsThePointerInRows3To24) {
    for (char key : {'M', 'm'}) {
        SCOPED_TRACE(key);
        Scenario s;
        s.Machine.InstallMouseDriver(3);
        s.Press(KeyFor(key));
        EXPECT_FALSE(s.Run().Ended);
        EXPECT_EQ(MouseScreen("8", "16").Differences(s), "") << s.Dump();

        // Reset at start-up, then the window and the pointer; the ratios are
        // not sent on entry.
        EXPECT_EQ(FunctionsBesidesReports(s.Machine), (std::vector<uint16_t>{0, 7, 8, 1}));
        const model::MouseDriver& mouse = s.Machine.Mouse;
        EXPECT_EQ(mouse.MinX, 0);
        // The limits are the zero-based cell times 8: column 80 gives 79 * 8 = 632, row 3 gives 2
        // * 8 = 16 and row 24 gives 23 * 8 = 184.
        EXPECT_EQ(mouse.MaxX, 632);
        EXPECT_EQ(mouse.MinY, 16);
        EXPECT_EQ(mouse.MaxY, 184);
        // A reset leaves the counter at -1 and a single show raises it to 0, the value at which
        // the pointer is visible.
        EXPECT_EQ(mouse.Visibility, 0);
    }
}

TEST(MouseScreenSteps, ArrowsStepWrapSendBothRatiosAndLeaveNoStrayDigit) {
    struct Run {
        uint16_t key;
        int times;
    };
    // The ratios start at 8 and 16. Nine Lefts go 8, 7, down to 0 and then 255, so 0 is a value
    // that can be reached going down. Going up from 255 gives 1 and skips 0. Eighty-four Ups bring
    // 16 to 100, and one Down then shortens the number to 99.
    const struct {
        const char* name;
        std::vector<Run> keys;
        int16_t horizontal, vertical;
    } cases[] = {
        {"Left below 0 wraps to 255", {{harness::LeftKey, 9}}, 255, 16},
        {"Right above 255 wraps to 1", {{harness::LeftKey, 9}, {harness::RightKey, 1}}, 1, 16},
        {"Down below 0 wraps to 255", {{harness::DownKey, 17}}, 8, 255},
        {"Up above 255 wraps to 1", {{harness::DownKey, 17}, {harness::UpKey, 1}}, 8, 1},
        {"10 down to 9", {{harness::RightKey, 2}, {harness::LeftKey, 1}}, 9, 16},
        {"100 down to 99", {{harness::UpKey, 84}, {harness::DownKey, 1}}, 8, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.Machine.InstallMouseDriver(3);
        s.Press(KeyFor('M'));
        int presses = 0;
        for (const Run& run : c.keys) {
            // Going through the runs in order lets a row first reach the edge with one key and
            // then cross back with another.
            Repeat(s, run.key, run.times);
            presses += run.times;
        }
        EXPECT_FALSE(s.Run().Ended);

        EXPECT_EQ(MouseScreen(std::to_string(c.horizontal), std::to_string(c.vertical)).Differences(s), "")
            << s.Dump();
        EXPECT_EQ(MouseHorizontal, c.horizontal);
        EXPECT_EQ(MouseVertical, c.vertical);
        std::vector<Registers> ratios = CallsOf(s.Machine, 0x0F);
        // One call per press and none on entry, so the number of calls equals the number of
        // presses.
        ASSERT_EQ(ratios.size(), size_t(presses));
        // The horizontal ratio travels in CX and the vertical one in DX. Both are sent although an
        // arrow changes just one of them.
        EXPECT_EQ(ratios.back().Cx, uint16_t(c.horizontal));
        EXPECT_EQ(ratios.back().Dx, uint16_t(c.vertical));
        EXPECT_EQ(s.Machine.Mouse.RatioX, c.horizontal);
        EXPECT_EQ(s.Machine.Mouse.RatioY, c.vertical);
        EXPECT_EQ(s.Machine.Mouse.Visibility, 0);   // never hidden around the redisplay
    }
}

TEST(MouseScreenSteps, AValueAbove255FromTheControlFileIsShownAndSteppedFrom) {
    // Stepping down from 300 is an ordinary step to 299, but stepping up from any value past 255
    // gives 1. The value on the other axis stays at 300, so it is not forced into range.
    const struct {
        const char* name;
        uint16_t key;   // 0: none
        int16_t horizontal, vertical;
    } cases[] = {
        {"entry", 0, 300, 300},
        {"Up", harness::UpKey, 300, 1},
        {"Right", harness::RightKey, 1, 300},
        {"Down", harness::DownKey, 300, 299},
        {"Left", harness::LeftKey, 299, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.Machine.InstallMouseDriver(3);
        // The ratios are carried by the file's name, so adding the name to the disk is enough to
        // set both to 300.
        s.Disk.Add("H300V300.MSS");
        s.Press(KeyFor('M'));
        if (c.key != 0) s.Press(c.key);
        EXPECT_FALSE(s.Run().Ended);
        EXPECT_EQ(MouseScreen(std::to_string(c.horizontal), std::to_string(c.vertical)).Differences(s), "")
            << s.Dump();
        std::vector<Registers> ratios = CallsOf(s.Machine, 0x0F);
        // Guards back() below. Even the row without a key must have a call, so ratios taken from a
        // control file are sent without waiting for an arrow.
        ASSERT_FALSE(ratios.empty());
        EXPECT_EQ(ratios.back().Cx, uint16_t(c.horizontal));
        EXPECT_EQ(ratios.back().Dx, uint16_t(c.vertical));
    }
}

TEST_F(MouseScreenTest, LettersWithTheArrowsCodesDoNothing) {
    // The letters H, P, K and M have the character codes 48h, 50h, 4Bh and 4Dh, which are also the
    // scan codes of Up, Down, Left and Right. A program that mixed the two up would step a ratio
    // here.
    s.Press(KeyFor('M')).Type("HPKM").Press(harness::F1Key).Press(harness::EnterKey);
    EXPECT_FALSE(s.Run().Ended);
    EXPECT_EQ(MouseScreen("8", "16").Differences(s), "") << s.Dump();
    EXPECT_TRUE(CallsOf(s.Machine, 0x0F).empty());
    EXPECT_EQ(s.Machine.Mouse.Visibility, 0);
}

TEST(MouseScreenExit, EscOrAReleaseHidesThePointerAndRedrawsTheMenu) {
    const struct {
        const char* name;
        std::function<void(model::Machine&)> action;
    } cases[] = {
        {"Esc", [](model::Machine& m) { m.PressKey(harness::EscKey); }},
        {"left click", [](model::Machine& m) { m.PressButton(0); m.ReleaseButton(0); }},
        {"right click", [](model::Machine& m) { m.PressButton(1); m.ReleaseButton(1); }},
        // An arrow that comes in the same pass as a release is not applied.
        {"Up with a release", [](model::Machine& m) { m.PressKey(harness::UpKey); m.ReleaseButton(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.Machine.InstallMouseDriver(3);
        s.Press(KeyFor('M')).Then(c.action);
        EXPECT_FALSE(s.Run().Ended);
        EXPECT_EQ(MainMenuScreen(true).Differences(s), "") << s.Dump();
        // The sequence is that of entering the screen plus one hide, function 2, at the end.
        EXPECT_EQ(FunctionsBesidesReports(s.Machine), (std::vector<uint16_t>{0, 7, 8, 1, 2}));
        EXPECT_EQ(s.Machine.Mouse.Visibility, -1);
        // For the row with an Up this shows that the step was discarded; applied, it would have
        // given 17.
        EXPECT_EQ(MouseVertical, 16);
    }
}

TEST_F(MouseScreenTest, AReleaseWhileTheMenuShowedEndsTheScreenAtItsFirstPoll) {
    // The driver counts a release until function 6 asks for it. The menu does not ask, so this
    // click is still counted when the mouse screen makes its first report.
    s.Then([](model::Machine& m) {
         m.PressButton(0);
         m.ReleaseButton(0);
     }).Press(KeyFor('M'));
    EXPECT_FALSE(s.Run().Ended);
    EXPECT_EQ(MainMenuScreen(true).Differences(s), "") << s.Dump();

    // After the pointer is shown: one report of each button, then the hide.
    std::vector<Registers> calls = Int33Calls(s.Machine);
    // Without this check, size() - 4 below would wrap to a huge unsigned index on a short list.
    ASSERT_GE(calls.size(), 4u);
    std::vector<uint16_t> last;
    for (size_t i = calls.size() - 4; i < calls.size(); ++i) last.push_back(calls[i].Ax);
    EXPECT_EQ(last, (std::vector<uint16_t>{1, 6, 6, 2}));
    EXPECT_EQ(s.Machine.Mouse.Visibility, -1);
}

TEST_F(MouseScreenTest, TheRatiosReachedAreSavedInTheMouseControlFile) {
    // The first Esc leaves the mouse screen; the second, queued on the next line, is given to the
    // main menu and ends the program.
    s.Press(KeyFor('M')).Press(harness::RightKey).Press(harness::DownKey).Press(harness::EscKey);
    s.Press(harness::EscKey);
    harness::RunResult result = s.Run();
    ASSERT_TRUE(result.Ended);
    EXPECT_EQ(result.ExitCode, 0);
    // One Right makes 8 into 9 and one Down makes 16 into 15. Each number is padded to three
    // digits in the file name.
    EXPECT_NE(s.Machine.Dos.Console.find("MSSens: H009V015.MSS\r\n"), std::string::npos) << s.Machine.Dos.Console;
}

// Types a key while the program waits for the tick that ends an arrow step.
class TypingDuringTheTickWait : public harness::ScriptedDevices {
public:
    // Zero means that there is nothing to type.
    uint16_t Key = 0;
    void WaitForEvent(model::Machine& machine, uint64_t deadline) override {
        // A deadline of UINT64_MAX is a wait for input without a time limit. Any other value means
        // that a clock event is due, which is the case wanted here.
        if (Key != 0 && deadline != UINT64_MAX) {
            machine.PressKey(Key);
            // Cleared after use, so the key is typed during one such wait and not again.
            Key = 0;
        }
        ScriptedDevices::WaitForEvent(machine, deadline);
    }
};

TEST(MouseScreenSteps, KeysTypedAheadOrDuringTheTickWaitAreDropped) {
    // The machine is put together by hand because it needs this device class in place of the plain
    // scripted one.
    TypingDuringTheTickWait devices;
    model::Machine machine(devices);
    machine.KeepLog = true;
    model::MemoryDisk disk;
    machine.Dos.CurrentDisk = &disk;
    machine.InstallMouseDriver(3);
    devices.Key = harness::LeftKey;
    devices.Script.push_back([](model::Machine& m) { m.PressKey(KeyFor('M')); });
    // Three Ups at once, as a held arrow piles them up: one step.
    devices.Script.push_back([](model::Machine& m) {
        for (int i = 0; i < 3; ++i) m.PressKey(harness::UpKey);
    });
    model::SetCurrent(&machine);
    // Nothing ends the program, so it runs until it waits for input with the script empty. The
    // state it leaves is then examined.
    EXPECT_THROW(model::RunProgram(machine), harness::ScriptUsedUp);

    // One step from 16. Had the two extra Ups stayed in the buffer, the ratio would have reached
    // 19.
    EXPECT_EQ(MouseVertical, 17);
    EXPECT_EQ(MouseHorizontal, 8) << "the Left typed during the tick wait was dropped";
    int ratioCalls = 0;
    for (const Registers& call : Int33Calls(machine)) ratioCalls += call.Ax == 0x0F;
    EXPECT_EQ(ratioCalls, 1);
    // The buffer is emptied before the step as well as after it.
    const std::vector<std::string>& log = machine.Log;
    // Finds the first entry at or after the given index that starts with the prefix, or returns
    // log.size() if there is none, so a missing entry sorts after any that is found.
    auto at = [&log](const std::string& prefix, size_t from) {
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0) return i;
        return log.size();
    };
    // Both searches start at the read of the Up key, so an earlier emptying of the buffer can't be
    // mistaken for this one. The poke sets the head pointer back to the start of the buffer.
    size_t read = at("int16 00 -> 4800", 0), emptied = at("poke 0040:001A 001E", read),
           sent = at("int33 AX=000F", read);
    // Also fails if the Up was never read, since the search for the call then starts at the end of
    // the log.
    ASSERT_LT(sent, log.size());
    EXPECT_LT(emptied, sent);
}

}  // namespace
