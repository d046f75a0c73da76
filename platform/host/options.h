// The host program's command line: -C DIR (run in DIR, as make and git do),
// --apply (set the control files' settings and end, without the screens;
// with --watch, keep them where the front end offers it),
// --help and --version.
#ifndef TACTIMO_HOST_OPTIONS_H
#define TACTIMO_HOST_OPTIONS_H

#include <string>

namespace host {

struct Options {
    bool Apply = false;   // --apply: the control files' settings, no screens
    bool Watch = false;   // --watch (with --apply): then keep them (frontend.h)
    // The folder the -C options lead to, as the user wrote it ("" for the
    // current directory), for messages about it.
    std::string Directory;
};

// Exit codes of the host program, beside the program's own: a usage error;
// output that could not be written (the full-screen program's closing
// lines, --help, --version); Esc on a screen smaller than the PC's
// (screensize.h), nothing saved.
enum : int { UsageExitCode = 2, OutputExitCode = 74, TooSmallExitCode = 75 };

// Standard output flushed; false, after a line on standard error saying why,
// when it could not all be written (a full disk, a closed descriptor) or
// `everyWriteTook` says an earlier write was already refused.
bool StandardOutputWritten(bool everyWriteTook = true);

// The folder the program runs in, for a message: Options::Directory in
// quotes, or "the current directory".
std::string FolderName(const Options& options);

// Reads the arguments and enters the -C directories in the order given. Returns
// -1 when the program is to run with `options`; otherwise the exit code to
// end with at once: 0 after --help or --version (printed on standard output;
// OutputExitCode when that could not be written), UsageExitCode after a
// one-line error on standard error (an unknown option, a missing directory,
// a stray argument, a directory that cannot be entered).
int ParseOptions(int argc, char** argv, Options& options);

}  // namespace host

#endif
