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
// A Wayland compositor announces the repeat to its programs as a whole
// number of repeats a second, so on a Wayland session GNOME and Plasma are
// given the values that make theirs repeat at the whole rate nearest the
// table's (DesktopRate() tells when that differs); the X server and the
// console take the period to the millisecond.
//
// libX11 is loaded at run time, so the program starts and runs on machines
// without it and needs no X headers to build.
//
// Map: LoadXlib, ReadXkbRepeat, WriteXkbRepeat (the X server's repeat, on
// the core keyboard or by device);
// KeyRepeat (ForXServer, Where, Apply, DesktopRate,
// ClosingLine).
#ifndef TACTIMO_TERMINAL_KEYREPEAT_H
#define TACTIMO_TERMINAL_KEYREPEAT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/frontend.h"
#include "platform/terminal/desktop.h"

namespace terminal {

struct XlibCalls;   // the few Xlib functions this needs, found at run time

// libX11's calls, loaded once for the run; null when libX11 or one of those
// functions is missing. The library is never unloaded.
const XlibCalls* LoadXlib();
// The X server's core keyboard repeat (XKB), each over a short connection of
// its own. False when the server cannot be reached, refuses or does not
// answer.
bool ReadXkbRepeat(const XlibCalls& x, const std::string& xServer, unsigned& delayMillis, unsigned& intervalMillis);
bool WriteXkbRepeat(const XlibCalls& x, const std::string& xServer, unsigned delayMillis, unsigned intervalMillis);
// The same for one keyboard device, or each of several, by XInput device id:
// X11 keeps the repeat per device, and a keyboard that appears later starts
// with the server's defaults. False when one of them did not take it.
bool ReadXkbRepeat(const XlibCalls& x, const std::string& xServer, unsigned device, unsigned& delayMillis,
                   unsigned& intervalMillis);
bool WriteXkbRepeat(const XlibCalls& x, const std::string& xServer, const std::vector<int>& devices,
                    unsigned delayMillis, unsigned intervalMillis);

class KeyRepeat : public host::KeyRepeatTarget {
public:
    // Looks once at the session the program runs in:
    // - the controlling terminal a virtual console: the console, when the
    //   kernel lets this process set its repeat, else nothing;
    // - otherwise the desktop XDG_CURRENT_DESKTOP names, GNOME or KDE, when
    //   its settings can be written;
    // - and the X server DISPLAY names, when libX11 loads and the server
    //   answers (or accepts the connection and never answers: the place
    //   is kept, and its changes fail); but not on a Wayland session whose desktop settings were
    //   found, where the compositor hands its own repeat to XWayland.
    KeyRepeat();
    // Only the X server `xServer` (as DISPLAY names one), through `x`
    // (LoadXlib(); null: no libX11), whatever the environment says.
    static KeyRepeat ForXServer(const XlibCalls* x, const std::string& xServer);

    KeyRepeat(KeyRepeat&& other) noexcept;
    KeyRepeat& operator=(KeyRepeat&&) = delete;
    KeyRepeat(const KeyRepeat&) = delete;
    ~KeyRepeat() override;

    // Where the setting goes, for people: "GNOME settings and X server :0",
    // "KDE settings", "X server :1", "Linux console", ...; empty when nothing
    // in this session can take it.
    std::string Where() const override;
    // GNOME or Plasma keeps the repeat here and puts its own on every
    // keyboard that appears.
    bool DesktopKeeps() const { return gnome_ || kde_; }

    // Sets the repeat delay and interval that the BIOS codes stand for, in
    // every place Where() names. Codes out of range do nothing. Failures are
    // silent here (the program's screen is not the place for them); the
    // result says whether every place took the setting (true with no place
    // at all), false for codes out of range.
    bool Apply(uint8_t delayCode, uint8_t rateCode) override;

    // What the desktop repeats at for a rate code, where that is not the
    // table's rate: "GNOME on Wayland repeats 5 a second" (rate code 19,
    // 5.5 in the table); empty where the places named repeat at the table's
    // rate.
    std::string DesktopRate(uint8_t rateCode) const override;

    // The line the program prints after its own closing lines, once the run
    // has set the repeat at least once ("Key repeat: X server :0"; "Key
    // repeat: GNOME settings (5.5 repeats/s; GNOME on Wayland repeats 5 a
    // second)" where the desktop does not repeat at the table's rate); empty
    // when it never did.
    std::string ClosingLine() const override;

private:
    struct Nowhere {};
    explicit KeyRepeat(Nowhere) {}   // no place yet; the makers below add them
    static KeyRepeat FromEnvironment();
    const XlibCalls* x_ = nullptr;   // the X server's keyboard: the loaded library
    std::string xServer_;            // that server, as DISPLAY named it at start-up
    int consoleFd_ = -1;             // the virtual console, open for the ioctl
    std::unique_ptr<GnomeRepeat> gnome_;   // GNOME's keyboard settings
    std::unique_ptr<KdeRepeat> kde_;       // Plasma's kcminputrc
    bool wayland_ = false;           // those settings are a Wayland compositor's
    uint8_t rateCode_ = 0;           // the last rate code in range applied
    bool applied_ = false;           // a setting in range has been applied
    bool refused_ = false;           // some place refused the last one
};

}  // namespace terminal

#endif
