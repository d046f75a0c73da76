// The PC's text screen on the terminal: text screen memory drawn with ncurses
// at the top left, in the CGA colours, sending only the cells that changed.
// A small change (the test cursor's step, a digit, the mouse pointer's move)
// is sent here with the terminal description's own strings, since ncurses
// would end it with a return to the default colours that costs as much again.
#ifndef TACTIMO_TERMINAL_SCREEN_H
#define TACTIMO_TERMINAL_SCREEN_H

#include <cstdint>
#include <string>

#include "platform/model/machine.h"

namespace terminal {

// What the terminal can show, best first. The terminal's own 16 colours
// follow its colour theme, which can make the PC's screens unreadable (blue on
// cyan at nearly one to one); the fixed colours 16 to 255 of a 256-colour
// terminal and 24-bit colour do not.
enum class Palette {
    Direct,       // 24-bit colour: the CGA's own RGB values
    Fixed,        // 256 colours: the nearest of the fixed colours 16 to 255
    Sixteen,      // 16 colours in 256 pairs: every attribute exactly
    Eight,        // 8 colours: bright foregrounds as bold, bright backgrounds dimmed
    Mono,         // no colour: non-black backgrounds as reverse video
    Monochrome,   // no colour asked for (NO_COLOR): as the PC's monochrome adapter shows it
};

// How one attribute byte looks, in CGA colour numbers (0-15).
struct Look {
    int Foreground, Background;
    bool Blinking;
};
// With blinking on (the BIOS default), bit 7 blinks and the background has
// 8 colours; with it off, bit 7 brightens the background.
Look LookOf(uint8_t attribute, bool blink);
// CGA colour number to ANSI colour number: red and blue trade places.
int AnsiOf(int cga);
// The CGA colour as 0xRRGGBB.
int RgbOf(int cga);
// The fixed colour (16 to 255: the 6x6x6 cube with levels 0, 95, 135, 175,
// 215, 255, then 24 greys from 8 to 238) nearest to `rgb` (0xRRGGBB).
int FixedColourOf(int rgb);
// How the PC's monochrome adapter shows an attribute: nothing (black on
// black), underlined (foreground 1 on black), reverse (black on light grey),
// otherwise light on black; bit 3 bright, bit 7 blinking where blinking is on.
struct MonochromeLook {
    bool Blank, Underline, Reverse, Bright, Blinking;
};
MonochromeLook MonochromeOf(uint8_t attribute, bool blink);
// The number of `look` among the palette's looks (256 or 64), light grey on
// black (attribute 07h) first. The colour pair is that number, plus one where
// the terminal has a pair to spare: pair 0 then stays the terminal's own
// default colours, which ncurses can return to after each update with a
// plain attribute reset.
int PairOf(const Look& look, Palette palette);

class Screen {
public:
    // After ncurses has started: chooses the palette and sets up the pairs.
    // Small changes are written to `terminal` (the descriptor ncurses writes
    // to). `sizeAtKeys`: a new size is only found at the next input
    // (Tty::Controlling), which the size message says.
    void Start(int terminal, bool sizeAtKeys = false);
    // Everything is sent again on the next Draw (a resize, a return from
    // suspension).
    void Invalidate();
    // Sends what changed since the last Draw and updates the terminal. While
    // the terminal is smaller than 80x25 it shows what to do instead
    // (host/screensize.h).
    void Draw(const model::Machine& machine);
    // The terminal is big enough for the PC's screen.
    static bool Fits();

private:
    // Sends the `count` changed cells (screen indexes) itself, or returns
    // false when one of them is for ncurses to send.
    bool SendDirect(const int* cells, int count, const uint16_t* words, bool blink);
    // The colour sequence for CGA colour `cga` as foreground or background.
    void PutColour(std::string& bytes, int cga, bool background) const;
    // ncurses' refresh, with the terminal first put back where ncurses left it.
    void Refresh();
    // The pair of `look`, set up with its colours the first time it is asked for.
    int PairFor(const Look& look);
    // A PC colour (0-15) as the palette's colour number.
    int Colour(int cga) const;

    Palette palette_ = Palette::Mono;
    int firstPair_ = 0;           // the pair of look 0: 1 when pair 0 is the terminal's default
    int background_ = 0;          // the pair werase fills with
    bool paired_[257] = {};       // the pairs set up so far
    bool valid_ = false;          // shown_ matches the terminal
    bool tooSmall_ = false;       // the size message is up
    bool sizeAtKeys_ = false;     // see Start
    bool blink_ = true;           // the blink mode shown_ was drawn in
    uint16_t shown_[25 * 80] = {};   // attribute << 8 | character, pointer included

    // Small changes sent without ncurses (SendDirect).
    int terminal_ = -1;           // where they go
    bool direct_ = false;         // this terminal can take them: see Start
    bool erase_ = false;          // blanks to the end of a row can be erased (bce, el)
    bool rgb_ = false;            // 24-bit colour the terminal description does not
                                  // know of: every cell is sent here, ncurses' own
                                  // drawing (the size message) in fixed colours
    bool owed_ = false;           // sent since ncurses' last refresh, so its colours are in force
    int cursesRow_ = 0;           // where ncurses' last refresh left the cursor
    int cursesColumn_ = 0;
    int row_ = -1, column_ = -1;  // where the terminal's cursor is (-1: not known)
    int foreColour_ = -1;         // the CGA colours in force (-1: not known)
    int backColour_ = -1;
    bool blinking_ = false;       // blinking in force (rgb_ only)
};

}  // namespace terminal

#endif
