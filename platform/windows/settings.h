// Windows' own keyboard repeat and pointer speed, set with
// SystemParametersInfoW so that every program follows at once and Windows
// keeps them for the next log-in (SPIF_UPDATEINIFILE | SPIF_SENDCHANGE:
// HKCU\Control Panel\Keyboard and \Mouse, and the news sent to every window).
//
// The news goes to every top-level window and waits on each: a process's
// first change can take more than half a second, and a slow or hung window
// stalls it longer. So the calls are made by a worker thread, in the order
// handed on, the newest value of each kind (delay, speed, pointer) taking the
// place of one not yet made; a step hands its setting on and returns at once,
// as on DOS, and keys typed meanwhile are not lost.
//
// Map: the keyboard's speed values (KeyboardSpeedFor), the pointer's speed
// values (PointerSpeedFor); the worker (FinishChanges); KeyRepeat,
// PointerSpeed.
#ifndef TACTIMO_WINDOWS_SETTINGS_H
#define TACTIMO_WINDOWS_SETTINGS_H

#include <cstdint>
#include <string>

#include "platform/host/frontend.h"

namespace windows {

// ---- The keyboard.
// SPI_SETKEYBOARDDELAY takes the BIOS delay code as it is: 0 to 3 are 250 to
// 1000 ms on both. SPI_SETKEYBOARDSPEED takes 0 (about 2.5 repeats a
// second) to 31 (about 30), evenly between: value v stands for
// 2.5 + 27.5 v / 31 a second.
constexpr unsigned SlowestKeyboardSpeed = 0, FastestKeyboardSpeed = 31;
// The rate value v stands for, in repeats a second times 100, rounded.
unsigned NominalCentiPerSecond(unsigned speed);
// The speed value whose rate is nearest the BIOS rate code's, the slower of
// two as near: a table made once from pc::TypematicRates. Rate codes above
// 31 as 31.
unsigned KeyboardSpeedFor(uint8_t rateCode);

// ---- The pointer.
// SPI_SETMOUSESPEED takes 1 to 20; with "enhance pointer precision" off the
// pointer moves that many 32nds of the mouse's motion.
constexpr unsigned SlowestPointerSpeed = 1, FastestPointerSpeed = 20, OneToOnePointerSpeed = 10;
extern const uint8_t PointerSpeed32nds[20];   // speed 1 to 20
// Windows has one speed for both axes: the one nearest (by ratio) the
// geometric mean of the two axes' scales, so equal scales get their own
// nearest speed and the defaults 8 and 16 keep speed 10.
unsigned PointerSpeedFor(double scaleX, double scaleY);

// ---- The worker.
// How long the end of a run waits for the calls handed on, at most.
constexpr unsigned FinishMillis = 2000;
// Waits until every call handed on has been made, within FinishMillis of
// the first wait since all were (one bound for a run's waits); false when
// one was still waiting or being made then.
bool FinishChanges();

// A setting is handed to the worker and Apply returns at once (the
// full-screen program's steps: true for codes in range), or, with `waits`,
// Apply returns once Windows has taken it, within FinishChanges' bound
// (--apply, whose report says what Windows took).
class KeyRepeat : public host::KeyRepeatTarget {
public:
    explicit KeyRepeat(bool waits = false) : waits_(waits) {}
    // "Windows keyboard settings", with the values once set.
    std::string Where() const override;
    bool Apply(uint8_t delayCode, uint8_t rateCode) override;
    // "Windows repeats about 5.2 a second" where the speed set stands for
    // another rate than the rate code's.
    std::string DesktopRate(uint8_t rateCode) const override;
    std::string ClosingLine() const override;

private:
    bool waits_;
    bool applied_ = false;
    unsigned delay_ = 0, speed_ = 0;   // as last set
};

// As KeyRepeat.
class PointerSpeed : public host::PointerTarget {
public:
    explicit PointerSpeed(bool waits = false) : waits_(waits) {}
    // "Windows pointer speed 10 of 20 ...", with the speed once set.
    std::string Where() const override;
    // Sets the speed for the ratios' scale; false, with nothing changed, for
    // ratios out of range or a refusal.
    bool Apply(uint16_t horizontal, uint16_t vertical) override;
    // Windows takes the ratios: empty.
    std::string DesktopKeeps() const override { return ""; }

private:
    bool waits_;
    unsigned speed_ = 0;   // as last set; 0: not yet
};

}  // namespace windows

#endif
