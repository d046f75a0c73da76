// Short connections to the X server, each in an errand (see xserver.h).
#include "platform/terminal/xserver.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace terminal {

bool XProtocolError = false;

int NoteXProtocolError(XConnection*, XErrorEventOpaque*) {
    XProtocolError = true;
    return 0;
}

// The server went away in the middle of a request: the errand ends with
// "no", without Xlib's exit and its handlers.
int EndErrandQuietly(XConnection*) { _exit(1); }

std::string XServerName(const std::string& xServer) { return "X server " + xServer; }

namespace {
std::vector<std::string> Unreachable;
}

const std::vector<std::string>& XServersUnreachable() { return Unreachable; }

void NoteXServerUnreachable(const std::string& xServer) {
    std::string name = XServerName(xServer);
    if (std::find(Unreachable.begin(), Unreachable.end(), name) == Unreachable.end()) Unreachable.push_back(name);
}

void FindConnectionCalls(Libraries& libraries, size_t index, XConnectionCalls& calls) {
    libraries.Find(index, "XOpenDisplay", calls.OpenDisplay);
    libraries.Find(index, "XCloseDisplay", calls.CloseDisplay);
    libraries.Find(index, "XSync", calls.Sync);
    libraries.Find(index, "XSetErrorHandler", calls.SetErrorHandler);
    libraries.Find(index, "XSetIOErrorHandler", calls.SetIOErrorHandler);
}

namespace {

using XWindow = unsigned long;   // Xlib's Window and Atom
using XAtom = unsigned long;
constexpr XAtom AnyPropertyType = 0, XaAtom = 4;

struct WindowCalls {
    XConnectionCalls Connection;
    int (*QueryTree)(XConnection*, XWindow, XWindow* root, XWindow* parent, XWindow** children, unsigned* count);
    XAtom (*InternAtom)(XConnection*, const char*, int onlyIfExists);
    int (*GetWindowProperty)(XConnection*, XWindow, XAtom property, long offset, long length, int erase,
                             XAtom type, XAtom* actualType, int* actualFormat, unsigned long* items,
                             unsigned long* after, unsigned char** value);
    int (*Free)(void*);
};

const WindowCalls* FindWindowCalls() {
    static WindowCalls x;
    Libraries libraries{"libX11.so.6"};
    FindConnectionCalls(libraries, 0, x.Connection);
    libraries.Find(0, "XQueryTree", x.QueryTree);
    libraries.Find(0, "XInternAtom", x.InternAtom);
    libraries.Find(0, "XGetWindowProperty", x.GetWindowProperty);
    libraries.Find(0, "XFree", x.Free);
    return libraries.Keep() ? &x : nullptr;
}

// In the errand. The atoms of `property` on `window` (`atoms` empty when
// there are none); false for a window that does not carry it at all, or
// an error.
bool ReadAtoms(const WindowCalls& x, XConnection* connection, XWindow window, XAtom property,
               std::vector<XAtom>& atoms) {
    XAtom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    int status = x.GetWindowProperty(connection, window, property, 0, 64, 0, AnyPropertyType, &type, &format,
                                     &items, &after, &value);
    bool read = status == 0 && !XProtocolError;
    atoms.clear();
    if (read && type == XaAtom && format == 32 && value)
        atoms.assign(reinterpret_cast<unsigned long*>(value), reinterpret_cast<unsigned long*>(value) + items);
    if (value) x.Free(value);
    return read && type != 0;
}

}  // namespace

// The terminal's own window (WINDOWID) is one of its top-level window's
// children: the top-level one is the first on the way up to the root that
// carries the window manager's WM_STATE or _NET_WM_STATE.
bool TerminalWindowFilled() {
    const char* display = std::getenv("DISPLAY");
    const char* id = std::getenv("WINDOWID");
    if (!display || !*display || !id || !*id) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long window = std::strtoul(id, &end, 10);
    if (*end || errno || window == 0 || !std::isdigit(static_cast<unsigned char>(*id))) return false;
    const WindowCalls* x = FindWindowCalls();
    if (!x) return false;
    return WithXServer(x->Connection, display, [&](XConnection* connection, Errand&) {
        XAtom wmState = x->InternAtom(connection, "WM_STATE", 0);
        XAtom netState = x->InternAtom(connection, "_NET_WM_STATE", 0);
        XAtom filling[] = {x->InternAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT", 0),
                           x->InternAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ", 0),
                           x->InternAtom(connection, "_NET_WM_STATE_FULLSCREEN", 0)};
        if (XProtocolError) return false;
        XWindow at = window;
        // Bounded, whatever the tree: a client window is a few levels down.
        for (int level = 0; level < 32; ++level) {
            std::vector<XAtom> states, ignored;
            bool hasNet = ReadAtoms(*x, connection, at, netState, states);
            if (XProtocolError) return false;
            if (hasNet || ReadAtoms(*x, connection, at, wmState, ignored)) {
                for (XAtom state : states)
                    if (std::find(std::begin(filling), std::end(filling), state) != std::end(filling)) return true;
                return false;
            }
            if (XProtocolError) return false;
            XWindow root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            int ok = x->QueryTree(connection, at, &root, &parent, &children, &count);
            if (children) x->Free(children);
            if (!ok || XProtocolError || parent == 0 || parent == root) return false;
            at = parent;
        }
        return false;
    }) == XAnswer::Yes;
}

}  // namespace terminal
