// Drawing text screen memory with ncurses. Each cell is compared with what was
// last sent; ncurses then sends the changed cells with as few bytes as the
// terminal allows. The mouse pointer is shown as a real text-mode driver shows
// it, by inverting the colours of the cell under it (attribute XOR 77h).
#include "platform/terminal/screen.h"
#include "platform/terminal/tty.h"   // before term.h, whose macros (buttons, lines...) would rename its words

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/host/frontend.h"
#include "platform/host/screensize.h"
#include "platform/pc/cp437.h"

namespace terminal {

namespace {

constexpr int Rows = 25, Columns = 80;

// The most cells a change may have to be sent without ncurses; more, and
// ncurses' own choices (erasing to the end of a row, say) pay.
constexpr int MostDirect = 16;

// What SendDirect writes, gathered for one write.
std::string* Gathered = nullptr;
int Gather(int byte) {
    Gathered->push_back(char(byte));
    return byte;
}
void Put(std::string& bytes, const char* string) {
    Gathered = &bytes;
    tputs(string, 1, Gather);
    Gathered = nullptr;
}

// `more` after `sgr`, as one sequence where both are a Select Graphic
// Rendition (CSI parameters m), which takes any number of parameters: the
// longer colour numbers of the fixed and 24-bit colours cost less that way.
bool IsSgr(const std::string& bytes) {
    return bytes.size() > 3 && bytes.compare(0, 2, "\033[") == 0 && bytes.back() == 'm' &&
           bytes.find_first_not_of("0123456789;", 2) == bytes.size() - 1;
}
void JoinSgr(std::string& sgr, const std::string& more) {
    if (IsSgr(sgr) && IsSgr(more)) sgr.insert(sgr.size() - 1, ";" + more.substr(2, more.size() - 3));
    else sgr += more;
}

void WriteAll(int descriptor, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (count > 0) done += size_t(count);
        else if (count < 0 && errno == EINTR) continue;
        else return;   // the terminal is gone; the wait will find out
    }
}

// The CGA palette as RGB, for direct-colour terminals.
const int Rgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// One cell of screen memory as ncurses holds it, in colour pair `pair`.
void SetCell(cchar_t& cell, uint8_t character, uint8_t attribute, bool blink, Palette palette, int pair) {
    Look look = LookOf(attribute, blink);
    attr_t attrs = look.Blinking ? A_BLINK : A_NORMAL;
    if (palette == Palette::Eight && look.Foreground >= 8) attrs |= A_BOLD;
    if (palette == Palette::Mono) {
        if (look.Background != 0) attrs |= A_REVERSE;
        if (look.Foreground >= 8) attrs |= A_BOLD;
    }
    if (palette == Palette::Monochrome) {
        MonochromeLook mono = MonochromeOf(attribute, blink);
        attrs = (mono.Underline ? A_UNDERLINE : A_NORMAL) | (mono.Reverse ? A_REVERSE : A_NORMAL) |
                (mono.Bright ? A_BOLD : A_NORMAL) | (mono.Blinking ? A_BLINK : A_NORMAL);
        if (mono.Blank) character = ' ';
    }
    wchar_t text[2] = {wchar_t(pc::GlyphOf(character)), 0};
    setcchar(&cell, text, attrs, short(pair), nullptr);
}

// The environment asks for no colour (no-color.org: set and not empty).
bool NoColourAsked() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

// The terminal takes 24-bit colour (ISO 8613-6 SGR 38;2 and 48;2), as the
// environment or the description says, whatever its colour count.
bool TakesRgb() {
    const char* colorterm = std::getenv("COLORTERM");
    if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return true;
    return tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
}

}  // namespace

Look LookOf(uint8_t attribute, bool blink) {
    Look look;
    look.Foreground = attribute & 0x0F;
    look.Background = blink ? (attribute >> 4) & 0x07 : attribute >> 4;
    look.Blinking = blink && (attribute & 0x80) != 0;
    return look;
}

int AnsiOf(int cga) { return (cga & 0x0A) | (cga & 1) << 2 | (cga & 4) >> 2; }

int RgbOf(int cga) { return Rgb[cga & 15]; }

int FixedColourOf(int rgb) {
    static const int Levels[6] = {0, 95, 135, 175, 215, 255};
    int channel[3] = {rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF};
    auto distance = [&channel](int r, int g, int b) {
        return (r - channel[0]) * (r - channel[0]) + (g - channel[1]) * (g - channel[1]) +
               (b - channel[2]) * (b - channel[2]);
    };
    int nearest = 0, best = -1;
    for (int colour = 16; colour < 256; ++colour) {
        int r, g, b;
        if (colour < 232) {
            int cube = colour - 16;
            r = Levels[cube / 36], g = Levels[cube / 6 % 6], b = Levels[cube % 6];
        } else {
            r = g = b = 8 + 10 * (colour - 232);
        }
        int d = distance(r, g, b);
        if (best < 0 || d < best) best = d, nearest = colour;
    }
    return nearest;
}

MonochromeLook MonochromeOf(uint8_t attribute, bool blink) {
    int fore = attribute & 7, back = attribute >> 4 & 7;
    MonochromeLook look;
    look.Blank = fore == 0 && back == 0;
    look.Reverse = fore == 0 && back == 7;
    look.Underline = fore == 1 && back == 0;
    look.Bright = !look.Blank && (attribute & 0x08) != 0;
    look.Blinking = blink && (attribute & 0x80) != 0;
    return look;
}

int PairOf(const Look& look, Palette palette) {
    switch (palette) {
        case Palette::Direct:
        case Palette::Fixed:
        case Palette::Sixteen: return (look.Background << 4 | look.Foreground) ^ 0x07;
        case Palette::Eight: return (look.Background & 7) << 3 | ((look.Foreground & 7) ^ 0x07);
        case Palette::Mono:
        case Palette::Monochrome: break;
    }
    return 0;
}

void Screen::Start(int terminal, bool sizeAtKeys) {
    terminal_ = terminal;
    sizeAtKeys_ = sizeAtKeys;
    palette_ = Palette::Mono;
    rgb_ = false;
    if (NoColourAsked()) palette_ = Palette::Monochrome;
    else if (has_colors() && start_color() == OK) {
        if (COLORS > 256) palette_ = Palette::Direct;   // the description's own 24-bit colour
        else if (COLORS >= 256 && COLOR_PAIRS >= 256) palette_ = Palette::Fixed;
        else if (COLORS >= 16 && COLOR_PAIRS >= 256) palette_ = Palette::Sixteen;
        else if (COLORS >= 8 && COLOR_PAIRS >= 64) palette_ = Palette::Eight;
    }
    firstPair_ = 0;
    std::fill(std::begin(paired_), std::end(paired_), false);
    bool coloured = palette_ != Palette::Mono && palette_ != Palette::Monochrome;
    if (coloured) {
        int looks = palette_ == Palette::Eight ? 64 : 256;
        // Every cell of the PC's screen names its colours, so pair 0 is free
        // to be the terminal's default: ncurses then ends each update with a
        // bare attribute reset instead of setting light grey on black again.
        if (COLOR_PAIRS > looks && use_default_colors() == OK) firstPair_ = 1;
        else assume_default_colors(Colour(7), Colour(0));
        // Pair 0 is set up by the line above; the rest as cells first use them.
        paired_[0] = true;
    }
    // What werase leaves, beyond the PC's screen and under the size message:
    // black where the terminal erases in the current colours (back colour
    // erase), so erasing costs nothing more; elsewhere its default colours,
    // which it erases to, where black would take a space for every cell.
    background_ = tigetflag(const_cast<char*>("bce")) > 0 ? PairFor(LookOf(0x07, false)) : 0;
    cchar_t blank;
    wchar_t space[2] = {L' ', 0};
    setcchar(&blank, space, A_NORMAL, short(background_), nullptr);
    wbkgrndset(stdscr, &blank);
    // No inserting or deleting characters: cells only change in place here,
    // and where a changed row merely looks shifted (the mouse pointer one cell
    // on) ncurses would first move to the row's start for nothing.
    idcok(stdscr, FALSE);
    // Small changes go out directly where ncurses' "normal" is exactly what
    // its own end of an update sends (op, sgr0): pair 0 the terminal's
    // default. Eight colours and mono need bold, reverse and blink, and
    // glyphs beyond ASCII may go out as the alternate character set: those
    // stay with ncurses.
    direct_ = (palette_ == Palette::Sixteen || palette_ == Palette::Fixed || palette_ == Palette::Direct) &&
              firstPair_ == 1 && terminal_ >= 0 && Capability("cup") && Capability("setaf") &&
              Capability("setab") && Capability("op") && Capability("sgr0");
    // A terminal that takes 24-bit colour its description does not announce
    // (COLORTERM, or the RGB and Tc flags) is sent every cell of the PC's
    // screen here in the CGA's own colours; ncurses, which only knows the
    // description's, draws the rest in the fixed colours nearest to them.
    // Cells in the last column are then safe: where the terminal waits to
    // wrap there (xenl), the next cell's cursor address ends the wait.
    erase_ = tigetflag(const_cast<char*>("bce")) > 0 && Capability("el");
    rgb_ = direct_ && palette_ != Palette::Direct && TakesRgb() && tigetflag(const_cast<char*>("xenl")) > 0;
    owed_ = false;
    valid_ = false;
}

int Screen::Colour(int cga) const {
    if (palette_ == Palette::Direct) return RgbOf(cga);
    if (palette_ == Palette::Fixed) {
        // Found once for the 16: each step's colours are looked up here.
        static const auto fixed = [] {
            std::array<int, 16> colours;
            for (int c = 0; c < 16; ++c) colours[size_t(c)] = FixedColourOf(RgbOf(c));
            return colours;
        }();
        return fixed[size_t(cga & 15)];
    }
    return AnsiOf(palette_ == Palette::Eight ? cga & 7 : cga);
}

void Screen::PutColour(std::string& bytes, int cga, bool background) const {
    if (!rgb_) {
        Put(bytes, tparm(Capability(background ? "setab" : "setaf"), Colour(cga)));
        return;
    }
    int rgb = RgbOf(cga);
    char sequence[24];
    std::snprintf(sequence, sizeof sequence, "\033[%d;2;%d;%d;%dm", background ? 48 : 38, rgb >> 16, rgb >> 8 & 0xFF,
                  rgb & 0xFF);
    bytes += sequence;
}

int Screen::PairFor(const Look& look) {
    int pair = PairOf(look, palette_) + firstPair_;
    // Set up before any cell shows it, so ncurses has nothing to repaint.
    if (palette_ != Palette::Mono && palette_ != Palette::Monochrome && !paired_[pair]) {
        init_extended_pair(pair, Colour(look.Foreground), Colour(look.Background));
        paired_[pair] = true;
    }
    return pair;
}

void Screen::Invalidate() {
    valid_ = false;
    tooSmall_ = false;
    clearok(curscr, TRUE);
}

void Screen::Refresh() {
    if (owed_) {
        // ncurses takes the terminal to be as its last refresh left it: the
        // default colours in force and the cursor where it put it.
        std::string bytes;
        Put(bytes, Capability("op"));
        Put(bytes, Capability("sgr0"));
        Put(bytes, tparm(Capability("cup"), cursesRow_, cursesColumn_));
        WriteAll(terminal_, bytes);
        owed_ = false;
    }
    wrefresh(stdscr);
    getyx(stdscr, cursesRow_, cursesColumn_);
    row_ = cursesRow_;
    column_ = cursesColumn_;
    foreColour_ = backColour_ = -1;
    blinking_ = false;
}

bool Screen::SendDirect(const int* cells, int count, const uint16_t* words, bool blink) {
    if (!direct_ || (count > MostDirect && !rgb_)) return false;
    // Where ncurses draws the PC's screen, the last column leaves the cursor
    // waiting to wrap, which terminals treat differently; glyphs beyond ASCII
    // may need the alternate character set, and blinking an attribute.
    if (!rgb_)
        for (int i = 0; i < count; ++i) {
            uint8_t character = uint8_t(words[i]), attribute = uint8_t(words[i] >> 8);
            if (cells[i] % Columns == Columns - 1 || character < 0x20 || character > 0x7E ||
                LookOf(attribute, blink).Blinking)
                return false;
        }
    std::string bytes;
    int curscrRow, curscrColumn;   // curscr's cursor: ncurses' own, left alone
    getyx(curscr, curscrRow, curscrColumn);
    // ncurses' record of the terminal, so it neither sends a cell sent here
    // again nor skips one that changes back.
    auto record = [](int cell) {
        cchar_t shown;
        mvwin_wch(stdscr, cell / Columns, cell % Columns, &shown);
        mvwadd_wch(curscr, cell / Columns, cell % Columns, &shown);
    };
    for (int i = 0; i < count; ++i) {
        int row = cells[i] / Columns, column = cells[i] % Columns;
        Look look = LookOf(uint8_t(words[i] >> 8), blink);
        if (row != row_ || column != column_) Put(bytes, tparm(Capability("cup"), row, column));
        if (look.Blinking != blinking_) bytes += look.Blinking ? "\033[5m" : "\033[25m";
        std::string colours;
        if (look.Foreground != foreColour_) PutColour(colours, look.Foreground, false);
        if (look.Background != backColour_) {
            std::string back;
            PutColour(back, look.Background, true);
            JoinSgr(colours, back);
        }
        bytes += colours;
        row_ = row;
        foreColour_ = look.Foreground;
        backColour_ = look.Background;
        blinking_ = look.Blinking;
        record(cells[i]);
        // Blanks from here to the end of the row are one erase where the
        // terminal erases in the colours in force (bce) and its rows end
        // where the PC's do.
        uint8_t character = uint8_t(words[i]);
        int end = column;
        if (character == ' ' && erase_)
            while (end < Columns && shown_[row * Columns + end] == words[i]) ++end;
        if (end == Columns && COLS == Columns && Columns - column > 4) {
            Put(bytes, Capability("el"));
            column_ = column;
            while (i + 1 < count && cells[i + 1] / Columns == row) record(cells[++i]);
            continue;
        }
        if (character >= 0x20 && character <= 0x7E) bytes.push_back(char(character));
        else bytes += pc::Utf8Of(pc::GlyphOf(character));
        // Past the last column the cursor is not known.
        column_ = column + 1 < Columns ? column + 1 : -1;
    }
    wmove(curscr, curscrRow, curscrColumn);
    WriteAll(terminal_, bytes);
    owed_ = true;
    return true;
}

bool Screen::Fits() { return host::ScreenFits(COLS, LINES); }

void Screen::Draw(const model::Machine& machine) {
    if (!Fits()) {
        if (!tooSmall_) {
            wattrset(stdscr, COLOR_PAIR(background_));
            werase(stdscr);
            int row = 0;
            for (const std::string& line : host::TooSmallLines(COLS, LINES, host::FrontEndHelp().Screen, sizeAtKeys_))
                if (row < LINES) mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
            Refresh();
            tooSmall_ = true;
            valid_ = false;
        }
        return;
    }
    if (tooSmall_) Invalidate();
    bool blink = machine.Video.Blink;
    if (!valid_ || blink != blink_) {
        // Beyond the PC's screen a bigger terminal shows what werase leaves (Start).
        wattrset(stdscr, COLOR_PAIR(background_));
        werase(stdscr);
        // With 24-bit colour ncurses only clears, and every cell goes out
        // below in the CGA's colours.
        if (rgb_) Refresh();
    }
    int pointer = -1;
    const model::MouseDriver& mouse = machine.Mouse;
    if (mouse.Installed && mouse.Visibility == 0) {
        int row = mouse.Y / 8, column = mouse.X / 8;
        if (row >= 0 && row < Rows && column >= 0 && column < Columns) pointer = row * Columns + column;
    }
    const uint8_t* screen = &machine.Memory[uint32_t(machine.ScreenSegment()) << 4];
    bool whole = !valid_ || blink != blink_;
    // Changed cells go to ncurses a run at a time (one call, not one a
    // cell); the last one alone, so the window's cursor ends after it as
    // though every cell had been added singly.
    // A cell like the one before it (a row of blanks, a frame's line) is
    // copied rather than built again.
    cchar_t run[Columns], previous;
    int runStart = -1, runLength = 0, previousWord = -1;
    // The changes, for SendDirect.
    int changed = 0;
    int cells[Rows * Columns];
    uint16_t words[Rows * Columns];
    for (int cell = 0; cell < Rows * Columns; ++cell) {
        uint8_t character = screen[cell * 2], attribute = screen[cell * 2 + 1];
        if (cell == pointer) attribute ^= 0x77;
        uint16_t word = uint16_t(attribute << 8 | character);
        if (!whole && shown_[cell] == word) continue;
        if (runLength > 0 && (cell != runStart + runLength || cell % Columns == 0)) {
            mvwadd_wchnstr(stdscr, runStart / Columns, runStart % Columns, run, runLength);
            runLength = 0;
        }
        if (runLength == 0) runStart = cell;
        if (word != previousWord) {
            SetCell(previous, character, attribute, blink, palette_, PairFor(LookOf(attribute, blink)));
            previousWord = word;
        }
        run[runLength++] = previous;
        shown_[cell] = word;
        cells[changed] = cell, words[changed] = word;
        ++changed;
    }
    if (runLength > 1) mvwadd_wchnstr(stdscr, runStart / Columns, runStart % Columns, run, runLength - 1);
    if (runLength > 0) {
        int last = runStart + runLength - 1;
        mvwadd_wch(stdscr, last / Columns, last % Columns, &run[runLength - 1]);
    }
    valid_ = true;
    blink_ = blink;
    if (changed == 0) return;
    if (rgb_) {
        SendDirect(cells, changed, words, blink);
        return;
    }
    if (whole || !SendDirect(cells, changed, words, blink)) Refresh();
}

}  // namespace terminal
