// The watcher (see watch.h).
//
// What it keeps is what the control files last gave that a device takes:
// the repeat (delay and interval) and the ratios. A kind whose file is
// missing, refused or doubled changes nothing, so the last setting in force
// stays for the devices that come later; each such state is said once on
// standard error, and each new setting once on standard output, in
// --apply's own lines.
//
// Signals: SIGTERM, SIGINT and SIGHUP (those not ignored when it started)
// are held back except inside the waits (the main ppoll, the errands', the
// connection's), whose handlers only note them; the main loop then dies of
// the one that came.
//
// Map: signals - the lock - what is kept (the targets) - lines said once -
// reading the folder again - the loop.
#include "platform/terminal/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/host/apply.h"
#include "platform/host/frontend.h"
#include "platform/pc/mickeys.h"
#include "platform/pc/typematic.h"
#include "platform/terminal/desktop.h"
#include "platform/terminal/errand.h"
#include "platform/terminal/keyrepeat.h"
#include "platform/terminal/pointer.h"
#include "platform/terminal/runtime.h"
#include "platform/terminal/tty.h"
#include "platform/terminal/xserver.h"
#include "platform/terminal/xwire.h"

namespace terminal {

// ---- Signals.
namespace {

volatile std::sig_atomic_t Ending = 0;
void OnEnding(int signal) { Ending = signal; }
bool EndingPending() { return Ending != 0; }

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Catches the ending signals and holds them back; `open` is the mask the
// waits let them in with. One the watcher was started with ignored stays
// ignored: nohup's SIGHUP, a shell's SIGINT for a command run with &.
void CatchEndingSignals(sigset_t& open) {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : EndingSignals) {
        struct sigaction found;
        if (sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnEnding;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        sigaddset(&held, signal);
    }
    sigprocmask(SIG_BLOCK, &held, &open);
    for (int signal : EndingSignals)
        if (sigismember(&held, signal)) sigdelset(&open, signal);
    // A log reader that went away is no reason to stop keeping the settings.
    std::signal(SIGPIPE, SIG_IGN);
    LetSignalsIn(&open, EndingPending);
}

}  // namespace

// ---- The lock.
namespace {

// ":1", "unix:1" and ":1.0" are one server.
std::string ServerOf(const std::string& display) {
    std::string server = display;
    if (server.compare(0, 5, "unix:") == 0) server.erase(0, 4);
    size_t colon = server.rfind(':'), dot = server.find('.', colon == std::string::npos ? 0 : colon);
    if (dot != std::string::npos) server.erase(dot);
    return server;
}

// FNV-1a, for a file name that stands for a display and a folder.
std::string Hash(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// A folder that is this user's alone (owned, no access for anyone else, not
// a symbolic link), open; -1 when it is not.
int OwnFolder(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// $XDG_RUNTIME_DIR where it is the user's own (as the base-directory rules
// have it), else /tmp/tactimo-UID, made for the purpose.
int LockFolder(std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        int fd = OwnFolder(runtime);
        if (fd >= 0) return fd;
    }
    std::string fallback = "/tmp/tactimo-" + std::to_string(getuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + fallback + ": " + std::strerror(errno);
        return -1;
    }
    int fd = OwnFolder(fallback);
    if (fd < 0) error = fallback + " is not a folder of this user's alone";
    return fd;
}

}  // namespace

WatchLock::~WatchLock() {
    if (fd_ >= 0) close(fd_);
}

WatchLock::Taken WatchLock::Take(const std::string& display, const std::string& folder, pid_t& holder,
                                 std::string& error) {
    holder = 0;
    int dir = LockFolder(error);
    if (dir < 0) return Taken::Failed;
    std::string key = ServerOf(display) + "\n" + folder;
    std::string name = "tactimo-watch-" + Hash(key) + ".lock";
    int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    int opened = errno;
    close(dir);
    if (fd < 0) {
        error = "cannot open the lock file " + name + ": " + std::strerror(opened);
        return Taken::Failed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        close(fd);
        error = "the lock file " + name + " is not this user's";
        return Taken::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int locked = errno;
        if (locked == EWOULDBLOCK) {
            char text[32] = "";
            ssize_t count = pread(fd, text, sizeof text - 1, 0);
            if (count > 0) text[count] = '\0';
            holder = pid_t(std::atol(text));
            close(fd);
            return Taken::Held;
        }
        close(fd);
        error = "cannot lock " + name + ": " + std::strerror(locked);
        return Taken::Failed;
    }
    // The holder's process id first, then for people what it watches.
    std::string text = std::to_string(getpid()) + "\n" + key + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size())) {
        // The lock holds without the note; a second watcher names no process.
    }
    fd_ = fd;
    return Taken::Yes;
}

// ---- What is kept, and the targets --apply's run sends the settings to.
namespace {

struct Kept {
    bool Repeat = false;
    unsigned Delay = 0, Interval = 0;
    bool Ratios = false;
    uint16_t Horizontal = 0, Vertical = 0;
};

// The repeat on every keyboard of the server, noted as kept.
class KeptRepeat : public host::KeyRepeatTarget {
public:
    KeptRepeat(XWire& wire, const XlibCalls* x, std::string display, Kept& kept, bool set)
        : wire_(wire), x_(x), display_(std::move(display)), kept_(kept), set_(set) {}
    std::string Where() const override { return XServerName(display_); }
    bool Apply(uint8_t delayCode, uint8_t rateCode) override {
        pc::TypematicTiming timing;
        if (!pc::TypematicToTiming(delayCode, rateCode, timing)) return false;
        kept_.Repeat = true;
        kept_.Delay = timing.DelayMillis;
        kept_.Interval = timing.IntervalMillis;
        if (!set_) return true;
        std::vector<XDevice> devices;
        if (wire_.List(devices) != XWire::Answer::Yes) return false;
        std::vector<int> keyboards;
        for (const XDevice& device : devices)
            if (device.Keyboard() && device.Enabled) keyboards.push_back(device.Id);
        return WriteXkbRepeat(*x_, display_, keyboards, kept_.Delay, kept_.Interval);
    }
    std::string DesktopRate(uint8_t) const override { return ""; }
    std::string ClosingLine() const override { return ""; }

private:
    XWire& wire_;
    const XlibCalls* x_;
    std::string display_;
    Kept& kept_;
    bool set_;   // false: only noted, as when reading again to know what was said
};

// The ratios on every relative pointer of the server, noted as kept.
class KeptPointer : public host::PointerTarget {
public:
    KeptPointer(PointerSpeed& pointer, Kept& kept, bool set) : pointer_(pointer), kept_(kept), set_(set) {}
    std::string Where() const override { return pointer_.Where(); }
    bool Apply(uint16_t horizontal, uint16_t vertical) override {
        pc::PointerScale scale;
        if (!pc::MickeysToPointerScale(horizontal, vertical, scale)) return false;
        kept_.Ratios = true;
        kept_.Horizontal = horizontal;
        kept_.Vertical = vertical;
        return !set_ || pointer_.Apply(horizontal, vertical);
    }
    std::string DesktopKeeps() const override { return ""; }

private:
    PointerSpeed& pointer_;
    Kept& kept_;
    bool set_;
};

// The repeat left to the desktop: nothing is set or kept.
class DesktopsRepeat : public host::KeyRepeatTarget {
public:
    std::string Where() const override { return "the desktop"; }
    bool Apply(uint8_t, uint8_t) override { return true; }
    std::string DesktopRate(uint8_t) const override { return ""; }
    std::string ClosingLine() const override { return ""; }
};

// ---- Lines said once: each slot says its line when it differs from the
// one it said last.
enum Slot { KeyboardSlot, MouseSlot, FolderSlot, SlotCount };

struct Said {
    std::string Lines[SlotCount];
    bool Quiet = false;   // note them without a word

    void Say(Slot slot, bool failure, const std::string& line) {
        if (Lines[slot] == line) return;
        Lines[slot] = line;
        if (Quiet || line.empty()) return;
        std::FILE* stream = failure ? stderr : stdout;
        host::WriteText(stream, line + "\n");
        std::fflush(stream);
    }
};

void SayOut(const std::string& line) {
    host::WriteText(stdout, line + "\n");
    std::fflush(stdout);
}

struct Watcher {
    std::string Display, Folder;
    XWire* Wire;
    const XlibCalls* Xlib;
    PointerSpeed* Pointer;
    bool DesktopKeeps = false;
    Kept Now;
    Said Lines;

    // The folder's control files read again, start-up's way. Where `set`,
    // the settings found go to every device; otherwise they are only noted
    // (with the lines, quietly), as after --apply's own run.
    void ReadAgain(bool set) {
        Lines.Quiet = !set;
        std::string error;
        std::unique_ptr<model::Disk> disk = host::OpenCurrentFolder(error);
        if (!disk) {
            Lines.Say(FolderSlot, true, "tactimo: cannot read " + Folder + ": " + error);
            return;
        }
        Kept found = Now;
        KeptRepeat repeat(*Wire, Xlib, Display, found, set);
        DesktopsRepeat desktop;
        KeptPointer pointer(*Pointer, found, set);
        host::ApplyOutcome outcome;
        std::string printed;
        int code;
        try {
            code = host::ReadControlFiles(*disk, DesktopKeeps ? static_cast<host::KeyRepeatTarget&>(desktop) : repeat,
                                          pointer, outcome, printed);
        } catch (const std::exception& e) {
            Lines.Say(FolderSlot, true, std::string("tactimo: internal error: ") + e.what());
            return;
        }
        if (Ending) return;   // cut short: the loop ends the program
        if (code != 0) {
            // The refusal of two files of a kind: nothing changes.
            while (!printed.empty() && printed.back() == '\n') printed.pop_back();
            Lines.Say(FolderSlot, true, printed);
            return;
        }
        Lines.Say(FolderSlot, false, "");
        Now = found;
        // --apply's lines; a kind without a file changes nothing, which is
        // said on standard error here.
        std::vector<host::ReportLine> report = host::Report(outcome);
        if (!DesktopKeeps)
            Lines.Say(KeyboardSlot, report[0].Failure || outcome.KeyboardFile.empty(), report[0].Text);
        Lines.Say(MouseSlot, report[1].Failure || outcome.MouseFile.empty(), report[1].Text);
        Unanswered();
    }

    // The kept settings on the devices that appeared.
    void Appeared(const std::vector<XDevice>& devices) {
        std::vector<int> keyboards, pointers;
        for (const XDevice& device : devices) {
            std::vector<int>& kind = device.Keyboard() ? keyboards : pointers;
            if ((device.Keyboard() || device.SlavePointer()) &&
                std::find(kind.begin(), kind.end(), device.Id) == kind.end())
                kind.push_back(device.Id);
        }
        if (Now.Repeat && !DesktopKeeps && !keyboards.empty())
            WriteXkbRepeat(*Xlib, Display, keyboards, Now.Delay, Now.Interval);
        if (Now.Ratios && !pointers.empty()) Pointer->ApplyTo(pointers, Now.Horizontal, Now.Vertical);
        Unanswered();
    }

    // A server that did not answer one change is said once and asked again
    // at the next: the watcher outlives a pause (a debugger, a suspend).
    void Unanswered() {
        std::vector<std::string> silent = Silent();
        for (const std::string& who : silent) {
            host::WriteText(stderr, host::NoAnswerLine(who) + "\n");
            Forgive(who);
        }
    }
};

// A control file's name, as start-up's patterns take it (any case).
bool ControlFileName(const char* name) {
    size_t length = std::strlen(name);
    if (length < 5) return false;
    const char* extension = name + length - 4;
    return strcasecmp(extension, ".KBS") == 0 || strcasecmp(extension, ".MSS") == 0;
}

// Reads the folder's events; true when one touched a control file's name
// (or the folder itself).
bool FolderChanged(int fd) {
    bool changed = false;
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) return changed;
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            if (event->len == 0 || ControlFileName(event->name)) changed = true;
            at += ssize_t(sizeof(struct inotify_event) + event->len);
        }
    }
}

std::string DesktopName() {
    return DesktopNamed(std::getenv("XDG_CURRENT_DESKTOP")) == Desktop::Gnome ? "GNOME" : "KDE Plasma";
}

}  // namespace

// ---- The loop.
int Watch(const std::string& folder) {
    sigset_t open;
    CatchEndingSignals(open);
    auto endIfAsked = [] {
        if (Ending) Tty::DieOf(Ending);
    };
    if (OnWayland()) {
        int code = host::ApplyControlFiles(folder);
        endIfAsked();
        SayOut("nothing to watch on Wayland: the desktop keeps the repeat and the pointer for every device");
        return code;
    }
    const char* named = std::getenv("DISPLAY");
    if (!named || !*named) {
        std::fprintf(stderr, "tactimo: --watch keeps an X server's devices, and DISPLAY names none\n");
        return 1;
    }
    const std::string display = named, server = XServerName(display);

    char real[PATH_MAX];
    if (!realpath(".", real)) {
        std::fprintf(stderr, "tactimo: cannot read %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    WatchLock lock;
    pid_t holder = 0;
    std::string error;
    switch (lock.Take(display, real, holder, error)) {
    case WatchLock::Taken::Yes: break;
    case WatchLock::Taken::Held:
        std::fprintf(stderr, "tactimo: a watcher for %s and %s is already running%s\n", server.c_str(),
                     folder.c_str(), holder > 0 ? (" (process " + std::to_string(holder) + ")").c_str() : "");
        return 1;
    case WatchLock::Taken::Failed:
        std::fprintf(stderr, "tactimo: %s\n", error.c_str());
        return 1;
    }

    XWire wire(&open, EndingPending);
    switch (wire.Open(display)) {
    case XWire::Answer::Yes: break;
    case XWire::Answer::Interrupted: endIfAsked(); return 1;
    case XWire::Answer::Silent: std::fprintf(stderr, "%s\n", host::NoAnswerLine(server).c_str()); return 1;
    case XWire::Answer::NoXInput2:
        std::fprintf(stderr, "tactimo: %s has no XInput 2, which --watch needs\n", server.c_str());
        return 1;
    default:
        std::fprintf(stderr, "tactimo: %s cannot be reached (DISPLAY)\n", server.c_str());
        return 1;
    }
    const XlibCalls* xlib = LoadXlib();
    const XiCalls* xi = LoadXi();
    if (!xlib || !xi) {
        std::fprintf(stderr, "tactimo: --watch needs libX11 and libXi\n");
        return 1;
    }
    int folderEvents = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (folderEvents < 0 || inotify_add_watch(folderEvents, ".", IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                                                     IN_ONLYDIR) < 0) {
        std::fprintf(stderr, "tactimo: cannot watch %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }

    // As --apply decides where the repeat goes: where the desktop keeps it,
    // --apply's own places (the desktop's settings first); else every
    // keyboard of the server.
    std::unique_ptr<KeyRepeat> session = std::make_unique<KeyRepeat>();
    PointerSpeed pointer = PointerSpeed::ForXServer(xi, display);
    endIfAsked();
    Watcher watcher{display, folder, &wire, xlib, &pointer, session->DesktopKeeps(), {}, {}};
    KeptRepeat repeat(wire, xlib, display, watcher.Now, true);
    KeptPointer kept(pointer, watcher.Now, true);
    int code = host::ApplyControlFiles(folder, watcher.DesktopKeeps ? static_cast<host::KeyRepeatTarget*>(session.get())
                                                                    : &repeat,
                                       &kept);
    endIfAsked();
    if (code == 70) return code;
    for (const std::string& who : Silent()) Forgive(who);
    watcher.ReadAgain(false);
    if (watcher.DesktopKeeps)
        SayOut("watching " + server + " for new pointers and " + folder + " for changes; " + DesktopName() +
               " keeps the key repeat itself");
    else
        SayOut("watching " + server + " for new keyboards and pointers and " + folder + " for changes");

    std::vector<XDevice> appeared;
    for (;;) {
        endIfAsked();
        if (wire.Take(appeared) == XWire::Answer::Gone) {
            SayOut(server + " went away; the watcher ends");
            return 0;
        }
        if (!appeared.empty()) {
            watcher.Appeared(appeared);
            continue;   // more may have come meanwhile
        }
        struct pollfd waits[2] = {{wire.Descriptor(), POLLIN, 0}, {folderEvents, POLLIN, 0}};
        if (ppoll(waits, 2, nullptr, &open) <= 0) continue;
        if (waits[1].revents != 0 && FolderChanged(folderEvents)) watcher.ReadAgain(true);
    }
}

}  // namespace terminal
