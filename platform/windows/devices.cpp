// The console's devices. The program waits in one place, Console::Wait, for
// console input, a control event or the tick deadline, which a
// high-resolution waitable timer holds (where Windows has none, an ordinary
// one: its waits end up to a clock interrupt late). An idle program with no
// deadline sleeps until something happens.
//
// While the window is too small for the PC's screen the program is paused:
// the wait does not return to it, and what is typed meanwhile is dropped,
// except Esc, which leaves (host::LeftTooSmall).
#include "platform/windows/devices.h"


#include "platform/host/screensize.h"
#include "platform/windows/keys.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace windows {

namespace {

constexpr uint64_t Never = UINT64_MAX;

int64_t Counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

ConsoleDevices::ConsoleDevices(Console& console, Screen& screen) : console_(console), screen_(screen) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    frequency_ = frequency.QuadPart;
    start_ = Counter();
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer_) timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
}

ConsoleDevices::~ConsoleDevices() {
    if (timer_) CloseHandle(timer_);
}

uint64_t ConsoleDevices::NowMicros() {
    int64_t ticks = Counter() - start_;
    return uint64_t(ticks / frequency_) * 1000000u + uint64_t(ticks % frequency_) * 1000000u / uint64_t(frequency_);
}

void ConsoleDevices::Speaker(bool on, uint16_t divisor) {
    (void)divisor;
    // One beep per tone, without waiting for it: the console has no pitch.
    if (on) MessageBeep(MB_OK);
}

void ConsoleDevices::Typematic(uint8_t delayCode, uint8_t rateCode) { repeat_.Apply(delayCode, rateCode); }

void ConsoleDevices::MickeyRatio(uint16_t horizontal, uint16_t vertical) {
    pointerScaled_ = pointer_.Apply(horizontal, vertical);
}

void ConsoleDevices::WaitForEvent(model::Machine& machine, uint64_t deadline) {
    for (;;) {
        Console::CheckInterrupt();
        COORD window = console_.WindowSize();
        screen_.Draw(machine, window);
        bool paused = !Fits(window);
        HANDLE timer = nullptr;
        if (!paused && deadline != Never) {
            uint64_t now = NowMicros();
            if (now >= deadline) break;
            // Relative, in 100 ns units.
            LARGE_INTEGER due;
            due.QuadPart = -int64_t((deadline - now) * 10u);
            if (timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) timer = timer_;
        }
        console_.Wait(timer);
        console_.Read(records_);
        if (Deliver(machine, paused ? &window : nullptr) && !paused) break;
        if (!paused && deadline != Never && NowMicros() >= deadline) break;
    }
}

bool ConsoleDevices::Deliver(model::Machine& machine, const COORD* tooSmall) {
    bool paused = tooSmall != nullptr;
    bool any = false;
    for (const INPUT_RECORD& record : records_) {
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            console_.Fit();
            screen_.Invalidate();
            continue;
        }
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        uint16_t keystroke = record.EventType == KEY_EVENT && key.bKeyDown
                                 ? KeystrokeOf(key.wVirtualKeyCode, key.wVirtualScanCode, key.uChar.UnicodeChar,
                                               key.dwControlKeyState)
                                 : 0;
        if (paused) {
            if (keystroke == host::EscKeystroke) {
                records_.clear();
                throw host::LeftTooSmall{tooSmall->X, tooSmall->Y};
            }
            continue;
        }
        if (record.EventType == KEY_EVENT) {
            if (keystroke == 0) continue;
            for (int i = 0; i < PressesOf(key.bKeyDown, key.wRepeatCount); ++i) machine.PressKey(keystroke);
            any = true;
        } else if (record.EventType == MOUSE_EVENT) {
            TakeMouse(machine, record.Event.MouseEvent);
            any = true;
        }
    }
    records_.clear();
    return any;
}

void ConsoleDevices::TakeMouse(model::Machine& machine, const MOUSE_EVENT_RECORD& event) {
    if (event.dwEventFlags & (MOUSE_WHEELED | MOUSE_HWHEELED)) return;
    cells_.MoveTo(machine, event.dwMousePosition.X, event.dwMousePosition.Y, pointerScaled_);
    // The console gives the buttons held; the driver numbers left 0, right 1.
    const DWORD masks[2] = {FROM_LEFT_1ST_BUTTON_PRESSED, RIGHTMOST_BUTTON_PRESSED};
    for (int button = 0; button < 2; ++button) {
        bool down = (event.dwButtonState & masks[button]) != 0;
        if (down == held_[button]) continue;
        if (down) machine.PressButton(button);
        else machine.ReleaseButton(button);
        held_[button] = down;
    }
}

}  // namespace windows
