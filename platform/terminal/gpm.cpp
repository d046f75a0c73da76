// The console mouse from gpm (see gpm.h).
//
// A gpm client sends the daemon what it wants (a connect request) and then
// reads one event record per event from the connection's socket; libgpm does
// both, and its descriptor joins the terminal's one wait (tty.h). The
// request asks for every kind of event and leaves none to gpm's own
// handling, so gpm neither draws its pointer nor selects text while the
// program has the console.
//
// Every libgpm call runs with standard error on /dev/null (libgpm reports
// its troubles there, which would land on the program's screen), and with
// the signal dispositions and mask put back afterwards as they were: the
// terminal (tty.h) keeps job control and the window size for itself. The
// calls that wait on the daemon (connecting, and the requests written to it)
// run within the bound of every wait on another program (errand.h); a
// daemon that is stopped, with its queue of connections full, is given up.
//
// Map: libgpm's records - loading - quiet calls - ConsoleMouseReports -
// ReadGpmEvents - ConsoleMouse.
#include "platform/terminal/gpm.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/terminal/errand.h"
#include "platform/terminal/runtime.h"

namespace terminal {

namespace {

// ---- libgpm's records, in its layout.
struct GpmConnect {
    unsigned short EventMask;     // the kinds of event sent to this client
    unsigned short DefaultMask;   // the kinds also left to gpm's own handling
    unsigned short MinModifiers, MaxModifiers;   // the modifier keys this client takes events with
    int Pid;                      // filled in by libgpm
    int Console;                  // filled in by libgpm
};
struct GpmEvent {
    unsigned char Buttons, Modifiers;
    unsigned short Console;
    short Dx, Dy;                 // the motion, in the mouse's own units
    short X, Y;                   // the cell, from 1
    int Type;                     // Move, Drag, Down, Up and more bits
    int Clicks;
    int Margin;
    short WheelDx, WheelDy;
};

struct GpmCalls {
    int (*Open)(GpmConnect*, int console);
    int (*Close)();
    int (*GetEvent)(GpmEvent*);
    int* Fd;   // the daemon's socket; -1 without one, -2 in libgpm's xterm mode
};

// Who the report names when the daemon does not answer.
const char GpmName[] = "gpm";

// libgpm's calls, or nullptr when it or one of its symbols is missing.
const GpmCalls* FindGpm() {
    static GpmCalls calls;
    Libraries libraries{"libgpm.so.2"};
    libraries.Find(0, "Gpm_Open", calls.Open);
    libraries.Find(0, "Gpm_Close", calls.Close);
    libraries.Find(0, "Gpm_GetEvent", calls.GetEvent);
    libraries.Find(0, "gpm_fd", calls.Fd);
    return libraries.Keep() ? &calls : nullptr;
}

// libgpm, loaded once for the run.
const GpmCalls* LoadGpm() {
    static const GpmCalls* loaded = FindGpm();
    return loaded;
}

// One libgpm call's surroundings, put back as they were when it goes (see
// the top of the file). A SIGPIPE raised meanwhile (a write to a daemon that
// has gone away) is the call's own and is taken back.
class Quiet {
public:
    Quiet() {
        for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, nullptr, &actions_[signal]);
        sigprocmask(SIG_SETMASK, nullptr, &mask_);
        sigpending(&pending_);
    }
    ~Quiet() {
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction now;
            if (sigaction(signal, nullptr, &now) != 0) continue;
            if (now.sa_handler != actions_[signal].sa_handler || now.sa_flags != actions_[signal].sa_flags)
                sigaction(signal, &actions_[signal], nullptr);
        }
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&pending_, SIGPIPE) != 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            struct timespec now = {0, 0};
            sigtimedwait(&pipe, nullptr, &now);
        }
        sigprocmask(SIG_SETMASK, &mask_, nullptr);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    StandardErrorSilenced silenced_;
    struct sigaction actions_[NSIG];
    sigset_t mask_, pending_;
};

// The program's own terminal is a virtual console. TERM alone says nothing:
// ssh from a console passes TERM=linux on, and a connection there would take
// the mouse of that host's console from whoever sits at it. libgpm speaks
// xterm's mouse protocol on standard output instead of asking the daemon
// when TERM names an xterm; the terminal (tty.h) owns that protocol, so
// there it is not asked at all.
bool OnConsole(const std::string& term) {
    return term.compare(0, 5, "xterm") != 0 && OnVirtualConsole();
}

}  // namespace

void ConsoleMouseReports(int type, int buttons, int x, int y, std::vector<InputEvent>& events) {
    MouseReport report{3, true, false, false, std::clamp(x, 1, 80) - 1, std::clamp(y, 1, 25) - 1};
    // The motion, for every kind: a press or a release elsewhere than the
    // last report moves the pointer there first.
    events.push_back({InputEvent::Mouse, 0, report});
    if (!(type & (gpm::Down | gpm::Up))) return;
    report.Motion = false;
    report.Release = (type & gpm::Up) != 0;
    bool any = false;
    const int numbers[3][2] = {{gpm::Left, 0}, {gpm::Middle, 1}, {gpm::Right, 2}};
    for (const auto& button : numbers) {
        if (!(buttons & button[0])) continue;
        report.Button = button[1];
        events.push_back({InputEvent::Mouse, 0, report});
        any = true;
    }
    // A release that names no button: whatever is held goes up.
    if (report.Release && !any) {
        report.Button = 3;
        events.push_back({InputEvent::Mouse, 0, report});
    }
}

bool ConsoleMouse::Open(const std::string& term) {
    if (fd_ >= 0) return true;
    if (!OnConsole(term)) return false;
    const GpmCalls* gpm = LoadGpm();
    if (!gpm) return false;
    Quiet quiet;
    // Every kind of event, with any modifier keys held, and none left to gpm.
    GpmConnect request{0xFFFF, 0, 0, 0xFFFF, 0, 0};
    int opened = -1;
    if (!WithinBound(GpmName, [&] { opened = gpm->Open(&request, 0); })) {
        // Not answered, or cut short: whatever libgpm has half made goes.
        if ((opened >= 0 || *gpm->Fd >= 0) && !WithinBound(GpmName, [&] { gpm->Close(); }) && *gpm->Fd >= 0) {
            // gpm given up: the connection goes without a farewell.
            close(*gpm->Fd);
            *gpm->Fd = -1;
        }
        return false;
    }
    if (opened < 0) return false;
    if (*gpm->Fd < 0) {
        WithinBound(GpmName, [&] { gpm->Close(); });
        return false;
    }
    fd_ = *gpm->Fd;
    // Not inherited by the programs the desktop settings run.
    fcntl(fd_, F_SETFD, fcntl(fd_, F_GETFD) | FD_CLOEXEC);
    return true;
}

void ConsoleMouse::Close() {
    if (fd_ < 0) return;
    fd_ = -1;
    Quiet quiet;
    const GpmCalls* gpm = LoadGpm();
    if (!WithinBound(GpmName, [gpm] { gpm->Close(); }) && *gpm->Fd >= 0) {
        // gpm did not take the farewell: the connection goes without it.
        close(*gpm->Fd);
        *gpm->Fd = -1;
    }
}

bool ReadGpmEvents(std::vector<InputEvent>& events) {
    const GpmCalls* gpm = LoadGpm();
    if (!gpm || *gpm->Fd < 0) return false;
    // What has queued up, a bounded number at a time.
    for (int count = 0; count < 64; ++count) {
        GpmEvent event;
        std::memset(&event, 0, sizeof event);
        int got;
        {
            Quiet quiet;
            got = gpm->GetEvent(&event);
        }
        if (got <= 0) return false;
        ConsoleMouseReports(event.Type, event.Buttons, event.X, event.Y, events);
        struct pollfd more = {*gpm->Fd, POLLIN, 0};
        if (poll(&more, 1, 0) <= 0 || !(more.revents & POLLIN)) return true;
    }
    return true;
}

void ConsoleMouse::Read(std::vector<InputEvent>& events) {
    if (fd_ < 0) return;
    if (!ReadGpmEvents(events)) Close();   // the daemon has gone away
}

}  // namespace terminal
