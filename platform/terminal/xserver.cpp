// Short connections to the X server (see xserver.h).
#include "platform/terminal/xserver.h"

namespace terminal {

bool XProtocolError = false;

int NoteXProtocolError(XConnection*, XErrorEventOpaque*) {
    XProtocolError = true;
    return 0;
}

void FindConnectionCalls(Libraries& libraries, size_t index, XConnectionCalls& calls) {
    libraries.Find(index, "XOpenDisplay", calls.OpenDisplay);
    libraries.Find(index, "XCloseDisplay", calls.CloseDisplay);
    libraries.Find(index, "XSync", calls.Sync);
    libraries.Find(index, "XSetErrorHandler", calls.SetErrorHandler);
}

}  // namespace terminal
