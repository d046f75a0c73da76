// Setting the real keyboard's repeat from the BIOS typematic codes (see
// keyrepeat.h).
//
// Desktop: GNOME and KDE Plasma keep the repeat in their own settings and put
// it back over the X server's whenever a keyboard appears or their settings
// are touched, so there the desktop's setting is written first and the X
// server (on X11) is set as well, so the change is felt at once. On X11 they
// hand the period on to the X server, so they get it to the millisecond. On
// Wayland the compositor announces trunc(1000 / repeat-interval) a second
// (mutter) or RepeatRate rounded up (KWin): an interval of floor(1000 / n)
// ms and a RepeatRate of n make both announce the whole rate n.
//
// X11: each change opens a short connection of its own in an errand
// (xserver.h), sends the XKB auto-repeat request for the core keyboard,
// waits for the server to take it and closes again; an error from the
// server fails the change, and so does a server that does not answer.
//
// Console: the kernel's KDKBDREP on the virtual console. It needs
// CAP_SYS_TTY_CONFIG; asking with zero values changes nothing and tells at
// start-up whether the process has it.
#include "platform/terminal/keyrepeat.h"

#include "platform/pc/typematic.h"
#include "platform/terminal/runtime.h"
#include "platform/terminal/xserver.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace terminal {

constexpr unsigned XkbUseCoreKbd = 0x0100;

struct XlibCalls {
    XConnectionCalls Connection;
    int (*SetAutoRepeatRate)(XConnection*, unsigned device, unsigned delay, unsigned interval);
    int (*GetAutoRepeatRate)(XConnection*, unsigned device, unsigned* delay, unsigned* interval);
};

namespace {

// The library's calls, or nullptr when it or one of them is missing.
const XlibCalls* FindXlib() {
    static XlibCalls x;
    Libraries libraries{"libX11.so.6"};
    FindConnectionCalls(libraries, 0, x.Connection);
    libraries.Find(0, "XkbSetAutoRepeatRate", x.SetAutoRepeatRate);
    libraries.Find(0, "XkbGetAutoRepeatRate", x.GetAutoRepeatRate);
    return libraries.Keep() ? &x : nullptr;
}

}  // namespace

const XlibCalls* LoadXlib() {
    static const XlibCalls* loaded = FindXlib();
    return loaded;
}

namespace {

XAnswer ReadRepeat(const XlibCalls& x, const std::string& xServer, unsigned& delayMillis, unsigned& intervalMillis,
                   unsigned device = XkbUseCoreKbd) {
    std::string reply;
    XAnswer answer = WithXServer(x.Connection, xServer, [&](XConnection* connection, Errand& errand) {
        unsigned d = 0, i = 0;
        bool ok = x.GetAutoRepeatRate(connection, device, &d, &i) != 0;
        x.Connection.Sync(connection, 0);
        if (!ok || XProtocolError) return false;
        errand.Reply(std::to_string(d) + " " + std::to_string(i));
        return true;
    }, &reply);
    unsigned d, i;
    if (answer == XAnswer::Yes && std::sscanf(reply.c_str(), "%u %u", &d, &i) == 2) delayMillis = d, intervalMillis = i;
    else if (answer == XAnswer::Yes) answer = XAnswer::No;
    return answer;
}

}  // namespace

bool ReadXkbRepeat(const XlibCalls& x, const std::string& xServer, unsigned& delayMillis, unsigned& intervalMillis) {
    return ReadRepeat(x, xServer, delayMillis, intervalMillis) == XAnswer::Yes;
}

bool WriteXkbRepeat(const XlibCalls& x, const std::string& xServer, unsigned delayMillis, unsigned intervalMillis) {
    return WithXServer(x.Connection, xServer, [&](XConnection* connection, Errand&) {
        bool ok = x.SetAutoRepeatRate(connection, XkbUseCoreKbd, delayMillis, intervalMillis) != 0;
        x.Connection.Sync(connection, 0);
        return ok && !XProtocolError;
    }) == XAnswer::Yes;
}

bool ReadXkbRepeat(const XlibCalls& x, const std::string& xServer, unsigned device, unsigned& delayMillis,
                   unsigned& intervalMillis) {
    return ReadRepeat(x, xServer, delayMillis, intervalMillis, device) == XAnswer::Yes;
}

bool WriteXkbRepeat(const XlibCalls& x, const std::string& xServer, const std::vector<int>& devices,
                    unsigned delayMillis, unsigned intervalMillis) {
    if (devices.empty()) return true;
    return WithXServer(x.Connection, xServer, [&](XConnection* connection, Errand&) {
        // A device gone meanwhile fails alone; the others still change.
        bool all = true;
        for (int device : devices) {
            XProtocolError = false;
            bool ok = x.SetAutoRepeatRate(connection, unsigned(device), delayMillis, intervalMillis) != 0;
            x.Connection.Sync(connection, 0);
            if (!ok || XProtocolError) all = false;
        }
        return all;
    }) == XAnswer::Yes;
}

KeyRepeat::KeyRepeat() : KeyRepeat(FromEnvironment()) {}

KeyRepeat KeyRepeat::FromEnvironment() {
    KeyRepeat repeat{Nowhere{}};
    int fd = OpenVirtualConsole();
    if (fd >= 0) {
        // Keys come from the console here, so an X server or a desktop
        // elsewhere is not the keyboard the user is typing on. Zero values
        // change nothing.
        kbd_repeat unchanged{0, 0};
        if (ioctl(fd, KDKBDREP, &unchanged) == 0) repeat.consoleFd_ = fd;
        else close(fd);
        return repeat;
    }
    Desktop desktop = DesktopNamed(std::getenv("XDG_CURRENT_DESKTOP"));
    if (desktop == Desktop::Gnome) repeat.gnome_ = GnomeRepeat::Open();
    if (desktop == Desktop::Kde) repeat.kde_ = KdeRepeat::Open();
    if ((repeat.gnome_ || repeat.kde_) && OnWayland()) {
        repeat.wayland_ = true;
        return repeat;
    }
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        KeyRepeat x = ForXServer(LoadXlib(), display);
        repeat.x_ = x.x_;
        repeat.xServer_ = x.xServer_;
    }
    return repeat;
}

KeyRepeat KeyRepeat::ForXServer(const XlibCalls* x, const std::string& xServer) {
    KeyRepeat repeat{Nowhere{}};
    unsigned delay, interval;
    // A server that does not answer is still the session's: its changes
    // fail, and the report names it.
    XAnswer answer = x ? ReadRepeat(*x, xServer, delay, interval) : XAnswer::Unreachable;
    if (answer == XAnswer::Yes || answer == XAnswer::Silent) {
        repeat.x_ = x;
        repeat.xServer_ = xServer;
    }
    return repeat;
}

KeyRepeat::KeyRepeat(KeyRepeat&& other) noexcept
    : x_(other.x_), xServer_(std::move(other.xServer_)), consoleFd_(other.consoleFd_),
      gnome_(std::move(other.gnome_)), kde_(std::move(other.kde_)), wayland_(other.wayland_),
      rateCode_(other.rateCode_), applied_(other.applied_), refused_(other.refused_) {
    other.x_ = nullptr;
    other.consoleFd_ = -1;
}

KeyRepeat::~KeyRepeat() {
    if (consoleFd_ >= 0) close(consoleFd_);
}

std::string KeyRepeat::Where() const {
    std::string where;
    auto add = [&where](const std::string& place) { where += (where.empty() ? "" : " and ") + place; };
    if (gnome_) add("GNOME settings");
    if (kde_) add("KDE settings");
    if (x_) add("X server " + xServer_);
    if (consoleFd_ >= 0) add("Linux console");
    return where;
}

bool KeyRepeat::Apply(uint8_t delayCode, uint8_t rateCode) {
    pc::TypematicTiming timing;
    if (!pc::TypematicToTiming(delayCode, rateCode, timing)) return false;
    unsigned gnomeInterval = timing.IntervalMillis;
    std::string kdeRate = KdeRepeatRate(pc::TypematicRates[rateCode].PeriodMicros);
    if (wayland_) {
        unsigned whole = pc::TypematicWholeRate(rateCode);
        gnomeInterval = 1000 / whole;
        kdeRate = std::to_string(whole);
    }
    bool ok = true;
    if (gnome_ && !gnome_->Write(timing.DelayMillis, gnomeInterval)) ok = false;
    if (kde_ && !kde_->Write(timing.DelayMillis, kdeRate)) ok = false;
    if (x_ && !WriteXkbRepeat(*x_, xServer_, timing.DelayMillis, timing.IntervalMillis)) ok = false;
    if (consoleFd_ >= 0) {
        kbd_repeat wanted{int(timing.DelayMillis), int(timing.IntervalMillis)};
        if (ioctl(consoleFd_, KDKBDREP, &wanted) != 0) ok = false;
    }
    applied_ = true;
    refused_ = !ok;
    rateCode_ = rateCode;
    return ok;
}

std::string KeyRepeat::DesktopRate(uint8_t rateCode) const {
    if (!wayland_ || rateCode > 31) return "";
    unsigned whole = pc::TypematicWholeRate(rateCode);
    if (pc::TypematicRates[rateCode].CentiPerSecond == whole * 100) return "";
    return std::string(gnome_ ? "GNOME" : "KDE") + " on Wayland repeats " + std::to_string(whole) + " a second";
}

std::string KeyRepeat::ClosingLine() const {
    if (!applied_) return "";
    std::string where = Where();
    if (where.empty()) return "Key repeat: nothing in this session can take it";
    if (refused_) return "Key repeat: " + where + " (the last change was refused)";
    std::string desktopRate = DesktopRate(rateCode_);
    if (desktopRate.empty()) return "Key repeat: " + where;
    return "Key repeat: " + where + " (" + pc::RepeatsPerSecond(rateCode_) + "; " + desktopRate + ")";
}

}  // namespace terminal
