// The terminal session. Signal handlers only set flags (or, for a crash,
// write a prepared reset string and the saved tty modes, then die of the same
// signal); the main loop acts on the flags through Service().
//
// Any-motion mouse reporting (xterm mode 1003) is asked for by this file, not
// by ncurses: ncurses asks only for button reports, and it repeats that
// request on every mousemask() and on the first refresh after endwin(), which
// would replace any-motion. So 1003 is sent last, after those.
#include "platform/terminal/session.h"

#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace terminal {

namespace {

volatile std::sig_atomic_t PendingEnd = 0;        // a termination signal's number
volatile std::sig_atomic_t PendingStop = 0;       // SIGTSTP
volatile std::sig_atomic_t PendingContinue = 0;   // SIGCONT
volatile std::sig_atomic_t FullScreen = 0;        // the crash handler has work to do

// For the crash handler: everything it writes is prepared beforehand.
char ResetString[512];
size_t ResetLength = 0;
int ResetFd = -1;
struct termios FoundModes;
bool HaveModes = false;

const int EndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

const char AnyMotionOn[] = "\033[?1003h";
const char MouseOff[] = "\033[?1003l\033[?1002l\033[?1006l\033[?1000l";

// A terminfo string to the terminal (not to standard output, which may be
// redirected), with its padding.
FILE* Terminal = nullptr;
int ToTerminal(int byte) { return std::fputc(byte, Terminal); }
void Emit(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || Terminal == nullptr) return;
    tputs(value, 1, ToTerminal);
    std::fflush(Terminal);
}

void OnEnd(int signal) { PendingEnd = signal; }
void OnStop(int) { PendingStop = 1; }
void OnContinue(int) { PendingContinue = 1; }

void OnCrash(int signal) {
    if (FullScreen) {
        ssize_t ignored = write(ResetFd, ResetString, ResetLength);
        (void)ignored;
        if (HaveModes) tcsetattr(ResetFd, TCSANOW, &FoundModes);
    }
    std::signal(signal, SIG_DFL);
    raise(signal);   // delivered with the default action when this handler returns
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART: a signal ends ncurses' wait for input at once
    sigaction(signal, &action, nullptr);
}

// A terminfo string without its padding ($<5>), appended to the reset string.
void AppendCapability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) { p = end; continue; }
        }
        if (ResetLength + 1 < sizeof ResetString) ResetString[ResetLength++] = *p;
    }
}

void AppendText(const char* text) {
    for (; *text != '\0' && ResetLength + 1 < sizeof ResetString; ++text) ResetString[ResetLength++] = *text;
}

}  // namespace

bool Session::Open(std::string& error) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        input_ = stdin;
        output_ = stdout;
        fd_ = STDOUT_FILENO;
    } else {
        int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = "no terminal: standard input or output is redirected and there is no controlling terminal";
            return false;
        }
        input_ = fdopen(fd, "r");
        output_ = fdopen(dup(fd), "w");
        fd_ = fileno(output_);
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        error = "TERM is not set, so the terminal type is unknown";
        return false;
    }
    term_ = term;
    // The terminal description is read once, by newterm, which sends nothing
    // before the first refresh: a terminal that fails the checks is left as
    // it was. It sets ncurses' tty modes at once; those wait for Enter.
    HaveModes = tcgetattr(fd_, &FoundModes) == 0;
    screen_ = newterm(term_.c_str(), output_, input_);
    if (screen_ == nullptr) {
        int status = 0;
        if (setupterm(term_.c_str(), fd_, &status) == OK) del_curterm(cur_term);
        if (status == 1) error = "the terminal type '" + term_ + "' is a hardcopy terminal";
        else if (status == 0) error = "unknown terminal type '" + term_ + "' (TERM)";
        else error = "no terminal descriptions (terminfo) found for '" + term_ + "'";
        return false;
    }
    if (HaveModes) tcsetattr(fd_, TCSANOW, &FoundModes);
    char* address = tigetstr(const_cast<char*>("cup"));
    if (address == nullptr || address == reinterpret_cast<char*>(-1)) {
        delscreen(screen_);
        screen_ = nullptr;
        error = "the terminal type '" + term_ + "' cannot address the cursor";
        return false;
    }
    ResetLength = 0;
    AppendText(MouseOff);
    AppendCapability("sgr0");
    AppendCapability("rmkx");
    AppendCapability("cnorm");
    AppendCapability("rmcup");
    ResetFd = fd_;
    Terminal = output_;

    for (int signal : EndSignals) Handle(signal, OnEnd);
    for (int signal : CrashSignals) Handle(signal, OnCrash);
    return true;
}

void Session::Enter() {
    // Until the screen has been through endwin() once, ncurses flushes its
    // output after every cursor move, a write for each row of an update;
    // after it, an update is one write (up to ncurses' buffer of 25 rows).
    endwin();
    set_escdelay(25);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    curs_set(0);
    Handle(SIGTSTP, OnStop);
    Handle(SIGCONT, OnContinue);
    mouse_ = mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr) != 0 && has_mouse();
    mouseinterval(0);
    wrefresh(stdscr);
    active_ = true;
    FullScreen = 1;
    RequestAnyMotion(true);
}

void Session::RequestAnyMotion(bool on) {
    // Only xterm-style reporting (kmous starting with CSI) knows mode 1003.
    char* kmous = tigetstr(const_cast<char*>("kmous"));
    if (!mouse_ || kmous == nullptr || kmous == reinterpret_cast<char*>(-1) || kmous[0] != '\033') return;
    std::fputs(on ? AnyMotionOn : "\033[?1003l", output_);
    std::fflush(output_);
}

// Out of full-screen mode with the tty modes as they were found, and
// Ctrl-Z back to stopping the process.
void Session::LeaveFullScreen() {
    RequestAnyMotion(false);
    // ncurses leaves the keypad mode on.
    Emit("rmkx");
    endwin();
    std::fflush(output_);
    if (HaveModes) tcsetattr(fd_, TCSADRAIN, &FoundModes);
    FullScreen = 0;
    std::signal(SIGTSTP, SIG_DFL);
}

void Session::Leave() {
    if (!active_) return;
    LeaveFullScreen();
    active_ = false;
    std::signal(SIGCONT, SIG_DFL);
}

bool Session::HungUp() const {
    struct pollfd terminal = {fileno(input_), POLLIN, 0};
    return poll(&terminal, 1, 0) > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool Session::Service() {
    if (PendingEnd != 0) throw Interrupted{PendingEnd};
    bool redraw = false;
    if (PendingStop) {
        PendingStop = 0;
        LeaveFullScreen();
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        raise(SIGTSTP);
        // Stopped until SIGCONT.
        Handle(SIGTSTP, OnStop);
        FullScreen = 1;
        redraw = true;
    }
    if (PendingContinue) {
        // Also after a stop that was not ours (SIGSTOP): the shell may have
        // changed the tty modes and drawn over the screen.
        PendingContinue = 0;
        reset_prog_mode();
        redraw = true;
    }
    if (PendingEnd != 0) throw Interrupted{PendingEnd};
    return redraw;
}

void Session::Redrawn() {
    keypad(stdscr, TRUE);
    RequestAnyMotion(true);
}

}  // namespace terminal
