// The Linux program on a pseudo-terminal of its own, for what tmux cannot
// tell: how the process ended (waitpid: died of a signal, or exited), a run
// of garbled input, and kill -9 in the middle of the exit.
//   tactimo_ptycheck signals TACTIMO SIGNAL...   each signal on the main menu
//                                               kills it with that very signal
//   tactimo_ptycheck fuzz TACTIMO RUNS SEED      garbled keys, then Esc until
//                                               it ends with its closing lines
//   tactimo_ptycheck kills TACTIMO               the exit stopped (ptrace) at
//                                               each step that can change the
//                                               directory, before it and after
//                                               it, and killed there: one
//                                               control file of each kind left
//   tactimo_ptycheck grow TACTIMO                the request to grow, answered
//                                               with a smaller window, and
//                                               never sent under Konsole
// Every wait here is a guard against a hang, not a timing check.
#include "bench/pty.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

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
    bool Owned = true;   // the directory is the child's, removed with it

    // In a directory of the caller's.
    Child(const std::string& program, const std::string& directory) : Directory(directory), Owned(false) {
        Pid = pty::Start(program, Directory, "xterm-256color", Master);
    }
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
        if (Owned) std::filesystem::remove_all(Directory);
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

// ---- kill -9 at each step of the exit.

// The system calls that can change a directory or a file in it, with the
// argument that names the file, and for open the argument of its flags (an
// open only for reading changes nothing, and is left out: how many reads of
// the directory a run makes depends on the moment, since the disk keeps the
// names of a directory that has been still).
struct Step {
    long Number;
    const char* Name;
    int PathArgument;    // -1: none
    int FlagsArgument;   // -1: none
};
const Step Steps[] = {
    {SYS_openat, "openat", 1, 2},     {SYS_unlinkat, "unlinkat", 1, -1},   {SYS_renameat2, "renameat2", 1, -1},
    {SYS_linkat, "linkat", 1, -1},    {SYS_symlinkat, "symlinkat", 2, -1}, {SYS_mkdirat, "mkdirat", 1, -1},
    {SYS_truncate, "truncate", 0, -1}, {SYS_ftruncate, "ftruncate", -1, -1},
#ifdef SYS_open
    {SYS_open, "open", 0, 1},         {SYS_creat, "creat", 0, -1},         {SYS_unlink, "unlink", 0, -1},
    {SYS_rename, "rename", 0, -1},    {SYS_renameat, "renameat", 1, -1},   {SYS_link, "link", 0, -1},
    {SYS_symlink, "symlink", 1, -1},  {SYS_mkdir, "mkdir", 0, -1},         {SYS_rmdir, "rmdir", 0, -1},
#endif
};

bool ChangesNothing(const Step& step, const struct __ptrace_syscall_info& info) {
    if (step.FlagsArgument < 0) return false;
    uint64_t flags = info.entry.args[step.FlagsArgument];
    return (flags & O_PATH) || ((flags & O_ACCMODE) == O_RDONLY && !(flags & (O_CREAT | O_TRUNC)));
}

const Step* StepOf(long number) {
    for (const Step& step : Steps)
        if (step.Number == number) return &step;
    return nullptr;
}

// A string in the traced process.
std::string Peek(pid_t pid, uint64_t address) {
    char buffer[256] = {};
    struct iovec local = {buffer, sizeof buffer - 1}, remote = {reinterpret_cast<void*>(address), sizeof buffer - 1};
    if (process_vm_readv(pid, &local, 1, &remote, 1, 0) < 0) return "?";
    return buffer;
}

// Ends a traced process that stops making progress.
pid_t Watched = -1;
void OnWatchdog(int) {
    if (Watched > 0) kill(Watched, SIGKILL);
}

// The names of one kind (".KBS") in `directory`, as DOS would see them
// (8.3, any case).
std::vector<std::string> OfKind(const std::string& directory, const std::string& extension) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    while (dir != nullptr) {
        dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        std::string name = entry->d_name, upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        size_t dot = upper.find('.');
        if (dot >= 1 && dot <= 8 && upper.substr(dot) == extension) names.push_back(upper);
    }
    if (dir != nullptr) closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

struct Scenario {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Files;   // name, link target ("": an empty file)
    // Keys before the Esc that leaves, each with the text of the screen it
    // opens ("": a change on the same screen, given a moment).
    std::vector<std::pair<std::string, std::string>> Keys;
};

const char Target[] = "../dotfiles/D3R30.KBS", TargetText[] = "not yours";

// One run of a scenario in `base`/run, traced from the Esc that leaves:
// killed at stop `killAt` (counted from 1 over the entry and exit stops of
// the steps), or run to its end when it ends first. Returns the stops seen,
// -1 on a failure, -2 when it cannot be traced (`failure` says why);
// `step` gets what the step killed at was.
int TracedRun(const std::string& program, const Scenario& scenario, int killAt, const std::string& base,
              std::string& failure, std::string& where, bool& killed) {
    killed = false;
    std::filesystem::remove_all(base + "/run");
    std::filesystem::create_directories(base + "/run");
    std::filesystem::create_directories(base + "/dotfiles");
    std::ofstream(base + "/dotfiles/D3R30.KBS") << TargetText;
    for (const auto& file : scenario.Files) {
        std::string path = base + "/run/" + file.first;
        if (file.second.empty()) std::ofstream{path};
        else if (symlink(file.second.c_str(), path.c_str()) != 0) std::perror("symlink");
    }
    Child child(program, base + "/run");
    if (!child.ReadUntil(Menu, 20)) {
        failure = "no main menu";
        return -1;
    }
    for (const auto& key : scenario.Keys) {
        size_t from = child.Output.size();
        child.Send(key.first);
        if (key.second.empty()) child.ReadUntil(Closing, 0.2);
        else if (!child.ReadUntil(key.second, 20, from)) {
            failure = "no \"" + key.second + "\" after a key";
            return -1;
        }
        usleep(100000);   // past the Esc delay, so the next byte starts a key of its own
    }
    long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SEIZE, child.Pid, nullptr, reinterpret_cast<void*>(options)) != 0) {
        failure = std::string("ptrace: ") + std::strerror(errno);
        return -2;
    }
    Watched = child.Pid;
    alarm(20);
    int status = 0;
    ptrace(PTRACE_INTERRUPT, child.Pid, nullptr, nullptr);
    waitpid(child.Pid, &status, __WALL);
    child.Send("\033");
    int stops = 0, signal = 0;
    long entered = -1;
    for (;;) {
        ptrace(PTRACE_SYSCALL, child.Pid, nullptr, reinterpret_cast<void*>(long(signal)));
        signal = 0;
        if (waitpid(child.Pid, &status, __WALL) != child.Pid) {
            failure = "waitpid: " + std::string(std::strerror(errno));
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // A signal for the program is passed on; a group stop resumed.
            if (status >> 16 == 0) signal = WSTOPSIG(status);
            continue;
        }
        struct __ptrace_syscall_info info = {};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child.Pid, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
        bool entry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
        if (entry) entered = StepOf(long(info.entry.nr)) && !ChangesNothing(*StepOf(long(info.entry.nr)), info)
                                 ? long(info.entry.nr)
                                 : -1;
        const Step* step = StepOf(entered);
        if (step == nullptr) continue;
        ++stops;
        if (entry)
            where = std::string(step->Name) +
                    (step->PathArgument >= 0 ? " " + Peek(child.Pid, info.entry.args[step->PathArgument]) : "");
        if (stops == killAt) {
            where = (entry ? "before " : "after ") + where;
            kill(child.Pid, SIGKILL);
            waitpid(child.Pid, &status, __WALL);
            killed = true;
            break;
        }
    }
    alarm(0);
    Watched = -1;
    child.Ended = true;
    child.Status = status;
    if (!failure.empty()) return -1;
    if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        failure = "the traced run ended with status " + std::to_string(status);
        return -1;
    }
    return stops;
}

// Scenario and kill by kill: what is left of each kind must be one file,
// the old name or the new one (none or the new one where there was none),
// and a linked file's target as it was. Empty when it all holds; `outcome`
// names what was left ("KBS old, MSS new").
std::string Check(const Scenario& scenario, const std::string& base, const std::map<std::string, std::string>& final,
                  std::string& outcome) {
    outcome.clear();
    for (const std::string kind : {".KBS", ".MSS"}) {
        std::string old;
        std::string oldTarget;
        for (const auto& file : scenario.Files) {
            std::string upper = file.first;
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            if (upper.size() > 4 && upper.substr(upper.size() - 4) == kind) {
                old = upper;
                oldTarget = file.second;
            }
        }
        std::vector<std::string> left = OfKind(base + "/run", kind);
        const std::string& now = final.at(kind);
        std::string which = left.empty() ? "none" : left[0] == old && left[0] == now ? "old = new"
                                                  : left[0] == old                   ? "old"
                                                  : left[0] == now                   ? "new"
                                                                                     : "other";
        outcome += (outcome.empty() ? "" : ", ") + kind.substr(1) + " " + which;
        if (left.size() > 1) return "two " + kind + " files";
        if (!old.empty() && left.empty()) return "no " + kind + " file";
        if (which == "other") return kind + " file " + left[0] + " is neither the old name nor the new";
        if (!oldTarget.empty() && !left.empty()) {
            std::error_code error;
            std::filesystem::path target = std::filesystem::read_symlink(base + "/run/" + left[0], error);
            if (error || target != oldTarget) return left[0] + " is no longer the link to " + oldTarget;
        }
    }
    std::ifstream in(base + "/dotfiles/D3R30.KBS");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text != TargetText) return "the link's target was changed";
    if (access((base + "/nothing").c_str(), F_OK) == 0) return "the dangling link's target was made";
    return "";
}

int Kills(const std::string& program) {
    ::signal(SIGALRM, OnWatchdog);
    setvbuf(stdout, nullptr, _IOLBF, 0);   // in order with the failures on standard error
    const std::string Up = "\033[A";
    const Scenario scenarios[] = {
        {"control files kept as they are", {{"D1R10.KBS", ""}, {"H008V016.MSS", ""}}, {}},
        {"both control files renamed",
         {{"D1R10.KBS", ""}, {"h008v016.mss", ""}},
         {{"k", "Delay"}, {"r", ""}, {"\033", Menu}, {"m", "Horizontal"}, {Up, ""}, {"\033", Menu}}},
        {"links, one into another directory, one dangling",
         {{"D0R02.KBS", Target}, {"H001V002.MSS", "../nothing"}},
         {{"k", "Delay"}, {"d", ""}, {"\033", Menu}}},
        {"no control files at start", {}, {}},
    };
    char name[] = "/tmp/tactimo-kills.XXXXXX";
    if (mkdtemp(name) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    std::string base = name;
    int failures = 0, runs = 0, kills = 0;
    for (const Scenario& scenario : scenarios) {
        // A run to the end: what the exit leaves.
        std::string failure, where;
        bool killed = false;
        int stops = TracedRun(program, scenario, 0, base, failure, where, killed);
        if (stops == -2) {
            std::filesystem::remove_all(base);
            std::printf("SKIP: the program cannot be traced here (%s)\n", failure.c_str());
            return 77;
        }
        ++runs;
        std::map<std::string, std::string> final;
        for (const std::string kind : {".KBS", ".MSS"}) {
            std::vector<std::string> left = OfKind(base + "/run", kind);
            final[kind] = left.size() == 1 ? left[0] : "";
        }
        if (stops <= 0 || final.at(".KBS").empty() || final.at(".MSS").empty()) {
            std::fprintf(stderr, "FAIL: %s: the run without a kill: %s\n", scenario.What,
                         !failure.empty() ? failure.c_str() : stops <= 0 ? "no steps" : "not one file of each kind");
            ++failures;
            continue;
        }
        // Then killed at each stop in turn, until a run ends before its kill.
        std::map<std::string, int> outcomes;
        std::vector<std::string> steps;
        int killedHere = 0;
        for (int at = 1; at <= 200; ++at) {
            ++runs;
            if (TracedRun(program, scenario, at, base, failure, where, killed) < 0) {
                std::fprintf(stderr, "FAIL: %s: kill at stop %d: %s\n", scenario.What, at, failure.c_str());
                ++failures;
                break;
            }
            if (!killed) break;
            ++killedHere;
            if (where.rfind("before ", 0) == 0) steps.push_back(where.substr(7));
            std::string outcome;
            std::string broken = Check(scenario, base, final, outcome);
            if (!broken.empty()) {
                std::fprintf(stderr, "FAIL: %s: kill -9 %s: %s\n", scenario.What, where.c_str(), broken.c_str());
                ++failures;
            }
            ++outcomes[outcome];
        }
        kills += killedHere;
        std::printf("%s: %zu steps (", scenario.What, steps.size());
        for (size_t i = 0; i < steps.size(); ++i) std::printf("%s%s", i ? ", " : "", steps[i].c_str());
        std::printf("); %d kills, left:", killedHere);
        for (const auto& outcome : outcomes) std::printf(" %s (%d)", outcome.first.c_str(), outcome.second);
        std::printf("\n");
    }
    std::filesystem::remove_all(base);
    std::printf("%s: %d runs, %d of them killed at a step, %d failures\n", failures ? "FAIL" : "ok", runs, kills,
                failures);
    return failures == 0 ? 0 : 1;
}

// The pseudo-terminal made `rows` by `columns`, as a window manager or the
// terminal itself would (the program gets SIGWINCH).
void Resize(const Child& child, int rows, int columns) {
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    size.ws_row = (unsigned short)rows;
    size.ws_col = (unsigned short)columns;
    ioctl(child.Master, TIOCSWINSZ, &size);
}

// A request to grow in what came after `from` (a cursor address CSI 8 ; n H
// is none).
bool Requested(const Child& child, size_t from) {
    static const std::regex request("\x1B\\[8;[0-9]+;[0-9]+t");
    return std::regex_search(child.Output.begin() + long(from), child.Output.end(), request);
}

// The request to grow (CSI 8 ; rows ; columns t) as terminals were seen to
// answer it: a maximized window that comes out a column smaller is asked back
// to the width it had, once, and nothing more is asked in that run; under
// Konsole (KONSOLE_VERSION), which hides a row to grant it, nothing is asked.
int Grow(const std::string& program) {
    int failures = 0;
    auto fail = [&failures](const char* what, const Child& child, size_t from) {
        std::fprintf(stderr, "FAIL: %s; after it came: %s\n", what, Printable(child.Output.substr(from)).c_str());
        ++failures;
    };
    {
        Child child(program);
        if (!child.ReadUntil(Menu, 20)) fail("no main menu", child, 0);
        size_t from = child.Output.size();
        Resize(child, 24, 80);
        if (!child.ReadUntil("\033[8;25;80t", 10, from)) fail("at 80x24 no request for 80x25", child, from);
        from = child.Output.size();
        Resize(child, 24, 79);
        if (!child.ReadUntil("\033[8;24;80t", 10, from)) fail("79x24 after the request: 80x24 not asked back", child, from);
        from = child.Output.size();
        Resize(child, 23, 79);
        if (!child.ReadUntil("79x23", 10, from)) fail("no size message at 79x23", child, from);
        else if (Requested(child, from))
            fail("asked again after an answer that made the window smaller", child, from);
    }
    {
        setenv("KONSOLE_VERSION", "221203", 1);
        Child child(program);
        unsetenv("KONSOLE_VERSION");
        if (!child.ReadUntil(Menu, 20)) fail("Konsole: no main menu", child, 0);
        Resize(child, 24, 80);
        if (!child.ReadUntil("80x24", 10)) fail("Konsole: no size message at 80x24", child, 0);
        else if (Requested(child, 0)) fail("Konsole: a request to grow", child, 0);
    }
    if (failures == 0) std::printf("ok: the request to grow never left a window smaller, and Konsole had none\n");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 2 ? argv[1] : "";
    // Absolute: the program runs in a directory of its own.
    std::string program = argc > 2 ? std::filesystem::absolute(argv[2]).string() : "";
    if (mode == "signals" && argc > 3) return Signals(program, argc - 3, argv + 3);
    if (mode == "fuzz" && argc == 5) return Fuzz(program, std::atoi(argv[3]), unsigned(std::atol(argv[4])));
    if (mode == "kills" && argc == 3) return Kills(program);
    if (mode == "grow" && argc == 3) return Grow(program);
    std::fprintf(stderr, "usage: tactimo_ptycheck signals TACTIMO SIGNAL... | fuzz TACTIMO RUNS SEED | kills TACTIMO | grow TACTIMO\n");
    return 2;
}
