// tactimo --apply (see apply.h).
//
// Everything the report says is learnt from the model, as a trace of the run
// would show it: what reached the keyboard and the mouse driver from the
// devices' hooks, and which control file start-up read from what the
// model's DOS returned to the program's last search for each pattern (start-
// up has refused more than one of a kind, so that search's name is the file).
#include "platform/host/apply.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>

#include "platform/model/disk.h"
#include "platform/model/machine.h"
#include "platform/model/run.h"
#include "platform/pc/mickeys.h"
#include "platform/pc/typematic.h"
#include "platform/host/frontend.h"
#include "platform/host/options.h"
#include "platform/host/program.h"

namespace host {

// ---- The lines.
namespace {

// "delay 250 ms, 30.0 repeats/s", from the BIOS codes.
std::string KeyboardUnits(uint8_t delayCode, uint8_t rateCode) {
    return "delay " + std::to_string(pc::TypematicDelayMillis[delayCode & 3]) + " ms, " + pc::RepeatsPerSecond(rateCode);
}

// The patterns start-up searches for, as it gives them to DOS.
const char KeyboardPattern[] = "*.KBS", MousePattern[] = "*.MSS";

}  // namespace

std::string KeyboardAppliedLine(uint8_t delayCode, uint8_t rateCode, const std::string& where,
                                const std::string& desktopRate) {
    return "keyboard: " + KeyboardUnits(delayCode, rateCode) + (desktopRate.empty() ? "" : "; " + desktopRate) +
           ": " + where;
}

std::string MouseAppliedLine(int horizontal, int vertical, double scaleX, double scaleY, const std::string& where) {
    char scale[64];
    std::snprintf(scale, sizeof scale, "%.2f \u00D7 %.2f", scaleX, scaleY);
    return "mouse: horizontal " + std::to_string(horizontal) + ", vertical " + std::to_string(vertical) +
           ": pointer scale " + scale + ": " + where;
}

std::string NoAnswerLine(const std::string& who) { return who + " does not answer"; }

std::string UnreachableLine(const std::string& who, const std::string& variable) {
    return who + " cannot be reached (" + variable + ")";
}

std::string NowhereLine(const std::string& device, const std::string& fileName) {
    return device + ": " + fileName + ": nothing in this session can take it";
}

std::string NoneFoundLine(const std::string& device, const std::string& pattern) {
    return device + ": no " + pattern + " control file found; nothing changed";
}

std::string KeyboardRefusedLine(const std::string& fileName) {
    return "keyboard: " + fileName +
           ": not a setting the keyboard takes (delay 0 to 3, speed 2 to 30); nothing changed";
}

std::string KeyboardNotTakenLine(const std::string& fileName, uint8_t delayCode, uint8_t rateCode,
                                 const std::string& where) {
    return "keyboard: " + fileName + ": " + KeyboardUnits(delayCode, rateCode) + ": " + where + " did not take it";
}

std::string MouseRefusedLine(const std::string& fileName) {
    return "mouse: " + fileName + ": not a setting the mouse takes (ratios 0 to 255); nothing changed";
}

std::string MouseNotTakenLine(const std::string& fileName, int horizontal, int vertical, const std::string& where) {
    return "mouse: " + fileName + ": horizontal " + std::to_string(horizontal) + ", vertical " +
           std::to_string(vertical) + ": " + where + " did not take them; nothing changed";
}

// ---- The report.
std::vector<ReportLine> Report(const ApplyOutcome& o) {
    std::vector<ReportLine> lines;
    if (o.KeyboardFile.empty())
        lines.push_back({false, NoneFoundLine("keyboard", KeyboardPattern)});
    else if (!o.KeyboardReached)
        lines.push_back({true, KeyboardRefusedLine(o.KeyboardFile)});
    else if (o.KeyboardWhere.empty())
        lines.push_back({false, NowhereLine("keyboard", o.KeyboardFile)});
    else if (!o.KeyboardTaken)
        lines.push_back({true, KeyboardNotTakenLine(o.KeyboardFile, o.DelayCode, o.RateCode, o.KeyboardWhere)});
    else
        lines.push_back({false, KeyboardAppliedLine(o.DelayCode, o.RateCode, o.KeyboardWhere, o.DesktopRate)});

    // The ratios as the program's settings hold them (16-bit, signed), so
    // H-01V300.MSS reads -1 and 300.
    int horizontal = int16_t(o.Horizontal), vertical = int16_t(o.Vertical);
    pc::PointerScale scale;
    if (o.MouseFile.empty())
        lines.push_back({false, NoneFoundLine("mouse", MousePattern)});
    else if (!o.MouseReached)   // start-up gives the driver whatever the name holds
        throw std::logic_error("a mouse control file was read but no ratios reached the driver");
    // Refused by the program itself before any place is asked, as the
    // keyboard's values out of range are, whatever the session has.
    else if (!pc::MickeysToPointerScale(o.Horizontal, o.Vertical, scale))
        lines.push_back({true, MouseRefusedLine(o.MouseFile)});
    else if (!o.PointerKept.empty())
        lines.push_back({false, "mouse: " + o.PointerKept});
    else if (o.PointerWhere.empty())
        lines.push_back({false, NowhereLine("mouse", o.MouseFile)});
    else if (!o.PointerTaken)
        lines.push_back({true, MouseNotTakenLine(o.MouseFile, horizontal, vertical, o.PointerWhere)});
    else
        lines.push_back({false, MouseAppliedLine(horizontal, vertical, scale.X, scale.Y, o.PointerWhere)});
    for (const std::string& line : o.Unanswered) lines.push_back({true, line});
    if (!o.Late.empty()) lines.push_back({true, o.Late});
    return lines;
}

// ---- The run.
namespace {

// The devices of an --apply run: a clock that stands still, no keys, no
// screen, no speaker; the hooks send what reaches the keyboard and the mouse
// driver to the real targets and note it for the report.
class ApplyDevices : public model::Devices {
public:
    ApplyDevices(KeyRepeatTarget& repeat, PointerTarget& pointer) : Repeat(&repeat), Pointer(&pointer) {}
    uint64_t NowMicros() override { return 0; }
    // The control-file part of start-up never waits for anything.
    void WaitForEvent(model::Machine&, uint64_t) override {
        throw std::logic_error("the control files' start-up waited for input");
    }
    void Typematic(uint8_t delayCode, uint8_t rateCode) override {
        Outcome.KeyboardReached = true;
        Outcome.DelayCode = delayCode;
        Outcome.RateCode = rateCode;
        Outcome.KeyboardTaken = Repeat->Apply(delayCode, rateCode);
        Outcome.DesktopRate = Repeat->DesktopRate(rateCode);
    }
    // The driver receives the ratios whatever they are; the pointer refuses
    // those out of range.
    void MickeyRatio(uint16_t horizontal, uint16_t vertical) override {
        Outcome.MouseReached = true;
        Outcome.Horizontal = horizontal;
        Outcome.Vertical = vertical;
        Outcome.PointerTaken = Pointer->Apply(horizontal, vertical);
    }

    // Where the keyboard's repeat and the ratios go.
    KeyRepeatTarget* Repeat;
    PointerTarget* Pointer;
    ApplyOutcome Outcome;
};

// The name the model's DOS last returned for `pattern`: the file start-up
// read, or "" when its last search found none.
std::string LastFound(const model::Machine& machine, const std::string& pattern) {
    auto found = machine.Dos.SearchResults.find(pattern);
    if (found == machine.Dos.SearchResults.end() || found->second.empty()) return "";
    return found->second.front();
}

// False when the line could not be written.
bool Line(FILE* stream, const std::string& line) { return WriteText(stream, line + "\n"); }

}  // namespace

int ReadControlFiles(model::Disk& disk, KeyRepeatTarget& repeat, PointerTarget& pointer, ApplyOutcome& outcome,
                     std::string& printed) {
    ApplyDevices devices(repeat, pointer);
    model::Machine machine(devices);
    machine.Dos.CurrentDisk = &disk;
    machine.Dos.StdinIsConsole = machine.Dos.StdoutIsConsole = false;
    // The pointer outside the program stands in for the mouse, whatever the
    // terminal (if any) reports: the driver is there, so start-up reads the
    // mouse control file.
    machine.InstallMouseDriver(3);
    int code = model::RunApplyEntry(machine);
    printed = ConsoleText(machine.Dos.Console);
    outcome = devices.Outcome;
    outcome.KeyboardFile = LastFound(machine, KeyboardPattern);
    outcome.MouseFile = LastFound(machine, MousePattern);
    outcome.KeyboardWhere = repeat.Where();
    outcome.PointerWhere = pointer.Where();
    outcome.PointerKept = pointer.DesktopKeeps();
    return code;
}

int ApplyControlFiles(const std::string& folder) { return ApplyControlFiles(folder, nullptr, nullptr); }

int ApplyControlFiles(const std::string& folder, KeyRepeatTarget* repeat, PointerTarget* pointer) {
    std::string error;
    std::unique_ptr<model::Disk> disk = OpenCurrentFolder(error);
    if (!disk) {
        std::fprintf(stderr, "tactimo: cannot read %s: %s\n", folder.c_str(), error.c_str());
        return 1;
    }
    // The keyboard's repeat, as the full-screen program finds it, and the
    // pointer the ratios go to, unless the caller has its own.
    std::unique_ptr<KeyRepeatTarget> sessionRepeat = repeat ? nullptr : SessionKeyRepeat();
    std::unique_ptr<PointerTarget> sessionPointer = pointer ? nullptr : SessionPointer();
    ApplyOutcome outcome;
    std::string printed;
    int code;
    try {
        code = ReadControlFiles(*disk, repeat ? *repeat : *sessionRepeat, pointer ? *pointer : *sessionPointer,
                                outcome, printed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tactimo: internal error: %s\n", e.what());
        return 70;
    }
    // What the program printed: only the refusal ever, a failure.
    WriteText(code == 0 ? stdout : stderr, printed);
    if (code != 0) return code;

    outcome.Unanswered = Unanswered();
    outcome.Late = FinishChanges();
    bool failed = false, written = true;
    try {
        for (const ReportLine& line : Report(outcome)) {
            if (!Line(line.Failure ? stderr : stdout, line.Text) && !line.Failure) written = false;
            failed = failed || line.Failure;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tactimo: internal error: %s\n", e.what());
        return 70;
    }
    // A report that could not be written is a failure nobody would see.
    if (!StandardOutputWritten(written)) return 1;
    return failed ? 1 : 0;
}

}  // namespace host
