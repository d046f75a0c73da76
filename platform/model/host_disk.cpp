// The host disk: one directory of the host served to DOS as a drive's root.
// Everything goes through descriptors relative to that directory and never
// follows a symbolic link, so DOS can neither leave the directory nor act
// through a link. A control file's delete is held until its successor is
// created, and the pair is one rename (see disk.h).
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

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

const std::string EveryName(11, '?');

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the directory looks as it did: every change of its entries moves
// its times (and often its size and links).
bool Same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_nlink == b.st_nlink && a.st_size == b.st_size &&
           Same(a.st_mtim, b.st_mtim) && Same(a.st_ctim, b.st_ctim);
}

// The host's words for an error, as the end of a sentence ("permission denied").
std::string Why(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z')))
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

// 0 when the entry is one that DOS may delete: a regular file with owner
// write permission, or a symbolic link (the link itself goes); a directory
// or a read-only file is access denied. Also asks, without removing
// anything, what unlink would answer, since a held delete must answer as the
// delete itself would. `info` receives the entry's lstat.
uint16_t Removable(int directory, const std::string& hostName, struct stat& info, std::string& reason) {
    if (fstatat(directory, hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        reason = hostName + ": " + Why(errno);
        return DosErrorOf(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        reason = hostName + " is a directory";
        return DosAccessDenied;
    }
    if (S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR)) {
        reason = hostName + " is read-only";
        return DosAccessDenied;
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        reason = hostName + " is not a file";
        return DosAccessDenied;
    }
    // Write and search permission on the directory (which covers a read-only
    // file system and an immutable directory), and the sticky bit's rule.
    if (faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        reason = "cannot delete " + hostName + ": " + Why(errno);
        return DosErrorOf(errno);
    }
    struct stat folder;
    uid_t user = geteuid();
    if (fstat(directory, &folder) == 0 && (folder.st_mode & S_ISVTX) && user != 0 && info.st_uid != user &&
        folder.st_uid != user) {
        reason = "cannot delete " + hostName + ": " + Why(EPERM);
        return DosAccessDenied;
    }
    return 0;
}

// 0 when an existing entry may be replaced by a create: a regular file with
// owner write permission. A link is refused, never followed.
uint16_t Replaceable(int directory, const std::string& hostName, std::string& reason) {
    struct stat info;
    if (fstatat(directory, hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        reason = "cannot create " + hostName + ": " + Why(errno);
        return errno == ENOENT ? uint16_t(DosPathNotFound) : DosErrorOf(errno);
    }
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR)) return 0;
    if (S_ISLNK(info.st_mode)) reason = hostName + " is a symbolic link";
    else if (S_ISDIR(info.st_mode)) reason = hostName + " is a directory";
    else if (S_ISREG(info.st_mode)) reason = hostName + " is read-only";
    else reason = hostName + " is not a file";
    return DosAccessDenied;
}

// A descriptor for a file that a held delete's rename has just named: a
// regular file of its own is opened and emptied, as a create leaves it; a
// symbolic link, or a file that also has a name elsewhere, is never opened
// for writing (its data is not this directory's alone) and gets a descriptor
// of the name only.
int OpenRenamed(int directory, const std::string& hostName) {
    struct stat info;
    if (fstatat(directory, hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_nlink == 1) {
        int descriptor = openat(directory, hostName.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor >= 0) return descriptor;
    }
    return openat(directory, hostName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Renames `from` to `to`, replacing only what `replace` allows: the file of
// that name the create would have emptied. Anything else there (a pipe, a
// device, a socket, a name that appeared since the directory was read) is
// refused with EEXIST, as the create's O_EXCL refuses it.
int Rename(int directory, const std::string& from, const std::string& to, bool replace) {
    if (replace) return renameat(directory, from.c_str(), directory, to.c_str());
    if (renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return -1;
    // A file system without RENAME_NOREPLACE: the look just before the
    // rename is the best it allows.
    struct stat info;
    if (fstatat(directory, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(directory, from.c_str(), directory, to.c_str());
}

}  // namespace

bool HostDisk::LocalStamps(int64_t fileSystemType) {
    switch (fileSystemType) {
    case EXT4_SUPER_MAGIC:   // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC: return true;
    default: return false;
    }
}

bool HostDisk::StampsFromThisClock(int directory) {
    struct statfs system;
    struct stat info;
    if (fstatfs(directory, &system) != 0 || !LocalStamps(int64_t(system.f_type))) return false;
    // A file system that keeps whole seconds (ext4 with small inodes) gives
    // two changes in one second the same stamp. The change time is always the
    // kernel's own (nobody can set it), so nanoseconds there mean it keeps them.
    return fstat(directory, &info) == 0 && info.st_ctim.tv_nsec != 0;
}

timespec HostDisk::CoarseRealTime() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

HostDisk::HostDisk(const std::string& directory, std::function<bool(int)> trusted, std::function<timespec()> now)
    : trusted_(std::move(trusted)), now_(std::move(now)) {
    root_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_ < 0) error_ = errno;
}

HostDisk::~HostDisk() {
    // The run ended without creating a successor: the delete takes place now.
    for (const auto& held : held_) {
        CarryOut(held.second);
        close(held.second.Pinned);
    }
    for (int descriptor : openDescriptors_) close(descriptor);
    if (root_ >= 0) close(root_);
}

void HostDisk::CarryOut(const Held& held) {
    struct stat info;
    if (root_ >= 0 && fstatat(root_, held.HostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        uint64_t(info.st_dev) == held.Device && uint64_t(info.st_ino) == held.Inode)
        unlinkat(root_, held.HostName.c_str(), 0);
}

bool HostDisk::IsHeld(const std::string& hostName) const {
    for (const auto& held : held_)
        if (held.second.HostName == hostName) return true;
    return false;
}

uint16_t HostDisk::Refuse(uint16_t code, const std::string& reason) {
    reason_ = reason;
    return code;
}

bool HostDisk::KeepsNames() const { return names_.Kept; }

dirent* HostDisk::NextName(DIR* stream) { return readdir(stream); }

int HostDisk::OpenDirectory() { return root_ < 0 ? -1 : fcntl(root_, F_DUPFD_CLOEXEC, 0); }

void HostDisk::ReadNames() {
    Names& names = names_;
    names.Text.clear();
    names.Forms.clear();
    names.Starts.clear();
    names.Kept = false;
    names.Code = 0;
    if (trustedAnswer_ < 0) trustedAnswer_ = trusted_ && trusted_(root_) ? 1 : 0;
    // The clock first, then the directory's times, then its names.
    timespec before = trustedAnswer_ ? now_() : timespec{};
    bool stated = fstat(root_, &names.Directory) == 0;
    // Room for what the directory's size says it holds, so that the names
    // are not copied as they grow (a name takes less room here than there).
    if (stated && names.Directory.st_size > 0 && names.Directory.st_size < (off_t(1) << 24)) {
        size_t size = size_t(names.Directory.st_size);
        names.Text.reserve(size);
        names.Forms.reserve(size / 2);
        names.Starts.reserve(size / 16);
    }
    // readdir takes over the descriptor it is given: hand it a copy, and
    // start from the top of the directory.
    int copy = openat(root_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* stream = copy < 0 ? nullptr : fdopendir(copy);
    if (!stream) {
        int error = errno;
        if (copy >= 0) close(copy);
        names.Code = Refuse(error == ENOENT ? uint16_t(DosPathNotFound) : uint16_t(DosErrorReadFault),
                            "cannot read the directory: " + Why(error));
        return;
    }
    bool whole = true;
    for (;;) {
        errno = 0;
        dirent* found = NextName(stream);
        if (!found) {
            if (errno != 0) {
                whole = false;
                names.Code = Refuse(DosErrorReadFault, "cannot read the directory: " + Why(errno));
            }
            break;
        }
        // No DOS name starts with a dot or is longer than 8.3.
        size_t length = std::strlen(found->d_name);
        if (found->d_name[0] == '.' || length > 12) continue;
        names.Starts.push_back(uint32_t(names.Text.size()));
        names.Text.append(found->d_name, length + 1);
        char form[11];
        DosEntryForm(found->d_name, form);
        names.Forms.append(form, 11);
    }
    closedir(stream);
    // A removed directory reads as empty: it is no longer there to hold
    // anything, not a directory without control files.
    struct stat after;
    if (names.Code == 0 && fstat(root_, &after) == 0 && after.st_nlink == 0) {
        whole = false;
        names.Code = Refuse(DosPathNotFound, "the directory has been removed");
    }
    names.Kept = trustedAnswer_ && stated && whole && Before(names.Directory.st_mtim, before) &&
                 Before(names.Directory.st_ctim, before);
}

std::vector<HostDisk::HostEntry> HostDisk::Entries(const Names& names, const std::string& pattern) {
    std::vector<HostEntry> entries;
    for (size_t i = 0; i < names.Starts.size(); ++i) {
        // The name decides first, before anything is made of it: only an
        // entry that may be found is asked about.
        if (!FitsTemplate(pattern, names.Forms.data() + 11 * i)) continue;
        const char* name = names.Text.data() + names.Starts[i];
        std::string hostName = name;
        std::string dosName = DosUpper(hostName);
        if (!IsDosName(dosName) || IsHeld(hostName)) continue;
        struct stat info;
        if (fstatat(root_, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        DiskEntry entry;
        entry.Name = dosName;
        if (S_ISLNK(info.st_mode)) {
            entry.Attributes = AttrArchive;   // the link itself, size 0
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

std::vector<HostDisk::HostEntry> HostDisk::Read(const std::string& pattern) {
    ReadNames();
    // What the disk is about to do changes the directory.
    names_.Kept = false;
    return Entries(names_, pattern);
}

uint16_t HostDisk::List(std::vector<DiskEntry>& entries) { return Search(EveryName, entries); }

uint16_t HostDisk::Search(const std::string& pattern, std::vector<DiskEntry>& entries) {
    if (root_ < 0) return DosPathNotFound;
    struct stat now;
    if (!names_.Kept || fstat(root_, &now) != 0 || !Same(now, names_.Directory)) ReadNames();
    if (names_.Code != 0) return names_.Code;
    entries.clear();
    for (const HostEntry& entry : Entries(names_, pattern)) entries.push_back(entry.Entry);
    return 0;
}

std::vector<std::string> HostDisk::HostNames(const std::string& pattern) {
    std::vector<std::string> names;
    for (const HostEntry& entry : Read(pattern))
        if (!(entry.Entry.Attributes & AttrDirectory)) names.push_back(entry.HostName);
    return names;
}

uint16_t HostDisk::Delete(const std::string& name) {
    int directory = OpenDirectory();
    if (directory < 0) return Refuse(DosPathNotFound, "cannot open the directory: " + Why(errno));
    uint16_t code = DosFileNotFound;
    std::string reason = name + ": no such file";
    for (const HostEntry& entry : Read(DosEntryForm(name))) {
        if (entry.Entry.Name != name) continue;
        struct stat info;
        code = Removable(directory, entry.HostName, info, reason);
        if (code != 0) break;
        std::string kind = HeldKind(name);
        if (!kind.empty()) {
            // The file itself is kept open for as long as its delete is held,
            // so that no other file can be given its inode number meanwhile
            // and be taken for it.
            int pinned = openat(directory, entry.HostName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (pinned < 0 || fstat(pinned, &info) != 0) {
                code = DosErrorOf(errno);
                reason = "cannot delete " + entry.HostName + ": " + Why(errno);
                if (pinned >= 0) close(pinned);
                break;
            }
            auto earlier = held_.find(kind);
            if (earlier != held_.end()) {
                CarryOut(earlier->second);
                close(earlier->second.Pinned);
            }
            held_[kind] = Held{entry.HostName, uint64_t(info.st_dev), uint64_t(info.st_ino), pinned};
        } else if (unlinkat(directory, entry.HostName.c_str(), 0) != 0) {
            // unlinkat removes whatever has the name now; were it swapped
            // for a link meanwhile, the link goes, never its target.
            code = DosErrorOf(errno);
            reason = "cannot delete " + entry.HostName + ": " + Why(errno);
        }
        break;
    }
    close(directory);
    return code == 0 ? 0 : Refuse(code, reason);
}

uint16_t HostDisk::Create(const std::string& name, int& file) {
    if (!IsDosName(name)) return Refuse(DosPathNotFound, name + " is not a DOS file name");
    int directory = OpenDirectory();
    if (directory < 0) return Refuse(DosPathNotFound, "cannot open the directory: " + Why(errno));
    std::string hostName = name;
    bool exists = false;
    for (const HostEntry& entry : Read(DosEntryForm(name)))
        if (entry.Entry.Name == name) {
            hostName = entry.HostName;
            exists = true;
            break;
        }
    // The file whose delete is held for this kind, if its name still holds it.
    auto held = held_.find(HeldKind(name));
    if (held != held_.end()) {
        struct stat info;
        if (fstatat(directory, held->second.HostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            uint64_t(info.st_dev) != held->second.Device || uint64_t(info.st_ino) != held->second.Inode) {
            close(held->second.Pinned);
            held_.erase(held);
            held = held_.end();
        }
    }
    uint16_t code = 0;
    std::string reason;
    int descriptor = -1;
    if (exists) code = Replaceable(directory, hostName, reason);
    if (code == 0 && held != held_.end()) {
        // The old name becomes the new one in one step (the same name: it
        // stays as it is).
        if (held->second.HostName != hostName && Rename(directory, held->second.HostName, hostName, exists) != 0) {
            code = errno == ENOENT ? uint16_t(DosPathNotFound) : DosErrorOf(errno);
            reason = "cannot create " + hostName + ": " + Why(errno);
        } else {
            close(held->second.Pinned);
            held_.erase(held);
            descriptor = OpenRenamed(directory, hostName);
        }
    } else if (code == 0 && exists) {
        descriptor = openat(directory, hostName.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    } else if (code == 0) {
        // O_EXCL: a link that appeared under this name since the look
        // above is refused, not followed.
        descriptor = openat(directory, hostName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    // A create never answers "file not found": a name gone from under it
    // means the directory went.
    if (code == 0 && descriptor < 0) {
        code = errno == ENOENT ? uint16_t(DosPathNotFound) : DosErrorOf(errno);
        reason = "cannot create " + hostName + ": " + Why(errno);
    }
    close(directory);
    if (code != 0) return Refuse(code, reason);
    file = descriptor;
    openDescriptors_.insert(descriptor);
    return 0;
}

uint16_t HostDisk::Close(int file) {
    if (!openDescriptors_.erase(file)) return DosErrorInvalidHandle;
    return close(file) == 0 ? 0 : DosAccessDenied;
}

}  // namespace model
