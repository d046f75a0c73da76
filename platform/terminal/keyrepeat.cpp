// Setting the real keyboard's repeat from the BIOS typematic codes (see
// keyrepeat.h).
//
// Desktop: GNOME and KDE Plasma keep the repeat in their own settings and put
// it back over the X server's whenever a keyboard appears or their settings
// are touched, so there the desktop's setting is written first and the X
// server (on X11) is set as well, so the change is felt at once.
//
// X11: each change opens a short connection of its own, sends the XKB
// auto-repeat request for the core keyboard, waits for the server to take it
// and closes again. A connection held for the whole run would make Xlib end
// the process if the server went away meanwhile; a short one leaves that
// risk to a few milliseconds per change. Protocol errors are swallowed by a
// handler installed only around these calls, so nothing reaches the screen.
//
// Console: the kernel's KDKBDREP on the virtual console. It needs
// CAP_SYS_TTY_CONFIG; asking with zero values changes nothing and tells at
// start-up whether the process has it.
#include "platform/terminal/keyrepeat.h"

#include "platform/pc/typematic.h"
#include "platform/terminal/runtime.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace terminal {

// Xlib's types, as far as these calls need them: the display and the error
// event are only ever handled by pointer.
struct XDisplay;
struct XErrorEventOpaque;
using XErrorHandlerFn = int (*)(XDisplay*, XErrorEventOpaque*);
constexpr unsigned XkbUseCoreKbd = 0x0100;

struct XlibCalls {
    XDisplay* (*OpenDisplay)(const char*);
    int (*CloseDisplay)(XDisplay*);
    int (*Sync)(XDisplay*, int discard);
    XErrorHandlerFn (*SetErrorHandler)(XErrorHandlerFn);
    int (*SetAutoRepeatRate)(XDisplay*, unsigned device, unsigned delay, unsigned interval);
    int (*GetAutoRepeatRate)(XDisplay*, unsigned device, unsigned* delay, unsigned* interval);
};

namespace {

// The library once per name, or nullptr when it or one of its functions is
// missing. The library stays loaded: Xlib does not expect to be unloaded.
const XlibCalls* LoadXlib(const char* library) {
    static std::map<std::string, XlibCalls> loaded;
    auto found = loaded.find(library);
    if (found != loaded.end()) return &found->second;
    Libraries libraries{library};
    XlibCalls x;
    libraries.Find(0, "XOpenDisplay", x.OpenDisplay);
    libraries.Find(0, "XCloseDisplay", x.CloseDisplay);
    libraries.Find(0, "XSync", x.Sync);
    libraries.Find(0, "XSetErrorHandler", x.SetErrorHandler);
    libraries.Find(0, "XkbSetAutoRepeatRate", x.SetAutoRepeatRate);
    libraries.Find(0, "XkbGetAutoRepeatRate", x.GetAutoRepeatRate);
    if (!libraries.Complete()) return nullptr;
    libraries.Keep();
    return &loaded.emplace(library, x).first->second;
}

bool ProtocolError = false;
int NoteProtocolError(XDisplay*, XErrorEventOpaque*) {
    ProtocolError = true;
    return 0;
}

// Xlib writes to standard error when a server refuses the connection (for
// example "Authorization required"); while the program owns the screen that
// text would land in the middle of it, so the open runs with standard error
// on /dev/null.
XDisplay* OpenQuietly(const XlibCalls& x, const std::string& display) {
    StandardErrorSilenced quiet;
    return x.OpenDisplay(display.c_str());
}

// One short connection: open, run `request`, wait until the server has
// answered everything, close. False when the server cannot be reached, the
// request fails or the server sends an error.
template <typename Request>
bool WithDisplay(const XlibCalls& x, const std::string& display, Request request) {
    XErrorHandlerFn previous = x.SetErrorHandler(NoteProtocolError);
    ProtocolError = false;
    bool ok = false;
    if (XDisplay* d = OpenQuietly(x, display)) {
        ok = request(d);
        x.Sync(d, 0);
        x.CloseDisplay(d);
    }
    x.SetErrorHandler(previous);
    return ok && !ProtocolError;
}

bool Read(const XlibCalls& x, const std::string& display, unsigned& delay, unsigned& interval) {
    unsigned d = 0, i = 0;
    bool ok = WithDisplay(x, display, [&](XDisplay* dpy) {
        return x.GetAutoRepeatRate(dpy, XkbUseCoreKbd, &d, &i) != 0;
    });
    if (ok) delay = d, interval = i;
    return ok;
}

bool Write(const XlibCalls& x, const std::string& display, unsigned delay, unsigned interval) {
    return WithDisplay(x, display, [&](XDisplay* dpy) {
        return x.SetAutoRepeatRate(dpy, XkbUseCoreKbd, delay, interval) != 0;
    });
}

// A Wayland session: the compositor, not an X server, owns the keyboard.
bool OnWayland() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (type && std::strcmp(type, "wayland") == 0) || (wayland && *wayland);
}

}  // namespace

KeyRepeat::KeyRepeat() : KeyRepeat(FromEnvironment()) {}

KeyRepeat KeyRepeat::FromEnvironment() {
    KeyRepeat repeat{Nowhere{}};
    int fd = OpenVirtualConsole();
    if (fd >= 0) {
        // Keys come from the console here, so an X server or a desktop
        // elsewhere is not the keyboard the user is typing on. Zero values
        // change nothing.
        kbd_repeat unchanged{0, 0};
        if (ioctl(fd, KDKBDREP, &unchanged) == 0) repeat.ConsoleFd_ = fd;
        else close(fd);
        return repeat;
    }
    Desktop desktop = DesktopNamed(std::getenv("XDG_CURRENT_DESKTOP"));
    if (desktop == Desktop::Gnome) repeat.Gnome_ = GnomeRepeat::Open();
    if (desktop == Desktop::Kde) repeat.Kde_ = KdeRepeat::Open();
    if ((repeat.Gnome_ || repeat.Kde_) && OnWayland()) return repeat;
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        KeyRepeat x = ForDisplay(display);
        repeat.X_ = x.X_;
        repeat.Display_ = x.Display_;
    }
    return repeat;
}

KeyRepeat KeyRepeat::ForDisplay(const std::string& display, const char* library) {
    KeyRepeat repeat{Nowhere{}};
    const XlibCalls* x = LoadXlib(library);
    unsigned delay, interval;
    if (x && Read(*x, display, delay, interval)) {
        repeat.X_ = x;
        repeat.Display_ = display;
    }
    return repeat;
}

KeyRepeat::KeyRepeat(KeyRepeat&& other) noexcept
    : X_(other.X_), Display_(std::move(other.Display_)), ConsoleFd_(other.ConsoleFd_),
      Gnome_(std::move(other.Gnome_)), Kde_(std::move(other.Kde_)), Applied_(other.Applied_),
      Refused_(other.Refused_) {
    other.X_ = nullptr;
    other.ConsoleFd_ = -1;
}

KeyRepeat::~KeyRepeat() {
    if (ConsoleFd_ >= 0) close(ConsoleFd_);
}

std::string KeyRepeat::Where() const {
    std::string where;
    auto add = [&where](const std::string& place) { where += (where.empty() ? "" : " and ") + place; };
    if (Gnome_) add("GNOME settings");
    if (Kde_) add("KDE settings");
    if (X_) add("X server " + Display_);
    if (ConsoleFd_ >= 0) add("Linux console");
    return where;
}

bool KeyRepeat::Apply(uint8_t delayCode, uint8_t rateCode) {
    pc::TypematicTiming timing;
    if (!pc::TypematicToTiming(delayCode, rateCode, timing)) return false;
    bool ok = true;
    if (Gnome_ && !Gnome_->Write(timing.DelayMillis, timing.IntervalMillis)) ok = false;
    if (Kde_ && !Kde_->Write(timing.DelayMillis, pc::TypematicRates[rateCode].PeriodMicros)) ok = false;
    if (X_ && !Write(*X_, Display_, timing.DelayMillis, timing.IntervalMillis)) ok = false;
    if (ConsoleFd_ >= 0) {
        kbd_repeat wanted{int(timing.DelayMillis), int(timing.IntervalMillis)};
        if (ioctl(ConsoleFd_, KDKBDREP, &wanted) != 0) ok = false;
    }
    Applied_ = true;
    Refused_ = !ok;
    return ok;
}

std::string KeyRepeat::ClosingLine() const {
    if (!Applied_) return "";
    std::string where = Where();
    if (where.empty()) return "Key repeat: nothing in this session can take it";
    return "Key repeat: " + where + (Refused_ ? " (the last change was refused)" : "");
}

bool ReadX11Repeat(const std::string& display, unsigned& delayMillis, unsigned& intervalMillis) {
    const XlibCalls* x = LoadXlib("libX11.so.6");
    return x && Read(*x, display, delayMillis, intervalMillis);
}

bool WriteX11Repeat(const std::string& display, unsigned delayMillis, unsigned intervalMillis) {
    const XlibCalls* x = LoadXlib("libX11.so.6");
    return x && Write(*x, display, delayMillis, intervalMillis);
}

}  // namespace terminal
