// The host program (see program.h).
#include "platform/host/program.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/apply.h"
#include "platform/host/frontend.h"
#include "platform/host/options.h"
#include "platform/host/screensize.h"
#include "platform/model/machine.h"
#include "platform/model/run.h"
#include "platform/pc/cp437.h"

namespace host {

std::string ConsoleText(const std::string& bytes) {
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
    return text;
}

namespace {

// Whether every line so far reached standard output.
bool Printed = true;

void PrintConsole(const std::string& bytes) {
    if (!WriteText(stdout, ConsoleText(bytes))) Printed = false;
}

// "tactimo: the files are D1R10.KBS and d2r20.kbs; remove all but one".
std::string FilesOfAKindLine(const std::vector<std::string>& names) {
    std::string line = "tactimo: the files are ";
    for (size_t i = 0; i < names.size(); ++i)
        line += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return line + "; remove all but one";
}

}  // namespace

int Main(int argc, char** argv) {
    Options options;
    int early = ParseOptions(argc, argv, options);
    if (early >= 0) return early;
    if (options.Apply && options.Watch) return WatchControlFiles(FolderName(options));
    if (options.Apply) return ApplyControlFiles(FolderName(options));

    // The folder first: its message holds with or without a terminal.
    std::string error;
    std::unique_ptr<model::Disk> disk = OpenCurrentFolder(error);
    if (!disk) {
        std::fprintf(stderr, "tactimo: cannot read %s: %s\n", FolderName(options).c_str(), error.c_str());
        return 1;
    }
    std::unique_ptr<FullScreen> fullScreen = OpenFullScreen(error);
    if (!fullScreen) {
        std::fprintf(stderr, "tactimo: %s\n", error.c_str());
        return 1;
    }

    fullScreen->Enter();
    model::Machine machine(fullScreen->Devices(), model::Adapter::VgaColour);
    machine.Dos.CurrentDisk = disk.get();
    // The closing lines belong on the normal screen after full-screen mode,
    // not in screen memory; so standard output is not the console, and the
    // fatal error report ends the program instead of waiting for a key
    // under a message nobody can see.
    machine.Dos.StdoutIsConsole = false;
    if (fullScreen->MouseReporting()) machine.InstallMouseDriver(3);

    int code = 0, signal = 0;
    std::string failure;
    try {
        code = model::RunProgram(machine);
        fullScreen->Draw(machine);
    } catch (const Interrupted& interrupted) {
        signal = interrupted.Signal;
    } catch (const LeftTooSmall& left) {
        // The exit sequence never ran, so the program printed nothing.
        machine.Dos.Console += NothingSavedLine(left.Width, left.Height, FrontEndHelp().Screen) + "\r\n";
        code = TooSmallExitCode;
    } catch (const std::exception& e) {
        failure = e.what();
        code = 70;
    }
    fullScreen->Leave();
    PrintConsole(machine.Dos.Console);
    // End as the signal would, as the parent expects of a program it interrupted.
    if (signal != 0) fullScreen->DieOf(signal);
    std::string late = FinishChanges();
    // After the program's own lines: where its key repeat went, once it set one.
    std::string repeat = fullScreen->Repeat().ClosingLine();
    if (!repeat.empty()) PrintConsole(repeat + "\n");
    std::string mouse = fullScreen->MouseClosingLine();
    if (!mouse.empty()) PrintConsole(mouse + "\n");
    // The closing lines are the user's record of what was saved: losing them
    // (standard output on a full disk, say) is an error.
    bool written = StandardOutputWritten(Printed);
    // After the abort (exit code 1), which files of the kind its last search
    // counted, so the user knows what to remove.
    if (code == 1) {
        std::vector<std::string> names = disk->HostNames(machine.Dos.FindState.Template);
        if (names.size() > 1) std::fprintf(stderr, "%s\n", FilesOfAKindLine(names).c_str());
    }
    // After the fatal report (exit code 2), what its error number means here.
    if (code == 2 && !disk->Reason().empty()) std::fprintf(stderr, "tactimo: %s\n", disk->Reason().c_str());
    // What could not be reached or was waited on in vain, once each.
    for (const std::string& line : Unanswered()) std::fprintf(stderr, "%s\n", line.c_str());
    if (!late.empty()) std::fprintf(stderr, "%s\n", late.c_str());
    if (!failure.empty()) std::fprintf(stderr, "tactimo: internal error: %s\n", failure.c_str());
    if (!written && code == 0) code = OutputExitCode;
    return code;
}

}  // namespace host
