// The watcher's own X connection (platform/terminal/xwire.h) against a
// scripted server on a private socket: the set-up and the selection, what
// a server that never answers or refuses comes to, hierarchy events cut
// across reads and mixed with other messages, a device list whose reply
// comes after an event; a fixed-seed fuzz of what a server sends and of
// the authority file; and the watcher's lock (watch.h): one holder per
// display and folder, a planted link refused.
#include "platform/terminal/errand.h"
#include "platform/terminal/watch.h"
#include "platform/terminal/xwire.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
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

// One device of an XIQueryDevice reply: id, use, attachment, the number of
// classes, the name's length, enabled, a pad byte, the name padded, then
// the classes (each already in its bytes).
std::string DeviceRecord(unsigned id, unsigned use, unsigned attachment, bool enabled, const std::string& name,
                         const std::vector<std::string>& classes = {}) {
    std::string record;
    Put16(record, id);
    Put16(record, use);
    Put16(record, attachment);
    Put16(record, unsigned(classes.size()));
    Put16(record, unsigned(name.size()));
    record += char(enabled);
    record += '\0';
    record += name;
    record.resize(record.size() + (4 - name.size() % 4) % 4, '\0');
    for (const std::string& c : classes) record += c;
    return record;
}

// The set-up's accepting reply: one screen with root window 0x2A, no
// vendor, no pixmap formats.
std::string SetupReply() {
    std::string data(32, '\0');
    data[20] = 1;
    std::string screen(40, '\0');
    screen[0] = 0x2A;
    data += screen;
    std::string reply = {1, 0};
    Put16(reply, 11);
    Put16(reply, 0);
    Put16(reply, unsigned(data.size() / 4));
    return reply + data;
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
    // As Send, for a client that may have given up meanwhile: false then.
    bool Offer(const std::string& bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    void Hangs() { Read(1 << 20); }   // until the client goes
    // No more from this side; what the client sends is still read, so it
    // hears the end and nothing else.
    void Finish() {
        shutdown(fd_, SHUT_WR);
        while (Read(1 << 20).size() == 1 << 20) {}
    }
    void Close() {
        close(fd_);
        fd_ = -1;
    }

    // The set-up (its request read and answered) and the requests Open
    // makes, answered as a server with XInput 2.
    void Welcome(bool selectionRefused = false) {
        std::string setup = Read(12);
        Read((Get16(setup, 6) + 3) / 4 * 4 + (Get16(setup, 8) + 3) / 4 * 4);
        Send(SetupReply());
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
        std::string keyClass;   // a key class, 8 bytes
        Put16(keyClass, 1);
        Put16(keyClass, 2);
        Put32(keyClass, 0);
        std::string devices = DeviceRecord(3, 2, 2, true, "kbd", {keyClass}) + DeviceRecord(6, 3, 2, false, "");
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

// ---- Whatever a server sends. Fixed seed: a stream of the replies and
// events a session has, some of them mutated (lengths that lie or are
// huge, bytes flipped, cut short), garbage and stray messages between,
// sent in random cuts; then the server ends. Every call must come back by
// its deadline, the connection given up or the garbage passed over, and
// the sanitized build must find no bad read.
constexpr int64_t CallBoundMillis = terminal::AnswerMillis + 3000;

int64_t MillisSince(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// An XIQueryDevice reply for `sequence`: random devices, names and classes.
std::string RandomDeviceList(std::mt19937& random, unsigned sequence) {
    auto below = [&random](unsigned n) { return unsigned(random() % n); };
    unsigned count = below(6);
    std::string devices;
    for (unsigned d = 0; d < count; ++d) {
        unsigned classes = below(4), name = below(12);
        Put16(devices, 2 + below(20));
        Put16(devices, 1 + below(5));
        Put16(devices, below(4));
        Put16(devices, classes);
        Put16(devices, name);
        devices += char(below(2));
        devices += '\0';
        devices += std::string((name + 3) / 4 * 4, 'k');
        for (unsigned c = 0; c < classes; ++c) {
            unsigned units = 2 + below(4);
            Put16(devices, below(9));
            Put16(devices, units);
            devices += std::string(units * 4 - 4, char(below(256)));
        }
    }
    std::string body;
    Put16(body, count);
    return Reply(48, sequence, body, devices);
}

std::string RandomHierarchy(std::mt19937& random) {
    std::vector<Info> infos(random() % 5);
    for (Info& info : infos)
        info = {unsigned(random() % 30), unsigned(random() % 7), random() % 3 != 0, uint32_t(random() % 128)};
    return Hierarchy(infos);
}

// One message mutated: its length field, a count inside, a byte, or cut.
void Mutate(std::mt19937& random, std::string& message, bool setup) {
    auto below = [&random](size_t n) { return size_t(random() % n); };
    const uint32_t lengths[] = {0, 1, 2, 7, 0xFFFF, 0x10000, 0x3FFFFFFF, 0x40000000, 0xFFFFFFFF};
    auto put16At = [&](size_t at, unsigned value) {
        if (at + 2 <= message.size()) message[at] = char(value), message[at + 1] = char(value >> 8);
    };
    switch (below(6)) {
    case 0:   // the length lies
        if (setup) {
            put16At(6, unsigned(lengths[below(std::size(lengths))]));
        } else {
            uint32_t length = lengths[below(std::size(lengths))];
            put16At(4, length & 0xFFFF);
            put16At(6, length >> 16);
        }
        break;
    case 1: {   // a count or a length inside, absurd: devices, names, classes, infos, vendor, screens
        size_t at = below(2) ? 8 : 20;
        put16At(at, below(2) ? 0xFFFF : unsigned(random() & 0xFFFF));
        put16At(32 + 4 * below(8), 0xFFFF);
        if (setup && message.size() > 29) message[28] = char(0xFF), message[29] = char(random());
        break;
    }
    case 2:   // cut short
        message.resize(below(message.size() + 1));
        break;
    case 3:   // another extension, event type or message type
        if (message.size() > 9) message[1 + 7 * below(2)] = char(random());
        if (below(3) == 0 && !message.empty()) message[0] = char(random());
        break;
    default:
        for (size_t n = 1 + below(4); n > 0 && !message.empty(); --n) message[below(message.size())] = char(random());
    }
}

std::string RandomServerStream(std::mt19937& random) {
    auto below = [&random](size_t n) { return size_t(random() % n); };
    std::string version;
    Put16(version, 2);
    Put16(version, below(8) == 0 ? 1 : 0);
    // In the order the client asks: QueryExtension 1, XIQueryVersion 2,
    // XISelectEvents 3 (no reply), GetInputFocus 4, then device lists.
    std::vector<std::string> messages = {
        SetupReply(), Reply(0, 1, std::string{char(below(8) != 0), char(XiOpcode)}), Reply(47, 2, version),
        Reply(0, 4, "")};
    for (unsigned sequence = 5; sequence < 8; ++sequence) messages.push_back(RandomDeviceList(random, sequence));
    for (size_t n = below(8); n > 0; --n) {
        std::string extra;
        switch (below(5)) {
        case 0: extra = RandomHierarchy(random); break;
        case 1: extra = std::string(32, '\0'), extra[0] = 34; break;   // MappingNotify
        case 2:   // an error, for any request
            extra = std::string{0, char(below(20))}, Put16(extra, unsigned(below(8))), extra.resize(32, '\0');
            break;
        case 3: extra = RandomDeviceList(random, unsigned(below(8))); break;
        default:
            for (size_t bytes = below(80); bytes > 0; --bytes) extra += char(random());
        }
        messages.insert(messages.begin() + 1 + below(messages.size()), extra);
    }
    std::string stream;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (below(4) == 0) Mutate(random, messages[i], i == 0);
        stream += messages[i];
    }
    if (below(6) == 0) stream.resize(below(stream.size() + 1));
    return stream;
}

// A session against one stream: Open, then List and Take in a random order
// until the server is heard to be gone.
void RunAgainst(std::mt19937& random, const std::string& stream, bool closeAtOnce) {
    std::vector<size_t> cuts;
    for (size_t at = 0; at < stream.size(); at += 1 + random() % 300) cuts.push_back(at);
    cuts.push_back(stream.size());
    ScriptedServer server([&](ScriptedServer& s) {
        for (size_t i = 0; i + 1 < cuts.size() && s.Offer(stream.substr(cuts[i], cuts[i + 1] - cuts[i])); ++i) {}
        if (closeAtOnce) s.Close();
        else s.Finish();
    });
    XWire wire(nullptr, nullptr);
    auto start = std::chrono::steady_clock::now();
    XWire::Answer answer = wire.Open(server.Display);
    ASSERT_LE(MillisSince(start), CallBoundMillis);
    if (answer != XWire::Answer::Yes) return;
    std::vector<XDevice> devices;
    for (int step = 0; step < 100 && answer != XWire::Answer::Gone; ++step) {
        start = std::chrono::steady_clock::now();
        if (step < 4 && random() % 3 == 0) {
            wire.List(devices);
        } else {
            answer = wire.Take(devices);
            struct pollfd wait = {wire.Descriptor(), POLLIN, 0};
            if (answer == XWire::Answer::Yes && devices.empty()) poll(&wait, 1, 5000);
        }
        ASSERT_LE(MillisSince(start), CallBoundMillis);
    }
    EXPECT_EQ(answer, XWire::Answer::Gone) << "the server has ended";
}

class XWireFuzzTest : public XWireTest {};

TEST_F(XWireFuzzTest, GarbledRepliesAndEventsNeverWedgeIt) {
    std::mt19937 random(4711);
    for (int round = 0; round < 3000; ++round) {
        std::string stream = RandomServerStream(random);
        bool closeAtOnce = random() % 5 == 0;
        SCOPED_TRACE("round " + std::to_string(round));
        RunAgainst(random, stream, closeAtOnce);
        if (HasFatalFailure()) return;
    }
}

// Rows the fuzz grew from: a length of 16 GB, on a reply and on an event,
// from a server that stays and keeps sending. Given up at once, nothing of
// that size buffered or awaited.
TEST_F(XWireFuzzTest, ALengthOfGigabytesIsGivenUpNotBuffered) {
    std::string endless = Reply(48, 5, "");
    endless[4] = endless[5] = endless[6] = endless[7] = char(0xFF);
    std::string event = Hierarchy({{9, 4, true, 1}});
    event[4] = event[5] = event[6] = event[7] = char(0xFF);
    for (bool listing : {true, false}) {
        SCOPED_TRACE(listing ? "a device list" : "an event");
        ScriptedServer server([&](ScriptedServer& s) {
            s.Welcome();
            if (listing) s.Request();
            s.Offer(listing ? endless : event);
            for (int chunk = 0; chunk < 16 && s.Offer(std::string(1 << 16, '\0')); ++chunk) {}
            s.Hangs();
        });
        XWire wire(nullptr, nullptr);
        ASSERT_EQ(wire.Open(server.Display), XWire::Answer::Yes);
        std::vector<XDevice> devices;
        if (listing) {
            EXPECT_EQ(wire.List(devices), XWire::Answer::Gone);
            continue;
        }
        XWire::Answer answer = XWire::Answer::Yes;
        for (int tries = 0; tries < 100 && answer == XWire::Answer::Yes; ++tries) {
            struct pollfd wait = {wire.Descriptor(), POLLIN, 0};
            if (poll(&wait, 1, 5000) != 1) break;
            answer = wire.Take(devices);
        }
        EXPECT_EQ(answer, XWire::Answer::Gone);
    }
}

// A flood of events, megabytes of them at once: taken in turns, each
// device once, none lost.
TEST_F(XWireFuzzTest, AFloodOfEventsIsTakenInTurnsAndWhole) {
    constexpr unsigned Events = 40000;
    ScriptedServer server([](ScriptedServer& s) {
        s.Welcome();
        std::string flood;
        for (unsigned n = 0; n < Events; ++n) flood += Hierarchy({{n % 60000, 4, true, 1u << 2}});
        s.Offer(flood);
        s.Finish();
    });
    XWire wire(nullptr, nullptr);
    ASSERT_EQ(wire.Open(server.Display), XWire::Answer::Yes);
    std::vector<XDevice> devices;
    size_t taken = 0;
    XWire::Answer answer = XWire::Answer::Yes;
    for (int tries = 0; tries < 10000 && answer == XWire::Answer::Yes; ++tries) {
        struct pollfd wait = {wire.Descriptor(), POLLIN, 0};
        if (poll(&wait, 1, 5000) != 1) break;
        answer = wire.Take(devices);
        taken += devices.size();
    }
    EXPECT_EQ(answer, XWire::Answer::Gone);
    EXPECT_EQ(taken, Events);
}

// ---- The authority file, from outside too: random entries (this machine,
// an address, any; this display, another, any; the cookie or another kind),
// mutated (lengths that lie, bytes flipped, cut short, garbage after). The
// set-up must stay well formed: no name, or the cookie's name with its data.
std::string RandomAuthority(std::mt19937& random, const std::string& number) {
    auto below = [&random](size_t n) { return size_t(random() % n); };
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    auto field = [&](std::string& out, const std::string& value) {
        out += char(value.size() >> 8);
        out += char(value.size());
        out += value;
    };
    auto randomBytes = [&](size_t n) {
        std::string bytes;
        while (bytes.size() < n) bytes += char(random());
        return bytes;
    };
    const unsigned families[] = {0, 256, 65535, unsigned(random() & 0xFFFF)};
    const std::string addresses[] = {host, std::string("\x7f\0\0\x01", 4), "", randomBytes(below(8))};
    const std::string numbers[] = {number, "", "0", randomBytes(below(4))};
    const std::string kinds[] = {"MIT-MAGIC-COOKIE-1", "XDM-AUTHORIZATION-1", "MIT-MAGIC-COOKIE-",
                                 randomBytes(below(20))};
    std::string file;
    for (size_t entries = below(5); entries > 0; --entries) {
        unsigned family = families[below(4)];
        file += char(family >> 8);
        file += char(family);
        field(file, addresses[below(4)]);
        field(file, numbers[below(4)]);
        field(file, kinds[below(4)]);
        field(file, randomBytes(below(20) == 0 ? 60000 + below(5536) : below(33)));
    }
    for (size_t n = below(3); n > 0 && !file.empty(); --n) {
        size_t at = below(file.size());
        switch (below(4)) {
        case 0: file[at] = char(0xFF); break;   // a length, or a family, absurd
        case 1: file[at] = char(random()); break;
        case 2: file.resize(at); break;
        default: file += randomBytes(below(40));
        }
    }
    return file;
}

TEST_F(XWireFuzzTest, AGarbledAuthorityFileGivesAWellFormedSetup) {
    char name[] = "/tmp/tactimo-xauth-test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string folder = name, file = folder + "/authority";
    setenv("XAUTHORITY", file.c_str(), 1);
    std::mt19937 random(2024);
    // Then what is no file to read: a pipe nobody writes to, a device
    // without end, a folder.
    const std::string fifo = folder + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> oddOnes = {fifo, "/dev/zero", folder};
    std::atomic<int> cookies{0};   // rounds that sent one: the entries are read, not all refused
    for (size_t round = 0; round < 1500 + oddOnes.size(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        bool odd = round >= 1500;
        if (odd) setenv("XAUTHORITY", oddOnes[round - 1500].c_str(), 1);
        ScriptedServer server([&cookies](ScriptedServer& s) {
            std::string setup = s.Read(12);
            if (setup.size() < 12) return;
            size_t kind = Get16(setup, 6), data = Get16(setup, 8);
            std::string rest = s.Read((kind + 3) / 4 * 4 + (data + 3) / 4 * 4);
            EXPECT_EQ(rest.size(), (kind + 3) / 4 * 4 + (data + 3) / 4 * 4);
            EXPECT_TRUE(kind == 0 ? data == 0 : rest.substr(0, kind) == "MIT-MAGIC-COOKIE-1");
            cookies += kind != 0;
            std::string refused = {0, 0};
            Put16(refused, 11);
            Put16(refused, 0);
            Put16(refused, 0);
            s.Offer(refused);
        });
        if (!odd) {
            std::string bytes = RandomAuthority(random, server.Display.substr(1));
            FILE* out = std::fopen(file.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        XWire wire(nullptr, nullptr);
        EXPECT_EQ(wire.Open(server.Display), XWire::Answer::Unreachable);
        if (HasFailure()) break;
    }
    EXPECT_GT(cookies, 50);
    setenv("XAUTHORITY", "/nonexistent/tactimo-test", 1);
    unlink(fifo.c_str());
    unlink(file.c_str());
    rmdir(folder.c_str());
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
