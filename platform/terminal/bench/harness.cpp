// The benchmark: tactimo on a pseudo-terminal of 80x25, measured from the
// terminal's side. Prints the bytes the program sends for its first full
// menu, for one test-cursor step and for one R step; its CPU share while it
// waits on each screen; its start-up time to the menu drawn beside that
// of a minimal ncurses program; the time Ctrl-C takes to end it (worst and
// median of 100 runs); and how often it wakes while idle on the main menu.
//   tactimo_bench TACTIMO FLOOR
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
#include <string>
#include <vector>

namespace {

const char Term[] = "xterm-256color";
// Output is taken as complete once the program has been silent this long.
constexpr int QuietMillis = 250;

double Seconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A program on a pseudo-terminal.
struct Child {
    pid_t Pid = -1;
    int Master = -1;
    double Started = 0;
    std::string Output;          // everything read so far
    double LastByte = 0;         // when the last of it came

    Child(const std::string& program, const std::string& directory) {
        struct winsize size;
        std::memset(&size, 0, sizeof size);
        size.ws_row = 25;
        size.ws_col = 80;
        Started = Seconds();
        Pid = forkpty(&Master, nullptr, nullptr, &size);
        if (Pid < 0) {
            std::perror("forkpty");
            std::exit(1);
        }
        if (Pid == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            setenv("TERM", Term, 1);
            setenv("LANG", "C.UTF-8", 1);
            // Keep the benchmark's R step away from the desktop's real keyboard.
            unsetenv("DISPLAY");
            unsetenv("XDG_CURRENT_DESKTOP");
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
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

// Ctrl-C on the main menu: the time from the byte reaching the terminal to
// the program's end, over `runs` runs; the worst and the median, in seconds.
// Each Ctrl-C comes a little later after the menu than the one before, so
// some arrive just as the program begins to wait.
void CtrlCLatency(const std::string& tactimo, const std::string& directory, int runs, double& worst,
                  double& median) {
    std::vector<double> latencies;
    for (int run = 0; run < runs; ++run) {
        Child child(tactimo, directory);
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

// How often the program wakes while it waits on the main menu with nothing
// happening: its context switches per second over `seconds`.
double IdleWakeups(const std::string& tactimo, const std::string& directory, double seconds) {
    Child child(tactimo, directory);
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
    child.End();
    return double(after - before) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tactimo_bench TACTIMO FLOOR\n");
        return 2;
    }
    // Absolute: the programs run in a directory of their own.
    std::string tactimo = std::filesystem::absolute(argv[1]), floor = std::filesystem::absolute(argv[2]);
    std::string directory = TemporaryDirectory();

    // One run through the screens.
    Child run(tactimo, directory);
    size_t menuBytes = run.SettleAfter("exit/save");
    double menuIdle = run.IdleShare(3.0);
    run.Send("k");
    run.SettleAfter("Use arrows");
    double keyboardIdle = run.IdleShare(3.0);
    run.Send("\033OC");   // Right, as xterm sends it in keypad mode
    size_t stepBytes = run.SettleAny();
    run.Send("r");
    size_t rateBytes = run.SettleAny();
    run.Send("\033");
    run.SettleAfter("exit/save");
    run.Send("m");
    run.SettleAfter("Roll mouse");
    double mouseIdle = run.IdleShare(3.0);
    run.End();

    // Start-up: from the start of the process to the last byte of the menu.
    std::vector<double> startups, floors;
    for (int i = 0; i < 10; ++i) {
        Child child(tactimo, directory);
        child.SettleAfter("exit/save");
        startups.push_back(child.LastByte - child.Started);
        child.End();
    }
    // The floor: from its start to its end.
    for (int i = 0; i < 10; ++i) {
        Child child(floor, directory);
        child.Settle();
        int status = 0;
        waitpid(child.Pid, &status, 0);
        floors.push_back(Seconds() - child.Started);
        close(child.Master);
    }
    double ctrlCWorst = 0, ctrlCMedian = 0;
    CtrlCLatency(tactimo, directory, 100, ctrlCWorst, ctrlCMedian);
    double wakeups = IdleWakeups(tactimo, directory, 3.0);
    std::filesystem::remove_all(directory);

    std::printf("tactimo on a pseudo-terminal, TERM=%s, 80x25\n", Term);
    std::printf("bytes written to the terminal\n");
    std::printf("  first full menu (from start-up)     %7zu\n", menuBytes);
    std::printf("  one test-cursor step (Right)        %7zu\n", stepBytes);
    std::printf("  one R step                          %7zu\n", rateBytes);
    std::printf("CPU share while waiting, over 3 s\n");
    std::printf("  main menu                           %7.3f %%\n", menuIdle * 100);
    std::printf("  keyboard test screen                %7.3f %%\n", keyboardIdle * 100);
    std::printf("  mouse test screen                   %7.3f %%\n", mouseIdle * 100);
    std::printf("start-up, median of 10\n");
    std::printf("  tactimo, to the menu drawn          %7.1f ms\n", Median(startups) * 1000);
    std::printf("  minimal ncurses program (floor)     %7.1f ms  (one full screen, then exit)\n",
                Median(floors) * 1000);
    std::printf("Ctrl-C on the main menu to the end of the program, 100 runs\n");
    std::printf("  worst                               %7.1f ms\n", ctrlCWorst * 1000);
    std::printf("  median                              %7.1f ms\n", ctrlCMedian * 1000);
    std::printf("wake-ups while idle on the main menu, over 3 s\n");
    std::printf("  per second                          %7.1f\n", wakeups);
    return 0;
}
