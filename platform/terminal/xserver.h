// The X server as the key repeat (keyrepeat.h) and the pointer speed
// (pointer.h) reach it: one short connection per request. A connection held
// for the whole run would make Xlib end the process if the server went away
// meanwhile; a short one leaves that risk to a few milliseconds per change.
//
// While a connection is open, standard error is on /dev/null (Xlib and its
// extensions print there, "Authorization required", "extension missing", and
// that text would land in the middle of the program's screen), and protocol
// errors set XProtocolError through a handler installed only for that time,
// instead of ending the process.
#ifndef TACTIMO_TERMINAL_XSERVER_H
#define TACTIMO_TERMINAL_XSERVER_H

#include <cstddef>
#include <string>

#include "platform/terminal/runtime.h"

namespace terminal {

// Xlib's types, as far as these calls need them: the connection and the
// error event are only ever handled by pointer.
struct XConnection;   // Xlib's Display
struct XErrorEventOpaque;
using XErrorHandlerFn = int (*)(XConnection*, XErrorEventOpaque*);

// libX11's calls for a connection.
struct XConnectionCalls {
    XConnection* (*OpenDisplay)(const char*);
    int (*CloseDisplay)(XConnection*);
    int (*Sync)(XConnection*, int discard);
    XErrorHandlerFn (*SetErrorHandler)(XErrorHandlerFn);
};
// Finds them in libX11, the library at `index` of `libraries`.
void FindConnectionCalls(Libraries& libraries, size_t index, XConnectionCalls& calls);

// The server has sent an error since the connection opened (or since a
// request cleared it).
extern bool XProtocolError;

// Opens a connection to `xServer`, runs `request` on it, waits until the
// server has answered everything, and closes it. False when the server
// cannot be reached; otherwise what `request` says (XProtocolError tells
// whether the server sent an error meanwhile).
template <typename Request>
bool WithXServer(const XConnectionCalls& x, const std::string& xServer, Request request);

// ---- Implementation.
int NoteXProtocolError(XConnection*, XErrorEventOpaque*);

template <typename Request>
bool WithXServer(const XConnectionCalls& x, const std::string& xServer, Request request) {
    StandardErrorSilenced quiet;
    XErrorHandlerFn previous = x.SetErrorHandler(NoteXProtocolError);
    XProtocolError = false;
    bool ok = false;
    if (XConnection* connection = x.OpenDisplay(xServer.c_str())) {
        ok = request(connection);
        x.Sync(connection, 0);
        x.CloseDisplay(connection);
    }
    x.SetErrorHandler(previous);
    return ok;
}

}  // namespace terminal

#endif
