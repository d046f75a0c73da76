// The real keyboard's repeat, set from the program's typematic codes, in
// every place of the program's session that keeps it: the desktop's own
// settings where GNOME or KDE Plasma owns the repeat (desktop.h), the X
// server's core keyboard (through XKB), or the Linux console (through its
// keyboard-repeat ioctl). Where the session has none of them, or may not
// change them, nothing outside the program changes.
//
// Where the setting goes is decided once, when the object is made, and told
// by Where(): the README's table of sessions, the closing line and the tests
// all read that one answer.
//
// libX11 is loaded at run time, so the program starts and runs on machines
// without it and needs no X headers to build.
#ifndef TACTIMO_TERMINAL_KEYREPEAT_H
#define TACTIMO_TERMINAL_KEYREPEAT_H

#include <cstdint>
#include <memory>
#include <string>

#include "platform/terminal/desktop.h"

namespace terminal {

struct XlibCalls;   // the few Xlib functions this needs, found at run time

class KeyRepeat {
public:
    // Looks once at the session the program runs in:
    // - the controlling terminal a virtual console: the console, when the
    //   kernel lets this process set its repeat, else nothing;
    // - otherwise the desktop XDG_CURRENT_DESKTOP names, GNOME or KDE, when
    //   its settings can be written;
    // - and the X server DISPLAY names, when libX11 loads and the server
    //   answers; but not on a Wayland session whose desktop settings were
    //   found, where the compositor hands its own repeat to XWayland.
    KeyRepeat();
    // Only the X server `display`, loading Xlib from `library`.
    static KeyRepeat ForDisplay(const std::string& display, const char* library = "libX11.so.6");

    KeyRepeat(KeyRepeat&& other) noexcept;
    KeyRepeat& operator=(KeyRepeat&&) = delete;
    KeyRepeat(const KeyRepeat&) = delete;
    ~KeyRepeat();

    // Where the setting goes, for people: "GNOME settings and X server :0",
    // "KDE settings", "X server :1", "Linux console", ...; empty when nothing
    // in this session can take it.
    std::string Where() const;

    // Sets the repeat delay and interval that the BIOS codes stand for, in
    // every place Where() names. Codes out of range do nothing. Failures are
    // silent here (the program's screen is not the place for them); the
    // result says whether every place took the setting (true with no place
    // at all), false for codes out of range.
    bool Apply(uint8_t delayCode, uint8_t rateCode);

    // The line the program prints after its own closing lines, once the run
    // has set the repeat at least once ("Key repeat: X server :0"); empty
    // when it never did.
    std::string ClosingLine() const;

private:
    struct Nowhere {};
    explicit KeyRepeat(Nowhere) {}   // no place yet; the makers below add them
    static KeyRepeat FromEnvironment();
    const XlibCalls* X_ = nullptr;   // the X server's keyboard: the loaded library (never unloaded)
    std::string Display_;            // that server, as DISPLAY named it at start-up
    int ConsoleFd_ = -1;             // the virtual console, open for the ioctl
    std::unique_ptr<GnomeRepeat> Gnome_;   // GNOME's keyboard settings
    std::unique_ptr<KdeRepeat> Kde_;       // Plasma's kcminputrc
    bool Applied_ = false;           // a setting in range has been applied
    bool Refused_ = false;           // some place refused the last one
};

// The X server's core keyboard repeat over a connection of its own, so a
// setting can be checked from outside the program and put back afterwards.
// False when libX11 or the server cannot be reached or the server refuses.
bool ReadX11Repeat(const std::string& display, unsigned& delayMillis, unsigned& intervalMillis);
bool WriteX11Repeat(const std::string& display, unsigned delayMillis, unsigned intervalMillis);

}  // namespace terminal

#endif
