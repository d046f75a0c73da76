// Windows' keyboard repeat and pointer speed (see settings.h).
#include "platform/windows/settings.h"

#include <windows.h>

#include <cmath>

#include "platform/pc/mickeys.h"
#include "platform/pc/typematic.h"

namespace windows {

namespace {

constexpr UINT Keep = SPIF_UPDATEINIFILE | SPIF_SENDCHANGE;

// ---- The worker.
enum Kind { Delay, Speed, Pointer, Kinds };
constexpr UINT Actions[Kinds] = {SPI_SETKEYBOARDDELAY, SPI_SETKEYBOARDSPEED, SPI_SETMOUSESPEED};

// A value the call takes in uiParam. The pointer speed's is documented in
// pvParam (Wine reads uiParam): it goes in both.
bool Set(Kind kind, unsigned value) {
    void* pointer = kind == Pointer ? reinterpret_cast<void*>(uintptr_t(value)) : nullptr;
    return SystemParametersInfoW(Actions[kind], value, pointer, Keep) != FALSE;
}

// What the main thread and the worker share, under Lock. Plain data with no
// destructor: the process may end while the worker is inside a call.
struct Queue {
    Kind Order[Kinds];          // the kinds waiting, in the order first handed on
    unsigned Waiting;           // how many
    unsigned Value[Kinds];      // the newest value of each
    unsigned long Handed[Kinds], Made[Kinds];   // hand-offs counted; the count at the last call made
    bool Took[Kinds];           // that call's answer
    HANDLE Thread;
};
Queue Calls;
SRWLOCK Lock = SRWLOCK_INIT;
// Woken at each hand-off and at each call made.
CONDITION_VARIABLE Changed = CONDITION_VARIABLE_INIT;

DWORD WINAPI Work(void*) {
    AcquireSRWLockExclusive(&Lock);
    for (;;) {
        while (Calls.Waiting == 0) SleepConditionVariableSRW(&Changed, &Lock, INFINITE, 0);
        Kind kind = Calls.Order[0];
        for (unsigned i = 1; i < Calls.Waiting; ++i) Calls.Order[i - 1] = Calls.Order[i];
        --Calls.Waiting;
        unsigned value = Calls.Value[kind];
        unsigned long number = Calls.Handed[kind];
        ReleaseSRWLockExclusive(&Lock);
        bool took = Set(kind, value);
        AcquireSRWLockExclusive(&Lock);
        Calls.Made[kind] = number;
        Calls.Took[kind] = took;
        WakeAllConditionVariable(&Changed);
    }
}

// Hands a call on; returns its number among the kind's hand-offs.
unsigned long Hand(Kind kind, unsigned value) {
    AcquireSRWLockExclusive(&Lock);
    if (!Calls.Thread) Calls.Thread = CreateThread(nullptr, 0, Work, nullptr, 0, nullptr);
    bool waiting = false;
    for (unsigned i = 0; i < Calls.Waiting; ++i) waiting = waiting || Calls.Order[i] == kind;
    if (!waiting) Calls.Order[Calls.Waiting++] = kind;
    Calls.Value[kind] = value;
    unsigned long number = ++Calls.Handed[kind];
    WakeAllConditionVariable(&Changed);
    ReleaseSRWLockExclusive(&Lock);
    return number;
}

// Whether every call handed on has been made (under Lock).
bool AllMade() {
    for (int kind = 0; kind < Kinds; ++kind)
        if (Calls.Made[kind] != Calls.Handed[kind]) return false;
    return true;
}

// Waits until `done` holds (checked under Lock), within FinishMillis of the
// first wait since every call was last found made: a run's waits share one
// bound, so a hung window delays its end by that much once, not at each.
template <typename Done> bool WaitUntil(Done done) {
    static ULONGLONG end = 0;   // of the waits' bound; 0: none running
    AcquireSRWLockExclusive(&Lock);
    ULONGLONG now = GetTickCount64();
    if (end == 0) end = now + FinishMillis;
    for (; !done() && now < end; now = GetTickCount64())
        SleepConditionVariableSRW(&Changed, &Lock, DWORD(end - now), 0);
    bool finished = done();
    if (AllMade()) end = 0;
    ReleaseSRWLockExclusive(&Lock);
    return finished;
}

// Whether call `number` of `kind`, or a later one, was made and taken,
// waiting for it within the bound.
bool Took(Kind kind, unsigned long number) {
    if (!WaitUntil([&] { return Calls.Made[kind] >= number; })) return false;
    AcquireSRWLockExclusive(&Lock);
    bool took = Calls.Took[kind];
    ReleaseSRWLockExclusive(&Lock);
    return took;
}

}  // namespace

bool FinishChanges() { return WaitUntil(AllMade); }

unsigned NominalCentiPerSecond(unsigned speed) { return (250 * 31 + speed * 2750 + 15) / 31; }

namespace {

// The speed value for each rate code, made once from the typematic table.
struct KeyboardSpeeds {
    uint8_t Of[32];
    KeyboardSpeeds() {
        for (unsigned code = 0; code < 32; ++code) {
            // In 31sts of a hundredth, so every nominal rate is exact.
            long wanted = long(pc::TypematicRates[code].CentiPerSecond) * 31;
            unsigned best = SlowestKeyboardSpeed;
            for (unsigned speed = SlowestKeyboardSpeed; speed <= FastestKeyboardSpeed; ++speed) {
                long nominal = 250 * 31 + long(speed) * 2750, bestNominal = 250 * 31 + long(best) * 2750;
                if (std::labs(nominal - wanted) < std::labs(bestNominal - wanted)) best = speed;
            }
            Of[code] = uint8_t(best);
        }
    }
};

}  // namespace

unsigned KeyboardSpeedFor(uint8_t rateCode) {
    static const KeyboardSpeeds speeds;
    return speeds.Of[rateCode > 31 ? 31 : rateCode];
}

const uint8_t PointerSpeed32nds[20] = {1,  2,  4,  8,  12, 16, 20, 24, 28,  32,
                                       40, 48, 56, 64, 72, 80, 88, 96, 104, 112};

unsigned PointerSpeedFor(double scaleX, double scaleY) {
    double wanted = std::log(std::sqrt(scaleX * scaleY));
    unsigned best = SlowestPointerSpeed;
    double bestDistance = INFINITY;
    for (unsigned speed = SlowestPointerSpeed; speed <= FastestPointerSpeed; ++speed) {
        double distance = std::fabs(std::log(PointerSpeed32nds[speed - 1] / 32.0) - wanted);
        if (distance < bestDistance - 1e-9) {
            best = speed;
            bestDistance = distance;
        }
    }
    return best;
}

std::string KeyRepeat::Where() const {
    if (!applied_) return "Windows keyboard settings";
    return "Windows keyboard settings (delay " + std::to_string(delay_) + ", speed " + std::to_string(speed_) +
           " of 31)";
}

bool KeyRepeat::Apply(uint8_t delayCode, uint8_t rateCode) {
    if (delayCode > 3 || rateCode > 31) return false;
    unsigned speed = KeyboardSpeedFor(rateCode);
    // Both, even where one fails: as much of the setting as Windows takes.
    unsigned long delayCall = Hand(Delay, delayCode), speedCall = Hand(Speed, speed);
    applied_ = true;
    delay_ = delayCode;
    speed_ = speed;
    if (!waits_) return true;
    bool delayTook = Took(Delay, delayCall);
    return Took(Speed, speedCall) && delayTook;
}

std::string KeyRepeat::DesktopRate(uint8_t rateCode) const {
    if (rateCode > 31) return "";
    // Both to one decimal, as the report prints rates.
    unsigned nominal = (NominalCentiPerSecond(KeyboardSpeedFor(rateCode)) + 5) / 10;
    if (nominal == unsigned(pc::TypematicRates[rateCode].CentiPerSecond + 5) / 10) return "";
    return "Windows repeats about " + std::to_string(nominal / 10) + "." + std::to_string(nominal % 10) + " a second";
}

std::string KeyRepeat::ClosingLine() const { return applied_ ? "Key repeat: " + Where() : ""; }

std::string PointerSpeed::Where() const {
    if (speed_ == 0) return "Windows pointer speed";
    char scale[16];
    std::snprintf(scale, sizeof scale, "%.2f", PointerSpeed32nds[speed_ - 1] / 32.0);
    return "Windows pointer speed " + std::to_string(speed_) + " of 20 (" + scale +
           " on both axes: Windows has one speed for both)";
}

bool PointerSpeed::Apply(uint16_t horizontal, uint16_t vertical) {
    pc::PointerScale scale;
    if (!pc::MickeysToPointerScale(horizontal, vertical, scale)) return false;
    unsigned speed = PointerSpeedFor(scale.X, scale.Y);
    // A step that keeps the speed sends no news to every window.
    if (speed == speed_) return true;
    unsigned long call = Hand(Pointer, speed);
    if (waits_ && !Took(Pointer, call)) return false;
    speed_ = speed;
    return true;
}

}  // namespace windows
