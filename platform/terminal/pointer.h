// The real mouse pointer's speed, set from the mouse driver's mickey ratios:
// on an X server, every relative pointer device (mice, touchpads, the XTEST
// pointer) scaled on each axis on its own, through the XInput 2 property
// "Coordinate Transformation Matrix". Absolute devices (tablets, touch
// screens) are never touched: their matrix maps them onto the screen. Where
// the session has no X server, or the program runs on a virtual console,
// nothing outside the program changes.
//
// libX11 and libXi are loaded at run time, so the program starts and runs on
// machines without them and needs no X headers to build.
//
// Map: LoadXi; PointerSpeed (the session's pointer; ForXServer, Where,
// Xwayland, Apply).
#ifndef TACTIMO_TERMINAL_POINTER_H
#define TACTIMO_TERMINAL_POINTER_H

#include <cstdint>
#include <string>

namespace terminal {

struct XiCalls;   // the few Xlib and XInput 2 functions this needs, found at run time

// libX11's and libXi's calls, loaded once for the run; null when either
// library or one of those functions is missing. They are never unloaded.
const XiCalls* LoadXi();

class PointerSpeed {
public:
    // Looks once at the session the program runs in: the X server named by
    // DISPLAY, when both libraries load and the server answers with XInput 2
    // (or accepts the connection and never answers: kept, and its changes
    // fail),
    // unless the controlling terminal is a virtual console (the mouse there
    // is gpm's, whose speed is the daemon's own option). In a Wayland
    // session (OnWayland(), runtime.h) the server is taken for XWayland.
    PointerSpeed();
    // Only the X server `xServer` (as DISPLAY names one), through `x`
    // (LoadXi(); null: the libraries are missing), whatever the environment
    // says.
    static PointerSpeed ForXServer(const XiCalls* x, const std::string& xServer);

    // Where a setting goes, for the user to read: "X server :0" (or
    // "XWayland :0, X programs only"); empty when nothing in this session
    // can take it.
    std::string Where() const;

    // The server is XWayland: the compositor, not the X server, moves the
    // pointer the user sees, so a setting reaches X programs only and the
    // terminal's mouse reports keep the compositor's speed.
    bool Xwayland() const { return xwayland_; }

    // Scales the real pointer for the driver's ratios (INT 33h function 0Fh's
    // CX and DX). True when at least one pointer of the server now moves at
    // that scale; false, with nothing changed, for a ratio out of range or a
    // session without a pointer to scale; false too when the server could not
    // be reached, refused or did not answer. Nothing is ever written to the
    // screen.
    bool Apply(uint16_t horizontal, uint16_t vertical);

private:
    PointerSpeed(const XiCalls* x, std::string xServer, bool xwayland);
    const XiCalls* x_ = nullptr;   // the loaded libraries; null: no X server
    std::string xServer_;          // the server, as DISPLAY named it at start-up
    bool xwayland_ = false;        // its devices are XWayland's
};

}  // namespace terminal

#endif
