// The real keyboard's repeat, set from the program's typematic codes: the X
// server's core keyboard (through XKB) or the Linux console (through its
// keyboard-repeat ioctl), whichever the program's session has. Where it has
// neither, or may not change it, nothing outside the program changes.
//
// libX11 is loaded at run time, so the program starts and runs on machines
// without it and needs no X headers to build.
#ifndef TACTIMO_TERMINAL_KEYREPEAT_H
#define TACTIMO_TERMINAL_KEYREPEAT_H

#include <cstdint>
#include <string>

namespace terminal {

struct XlibCalls;   // the few Xlib functions this needs, found at run time

class KeyRepeat {
public:
    enum class Session { None, X11, Console };

    // Looks once at the session the program runs in. The controlling
    // terminal being a virtual console decides for the console (used only
    // when the kernel lets this process set its repeat); otherwise the X
    // server named by DISPLAY, when libX11 loads and the server answers.
    KeyRepeat();
    // Only the X server `display`, loading Xlib from `library`.
    static KeyRepeat ForDisplay(const std::string& display, const char* library = "libX11.so.6");

    KeyRepeat(KeyRepeat&& other) noexcept;
    KeyRepeat& operator=(KeyRepeat&&) = delete;
    KeyRepeat(const KeyRepeat&) = delete;
    ~KeyRepeat();

    Session Kind() const { return Kind_; }

    // Sets the repeat delay and interval that the BIOS codes stand for. Codes
    // out of range, a session without a keyboard of its own and any failure
    // all do nothing, silently.
    void Apply(uint8_t delayCode, uint8_t rateCode);

private:
    KeyRepeat(Session kind, const XlibCalls* x, std::string display, int consoleFd);
    static KeyRepeat FromEnvironment();
    Session Kind_ = Session::None;
    const XlibCalls* X_ = nullptr;   // X11: the loaded library (never unloaded)
    std::string Display_;      // X11: the server, as DISPLAY named it at start-up
    int ConsoleFd_ = -1;       // Console: the virtual console, open for the ioctl
};

// The X server's core keyboard repeat over a connection of its own, so a
// setting can be checked from outside the program and put back afterwards.
// False when libX11 or the server cannot be reached or the server refuses.
bool ReadX11Repeat(const std::string& display, unsigned& delayMillis, unsigned& intervalMillis);
bool WriteX11Repeat(const std::string& display, unsigned delayMillis, unsigned intervalMillis);

}  // namespace terminal

#endif
