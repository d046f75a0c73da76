// The host disk: one directory of the host served to DOS as a drive's root.
// Everything goes through descriptors relative to that directory with
// symbolic links refused at every step, so DOS can neither leave the
// directory nor act through a link.
#include <cerrno>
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

// 0 when the entry is a regular file that DOS may delete or overwrite; a
// link, a directory or a read-only file is access denied.
uint16_t WritableFile(int directory, const std::string& hostName) {
    struct stat info;
    if (fstatat(directory, hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorOf(errno);
    if (!S_ISREG(info.st_mode) || !(info.st_mode & S_IWUSR)) return DosAccessDenied;
    return 0;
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
    for (int descriptor : openDescriptors_) close(descriptor);
    if (root_ >= 0) close(root_);
}

bool HostDisk::KeepsNames() const { return names_.Kept; }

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
    if (copy < 0) {
        if (errno == EMFILE || errno == ENFILE) names.Code = DosPathNotFound;
        return;
    }
    DIR* stream = fdopendir(copy);
    if (!stream) {
        close(copy);
        return;
    }
    bool whole = true;
    for (;;) {
        errno = 0;
        dirent* found = readdir(stream);
        if (!found) {
            whole = errno == 0;
            break;
        }
        // No DOS name starts with a dot or is longer than 8.3.
        size_t length = std::strlen(found->d_name);
        if (found->d_name[0] == '.' || length > 12) continue;
        names.Starts.push_back(uint32_t(names.Text.size()));
        names.Text.append(found->d_name, length + 1);
        char form[11];
        FormOf(found->d_name, form);
        names.Forms.append(form, 11);
    }
    closedir(stream);
    names.Kept = trustedAnswer_ && stated && whole && Before(names.Directory.st_mtim, before) &&
                 Before(names.Directory.st_ctim, before);
}

std::vector<HostDisk::HostEntry> HostDisk::Entries(const Names& names, const std::string& pattern) {
    std::vector<HostEntry> entries;
    for (size_t i = 0; i < names.Starts.size(); ++i) {
        // The name decides first, before anything is made of it: only an
        // entry that may be found is asked about.
        if (!Fits(pattern, names.Forms.data() + 11 * i)) continue;
        const char* name = names.Text.data() + names.Starts[i];
        std::string hostName = name;
        std::string dosName = DosUpper(hostName);
        if (!IsDosName(dosName)) continue;
        struct stat info;
        if (fstatat(root_, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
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

uint16_t HostDisk::Delete(const std::string& name) {
    int directory = OpenDirectory();
    if (directory < 0) return DosPathNotFound;
    uint16_t code = DosFileNotFound;
    for (const HostEntry& entry : Read(FormOf(name))) {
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
    for (const HostEntry& entry : Read(FormOf(name)))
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
