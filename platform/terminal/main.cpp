// tactimo for Linux: the program running on the model PC, with this
// terminal as its screen and keyboard, the terminal's mouse as its mouse, the
// monotonic clock as its timer and the current directory as its disk.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <langinfo.h>
#include <string>

#include "platform/model/disk.h"
#include "platform/model/machine.h"
#include "platform/model/run.h"
#include "platform/terminal/devices.h"
#include "platform/terminal/display.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/session.h"

namespace {

const char Usage[] = "usage: tactimo [--help | --version]\n";

const char Help[] =
    "usage: tactimo [--help | --version]\n"
    "\n"
    "Tests and sets the keyboard's repeat delay and rate and the mouse's\n"
    "sensitivity, full screen in a terminal of 80x25 or more.\n"
    "\n"
    "The settings are kept as the names of two empty files in the current\n"
    "directory (for example D1R10.KBS and H008V016.MSS): read at start-up,\n"
    "written again when you leave the main menu with Esc.\n"
    "\n"
    "  K    keyboard test screen: D steps the delay, R the rate, arrows move\n"
    "       the test cursor\n"
    "  M    mouse test screen (with a mouse): arrows step the sensitivity,\n"
    "       a click or Esc returns\n"
    "  Esc  save the settings and leave\n"
    "\n"
    "Ctrl-C leaves without saving.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// Glyphs need a UTF-8 character set whatever the user's locale; the C.UTF-8
// locale has it everywhere.
void UseUtf8() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The program's standard output, as a Linux terminal or file takes it: lines
// end in LF, bytes above 7Fh become their code page 437 glyphs.
void PrintConsole(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        if (byte < 0x80) {
            text += char(byte);
            continue;
        }
        text += terminal::Utf8Of(terminal::GlyphOf(byte));
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::string argument = argv[1];
        if (argc == 2 && argument == "--help") {
            std::fputs(Help, stdout);
            return 0;
        }
        if (argc == 2 && argument == "--version") {
            std::puts("tactimo 1.0");
            return 0;
        }
        std::fprintf(stderr, "tactimo: unexpected argument '%s'\n%s", argument.c_str(), Usage);
        return 2;
    }

    UseUtf8();
    terminal::Session session;
    std::string error;
    if (!session.Open(error)) {
        std::fprintf(stderr, "tactimo: %s\n", error.c_str());
        return 1;
    }
    model::HostDisk disk(".");
    if (!disk.Ok()) {
        std::fprintf(stderr, "tactimo: cannot read the current directory: %s\n", std::strerror(errno));
        return 1;
    }

    session.Enter();
    terminal::Display display;
    display.Start();
    terminal::TerminalDevices devices(session, display);
    model::Machine machine(devices, model::Adapter::VgaColour);
    machine.Dos.CurrentDisk = &disk;
    // The closing lines belong on the normal screen after full-screen mode,
    // not in screen memory; so standard output is not the console, and the
    // fatal error report ends the program instead of waiting for a key
    // under a message nobody can see.
    machine.Dos.StdoutIsConsole = false;
    if (session.MouseReporting()) machine.InstallMouseDriver(3);

    int code = 0, signal = 0;
    std::string failure;
    try {
        code = model::RunProgram(machine);
        display.Draw(machine);
    } catch (const terminal::Interrupted& interrupted) {
        signal = interrupted.Signal;
    } catch (const std::exception& e) {
        failure = e.what();
        code = 70;
    }
    session.Leave();
    PrintConsole(machine.Dos.Console);
    if (signal != 0) {
        // Die of the signal, as the parent expects of a program it interrupted.
        std::signal(signal, SIG_DFL);
        raise(signal);
        return 128 + signal;
    }
    if (!failure.empty()) std::fprintf(stderr, "tactimo: internal error: %s\n", failure.c_str());
    return code;
}
