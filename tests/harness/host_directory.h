// A real directory for the tests of the host disk: made fresh under /tmp for
// each test (the served directory is its "dir" inside, so links can point
// outside it), and removed afterwards even where a test made it read-only.
#ifndef TACTIMO_TESTS_HOST_DIRECTORY_H
#define TACTIMO_TESTS_HOST_DIRECTORY_H

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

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

}  // namespace harness

#endif
