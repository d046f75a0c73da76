// The terminal's devices. The program waits in one place, Tty::Wait, for
// the terminal's input, the console mouse's events (gpm), the model's
// deadline (to the nanosecond) or a signal; the bytes read go through the
// decoder, whose held sequence is decided once the Esc delay has passed with
// nothing more. An idle program with no
// deadline sleeps in the kernel until something happens.
//
// While the terminal is too small for the PC's screen the program is paused:
// the wait does not return to it, and what is typed meanwhile is dropped,
// but for Esc, which ends the program unsaved (host/screensize.h). Each time
// the terminal is found at a size too small, it is asked once to grow
// (unless its window is maximized or full-screen).
#include "platform/terminal/devices.h"

#include <curses.h>
#include <term.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>

#include "platform/host/screensize.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/xserver.h"

namespace terminal {

namespace {

uint64_t MonotonicNanos() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// How long a sequence may pause between two of its bytes before what came is
// taken as complete (Esc alone) or cut off.
constexpr uint64_t EscDelayNanos = 25 * 1000000u;

constexpr uint64_t Never = UINT64_MAX;

// A wait of tens of milliseconds ends up to a quarter of a millisecond late
// (the processor's deep idle states); one of under a millisecond ends within
// a few tens of microseconds. So a long wait ends this much before its time,
// and a short one takes it the rest of the way.
constexpr uint64_t EarlyNanos = 500000u;

}  // namespace

// Konsole grants the request by making its terminal taller than its window
// (the top row hidden), and the program cannot tell from the size: there it
// is never sent.
TerminalDevices::TerminalDevices(Tty& tty, Screen& screen)
    : tty_(tty), screen_(screen), growing_(std::getenv("KONSOLE_VERSION") == nullptr), start_(MonotonicNanos()) {}

void TerminalDevices::BindKeys() {
    for (const std::string& name : KeyCapabilityNames()) {
        if (const char* value = Capability(name.c_str()))
            decoder_.Bind(value, KeystrokeForCapability(name.c_str()));
    }
    keysBound_ = true;
}

uint64_t TerminalDevices::NowMicros() { return (MonotonicNanos() - start_) / 1000u; }

void TerminalDevices::Speaker(bool on, uint16_t divisor) {
    (void)divisor;
    // One bell per tone: the terminal has no pitch and no length.
    if (on) beep();
}

void TerminalDevices::Typematic(uint8_t delayCode, uint8_t rateCode) { repeat_.Apply(delayCode, rateCode); }

void TerminalDevices::MickeyRatio(uint16_t horizontal, uint16_t vertical) {
    // On Wayland nothing is scaled: the terminal's mouse keeps the compositor's speed.
    ratiosGiven_ = true;
    pointerScaled_ = pointer_.Apply(horizontal, vertical);
}

// Signals noticed since the last look; after a stop, a continue or a resize
// the whole screen is drawn again.
void TerminalDevices::ServiceTty(model::Machine& machine) {
    if (!tty_.Service()) return;
    screen_.Invalidate();
    screen_.Draw(machine);
    tty_.Redrawn();
}

void TerminalDevices::AskToFit() {
    // The first size after a request is its answer. A maximized or tiled
    // window can come out a row or a column smaller: what it lost is asked
    // back (what it gained kept), once.
    if (awaiting_ && (COLS != askedColumns_ || LINES != askedRows_)) {
        awaiting_ = false;
        if (COLS < askedColumns_ || LINES < askedRows_) {
            tty_.AskForSize(std::max(LINES, askedRows_), std::max(COLS, askedColumns_));
            growing_ = false;
        }
    }
    if (Screen::Fits()) {
        askedColumns_ = askedRows_ = 0;
        return;
    }
    if (!growing_ || (COLS == askedColumns_ && LINES == askedRows_)) return;
    // A maximized or full-screen window cannot grow, and its window manager
    // answers the request by making it a row or a column smaller: there it
    // is never sent. Looked at once, at the first size too small.
    if (!windowLooked_) {
        windowLooked_ = true;
        if (TerminalWindowFilled()) {
            growing_ = false;
            return;
        }
    }
    askedColumns_ = COLS;
    askedRows_ = LINES;
    awaiting_ = true;
    // Grown only where it is short: a wide terminal keeps its width.
    tty_.AskForSize(std::max(LINES, host::ScreenRows), std::max(COLS, host::ScreenColumns));
}

void TerminalDevices::WaitForEvent(model::Machine& machine, uint64_t deadline) {
    // The deadline on the monotonic clock; the model's microsecond is reached
    // at its first nanosecond.
    uint64_t until = deadline >= (Never - start_) / 1000u ? Never : start_ + deadline * 1000u;
    for (;;) {
        ServiceTty(machine);
        AskToFit();
        screen_.Draw(machine);
        // Nothing is decoded before the first wait, so the key strings are
        // read once the first screen is out, not before it.
        if (!keysBound_) BindKeys();
        bool paused = !screen_.Fits();
        uint64_t wake = paused ? Never : until;
        if (decoder_.Pending()) wake = std::min(wake, lastByte_ + EscDelayNanos);
        struct timespec timeout = {0, 0};
        uint64_t now = MonotonicNanos();
        if (wake != Never && wake > now) {
            uint64_t left = wake - now;
            if (left > 2 * EarlyNanos) left -= EarlyNanos;
            timeout.tv_sec = time_t(left / 1000000000u);
            timeout.tv_nsec = long(left % 1000000000u);
        }
        Tty::Ready ready = tty_.Wait(wake == Never ? nullptr : &timeout);
        // gpm's reports on the Linux console, alike the terminal's own.
        if (ready.ConsoleMouse) tty_.ReadConsoleMouse(events_);
        if (ready.Input) {
            char bytes[4096];
            size_t count = tty_.Read(bytes, sizeof bytes);
            if (count > 0) {
                lastByte_ = MonotonicNanos();
                decoder_.Feed(bytes, count, events_);
            }
        } else if (decoder_.Pending() && MonotonicNanos() >= lastByte_ + EscDelayNanos) {
            decoder_.Expire(events_);
        }
        if (Deliver(machine, paused) && !paused) break;
        if (!paused && until != Never && MonotonicNanos() >= until) break;
    }
    ServiceTty(machine);
}

bool TerminalDevices::Deliver(model::Machine& machine, bool paused) {
    bool any = !events_.empty();
    if (paused) {
        for (const InputEvent& event : events_)
            if (event.What == InputEvent::Key && event.Keystroke == host::EscKeystroke) {
                events_.clear();
                throw host::LeftTooSmall{COLS, LINES};
            }
    } else {
        for (const InputEvent& event : events_) {
            if (event.What == InputEvent::Key) machine.PressKey(event.Keystroke);
            else TakeMouse(machine, event.Report);
        }
    }
    events_.clear();
    return any;
}

void TerminalDevices::TakeMouse(model::Machine& machine, const MouseReport& report) {
    cells_.MoveTo(machine, report.Column, report.Row, pointerScaled_);
    if (report.Wheel) return;
    // The terminal numbers the buttons left 0, middle 1, right 2; the driver
    // left 0, right 1. Motion reports are not trusted to carry the buttons.
    if (report.Release) {
        for (int button = 0; button < 2; ++button) {
            bool match = report.Button == 3 ? held_[button] : report.Button == button * 2;
            if (!match) continue;
            // A release with no press seen is a click.
            if (!held_[button]) machine.PressButton(button);
            machine.ReleaseButton(button);
            held_[button] = false;
        }
        return;
    }
    if (report.Motion || report.Button == 1 || report.Button == 3) return;
    int button = report.Button / 2;
    if (!held_[button]) {
        machine.PressButton(button);
        held_[button] = true;
    }
}

}  // namespace terminal
