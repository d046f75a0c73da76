// The host disk: one directory of the host served to DOS as a drive's root.
// Everything goes through descriptors relative to that directory with
// symbolic links refused at every step, so DOS can neither leave the
// directory nor act through a link.
#include <cerrno>
#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/model/disk.h"
#include "platform/platform.h"

namespace model {

namespace {

uint16_t DosErrorOf(int error) {
    switch (error) {
    case ENOENT: return DosFileNotFound;
    case ENOTDIR: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosErrorTooManyOpenFiles;
    default: return DosAccessDenied;   // EACCES, EPERM, EROFS, ELOOP, ENOSPC, EEXIST and the rest
    }
}

// ASCII only, as DosUpper.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// A name as the 11 characters of a DOS directory entry, upper case and
// blank-padded ("d1r10.kbs" to "D1R10   KBS"), the form a search template is
// matched on. Only what fits is kept: check the name with IsDosName.
void FormOf(const char* name, char form[11]) {
    std::memset(form, ' ', 11);
    const char* dot = std::strchr(name, '.');
    size_t base = dot ? size_t(dot - name) : std::strlen(name);
    for (size_t i = 0; i < base && i < 8; ++i) form[i] = Upper(name[i]);
    for (size_t i = 0; dot && dot[1 + i] != '\0' && i < 3; ++i)
        form[8 + i] = Upper(dot[1 + i]);
}

std::string FormOf(const std::string& name) {
    char form[11];
    FormOf(name.c_str(), form);
    return std::string(form, 11);
}

const std::string EveryName(11, '?');

bool Fits(const std::string& pattern, const char form[11]) {
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != form[i]) return false;
    return true;
}

// 0 when the entry is a regular file that DOS may delete or overwrite; a
// link, a directory or a read-only file is access denied.
uint16_t WritableFile(int directory, const std::string& hostName) {
    struct stat info;
    if (fstatat(directory, hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorOf(errno);
    if (!S_ISREG(info.st_mode) || !(info.st_mode & S_IWUSR)) return DosAccessDenied;
    return 0;
}

}  // namespace

HostDisk::HostDisk(const std::string& directory) {
    root_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

HostDisk::~HostDisk() {
    for (int descriptor : openDescriptors_) close(descriptor);
    if (root_ >= 0) close(root_);
}

int HostDisk::OpenDirectory() { return root_ < 0 ? -1 : fcntl(root_, F_DUPFD_CLOEXEC, 0); }

std::vector<HostDisk::HostEntry> HostDisk::Read(int directory, const std::string& pattern) {
    std::vector<HostEntry> entries;
    // readdir takes over the descriptor it is given: hand it a copy, and
    // start from the top of the directory.
    int copy = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return entries;
    DIR* stream = fdopendir(copy);
    if (!stream) {
        close(copy);
        return entries;
    }
    while (dirent* found = readdir(stream)) {
        // The name decides first, before anything is made of it: only an
        // entry that may be found is asked about.
        char form[11];
        FormOf(found->d_name, form);
        if (!Fits(pattern, form)) continue;
        std::string hostName = found->d_name;
        std::string dosName = DosUpper(hostName);
        if (!IsDosName(dosName)) continue;
        struct stat info;
        if (fstatat(directory, found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        DiskEntry entry;
        entry.Name = dosName;
        if (S_ISLNK(info.st_mode)) {
            entry.Attributes = AttrReadOnly | AttrArchive;
        } else if (S_ISDIR(info.st_mode)) {
            entry.Attributes = AttrDirectory;
        } else if (S_ISREG(info.st_mode)) {
            entry.Attributes = uint8_t(AttrArchive | ((info.st_mode & S_IWUSR) ? 0 : AttrReadOnly));
            entry.Size = info.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(info.st_size);
        } else {
            continue;   // devices, pipes and sockets are nothing DOS could open as a file
        }
        DosDateTime(int64_t(info.st_mtime), entry.Date, entry.Time);
        entries.push_back(HostEntry{hostName, entry});
    }
    closedir(stream);
    // Exact upper-case names first among equals, so that the name DOS gives
    // back maps to that file when two host names differ only in case.
    std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) {
        if (a.Entry.Name != b.Entry.Name) return a.Entry.Name < b.Entry.Name;
        return (a.HostName == a.Entry.Name) > (b.HostName == b.Entry.Name);
    });
    return entries;
}

uint16_t HostDisk::List(std::vector<DiskEntry>& entries) { return Search(EveryName, entries); }

uint16_t HostDisk::Search(const std::string& pattern, std::vector<DiskEntry>& entries) {
    int directory = OpenDirectory();
    if (directory < 0) return DosPathNotFound;
    entries.clear();
    for (const HostEntry& entry : Read(directory, pattern)) entries.push_back(entry.Entry);
    close(directory);
    return 0;
}

uint16_t HostDisk::Delete(const std::string& name) {
    int directory = OpenDirectory();
    if (directory < 0) return DosPathNotFound;
    uint16_t code = DosFileNotFound;
    for (const HostEntry& entry : Read(directory, FormOf(name))) {
        if (entry.Entry.Name != name) continue;
        code = WritableFile(directory, entry.HostName);
        // unlinkat removes whatever has the name now; were it swapped for a
        // link meanwhile, the link goes, never its target.
        if (code == 0) code = unlinkat(directory, entry.HostName.c_str(), 0) == 0 ? 0 : DosErrorOf(errno);
        break;
    }
    close(directory);
    return code;
}

uint16_t HostDisk::Create(const std::string& name, int& file) {
    if (!IsDosName(name)) return DosPathNotFound;
    int directory = OpenDirectory();
    if (directory < 0) return DosPathNotFound;
    std::string hostName = name;
    bool exists = false;
    for (const HostEntry& entry : Read(directory, FormOf(name)))
        if (entry.Entry.Name == name) {
            hostName = entry.HostName;
            exists = true;
            break;
        }
    uint16_t code = 0;
    int descriptor = -1;
    if (exists) {
        code = WritableFile(directory, hostName);
        if (code == 0) descriptor = openat(directory, hostName.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    } else {
        // O_EXCL: a link that appeared under this name since the look
        // above is refused, not followed.
        descriptor = openat(directory, hostName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    // A create never answers "file not found": a name gone from under it
    // means the directory went.
    if (code == 0 && descriptor < 0) code = errno == ENOENT ? uint16_t(DosPathNotFound) : DosErrorOf(errno);
    close(directory);
    if (code != 0) return code;
    file = descriptor;
    openDescriptors_.insert(descriptor);
    return 0;
}

uint16_t HostDisk::Close(int file) {
    if (!openDescriptors_.erase(file)) return DosErrorInvalidHandle;
    return close(file) == 0 ? 0 : DosAccessDenied;
}

}  // namespace model
