// A real directory for the tests of the host disk: made fresh under /tmp for
// each test (the served directory is its "dir" inside, so links can point
// outside it), and removed afterwards even where a test made it read-only.
// And a tmpfs that only the test sees.
#ifndef TACTIMO_TESTS_HOST_DIRECTORY_H
#define TACTIMO_TESTS_HOST_DIRECTORY_H

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace harness {

class HostDirectory {
public:
    HostDirectory() {
        char pattern[] = "/tmp/tactimo-host-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary directory");
        root = pattern;
        if (mkdir((root + "/dir").c_str(), 0755) != 0) throw std::runtime_error("cannot make " + root + "/dir");
    }
    ~HostDirectory() {
        std::string command = "chmod -R u+w '" + root + "' && rm -rf '" + root + "'";
        if (std::system(command.c_str()) != 0) std::abort();
    }
    HostDirectory(const HostDirectory&) = delete;
    HostDirectory& operator=(const HostDirectory&) = delete;

    std::string root;   // the temporary directory; the disk serves root/dir

    std::string Served() const { return root + "/dir"; }
    std::string In(const std::string& name) const { return Served() + "/" + name; }
    void Write(const std::string& name, const std::string& content, mode_t mode = 0644) const {
        std::ofstream(In(name)) << content;
        chmod(In(name).c_str(), mode);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const std::string& name) const {
        struct stat info;
        return lstat(In(name).c_str(), &info) == 0;
    }
    // The names in the served directory as the host has them, sorted.
    std::vector<std::string> HostNames() const {
        std::vector<std::string> names;
        DIR* dir = opendir(Served().c_str());
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A tmpfs mounted on `mountPoint` in a mount namespace of its own, held by
// a child process: the test reaches it through /proc/PID/root (Path()),
// nothing else on the machine sees the mount, and it goes with the child,
// which ends when this object does or when the test process dies (its pipe
// closes). Mounting needs root (CAP_SYS_ADMIN); Ok() says whether it worked.
// MakeReadOnly() has the child remount it read-only.
class PrivateTmpfs {
public:
    explicit PrivateTmpfs(const std::string& mountPoint) {
        int ready[2], hold[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        if (pipe2(hold, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        const char* point = mountPoint.c_str();
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(hold[1]);
            int answer = 0;
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tactimo-test", point, "tmpfs", 0, "size=1m,mode=0755") != 0)
                answer = errno;
            if (write(ready[1], &answer, sizeof answer) != sizeof answer) _exit(1);
            char byte;
            while (read(hold[0], &byte, 1) > 0) {
                answer = mount(nullptr, point, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0 ? 0 : errno;
                if (write(ready[1], &answer, sizeof answer) != sizeof answer) _exit(1);
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        hold_ = hold[1];
        ready_ = ready[0];
        int answer = ECHILD;
        if (pid_ < 0 || read(ready_, &answer, sizeof answer) != sizeof answer) answer = pid_ < 0 ? errno : ECHILD;
        if (answer == 0) path_ = "/proc/" + std::to_string(pid_) + "/root" + mountPoint;
        else error_ = std::strerror(answer);
    }
    ~PrivateTmpfs() {
        if (hold_ >= 0) close(hold_);
        if (ready_ >= 0) close(ready_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool MakeReadOnly() {
        int answer = ECHILD;
        return Ok() && write(hold_, "r", 1) == 1 && read(ready_, &answer, sizeof answer) == sizeof answer &&
               answer == 0;
    }
    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }   // the mounted tmpfs, as the test reaches it

private:
    pid_t pid_ = -1;
    int hold_ = -1, ready_ = -1;
    std::string path_, error_;
};

}  // namespace harness

#endif
