// Errands: work in a short-lived child with a deadline, and the one it waited
// on given up when no answer comes. The silent cases each wait out the
// bound once; the figures are not checked (tools/bench has the times), only
// the outcome. The record of who was given up is the process's own, so each
// test names its own.
#include "platform/host/apply.h"
#include "platform/terminal/errand.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace {

using terminal::Errand;
using terminal::Outcome;

int Named(const std::string& who) {
    const auto& silent = terminal::Silent();
    return int(std::count(silent.begin(), silent.end(), who));
}

std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/tactimo-errand-" + std::to_string(getpid()) + "-" + name;
}

TEST(Errand, TheChildsResultAndReplyComeBack) {
    Outcome outcome = terminal::RunErrand("a helpful one", [](Errand& errand) {
        errand.Reply("delay ");
        errand.Reply(std::string(1000, '5'));
        return 7;
    });
    EXPECT_EQ(outcome.How, Outcome::Done);
    EXPECT_EQ(outcome.Code, 7);
    EXPECT_EQ(outcome.Reply, "delay " + std::string(1000, '5'));
    // A child that dies without a word: done, and nothing known.
    outcome = terminal::RunErrand("a crashing one", [](Errand&) -> int {
        raise(SIGKILL);
        return 0;
    });
    EXPECT_EQ(outcome.How, Outcome::Done);
    EXPECT_EQ(outcome.Code, -1);
    EXPECT_EQ(Named("a crashing one"), 0);
}

TEST(Errand, OneThatDoesNotAnswerIsGivenUpForTheRun) {
    // The child names whom it waits on; the last one named is given up.
    // What it sent before it fell silent is not an answer.
    Outcome outcome = terminal::RunErrand("the first", [](Errand& errand) {
        errand.Reply("half an answer");
        errand.Waiting("the second");
        pause();
        return 0;
    });
    EXPECT_EQ(outcome.How, Outcome::Silent);
    EXPECT_EQ(outcome.Reply, "");
    EXPECT_EQ(outcome.Code, -1);
    EXPECT_EQ(Named("the second"), 1);
    EXPECT_EQ(Named("the first"), 0);
    EXPECT_EQ(host::NoAnswerLine("the second"), "the second does not answer");
    // Given up: a later errand to it is not even started.
    const std::string ran = TempPath("ran");
    outcome = terminal::RunErrand("the second", [&ran](Errand&) {
        std::ofstream(ran) << "ran";
        return 0;
    });
    EXPECT_EQ(outcome.How, Outcome::Silent);
    EXPECT_NE(access(ran.c_str(), F_OK), 0);
    EXPECT_EQ(Named("the second"), 1);
}

TEST(Errand, AProgramThatNeverReturnsGoesWithItsGroup) {
    const std::string script = TempPath("writer"), pids = TempPath("pids");
    std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pids << "'\nsleep 600 &\necho $! >> '" << pids
                          << "'\nwait\n";
    chmod(script.c_str(), 0755);
    Outcome outcome = terminal::RunBounded("a stuck writer", script, {"--key", "value"});
    EXPECT_EQ(outcome.How, Outcome::Silent);
    EXPECT_EQ(Named("a stuck writer"), 1);
    // The program and what it started are gone (reaped, or a zombie of
    // another parent's at worst: nothing that still runs). SIGKILL acts as
    // each is next scheduled: the loop is a guard, not a timing check.
    std::ifstream list(pids);
    int pid = 0, count = 0;
    while (list >> pid) {
        ++count;
        std::string stat;
        for (int tries = 0; tries < 500; ++tries) {
            stat.clear();
            std::ifstream(std::string("/proc/") + std::to_string(pid) + "/stat") >> stat >> stat >> stat;
            if (stat.empty() || stat == "Z") break;
            usleep(10000);
        }
        EXPECT_TRUE(stat.empty() || stat == "Z") << "process " << pid << " is " << stat;
    }
    EXPECT_EQ(count, 2);
    // One that returns: its exit status; one that dies of a signal: nothing known.
    const std::pair<const char*, int> quick[] = {
        {"[ \"$1\" = --key ] && exit 3", 3},
        {"exit 0", 0},
        {"kill -KILL $$", -1},
        {"kill -TERM $$", -1},
    };
    for (const auto& c : quick) {
        std::ofstream(script) << "#!/bin/sh\n" << c.first << "\n";
        outcome = terminal::RunBounded("a quick writer", script, {"--key"});
        EXPECT_EQ(outcome.How, Outcome::Done) << c.first;
        EXPECT_EQ(outcome.Code, c.second) << c.first;
    }
    EXPECT_EQ(Named("a quick writer"), 0);
    unlink(script.c_str());
    unlink(pids.c_str());
}

TEST(Errand, AnEndingSignalEndsTheWait) {
    static volatile sig_atomic_t ending = 0;
    ending = 0;
    sigset_t open;
    sigemptyset(&open);
    terminal::LetSignalsIn(&open, [] { return ending != 0; });
    struct sigaction action = {}, saved;
    action.sa_handler = [](int) { ending = 1; };
    sigaction(SIGUSR1, &action, &saved);
    sigset_t usr1, found;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &found);   // let in only while waiting, as the terminal does
    // The child sends the signal and then never answers.
    pid_t parent = getpid();
    Outcome outcome = terminal::RunErrand("an interrupted one", [parent](Errand&) {
        kill(parent, SIGUSR1);
        pause();
        return 0;
    });
    EXPECT_EQ(outcome.How, Outcome::Interrupted);
    EXPECT_EQ(Named("an interrupted one"), 0);
    // And no later errand starts.
    EXPECT_EQ(terminal::RunErrand("another", [](Errand&) { return 0; }).How, Outcome::Interrupted);
    EXPECT_FALSE(terminal::WithinBound("another", [] {}));
    sigprocmask(SIG_SETMASK, &found, nullptr);
    sigaction(SIGUSR1, &saved, nullptr);
    terminal::LetSignalsIn(nullptr, nullptr);
}

TEST(Errand, ACallInThisProcessIsCutShortAtTheBound) {
    int never[2];
    ASSERT_EQ(pipe(never), 0);
    ssize_t got = 1;
    char byte;
    EXPECT_FALSE(terminal::WithinBound("a silent daemon", [&] { got = read(never[0], &byte, 1); }));
    EXPECT_EQ(got, -1);
    EXPECT_EQ(Named("a silent daemon"), 1);
    EXPECT_TRUE(terminal::WithinBound("a quick daemon", [] {}));
    close(never[0]);
    close(never[1]);
}

}  // namespace
