// tactimo --apply (see apply.h).
//
// What reached the hardware comes from the devices' hooks; which control
// file start-up found comes from the program's own search, asked again once
// start-up is over (it has already refused more than one of a kind, so the
// first match is the file it read).
#include "platform/terminal/apply.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "app/controlfiles.h"
#include "app/settings.h"
#include "platform/model/disk.h"
#include "platform/model/machine.h"
#include "platform/model/run.h"
#include "platform/model/typematic.h"
#include "platform/terminal/keyrepeat.h"
#include "platform/terminal/pointer.h"
#include "toolkit/filesearch.h"
#include "toolkit/text.h"

namespace terminal {

// ---- The lines.
namespace {

// A rate as the reference charts print it: one decimal, two where the chart
// has them (3.75).
std::string RepeatsPerSecond(uint16_t centi) {
    char text[16];
    if (centi % 10 == 0)
        std::snprintf(text, sizeof text, "%u.%u", unsigned(centi / 100), unsigned(centi / 10 % 10));
    else
        std::snprintf(text, sizeof text, "%u.%02u", unsigned(centi / 100), unsigned(centi % 100));
    return text;
}

}  // namespace

std::string KeyboardAppliedLine(uint8_t delayCode, uint8_t rateCode, const std::string& where) {
    return "keyboard: delay " + std::to_string(model::TypematicDelayMillis[delayCode & 3]) + " ms, " +
           RepeatsPerSecond(model::TypematicRates[rateCode & 31].CentiPerSecond) + " repeats/s: " + where;
}

std::string MouseAppliedLine(int horizontal, int vertical, double scaleX, double scaleY, const std::string& where) {
    char scale[64];
    std::snprintf(scale, sizeof scale, "%.2f \u00D7 %.2f", scaleX, scaleY);
    return "mouse: horizontal " + std::to_string(horizontal) + ", vertical " + std::to_string(vertical) +
           ": pointer scale " + scale + ": " + where;
}

std::string NowhereLine(const std::string& device, const std::string& fileName) {
    return device + ": " + fileName + ": nothing in this session can take it";
}

std::string NoneFoundLine(const std::string& device, const std::string& pattern) {
    return device + ": no " + pattern + " control file found; nothing changed";
}

std::string KeyboardRefusedLine(const std::string& fileName, int delay, int level) {
    return "keyboard: " + fileName + ": delay " + std::to_string(delay) + ", speed " + std::to_string(level) +
           " is not a setting the keyboard takes (delay 0 to 3, speed 2 to 30); nothing changed";
}

std::string MouseNotTakenLine(const std::string& fileName, int horizontal, int vertical, const std::string& where) {
    return "mouse: " + fileName + ": horizontal " + std::to_string(horizontal) + ", vertical " +
           std::to_string(vertical) + ": " + where + " did not take them; nothing changed";
}

// ---- The run.
namespace {

// The devices of an --apply run: a clock that stands still, no keys, no
// screen, no speaker; the hooks send what reaches the keyboard (and, once
// it has one, the pointer) to the real targets and note it for the report.
class ApplyDevices : public model::Devices {
public:
    uint64_t NowMicros() override { return 0; }
    // The control-file part of start-up never waits for anything.
    void WaitForEvent(model::Machine&, uint64_t) override {
        throw std::logic_error("the control files' start-up waited for input");
    }
    void Typematic(uint8_t delayCode, uint8_t rateCode) override {
        KeyboardReached = true;
        DelayCode = delayCode;
        RateCode = rateCode;
        Repeat.Apply(delayCode, rateCode);
    }
    void MickeyRatio(uint16_t horizontal, uint16_t vertical) override {
        PointerWhere = Pointer.Where();
        model::PointerScale scale;
        if (model::MickeysToPointerScale(horizontal, vertical, scale)) {
            ScaleX = scale.X;
            ScaleY = scale.Y;
        }
        PointerApplied = Pointer.Apply(horizontal, vertical);
    }

    KeyRepeat Repeat;               // the keyboard's repeat, as the full-screen program finds it
    bool KeyboardReached = false;   // INT 16h AX=0305h came
    uint8_t DelayCode = 0, RateCode = 0;

    // The pointer the ratios (INT 33h function 0Fh) go to, and what it took.
    PointerSpeed Pointer;
    std::string PointerWhere;        // where the ratios go; "": nothing in this session takes them
    bool PointerApplied = false;     // the pointer there took them
    double ScaleX = 1, ScaleY = 1;   // the pointer scale they became
};

// The name of the control file start-up found for `pattern`, or "" when
// there was none: the program's own count and first match.
std::string FoundControlFile(const CountedString& pattern) {
    if (FileCount(pattern) == 0) return "";
    SearchPattern = pattern;
    GetFirstMatch();
    std::string name(FoundName.Chars, FoundName.Length);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

void Line(FILE* stream, const std::string& line) {
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
}

}  // namespace

int ApplyControlFiles() {
    model::HostDisk disk(".");
    if (!disk.Ok()) {
        std::fprintf(stderr, "tactimo: cannot read the current directory: %s\n", std::strerror(errno));
        return 1;
    }
    ApplyDevices devices;
    model::Machine machine(devices);
    machine.Dos.CurrentDisk = &disk;
    machine.Dos.StdinIsConsole = machine.Dos.StdoutIsConsole = false;
    // The pointer outside the program stands in for the mouse, whatever the
    // terminal (if any) reports: the driver is there, so start-up reads the
    // mouse control file.
    machine.InstallMouseDriver(3);

    int code;
    try {
        code = model::RunApplyEntry(machine);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tactimo: internal error: %s\n", e.what());
        return 70;
    }
    // What the program printed: only the refusal ever, a failure.
    std::string printed;
    for (char byte : machine.Dos.Console)
        if (byte != '\r') printed += byte;
    std::fputs(printed.c_str(), code == 0 ? stdout : stderr);
    if (code != 0) return code;

    bool failed = false;
    static const char KeyboardPattern[] = "*.KBS", MousePattern[] = "*.MSS";
    std::string keyboardFile = FoundControlFile(Literal(KeyboardPattern));
    std::string keyboardWhere = devices.Repeat.Where();
    if (keyboardFile.empty()) {
        Line(stdout, NoneFoundLine("keyboard", KeyboardPattern));
    } else if (!devices.KeyboardReached) {
        Line(stderr, KeyboardRefusedLine(keyboardFile, KeyboardDelay, KeyboardRate));
        failed = true;
    } else if (keyboardWhere.empty()) {
        Line(stdout, NowhereLine("keyboard", keyboardFile));
    } else {
        Line(stdout, KeyboardAppliedLine(devices.DelayCode, devices.RateCode, keyboardWhere));
    }

    std::string mouseFile = FoundControlFile(Literal(MousePattern));
    if (mouseFile.empty()) {
        Line(stdout, NoneFoundLine("mouse", MousePattern));
    } else if (devices.PointerWhere.empty()) {
        Line(stdout, NowhereLine("mouse", mouseFile));
    } else if (!devices.PointerApplied) {
        Line(stderr, MouseNotTakenLine(mouseFile, MouseHorizontal, MouseVertical, devices.PointerWhere));
        failed = true;
    } else {
        Line(stdout, MouseAppliedLine(MouseHorizontal, MouseVertical, devices.ScaleX, devices.ScaleY,
                                      devices.PointerWhere));
    }
    // A report that could not be written is a failure nobody would see.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tactimo: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return failed ? 1 : 0;
}

}  // namespace terminal
