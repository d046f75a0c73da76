// Short connections to the X server, each in an errand (see xserver.h).
#include "platform/terminal/xserver.h"

#include <unistd.h>

#include <algorithm>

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

}  // namespace terminal
