// A program on a pseudo-terminal of 80x25, started the way the benchmark and
// the end-to-end checks that tmux cannot make (tests/e2e/terminal) start the
// Linux program; and the monotonic clock they both read.
#ifndef TACTIMO_BENCH_PTY_H
#define TACTIMO_BENCH_PTY_H

#include <pty.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace pty {

inline double Seconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Starts `program` (given `argument`, when there is one) in `directory` on a
// new pseudo-terminal of 80x25 whose TERM is `term`, with LANG C.UTF-8, no
// DISPLAY or XDG_CURRENT_DESKTOP (its R and D steps must not reach the real
// desktop's keyboard), no COLORTERM or NO_COLOR (the colours are the terminal
// type's, whoever runs it) and every signal at its default action. Returns its
// pid with the master side in `master`; ends the caller with a message when
// no pseudo-terminal can be had.
inline pid_t Start(const std::string& program, const std::string& directory, const std::string& term,
                   int& master, const std::string& argument = "") {
    // Everything the child needs is made here: between fork and exec it may
    // only make async-signal-safe calls.
    std::vector<std::string> variables = {"TERM=" + term, "LANG=C.UTF-8"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string variable = *entry;
        std::string name = variable.substr(0, variable.find('='));
        if (name != "TERM" && name != "LANG" && name != "DISPLAY" && name != "XDG_CURRENT_DESKTOP" &&
            name != "COLORTERM" && name != "NO_COLOR")
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    if (!argument.empty()) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    struct winsize size;
    std::memset(&size, 0, sizeof size);
    size.ws_row = 25;
    size.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

}  // namespace pty

#endif
