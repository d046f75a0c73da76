// Setting the real pointer's speed from the mickey ratios (see pointer.h).
//
// The server applies a pointer device's "Coordinate Transformation Matrix"
// (FLOAT, format 32, nine values, row-major) to its relative motion, so
// diag(sx, sy, 1) scales each axis on its own and fractions accumulate; the
// setting stays after the client leaves. Each change is one short connection
// in an errand (xserver.h): open, list the devices, set the matrix on every
// enabled slave pointer whose valuators 0 and 1 are relative, close. A
// protocol error (a device unplugged between the listing and the change)
// fails that device only.
//
// Map: XInput 2 declarations - loading - a connection with XInput 2 -
// the relative pointers - PointerSpeed.
#include "platform/terminal/pointer.h"

#include "platform/pc/mickeys.h"
#include "platform/terminal/runtime.h"
#include "platform/terminal/xserver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace terminal {

// ---- XInput 2, as far as these calls need it (the device listing's
// layout is in pointer.h).
constexpr XAtom AnyPropertyType = 0;
constexpr int PropModeReplace = 0;
constexpr int Success = 0;

struct XiCalls {
    // libX11
    XConnectionCalls Connection;
    XAtom (*InternAtom)(XConnection*, const char* name, int onlyIfExists);
    int (*Free)(void*);
    // libXi
    int (*QueryVersion)(XConnection*, int* major, int* minor);
    XiDeviceInfo* (*QueryDevice)(XConnection*, int device, int* count);
    void (*FreeDeviceInfo)(XiDeviceInfo*);
    int (*GetProperty)(XConnection*, int device, XAtom property, long offset, long length, int remove,
                       XAtom type, XAtom* typeFound, int* format, unsigned long* items,
                       unsigned long* bytesAfter, unsigned char** data);
    void (*ChangeProperty)(XConnection*, int device, XAtom property, XAtom type, int format, int mode,
                           const unsigned char* data, int items);
};

namespace {

// The libraries' calls, or nullptr when one of them is missing.
const XiCalls* FindXi() {
    static XiCalls x;
    Libraries libraries{"libX11.so.6", "libXi.so.6"};
    FindConnectionCalls(libraries, 0, x.Connection);
    libraries.Find(0, "XInternAtom", x.InternAtom);
    libraries.Find(0, "XFree", x.Free);
    libraries.Find(1, "XIQueryVersion", x.QueryVersion);
    libraries.Find(1, "XIQueryDevice", x.QueryDevice);
    libraries.Find(1, "XIFreeDeviceInfo", x.FreeDeviceInfo);
    libraries.Find(1, "XIGetProperty", x.GetProperty);
    libraries.Find(1, "XIChangeProperty", x.ChangeProperty);
    return libraries.Keep() ? &x : nullptr;
}

// One short connection with XInput 2 on it: No when the server has no
// XInput 2; otherwise what `request(connection, errand)` says.
template <typename Request>
XAnswer WithXInput2(const XiCalls& x, const std::string& xServer, Request request, std::string* reply = nullptr) {
    return WithXServer(x.Connection, xServer, [&](XConnection* d, Errand& errand) {
        int major = 2, minor = 0;
        return x.QueryVersion(d, &major, &minor) == Success && major >= 2 && !XProtocolError && request(d, errand);
    }, reply);
}

// The relative pointers among the server's devices.
std::vector<int> RelativePointers(const XiCalls& x, XConnection* d) {
    int count = 0;
    XiDeviceInfo* devices = x.QueryDevice(d, XIAllDevices, &count);
    if (!devices) return {};
    std::vector<int> found = RelativePointers(devices, count);
    x.FreeDeviceInfo(devices);
    return found;
}

// The matrix on one device, where the device has it as the server keeps it
// (nine FLOATs). Format 32 data crosses XInput 2's property calls as 32-bit
// items, so the values go as floats.
bool SetMatrix(const XiCalls& x, XConnection* d, int device, XAtom matrix, XAtom floatType,
               const float (&values)[9]) {
    XProtocolError = false;
    XAtom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    int status = x.GetProperty(d, device, matrix, 0, 9, 0, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data) x.Free(data);
    if (status != Success || XProtocolError || type != floatType || format != 32 || items != 9) return false;
    x.ChangeProperty(d, device, matrix, floatType, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(values), 9);
    x.Connection.Sync(d, 0);
    return !XProtocolError;
}

// XWayland names its input devices after itself ("xwayland-pointer:13").
bool IsXwayland(const XiCalls& x, XConnection* d) {
    int count = 0;
    XiDeviceInfo* devices = x.QueryDevice(d, XIAllDevices, &count);
    if (!devices) return false;
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = devices[i].Name && std::strncmp(devices[i].Name, "xwayland-", 9) == 0;
    x.FreeDeviceInfo(devices);
    return found;
}

}  // namespace

std::vector<int> RelativePointers(const XiDeviceInfo* devices, int count) {
    std::vector<int> found;
    for (int i = 0; i < count; ++i) {
        const XiDeviceInfo& device = devices[i];
        if (device.Use != XISlavePointer || !device.Enabled) continue;
        bool relative[2] = {false, false};
        for (int c = 0; c < device.ClassCount; ++c) {
            if (device.Classes[c]->Type != XIValuatorClass) continue;
            const auto* valuator = reinterpret_cast<const XiValuatorInfo*>(device.Classes[c]);
            if (valuator->Number == 0 || valuator->Number == 1)
                relative[valuator->Number] = valuator->Mode == XIModeRelative;
        }
        if (relative[0] && relative[1]) found.push_back(device.DeviceId);
    }
    return found;
}

const XiCalls* LoadXi() {
    static const XiCalls* loaded = FindXi();
    return loaded;
}

PointerSpeed::PointerSpeed(const XiCalls* x, std::string xServer, bool wayland)
    : x_(x), xServer_(std::move(xServer)), wayland_(wayland) {}

PointerSpeed::PointerSpeed() {
    if (OnVirtualConsole()) return;
    // DISPLAY there is the compositor's XWayland, however its devices are
    // named (with no pointer in the seat it has only the XTEST ones).
    if (OnWayland()) {
        wayland_ = true;
        return;
    }
    const char* display = std::getenv("DISPLAY");
    if (display && *display) *this = ForXServer(LoadXi(), display);
}

PointerSpeed PointerSpeed::ForXServer(const XiCalls* x, const std::string& xServer) {
    if (!x) return PointerSpeed(nullptr, "", false);
    std::string reply;
    XAnswer answer = WithXInput2(*x, xServer, [&](XConnection* d, Errand& errand) {
        errand.Reply(IsXwayland(*x, d) ? "xwayland" : "x");
        return true;
    }, &reply);
    // A server that does not answer is still the session's: its changes
    // fail, and the report names it.
    if (answer != XAnswer::Yes && answer != XAnswer::Silent) return PointerSpeed(nullptr, "", false);
    if (reply == "xwayland") return PointerSpeed(nullptr, "", true);
    return PointerSpeed(x, xServer, false);
}

std::string PointerSpeed::DesktopKeeps() const {
    return wayland_ ? "the desktop keeps the pointer's speed on Wayland; the ratios apply on X11" : "";
}

std::string PointerSpeed::Where() const { return x_ ? "X server " + xServer_ : std::string(); }

bool PointerSpeed::Apply(uint16_t horizontal, uint16_t vertical) { return Scale(nullptr, horizontal, vertical); }

bool PointerSpeed::ApplyTo(const std::vector<int>& devices, uint16_t horizontal, uint16_t vertical) {
    return Scale(&devices, horizontal, vertical);
}

bool PointerSpeed::Scale(const std::vector<int>* devices, uint16_t horizontal, uint16_t vertical) {
    pc::PointerScale scale;
    if (!x_ || !pc::MickeysToPointerScale(horizontal, vertical, scale)) return false;
    const float values[9] = {float(scale.X), 0, 0, 0, float(scale.Y), 0, 0, 0, 1};
    const XiCalls& x = *x_;
    return WithXInput2(x, xServer_, [&](XConnection* d, Errand&) {
        // Names the server does not know yet mean no device has the matrix.
        XAtom matrix = x.InternAtom(d, "Coordinate Transformation Matrix", 1);
        XAtom floatType = x.InternAtom(d, "FLOAT", 1);
        if (matrix == 0 || floatType == 0) return false;
        bool any = false;
        for (int device : RelativePointers(x, d)) {
            if (devices && std::find(devices->begin(), devices->end(), device) == devices->end()) continue;
            if (SetMatrix(x, d, device, matrix, floatType, values)) any = true;
        }
        return any;
    }) == XAnswer::Yes;
}

}  // namespace terminal
