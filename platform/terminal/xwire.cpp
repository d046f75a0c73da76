// The watcher's own X connection, on the wire (see xwire.h).
//
// Byte order: the set-up names little-endian ('l'), so every number both ways
// is little-endian, whatever this machine is. Messages from the server are
// 32 bytes, except replies and XGE events (GenericEvent, 35), which say how
// many 4-byte units follow.
//
// Map: bytes - the socket (display name, local or TCP) - the cookie
// (XAUTHORITY) - waiting - sorting what comes - XWire.
#include "platform/terminal/xwire.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/errand.h"

namespace terminal {

namespace {

// ---- Bytes.
void Put16(std::string& out, unsigned value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
void Pad(std::string& out) { out.append((4 - out.size() % 4) % 4, '\0'); }
unsigned Get16(const std::string& in, size_t at) {
    return unsigned(uint8_t(in[at])) | unsigned(uint8_t(in[at + 1])) << 8;
}
uint32_t Get32(const std::string& in, size_t at) { return Get16(in, at) | uint32_t(Get16(in, at + 2)) << 16; }
size_t Padded(size_t length) { return (length + 3) & ~size_t(3); }

int64_t NowMillis() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---- The socket. A display name is [host]:number[.screen]; no host (or
// "unix") is this machine's socket, in the abstract namespace first, then
// in /tmp/.X11-unix; a host is TCP port 6000 + number.
struct DisplayName {
    std::string Host, Number;
    bool Local() const { return Host.empty() || Host == "unix"; }
};

bool ParseDisplay(const std::string& display, DisplayName& name) {
    size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    name.Host = display.substr(0, colon);
    name.Number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    return !name.Number.empty() && name.Number.find_first_not_of("0123456789") == std::string::npos;
}

int ConnectLocal(const std::string& number) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    for (bool abstract : {true, false}) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        struct sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        size_t offset = abstract ? 1 : 0;   // the abstract name starts with a NUL
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
        close(fd);
    }
    return -1;
}

// TCP, the connection awaited until `deadline`. The host name is looked up
// first; a name the resolver has to ask the network for is the one wait
// here that is the resolver's own.
int ConnectTcp(const DisplayName& name, int64_t deadline, std::string& address) {
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    std::string port = std::to_string(6000 + std::atoi(name.Number.c_str()));
    if (getaddrinfo(name.Host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (struct addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        bool connected = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS) {
            int64_t left = deadline - NowMillis();
            struct pollfd wait = {fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            connected = left > 0 && poll(&wait, 1, int(left)) == 1 &&
                        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        if (!connected) {
            close(fd);
            fd = -1;
            continue;
        }
        if (a->ai_family == AF_INET)
            address.assign(reinterpret_cast<const char*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr), 4);
    }
    freeaddrinfo(found);
    return fd;
}

// ---- The cookie: the first MIT-MAGIC-COOKIE-1 entry of the authority file
// for this display, as Xlib would pick it (family 256 is this machine by
// its host name, 0 an IPv4 address, 65535 any; an empty number any
// display). Entries: a 16-bit family, then address, number, name and data,
// each a big-endian 16-bit length and its bytes.
std::string Cookie(const DisplayName& name, const std::string& address) {
    std::string file;
    if (const char* set = std::getenv("XAUTHORITY"); set && *set) file = set;
    else if (const char* home = std::getenv("HOME"); home && *home) file = std::string(home) + "/.Xauthority";
    else return "";
    // A regular file only, and only its first megabyte: a pipe nobody
    // writes to would never open, /dev/zero never end; real files are a
    // few hundred bytes.
    std::string bytes;
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char chunk[4096];
        ssize_t count;
        while (bytes.size() < (1 << 20) && (count = read(fd, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, size_t(count));
    }
    if (fd >= 0) close(fd);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    bool thisMachine = name.Local() || name.Host == "localhost" || name.Host == host;
    size_t at = 0;
    auto field = [&](std::string& out) {
        if (at + 2 > bytes.size()) return false;
        size_t length = size_t(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]);
        if (at + 2 + length > bytes.size()) return false;
        out = bytes.substr(at + 2, length);
        at += 2 + length;
        return true;
    };
    for (;;) {
        if (at + 2 > bytes.size()) return "";
        unsigned family = unsigned(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]);
        at += 2;
        std::string where, number, kind, data;
        if (!field(where) || !field(number) || !field(kind) || !field(data)) return "";
        bool here = family == 65535 || (family == 256 && thisMachine && where == host) ||
                    (family == 0 && !address.empty() && where == address);
        if (here && (number.empty() || number == name.Number) && kind == "MIT-MAGIC-COOKIE-1") return data;
    }
}

// ---- What the server sends.
constexpr uint8_t ErrorType = 0, ReplyType = 1, GenericEventType = 35;
constexpr unsigned HierarchyChanged = 11;   // XI_HierarchyChanged
// An XIHierarchyInfo's flags for a device that is new to someone: a master
// or slave added, a slave attached to a master, a device enabled.
constexpr uint32_t Appearing = 1u << 0 | 1u << 2 | 1u << 4 | 1u << 6;
constexpr uint8_t XiQueryDevice = 48, XiSelectEvents = 46, XiQueryVersion = 47;
// No reply or event the watcher asks for comes near this (a device list is
// some kilobytes): a longer one is a server gone wrong, not one to buffer.
constexpr size_t LongestMessage = 1 << 22;
// What one Take reads at most: a server flooding the socket is heard in
// turns, the rest left readable for the next call.
constexpr size_t TakenPerCall = 1 << 16;

}  // namespace

XWire::~XWire() {
    if (fd_ >= 0) close(fd_);
}

bool XWire::Send(const std::string& request) {
    for (size_t done = 0; done < request.size();) {
        // Not write(): a server that has hung up is an answer, not SIGPIPE.
        ssize_t count = send(fd_, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (count > 0) done += size_t(count);
        else if (count < 0 && errno == EINTR) continue;
        else return false;   // a full socket: the server has not read a small request
    }
    ++sequence_;
    return true;
}

XWire::Answer XWire::Fill(int64_t deadline) {
    for (;;) {
        if (endPending_ && endPending_()) return Answer::Interrupted;
        int64_t left = deadline - NowMillis();
        if (left <= 0) return Answer::Silent;
        struct timespec timeout = {time_t(left / 1000), long(left % 1000) * 1000000};
        struct pollfd wait = {fd_, POLLIN, 0};
        int ready = ppoll(&wait, 1, &timeout, letIn_);
        if (ready < 0 && errno != EINTR) return Answer::Gone;
        if (ready <= 0) continue;
        char bytes[4096];
        ssize_t count = read(fd_, bytes, sizeof bytes);
        if (count > 0) {
            buffer_.append(bytes, size_t(count));
            return Answer::Yes;
        }
        if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            gone_ = true;
            return Answer::Gone;
        }
    }
}

bool XWire::Sort(uint16_t sequence, std::string* reply, bool* failed) {
    size_t done = 0;   // what is sorted goes from the buffer once, at the end
    bool answered = false;
    while (!answered && buffer_.size() - done >= 32) {
        uint8_t type = uint8_t(buffer_[done]) & 0x7F;   // the top bit: sent by a client
        size_t length = 32;
        if (type == ReplyType || type == GenericEventType) length += size_t(Get32(buffer_, done + 4)) * 4;
        if (length > LongestMessage) {
            gone_ = true;
            buffer_.clear();
            return false;
        }
        if (buffer_.size() - done < length) break;
        std::string message = buffer_.substr(done, length);
        done += length;
        uint16_t of = uint16_t(Get16(message, 2));
        if (type == ErrorType) erred_ = of;
        if (type == ErrorType || type == ReplyType) {
            if (sequence == 0 || of != sequence) continue;
            *failed = type == ErrorType;
            if (type == ReplyType) *reply = message;
            answered = true;
            continue;
        }
        if (type != GenericEventType || uint8_t(message[1]) != xiOpcode_ || Get16(message, 8) != HierarchyChanged)
            continue;
        size_t count = Get16(message, 20);
        for (size_t i = 0, at = 32; i < count && at + 12 <= message.size(); ++i, at += 12) {
            XDevice device{int(Get16(message, at)), int(uint8_t(message[at + 4])), message[at + 5] != 0};
            if ((Get32(message, at + 8) & Appearing) != 0 && device.Enabled) pending_.push_back(device);
        }
    }
    buffer_.erase(0, done);
    return answered;
}

XWire::Answer XWire::Await(uint16_t sequence, std::string& reply) {
    int64_t deadline = NowMillis() + AnswerMillis;
    bool failed = false;
    while (!Sort(sequence, &reply, &failed)) {
        if (gone_) return Answer::Gone;
        Answer filled = Fill(deadline);
        if (filled != Answer::Yes) return filled;
    }
    return failed ? Answer::NoXInput2 : Answer::Yes;
}

XWire::Answer XWire::Open(const std::string& display) {
    int64_t deadline = NowMillis() + AnswerMillis;
    DisplayName name;
    if (!ParseDisplay(display, name)) return Answer::Unreachable;
    std::string address;
    fd_ = name.Local() ? ConnectLocal(name.Number) : ConnectTcp(name, deadline, address);
    if (fd_ < 0) return Answer::Unreachable;

    std::string cookie = Cookie(name, address), kind = cookie.empty() ? "" : "MIT-MAGIC-COOKIE-1";
    std::string setup = "l";
    setup += '\0';
    Put16(setup, 11);
    Put16(setup, 0);
    Put16(setup, unsigned(kind.size()));
    Put16(setup, unsigned(cookie.size()));
    Put16(setup, 0);
    setup += kind;
    Pad(setup);
    setup += cookie;
    Pad(setup);
    if (!Send(setup)) return Answer::Silent;
    sequence_ = 0;   // the set-up is no request; the first one is 1
    while (buffer_.size() < 8 || buffer_.size() < 8 + size_t(Get16(buffer_, 6)) * 4) {
        Answer filled = Fill(deadline);
        if (filled == Answer::Gone) return Answer::Unreachable;
        if (filled != Answer::Yes) return filled;
    }
    if (buffer_[0] != 1) return Answer::Unreachable;   // refused (0) or more authentication asked (2)
    // The set-up's data: 32 bytes (the vendor's length at 16, the number of
    // screens at 20 and of pixmap formats at 21), the vendor, the formats
    // (8 bytes each), then the screens, each starting with its root window.
    std::string data = buffer_.substr(8, size_t(Get16(buffer_, 6)) * 4);
    buffer_.erase(0, 8 + data.size());
    if (data.size() < 32) return Answer::Unreachable;
    size_t screens = 32 + Padded(Get16(data, 16)) + 8 * size_t(uint8_t(data[21]));
    if (uint8_t(data[20]) == 0 || screens + 4 > data.size()) return Answer::Unreachable;
    root_ = Get32(data, screens);

    std::string request, reply;
    const std::string extension = "XInputExtension";
    request += char(98);   // QueryExtension
    request += '\0';
    Put16(request, unsigned(2 + Padded(extension.size()) / 4));
    Put16(request, unsigned(extension.size()));
    Put16(request, 0);
    request += extension;
    Pad(request);
    if (!Send(request)) return Answer::Silent;
    Answer answer = Await(sequence_, reply);
    if (answer != Answer::Yes) return answer;
    if (reply[8] == 0) return Answer::NoXInput2;
    xiOpcode_ = uint8_t(reply[9]);

    request.clear();
    request += char(xiOpcode_);
    request += char(XiQueryVersion);
    Put16(request, 2);
    Put16(request, 2);   // 2.0
    Put16(request, 0);
    if (!Send(request)) return Answer::Silent;
    answer = Await(sequence_, reply);
    if (answer != Answer::Yes) return answer;
    if (Get16(reply, 8) < 2) return Answer::NoXInput2;

    // The hierarchy events of every device, on the root window; then a round
    // trip (GetInputFocus), so a refusal is known before the first event.
    request.clear();
    request += char(xiOpcode_);
    request += char(XiSelectEvents);
    Put16(request, 5);
    Put32(request, root_);
    Put16(request, 1);   // one mask
    Put16(request, 0);
    Put16(request, 0);   // XIAllDevices
    Put16(request, 1);   // one 4-byte unit of mask
    Put32(request, 1u << HierarchyChanged);
    if (!Send(request)) return Answer::Silent;
    uint16_t selected = sequence_;
    request.clear();
    request += char(43);   // GetInputFocus
    request += '\0';
    Put16(request, 1);
    if (!Send(request)) return Answer::Silent;
    answer = Await(sequence_, reply);
    if (answer != Answer::Yes) return answer;
    return erred_ == selected ? Answer::NoXInput2 : Answer::Yes;
}

XWire::Answer XWire::Take(std::vector<XDevice>& appeared) {
    appeared.clear();
    if (gone_) return Answer::Gone;
    for (size_t taken = 0; taken < TakenPerCall;) {
        char bytes[4096];
        ssize_t count = read(fd_, bytes, sizeof bytes);
        if (count > 0) {
            buffer_.append(bytes, size_t(count));
            taken += size_t(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count == 0 || errno != EAGAIN) gone_ = true;
        break;
    }
    bool failed = false;
    Sort(0, nullptr, &failed);
    appeared.swap(pending_);
    return gone_ ? Answer::Gone : Answer::Yes;
}

XWire::Answer XWire::List(std::vector<XDevice>& devices) {
    devices.clear();
    std::string request, reply;
    request += char(xiOpcode_);
    request += char(XiQueryDevice);
    Put16(request, 2);
    Put16(request, 0);   // XIAllDevices
    Put16(request, 0);
    if (!Send(request)) return Answer::Silent;
    Answer answer = Await(sequence_, reply);
    if (answer != Answer::Yes) return answer;
    // Each device: id, use, attachment, number of classes, name length,
    // enabled, a pad byte; the name, padded; the classes, each saying its
    // own length in 4-byte units.
    size_t count = Get16(reply, 8), at = 32;
    for (size_t i = 0; i < count && at + 12 <= reply.size(); ++i) {
        devices.push_back({int(Get16(reply, at)), int(Get16(reply, at + 2)), reply[at + 10] != 0});
        size_t classes = Get16(reply, at + 6);
        at += 12 + Padded(Get16(reply, at + 8));
        for (size_t c = 0; c < classes && at + 4 <= reply.size(); ++c) {
            size_t length = size_t(Get16(reply, at + 2)) * 4;
            if (length == 0) return Answer::Yes;   // a class this cannot step over: the devices so far
            at += length;
        }
    }
    return Answer::Yes;
}

}  // namespace terminal
