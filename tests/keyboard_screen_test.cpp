// The keyboard test screen, run as a whole program on the model: what it
// draws, D and R stepping the typematic values and programming the keyboard
// in their order of steps, the "K" test cursor wrapping at the edges, the
// cells each pass rewrites, and values out of range from the control file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "platform/model/run.h"
#include "tests/harness/expected_screen.h"
#include "tests/harness/scenario.h"

namespace {

using harness::ExpectedScreen;
using harness::KeyFor;
using harness::Scenario;

using Cell = std::pair<int, int>;   // row, column

// Exactly 80 characters, so placed at column 1 it fills row 25 from edge to edge.
const std::string HelpLine =
    "   D = KB Delay, R = KB Rate  <Esc> = Quit,   Use arrows to test cursor speed   ";

// A value as the screen writes it: a sign position, the digits, one blank.
std::string ValueText(int value) { return (value >= 0 ? " " : "") + std::to_string(value) + " "; }

// Builds the expected screen in drawing order, since later text covers earlier text. The labels
// are 11 characters wide and end in four blanks, and the values go over those blanks from column
// 8. The cursor comes last, so a cell that is both in `erased` and under the cursor is expected to
// show K, as after a full trip round a row or column.
ExpectedScreen KeyboardScreen(int delay, int rate, Cell cursor = {3, 1}, const std::vector<Cell>& erased = {}) {
    ExpectedScreen screen(31);
    screen.Put(" Delay:    ", 1, 1, 79).Put(" Rate :    ", 2, 1, 79);
    screen.Put(ValueText(delay), 1, 8, 79).Put(ValueText(rate), 2, 8, 79);
    screen.Put(HelpLine, 25, 1, 79);
    for (const Cell& cell : erased) screen.Put(" ", cell.first, cell.second, 16);
    screen.Put("K", cursor.first, cursor.second, 79);
    return screen;
}

// Keeps the log lines of INT 16h calls with AX=0305h, the BIOS function that sets the typematic
// delay and rate, in the order they were made. A machine that keeps no log would look the same as
// one that made no calls.
std::vector<std::string> TypematicCalls(const model::Machine& machine) {
    std::vector<std::string> calls;
    for (const std::string& line : machine.Log)
        if (line.rfind("int16 0305 ", 0) == 0) calls.push_back(line);
    return calls;
}

// Takes the BIOS codes, not the values on the screen, and writes them in hex as the log does: (1,
// 19) gives "int16 0305 BH=01 BL=13".
std::string TypematicLine(int delayCode, int rateCode) {
    char line[32];
    std::snprintf(line, sizeof line, "int16 0305 BH=%02X BL=%02X", delayCode, rateCode);
    return line;
}

// The cells that screen memory writes from `first` on touched.
std::set<Cell> CellsWritten(const model::Machine& machine, size_t first) {
    std::set<Cell> cells;
    for (size_t i = first; i < machine.ScreenWrites.size(); ++i) {
        const model::ScreenWrite& write = machine.ScreenWrites[i];
        for (unsigned byte = 0; byte < write.Size; ++byte) {
            // Text memory holds two bytes a cell, character then attribute, so halving the offset
            // gives the cell: offset 320 is cell 160, which is row 3, column 1. A write of two
            // bytes can touch one cell or straddle two, hence the walk byte by byte.
            int cell = (write.Offset + byte) / 2;
            cells.insert({cell / 80 + 1, cell % 80 + 1});
        }
    }
    return cells;
}

TEST(KeyboardScreenEntry, KOrKDrawsTheScreenWithTheCursorAtTheTopLeftOfTheTestArea) {
    for (char key : {'K', 'k'}) {
        SCOPED_TRACE(key);
        Scenario s;
        s.Press(KeyFor(key));
        EXPECT_FALSE(s.Run().Ended);
        EXPECT_EQ(KeyboardScreen(1, 10).Differences(s), "") << s.Dump();
        // The defaults were set without the BIOS, and entry sends nothing.
        EXPECT_TRUE(TypematicCalls(s.Machine).empty());
    }
}

// Each case starts from delay 1 and rate 10, so 20 presses of R reach 30 and one more wraps to 2.
TEST(KeyboardScreenSteps, DAndRStepWrapAndSendBothValuesEveryTime) {
    const struct {
        const char* name;
        std::string keys;
        int delay, rate;
        // What the BIOS receives. The delay code equals the delay shown, but the rate codes run
        // the other way: 30 is code 0, 11 is 19, 10 is 20 and 2 is 28.
        int delayCode, rateCode;
    } cases[] = {
        {"R up to 30", std::string(20, 'R'), 1, 30, 1, 0},
        {"R at 30 wraps to 2", std::string(21, 'R'), 1, 2, 1, 28},
        {"D up to 3", "DD", 3, 10, 3, 20},
        {"D at 3 wraps to 0", "DDD", 0, 10, 0, 20},
        {"lower case r and d", "rd", 2, 11, 2, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.Press(KeyFor('K')).Type(c.keys);
        EXPECT_FALSE(s.Run().Ended);
        EXPECT_EQ(KeyboardScreen(c.delay, c.rate).Differences(s), "") << s.Dump();
        EXPECT_EQ(KeyboardDelay, c.delay);
        EXPECT_EQ(KeyboardRate, c.rate);
        std::vector<std::string> calls = TypematicCalls(s.Machine);
        // One call for each key press. This has to be an ASSERT, because back() below must not run
        // on an empty list.
        ASSERT_EQ(calls.size(), c.keys.size());
        EXPECT_EQ(calls.back(), TypematicLine(c.delayCode, c.rateCode));
        EXPECT_EQ(s.Machine.Keyboard.DelayCode, c.delayCode);
        EXPECT_EQ(s.Machine.Keyboard.RateCode, c.rateCode);
    }
}

// Watches one step from the keyboard's side: what the screen shows when the
// keyboard is programmed and when the tick wait begins, and types a key
// during that wait.
class StepWatcher : public harness::ScriptedDevices {
public:
    // Not owned. It must be set before the run, because Typematic is not handed the machine, and
    // the machine cannot exist before the devices it is built on.
    model::Machine* Watched = nullptr;
    std::string RateAtTypematic, RateAtTickWait;
    bool TickWaitNext = false;
    uint16_t TypedDuringWait = 0;

    // Runs at the moment the keyboard is programmed, so it catches the rate field as it stands
    // then, and arms the check of the wait that follows.
    void Typematic(uint8_t, uint8_t) override {
        RateAtTypematic = RateField();
        TickWaitNext = true;
    }
    void WaitForEvent(model::Machine& machine, uint64_t deadline) override {
        // A deadline of UINT64_MAX is a wait without a time limit, not the tick wait. Clearing the
        // flag makes the key go in once per programming, not at every later timed wait.
        if (TickWaitNext && deadline != UINT64_MAX) {
            TickWaitNext = false;
            RateAtTickWait = RateField();
            // Pressed before the wait itself goes on, so the key is already there when the program
            // empties the buffer the second time.
            machine.PressKey(TypedDuringWait);
        }
        ScriptedDevices::WaitForEvent(machine, deadline);
    }

private:
    std::string RateField() const {
        std::string text;
        // Columns 8 to 11 of row 2 hold the sign position, two digits and the closing blank. The
        // character of column 8 is at byte (80 + 7) * 2 = 174; stepping by two passes over the
        // attributes.
        for (int column = 8; column <= 11; ++column)
            text += char(Watched->Memory[model::Machine::Linear(0xB800, uint16_t((80 + column - 1) * 2))]);
        return text;
    }
};

TEST(KeyboardScreenSteps, AStepEmptiesTheBufferProgramsShowsWaitsAndEmptiesAgain) {
    StepWatcher devices;
    model::Machine machine(devices);
    machine.KeepLog = true;
    model::MemoryDisk disk;
    machine.Dos.CurrentDisk = &disk;
    devices.Watched = &machine;
    devices.TypedDuringWait = harness::DownKey;
    devices.Script.push_back([](model::Machine& m) { m.PressKey(KeyFor('K')); });
    // Up arrives together with R: the first emptying drops it.
    devices.Script.push_back([](model::Machine& m) {
        // R is pressed first, so it is the key read while Up still lies in the buffer.
        m.PressKey(KeyFor('R'));
        m.PressKey(harness::UpKey);
    });
    model::SetCurrent(&machine);
    // The program does not quit by itself here: the run ends when it wants more input and the
    // script has no step left.
    EXPECT_THROW(model::RunProgram(machine), harness::ScriptUsedUp);

    EXPECT_EQ(devices.RateAtTypematic, " 10 ");   // programmed before it is shown
    EXPECT_EQ(devices.RateAtTickWait, " 11 ");    // shown before the wait
    const std::vector<std::string>& log = machine.Log;
    // Gives log.size() when the line is absent, so "less than size" means found and "equal to
    // size" means it did not occur. Starting a search at that value is harmless and finds nothing.
    auto at = [&log](const std::string& line, size_t from = 0) {
        return size_t(std::find(log.begin() + long(from), log.end(), line) - log.begin());
    };
    size_t read = at("int16 00 -> 1352");
    // Writing 001E to 0040:001A puts the head of the BIOS keyboard buffer back at its start. The
    // search begins at the read of R, so an emptying before that is not taken for this one.
    size_t firstEmptying = at("poke 0040:001A 001E", read);
    size_t programmed = at(TypematicLine(1, 19), read);
    size_t secondEmptying = at("poke 0040:001A 001E", programmed);
    ASSERT_LT(read, log.size());
    // If the programming line were missing, this could still hold, but the search for the second
    // emptying would then start at the end of the log and the next check would fail.
    EXPECT_LT(firstEmptying, programmed);
    EXPECT_LT(secondEmptying, log.size());
    // Neither arrow was ever read, and the cursor never moved.
    EXPECT_EQ(at("int16 00 -> 4800"), log.size());
    // 4800 is Up and 5000 is Down: scan code in the high byte, no character in the low one.
    EXPECT_EQ(at("int16 00 -> 5000"), log.size());
    EXPECT_EQ(machine.Memory[model::Machine::Linear(0xB800, (2 * 80) * 2)], 'K');
}

// The test area is rows 3 to 24 and columns 1 to 80. From row 3, 21 Downs reach row 24 and the
// 22nd returns to row 3; from column 1, 79 Rights reach column 80 and the 80th returns to column
// 1.
TEST(KeyboardScreenCursor, ArrowsMoveTheCursorAndWrapAtAllFourEdges) {
    // `count` presses of `key`, and the cells they leave behind from (3, 1).
    auto repeated = [](uint16_t key, int count) { return std::vector<uint16_t>(size_t(count), key); };
    auto column1 = [](int lastRow) {
        std::vector<Cell> cells;
        for (int row = 3; row <= lastRow; ++row) cells.push_back({row, 1});
        return cells;
    };
    auto row3 = [](int lastColumn) {
        std::vector<Cell> cells;
        for (int column = 1; column <= lastColumn; ++column) cells.push_back({3, column});
        return cells;
    };
    const struct {
        const char* name;
        std::vector<uint16_t> keys;
        Cell cursor;
        std::vector<Cell> erased;
    } cases[] = {
        {"Up at row 3 goes to 24", {harness::UpKey}, {24, 1}, {{3, 1}}},
        {"Down at row 24 goes to 3", {harness::UpKey, harness::DownKey}, {3, 1}, {{24, 1}}},
        {"Left at column 1 goes to 80", {harness::LeftKey}, {3, 80}, {{3, 1}}},
        {"Right at column 80 goes to 1", {harness::LeftKey, harness::RightKey}, {3, 1}, {{3, 80}}},
        {"Down and Right step one cell", {harness::DownKey, harness::RightKey}, {4, 2}, {{3, 1}, {4, 1}}},
        {"Up and Left step back", {harness::DownKey, harness::RightKey, harness::UpKey, harness::LeftKey}, {3, 1},
         {{4, 1}, {4, 2}, {3, 2}}},
        {"21 Downs reach row 24", repeated(harness::DownKey, 21), {24, 1}, column1(23)},
        {"the 22nd goes back to row 3", repeated(harness::DownKey, 22), {3, 1}, column1(24)},
        {"79 Rights reach column 80", repeated(harness::RightKey, 79), {3, 80}, row3(79)},
        {"the 80th goes back to column 1", repeated(harness::RightKey, 80), {3, 1}, row3(80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.Press(KeyFor('K'));
        for (uint16_t key : c.keys) s.Press(key);
        EXPECT_FALSE(s.Run().Ended);
        EXPECT_EQ(KeyboardScreen(1, 10, c.cursor, c.erased).Differences(s), "") << s.Dump();
        EXPECT_TRUE(TypematicCalls(s.Machine).empty());
    }
}

// The cursor cell is rewritten even when the key does nothing. A step adds its own value's field:
// four cells for a two-digit rate, three for a one-digit delay.
TEST(KeyboardScreenCursor, EachPassRewritesOnlyTheCursorCellsAndAChangedValue) {
    std::vector<Cell> rateField = {{2, 8}, {2, 9}, {2, 10}, {2, 11}};
    const struct {
        const char* name;
        uint16_t key;
        std::set<Cell> cells;
    } cases[] = {
        {"Right", harness::RightKey, {{3, 1}, {3, 2}}},
        {"Up", harness::UpKey, {{3, 1}, {24, 1}}},
        {"an ignored key", KeyFor('x'), {{3, 1}}},
        {"F1", harness::F1Key, {{3, 1}}},
        {"R", KeyFor('R'), {{3, 1}, {2, 8}, {2, 9}, {2, 10}, {2, 11}}},
        {"D", KeyFor('D'), {{3, 1}, {1, 8}, {1, 9}, {1, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        size_t mark = 0;
        uint16_t key = c.key;
        s.Press(KeyFor('K')).Then([&mark, key](model::Machine& m) {
            // Taken when this step runs, after the screen has been drawn, so only the writes that
            // follow the key are compared.
            mark = m.ScreenWrites.size();
            m.PressKey(key);
        });
        EXPECT_FALSE(s.Run().Ended);
        // Shows that the step ran and that drawing came before it; with a mark of 0 the whole
        // first drawing would be counted.
        ASSERT_GT(mark, 0u);
        EXPECT_EQ(CellsWritten(s.Machine, mark), c.cells);
    }
}

// The keyboard is programmed only when both values are in range. With "DR" from 7 and 45, D gives
// 0 but the rate is still 45, so nothing is sent; R then gives 2, and the one call carries codes 0
// and 28.
TEST(KeyboardScreenRange, ValuesOutOfRangeAreShownSteppedAndNeverSentToTheBios) {
    const struct {
        const char* name;
        // The values are in the file's name: D7R45.KBS gives delay 7 and rate 45.
        const char* file;
        std::string keys;
        int delay, rate;
        std::vector<std::string> calls;
    } cases[] = {
        {"shown as they are", "D7R45.KBS", "", 7, 45, {}},
        {"D turns 7 into 0, the rate still out", "D7R45.KBS", "D", 0, 45, {}},
        {"R turns 45 into 2, the delay still out", "D7R45.KBS", "R", 7, 2, {}},
        {"both back in range", "D7R45.KBS", "DR", 0, 2, {TypematicLine(0, 28)}},
        {"R raises 0 by one, still out", "D1R00.KBS", "R", 1, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.Disk.Add(c.file);
        s.Press(KeyFor('K')).Type(c.keys);
        EXPECT_FALSE(s.Run().Ended);
        EXPECT_EQ(KeyboardScreen(c.delay, c.rate).Differences(s), "") << s.Dump();
        EXPECT_EQ(TypematicCalls(s.Machine), c.calls);
    }
}

TEST(KeyboardScreenExit, EscRedrawsTheWholeMenu) {
    Scenario s;
    // Moves the cursor and changes the rate first, so that anything the menu failed to draw over
    // would show up as a difference.
    s.Press(KeyFor('K')).Press(harness::DownKey).Press(harness::RightKey).Press(KeyFor('R'));
    s.Press(harness::EscKey);
    EXPECT_FALSE(s.Run().Ended);
    EXPECT_EQ(harness::MainMenuScreen(false).Differences(s), "") << s.Dump();
}

TEST(KeyboardScreenExit, TheNextVisitStartsAfreshButKeepsTheSettings) {
    Scenario s;
    s.Press(KeyFor('K')).Press(harness::DownKey).Press(harness::RightKey).Press(KeyFor('R'));
    s.Press(harness::EscKey).Press(KeyFor('k'));
    EXPECT_FALSE(s.Run().Ended);
    // No erased cells and the cursor at (3, 1), although the first visit left it at (4, 2); the
    // rate of 11 set there remains.
    EXPECT_EQ(KeyboardScreen(1, 11).Differences(s), "") << s.Dump();
}

}  // namespace
