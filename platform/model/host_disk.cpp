// The host disk: one directory of the host served to DOS as a drive's root.
// Everything goes through descriptors relative to that directory with
// symbolic links refused at every step, so DOS can neither leave the
// directory nor act through a link.
#include <cerrno>
#include <fcntl.h>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

HostDisk::HostDisk(const std::string& directory, bool (*watchable)(int64_t)) {
    root_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_ >= 0) Watch(watchable);
}

HostDisk::~HostDisk() {
    for (int descriptor : openDescriptors_) close(descriptor);
    if (watch_ >= 0) close(watch_);
    if (root_ >= 0) close(root_);
}

bool HostDisk::WatchSeesEveryChange(int64_t fileSystemType) {
    switch (fileSystemType) {
    case 0xEF53:       // ext2, ext3, ext4
    case 0x58465342:   // xfs
    case 0x9123683E:   // btrfs
    case 0x01021994:   // tmpfs
        return true;
    default:           // network, FUSE and overlay file systems among others
        return false;
    }
}

void HostDisk::Watch(bool (*watchable)(int64_t)) {
    struct statfs system;
    if (fstatfs(root_, &system) != 0 || !watchable(int64_t(system.f_type))) return;
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0) return;
    // The open directory itself, through its descriptor: a path could name
    // another directory by now.
    std::string self = "/proc/self/fd/" + std::to_string(root_);
    const uint32_t changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                             IN_MOVE_SELF | IN_ONLYDIR;
    if (inotify_add_watch(watch_, self.c_str(), changes) < 0) {
        close(watch_);
        watch_ = -1;
    }
}

bool HostDisk::ListingCurrent() {
    if (watch_ < 0) return false;
    // An event is queued before the call that made the change returns, so a
    // change finished before this drain is seen here.
    alignas(inotify_event) char events[4096];
    for (;;) {
        ssize_t count = read(watch_, events, sizeof events);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        listed_ = false;
        bool ended = count <= 0;   // a failing watch: read afresh from now on
        for (ssize_t at = 0; at < count;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->mask & (IN_IGNORED | IN_UNMOUNT)) ended = true;   // the watch is gone
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
        if (ended) {
            close(watch_);
            watch_ = -1;
            return false;
        }
    }
    return listed_;
}

int HostDisk::OpenDirectory() { return root_ < 0 ? -1 : dup(root_); }

std::vector<HostDisk::HostEntry> HostDisk::Read(int directory, const std::string& pattern) {
    std::vector<HostEntry> entries;
    if (!ListingCurrent()) {
        listing_.clear();
        // readdir takes over the descriptor it is given: hand it a copy, and
        // start from the top of the directory.
        int copy = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (copy < 0) return entries;
        DIR* stream = fdopendir(copy);
        if (!stream) {
            close(copy);
            return entries;
        }
        for (;;) {
            errno = 0;
            dirent* found = readdir(stream);
            if (!found) {
                // A read cut short is used once and never kept.
                listed_ = errno == 0 && Watching();
                break;
            }
            listing_.push_back(Listed{found->d_name, {}});
            FormOf(found->d_name, listing_.back().Form);
        }
        closedir(stream);
    }
    for (const Listed& found : listing_) {
        // The name decides first, before anything is made of it: only an
        // entry that may be found is asked about.
        if (!Fits(pattern, found.Form)) continue;
        const std::string& hostName = found.Name;
        std::string dosName = DosUpper(hostName);
        if (!IsDosName(dosName)) continue;
        struct stat info;
        if (fstatat(directory, hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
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
        listed_ = false;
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
    listed_ = false;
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
