// The X server as the key repeat (keyrepeat.h) and the pointer speed
// (pointer.h) reach it: one short connection per request, made in an errand
// (errand.h). A server that accepts the connection and never answers is
// waited on no longer than the errand's bound; one that goes away meanwhile
// makes Xlib end the errand's child, not the program. Standard error there
// is /dev/null (Xlib and its extensions print "Authorization required",
// "extension missing"), and protocol errors set XProtocolError through a
// handler of the child's, instead of ending it.
#ifndef TACTIMO_TERMINAL_XSERVER_H
#define TACTIMO_TERMINAL_XSERVER_H

#include <cstddef>
#include <string>
#include <vector>

#include "platform/terminal/errand.h"
#include "platform/terminal/runtime.h"

namespace terminal {

// Xlib's types, as far as these calls need them: the connection and the
// error event are only ever handled by pointer.
struct XConnection;   // Xlib's Display
struct XErrorEventOpaque;
using XErrorHandlerFn = int (*)(XConnection*, XErrorEventOpaque*);
using XIOErrorHandlerFn = int (*)(XConnection*);

// libX11's calls for a connection.
struct XConnectionCalls {
    XConnection* (*OpenDisplay)(const char*);
    int (*CloseDisplay)(XConnection*);
    int (*Sync)(XConnection*, int discard);
    XErrorHandlerFn (*SetErrorHandler)(XErrorHandlerFn);
    XIOErrorHandlerFn (*SetIOErrorHandler)(XIOErrorHandlerFn);
};
// Finds them in libX11, the library at `index` of `libraries`.
void FindConnectionCalls(Libraries& libraries, size_t index, XConnectionCalls& calls);

// In the errand: the server has sent an error since the connection opened
// (or since a request cleared it).
extern bool XProtocolError;

// What a short connection came to.
enum class XAnswer {
    Yes,           // the request said yes
    No,            // it said no, or the server went away meanwhile
    Unreachable,   // no server there: nothing is listening, or it refused us
    Silent,        // the server did not answer in time (or did not before)
    Interrupted,   // a signal that ends the program came first
};

// The name the server is given up under, and named by: "X server :0".
std::string XServerName(const std::string& xServer);

// The servers no connection could be made to during the run (nothing
// listening, or it refused us), by name, in order, each once.
const std::vector<std::string>& XServersUnreachable();
void NoteXServerUnreachable(const std::string& xServer);

// Opens a connection to `xServer` in an errand, runs `request` on it
// (`request(connection, errand)`: true for yes; errand.Reply carries what
// it learnt back, into `reply`), waits until the server has answered
// everything, and closes it.
template <typename Request>
XAnswer WithXServer(const XConnectionCalls& x, const std::string& xServer, Request request,
                    std::string* reply = nullptr);

// The terminal's window (WINDOWID, on DISPLAY) is maximized, in either
// direction, or full-screen: its top-level window's _NET_WM_STATE says so.
// False wherever that is not known: no DISPLAY, no WINDOWID or none that
// reads as a window, no libX11, no server, an error or no answer.
bool TerminalWindowFilled();

// ---- Implementation.
int NoteXProtocolError(XConnection*, XErrorEventOpaque*);
int EndErrandQuietly(XConnection*);
constexpr int XUnreachableCode = 2;

template <typename Request>
XAnswer WithXServer(const XConnectionCalls& x, const std::string& xServer, Request request, std::string* reply) {
    Outcome outcome = RunErrand(XServerName(xServer), [&](Errand& errand) {
        x.SetErrorHandler(NoteXProtocolError);
        x.SetIOErrorHandler(EndErrandQuietly);
        XProtocolError = false;
        XConnection* connection = x.OpenDisplay(xServer.c_str());
        if (!connection) return XUnreachableCode;
        bool ok = request(connection, errand);
        x.Sync(connection, 0);
        x.CloseDisplay(connection);
        return ok ? 0 : 1;
    });
    if (reply) *reply = outcome.Reply;
    if (outcome.How == Outcome::Silent) return XAnswer::Silent;
    if (outcome.How == Outcome::Interrupted) return XAnswer::Interrupted;
    if (outcome.Code == XUnreachableCode) {
        NoteXServerUnreachable(xServer);
        return XAnswer::Unreachable;
    }
    return outcome.Code == 0 ? XAnswer::Yes : XAnswer::No;
}

}  // namespace terminal

#endif
