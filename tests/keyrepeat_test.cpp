// The keyboard repeat reaching a real X server (a private Xvfb per test, the
// setting read back over a connection of the test's own) and Plasma's
// settings (a stand-in for its config writer on a private PATH); where the
// setting goes in each kind of session; the desktop's names and units.
// GNOME's settings are tested end to end (tests/e2e/desktop), since GLib
// picks its settings backend once per process.
#include "platform/pc/typematic.h"
#include "platform/terminal/desktop.h"
#include "platform/terminal/keyrepeat.h"
#include "platform/terminal/runtime.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using terminal::Desktop;
using terminal::KeyRepeat;
using terminal::LoadXlib;

// The X server's repeat over a connection of the test's own, so a setting
// can be checked from outside the program and put back afterwards.
bool ReadX11Repeat(const std::string& xServer, unsigned& delayMillis, unsigned& intervalMillis) {
    return LoadXlib() && terminal::ReadXkbRepeat(*LoadXlib(), xServer, delayMillis, intervalMillis);
}
bool WriteX11Repeat(const std::string& xServer, unsigned delayMillis, unsigned intervalMillis) {
    return LoadXlib() && terminal::WriteXkbRepeat(*LoadXlib(), xServer, delayMillis, intervalMillis);
}

// An Xvfb of the test's own; it picks a free display number itself
// (-displayfd) and writes it once it accepts connections. -noreset keeps its
// keyboard controls when the last client leaves, as on a desktop.
class PrivateXServer {
public:
    PrivateXServer() {
        int ready[2];
        if (pipe(ready) != 0) return;
        // Made before the fork: the child calls only async-signal-safe functions.
        const std::string fd = std::to_string(ready[1]);
        Pid_ = fork();
        if (Pid_ == 0) {
            close(ready[0]);
            int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, 0), dup2(quiet, 1), dup2(quiet, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                   "-screen", "0", "320x240x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd p{ready[0], POLLIN, 0};
        char c;
        // A generous guard against a server that never comes up; not a timing check.
        while (Pid_ > 0 && poll(&p, 1, 60000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (!number.empty()) Name_ = ":" + number;
    }
    ~PrivateXServer() {
        if (Pid_ > 0) {
            kill(Pid_, SIGTERM);
            waitpid(Pid_, nullptr, 0);
        }
    }
    const std::string& Name() const { return Name_; }

private:
    pid_t Pid_ = -1;
    std::string Name_;
};

class KeyRepeatOnX : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Server.Name().empty()) << "Xvfb did not start; it is needed here (Debian package xvfb)";
        ASSERT_TRUE(ReadX11Repeat(Server.Name(), FoundDelay, FoundInterval))
            << "libX11.so.6 is needed here (Debian package libx11-6)";
    }
    void ExpectServerAt(unsigned delay, unsigned interval) {
        unsigned d = 0, i = 0;
        ASSERT_TRUE(ReadX11Repeat(Server.Name(), d, i));
        EXPECT_EQ(d, delay);
        EXPECT_EQ(i, interval);
    }
    PrivateXServer Server;
    unsigned FoundDelay = 0, FoundInterval = 0;
};

TEST_F(KeyRepeatOnX, CodesReachTheServerAndStayAfterwards) {
    struct Case { uint8_t Delay, Rate; };
    const Case cases[] = {{0, 0}, {1, 20}, {2, 19}, {3, 31}, {0, 2}, {3, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Delay) << "," << int(c.Rate));
        pc::TypematicTiming timing;
        ASSERT_TRUE(pc::TypematicToTiming(c.Delay, c.Rate, timing));
        {
            KeyRepeat repeat = KeyRepeat::ForXServer(LoadXlib(), Server.Name());
            ASSERT_EQ(repeat.Where(), "X server " + Server.Name());
            EXPECT_TRUE(repeat.Apply(c.Delay, c.Rate));
            EXPECT_EQ(repeat.ClosingLine(), "Key repeat: X server " + Server.Name());
        }
        ExpectServerAt(timing.DelayMillis, timing.IntervalMillis);
    }
}

TEST_F(KeyRepeatOnX, CodesOutOfRangeLeaveTheServerAlone) {
    ASSERT_TRUE(WriteX11Repeat(Server.Name(), 660, 40));
    KeyRepeat repeat = KeyRepeat::ForXServer(LoadXlib(), Server.Name());
    ASSERT_EQ(repeat.Where(), "X server " + Server.Name());
    EXPECT_FALSE(repeat.Apply(4, 0));
    EXPECT_FALSE(repeat.Apply(0, 32));
    EXPECT_FALSE(repeat.Apply(255, 255));
    EXPECT_EQ(repeat.ClosingLine(), "") << "nothing was set, so there is nothing to tell";
    ExpectServerAt(660, 40);
}

TEST_F(KeyRepeatOnX, NoLibraryOrNoServerMeansNowhereAndNoChange) {
    ASSERT_TRUE(WriteX11Repeat(Server.Name(), 660, 40));
    KeyRepeat noLibrary = KeyRepeat::ForXServer(nullptr, Server.Name());
    EXPECT_EQ(noLibrary.Where(), "");
    EXPECT_TRUE(noLibrary.Apply(0, 0));
    EXPECT_EQ(noLibrary.ClosingLine(), "Key repeat: nothing in this session can take it");

    // A display number nobody serves.
    int unused = 5999;
    struct stat st;
    while (stat(("/tmp/.X11-unix/X" + std::to_string(unused)).c_str(), &st) == 0) --unused;
    KeyRepeat noServer = KeyRepeat::ForXServer(LoadXlib(), ":" + std::to_string(unused));
    EXPECT_EQ(noServer.Where(), "");
    noServer.Apply(0, 0);

    ExpectServerAt(660, 40);
}

// A library missing from the machine: the loader gives all of a table's
// libraries or none, and finds nothing in them.
TEST(RunTimeLibraries, AllOrNone) {
    terminal::Libraries absent{"libtactimo-absent-x11.so.6"};
    EXPECT_FALSE(absent.Loaded());
    void (*function)() = reinterpret_cast<void (*)()>(1);
    absent.Find(0, "XOpenDisplay", function);
    EXPECT_EQ(function, nullptr);
    EXPECT_FALSE(absent.Complete());

    terminal::Libraries half{"libX11.so.6", "libtactimo-absent-xi.so.6"};
    EXPECT_FALSE(half.Loaded());

    terminal::Libraries x11{"libX11.so.6"};
    ASSERT_TRUE(x11.Loaded()) << "libX11.so.6 is needed here (Debian package libx11-6)";
    x11.Find(0, "XOpenDisplay", function);
    EXPECT_NE(function, nullptr);
    EXPECT_TRUE(x11.Complete());
    x11.Find(0, "XtactimoNoSuchFunction", function);
    EXPECT_EQ(function, nullptr);
    EXPECT_FALSE(x11.Complete());
}

// Variables set (or, with a null value, unset) for one scope, then put back:
// each test decides the whole session it describes, whatever desktop the
// tests run on.
class Environment {
public:
    Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& v : values) {
            const char* found = std::getenv(v.first);
            Saved_.push_back({v.first, found != nullptr, found ? found : ""});
            if (v.second) setenv(v.first, v.second, 1); else unsetenv(v.first);
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment() {
        for (auto it = Saved_.rbegin(); it != Saved_.rend(); ++it) {
            if (it->Set) setenv(it->Name, it->Value.c_str(), 1); else unsetenv(it->Name);
        }
    }

private:
    struct Saved { const char* Name; bool Set; std::string Value; };
    std::vector<Saved> Saved_;
};

// Either variable makes the session Wayland's; an empty one, or another
// session type, does not.
TEST(OnWayland, EitherVariableSaysWayland) {
    struct Case { const char* Type; const char* Display; bool Expected; };
    const Case cases[] = {
        {nullptr, nullptr, false},     {"x11", nullptr, false},      {"tty", "", false},
        {"", "", false},               {"wayland", nullptr, true},   {nullptr, "wayland-0", true},
        {"x11", "wayland-1", true},    {"wayland", "", true},        {"Wayland", nullptr, false},
    };
    for (const Case& c : cases) {
        Environment session({{"XDG_SESSION_TYPE", c.Type}, {"WAYLAND_DISPLAY", c.Display}});
        EXPECT_EQ(terminal::OnWayland(), c.Expected)
            << "XDG_SESSION_TYPE=" << (c.Type ? c.Type : "(unset)")
            << " WAYLAND_DISPLAY=" << (c.Display ? c.Display : "(unset)");
    }
}

// The start-up path the program takes: the session from the environment.
TEST_F(KeyRepeatOnX, DisplayFromTheEnvironmentIsUsed) {
    Environment session({{"DISPLAY", Server.Name().c_str()}, {"XDG_CURRENT_DESKTOP", nullptr},
                         {"XDG_SESSION_TYPE", nullptr}, {"WAYLAND_DISPLAY", nullptr}});
    KeyRepeat repeat;
    if (repeat.Where() == "Linux console")
        GTEST_SKIP() << "run from a virtual console: the console's repeat is left alone here";
    ASSERT_EQ(repeat.Where(), "X server " + Server.Name());
    EXPECT_EQ(repeat.ClosingLine(), "");
    EXPECT_TRUE(repeat.Apply(3, 0));
    ExpectServerAt(1000, 33);
}

// Without a desktop that keeps its own, XWayland's repeat is the one there is.
TEST_F(KeyRepeatOnX, WaylandWithoutADesktopSettingUsesXWayland) {
    Environment session({{"DISPLAY", Server.Name().c_str()}, {"XDG_CURRENT_DESKTOP", "sway"},
                         {"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}});
    KeyRepeat repeat;
    if (repeat.Where() == "Linux console") GTEST_SKIP() << "run from a virtual console";
    EXPECT_EQ(repeat.Where(), "X server " + Server.Name());
}

TEST(DesktopNamed, TheListNamesTheDesktop) {
    struct Case { const char* Current; Desktop Expected; };
    const Case cases[] = {
        {"GNOME", Desktop::Gnome},          {"ubuntu:GNOME", Desktop::Gnome},
        {"GNOME-Classic:GNOME", Desktop::Gnome}, {"Budgie:GNOME", Desktop::Gnome},
        {"KDE", Desktop::Kde},              {"KDE:plasma", Desktop::Kde},
        {"GNOME:KDE", Desktop::Gnome},      {"KDE:GNOME", Desktop::Kde},
        {"X-Cinnamon", Desktop::Other},     {"XFCE", Desktop::Other},
        {"gnome", Desktop::Other},          {"GNOME-Flashback", Desktop::Other},
        {"MYGNOME", Desktop::Other},        {"KDE5", Desktop::Other},
        {"", Desktop::Other},               {":", Desktop::Other},
        {nullptr, Desktop::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Current ? c.Current : "(unset)");
        EXPECT_EQ(terminal::DesktopNamed(c.Current), c.Expected);
    }
}

// Plasma's RepeatRate from the typematic table: repeats per second.
TEST(KdeRepeatRate, RepeatsPerSecondToTwoPlaces) {
    struct Case { uint8_t RateCode; const char* Expected; };
    const Case cases[] = {
        {0, "30"}, {1, "26.67"}, {4, "20"}, {9, "13.33"}, {20, "5"},
        {24, "3.75"}, {28, "2.5"}, {31, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.RateCode));
        EXPECT_EQ(terminal::KdeRepeatRate(pc::TypematicRates[c.RateCode].PeriodMicros), c.Expected);
    }
}

// A folder of the test's own standing in for Plasma's bin folder: a
// kwriteconfig5 that logs its arguments, one bracketed word each, one line a
// run, talks on both outputs, and ends with `exitCode`.
class PlasmaStandIn : public testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/tactimo-plasma.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        Dir = dir;
        Log = Dir + "/log";
    }
    void TearDown() override {
        unlink((Dir + "/kwriteconfig5").c_str());
        unlink(Log.c_str());
        rmdir(Dir.c_str());
    }
    void Writer(int exitCode) {
        std::string path = Dir + "/kwriteconfig5";
        std::ofstream script(path);
        script << "#!/bin/sh\n"
               << "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" << Log << "'\n"
               << "echo >> '" << Log << "'\n"
               << "echo written; echo noise >&2\n"
               << "exit " << exitCode << "\n";
        script.close();
        chmod(path.c_str(), 0755);
    }
    std::vector<std::string> Runs() {
        std::ifstream log(Log);
        std::vector<std::string> runs;
        for (std::string line; std::getline(log, line);) runs.push_back(line);
        return runs;
    }
    // The rest of the session: no X server, and a bus address nobody serves.
    Environment Session() {
        NoBus = "unix:path=" + Dir + "/no-bus";
        return Environment({{"PATH", Dir.c_str()}, {"XDG_CURRENT_DESKTOP", "KDE"}, {"DISPLAY", nullptr},
                            {"DBUS_SESSION_BUS_ADDRESS", NoBus.c_str()}, {"XDG_SESSION_TYPE", nullptr},
                            {"WAYLAND_DISPLAY", nullptr}});
    }
    std::string Dir, Log, NoBus;
};

TEST_F(PlasmaStandIn, EachKeyIsOneRunWithItsOwnArguments) {
    Writer(0);
    Environment session = Session();
    KeyRepeat repeat;
    if (repeat.Where() == "Linux console") GTEST_SKIP() << "run from a virtual console";
    ASSERT_EQ(repeat.Where(), "KDE settings");
    EXPECT_TRUE(repeat.Apply(3, 0));
    EXPECT_TRUE(repeat.Apply(0, 28));
    const std::string head = "[--file][kcminputrc][--group][Keyboard][--key]";
    EXPECT_EQ(Runs(), (std::vector<std::string>{
                          head + "[RepeatDelay][1000]", head + "[RepeatRate][30]", head + "[KeyRepeat][repeat]",
                          head + "[RepeatDelay][250]", head + "[RepeatRate][2.5]", head + "[KeyRepeat][repeat]"}));
    EXPECT_EQ(repeat.ClosingLine(), "Key repeat: KDE settings");
}

// On Wayland, KWin announces RepeatRate rounded up to a whole number, so
// Plasma is given the whole rate nearest the table's, and the closing line
// says what the desktop does where that differs from the table.
TEST_F(PlasmaStandIn, OnWaylandTheRateIsTheNearestWholeOne) {
    Writer(0);
    Environment session = Session();
    Environment wayland({{"XDG_SESSION_TYPE", "wayland"}});
    KeyRepeat repeat;
    if (repeat.Where() == "Linux console") GTEST_SKIP() << "run from a virtual console";
    ASSERT_EQ(repeat.Where(), "KDE settings");
    struct Case { uint8_t RateCode; const char* Written; const char* DesktopRate; };
    const Case cases[] = {
        {0, "30", ""},   {1, "27", "KDE on Wayland repeats 27 a second"},
        {19, "5", "KDE on Wayland repeats 5 a second"}, {28, "3", "KDE on Wayland repeats 3 a second"},
        {31, "2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.RateCode));
        EXPECT_TRUE(repeat.Apply(1, c.RateCode));
        EXPECT_EQ(Runs().at(Runs().size() - 2), "[--file][kcminputrc][--group][Keyboard][--key][RepeatRate][" +
                                                     std::string(c.Written) + "]");
        EXPECT_EQ(repeat.DesktopRate(c.RateCode), c.DesktopRate);
    }
    EXPECT_EQ(repeat.ClosingLine(), "Key repeat: KDE settings");
    repeat.Apply(1, 19);
    EXPECT_EQ(repeat.ClosingLine(), "Key repeat: KDE settings (5.5 repeats/s; KDE on Wayland repeats 5 a second)");
}

// On X11 the X server takes the period to the millisecond: the table's rate,
// and nothing to add.
TEST_F(PlasmaStandIn, OnX11TheRateIsTheTables) {
    Writer(0);
    Environment session = Session();
    KeyRepeat repeat;
    if (repeat.Where() == "Linux console") GTEST_SKIP() << "run from a virtual console";
    EXPECT_TRUE(repeat.Apply(1, 19));
    EXPECT_EQ(Runs().at(1), "[--file][kcminputrc][--group][Keyboard][--key][RepeatRate][5.45]");
    EXPECT_EQ(repeat.DesktopRate(19), "");
    EXPECT_EQ(repeat.ClosingLine(), "Key repeat: KDE settings");
}

TEST_F(PlasmaStandIn, AWriterThatFailsIsTold) {
    Writer(1);
    Environment session = Session();
    std::unique_ptr<terminal::KdeRepeat> kde = terminal::KdeRepeat::Open();
    ASSERT_NE(kde, nullptr);
    EXPECT_FALSE(kde->Write(500, "10"));
    EXPECT_EQ(Runs().size(), 3u);
}

// Plasma's writer is looked for only in absolute PATH folders: the program
// runs in the folder of the user's control files, and nothing there is run.
TEST_F(PlasmaStandIn, NoWriterOnPathMeansNoPlasmaSettings) {
    Writer(0);
    Environment session = Session();
    std::string relative = Dir.substr(1);   // the same folder, relative to /
    char* here = getcwd(nullptr, 0);
    ASSERT_NE(here, nullptr);
    ASSERT_EQ(chdir("/"), 0);
    {
        Environment path({{"PATH", relative.c_str()}});
        EXPECT_EQ(terminal::KdeRepeat::Open(), nullptr);
    }
    EXPECT_EQ(chdir(here), 0);
    free(here);
    Environment none({{"PATH", "/nonexistent"}});
    EXPECT_EQ(terminal::KdeRepeat::Open(), nullptr);
    EXPECT_TRUE(Runs().empty());
}

}  // namespace
