// What a front end gives the host program: the full-screen part's screen,
// keys, mouse and clock, the current folder as the program's disk, and the
// places outside the program that take its keyboard and mouse settings. The
// host program (program.cpp, apply.cpp) uses only this; each front end
// (platform/terminal/ for Linux, platform/windows/ for Windows) defines these
// functions in a file of its own, and the build picks one front end by which
// folder it links.
//
// Map: Interrupted; KeyRepeatTarget, PointerTarget; FullScreen;
// OpenFullScreen, OpenCurrentFolder, SessionKeyRepeat, SessionPointer,
// Unanswered, FinishChanges; WatchControlFiles, WatchUnavailable; EnterDirectory,
// WriteText; FrontEndHelp.
#ifndef TACTIMO_HOST_FRONTEND_H
#define TACTIMO_HOST_FRONTEND_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/model/disk.h"
#include "platform/model/machine.h"

namespace host {

// Something that ends the process arrived (a signal, the terminal or the
// console going away, taken as SIGHUP): the run unwinds to the host program,
// which gives the screen back and ends as the signal would.
struct Interrupted {
    int Signal;
};
// A screen smaller than the PC's pauses the program, and Esc there throws
// LeftTooSmall: the rule and its texts are screensize.h's.

// The real keyboard's repeat in the places of the session that keep it.
class KeyRepeatTarget {
public:
    virtual ~KeyRepeatTarget() = default;
    // Where a setting goes, for people ("X server :0"); empty when nothing in
    // this session can take it.
    virtual std::string Where() const = 0;
    // Sets the repeat the BIOS typematic codes stand for; whether every place
    // took it (true with no place at all), false for codes out of range.
    virtual bool Apply(uint8_t delayCode, uint8_t rateCode) = 0;
    // What the places named repeat at for a rate code where that is not the
    // typematic table's rate ("GNOME on Wayland repeats 5 a second"); empty
    // where they repeat at the table's rate.
    virtual std::string DesktopRate(uint8_t rateCode) const = 0;
    // The line after the program's own closing lines, once a setting has been
    // applied ("Key repeat: X server :0"); empty when none was.
    virtual std::string ClosingLine() const = 0;
};

// The real pointer's speed, set from the mouse driver's mickey ratios.
class PointerTarget {
public:
    virtual ~PointerTarget() = default;
    // As KeyRepeatTarget::Where.
    virtual std::string Where() const = 0;
    // Scales the real pointer for INT 33h function 0Fh's CX and DX; true when
    // a pointer now moves at that scale, false with nothing changed for
    // ratios out of range or a pointer that refused them.
    virtual bool Apply(uint16_t horizontal, uint16_t vertical) = 0;
    // Where the desktop keeps the pointer's speed to itself, so the ratios
    // stay inside the program, why, for --apply's report ("the desktop keeps
    // the pointer's speed on Wayland; the ratios apply on X11"); empty
    // otherwise.
    virtual std::string DesktopKeeps() const = 0;
};

// The full-screen part: the terminal or console as the model's devices.
class FullScreen {
public:
    virtual ~FullScreen() = default;
    // Takes the screen over; the devices exist from here on.
    virtual void Enter() = 0;
    virtual model::Devices& Devices() = 0;
    // A mouse is there for the program's mouse driver.
    virtual bool MouseReporting() const = 0;
    // The last frame of screen memory, once the program has ended.
    virtual void Draw(model::Machine& machine) = 0;
    // The normal screen back, as it was found.
    virtual void Leave() = 0;
    // Where the program's typematic settings went, for the closing line.
    virtual const KeyRepeatTarget& Repeat() const = 0;
    // The line after the key repeat's when the run gave the mouse driver
    // ratios that nothing outside the program takes because the desktop
    // keeps the pointer's speed ("Mouse: the desktop keeps ..."); empty
    // otherwise.
    virtual std::string MouseClosingLine() const = 0;
    // Ends the process as `signal` would have; the screen has been left.
    [[noreturn]] virtual void DieOf(int signal) = 0;
};

// ---- Defined by the front end.
// The screen the full-screen part runs on, found and checked, not yet taken
// over; null with `error` saying why (nothing has been written then).
std::unique_ptr<FullScreen> OpenFullScreen(std::string& error);
// The current folder as the program's disk; null with `error` saying why.
std::unique_ptr<model::Disk> OpenCurrentFolder(std::string& error);
// Where --apply's settings go in this session.
std::unique_ptr<KeyRepeatTarget> SessionKeyRepeat();
std::unique_ptr<PointerTarget> SessionPointer();
// The places outside the program that the run could not reach or waited on
// in vain, each once, as failure lines (UnreachableLine, NoAnswerLine: "X
// server :999 cannot be reached (DISPLAY)", "X server :0 does not answer");
// one that fell silent is given up for the rest of the run.
std::vector<std::string> Unanswered();
// Waits, about 2 s at most, for the settings handed to the places outside
// the program during the run to be made there; the line saying they were
// not by then ("Windows did not take the last change in time"), empty when
// they were (where each setting is made in its step, nothing waits).
std::string FinishChanges();
// tactimo --apply --watch in the current folder (`folder` names it for
// messages): --apply, then the settings kept on every keyboard and pointer
// that appears and at every change of the control files, until the session
// ends; returns the exit code. Offered where WatchUnavailable() is empty;
// otherwise that says why not, for the usage error.
int WatchControlFiles(const std::string& folder);
std::string WatchUnavailable();
// Enters `directory` (as the command line gave it, in UTF-8) for -C; false
// with `error` saying why.
bool EnterDirectory(const std::string& directory, std::string& error);
// Text in UTF-8 for standard output or standard error, as this system's
// console or a file there takes it; false when it could not be written.
bool WriteText(std::FILE* stream, const std::string& text);

// What --help says in this system's own terms, put among the shared lines
// by options.cpp; each part ends in a line end where it ends a line, and no
// line passes 80 columns.
struct HelpWords {
    std::string Screen;    // what the program runs full screen in ("terminal"), also
                           // for the message of a screen too small
    std::string Folder;    // what holds the control files ("directory")
    std::string Leaving;   // the paragraph on leaving and on a screen too small
    std::string Apply;     // --apply's entry in the list of options
    std::string NoScreen;  // exit status 1 for want of a screen, one line ("no usable
                           // terminal (no tty; TERM unset, dumb or unknown)")
    std::string More;      // where the rest is told ("More in tactimo(1).")
};
const HelpWords& FrontEndHelp();

}  // namespace host

#endif
