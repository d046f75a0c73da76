// The Linux program on a pseudo-terminal of its own, for what tmux cannot
// tell: how the process ended (waitpid: died of a signal, or exited), and a
// run of garbled input.
//   tactimo_ptycheck signals TACTIMO SIGNAL...   each signal on the main menu
//                                               kills it with that very signal
//   tactimo_ptycheck fuzz TACTIMO RUNS SEED      garbled keys, then Esc until
//                                               it ends with its closing lines
// Every wait here is a guard against a hang, not a timing check.
#include "bench/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

using pty::Seconds;

// The program on a pseudo-terminal of 80x25 in a directory of its own.
struct Child {
    pid_t Pid = -1;
    int Master = -1;
    int Status = 0;
    bool Ended = false;
    std::string Output;
    std::string Directory;

    explicit Child(const std::string& program) {
        char name[] = "/tmp/tactimo-pty.XXXXXX";
        if (mkdtemp(name) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        Directory = name;
        Pid = pty::Start(program, Directory, "xterm-256color", Master);
    }
    ~Child() {
        if (!Ended) {
            kill(Pid, SIGKILL);
            waitpid(Pid, &Status, 0);
        }
        close(Master);
        std::filesystem::remove_all(Directory);
    }

    // Reads what comes for up to `seconds`, or until `text` has come (after
    // `from`) or the program has ended; true when the text (or the end) came.
    bool ReadUntil(const std::string& text, double seconds, size_t from = 0) {
        double until = Seconds() + seconds;
        for (;;) {
            if (!text.empty() && Output.find(text, from) != std::string::npos) return true;
            if (Ended || Reap()) return text.empty() || Output.find(text, from) != std::string::npos;
            double left = until - Seconds();
            if (left <= 0) return false;
            struct pollfd wait = {Master, POLLIN, 0};
            if (poll(&wait, 1, std::min(50, int(left * 1000) + 1)) > 0) {
                char buffer[4096];
                ssize_t count = read(Master, buffer, sizeof buffer);
                if (count > 0) Output.append(buffer, size_t(count));
            }
        }
    }
    bool Reap() {
        if (!Ended && waitpid(Pid, &Status, WNOHANG) == Pid) {
            Ended = true;
            // What it wrote last, still in the pseudo-terminal.
            struct pollfd wait = {Master, POLLIN, 0};
            char buffer[4096];
            ssize_t count;
            while (poll(&wait, 1, 0) > 0 && (count = read(Master, buffer, sizeof buffer)) > 0)
                Output.append(buffer, size_t(count));
        }
        return Ended;
    }
    void Send(const std::string& bytes) {
        if (write(Master, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::perror("write");
    }
};

std::string Printable(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        char item[8];
        if (c >= 0x20 && c < 0x7F) text += char(c);
        else {
            std::snprintf(item, sizeof item, "\\x%02X", c);
            text += item;
        }
    }
    return text;
}

const char Menu[] = "exit/save";
const char Closing[] = "New KB & Mouse sensitivity files created";

int Signals(const std::string& program, int count, char** names) {
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        std::string name = names[i];
        int number = 0;
        for (int signal = 1; signal < NSIG; ++signal)
            if (sigabbrev_np(signal) != nullptr && name == sigabbrev_np(signal)) number = signal;
        if (number == 0) {
            std::fprintf(stderr, "FAIL: no signal SIG%s\n", name.c_str());
            return 2;
        }
        Child child(program);
        if (!child.ReadUntil(Menu, 20)) {
            std::fprintf(stderr, "FAIL: SIG%s: no main menu\n", name.c_str());
            ++failures;
            continue;
        }
        kill(child.Pid, number);
        if (!child.ReadUntil("", 20)) {
            std::fprintf(stderr, "FAIL: SIG%s: still running\n", name.c_str());
            ++failures;
            continue;
        }
        if (!WIFSIGNALED(child.Status) || WTERMSIG(child.Status) != number) {
            std::fprintf(stderr, "FAIL: SIG%s: ended with status %#x, not by the signal\n", name.c_str(),
                         child.Status);
            ++failures;
            continue;
        }
        // The last it wrote leaves the alternate screen.
        size_t left = child.Output.rfind("\033[?1049l"), entered = child.Output.rfind("\033[?1049h");
        if (left == std::string::npos || entered == std::string::npos || left < entered) {
            std::fprintf(stderr, "FAIL: SIG%s: the alternate screen was not left\n", name.c_str());
            ++failures;
        }
    }
    if (failures == 0) std::printf("ok: each signal kills it with that signal, the terminal left\n");
    return failures == 0 ? 0 : 1;
}

int Fuzz(const std::string& program, int runs, unsigned seed) {
    std::mt19937 random(seed);
    const std::string pieces[] = {
        "\033", "\033[", "\033O", "\033[<", "\033[M", "\033[1;", "\033[<35;", "\033[<0;2147483647;99999999999M",
        ";", "M", "m", "\xC3", "\xE2\x96", "\xFF", "\x85", std::string(1, '\0'), "\033[M \xFF\xFF",
        "\033[A", "\033OC", "\x13", "\x11", "k", "d", "r",
    };
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        std::string garbage;
        int parts = 1 + int(random() % 10);
        for (int i = 0; i < parts; ++i) {
            if (random() % 2) {
                garbage += pieces[random() % (sizeof pieces / sizeof pieces[0])];
                continue;
            }
            char byte = char(random() % 256);
            // Ctrl-C, Ctrl-\ and Ctrl-Z are signals, which end or stop it.
            if (byte == 0x03 || byte == 0x1C || byte == 0x1A) byte = 'x';
            garbage += byte;
        }
        Child child(program);
        bool menu = child.ReadUntil(Menu, 20);
        size_t before = child.Output.size();
        if (menu) {
            child.Send(garbage);
            // Esc until it ends: the first after the Esc delay has settled
            // whatever the garbage left half done; a screen it opened takes one more.
            for (int esc = 0; esc < 20 && !child.ReadUntil("", 0.3); ++esc) child.Send("\033");
        }
        std::string failure;
        if (!menu) failure = "no main menu";
        else if (!child.Ended) failure = "still running after 20 Escs";
        else if (!WIFEXITED(child.Status) || WEXITSTATUS(child.Status) != 0)
            failure = "ended with status " + std::to_string(child.Status);
        else if (child.Output.find(Closing, before) == std::string::npos ||
                 child.Output.find("KBSens: D", before) == std::string::npos ||
                 child.Output.find("MSSens: H", before) == std::string::npos)
            failure = "no closing lines";
        if (!failure.empty()) {
            std::fprintf(stderr, "FAIL: run %d (%s): %s\n  sent: %s\n  tail: %s\n", run, failure.c_str(),
                         failure.c_str(), Printable(garbage).c_str(),
                         Printable(child.Output.substr(child.Output.size() > 300 ? child.Output.size() - 300 : 0))
                             .c_str());
            ++failures;
        }
    }
    if (failures == 0) std::printf("ok: %d garbled runs, each ended by Esc with its closing lines\n", runs);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 2 ? argv[1] : "";
    // Absolute: the program runs in a directory of its own.
    std::string program = argc > 2 ? std::filesystem::absolute(argv[2]).string() : "";
    if (mode == "signals" && argc > 3) return Signals(program, argc - 3, argv + 3);
    if (mode == "fuzz" && argc == 5) return Fuzz(program, std::atoi(argv[3]), unsigned(std::atol(argv[4])));
    std::fprintf(stderr, "usage: tactimo_ptycheck signals TACTIMO SIGNAL... | fuzz TACTIMO RUNS SEED\n");
    return 2;
}
