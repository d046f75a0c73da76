// The watcher's own X connection (platform/terminal/xwire.h) against a
// scripted server on a private socket: the set-up and the selection, what
// a server that never answers or refuses comes to, hierarchy events cut
// across reads and mixed with other messages, a device list whose reply
// comes after an event; and the watcher's lock (watch.h): one holder per
// display and folder, a planted link refused.
#include "platform/terminal/watch.h"
#include "platform/terminal/xwire.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using terminal::XDevice;
using terminal::XWire;

void Put16(std::string& out, unsigned value) {
    out += char(value & 0xFF);
    out += char(value >> 8);
}
void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
unsigned Get16(const std::string& in, size_t at) { return uint8_t(in[at]) | unsigned(uint8_t(in[at + 1])) << 8; }

constexpr uint8_t XiOpcode = 131;

// A reply's 32 bytes (more after them: `extra`), for request `sequence`.
std::string Reply(uint8_t detail, unsigned sequence, const std::string& body, const std::string& extra = "") {
    std::string reply(1, char(1));
    reply += char(detail);
    Put16(reply, sequence);
    Put32(reply, uint32_t(extra.size() / 4));
    reply += body;
    reply.resize(32, '\0');
    return reply + extra;
}

struct Info {
    unsigned Id, Use;
    bool Enabled;
    uint32_t Flags;
};
// An XI_HierarchyChanged event.
std::string Hierarchy(const std::vector<Info>& infos) {
    std::string event(1, char(35));
    event += char(XiOpcode);
    Put16(event, 0);
    Put32(event, uint32_t(infos.size() * 3));
    Put16(event, 11);
    Put16(event, 0);
    Put32(event, 0);   // time
    Put32(event, 0);   // flags
    Put16(event, unsigned(infos.size()));
    event.resize(32, '\0');
    for (const Info& info : infos) {
        Put16(event, info.Id);
        Put16(event, 1);   // attachment
        event += char(info.Use);
        event += char(info.Enabled);
        Put16(event, 0);
        Put32(event, info.Flags);
    }
    return event;
}

// A server on an abstract socket of a display number nobody uses, serving
// one connection with `script` in a thread of its own.
class ScriptedServer {
public:
    using Script = std::function<void(ScriptedServer&)>;
    explicit ScriptedServer(Script script) {
        for (int n = 5990; n > 5900 && listener_ < 0; --n) {
            std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat st;
            if (stat(path.c_str(), &st) == 0) continue;
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            struct sockaddr_un address;
            std::memset(&address, 0, sizeof address);
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, path.data(), path.size());
            socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 1) == 0) {
                listener_ = fd;
                Display = ":" + std::to_string(n);
            } else {
                close(fd);
            }
        }
        thread_ = std::thread([this, script] {
            struct pollfd wait = {listener_, POLLIN, 0};
            if (poll(&wait, 1, 5000) != 1) return;
            fd_ = accept(listener_, nullptr, nullptr);
            if (fd_ >= 0) script(*this);
        });
    }
    ~ScriptedServer() {
        thread_.join();
        if (fd_ >= 0) close(fd_);
        close(listener_);
    }

    // `count` bytes from the client, or fewer when it is gone or slow.
    std::string Read(size_t count) {
        std::string bytes;
        while (bytes.size() < count) {
            struct pollfd wait = {fd_, POLLIN, 0};
            if (poll(&wait, 1, 5000) != 1) break;
            char buffer[256];
            ssize_t got = read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got <= 0) break;
            bytes.append(buffer, size_t(got));
        }
        return bytes;
    }
    // The next request, whole; `Sequence` counts them.
    std::string Request() {
        std::string head = Read(4);
        if (head.size() < 4) return std::string(32, '\0');   // the client is gone: nothing it asked
        ++Sequence;
        return head + Read(Get16(head, 2) * 4 - 4);
    }
    void Send(const std::string& bytes) {
        EXPECT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void Hangs() { Read(1 << 20); }   // until the client goes
    void Close() {
        close(fd_);
        fd_ = -1;
    }

    // The set-up (its request read and answered) and the requests Open
    // makes, answered as a server with XInput 2.
    void Welcome(bool selectionRefused = false) {
        std::string setup = Read(12);
        Read((Get16(setup, 6) + 3) / 4 * 4 + (Get16(setup, 8) + 3) / 4 * 4);
        std::string data(32, '\0');
        data[20] = 1;   // one screen, no vendor, no pixmap formats
        std::string screen(40, '\0');
        screen[0] = 0x2A;   // its root window
        data += screen;
        std::string reply = {1, 0};
        Put16(reply, 11);
        Put16(reply, 0);
        Put16(reply, unsigned(data.size() / 4));
        Send(reply + data);
        EXPECT_EQ(uint8_t(Request()[0]), 98);   // QueryExtension
        Send(Reply(0, Sequence, std::string{1, char(XiOpcode)}));   // present, its opcode
        EXPECT_EQ(uint8_t(Request()[1]), 47);   // XIQueryVersion
        std::string version;
        Put16(version, 2);   // 2.0
        Put16(version, 0);
        Send(Reply(47, Sequence, version));
        std::string select = Request();
        EXPECT_EQ(uint8_t(select[1]), 46);      // XISelectEvents, on the root
        EXPECT_EQ(uint8_t(select[4]), 0x2A);
        if (selectionRefused) {
            std::string error = {0, 8};
            Put16(error, Sequence);
            error.resize(32, '\0');
            Send(error);
        }
        EXPECT_EQ(uint8_t(Request()[0]), 43);   // GetInputFocus
        Send(Reply(0, Sequence, ""));
    }

    std::string Display;
    unsigned Sequence = 0;

private:
    int listener_ = -1, fd_ = -1;
    std::thread thread_;
};

class XWireTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XAUTHORITY", "/nonexistent/tactimo-test", 1); }
};

TEST_F(XWireTest, AServerThatNeverAnswersIsSilentAndOneThatRefusesUnreachable) {
    {
        ScriptedServer server([](ScriptedServer& s) { s.Hangs(); });
        XWire wire(nullptr, nullptr);
        EXPECT_EQ(wire.Open(server.Display), XWire::Answer::Silent);
    }
    {
        ScriptedServer server([](ScriptedServer& s) {
            s.Read(12);
            std::string failed = {0, 0};
            Put16(failed, 11);
            Put16(failed, 0);
            Put16(failed, 0);
            s.Send(failed);
        });
        XWire wire(nullptr, nullptr);
        EXPECT_EQ(wire.Open(server.Display), XWire::Answer::Unreachable);
    }
    {
        ScriptedServer server([](ScriptedServer& s) { s.Welcome(true); });
        XWire wire(nullptr, nullptr);
        EXPECT_EQ(wire.Open(server.Display), XWire::Answer::NoXInput2);
    }
    XWire wire(nullptr, nullptr);
    EXPECT_EQ(wire.Open(":5999x"), XWire::Answer::Unreachable);
}

TEST_F(XWireTest, AnEndingSignalEndsTheWaitAtOnce) {
    ScriptedServer server([](ScriptedServer& s) { s.Hangs(); });
    XWire wire(nullptr, [] { return true; });
    EXPECT_EQ(wire.Open(server.Display), XWire::Answer::Interrupted);
}

TEST_F(XWireTest, DevicesThatAppearAreTakenFromEventsCutAcrossReads) {
    std::string event = Hierarchy({
        {9, 2, true, 1u << 0},    // a master keyboard added
        {11, 4, true, 1u << 2},   // a slave keyboard added
        {12, 3, false, 1u << 2},  // a slave pointer added, not enabled yet
        {3, 2, true, 0},          // one that did not change
        {7, 4, true, 1u << 3},    // one removed
    });
    std::string enabled = Hierarchy({{12, 3, true, 1u << 6}});
    std::string mapping(32, '\0');
    mapping[0] = 34;   // MappingNotify, which every client gets
    ScriptedServer server([&](ScriptedServer& s) {
        s.Welcome();
        s.Send(event.substr(0, 45));
        usleep(20000);
        s.Send(event.substr(45) + mapping + enabled);
        s.Hangs();
    });
    XWire wire(nullptr, nullptr);
    ASSERT_EQ(wire.Open(server.Display), XWire::Answer::Yes);
    std::vector<int> taken;
    std::vector<XDevice> appeared;
    for (int tries = 0; tries < 100 && taken.size() < 3; ++tries) {
        ASSERT_EQ(wire.Take(appeared), XWire::Answer::Yes);
        for (const XDevice& device : appeared) taken.push_back(device.Id);
        usleep(10000);
    }
    EXPECT_EQ(taken, (std::vector<int>{9, 11, 12}));
}

TEST_F(XWireTest, TheDeviceListWaitsForItsReplyAndKeepsTheEventsBeforeIt) {
    ScriptedServer server([](ScriptedServer& s) {
        s.Welcome();
        EXPECT_EQ(uint8_t(s.Request()[1]), 48);   // XIQueryDevice
        s.Send(Hierarchy({{20, 4, true, 1u << 4}}));
        // Two devices: a keyboard named "kbd" with one class, a pointer
        // with none.
        std::string devices;
        Put16(devices, 3);
        Put16(devices, 2);
        Put16(devices, 2);
        Put16(devices, 1);
        Put16(devices, 3);
        devices += char(1);
        devices += '\0';
        devices += std::string("kbd") + '\0';
        Put16(devices, 1);   // a key class, 8 bytes
        Put16(devices, 2);
        Put32(devices, 0);
        Put16(devices, 6);
        Put16(devices, 3);
        Put16(devices, 2);
        Put16(devices, 0);
        Put16(devices, 0);
        devices += char(0);
        devices += '\0';
        std::string count;
        Put16(count, 2);
        s.Send(Reply(48, s.Sequence, count, devices));
        s.Hangs();
    });
    XWire wire(nullptr, nullptr);
    ASSERT_EQ(wire.Open(server.Display), XWire::Answer::Yes);
    std::vector<XDevice> devices;
    ASSERT_EQ(wire.List(devices), XWire::Answer::Yes);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_TRUE(devices[0].Id == 3 && devices[0].Keyboard() && devices[0].Enabled);
    EXPECT_TRUE(devices[1].Id == 6 && devices[1].SlavePointer() && !devices[1].Enabled);
    std::vector<XDevice> appeared;
    ASSERT_EQ(wire.Take(appeared), XWire::Answer::Yes);
    ASSERT_EQ(appeared.size(), 1u);
    EXPECT_EQ(appeared[0].Id, 20);
}

TEST_F(XWireTest, AServerThatGoesAwayIsGone) {
    ScriptedServer server([](ScriptedServer& s) {
        s.Welcome();
        s.Close();
    });
    XWire wire(nullptr, nullptr);
    ASSERT_EQ(wire.Open(server.Display), XWire::Answer::Yes);
    std::vector<XDevice> appeared;
    XWire::Answer answer = XWire::Answer::Yes;
    for (int tries = 0; tries < 100 && answer == XWire::Answer::Yes; ++tries) {
        answer = wire.Take(appeared);
        usleep(10000);
    }
    EXPECT_EQ(answer, XWire::Answer::Gone);
}

// ---- The lock, in a runtime folder of the test's own.
class WatchLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/tactimo-lock-test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        const char* found = std::getenv("XDG_RUNTIME_DIR");
        if (found) saved_ = found, hadOne_ = true;
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOne_) setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        std::string command = "rm -rf '" + folder_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string folder_, saved_;
    bool hadOne_ = false;
};

TEST_F(WatchLockTest, OneHolderPerServerAndFolderNamedByItsProcessId) {
    terminal::WatchLock first, second, other, sameServer;
    pid_t holder = -1;
    std::string error;
    ASSERT_EQ(first.Take(":7", "/home/u/.config/tactimo", holder, error), terminal::WatchLock::Taken::Yes) << error;
    EXPECT_EQ(second.Take(":7", "/home/u/.config/tactimo", holder, error), terminal::WatchLock::Taken::Held);
    EXPECT_EQ(holder, getpid());
    // ":7.0" and "unix:7" are the same server; another folder is another lock.
    EXPECT_EQ(sameServer.Take("unix:7.0", "/home/u/.config/tactimo", holder, error), terminal::WatchLock::Taken::Held);
    EXPECT_EQ(other.Take(":7", "/home/u/elsewhere", holder, error), terminal::WatchLock::Taken::Yes) << error;
}

TEST_F(WatchLockTest, ALinkPlantedAsTheLockIsNotFollowed) {
    // Where the lock for ":8" and "/d" would be, found by taking and
    // dropping it once.
    std::string name;
    {
        terminal::WatchLock lock;
        pid_t holder;
        std::string error;
        ASSERT_EQ(lock.Take(":8", "/d", holder, error), terminal::WatchLock::Taken::Yes) << error;
        FILE* list = popen(("ls '" + folder_ + "'").c_str(), "r");
        char line[256] = "";
        ASSERT_NE(std::fgets(line, sizeof line, list), nullptr);
        pclose(list);
        name = folder_ + "/" + std::string(line, std::strcspn(line, "\n"));
    }
    std::string target = folder_ + "/target";
    ASSERT_EQ(unlink(name.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
    terminal::WatchLock lock;
    pid_t holder;
    std::string error;
    EXPECT_EQ(lock.Take(":8", "/d", holder, error), terminal::WatchLock::Taken::Failed);
    struct stat st;
    EXPECT_NE(stat(target.c_str(), &st), 0) << "the link was followed";
}

}  // namespace
