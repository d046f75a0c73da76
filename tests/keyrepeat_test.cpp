// The keyboard repeat reaching a real X server: a private Xvfb per test, the
// setting read back over a connection of the test's own.
#include "platform/model/typematic.h"
#include "platform/terminal/keyrepeat.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using terminal::KeyRepeat;
using terminal::ReadX11Repeat;
using terminal::WriteX11Repeat;

// An Xvfb of the test's own; it picks a free display number itself
// (-displayfd) and writes it once it accepts connections. -noreset keeps its
// keyboard controls when the last client leaves, as on a desktop.
class PrivateXServer {
public:
    PrivateXServer() {
        int ready[2];
        if (pipe(ready) != 0) return;
        Pid_ = fork();
        if (Pid_ == 0) {
            close(ready[0]);
            int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, 0), dup2(quiet, 1), dup2(quiet, 2);
            std::string fd = std::to_string(ready[1]);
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
        model::TypematicTiming timing;
        ASSERT_TRUE(model::TypematicToTiming(c.Delay, c.Rate, timing));
        {
            KeyRepeat repeat = KeyRepeat::ForDisplay(Server.Name());
            ASSERT_EQ(repeat.Kind(), KeyRepeat::Session::X11);
            repeat.Apply(c.Delay, c.Rate);
        }
        ExpectServerAt(timing.DelayMillis, timing.IntervalMillis);
    }
}

TEST_F(KeyRepeatOnX, CodesOutOfRangeLeaveTheServerAlone) {
    ASSERT_TRUE(WriteX11Repeat(Server.Name(), 660, 40));
    KeyRepeat repeat = KeyRepeat::ForDisplay(Server.Name());
    ASSERT_EQ(repeat.Kind(), KeyRepeat::Session::X11);
    repeat.Apply(4, 0);
    repeat.Apply(0, 32);
    repeat.Apply(255, 255);
    ExpectServerAt(660, 40);
}

TEST_F(KeyRepeatOnX, NoLibraryOrNoServerMeansNoSessionAndNoChange) {
    ASSERT_TRUE(WriteX11Repeat(Server.Name(), 660, 40));
    KeyRepeat noLibrary = KeyRepeat::ForDisplay(Server.Name(), "libtactimo-absent-x11.so.6");
    EXPECT_EQ(noLibrary.Kind(), KeyRepeat::Session::None);
    noLibrary.Apply(0, 0);

    // A display number nobody serves.
    int unused = 5999;
    struct stat st;
    while (stat(("/tmp/.X11-unix/X" + std::to_string(unused)).c_str(), &st) == 0) --unused;
    KeyRepeat noServer = KeyRepeat::ForDisplay(":" + std::to_string(unused));
    EXPECT_EQ(noServer.Kind(), KeyRepeat::Session::None);
    noServer.Apply(0, 0);

    ExpectServerAt(660, 40);
}

// The start-up path the program takes: the session from the environment.
TEST_F(KeyRepeatOnX, DisplayFromTheEnvironmentIsUsed) {
    const char* saved = std::getenv("DISPLAY");
    std::string previous = saved ? saved : "";
    setenv("DISPLAY", Server.Name().c_str(), 1);
    KeyRepeat repeat;
    if (saved) setenv("DISPLAY", previous.c_str(), 1); else unsetenv("DISPLAY");
    if (repeat.Kind() == KeyRepeat::Session::Console)
        GTEST_SKIP() << "run from a virtual console: the console's repeat is left alone here";
    ASSERT_EQ(repeat.Kind(), KeyRepeat::Session::X11);
    repeat.Apply(3, 0);
    ExpectServerAt(1000, 33);
}

}  // namespace
