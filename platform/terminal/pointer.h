// The real mouse pointer's speed, set from the mouse driver's mickey ratios:
// on an X server, every relative pointer device (mice, touchpads, the XTEST
// pointer) scaled on each axis on its own, through the XInput 2 property
// "Coordinate Transformation Matrix". Absolute devices (tablets, touch
// screens) are never touched: their matrix maps them onto the screen. Where
// the session has no X server, or the program runs on a virtual console,
// nothing outside the program changes.
//
// On Wayland the compositor moves the pointer, and XWayland's pointer
// devices reach nothing the user sees (its pointer is absolute; the
// relative one feeds only programs that lock the pointer). No compositor
// takes a speed per axis, so there the pointer is left to the desktop.
//
// libX11 and libXi are loaded at run time, so the program starts and runs on
// machines without them and needs no X headers to build.
//
// Map: LoadXi; the device listing and RelativePointers; PointerSpeed (the
// session's pointer; ForXServer, Where, Wayland, Apply, ApplyTo).
#ifndef TACTIMO_TERMINAL_POINTER_H
#define TACTIMO_TERMINAL_POINTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/frontend.h"

namespace terminal {

struct XiCalls;   // the few Xlib and XInput 2 functions this needs, found at run time

// XInput 2's device listing, in the library's layout (XIDeviceInfo,
// XIAnyClassInfo, XIValuatorClassInfo), as far as the choice of pointers
// reads it.
using XAtom = unsigned long;
struct XiClassInfo {
    int Type;
    int SourceId;
};
struct XiValuatorInfo {
    int Type;
    int SourceId;
    int Number;
    XAtom Label;
    double Min, Max, Value;
    int Resolution;
    int Mode;
};
struct XiDeviceInfo {
    int DeviceId;
    char* Name;
    int Use;
    int Attachment;
    int Enabled;
    int ClassCount;
    XiClassInfo** Classes;
};
constexpr int XIAllDevices = 0;
constexpr int XISlavePointer = 3;
constexpr int XIValuatorClass = 2;
constexpr int XIModeRelative = 0, XIModeAbsolute = 1;

// The pointers the ratios scale among the `count` devices listed: the
// enabled slave pointers whose valuators 0 and 1 (x and y) are both relative.
std::vector<int> RelativePointers(const XiDeviceInfo* devices, int count);

// libX11's and libXi's calls, loaded once for the run; null when either
// library or one of those functions is missing. They are never unloaded.
const XiCalls* LoadXi();

class PointerSpeed : public host::PointerTarget {
public:
    // Looks once at the session the program runs in: the X server named by
    // DISPLAY, when both libraries load and the server answers with XInput 2
    // (or accepts the connection and never answers: kept, and its changes
    // fail),
    // unless the controlling terminal is a virtual console (the mouse there
    // is gpm's, whose speed is the daemon's own option) or the session is
    // Wayland's (OnWayland(), runtime.h).
    PointerSpeed();
    // Only the X server `xServer` (as DISPLAY names one), through `x`
    // (LoadXi(); null: the libraries are missing), whatever the environment
    // says; but a server whose devices are XWayland's is left alone.
    static PointerSpeed ForXServer(const XiCalls* x, const std::string& xServer);

    // Where a setting goes, for the user to read: "X server :0"; empty when
    // nothing in this session can take it.
    std::string Where() const override;

    // The session is Wayland's (or the server XWayland): the desktop keeps
    // the pointer's speed, nothing outside the program is set, and the
    // terminal's mouse reports move at the compositor's speed.
    bool Wayland() const { return wayland_; }
    std::string DesktopKeeps() const override;

    // Scales the real pointer for the driver's ratios (INT 33h function 0Fh's
    // CX and DX). True when at least one pointer of the server now moves at
    // that scale; false, with nothing changed, for a ratio out of range or a
    // session without a pointer to scale; false too when the server could not
    // be reached, refused or did not answer. Nothing is ever written to the
    // screen.
    bool Apply(uint16_t horizontal, uint16_t vertical) override;
    // The same for those of `devices` (XInput device ids) that are enabled
    // relative slave pointers only, as a pointer that appears later needs:
    // it starts with the identity matrix.
    bool ApplyTo(const std::vector<int>& devices, uint16_t horizontal, uint16_t vertical);

private:
    PointerSpeed(const XiCalls* x, std::string xServer, bool wayland);
    // Every relative pointer, or only those of `devices` (non-null).
    bool Scale(const std::vector<int>* devices, uint16_t horizontal, uint16_t vertical);
    const XiCalls* x_ = nullptr;   // the loaded libraries; null: no X server to set
    std::string xServer_;          // the server, as DISPLAY named it at start-up
    bool wayland_ = false;         // left to a Wayland compositor
};

}  // namespace terminal

#endif
