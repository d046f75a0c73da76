// The program's foundation on the model: display detection for every adapter
// class, blinking, the CGA retrace handshake, direct screen output, the
// keyboard, timer and speaker services, and the main menu from start-up to
// the exit sequence.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "keyboard/services.h"
#include "platform/model/machine.h"
#include "platform/platform.h"
#include "tests/harness/scenario.h"
#include "toolkit/display.h"
#include "toolkit/text.h"

namespace {

using harness::KeyFor;
using harness::Scenario;
using model::Adapter;
using Lines = std::vector<std::string>;
using SpeakerEvent = std::pair<bool, uint16_t>;

// The result points into s and copies nothing, so the string must outlive it. A literal passed as
// Text("x") makes a temporary that lives until the end of the full expression, which covers a call
// such as PrintAt(Text("x"), ...). Storing the result in a variable would leave it dangling.
CountedString Text(const std::string& s) { return CountedString{uint16_t(s.size()), const_cast<char*>(s.data())}; }

// The log from line `from` on, without the lines starting with `skip`.
Lines LogFrom(const model::Machine& m, size_t from, const std::string& skip = "") {
    Lines lines;
    for (size_t i = from; i < m.Log.size(); ++i)
        if (skip.empty() || m.Log[i].compare(0, skip.size(), skip) != 0) lines.push_back(m.Log[i]);
    return lines;
}

// A line counts when it starts with the prefix, each comparison adding 0 or 1. An empty prefix
// would therefore count all the lines.
int Count(const Lines& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : lines) n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// ---- Display detection.

TEST(DetectVideo, EachProfileReachesItsClassByItsOwnBranch) {
    // The read counts are exact, so a polling loop one read longer or shorter fails. Hercules is
    // settled after two reads of the status port and no BIOS call, while MDA and the monochrome
    // EGA and VGA take 32769 reads, which is 8000h + 1. Only the CGA row expects a retrace port,
    // and that port is what makes screen output wait.
    const struct {
        Adapter adapter;
        uint16_t segment, retrace;
        int statusReads;     // of port 3BAh
        Lines bios;          // the video BIOS calls, in order
    } cases[] = {
        {Adapter::Mda, 0xB000, 0, 32769, {"int10 1A00", "int10 1200"}},
        {Adapter::Hercules, 0xB000, 0, 2, {}},
        {Adapter::Cga, 0xB800, 0x3DA, 0, {"int10 1A00", "int10 1200", "int10 1A00"}},
        {Adapter::EgaMono, 0xB000, 0, 32769, {"int10 1A00", "int10 1200"}},
        {Adapter::EgaColour, 0xB800, 0, 0, {"int10 1A00", "int10 1200"}},
        {Adapter::VgaMono, 0xB000, 0, 32769, {"int10 1A00"}},
        {Adapter::VgaColour, 0xB800, 0, 0, {"int10 1A00"}},
        {Adapter::McgaMono, 0xB800, 0, 0, {"int10 1A00", "int10 1200", "int10 1A00"}},
        {Adapter::McgaColour, 0xB800, 0, 0, {"int10 1A00", "int10 1200", "int10 1A00"}},
        {Adapter::EgaColourSwitches, 0xB800, 0, 0, {"int10 1A00", "int10 1200"}},
        {Adapter::VgaMonoColourCrt, 0xB800, 0, 0, {"int10 1A00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "adapter class " << int(c.adapter));
        // Detection runs once per program state, so each case needs a fresh Scenario. With a
        // shared one, the second case would still see the first adapter's class.
        Scenario s(c.adapter);
        DetectVideo();
        EXPECT_EQ(Display.AdapterClass, int(c.adapter));
        EXPECT_EQ(Display.ScreenSegment, c.segment);
        EXPECT_EQ(Display.RetracePort, c.retrace);
        Lines log = LogFrom(s.Machine, 0);
        EXPECT_EQ(Count(log, "in 3BA "), c.statusReads);
        // With the status reads left out, the rest of the log must be exactly the BIOS calls in
        // this order. A stray port access or an extra query would show up here too.
        EXPECT_EQ(LogFrom(s.Machine, 0, "in 3BA "), c.bios);

        // Once only: a second call asks nothing and changes nothing.
        DetectVideo();
        // log is a copy taken before the second call, so its size is the old length, and a single
        // further port read or BIOS call would make the two differ.
        EXPECT_EQ(s.Machine.Log.size(), log.size());
        EXPECT_EQ(Display.AdapterClass, int(c.adapter));
    }
}

TEST(DetectVideo, CrossedProfilesFollowTheCrtByteAndTheSwitches) {
    // Each row starts from a stock profile and changes one or two answers, so that they contradict
    // each other. The same switch byte 0Fh on a monochrome EGA gives class 1 at B000h with CRT
    // byte B4h, but class 3 at B800h with D4h.
    const struct {
        const char* what;
        Adapter base;
        uint8_t crt;
        // Minus one lies outside the range of a byte, so it cannot be mistaken for a switch value,
        // and 0 stays usable as a real one.
        int egaCl;   // -1: as the profile has it
        uint16_t adapterClass, segment;
    } cases[] = {
        {"display code 8 on the monochrome CRT controller", Adapter::VgaColour, 0xB4, -1, 6, 0xB000},
        {"monochrome EGA with switch bits 1 and 2 set", Adapter::EgaMono, 0xB4, 0x0F, 1, 0xB000},
        {"colour EGA with switch bits 1 and 2 set", Adapter::EgaColour, 0xD4, 0x06, 10, 0xB800},
        {"monochrome EGA answering on the colour CRT controller", Adapter::EgaMono, 0xD4, 0x0F, 3, 0xB800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s(c.base);
        model::AdapterProfile profile = model::ProfileOf(c.base);
        profile.CrtByte = c.crt;
        if (c.egaCl >= 0) profile.EgaCl = uint8_t(c.egaCl);
        // The changed profile has to be in place before DetectVideo, because the class is settled
        // by the first call and not looked at again.
        s.Machine.SetProfile(profile);
        DetectVideo();
        EXPECT_EQ(Display.AdapterClass, c.adapterClass);
        EXPECT_EQ(Display.ScreenSegment, c.segment);
    }
}

TEST(DetectVideo, TheFirstOutputRunsIt) {
    Scenario s(Adapter::Cga);
    // There is no DetectVideo call before this on purpose: the print itself must find the class
    // and the screen segment before it can store the cell.
    PrintAt(Text("x"), 1, 1, 7);
    EXPECT_EQ(Display.AdapterClass, 3);
    EXPECT_EQ(s.Char(1, 1), 'x');
}

// ---- Blinking.

TEST(SetBlink, EachClassUsesItsOwnSwitch) {
    // For classes with a mode control port, the two values differ only in bit 5: 09h with blinking
    // off, 29h with it on. The EGA and VGA rows that honour the request go through BIOS function
    // 1003h instead, with BL as the switch.
    const struct {
        Adapter adapter;
        std::string off, on;   // the line after the mode query; empty: none
        bool honoured;
    } cases[] = {
        {Adapter::Mda, "out 3B8 09", "out 3B8 29", true},
        {Adapter::Hercules, "out 3B8 09", "out 3B8 29", true},
        {Adapter::Cga, "out 3D8 09", "out 3D8 29", true},
        {Adapter::EgaMono, "int10 1003 BL=00", "int10 1003 BL=01", true},
        {Adapter::EgaColour, "int10 1003 BL=00", "int10 1003 BL=01", true},
        {Adapter::VgaMono, "int10 1003 BL=00", "int10 1003 BL=01", true},
        {Adapter::VgaColour, "int10 1003 BL=00", "int10 1003 BL=01", true},
        {Adapter::McgaMono, "", "", false},
        {Adapter::McgaColour, "", "", false},
        {Adapter::EgaColourSwitches, "int10 1003 BL=00", "int10 1003 BL=01", true},
        {Adapter::VgaMonoColourCrt, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "adapter class " << int(c.adapter));
        Scenario s(c.adapter);
        DetectVideo();
        // The mode query is expected even from the classes that have no switch, so for them the
        // whole log of a call is that single line.
        auto expect = [&](const std::string& line) {
            Lines lines{"int10 0F"};
            if (!line.empty()) lines.push_back(line);
            return lines;
        };
        // Only the low byte of the flag counts: 256 is 0100h, its low byte is 00, and so it
        // switches blinking off just as 0 does.
        for (int16_t flag : {0, 256}) {
            size_t from = s.Machine.Log.size();
            SetBlink(flag);
            EXPECT_EQ(LogFrom(s.Machine, from), expect(c.off)) << "flag " << flag;
            // The model starts with blinking on, so a class that ignores the request still shows
            // true here.
            EXPECT_EQ(s.Machine.Video.Blink, !c.honoured);
        }
        // Switching on comes after the two calls that switch off, so for the classes that honour
        // it the true below is a real change and not the starting state.
        size_t from = s.Machine.Log.size();
        SetBlink(1);
        EXPECT_EQ(LogFrom(s.Machine, from), expect(c.on));
        EXPECT_TRUE(s.Machine.Video.Blink);
    }
}

TEST(SetBlink, GraphicsModesAreLeftAlone) {
    for (Adapter adapter : {Adapter::Cga, Adapter::VgaColour})
        for (uint8_t mode : {4, 6, 0x13}) {
            SCOPED_TRACE(testing::Message() << "adapter " << int(adapter) << " mode " << int(mode));
            Scenario s(adapter);
            DetectVideo();
            // The mode is changed after detection and directly in the model, so no mode-setting
            // call enters the log and the next mode query simply reports a graphics mode.
            s.Machine.Video.Mode = mode;
            size_t from = s.Machine.Log.size();
            SetBlink(0);
            EXPECT_EQ(LogFrom(s.Machine, from), Lines{"int10 0F"});
            EXPECT_TRUE(s.Machine.Video.Blink);
        }
}

// ---- Direct screen output.

TEST(ScreenOutput, OnACgaEveryCellWaitsForTheStartOfARetraceWithInterruptsOff) {
    Scenario s(Adapter::Cga);
    DetectVideo();
    size_t from = s.Machine.Log.size();
    // Two characters and a box of one row by two columns make the four writes expected below, so
    // both the text path and the box path go through the handshake.
    PrintAt(Text("AB"), 3, 5, 0x1F);
    ClearBox(1, 1, 1, 2, 0x07);
    ASSERT_EQ(s.Machine.ScreenWrites.size(), 4u);
    // This holds the log position of the store before, and it bounds the backward search so that
    // one cell cannot borrow the cli of the cell before it.
    size_t previous = from;
    for (const model::ScreenWrite& write : s.Machine.ScreenWrites) {
        // ... in 3DA 01 (a retrace under way ends) in 3DA 00, cli, in 3DA 00 ..., in 3DA 01, the store, sti
        const Lines& log = s.Machine.Log;
        // LogLength is the length of the log at the moment of the store. The entry at that index
        // is thus the first thing logged after the store, and the one before it the last thing
        // logged ahead of it.
        size_t at = write.LogLength;
        ASSERT_LT(at, log.size());
        EXPECT_EQ(log[at - 1], "in 3DA 01");
        EXPECT_EQ(log[at], "sti");
        size_t cli = at - 1;
        while (cli > previous && log[cli] != "cli") --cli;
        ASSERT_EQ(log[cli], "cli");
        // Between cli and the final read, only 00 may appear. A 01 here would mean that a retrace
        // had begun and the store was not made at its start, leaving less of the retrace for it.
        for (size_t i = cli + 1; i + 1 < at; ++i) EXPECT_EQ(log[i], "in 3DA 00");
        // The cell must have a cli of its own, with at least one entry between it and the previous
        // store. This also keeps the index cli - 1 below within this cell's part of the log.
        ASSERT_GT(cli, previous);
        // The wait for a running retrace to end happens with interrupts still on; they go off only
        // once the port has read 00.
        EXPECT_EQ(log[cli - 1], "in 3DA 00");
        previous = at;
    }
    EXPECT_EQ(s.Text(3, 5, 2), "AB");
}

TEST(ScreenOutput, OtherClassesNeverTouchTheStatusPortOrTheInterruptFlag) {
    for (Adapter adapter : {Adapter::Mda, Adapter::Hercules, Adapter::EgaMono, Adapter::EgaColour, Adapter::VgaMono,
                            Adapter::VgaColour, Adapter::McgaMono, Adapter::McgaColour, Adapter::EgaColourSwitches,
                            Adapter::VgaMonoColourCrt}) {
        SCOPED_TRACE(int(adapter));
        Scenario s(adapter);
        DetectVideo();
        size_t from = s.Machine.Log.size();
        FillBox(1, 1, 2, 80, 0x17, 0xB1);
        ClearBox(5, 17, 7, 63, 31);
        PrintAt(Text("Hello"), 10, 10, 0x70);
        // One mode query per operation, nothing else.
        EXPECT_EQ(LogFrom(s.Machine, from), (Lines{"int10 0F", "int10 0F", "int10 0F"}));
        // Stores bypass the log, so the segment is checked on the write records: B000h or B800h,
        // whichever detection chose for this adapter.
        for (const model::ScreenWrite& write : s.Machine.ScreenWrites) EXPECT_EQ(write.Segment, Display.ScreenSegment);
    }
}

TEST(ScreenOutput, PrintAtRunsOnIntoTheNextRowAndShowsControlCodesAsGlyphs) {
    for (Adapter adapter : {Adapter::VgaColour, Adapter::Mda}) {
        SCOPED_TRACE(int(adapter));
        Scenario s(adapter);
        // The literal is split because a hex escape takes in all the hex digits that follow: \x0D
        // directly before ABCD would be read as one oversized escape. The text is ten characters
        // long, so six fill columns 75 to 80 and four go on to row 2.
        PrintAt(Text("\x07\x0D" "ABCD\x0A" "EFG"), 1, 75, 0x1F);
        EXPECT_EQ(s.Text(1, 75, 10), "\x07\x0D" "ABCD\x0A" "EFG");
        for (int column = 75; column <= 80; ++column) EXPECT_EQ(s.Attr(1, column), 0x1F);
        for (int column = 1; column <= 4; ++column) EXPECT_EQ(s.Attr(2, column), 0x1F);
        // Column 5 of row 2 is the first cell past the text and must still hold the blank and
        // attribute 07h it began with.
        EXPECT_EQ(s.Char(2, 5), ' ');
        EXPECT_EQ(s.Attr(2, 5), 0x07);
        // Ten writes for ten characters means that character and attribute go out together as one
        // word, and that the bell, CR and LF codes each take a cell.
        EXPECT_EQ(s.Machine.ScreenWrites.size(), 10u);
        EXPECT_EQ(s.Machine.Video.CursorRow, 0);   // no cursor moved
        EXPECT_EQ(s.Machine.Video.CursorColumn, 0);

        size_t writes = s.Machine.ScreenWrites.size();
        PrintAt(Text(""), 12, 1, 0x1F);
        EXPECT_EQ(s.Machine.ScreenWrites.size(), writes);
    }
}

// A screen segment spans 8000h bytes: the last word below 8000h is written,
// nothing at or above it (row 205 is (205 - 1) x 160 = 7F80h).
TEST(ScreenOutput, WritesStopAtTheEndOfTheScreenSegment) {
    // The offset is (row - 1) x 160 + (column - 1) x 2. Row 205, column 62 gives 7F80h + 7Ah =
    // 7FFAh, so three words fit. At column 64 the A lands on 7FFEh and the B, due at 8000h, is
    // dropped. Row 206 starts at 8020h, so nothing of it is written.
    struct Case {
        int16_t Row, Column;
        const char* Text;
        std::vector<uint16_t> Offsets;   // the words written
    } cases[] = {
        {205, 62, "ABC", {0x7FFA, 0x7FFC, 0x7FFE}},
        {205, 64, "AB", {0x7FFE}},
        {205, 65, "A", {}},
        {206, 1, "A", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Row << "," << c.Column);
        Scenario s;
        DetectVideo();
        PrintAt(Text(c.Text), c.Row, c.Column, 0x1F);
        std::vector<uint16_t> offsets;
        for (const model::ScreenWrite& write : s.Machine.ScreenWrites) offsets.push_back(write.Offset);
        EXPECT_EQ(offsets, c.Offsets);
        // The memory itself is read as well as the write records, so a store that landed just past
        // the limit would be seen either way.
        for (uint16_t offset = 0x8000; offset < 0x8010; ++offset)
            EXPECT_EQ(s.Machine.At(0xB800, offset), 0) << "offset " << std::hex << offset;
    }
}

TEST(ScreenOutput, Attribute255WritesCharactersOnly) {
    Scenario s;
    FillBox(1, 1, 25, 80, 0x1E, 'x');
    size_t from = s.Machine.ScreenWrites.size();
    ClearBox(5, 17, 7, 63, 255);
    PrintAt(Text("Hi"), 10, 10, 255);
    FillBox(12, 1, 12, 3, 255, '#');
    // A size of 1 shows that the attribute byte is not stored at all. Comparing attributes alone
    // would not tell that apart from reading the old value and writing it back.
    for (size_t i = from; i < s.Machine.ScreenWrites.size(); ++i) ASSERT_EQ(s.Machine.ScreenWrites[i].Size, 1);
    // The cleared box is 3 rows by 63 - 17 + 1 = 47 columns, or 141 bytes; the text adds 2 and the
    // last box 3, making 146.
    EXPECT_EQ(s.Machine.ScreenWrites.size() - from, 3u * 47 + 2 + 3);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) ASSERT_EQ(s.Attr(row, column), 0x1E) << row << "," << column;
    // Column 16 lies just outside the box and keeps its x, while 17 and 18 are blank. The next
    // check does the same at the right edge, between columns 63 and 64.
    EXPECT_EQ(s.Text(5, 16, 3), "x  ");
    EXPECT_EQ(s.Text(7, 63, 2), " x");
    EXPECT_EQ(s.Text(10, 10, 2), "Hi");
    EXPECT_EQ(s.Text(12, 1, 4), "###x");
}

// ---- Keyboard, timer and speaker services.

TEST(GetKey, ThrowsAwayKeysTypedAheadAndWaitsForTheNext) {
    Scenario s;
    // These three keys are in the BIOS buffer before GetKey starts, whereas the r is scripted with
    // Press and arrives once the program waits for a key. That makes four BIOS reads: three thrown
    // away and one returned.
    for (char c : {'a', 'K', '\x1b'}) s.Machine.PressKey(c == '\x1b' ? harness::EscKey : KeyFor(c));
    s.Press(KeyFor('r'));
    EXPECT_EQ(GetKey(), 114);
    EXPECT_EQ(Count(s.Machine.Log, "int16 00 -> "), 4);
}

TEST(GetKey, CodesAreTheCharacterOrMinusTheScanCode) {
    // The low byte of the keystroke is the character and the high byte the scan code. The sign
    // keeps the two apart: K gives 75 from its character 4Bh, while the left arrow, whose scan
    // code is also 4Bh, gives -75. A keystroke of 0000h gives 0 either way.
    const struct {
        uint16_t keystroke;
        int16_t code;
    } cases[] = {
        {harness::EscKey, 27}, {0x1372, 114}, {harness::UpKey, -72}, {harness::DownKey, -80},
        {harness::LeftKey, -75}, {harness::RightKey, -77}, {0x254B, 75}, {0x0000, 0},
        {0x48E0, 224},   // a character code above 127 stays positive
        {0x2500, -37},   // Alt-K: no character
    };
    for (const auto& c : cases) {
        Scenario s;
        s.Press(c.keystroke);
        EXPECT_EQ(GetKey(), c.code) << std::hex << c.keystroke;
    }
}

TEST(ClearKeyBuffer, WritesTheFixedStartToHeadThenTailWithInterruptsOff) {
    Scenario s;
    s.Machine.SetWord(0x40, 0x80, 0x0020);   // the buffer-start word is not what is written
    s.Machine.PressKey(KeyFor('a'));
    ASSERT_TRUE(BiosKeyWaiting());
    size_t from = s.Machine.Log.size();
    ClearKeyBuffer();
    // Equal head and tail mean an empty buffer. With interrupts off, no keystroke can be stored
    // between the two writes, when the pointers do not yet agree. The value is 001Eh although the
    // buffer-start word was set to 0020h above.
    EXPECT_EQ(LogFrom(s.Machine, from), (Lines{"cli", "poke 0040:001A 001E", "poke 0040:001C 001E", "sti"}));
    EXPECT_FALSE(BiosKeyWaiting());
}

TEST(SetTypematic, PassesTheLowBytesWhenBothAreInRange) {
    // BL is 30 minus the low byte of the level: 2 gives 28 = 1Ch and 10 gives 20 = 14h. The
    // ranges, 0 to 3 for the delay and 2 to 30 for the level, are also tested on the low bytes, so
    // 256 passes as delay 0, while -1 becomes 255 and is refused.
    const struct {
        int16_t delay, level;
        const char* call;   // null: no BIOS call
    } cases[] = {
        {0, 30, "int16 0305 BH=00 BL=00"}, {3, 2, "int16 0305 BH=03 BL=1C"},
        {1, 10, "int16 0305 BH=01 BL=14"}, {256, 10, "int16 0305 BH=00 BL=14"},
        {1, 256 + 30, "int16 0305 BH=01 BL=00"},
        {4, 10, nullptr}, {1, 1, nullptr}, {1, 31, nullptr}, {-1, 10, nullptr}, {1, -1, nullptr},
        {3, 0, nullptr},
    };
    for (const auto& c : cases) {
        Scenario s;
        SetTypematic(c.delay, c.level);
        EXPECT_EQ(s.Machine.Log, c.call ? Lines{c.call} : Lines{}) << c.delay << ", " << c.level;
    }
}

TEST(WaitTicks, WaitsForThatManyChangesOfTheTickByteAcrossItsWrap) {
    // From 255 a single tick turns the byte to 0, and from 254 three ticks pass through 255 and 0
    // to 1. An ordered comparison of bytes would go wrong at that wrap, so the changes are
    // counted.
    const struct {
        uint32_t start;
        int16_t count;
    } cases[] = {{255, 1}, {254, 3}, {10, 1}, {0x1FF, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.count);
        Scenario s;
        s.Machine.Ports.TickBase = c.start;
        WaitTicks(c.count);
        EXPECT_EQ(s.Machine.Ticks(), c.start + uint32_t(c.count));
    }
}

TEST(WaitTicks, ZeroOrLessReturnsAtOnce) {
    // A poll count of zero shows that the tick is not even read. Taken as unsigned, -32768 would
    // be a wait of 32768 ticks.
    for (int16_t count : {0, -5, -32768}) {
        Scenario s;
        WaitTicks(count);
        EXPECT_EQ(s.Machine.PollCount, 0u) << count;
    }
}

TEST(FirstChar, GivesTheUnsignedCodeOfTheFirstCharacterOrMinusOne) {
    // The NUL case gives its length because a plain literal would end at the NUL and make an empty
    // string. The last case must give 255: a sign-extended FFh would be -1, the same answer as for
    // empty text.
    const std::pair<std::string, int16_t> cases[] = {
        {"", -1}, {"K", 75}, {std::string("\0K", 2), 0}, {"\xE0x", 224}, {"\xFF", 255}};
    for (const auto& [text, expected] : cases) {
        CountedString counted{uint16_t(text.size()), const_cast<char*>(text.data())};
        EXPECT_EQ(FirstChar(counted), expected) << text.size();
    }
}

TEST(Tone, ProgramsTheTimerGatesTheSpeakerForATickAndKeepsPort61sOtherBits) {
    Scenario s;
    s.Machine.Ports.Port61 = 0x4C;
    uint32_t ticks = s.Machine.Ticks();
    Tone(1000, 1);
    // The divisor 1190 is 04A6h and is sent low byte first, A6 and then 04. Port 61h goes from 4Ch
    // to 4Fh by setting bits 0 and 1, and back to 4Ch by clearing them, with the port read again
    // before each change.
    EXPECT_EQ(s.Machine.Log, (Lines{"out 43 B6", "out 42 A6", "out 42 04", "in 61 4C", "out 61 4F", "in 61 4F",
                                     "out 61 4C"}));
    EXPECT_EQ(s.Machine.Ticks(), ticks + 1);
    EXPECT_EQ(s.Devices.SpeakerEvents, (std::vector<SpeakerEvent>{{true, 1190}, {false, 1190}}));
}

TEST(Tone, DivisorIs1190000OverTheUnsignedFrequency) {
    const struct {
        int16_t frequency;
        // The quotient is cut, not rounded: 1190000 / 1600 = 743.75 gives 743. Negative
        // frequencies count as unsigned 16-bit values, so -1 is 65535 and gives 18, and -32768 is
        // 32768 and gives 36.
        uint16_t divisor;
    } cases[] = {{1000, 1190}, {1600, 743}, {37, 32162}, {-1, 18}, {-32768, 36}};
    for (const auto& c : cases) {
        Scenario s;
        Tone(c.frequency, 0);
        EXPECT_EQ(s.Machine.Ports.Channel2Divisor, c.divisor) << c.frequency;
        EXPECT_EQ(s.Devices.SpeakerEvents, (std::vector<SpeakerEvent>{{true, c.divisor}, {false, c.divisor}}));
    }
}

TEST(Tone, BelowThirtySevenHertzOnlyTheCommandByteIsWritten) {
    // The limit lies between 36 and 37: a divisor for 36 would be 33055, above 7FFFh, while 37
    // gives 32162. The 18 ticks asked for are not waited either, since the call returns before the
    // speaker is switched on.
    for (int16_t frequency : {36, 0, 1}) {
        Scenario s;
        uint32_t ticks = s.Machine.Ticks();
        Tone(frequency, 18);
        EXPECT_EQ(s.Machine.Log, Lines{"out 43 B6"}) << frequency;
        EXPECT_EQ(s.Machine.Ticks(), ticks);
        EXPECT_TRUE(s.Devices.SpeakerEvents.empty());
    }
}

TEST(Tone, ZeroTicksSwitchesOnAndStraightOff) {
    Scenario s;
    uint32_t ticks = s.Machine.Ticks();
    Tone(1000, 0);
    EXPECT_EQ(s.Machine.Ticks(), ticks);
    EXPECT_EQ(s.Machine.PollCount, 0u);
    EXPECT_EQ(s.Devices.SpeakerEvents.size(), 2u);
}

// ---- The main menu.

// The writes the drawing table makes, call by call, on an 80-column screen.
std::vector<std::pair<uint16_t, uint16_t>> MenuWrites(bool mouse) {
    // Each pair is the byte offset and the word stored there, in the order of writing. Row 5,
    // column 17 with attribute 31 and a blank gives (4 x 80 + 16) x 2 = 672 and 1F20h.
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    auto box = [&](int top, int left, int bottom, int right, uint8_t attribute, uint8_t character) {
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                writes.push_back({uint16_t(((row - 1) * 80 + column - 1) * 2), uint16_t(attribute << 8 | character)});
    };
    auto print = [&](const std::string& text, int row, int column, uint8_t attribute) {
        for (char c : text) {
            // The cast to an unsigned byte keeps a character above 127 from being sign-extended
            // over the attribute in the high byte.
            writes.push_back({uint16_t(((row - 1) * 80 + column - 1) * 2), uint16_t(attribute << 8 | uint8_t(c))});
            ++column;
        }
    };
    // The background comes first and the boxes are drawn over it, so many cells appear twice in
    // the list. Attributes 151 and 177 have bit 7 set, which gives a bright background only while
    // blinking is off.
    box(1, 1, 25, 80, 151, 177);
    box(5, 17, 7, 63, 31, ' ');
    print("Tactimo 1.0", 6, 19, 31);
    box(9, 17, 11, 63, 177, ' ');
    print("Press K to test & set Keyboard sensitivity", 10, 19, 177);
    if (mouse) {
        box(13, 17, 15, 63, 177, ' ');
        print("Press M to test & set Mouse sensitivity ", 14, 21, 177);
    }
    // Without a mouse the exit box moves up from row 17 to row 13, the place the mouse box would
    // have taken.
    int top = mouse ? 17 : 13;
    box(top, 17, top + 2, 63, 177, ' ');
    print("Press <Esc> to exit/save", top + 1, 28, 177);
    return writes;
}

std::vector<std::pair<uint16_t, uint16_t>> WritesOf(const model::Machine& m, size_t from = 0) {
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    for (size_t i = from; i < m.ScreenWrites.size(); ++i) {
        const model::ScreenWrite& w = m.ScreenWrites[i];
        // These checks use EXPECT because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(w.Size, 2);
        EXPECT_EQ(w.Segment, 0xB800);
        writes.push_back({w.Offset, w.Value});
    }
    return writes;
}

TEST(MainMenu, IsDrawnCallByCallAsItsTableSays) {
    for (bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "with a mouse" : "without a mouse");
        Scenario s;
        if (mouse) s.Machine.InstallMouseDriver(3);
        // No key is scripted, so the run stops with the program waiting in the menu and not at its
        // end.
        EXPECT_FALSE(s.Run().Ended);
        // Comparing the sequences, and not the final screen, also catches a cell drawn twice or
        // boxes drawn in another order.
        EXPECT_EQ(WritesOf(s.Machine), MenuWrites(mouse)) << s.Dump();
        EXPECT_FALSE(s.Machine.Video.Blink);                    // bright backgrounds
        EXPECT_EQ(s.Machine.Video.CursorShape & 0x2000, 0x2000);   // the cursor hidden
    }
}

TEST(MainMenu, RefusedKeysAreReadAndIgnoredWithoutSoundOrRedraw) {
    Scenario s;
    // Alt-K and Alt-M carry the scan codes of K and M but no character, so they arrive as negative
    // codes and must not be taken for the letters.
    const uint16_t refused[] = {KeyFor('x'), KeyFor('Z'), KeyFor('1'), harness::EnterKey, harness::LeftKey,
                                harness::RightKey, harness::UpKey, harness::F1Key, 0x2500 /* Alt-K */,
                                0x3200 /* Alt-M */};
    for (uint16_t key : refused) s.Press(key);
    EXPECT_FALSE(s.Run().Ended);
    EXPECT_EQ(WritesOf(s.Machine), MenuWrites(false));
    EXPECT_TRUE(s.Devices.SpeakerEvents.empty());
    EXPECT_EQ(Count(s.Machine.Log, "int16 00 -> "), int(std::size(refused)));
}

TEST(MainMenu, MWithoutAMouseBeeps1000_1600_1000AndDropsKeysTypedDuringTheBeep) {
    Scenario s;
    // Both keys enter the buffer in one step, so the k is already there when the menu acts on the
    // m. The GetKey call after the beep throws it away as typed ahead.
    s.Then([](model::Machine& m) {
        m.PressKey(KeyFor('m'));
        m.PressKey(KeyFor('k'));   // waiting while the beep sounds
    });
    EXPECT_FALSE(s.Run().Ended);
    EXPECT_EQ(s.Devices.SpeakerEvents, (std::vector<SpeakerEvent>{{true, 1190}, {false, 1190}, {true, 743},
                                                                   {false, 743}, {true, 1190}, {false, 1190}}));
    // Had the k survived the beep, the keyboard screen would have added writes after those of the
    // menu.
    EXPECT_EQ(WritesOf(s.Machine), MenuWrites(false));   // no keyboard screen, no redraw
}

TEST(MainMenu, LowerAndUpperCaseKOpenTheSameScreen) {
    Scenario upper, lower;
    upper.Type("K");
    lower.Type("k");
    EXPECT_FALSE(upper.Run().Ended);
    EXPECT_FALSE(lower.Run().Ended);
    // This shows that K really left the menu. Without it, the comparison below would also pass if
    // both runs had ignored their key.
    EXPECT_NE(upper.Text(6, 19, 11), "Tactimo 1.0") << upper.Dump();
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(lower.Char(row, column), upper.Char(row, column)) << row << "," << column << "\n" << lower.Dump();
            ASSERT_EQ(lower.Attr(row, column), upper.Attr(row, column)) << row << "," << column;
        }
}

// The lines DOS printed, split at CR LF.
Lines ConsoleLines(const std::string& console) {
    Lines lines;
    // This is the start of the next line. For "a\r\nb\r\n" it moves from 0 to 3 to 6, the size of
    // the text; text left after the last CR LF would keep it below the size and fail the check
    // after the loop.
    size_t at = 0;
    for (size_t end; (end = console.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(console.substr(at, end - at));
    EXPECT_EQ(at, console.size()) << "output after the last line: " << console.substr(at);
    return lines;
}

TEST(SaveAndExit, EscTurnsBlinkingOnClearsTheScreenPrintsTheLinesAndEndsWithZero) {
    for (bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "with a mouse" : "without a mouse");
        Scenario s;
        if (mouse) s.Machine.InstallMouseDriver(3);
        s.Press(harness::EscKey);
        harness::RunResult result = s.Run();
        ASSERT_TRUE(result.Ended) << s.Dump();
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_TRUE(s.Machine.Video.Blink);

        // Blinking goes on before the screen is cleared, both after the Esc.
        const Lines& log = s.Machine.Log;
        // A line that is not found gives log.size(), so the two comparisons below also prove that
        // the lines exist: blink < clear < size cannot hold if either is missing, or if the Esc
        // was not read.
        auto find = [&](const std::string& line, size_t from) {
            for (size_t i = from; i < log.size(); ++i)
                if (log[i] == line) return i;
            return log.size();
        };
        size_t esc = find("int16 00 -> 011B", 0), blink = find("int10 1003 BL=01", esc),
               clear = find("int10 clear", esc);
        EXPECT_LT(blink, clear);
        EXPECT_LT(clear, log.size());

        Lines lines = ConsoleLines(s.Machine.Dos.Console);
        // This has to be an ASSERT, because front and back on an empty vector are undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "KBSens: D1R10.KBS");
        EXPECT_EQ(lines.back(), "New KB & Mouse sensitivity files created");
        // Only the run with a mouse fixes the complete list. Its last entry is taken from lines
        // itself, as its text was already checked above.
        if (mouse) EXPECT_EQ(lines, (Lines{"KBSens: D1R10.KBS", "MSSens: H008V016.MSS", lines.back()}));
        EXPECT_TRUE(s.Disk.Has("D1R10.KBS"));

        // On the cleared screen the lines take the top rows; all else is blank
        // in light grey on black.
        for (int row = 1; row <= 25; ++row) {
            // Rows past the printed lines expect an empty string padded to 80 blanks, so leftovers
            // of the menu anywhere on the screen would fail.
            std::string expected = row <= int(lines.size()) ? lines[row - 1] : "";
            expected.resize(80, ' ');
            EXPECT_EQ(s.Text(row, 1, 80), expected) << "row " << row << "\n" << s.Dump();
            for (int column = 1; column <= 80; ++column) ASSERT_EQ(s.Attr(row, column), 0x07) << row << "," << column;
        }
    }
}

}  // namespace
