// Windows' keyboard repeat and pointer speed (see settings.h).
#include "platform/windows/settings.h"

#include <windows.h>

#include <cmath>

#include "platform/pc/mickeys.h"
#include "platform/pc/typematic.h"

namespace windows {

namespace {

constexpr UINT Keep = SPIF_UPDATEINIFILE | SPIF_SENDCHANGE;

// A value the call takes in uiParam. The pointer speed's is documented in
// pvParam (Wine reads uiParam): it goes in both.
bool Set(UINT action, unsigned value, bool inPointerToo = false) {
    void* pointer = inPointerToo ? reinterpret_cast<void*>(uintptr_t(value)) : nullptr;
    return SystemParametersInfoW(action, value, pointer, Keep) != FALSE;
}

}  // namespace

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
    // Both, even where one failed: as much of the setting as Windows takes.
    bool delaySet = Set(SPI_SETKEYBOARDDELAY, delayCode);
    bool speedSet = Set(SPI_SETKEYBOARDSPEED, speed);
    applied_ = true;
    delay_ = delayCode;
    speed_ = speed;
    return delaySet && speedSet;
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
    if (!Set(SPI_SETMOUSESPEED, speed, true)) return false;
    speed_ = speed;
    return true;
}

}  // namespace windows
