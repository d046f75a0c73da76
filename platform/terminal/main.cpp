// tactimo for Linux: the program running on the model PC, with this
// terminal as its screen and keyboard, the terminal's mouse as its mouse, the
// monotonic clock as its timer and the current directory as its disk; or,
// with --apply, only its control files applied, with no terminal at all.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <langinfo.h>
#include <string>

#include "platform/model/disk.h"
#include "platform/model/machine.h"
#include "platform/model/run.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/apply.h"
#include "platform/terminal/devices.h"
#include "platform/terminal/options.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/tty.h"

namespace {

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
        text += pc::Utf8Of(pc::GlyphOf(byte));
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The closing lines are the user's record of what was saved: losing them
// (standard output on a full disk, say) is an error.
bool OutputWritten() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "tactimo: cannot write to standard output: %s\n", std::strerror(errno));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    terminal::Options options;
    int early = terminal::ParseOptions(argc, argv, options);
    if (early >= 0) return early;
    if (options.Apply) return terminal::ApplyControlFiles();

    UseUtf8();
    terminal::Tty tty;
    std::string error;
    if (!tty.Open(error)) {
        std::fprintf(stderr, "tactimo: %s\n", error.c_str());
        return 1;
    }
    model::HostDisk disk(".");
    if (!disk.Ok()) {
        std::fprintf(stderr, "tactimo: cannot read the current directory: %s\n", std::strerror(disk.Error()));
        return 1;
    }

    tty.Enter();
    terminal::Screen screen;
    screen.Start(tty.Descriptor());
    terminal::TerminalDevices devices(tty, screen);
    model::Machine machine(devices, model::Adapter::VgaColour);
    machine.Dos.CurrentDisk = &disk;
    // The closing lines belong on the normal screen after full-screen mode,
    // not in screen memory; so standard output is not the console, and the
    // fatal error report ends the program instead of waiting for a key
    // under a message nobody can see.
    machine.Dos.StdoutIsConsole = false;
    if (tty.MouseReporting()) machine.InstallMouseDriver(3);

    int code = 0, signal = 0;
    std::string failure;
    try {
        code = model::RunProgram(machine);
        screen.Draw(machine);
    } catch (const terminal::Interrupted& interrupted) {
        signal = interrupted.Signal;
    } catch (const std::exception& e) {
        failure = e.what();
        code = 70;
    }
    tty.Leave();
    PrintConsole(machine.Dos.Console);
    // Die of the signal, as the parent expects of a program it interrupted.
    if (signal != 0) terminal::Tty::DieOf(signal);
    // After the program's own lines: where its key repeat went, once it set one.
    if (!devices.Repeat().ClosingLine().empty())
        PrintConsole(devices.Repeat().ClosingLine() + "\n");
    bool written = OutputWritten();
    // After the fatal report (exit code 2), what its error number means here.
    if (code == 2 && !disk.Reason().empty()) std::fprintf(stderr, "tactimo: %s\n", disk.Reason().c_str());
    if (!failure.empty()) std::fprintf(stderr, "tactimo: internal error: %s\n", failure.c_str());
    if (!written && code == 0) code = 74;
    return code;
}
