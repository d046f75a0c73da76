// The software PC itself: the BIOS keyboard buffer, idling instead of
// spinning, interrupts holding back the asynchronous hardware, the ports the
// program relies on, the DOS console, and the harness's own tables.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "platform/model/run.h"
#include "platform/platform.h"
#include "tests/harness/scenario.h"

namespace {

using harness::KeyFor;
using harness::Scenario;
using harness::ScriptUsedUp;

// Offset within segment 40h from which the next keystroke will be read. When it equals the offset
// at 001C, where the next one will be stored, the buffer is empty.
uint16_t Head(model::Machine& m) { return m.Word(0x40, 0x1A); }
uint16_t Tail(model::Machine& m) { return m.Word(0x40, 0x1C); }

// Counts whole-line matches, so a longer log line that merely contains the text adds nothing.
int CountOf(const std::vector<std::string>& log, const std::string& line) {
    int n = 0;
    for (const std::string& l : log) n += l == line;
    return n;
}

// ---- The BIOS keyboard buffer.

TEST(KeyboardBuffer, HoldsFifteenKeystrokesAndDropsTheSixteenth) {
    Scenario s;
    // The low byte runs from 61h to 70h, so the sixteen keystrokes all differ and a lost or
    // swapped one would show in the comparison below.
    for (int i = 0; i < 16; ++i) s.Machine.PressKey(uint16_t(0x1E61 + i));
    std::vector<uint16_t> read;
    while (BiosKeyWaiting()) read.push_back(BiosReadKey());
    // The ring has sixteen word slots, but one must stay free: if the tail caught up with the
    // head, a full buffer would look like an empty one.
    ASSERT_EQ(read.size(), 15u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(read[i], 0x1E61 + i);
    EXPECT_EQ(CountOf(s.Machine.Log, "int09 buffer full"), 1);
}

TEST(KeyboardBuffer, PointersWrapFromTheEndBackTo001E) {
    Scenario s;
    std::vector<uint16_t> seen;
    // Three keystrokes at a time, read back each round: the pointers pass the
    // end of the buffer several times.
    for (uint16_t round = 0; round < 12; ++round) {
        // The values run from 1 to 36 without a repeat: round 11 with k = 2 gives 11 * 3 + 2 + 1 =
        // 36.
        for (uint16_t k = 0; k < 3; ++k) s.Machine.PressKey(uint16_t(round * 3 + k + 1));
        while (BiosKeyWaiting()) {
            seen.push_back(BiosReadKey());
            EXPECT_GE(Head(s.Machine), 0x1E);
            // The last slot begins at 3C. The head must already have wrapped when a read returns,
            // so the end offset 3E is never seen here.
            EXPECT_LE(Head(s.Machine), 0x3C);
            EXPECT_EQ(Head(s.Machine) % 2, 0);
        }
    }
    ASSERT_EQ(seen.size(), 36u);
    for (uint16_t i = 0; i < 36; ++i) EXPECT_EQ(seen[i], i + 1);
    EXPECT_EQ(Head(s.Machine), Tail(s.Machine));
    // 36 reads advance the head by 72 bytes; 72 % 32 = 8, so it stops at 26h after two full turns.
    EXPECT_EQ(Head(s.Machine), 0x1E + (36 * 2) % 32);
}

TEST(KeyboardBuffer, HeadAndTailWrittenByTheProgramEmptyIt) {
    Scenario s;
    s.Machine.PressKey(KeyFor('a'));
    s.Machine.PressKey(KeyFor('b'));
    ASSERT_TRUE(BiosKeyWaiting());
    // Setting both pointers to the same offset discards 'a' and 'b' without reading them. The next
    // keystroke must then go in at the tail written here, not at one the model remembers.
    PokeWord(0x40, 0x1A, 0x1E);
    PokeWord(0x40, 0x1C, 0x1E);
    EXPECT_FALSE(BiosKeyWaiting());
    s.Machine.PressKey(KeyFor('c'));
    EXPECT_EQ(BiosReadKey(), KeyFor('c'));
}

// ---- Idling.

TEST(Idle, ATickWaitTakesAFewReadsAndLeavesTheUserAlone) {
    Scenario s;
    // Press queues a user action in the script, while Machine.PressKey delivers a keystroke at
    // once. The difference decides what the two checks at the end of this test see.
    s.Press(KeyFor('x'));
    uint8_t first = PeekByte(0x40, 0x6C);
    int reads = 1;
    while (PeekByte(0x40, 0x6C) == first) ++reads;
    EXPECT_LE(reads, 3);
    // The tick count is compared with a single byte plus one, which works because the count at
    // power-on fits in that byte.
    EXPECT_EQ(s.Machine.Ticks(), first + 1u);
    EXPECT_EQ(s.Devices.Script.size(), 1u);   // the user acts only on an input wait
    EXPECT_FALSE(BiosKeyWaiting());
}

TEST(Idle, ARepeatedKeyPollWaitsForTheUserAndEndsWhenTheScriptDoes) {
    Scenario s;
    s.Press(KeyFor('k'));
    // One empty poll is answered at once. Repeating it with nothing changed in between is what
    // counts as waiting and lets the script act.
    EXPECT_FALSE(BiosKeyWaiting());
    EXPECT_TRUE(BiosKeyWaiting());   // idled: the scripted key arrived
    EXPECT_EQ(BiosReadKey(), KeyFor('k'));
    EXPECT_FALSE(BiosKeyWaiting());
    // The same second poll with an empty script has nobody left to supply a key. The exception
    // takes the place of an endless wait.
    EXPECT_THROW(BiosKeyWaiting(), ScriptUsedUp);
}

TEST(Idle, EmptyingTypedAheadKeysDoesNotCallOnTheUser) {
    // Reading a keystroke changes what the next poll answers, so a flush loop
    // never idles and never swallows the user's next key.
    Scenario s;
    for (char c : {'a', 'a', 'a'}) s.Machine.PressKey(KeyFor(c));
    s.Press(KeyFor('z'));
    int flushed = 0;
    // The fourth poll finds the buffer empty and ends the loop without running the script. Had it
    // idled, 'z' would have arrived and been counted as a fourth flushed key.
    while (BiosKeyWaiting()) {
        BiosReadKey();
        ++flushed;
    }
    EXPECT_EQ(flushed, 3);
    EXPECT_EQ(BiosReadKey(), KeyFor('z'));
}

TEST(Idle, ReadKeyWaitsThroughTheScriptUntilAKeyArrives) {
    Scenario s;
    // The first action yields no keystroke, so the blocking read has to go on to the second one
    // instead of returning or giving up.
    s.Then([](model::Machine& m) { m.MoveMouse(8, 0); }).Press(KeyFor('q'));
    EXPECT_EQ(BiosReadKey(), KeyFor('q'));
    EXPECT_TRUE(s.Devices.Script.empty());
    EXPECT_THROW(BiosReadKey(), ScriptUsedUp);
}

// ---- The tick and screen memory.

TEST(Ticks, AScreenWriteLeavesTheClockToTheNextCallThatCanShowIt) {
    struct Case {
        const char* what;
        uint16_t segment, offset;
        bool word, atOnce;   // atOnce: the write itself brings the tick count up to date
    };
    // B000:0F9F is byte 3999, the last of an 80 by 25 text page. AFFF:000F is linear address
    // AFFFFh, one byte below B0000h, so the rows test both sides of the boundary.
    const Case cases[] = {
        {"a word into colour screen memory", 0xB800, 0x0000, true, false},
        {"a byte into monochrome screen memory", 0xB000, 0x0F9F, false, false},
        {"a word into the program's own memory", 0x2000, 0x0010, true, true},
        {"a byte just below screen memory", 0xAFFF, 0x000F, false, true},
    };
    for (const Case& c : cases) {
        Scenario s;
        uint32_t ticks = s.Machine.Ticks();
        s.ClockStep(1000000);   // about 18 ticks
        if (c.word) PokeWord(c.segment, c.offset, 0x1F41);
        else PokeByte(c.segment, c.offset, 0x41);
        // Ticks() reports the count without bringing it up to date, so after a screen write it
        // still shows the old value.
        EXPECT_EQ(s.Machine.Ticks(), c.atOnce ? ticks + 18 : ticks) << c.what;
        // 0040:006C holds the low byte of the tick counter, hence the cast. Reading it brings the
        // count up to date, so the program can't notice the delay.
        EXPECT_EQ(PeekByte(0x40, 0x6C), uint8_t(ticks + 18)) << c.what;   // what the program sees
    }
}

// ---- Interrupts.

TEST(Interrupts, DisabledHoldBackKeysAndTicksUntilEnabled) {
    Scenario s;
    uint32_t ticks = s.Machine.Ticks();
    DisableInterrupts();
    s.Machine.PressKey(KeyFor('a'));
    s.ClockStep(1000000);   // about 18 ticks
    // The key has been pressed but its interrupt is still pending, so the buffer in memory remains
    // empty.
    EXPECT_FALSE(BiosKeyWaiting());
    EXPECT_EQ(PeekByte(0x40, 0x6C), uint8_t(ticks));
    EnableInterrupts();
    EXPECT_TRUE(BiosKeyWaiting());
    // The ticks held back are made up in full when interrupts return, not merged into one.
    EXPECT_EQ(s.Machine.Ticks(), ticks + 18);
}

TEST(Interrupts, ReadKeyTakesItsKeyEvenWhenCalledWithInterruptsOff) {
    Scenario s;
    s.Press(KeyFor('b'));
    DisableInterrupts();
    // The key is still in the script when the call starts, so the read must accept its arrival
    // while waiting and yet hand the caller's disabled state back unchanged.
    EXPECT_EQ(BiosReadKey(), KeyFor('b'));
    EXPECT_FALSE(s.Machine.InterruptsEnabled);
}

TEST(Interrupts, ATickWaitWithInterruptsOffFailsClearlyInsteadOfHanging) {
    Scenario s;
    DisableInterrupts();
    uint8_t first = PeekByte(0x40, 0x6C);
    // No tick can arrive with interrupts off, so this loop could never end by itself. The model
    // has to recognise that and throw.
    EXPECT_THROW(
        {
            while (PeekByte(0x40, 0x6C) == first) {
            }
        },
        std::runtime_error);
}

// ---- Ports.

TEST(StatusPorts, OnlyAHerculesCardChangesBit7Of3BA) {
    const struct {
        model::Adapter adapter;
        bool changes;
    } cases[] = {{model::Adapter::Hercules, true}, {model::Adapter::Mda, false}, {model::Adapter::VgaMono, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.adapter));
        Scenario s(c.adapter);
        // The first sample is only a reference. Bit 7 may start as either value; what tells a
        // Hercules card from an MDA is whether it changes.
        uint8_t first = PortIn(0x3BA) & 0x80;
        bool changed = false;
        for (int i = 0; i < 100; ++i) changed |= (PortIn(0x3BA) & 0x80) != first;
        EXPECT_EQ(changed, c.changes);
    }
}

TEST(StatusPorts, TheRetraceHandshakeOn3DACompletesInAFewReads) {
    Scenario s(model::Adapter::Cga);
    // Each round waits for bit 0 to clear and then to set, which catches the start of a retrace
    // and not its middle.
    for (int cell = 0; cell < 5; ++cell) {
        int reads = 0;
        while (PortIn(0x3DA) & 1) ++reads;
        while (!(PortIn(0x3DA) & 1)) ++reads;
        // Only reads that keep a loop going are counted; the read that ends each loop is not.
        EXPECT_LE(reads, 6);
    }
    EXPECT_EQ(s.Machine.Log.back().substr(0, 7), "in 3DA ");
}

TEST(Speaker, TheGateSoundsWithTheDivisorLoadedLowByteFirst) {
    Scenario s;
    // B6h selects timer channel 2, low byte then high byte, square wave. The two bytes that follow
    // make 04A6h = 1190, a tone of about 1000 Hz.
    PortOut(0x43, 0xB6);
    PortOut(0x42, 0xA6);
    PortOut(0x42, 0x04);
    // Sound needs bits 0 and 1 of port 61h together. 31h has just bit 0, 33h has both, and 32h
    // drops bit 0 again and ends the tone.
    PortOut(0x61, 0x31);   // one bit is not enough
    PortOut(0x61, 0x33);
    PortOut(0x61, 0x33);   // no change, no event
    PortOut(0x61, 0x32);
    using Event = std::pair<bool, uint16_t>;
    EXPECT_EQ(s.Devices.SpeakerEvents, (std::vector<Event>{{true, 1190}, {false, 1190}}));
    EXPECT_EQ(s.Machine.Log.front(), "out 43 B6");
}

TEST(ModeControl, OnlyTheAdaptersOwnPortSetsBlinking) {
    Scenario cga(model::Adapter::Cga);
    // 3B8 is the monochrome control port. The value has bit 5 clear, so a CGA that listened to it
    // would lose its blinking here.
    PortOut(0x3B8, 0x09);
    EXPECT_TRUE(cga.Machine.Video.Blink);
    PortOut(0x3D8, 0x09);
    EXPECT_FALSE(cga.Machine.Video.Blink);
    // 29h is 09h with bit 5, the blink bit, added.
    PortOut(0x3D8, 0x29);
    EXPECT_TRUE(cga.Machine.Video.Blink);
}

// ---- DOS console and program end.

TEST(Console, StandardOutputIsTypedAtTheCursorAndScrollsAtTheBottom) {
    Scenario s;
    BiosClearScreen();
    for (int i = 0; i < 26; ++i) {
        std::string line = "line " + std::to_string(i) + "\r\n";
        // The length is passed separately and leaves out the string's terminating zero.
        DosWrite(1, line.data(), uint16_t(line.size()));
    }
    // 26 lines and a final line feed: the first two have scrolled away.
    EXPECT_EQ(s.Text(1, 1, 7), "line 2 ");
    EXPECT_EQ(s.Text(24, 1, 8), "line 25 ");
    EXPECT_EQ(s.Text(25, 1, 8), std::string(8, ' '));
    EXPECT_EQ(s.Attr(25, 1), 0x07);
    // The cursor fields count from 0, while Text, Attr and Char count from 1: row 24 here is
    // screen row 25.
    EXPECT_EQ(s.Machine.Video.CursorRow, 24);
    EXPECT_EQ(s.Machine.Video.CursorColumn, 0);
    // The captured console text keeps the lines that have scrolled off the screen.
    EXPECT_EQ(s.Machine.Dos.Console.substr(0, 8), "line 0\r\n");
}

TEST(Console, RedirectedOutputLeavesTheScreenAlone) {
    Scenario s;
    s.Machine.Dos.StdoutIsConsole = false;
    BiosClearScreen();
    // Redirection affects handle 1, standard output, and leaves standard input on handle 0 a
    // console.
    EXPECT_FALSE(DosHandleIsConsole(1));
    EXPECT_TRUE(DosHandleIsConsole(0));
    DosWrite(1, "hi\r\n", 4);
    EXPECT_EQ(s.Machine.Dos.Console, "hi\r\n");
    EXPECT_EQ(s.Char(1, 1), ' ');
}

TEST(Console, ExitUnwindsWithTheCode) {
    Scenario s;
    try {
        // DosExit leaves by throwing, so the line after it is reached only if the call wrongly
        // returns.
        DosExit(3);
        FAIL() << "DosExit returned";
    } catch (const model::ProgramEnded& ended) {
        EXPECT_EQ(ended.Code, 3);
    }
    EXPECT_EQ(s.Machine.Log.back(), "int21 4C 03");
}

TEST(PowerOn, VectorsAndScreenMemoryAsAProgramFindsThem) {
    Scenario s(model::Adapter::Mda);
    uint16_t segment = 0, offset = 0;
    CriticalErrorEntry(segment, offset);
    // A vector is stored as offset then segment, four bytes per interrupt. Both halves are joined
    // into one number, so the check fails only if the whole address matches.
    EXPECT_NE(s.Machine.Word(0, 0x24 * 4 + 2) << 16 | s.Machine.Word(0, 0x24 * 4), segment << 16 | offset);
    // Vector 33h belongs to the mouse driver; zero in both halves means that none is loaded.
    EXPECT_EQ(s.Machine.Word(0, 0x33 * 4), 0);
    EXPECT_EQ(s.Machine.Word(0, 0x33 * 4 + 2), 0);
    EXPECT_EQ(s.Machine.Word(0xB000, 0), 0x0720);
    // 2 * 1999 is the offset of the last cell on an 80 by 25 page. Colour memory holds blanks with
    // attribute 07 even though the adapter is an MDA.
    EXPECT_EQ(s.Machine.Word(0xB800, 2 * 1999), 0x0720);
    // B4 is the low byte of 3B4h, the monochrome CRT controller port that the BIOS keeps at
    // 0040:0063.
    EXPECT_EQ(PeekByte(0x40, 0x63), 0xB4);
    EXPECT_EQ(s.Machine.Word(0x40, 0x80), 0x1E);
    EXPECT_EQ(s.Machine.Word(0x40, 0x82), 0x3E);
}

TEST(PowerOn, TheLogIsKeptOnlyWhenSwitchedOn) {
    harness::ScriptedDevices devices;
    // The machine is built by hand because its log must be in the default state, which is off.
    model::Machine machine(devices);
    model::SetCurrent(&machine);
    PortOut(0x61, 0x30);
    PokeWord(0xB800, 0, 0x1F41);
    PokeWord(0x0040, 0x001A, 0x001E);
    EXPECT_TRUE(machine.Log.empty());
    EXPECT_TRUE(machine.ScreenWrites.empty());
    EXPECT_EQ(machine.Word(0xB800, 0), 0x1F41) << "the write itself happens";
    machine.KeepLog = true;
    PortOut(0x61, 0x30);
    PokeWord(0xB800, 0, 0x1F42);
    // The screen write made after switching on is recorded in ScreenWrites and adds no line to
    // Log.
    EXPECT_EQ(machine.Log, std::vector<std::string>{"out 61 30"});
    EXPECT_EQ(machine.ScreenWrites.size(), 1u);
    // The machine is a local variable, so the global pointer must be cleared before it goes out of
    // scope.
    model::SetCurrent(nullptr);
}

// ---- The harness's tables.

TEST(Harness, KeysAndGlyphs) {
    // A keystroke has the scan code in its high byte and the character in its low byte, so 'K' and
    // 'k' share 25h and differ only below it.
    EXPECT_EQ(KeyFor('K'), 0x254B);
    EXPECT_EQ(KeyFor('k'), 0x256B);
    EXPECT_EQ(KeyFor('!'), 0x0221);
    EXPECT_EQ(KeyFor('?'), 0x353F);
    EXPECT_EQ(KeyFor(' '), 0x3920);
    // A character that the table lacks is refused with an exception, so a mistyped script can't
    // send a wrong key unnoticed.
    EXPECT_THROW(KeyFor('\t'), std::invalid_argument);
    // Codes below 20h are translated as the glyphs the screen shows, not as control characters.
    EXPECT_EQ(harness::Cp437ToUtf8(0x01), "\u263A");
    EXPECT_EQ(harness::Cp437ToUtf8(0x41), "A");
    EXPECT_EQ(harness::Cp437ToUtf8(0xB1), "\u2592");
    EXPECT_EQ(harness::Cp437ToUtf8(0xE1), "\u00DF");
}

}  // namespace
