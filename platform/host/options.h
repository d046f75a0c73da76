// The host program's command line: -C DIR (run in DIR, as make and git do),
// --apply (set the control files' settings and end, without the screens),
// --help and --version.
#ifndef TACTIMO_HOST_OPTIONS_H
#define TACTIMO_HOST_OPTIONS_H

namespace host {

struct Options {
    bool Apply = false;   // --apply: the control files' settings, no screens
};

// Exit codes of the command line itself.
enum : int { UsageExitCode = 2 };

// Reads the arguments and enters the -C directories in the order given. Returns
// -1 when the program is to run with `options`; otherwise the exit code to
// end with at once: 0 after --help or --version (printed on standard output),
// UsageExitCode after a one-line error on standard error (an unknown option,
// a missing directory, a stray argument, a directory that cannot be entered).
int ParseOptions(int argc, char** argv, Options& options);

}  // namespace host

#endif
