// Waiting on other programs: the X server, GIO and dconf, the session bus,
// Plasma's config writer, gpm. None of them is waited on for longer than
// AnswerMillis; one that does not answer by then is given up for the rest of
// the run (no later change waits on it again), and named afterwards in one
// line, "X server :0 does not answer".
//
// A request is an errand: it runs in a short-lived child process of its own,
// and this process waits for the child's answer with a deadline and kills it
// when the time is up. Whatever the library does in there (Xlib ending the
// process when the server goes away, GLib's threads and their locks, a read
// that never returns), it cannot end or block this process or touch its
// terminal. The child is in a process group of its own (the terminal's
// Ctrl-C and Ctrl-Z are this process's), dies with this process, and has
// /dev/null for its standard input, output and error.
//
// While an errand is awaited the program's signals act as in the terminal's
// own wait (tty.h registers them): a signal that ends the program gives the
// errand up at once, and no later one starts.
//
// gpm is the exception: its connection must live in this process, so its
// calls run here, under a timer whose signal interrupts the system call that
// waits (connect, write): WithinBound.
//
// Map: Outcome, Errand; RunErrand, RunBounded; WithinBound; GivenUp, Silent,
// Forgive; LetSignalsIn.
#ifndef TACTIMO_TERMINAL_ERRAND_H
#define TACTIMO_TERMINAL_ERRAND_H

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace terminal {

// How long another program is given to answer one request.
constexpr int AnswerMillis = 2000;

// What came of an errand.
struct Outcome {
    enum Kind {
        Done,          // the child ran to its end: Code and Reply are its own
        Silent,        // no answer in time (or given up before): nothing is known
        Interrupted,   // a signal that ends the program came first
    } How = Done;
    int Code = -1;     // what the work returned; -1: the child died without saying
    std::string Reply; // what the work sent back (Errand::Reply)
};

// The child's side of an errand.
class Errand {
public:
    explicit Errand(int fd) : fd_(fd) {}
    // From now on the child waits on `who`: the one named, and given up,
    // when no answer comes.
    void Waiting(const std::string& who);
    // Bytes for Outcome::Reply, appended.
    void Reply(const std::string& bytes);
    // The work's result, sent as it ends (RunErrand does it).
    void Finish(int code);

private:
    void Send(char kind, const std::string& bytes);
    int fd_;
};

// Runs `work` in a child process and waits for it at most AnswerMillis;
// `who` is waited on until the work names someone else. Nothing runs when
// `who` has been given up already (Silent) or an ending signal is pending
// (Interrupted).
Outcome RunErrand(const std::string& who, const std::function<int(Errand&)>& work);

// Runs `program` with `arguments` (no shell; standard input, output and
// error on /dev/null) as an errand to `who`; Code is its exit status.
Outcome RunBounded(const std::string& who, const std::string& program, const std::vector<std::string>& arguments);

// Calls `call` in this process with the timer set to AnswerMillis and the
// program's signals let in, so a system call waiting in it returns (EINTR)
// at the deadline or at a signal. False when it did not finish on its own
// (and, at the deadline, `who` is given up), or when `who` was given up
// already and `call` was not made.
bool WithinBound(const std::string& who, const std::function<void()>& call);

// `who` has not answered once this run.
bool GivenUp(const std::string& who);
// Those who did not answer, in the order they fell silent.
const std::vector<std::string>& Silent();
// `who` is waited on again from now on: a run that outlives one silence
// (the watcher's) asks once more at its next change.
void Forgive(const std::string& who);

// The signals let in while an errand is awaited (`mask`, as ppoll takes
// it), and whether one of them asks the program to end. Null for both: the
// process's own mask, and nothing ends an errand early.
void LetSignalsIn(const sigset_t* mask, bool (*endPending)());

}  // namespace terminal

#endif
