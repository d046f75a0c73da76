// The keyboard repeat as the desktop itself keeps it, for the desktops that
// own the repeat and put their own back over anything set beneath them:
// GNOME (its keyboard settings, through GIO's GSettings) and KDE Plasma
// (kcminputrc, through Plasma's own config writer, then Plasma's change signal
// on the session bus). On Wayland these are the only way to the keyboard.
//
// GIO is loaded at run time, so the program starts and runs without it and
// needs no GLib headers to build; Plasma's writer is found on PATH.
//
//   DesktopNamed      which desktop XDG_CURRENT_DESKTOP names
//   GnomeRepeat       org.gnome.desktop.peripherals.keyboard: delay, repeat-interval, repeat
//   KdeRepeat         kcminputrc [Keyboard]: RepeatDelay, RepeatRate, KeyRepeat
//   KdeRepeatRate     a repeat period as Plasma's RepeatRate writes it
#ifndef TACTIMO_TERMINAL_DESKTOP_H
#define TACTIMO_TERMINAL_DESKTOP_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace terminal {

enum class Desktop { Other, Gnome, Kde };

// The desktop named in a colon-separated XDG_CURRENT_DESKTOP list ("GNOME",
// "ubuntu:GNOME", "KDE"), by exact name as desktops register them; the first
// of the two to appear wins. Null, empty or anything else: Other.
Desktop DesktopNamed(const char* current);

struct GioCalls;           // the GIO functions this needs, found at run time
struct GioSettings;        // GSettings, only ever handled by pointer
struct GioBus;             // GDBusConnection, likewise

// GNOME's keyboard repeat settings. Each look at them is an errand
// (errand.h), bounded like every wait on GLib, dconf and the session bus.
class GnomeRepeat {
public:
    // The settings, or nullptr when they cannot keep a value: GIO missing,
    // the schema or one of its keys not installed, a backend that forgets
    // (GLib's memory backend), or one that needs the session bus (dconf)
    // with no bus to reach, or a bus that does not answer.
    static std::unique_ptr<GnomeRepeat> Open();
    ~GnomeRepeat();
    GnomeRepeat(const GnomeRepeat&) = delete;
    GnomeRepeat& operator=(const GnomeRepeat&) = delete;

    // Sets delay and repeat-interval (milliseconds) and switches repeat on,
    // as one change; true when all three read back as written.
    bool Write(unsigned delayMillis, unsigned intervalMillis);

private:
    explicit GnomeRepeat(const GioCalls* gio) : gio_(gio) {}
    const GioCalls* gio_;      // the loaded library (never unloaded)
};

// Plasma's keyboard repeat in the user's kcminputrc.
class KdeRepeat {
public:
    // The settings, or nullptr when neither kwriteconfig6 nor kwriteconfig5
    // is on PATH. Whether a session bus answers, for the change signal, is
    // asked now; without one the file still changes and Plasma reads it at
    // the next login.
    static std::unique_ptr<KdeRepeat> Open();
    ~KdeRepeat();
    KdeRepeat(const KdeRepeat&) = delete;
    KdeRepeat& operator=(const KdeRepeat&) = delete;

    // Writes RepeatDelay, RepeatRate (repeats a second, as Plasma writes
    // it: "30", "2.5") and KeyRepeat=repeat, then announces the three keys
    // on the bus; true when the writer took every key (and the bus, where
    // there is one, took the signal). A writer that does not return is given
    // up (errand.h).
    bool Write(unsigned delayMillis, const std::string& repeatRate);

private:
    KdeRepeat(std::string writer, const GioCalls* gio, bool bus) : writer_(std::move(writer)), gio_(gio), bus_(bus) {}
    std::string writer_;        // kwriteconfig6 or kwriteconfig5, its full path
    const GioCalls* gio_;       // for the signal; nullptr without GIO
    bool bus_;                  // a session bus answered when the object was made
};

// Repeats per second for a repeat period, to two decimals with trailing
// zeros dropped ("30", "26.67", "2.5"): Plasma keeps the rate as a number
// that may be fractional.
std::string KdeRepeatRate(uint32_t periodMicros);

}  // namespace terminal

#endif
