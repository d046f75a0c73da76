// The terminal's input decoder as a table: the bytes a terminal sends, with
// the Esc delay passing where a case says so, and what the program receives.
// Then a bounded fuzz run of garbled input with a fixed seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/decoder.h"

namespace {

using terminal::Decoder;
using terminal::InputEvent;

// Events in a short readable form: keystrokes as 4 hex digits, mouse reports
// as "mouse BUTTON COLUMN,ROW" with "+move", "up" or "wheel".
std::string Describe(const std::vector<InputEvent>& events) {
    std::string text;
    for (const InputEvent& event : events) {
        char item[64];
        if (event.What == InputEvent::Key) {
            std::snprintf(item, sizeof item, "%04X", event.Keystroke);
        } else {
            const terminal::MouseReport& r = event.Report;
            std::snprintf(item, sizeof item, "mouse %d %d,%d%s%s%s", r.Button, r.Column, r.Row,
                          r.Motion ? " move" : "", r.Release ? " up" : "", r.Wheel ? " wheel" : "");
        }
        if (!text.empty()) text += ' ';
        text += item;
    }
    return text;
}

// Feeds `input`; a '|' in it is the Esc delay passing (a literal '|' is
// written "\x7C" where a case needs one). The delay also passes at the end.
std::string Decode(Decoder& decoder, const std::string& input) {
    std::vector<InputEvent> events;
    std::string chunk;
    for (char c : input) {
        if (c == '|') {
            decoder.Feed(chunk.data(), chunk.size(), events);
            chunk.clear();
            decoder.Expire(events);
        } else {
            chunk += c;
        }
    }
    decoder.Feed(chunk.data(), chunk.size(), events);
    decoder.Expire(events);
    return Describe(events);
}

// xterm's description, as read in keypad transmit mode, and the Linux
// console's F1, which is no CSI sequence.
Decoder XtermDecoder() {
    Decoder decoder;
    decoder.Bind("\033OA", 0x4800);
    decoder.Bind("\033OP", 0x3B00);
    decoder.Bind("\033[1;2D", 0x4B00);
    decoder.Bind("\033[[A", 0x3B00);
    decoder.Bind("\033[2$", 0x5200);   // rxvt's Shift+Insert: ends in an intermediate byte
    return decoder;
}

struct Case {
    const char* What;
    std::string Input;
    const char* Events;
};

TEST(TerminalDecoder, BytesBecomeKeystrokesAndMouseReports) {
    const Case cases[] = {
        {"letters", "kM", "256B 324D"},
        {"Enter and Backspace", "\r\n\x7F\b", "1C0D 1C0D 0E08 0E08"},
        {"Ctrl+C as a key (when it is no signal)", "\x03", "2E03"},
        {"Esc alone, after the delay", "\033", "011B"},
        {"Esc Esc typed quickly", "\033\033", "011B 011B"},
        {"Esc Esc Esc", "\033\033\033", "011B 011B 011B"},
        {"Alt+K", "\033k", "2500"},
        {"Alt+1", "\0331", "7800"},
        {"Alt+[ alone", "\033[", "1A00"},
        {"Alt+O alone", "\033O", "1800"},
        {"Alt and a character the PC cannot type with Alt", "\033\xC3\xA9", ""},
        // Cursor keys in both modes, and the description's own strings.
        {"Up in keypad mode", "\033OA", "4800"},
        {"Up in cursor mode", "\033[A", "4800"},
        {"Down Right Left", "\033[B\033[C\033[D", "5000 4D00 4B00"},
        {"Home End", "\033[H\033[F\033OH\033OF", "4700 4F00 4700 4F00"},
        {"VT220 Home Insert Delete End PgUp PgDn", "\033[1~\033[2~\033[3~\033[4~\033[5~\033[6~",
         "4700 5200 5300 4F00 4900 5100"},
        {"keypad 5", "\033[E", "4C00"},
        {"Shift+Tab", "\033[Z", "0F00"},
        // Shifted and modified keys (what KEY_SLEFT, KEY_SR and the like are).
        {"Shift+Left, bound", "\033[1;2D", "4B00"},
        {"Shift+Right Shift+Up Shift+Down", "\033[1;2C\033[1;2A\033[1;2B", "4D00 4800 5000"},
        {"Shift+Home Shift+End", "\033[1;2H\033[1;2F", "4700 4F00"},
        {"Shift+PgUp Shift+PgDn Shift+Ins Shift+Del", "\033[5;2~\033[6;2~\033[2;2~\033[3;2~",
         "4900 5100 5200 5300"},
        {"Ctrl+Up Ctrl+Left Ctrl+Right Ctrl+Down", "\033[1;5A\033[1;5D\033[1;5C\033[1;5B",
         "8D00 7300 7400 9100"},
        {"Alt+Up Alt+Home", "\033[1;3A\033[1;3H", "9800 9700"},
        {"Ctrl+PgUp Ctrl+Del", "\033[5;5~\033[3;5~", "8400 9300"},
        {"rxvt's Shift+Insert", "\033[2$", "5200"},
        // Function keys.
        {"F1-F4 in keypad mode", "\033OP\033OQ\033OR\033OS", "3B00 3C00 3D00 3E00"},
        {"F5 F10 F11 F12", "\033[15~\033[21~\033[23~\033[24~", "3F00 4400 8500 8600"},
        {"Shift+F1 Ctrl+F5 Alt+F12", "\033[1;2P\033[15;5~\033[24;3~", "5400 6200 8C00"},
        {"the Linux console's F1, bound", "\033[[A", "3B00"},
        {"the Linux console's F2 and F5, unbound", "\033[[B\033[[E", "3C00 3F00"},
        {"CSI [ and no letter of those", "\033[[Zk", "256B"},
        {"Ctrl+Alt+Up: as Alt", "\033[1;7A", "9800"},
        {"keypad Enter and digits in application mode", "\033OM\033Op\033Oy\033Ok", "1C0D 0B30 0A39 0D2B"},
        // Sequences that are no key: nothing, and nothing of them typed.
        {"an unknown CSI", "\033[99X", ""},
        {"a private reply", "\033[?1;2c", ""},
        {"focus in and out", "\033[I\033[O", ""},
        {"a CSI with intermediates", "\033[1 q", ""},
        {"F13 and beyond as terminfo numbers them", "\033[25~\033[34~\033[35~", "5400 5B00"},
        // Mouse reports.
        {"X10 left press at 1,1", "\033[M !!", "mouse 0 0,0"},
        {"X10 release", "\033[M#!!", "mouse 3 0,0 up"},
        {"X10 motion, no button", "\033[MC*+", "mouse 3 9,10 move"},
        {"X10 wheel", "\033[M`!!", "mouse 0 0,0 wheel"},
        {"X10 at column 223 (the last it can carry)", "\033[M \xFF!", "mouse 0 222,0"},
        {"X10 with Esc bytes in it", "\033[M\033\033\033k", "mouse 3 0,0 move wheel 256B"},
        {"SGR press and release", "\033[<0;30;10M\033[<0;30;10m", "mouse 0 29,9 mouse 0 29,9 up"},
        {"SGR right button", "\033[<2;5;6M", "mouse 2 4,5"},
        {"SGR motion", "\033[<35;20;12M", "mouse 3 19,11 move"},
        {"SGR wheel", "\033[<65;1;1M", "mouse 1 0,0 wheel"},
        {"SGR coordinate 0", "\033[<0;0;0M", "mouse 0 0,0"},
        {"SGR huge coordinate, cut as read", "\033[<35;2147483647;1M", "mouse 3 9999,0 move"},
        {"SGR with a number beyond any integer", "\033[<0;99999999999999999999;5M", "mouse 0 9999,4"},
        {"SGR with too few numbers", "\033[<0;5M", ""},
        {"SGR with too many numbers", "\033[<0;5;6;7M", ""},
        {"an overlong SGR report leaves nothing typed", "\033[<35;" + std::string(100, '1') + ";1Mk",
         "256B"},
        // The longest sequence kept is 32 bytes, Esc included: a report of
        // 32 is read, one of 33 is dropped whole, and the key after either acts.
        {"an SGR report of 32 bytes", "\033[<0;" + std::string(23, '0') + "1;1Mk", "mouse 0 0,0 256B"},
        {"an SGR report of 33 bytes", "\033[<0;" + std::string(24, '0') + "1;1Mk", "256B"},
        // Cut-off sequences: resolved, and the next key acts.
        {"a cut-off SGR report, then Esc", "\033[<\033", "011B"},
        {"a cut-off SGR report, then Esc, then more Escs", "\033[<\033\033\033", "011B 011B 011B"},
        {"a cut-off SGR report, then the delay", "\033[<35;1|k", "256B"},
        {"a cut-off CSI, then a key", "\033[1;|k", "256B"},
        {"Esc O, then the delay: Alt+O", "\033O|M", "1800 324D"},
        {"a cut-off X10 report", "\033[M !|k", "256B"},
        {"a control byte ends a CSI and is read", "\033[1\rk", "1C0D 256B"},
        {"a byte above 7Fh ends a CSI and is read", "\033[1\xC3\xA9", "0082"},
        {"Esc inside a CSI starts again", "\033[1;\033[A", "4800"},
        {"a cut-off bound string", "\033[[|k", "256B"},
        // UTF-8: characters of code page 437 typed, anything broken dropped alone.
        {"e acute", "\xC3\xA9", "0082"},
        {"a shade character", "\xE2\x96\x92", "00B1"},
        {"a character code page 437 lacks", "\xE2\x82\xAC", ""},
        {"a four-byte character", "\xF0\x9F\x98\x80k", "256B"},
        {"a lone FFh, then a key", "\xFFk", "256B"},
        {"a lone continuation byte, then a key", "\x85k", "256B"},
        {"a lead byte cut off by a key", "\xE9k", "256B"},
        {"a three-byte character cut off by a key", "\xE2\x96k", "256B"},
        {"a lead byte cut off by Esc", "\xC3\033", "011B"},
        {"a lead byte, then the delay", "\xC3|k", "256B"},
        {"an overlong form", "\xC0\xAFk", "256B"},
        {"an overlong three-byte form", "\xE0\x80\xAFk", "256B"},
        {"a surrogate", "\xED\xA0\x80k", "256B"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80k", "256B"},
        {"NUL", std::string(1, '\0') + "k", "0300 256B"},
    };
    for (const Case& c : cases) {
        Decoder decoder = XtermDecoder();
        EXPECT_EQ(Decode(decoder, c.Input), c.Events) << c.What;
        EXPECT_FALSE(decoder.Pending()) << c.What;
    }
}

TEST(TerminalDecoder, HoldsOnlyWhatMayStillContinue) {
    Decoder decoder = XtermDecoder();
    std::vector<InputEvent> events;
    decoder.Feed("\033", 1, events);
    EXPECT_TRUE(decoder.Pending());
    decoder.Feed("[<35;2", 6, events);
    EXPECT_TRUE(decoder.Pending());
    decoder.Feed("0;5M", 4, events);
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(Describe(events), "mouse 3 19,4 move");
    events.clear();
    // The same report in pieces, one byte at a time.
    for (char c : std::string("\033[<0;3;4m")) decoder.Feed(&c, 1, events);
    EXPECT_EQ(Describe(events), "mouse 0 2,3 up");
    EXPECT_FALSE(decoder.Pending());
}

TEST(TerminalDecoder, DescriptionStringsWinOverTheBuiltInReading) {
    Decoder decoder;
    decoder.Bind("\033[11~", 0x5400);   // a terminal whose F1 is Shift+F1, say
    decoder.Bind("k", 0x1234);           // not a sequence: ignored
    EXPECT_EQ(Decode(decoder, "\033[11~k"), "5400 256B");
    // A bound string that is the start of a longer one waits for the rest.
    decoder.Bind("\033[1", 0x4700);
    decoder.Bind("\033[1~", 0x4F00);
    EXPECT_EQ(Decode(decoder, "\033[1~"), "4F00");
}

// Garbled input of every kind: no crash (the sanitizer build checks for
// undefined behaviour), nothing held once the delay has passed, every event
// a real keystroke or a report on a sane cell, and a key after it acts.
TEST(TerminalDecoder, FuzzedInputNeverWedgesIt) {
    std::mt19937 random(1305);
    const std::vector<std::string> pieces = {
        "\033", "\033[", "\033O", "\033[<", "\033[M", "\033[1;", "\033[<35;", "\033[?", ";", "~", "M", "m",
        "2147483647", "99999999999999999999", "0", "\xC3", "\xE2\x96", "\xF0\x9F", "\xFF", "\x85", "\x80",
        std::string(1, '\0'), "\r", "A", "[", "\033\033", "\033[[", "\033[2$",
    };
    for (int run = 0; run < 5000; ++run) {
        std::string input;
        int parts = 1 + int(random() % 12);
        for (int i = 0; i < parts; ++i) {
            switch (random() % 3) {
                case 0: input += pieces[random() % pieces.size()]; break;
                case 1: input += char(random() % 256); break;
                default: input.append(random() % 40, char('0' + random() % 10)); break;
            }
        }
        Decoder decoder = XtermDecoder();
        std::vector<InputEvent> events;
        // In chunks of random size, as reads deliver them, with the delay
        // now and then.
        for (size_t at = 0; at < input.size();) {
            size_t size = std::min(input.size() - at, size_t(1 + random() % 8));
            decoder.Feed(input.data() + at, size, events);
            at += size;
            if (random() % 4 == 0) decoder.Expire(events);
        }
        decoder.Expire(events);
        ASSERT_FALSE(decoder.Pending()) << "run " << run;
        for (const InputEvent& event : events) {
            if (event.What == InputEvent::Key) {
                ASSERT_NE(event.Keystroke, 0) << "run " << run;
            } else {
                ASSERT_GE(event.Report.Column, 0) << "run " << run;
                ASSERT_LE(event.Report.Column, Decoder::MaxCoordinate) << "run " << run;
                ASSERT_GE(event.Report.Row, 0) << "run " << run;
                ASSERT_LE(event.Report.Row, Decoder::MaxCoordinate) << "run " << run;
                ASSERT_GE(event.Report.Button, 0) << "run " << run;
                ASSERT_LE(event.Report.Button, 3) << "run " << run;
            }
        }
        events.clear();
        decoder.Feed("k", 1, events);
        ASSERT_EQ(Describe(events), "256B") << "run " << run;
    }
}

}  // namespace
