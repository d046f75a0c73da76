// The benchmark: tactimo on a pseudo-terminal of 80x25, measured from the
// terminal's side, each figure printed beside its floor or target.
//   tactimo_bench [--bytes] TACTIMO FLOOR TICKWAIT
// --bytes also prints what was sent for each step, escaped.
//
// Map: a program on a pseudo-terminal (Child) - the figures, one function
// each: bytes per update, entering a test screen, CPU share while waiting,
// start-up, start-up in a big folder, tick-wait lateness, Ctrl-C latency,
// idle wake-ups and memory - main.
#include "bench/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Output is taken as complete once the program has been silent this long.
constexpr int QuietMillis = 250;
bool ShowBytes = false;

using pty::Seconds;

// A program on a pseudo-terminal.
struct Child {
    pid_t Pid = -1;
    int Master = -1;
    double Started = 0;
    std::string Output;          // everything read so far
    double LastByte = 0;         // when the last of it came

    Child(const std::string& program, const std::string& directory, const std::string& term,
          const std::string& argument = "") {
        Started = Seconds();
        Pid = pty::Start(program, directory, term, Master, argument);
    }

    // Reads until the program has been quiet for QuietMillis (or has ended);
    // returns the bytes that came meanwhile.
    size_t Settle() {
        size_t before = Output.size();
        double quietSince = Seconds();
        for (;;) {
            struct pollfd wait = {Master, POLLIN, 0};
            int left = QuietMillis - int((Seconds() - quietSince) * 1000);
            if (left <= 0) break;
            if (poll(&wait, 1, left) <= 0) continue;
            char buffer[65536];
            ssize_t count = read(Master, buffer, sizeof buffer);
            if (count <= 0) break;   // the program has ended
            Output.append(buffer, size_t(count));
            LastByte = quietSince = Seconds();
        }
        return Output.size() - before;
    }

    // Waits for `text` to appear in the output, then for the quiet after it.
    size_t SettleAfter(const std::string& text) {
        size_t before = Output.size();
        for (int tries = 0; tries < 40 && Output.find(text, before) == std::string::npos; ++tries) Settle();
        if (Output.find(text, before) == std::string::npos) {
            std::fprintf(stderr, "bench: \"%s\" never came; the program wrote: %s\n", text.c_str(), Output.c_str());
            std::exit(1);
        }
        return Output.size() - before;
    }

    // Waits for the first byte of a response, then for the quiet after it.
    size_t SettleAny() {
        size_t before = Output.size();
        for (int tries = 0; tries < 40 && Output.size() == before; ++tries) Settle();
        return Output.size() - before;
    }

    void Send(const std::string& keys) {
        if (write(Master, keys.data(), keys.size()) != ssize_t(keys.size())) std::perror("write");
    }

    // CPU time used so far, in seconds.
    double Cpu() const {
        std::ifstream schedstat("/proc/" + std::to_string(Pid) + "/schedstat");
        double nanos = 0;
        if (schedstat >> nanos) return nanos / 1e9;
        std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const char* fields = std::strrchr(line.c_str(), ')');
        unsigned long user = 0, system = 0;
        if (fields) std::sscanf(fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
        return double(user + system) / double(sysconf(_SC_CLK_TCK));
    }

    // The CPU share over `seconds` of waiting, reading whatever comes.
    double IdleShare(double seconds) {
        double cpu = Cpu(), start = Seconds();
        while (Seconds() - start < seconds) Settle();
        return (Cpu() - cpu) / (Seconds() - start);
    }

    // Waits for the program to end by itself (within a generous cap).
    int Wait() {
        int status = 0;
        for (int tries = 0; tries < 200 && waitpid(Pid, &status, WNOHANG) == 0; ++tries) Settle();
        close(Master);
        Pid = -1;
        return status;
    }

    int End() {
        int status = 0;
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            Settle();
            waitpid(Pid, &status, 0);
        }
        close(Master);
        Pid = -1;
        return status;
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string TemporaryDirectory() {
    char name[] = "/tmp/tactimo-bench.XXXXXX";
    if (mkdtemp(name) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return name;
}

// The bytes of one step, escaped, for --bytes.
void Show(const char* what, const Child& child, size_t count) {
    if (!ShowBytes) return;
    std::string text;
    for (size_t i = child.Output.size() - count; i < child.Output.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(child.Output[i]);
        char code[8];
        if (byte == 0x1B) text += "\\e";
        else if (byte < 0x20 || byte == 0x7F) std::snprintf(code, sizeof code, "\\x%02X", byte), text += code;
        else text += char(byte);
    }
    std::printf("    %s: %s\n", what, text.c_str());
}

// ---- Bytes per update, and the CPU share while waiting (TERM=xterm-256color).
void BytesPerUpdate(const std::string& tactimo, const std::string& directory) {
    Child run(tactimo, directory, "xterm-256color");
    size_t menu = run.SettleAfter("exit/save");
    double menuIdle = run.IdleShare(3.0);
    run.Send("k");
    run.SettleAfter("Use arrows");
    double keyboardIdle = run.IdleShare(3.0);
    run.Send("\033OC");   // Right, as xterm sends it in keypad mode
    size_t step = run.SettleAny();
    Show("Right", run, step);
    run.Send("r");
    size_t rate = run.SettleAny();
    Show("R", run, rate);
    run.Send("d");
    size_t delay = run.SettleAny();
    Show("D", run, delay);
    run.Send("\033");
    run.SettleAfter("exit/save");
    run.Send("m");
    run.SettleAfter("Roll mouse");
    double mouseIdle = run.IdleShare(3.0);
    run.Send("\033OA");   // Up: one vertical ratio step
    size_t ratio = run.SettleAny();
    Show("Up", run, ratio);
    // Motion reports (SGR, as xterm-256color asks for): the first puts the
    // pointer where the mouse is, the second moves it one cell.
    run.Send("\033[<35;30;10M");
    run.SettleAny();
    run.Send("\033[<35;31;10M");
    size_t pointer = run.SettleAny();
    Show("pointer", run, pointer);
    run.End();

    std::printf("bytes written to the terminal, TERM=xterm-256color     tactimo  at most\n");
    std::printf("  first full menu (from start-up)                    %7zu\n", menu);
    // The step sets two cells' colours, which the fixed colours of a
    // 256-colour terminal name in longer numbers: measured 46 bytes (28 in
    // the terminal's own 16 colours, 66 in 24-bit colour).
    std::printf("  one test-cursor step (Right)                       %7zu  %7d\n", step, 46);
    std::printf("  one R step / one D step                    %7zu /%7zu  %7d\n", rate, delay, 32);
    std::printf("  one mouse-ratio step (Up)                          %7zu  %7d\n", ratio, 32);
    std::printf("  the pointer moves one cell                         %7zu  %7d\n", pointer, 40);
    std::printf("CPU share while waiting, over 3 s\n");
    std::printf("  main menu                                          %7.3f %%\n", menuIdle * 100);
    std::printf("  keyboard test screen                               %7.3f %%\n", keyboardIdle * 100);
    std::printf("  mouse test screen                                  %7.3f %%\n", mouseIdle * 100);
}

// ---- Entering the keyboard test screen from the menu, by terminal type.
void EnteringTestScreen(const std::string& tactimo, const std::string& directory) {
    std::printf("entering the keyboard test screen (bytes)\n");
    for (const char* term : {"xterm-256color", "tmux-256color", "linux"}) {
        Child run(tactimo, directory, term);
        run.SettleAfter("exit/save");
        run.Send("k");
        size_t bytes = run.SettleAfter("Use arrows");
        Show(term, run, bytes);
        run.End();
        std::printf("  TERM=%-16s                               %7zu\n", term, bytes);
    }
}

// Start-ups are timed from the same state of the machine: idle for
// QuietMillis before the start. One right after the last run ends finds the
// processor warm and is faster by a third on this kind of machine, so a
// figure timed warm and one timed cold would not compare.
void Idle() { usleep(QuietMillis * 1000); }

// From the start of the process to the last byte of the menu.
double StartupMillis(const std::string& tactimo, const std::string& directory) {
    Idle();
    Child child(tactimo, directory, "xterm-256color");
    child.SettleAfter("exit/save");
    double millis = (child.LastByte - child.Started) * 1000;
    child.End();
    return millis;
}

// From the start of the minimal ncurses program to its end.
double FloorMillis(const std::string& floor, const std::string& directory) {
    Idle();
    Child child(floor, directory, "xterm-256color");
    child.Settle();
    int status = 0;
    waitpid(child.Pid, &status, 0);
    double millis = (Seconds() - child.Started) * 1000;
    close(child.Master);
    return millis;
}

// The medians of `runs` timings each of `first` and `second`, taken in turn
// so that whatever else the machine does falls on both alike.
constexpr int StartupRuns = 20;
void InTurn(const std::function<double()>& first, const std::function<double()>& second, double& firstMedian,
            double& secondMedian) {
    std::vector<double> firsts, seconds;
    for (int i = 0; i < StartupRuns; ++i) {
        firsts.push_back(first());
        seconds.push_back(second());
    }
    firstMedian = Median(firsts);
    secondMedian = Median(seconds);
}

// ---- Start-up beside the minimal ncurses program.
void Startup(const std::string& tactimo, const std::string& floor, const std::string& directory) {
    const int runs = StartupRuns;
    double mine = 0, least = 0;
    InTurn([&] { return StartupMillis(tactimo, directory); }, [&] { return FloorMillis(floor, directory); }, mine,
           least);
    std::printf("start-up, median of %d                                   ms    ratio  at most\n", runs);
    std::printf("  minimal ncurses program (one full screen, exit)   %7.2f\n", least);
    std::printf("  tactimo, to the menu drawn                        %7.2f  %7.2f  %7.2f\n", mine, mine / least, 1.5);
}

// ---- Start-up in a folder of 5,000 files beside an empty one.
void StartupInBigFolder(const std::string& tactimo, const std::string& empty) {
    std::string big = TemporaryDirectory();
    for (int i = 0; i < 5000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%04d.txt", i);
        std::ofstream(big + "/" + name);
    }
    const int runs = StartupRuns;
    double none = 0, many = 0;
    InTurn([&] { return StartupMillis(tactimo, empty); }, [&] { return StartupMillis(tactimo, big); }, none, many);
    std::filesystem::remove_all(big);
    std::printf("start-up by folder, median of %d                         ms    ratio  at most\n", runs);
    std::printf("  empty folder                                      %7.2f\n", none);
    std::printf("  5,000 files                                       %7.2f  %7.2f  %7.2f\n", many, many / none, 1.5);
}

// ---- How late a wait for the next timer tick ends, over 100 waits.
void TickWaitLateness(const std::string& tickwait, const std::string& directory) {
    std::string file = directory + "/tickwait.txt";
    Child child(tickwait, directory, "xterm-256color", file);
    child.Wait();
    std::ifstream in(file);
    std::vector<double> late;
    for (double micros; in >> micros;) late.push_back(micros / 1000);
    std::remove(file.c_str());
    if (late.empty()) {
        std::printf("tick-wait lateness: no figures (%s wrote: %s)\n", tickwait.c_str(), child.Output.c_str());
        return;
    }
    std::printf("tick-wait lateness over %zu waits                         ms           at most\n", late.size());
    std::printf("  median                                            %7.3f\n", Median(late));
    std::printf("  worst                                             %7.3f           %7.2f\n",
                *std::max_element(late.begin(), late.end()), 0.2);
}

// ---- Ctrl-C on the main menu: the time from the byte reaching the terminal to
// the program's end, over `runs` runs; the worst and the median, in seconds.
// Each Ctrl-C comes a little later after the menu than the one before, so
// some arrive just as the program begins to wait.
void CtrlCLatency(const std::string& tactimo, const std::string& directory, int runs, double& worst,
                  double& median) {
    std::vector<double> latencies;
    for (int run = 0; run < runs; ++run) {
        Child child(tactimo, directory, "xterm-256color");
        while (child.Output.find("exit/save") == std::string::npos) {
            struct pollfd wait = {child.Master, POLLIN, 0};
            if (poll(&wait, 1, 10000) <= 0) break;
            char buffer[65536];
            ssize_t count = read(child.Master, buffer, sizeof buffer);
            if (count <= 0) break;
            child.Output.append(buffer, size_t(count));
        }
        struct timespec pause = {0, long(run % 20) * 1000000L};
        nanosleep(&pause, nullptr);
        double sent = Seconds();
        child.Send("\003");
        int status = 0;
        while (waitpid(child.Pid, &status, WNOHANG) == 0) {
            // Keep the pseudo-terminal drained, so the program never blocks writing.
            struct pollfd wait = {child.Master, POLLIN, 0};
            char buffer[65536];
            if (poll(&wait, 1, 1) > 0 && read(child.Master, buffer, sizeof buffer) <= 0) {
                waitpid(child.Pid, &status, 0);
                break;
            }
        }
        latencies.push_back(Seconds() - sent);
        close(child.Master);
        child.Pid = -1;
    }
    worst = *std::max_element(latencies.begin(), latencies.end());
    median = Median(latencies);
}

// ---- How often the program wakes while it waits on the main menu with nothing
// happening: its context switches per second over `seconds`.
// Its resident memory (VmRSS, kB) at the end of that wait, in `residentKb`.
double IdleWakeups(const std::string& tactimo, const std::string& directory, double seconds, long& residentKb) {
    Child child(tactimo, directory, "xterm-256color");
    child.SettleAfter("exit/save");
    auto switches = [&] {
        std::ifstream status("/proc/" + std::to_string(child.Pid) + "/status");
        std::string line;
        long total = 0;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atol(line.c_str() + line.find(':') + 1);
        return total;
    };
    long before = switches();
    double start = Seconds();
    struct timespec pause = {time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    nanosleep(&pause, nullptr);
    long after = switches();
    double elapsed = Seconds() - start;
    std::ifstream status("/proc/" + std::to_string(child.Pid) + "/status");
    residentKb = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) residentKb = std::atol(line.c_str() + 6);
    child.End();
    return double(after - before) / elapsed;
}

void CtrlCAndWakeups(const std::string& tactimo, const std::string& directory) {
    double worst = 0, median = 0;
    CtrlCLatency(tactimo, directory, 100, worst, median);
    long resident = 0;
    double wakeups = IdleWakeups(tactimo, directory, 3.0, resident);
    std::printf("Ctrl-C on the main menu to the end of the program, 100 runs     ms\n");
    std::printf("  worst                                             %7.1f\n", worst * 1000);
    std::printf("  median                                            %7.1f\n", median * 1000);
    std::printf("wake-ups while idle on the main menu, over 3 s\n");
    std::printf("  per second                                        %7.1f\n", wakeups);
    std::printf("memory while idle on the main menu (VmRSS)              kB\n");
    std::printf("  tactimo, full screen                              %7ld\n", resident);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--bytes") == 0) {
        ShowBytes = true;
        first = 2;
    }
    if (argc - first != 3) {
        std::fprintf(stderr, "usage: tactimo_bench [--bytes] TACTIMO FLOOR TICKWAIT\n");
        return 2;
    }
    // Absolute: the programs run in a directory of their own.
    std::string tactimo = std::filesystem::absolute(argv[first]);
    std::string floor = std::filesystem::absolute(argv[first + 1]);
    std::string tickwait = std::filesystem::absolute(argv[first + 2]);
    std::string directory = TemporaryDirectory();

    std::printf("tactimo on a pseudo-terminal, 80x25\n");
    BytesPerUpdate(tactimo, directory);
    EnteringTestScreen(tactimo, directory);
    Startup(tactimo, floor, directory);
    StartupInBigFolder(tactimo, directory);
    TickWaitLateness(tickwait, directory);
    CtrlCAndWakeups(tactimo, directory);
    std::filesystem::remove_all(directory);
    return 0;
}
