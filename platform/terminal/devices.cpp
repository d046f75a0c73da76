// The terminal's devices. Input is read with ncurses (never with a poll of
// our own on the terminal: ncurses buffers what it has read), waiting inside
// wget_wch until the input arrives or the deadline the model gives, so an
// idle program sleeps in the kernel.
#include "platform/terminal/devices.h"

#include <curses.h>
#include <time.h>

#include <csignal>

#include "platform/terminal/keys.h"

namespace terminal {

namespace {

uint64_t MonotonicMicros() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

// With no deadline the wait still ends now and then, so that a signal that
// slipped in just before the wait began is seen.
constexpr int LongestWaitMillis = 1000;

}  // namespace

TerminalDevices::TerminalDevices(Session& session, Display& display)
    : session_(session), display_(display), start_(MonotonicMicros()) {}

uint64_t TerminalDevices::NowMicros() { return MonotonicMicros() - start_; }

void TerminalDevices::Speaker(bool on, uint16_t divisor) {
    (void)divisor;
    // One bell per tone: the terminal has no pitch and no length.
    if (on) beep();
}

void TerminalDevices::Typematic(uint8_t delayCode, uint8_t rateCode) { repeat_.Apply(delayCode, rateCode); }

// Signals noticed since the last look; after a stop, a continue or a resize
// the whole screen is drawn again.
void TerminalDevices::ServiceSession(model::Machine& machine) {
    if (!session_.Service()) return;
    display_.Invalidate();
    display_.Draw(machine);
    session_.Redrawn();
}

void TerminalDevices::WaitForEvent(model::Machine& machine, uint64_t deadline) {
    ServiceSession(machine);
    display_.Draw(machine);

    int wait = LongestWaitMillis;
    if (deadline != UINT64_MAX) {
        uint64_t now = NowMicros();
        uint64_t left = deadline > now ? (deadline - now + 999) / 1000 : 0;
        if (left < uint64_t(wait)) wait = int(left);
    }
    wtimeout(stdscr, wait);
    wint_t character;
    uint64_t waited = NowMicros();
    int result = wget_wch(stdscr, &character);
    // Nothing, long before the time was up, and no signal to explain it: the
    // terminal may be gone. Without it no key can ever come, so the run ends
    // as a hangup would end it, rather than spin.
    if (result == ERR && wait > 0 && NowMicros() - waited < uint64_t(wait) * 500 && session_.HungUp())
        throw Interrupted{SIGHUP};
    while (result != ERR) {
        if (result == KEY_CODE_YES && character == KEY_RESIZE) {
            display_.Invalidate();
            display_.Draw(machine);
        } else {
            Take(machine, result == KEY_CODE_YES, int(character));
        }
        // Whatever else has arrived goes to the machine in the same delivery.
        wtimeout(stdscr, 0);
        result = wget_wch(stdscr, &character);
    }
    ServiceSession(machine);
}

void TerminalDevices::Take(model::Machine& machine, bool function, int code) {
    if (function && code == KEY_MOUSE) {
        TakeMouse(machine);
        return;
    }
    if (!function && code == 0x1B) {
        TakeEscape(machine);
        return;
    }
    uint16_t keystroke = function ? KeystrokeForKey(code, keyname(code), false)
                                  : KeystrokeForCharacter(char32_t(code), false);
    if (keystroke != 0) machine.PressKey(keystroke);
}

void TerminalDevices::TakeEscape(model::Machine& machine) {
    // ncurses has already waited its escape delay for a known sequence; what
    // follows at once is either Alt with a key, or a sequence ncurses does not
    // know, which must not reach the program as Esc and letters.
    wtimeout(stdscr, 0);
    wint_t next;
    int result = wget_wch(stdscr, &next);
    if (result == ERR) {
        machine.PressKey(0x011B);
        return;
    }
    if (result == KEY_CODE_YES) {
        uint16_t keystroke = KeystrokeForKey(int(next), keyname(int(next)), true);
        if (keystroke != 0) machine.PressKey(keystroke);
        return;
    }
    if (next == 0x1B) {
        // Two Escs typed quickly are two Escs.
        machine.PressKey(0x011B);
        ungetch(0x1B);
        return;
    }
    if (next == '[' || next == 'O') {
        // An unknown CSI or SS3 sequence: parameters and intermediates, then
        // one final byte.
        for (;;) {
            wint_t byte;
            if (wget_wch(stdscr, &byte) != OK) break;
            if (next == 'O' || (byte >= 0x40 && byte <= 0x7E)) break;
        }
        return;
    }
    uint16_t keystroke = KeystrokeForCharacter(char32_t(next), true);
    if (keystroke != 0) machine.PressKey(keystroke);
}

void TerminalDevices::TakeMouse(model::Machine& machine) {
    MEVENT event;
    if (getmouse(&event) != OK) return;
    const model::MouseDriver& mouse = machine.Mouse;
    if (!pointerKnown_) {
        // The first report: the pointer jumps to where the mouse is, as far as
        // the driver's ratios carry it.
        pointerRow_ = mouse.Y / 8;
        pointerColumn_ = mouse.X / 8;
        pointerKnown_ = true;
    }
    int across = event.x - pointerColumn_, down = event.y - pointerRow_;
    if (across != 0 || down != 0) {
        // One cell is 8 mickeys across and 16 down: with the driver's default
        // ratios the pointer follows the terminal's mouse cell for cell.
        machine.MoveMouse(across * 8, down * 16);
        pointerColumn_ = event.x;
        pointerRow_ = event.y;
    }
    // The terminal numbers the buttons left, middle, right; the driver left 0, right 1.
    const mmask_t pressed[2] = {BUTTON1_PRESSED, BUTTON3_PRESSED};
    const mmask_t released[2] = {BUTTON1_RELEASED, BUTTON3_RELEASED};
    const mmask_t clicked[2] = {BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON1_TRIPLE_CLICKED,
                                BUTTON3_CLICKED | BUTTON3_DOUBLE_CLICKED | BUTTON3_TRIPLE_CLICKED};
    for (int button = 0; button < 2; ++button) {
        if ((event.bstate & pressed[button]) && !held_[button]) {
            machine.PressButton(button);
            held_[button] = true;
        }
        if (event.bstate & released[button]) {
            if (!held_[button]) machine.PressButton(button);
            machine.ReleaseButton(button);
            held_[button] = false;
        }
        if (event.bstate & clicked[button]) {
            machine.PressButton(button);
            machine.ReleaseButton(button);
            held_[button] = false;
        }
    }
}

}  // namespace terminal
