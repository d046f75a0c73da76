// tactimo --apply: the control files' settings put on the real keyboard and
// pointer without the screens, for a login script, an autostart entry or
// cron. The program's own second entry (ApplyEntry: the control-file part of
// start-up) runs on a model PC whose disk is the current directory and which
// has no screen and no keys; its devices send what reaches the keyboard and
// the mouse driver to the same real targets as the full-screen program's
// devices. Then one line per device says what was applied, in real units,
// and where. No control file is changed and no terminal is needed.
//
// Map: the run - the outcome and its report - the report's lines (all their
// wording and units are here).
#ifndef TACTIMO_HOST_APPLY_H
#define TACTIMO_HOST_APPLY_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/model/disk.h"

namespace host {

// Runs --apply in the current directory and returns the exit code: 0 when
// every setting found was applied or had nowhere to go (also when there was
// none), 1 for the refusal of more than one control file of a kind (the
// program's own exit code; nothing is applied then), when a setting found
// could not be applied, when another program could not be reached or did not
// answer (Unanswered, frontend.h) and when the report could not be written (a
// line on standard error for each). `folder` names the current directory in
// a message that it cannot be read (FolderName, options.h).
int ApplyControlFiles(const std::string& folder);

class KeyRepeatTarget;
class PointerTarget;
// The same with the settings sent to `repeat` and `pointer` instead of the
// session's places (null: the session's, as above); the watcher's own
// (tactimo --apply --watch).
int ApplyControlFiles(const std::string& folder, KeyRepeatTarget* repeat, PointerTarget* pointer);

// What a run came to, all of it learnt from the model: the file names from
// what its DOS's searches returned, the rest from the devices' hooks.
struct ApplyOutcome {
    std::string KeyboardFile, MouseFile;   // the control file start-up read; "": none was found
    bool KeyboardReached = false;          // INT 16h AX=0305h came
    uint8_t DelayCode = 0, RateCode = 0;   // its BH and BL
    std::string KeyboardWhere;             // KeyRepeatTarget::Where(); "": nowhere
    bool KeyboardTaken = false;            // every place there took the setting
    std::string DesktopRate;               // KeyRepeatTarget::DesktopRate(); "": the table's rate
    bool MouseReached = false;             // INT 33h function 0Fh came
    uint16_t Horizontal = 0, Vertical = 0; // its CX and DX
    std::string PointerWhere;              // PointerTarget::Where(); "": nowhere
    bool PointerTaken = false;             // the pointer there took the ratios
    std::string PointerKept;               // PointerTarget::DesktopKeeps(); "": not kept
    std::vector<std::string> Unanswered;   // Unanswered()'s failure lines, in order
    std::string Late;                      // FinishChanges(); "": every setting was made
};
struct ReportLine {
    bool Failure;        // standard error, and exit code 1
    std::string Text;
};
// The report of an outcome: one line per device, in the order keyboard, mouse,
// then the failure lines of the places that could not be reached or did not
// answer, and one for settings not made in time.
std::vector<ReportLine> Report(const ApplyOutcome& outcome);

// The control-file part of start-up on a model PC whose disk is `disk`, the
// settings found given to `repeat` and `pointer`: what came of it (Unanswered
// and Late left empty), what the program printed (the refusal of more than one
// control file of a kind) in `printed`, and its exit code. Exceptions from
// the model pass through.
int ReadControlFiles(model::Disk& disk, KeyRepeatTarget& repeat, PointerTarget& pointer, ApplyOutcome& outcome,
                     std::string& printed);

// ---- The lines, without their line ends.
// "keyboard: delay 250 ms, 30.0 repeats/s: X server :0", from the BIOS codes
// that reached the keyboard; with what the desktop repeats at where that is
// not the table's rate, "keyboard: delay 500 ms, 5.5 repeats/s; GNOME on
// Wayland repeats 5 a second: GNOME settings".
std::string KeyboardAppliedLine(uint8_t delayCode, uint8_t rateCode, const std::string& where,
                                const std::string& desktopRate = "");
// "mouse: horizontal 8, vertical 16: pointer scale 1.00 × 1.00: X server :0"
std::string MouseAppliedLine(int horizontal, int vertical, double scaleX, double scaleY, const std::string& where);
// "X server :0 does not answer"
std::string NoAnswerLine(const std::string& who);
// "X server :999 cannot be reached (DISPLAY)": nothing there took the
// connection; `variable` is where the name came from.
std::string UnreachableLine(const std::string& who, const std::string& variable);
// "keyboard: D1R10.KBS: nothing in this session can take it"
std::string NowhereLine(const std::string& device, const std::string& fileName);
// "keyboard: no *.KBS control file found; nothing changed"
std::string NoneFoundLine(const std::string& device, const std::string& pattern);
// A keyboard control file whose values the keyboard does not take (a delay
// above 3, a speed level outside 2 to 30): start-up reads them without a
// range test, no typematic call comes and the keyboard keeps its repeat.
std::string KeyboardRefusedLine(const std::string& fileName);
// A keyboard setting that some place named by `where` did not take.
std::string KeyboardNotTakenLine(const std::string& fileName, uint8_t delayCode, uint8_t rateCode,
                                 const std::string& where);
// A mouse control file whose ratios the program gives no real pointer
// (outside 0 to 255, possible only in a hand-made name such as
// H-01V300.MSS): the pointer keeps its speed, wherever it is.
std::string MouseRefusedLine(const std::string& fileName);
// A mouse control file whose ratios the pointer named by `where` did not
// take.
std::string MouseNotTakenLine(const std::string& fileName, int horizontal, int vertical, const std::string& where);

}  // namespace host

#endif
