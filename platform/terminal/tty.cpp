// The terminal (see tty.h). Signal handlers only set flags (or, for a crash,
// write a prepared reset string and the saved tty modes, then die of the same
// signal). Outside Wait() those signals are blocked, and Wait() lets them in
// atomically with its ppoll, so a signal is acted on at once wherever it
// arrives and no wait needs a cap to notice one.
//
// ncurses only draws. The input bytes are read here and decoded by the
// program (decoder.h), so the keypad transmit mode and the mouse reporting
// modes are asked for here too; ncurses, never told of the mouse, never
// replaces that request.
//
// Map: the signal table and handlers; the reset string for a crash; Open;
// Enter, Leave and the tty modes; Wait and Read; Service.
#include "platform/terminal/tty.h"

#include "platform/terminal/errand.h"

#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace terminal {

namespace {

volatile std::sig_atomic_t PendingEnd = 0;        // a signal's number whose default ends the process
volatile std::sig_atomic_t PendingStop = 0;       // SIGTSTP
volatile std::sig_atomic_t PendingContinue = 0;   // SIGCONT
volatile std::sig_atomic_t PendingResize = 0;     // SIGWINCH
volatile std::sig_atomic_t FullScreen = 0;        // the crash handler has work to do

// For the crash handler: everything it writes is prepared beforehand.
char ResetString[512];
size_t ResetLength = 0;
int ResetFd = -1;
struct termios FoundModes;
bool HaveModes = false;

// Every signal whose default action ends the process, apart from the crashes
// below (and SIGKILL, which cannot be caught); the real-time signals join them.
const int FixedEndSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                               SIGVTALRM, SIGPROF, SIGIO, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR};
// Raised by a fault of this process itself: never blocked.
const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
// Job control and the window size: acted on by Service().
const int ControlSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

std::vector<int> EndSignals() {
    std::vector<int> signals(std::begin(FixedEndSignals), std::end(FixedEndSignals));
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

// The dispositions the process was started with, put back on Leave().
struct sigaction Found[NSIG];
bool Changed[NSIG];

const char MouseOff[] = "\033[?1003l\033[?1002l\033[?1006l\033[?1000l";

// A terminfo string to the terminal (not to standard output, which may be
// redirected), with its padding.
FILE* Terminal = nullptr;
int ToTerminal(int byte) { return std::fputc(byte, Terminal); }
void Emit(const char* name) {
    const char* value = Capability(name);
    if (value == nullptr || Terminal == nullptr) return;
    tputs(value, 1, ToTerminal);
    std::fflush(Terminal);
}

void OnEnd(int signal) { PendingEnd = signal; }
void OnStop(int) { PendingStop = 1; }
void OnContinue(int) { PendingContinue = 1; }
void OnResize(int) { PendingResize = 1; }

void OnCrash(int signal) {
    if (FullScreen) {
        ssize_t ignored = write(ResetFd, ResetString, ResetLength);
        (void)ignored;
        if (HaveModes) tcsetattr(ResetFd, TCSANOW, &FoundModes);
    }
    std::signal(signal, SIG_DFL);
    raise(signal);   // delivered with the default action when this handler returns
}

// `found` keeps the disposition it replaces, for Leave().
void Handle(int signal, void (*handler)(int), bool found = true) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART: a signal ends the wait at once
    bool keep = found && !Changed[signal];
    sigaction(signal, &action, keep ? &Found[signal] : nullptr);
    if (keep) Changed[signal] = true;
}

// Blocks (SIG_BLOCK) or unblocks (SIG_UNBLOCK) one signal.
void Mask(int how, int signal) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    sigprocmask(how, &one, nullptr);
}

// A signal the process was started with ignored (nohup) stays ignored.
bool Ignored(int signal) {
    struct sigaction action;
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// A terminfo string without its padding ($<5>), appended to the reset string.
void AppendCapability(const char* name) {
    const char* value = Capability(name);
    if (value == nullptr) return;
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

const char* Capability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

bool Tty::Open(std::string& error) {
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
        output_ = fdopen(fcntl(fd, F_DUPFD_CLOEXEC, 0), "w");
        fd_ = fileno(output_);
    }
    in_ = fileno(input_);
    controlling_ = tcgetsid(in_) == getsid(0);
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        error = "TERM is not set, so the terminal type is unknown";
        return false;
    }
    term_ = term;
    // Caught before newterm, so ncurses installs no handlers of its own
    // (its SIGTSTP, SIGINT, SIGTERM and SIGWINCH handlers go in only where it
    // finds the default).
    sigset_t held;
    sigemptyset(&held);
    for (int signal : EndSignals()) {
        if (Ignored(signal)) continue;
        Handle(signal, OnEnd);
        sigaddset(&held, signal);
    }
    Handle(SIGTSTP, OnStop);
    Handle(SIGCONT, OnContinue);
    Handle(SIGWINCH, OnResize);
    for (int signal : ControlSignals) sigaddset(&held, signal);
    // The crash handler stays to the end: it does nothing once the terminal is left.
    for (int signal : CrashSignals) Handle(signal, OnCrash, false);
    sigprocmask(SIG_BLOCK, &held, &found_);
    waiting_ = found_;
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&held, signal) == 1) sigdelset(&waiting_, signal);
    // A wait on another program is a wait too.
    LetSignalsIn(&waiting_, [] { return PendingEnd != 0; });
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
        Leave();
        return false;
    }
    if (HaveModes) tcsetattr(fd_, TCSANOW, &FoundModes);
    if (Capability("cup") == nullptr) {
        delscreen(screen_);
        screen_ = nullptr;
        error = "the terminal type '" + term_ + "' cannot address the cursor";
        Leave();
        return false;
    }
    ResetLength = 0;
    AppendText(MouseOff);
    AppendCapability("op");
    AppendCapability("sgr0");
    AppendCapability("rmkx");
    AppendCapability("cnorm");
    AppendCapability("rmcup");
    ResetFd = fd_;
    Terminal = output_;
    return true;
}

// ncurses' modes and ours: Ctrl-S and Ctrl-Q are keys (flow control would
// stop the output until Ctrl-Q), and a read returns at once with whatever has
// arrived, so no read can outlast the wait before it. Kept as ncurses' program
// mode, which it restores after a stop.
void Tty::InputModes() {
    struct termios modes;
    if (tcgetattr(fd_, &modes) == 0) {
        modes.c_iflag &= ~tcflag_t(IXON);
        // Not the controlling terminal: its signal characters would signal
        // the processes of the session it belongs to, not this one.
        if (!controlling_) {
            if ((modes.c_lflag & ISIG) && modes.c_cc[VINTR] != _POSIX_VDISABLE)
                interrupt_ = (unsigned char)modes.c_cc[VINTR];
            modes.c_lflag &= ~tcflag_t(ISIG);
        }
        modes.c_cc[VMIN] = 0;
        modes.c_cc[VTIME] = 0;
        tcsetattr(fd_, TCSANOW, &modes);
    }
    def_prog_mode();
}

void Tty::Enter() {
    // Until the screen has been through endwin() once, ncurses flushes its
    // output after every cursor move, a write for each row of an update;
    // after it, an update is one write (up to ncurses' buffer of 25 rows).
    endwin();
    cbreak();
    noecho();
    nonl();
    // ncurses never reads the input, and must not hold back its output for it.
    typeahead(-1);
    InputModes();
    curs_set(0);
    // The model's tick waits end on the tick boundary, not up to the
    // kernel's default 50 us later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // Mouse reports as the terminal description announces them (kmous):
    // xterm's SGR form (Esc [ <) or X10 (Esc [ M).
    const char* kmous = Capability("kmous");
    mouse_ = kmous != nullptr && std::strncmp(kmous, "\033[", 2) == 0;
    sgr_ = kmous != nullptr && std::strcmp(kmous, "\033[<") == 0;
    wrefresh(stdscr);
    console_.Open(term_);
    active_ = true;
    FullScreen = 1;
    Redrawn();
}

// Keypad transmit mode, so the keys send what the terminal description
// says, and mouse reporting: buttons and any motion.
void Tty::Redrawn() {
    Emit("smkx");
    if (!mouse_) return;
    std::fputs(sgr_ ? "\033[?1000h\033[?1006h\033[?1003h" : "\033[?1000h\033[?1003h", output_);
    std::fflush(output_);
}

// Out of full-screen mode with the tty modes as they were found.
void Tty::LeaveFullScreen() {
    console_.Close();   // gpm's own pointer back on the console
    if (mouse_) {
        std::fputs(MouseOff, output_);
        std::fflush(output_);
    }
    Emit("rmkx");
    // The screen sends small changes itself and leaves their colours in
    // force, where ncurses takes them to be the default.
    Emit("op");
    Emit("sgr0");
    endwin();
    std::fflush(output_);
    if (HaveModes) tcsetattr(fd_, TCSADRAIN, &FoundModes);
    FullScreen = 0;
}

void Tty::Leave() {
    if (active_) LeaveFullScreen();
    active_ = false;
    // The signals as the process found them; one held back meanwhile acts now.
    for (int signal = 1; signal < NSIG; ++signal)
        if (Changed[signal]) {
            sigaction(signal, &Found[signal], nullptr);
            Changed[signal] = false;
        }
    sigprocmask(SIG_SETMASK, &found_, nullptr);
    LetSignalsIn(nullptr, nullptr);
}

void Tty::DieOf(int signal) {
    std::signal(signal, SIG_DFL);
    Mask(SIG_UNBLOCK, signal);
    raise(signal);
    _exit(128 + signal);   // a signal whose default is to do nothing
}

void Tty::AskForSize(int height, int width) {
    std::fprintf(output_, "\033[8;%d;%dt", height, width);
    std::fflush(output_);
}

Tty::Ready Tty::Wait(const struct timespec* timeout) {
    // The console mouse's descriptor is -1 (left out) when there is none.
    struct pollfd waited[2] = {{in_, POLLIN, 0}, {console_.Descriptor(), POLLIN, 0}};
    Ready ready;
    if (ppoll(waited, 2, timeout, &waiting_) <= 0) return ready;   // the time is up, or a signal for Service()
    // Also a hang-up: reading it closes the connection.
    ready.ConsoleMouse = waited[1].revents != 0;
    ready.Input = (waited[0].revents & POLLIN) != 0;
    if (!ready.Input && (waited[0].revents & (POLLHUP | POLLERR | POLLNVAL))) throw Interrupted{SIGHUP};
    return ready;
}

size_t Tty::Read(char* buffer, size_t size) {
    ssize_t count = read(in_, buffer, size);
    if (count > 0) {
        if (!controlling_) {
            // Ctrl-C as the terminal's own signal: what came with it is
            // dropped, as the terminal flushes its input then.
            if (interrupt_ >= 0 && std::memchr(buffer, interrupt_, size_t(count)) != nullptr)
                throw Interrupted{SIGINT};
            lookUpSize_ = true;
        }
        return size_t(count);
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    // Readable, yet nothing (end of file, or EIO once hung up): the terminal
    // is gone, and no key can come any more.
    throw Interrupted{SIGHUP};
}

bool Tty::Service() {
    if (PendingEnd != 0) throw Interrupted{PendingEnd};
    bool redraw = false;
    if (PendingStop) {
        PendingStop = 0;
        LeaveFullScreen();
        std::signal(SIGTSTP, SIG_DFL);
        Mask(SIG_UNBLOCK, SIGTSTP);
        raise(SIGTSTP);
        // Stopped until SIGCONT; ncurses' next refresh restores its tty modes.
        Mask(SIG_BLOCK, SIGTSTP);
        Handle(SIGTSTP, OnStop, false);
        console_.Open(term_);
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
    if (PendingResize) {
        PendingResize = 0;
        struct winsize size;
        if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
            resize_term(size.ws_row, size.ws_col);
        redraw = true;
    }
    if (lookUpSize_) {
        // No SIGWINCH reaches a process the terminal is not the controlling
        // terminal of: a new size is found at the next input.
        lookUpSize_ = false;
        struct winsize size;
        if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
            (size.ws_row != LINES || size.ws_col != COLS)) {
            resize_term(size.ws_row, size.ws_col);
            redraw = true;
        }
    }
    if (PendingEnd != 0) throw Interrupted{PendingEnd};
    return redraw;
}

}  // namespace terminal
