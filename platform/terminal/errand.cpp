// Bounded waits on other programs (see errand.h).
//
// The child tells its parent three things through a pipe, one message each
// (a kind byte, a 32-bit length, the bytes; shorter than PIPE_BUF, so each
// write is whole): whom it now waits on ('W'), reply bytes ('R'), and its
// result ('D'). The parent reads them until the pipe's end of file (the
// child has ended), the deadline or an ending signal; at the deadline it
// kills the child and gives up the last one named. A program run by exec
// keeps the pipe's writing end open (not close-on-exec), so its end of file
// is its exit, and its exit status is the result.
#include "platform/terminal/errand.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace terminal {

namespace {

std::vector<std::string> SilentOnes;
const sigset_t* LetIn = nullptr;
bool (*EndPendingCheck)() = nullptr;

bool EndPending() { return EndPendingCheck != nullptr && EndPendingCheck(); }

void GiveUp(const std::string& who) {
    if (!GivenUp(who)) SilentOnes.push_back(who);
}

int64_t NowMillis() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The child's descriptor for its messages, where it will not be closed.
constexpr int ChildFd = 3;

// In the child, before the work: alone in a process group, dying with its
// parent, every signal at its default (no handler of the parent's, the
// terminal's crash handler least of all) and blocked (for the work's own
// threads), /dev/null as its standard files, and no descriptor of the
// parent's but the message pipe. Only async-signal-safe calls: the parent
// may have threads of its own (a test's).
void BecomeChild(pid_t parent, int pipeFd, bool forExec) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    struct sigaction defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);
    sigset_t mask;
    if (forExec) sigemptyset(&mask);
    else sigfillset(&mask);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    if (pipeFd != ChildFd) dup2(pipeFd, ChildFd);
    fcntl(ChildFd, F_SETFD, forExec ? 0 : FD_CLOEXEC);
    if (syscall(SYS_close_range, ChildFd + 1, ~0U, 0) != 0) {
        for (int fd = ChildFd + 1; fd < 1024; ++fd) close(fd);
    }
}

// Reads the messages in `buffer` into `outcome` and `who`; what is left is
// an unfinished message.
void TakeMessages(std::string& buffer, Outcome& outcome, std::string& who) {
    for (;;) {
        if (buffer.size() < 5) return;
        uint32_t length;
        std::memcpy(&length, buffer.data() + 1, 4);
        if (buffer.size() < 5 + size_t(length)) return;
        std::string bytes = buffer.substr(5, length);
        switch (buffer[0]) {
        case 'W': who = bytes; break;
        case 'R': outcome.Reply += bytes; break;
        case 'D': if (bytes.size() == 4) std::memcpy(&outcome.Code, bytes.data(), 4); break;
        default: break;
        }
        buffer.erase(0, 5 + size_t(length));
    }
}

// SIGCHLD at its default while a child is awaited: a parent that started
// the program with it ignored would have the child reaped unseen.
class ChildrenSeen {
public:
    ChildrenSeen() {
        struct sigaction defaults;
        std::memset(&defaults, 0, sizeof defaults);
        defaults.sa_handler = SIG_DFL;
        sigemptyset(&defaults.sa_mask);
        sigaction(SIGCHLD, &defaults, &saved_);
    }
    ~ChildrenSeen() { sigaction(SIGCHLD, &saved_, nullptr); }
    ChildrenSeen(const ChildrenSeen&) = delete;
    ChildrenSeen& operator=(const ChildrenSeen&) = delete;

private:
    struct sigaction saved_;
};

// Starts the child (`run` is what it does, and never returns) and awaits
// it. `exitStatus`: its exit status is the result (a program run by exec).
Outcome Await(const std::string& first, const std::function<void()>& run, bool exitStatus) {
    Outcome outcome;
    if (GivenUp(first)) {
        outcome.How = Outcome::Silent;
        return outcome;
    }
    if (EndPending()) {
        outcome.How = Outcome::Interrupted;
        return outcome;
    }
    ChildrenSeen seen;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return outcome;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        BecomeChild(parent, fds[1], exitStatus);
        run();
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return outcome;
    }
    setpgid(pid, pid);   // as the child does, whichever comes first
    std::string who = first, buffer;
    int64_t deadline = NowMillis() + AnswerMillis;
    bool ended = false;
    for (;;) {
        if (EndPending()) {
            outcome.How = Outcome::Interrupted;
            break;
        }
        int64_t left = deadline - NowMillis();
        if (left <= 0) {
            outcome.How = Outcome::Silent;
            break;
        }
        struct timespec timeout = {time_t(left / 1000), long(left % 1000) * 1000000};
        struct pollfd wait = {fds[0], POLLIN, 0};
        int ready = ppoll(&wait, 1, &timeout, LetIn);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char bytes[512];
        ssize_t count = read(fds[0], bytes, sizeof bytes);
        if (count > 0) {
            buffer.append(bytes, size_t(count));
            TakeMessages(buffer, outcome, who);
        } else if (count == 0 || errno != EINTR) {
            ended = true;
            break;
        }
    }
    close(fds[0]);
    // The child's whole group: a program it ran goes with it.
    if (!ended) kill(-pid, SIGKILL), kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (outcome.How == Outcome::Silent) GiveUp(who);
    if (ended && exitStatus) outcome.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!ended) {
        outcome.Code = -1;
        outcome.Reply.clear();
    }
    return outcome;
}

}  // namespace

void Errand::Send(char kind, const std::string& bytes) {
    std::string message(1, kind);
    uint32_t length = uint32_t(bytes.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message += bytes;
    for (size_t done = 0; done < message.size();) {
        ssize_t count = write(fd_, message.data() + done, message.size() - done);
        if (count > 0) done += size_t(count);
        else if (count < 0 && errno == EINTR) continue;
        else return;
    }
}

void Errand::Waiting(const std::string& who) { Send('W', who); }
void Errand::Reply(const std::string& bytes) { Send('R', bytes); }
void Errand::Finish(int code) { Send('D', std::string(reinterpret_cast<const char*>(&code), 4)); }

Outcome RunErrand(const std::string& who, const std::function<int(Errand&)>& work) {
    return Await(who, [&work] {
        Errand errand(ChildFd);
        errand.Finish(work(errand));
        _exit(0);
    }, false);
}

Outcome RunBounded(const std::string& who, const std::string& program, const std::vector<std::string>& arguments) {
    // Made before the fork: the child only calls async-signal-safe functions.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return Await(who, [&] {
        execv(program.c_str(), argv.data());
        _exit(127);
    }, true);
}

namespace {

volatile std::sig_atomic_t Rang = 0;
void OnAlarm(int) { Rang = 1; }

}  // namespace

bool WithinBound(const std::string& who, const std::function<void()>& call) {
    if (GivenUp(who) || EndPending()) return false;
    struct sigaction alarm, saved;
    std::memset(&alarm, 0, sizeof alarm);
    alarm.sa_handler = OnAlarm;   // no SA_RESTART: the waiting call returns
    sigemptyset(&alarm.sa_mask);
    sigaction(SIGALRM, &alarm, &saved);
    sigset_t open, found;
    sigprocmask(SIG_SETMASK, nullptr, &found);
    open = LetIn != nullptr ? *LetIn : found;
    sigdelset(&open, SIGALRM);
    Rang = 0;
    sigprocmask(SIG_SETMASK, &open, nullptr);
    struct itimerval timer = {{0, 0}, {AnswerMillis / 1000, (AnswerMillis % 1000) * 1000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
    call();
    struct itimerval off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigprocmask(SIG_SETMASK, &found, nullptr);
    sigaction(SIGALRM, &saved, nullptr);
    if (Rang) GiveUp(who);
    return !Rang && !EndPending();
}

bool GivenUp(const std::string& who) {
    return std::find(SilentOnes.begin(), SilentOnes.end(), who) != SilentOnes.end();
}

const std::vector<std::string>& Silent() { return SilentOnes; }

void Forgive(const std::string& who) {
    SilentOnes.erase(std::remove(SilentOnes.begin(), SilentOnes.end(), who), SilentOnes.end());
}

void LetSignalsIn(const sigset_t* mask, bool (*endPending)()) {
    LetIn = mask;
    EndPendingCheck = endPending;
}

}  // namespace terminal
