// The disks behind the model's DOS: what a directory holds as DOS sees it,
// and the three things the program does to it (search, delete, create and
// close). Two disks fill the interface: MemoryDisk, a directory tree in memory
// with injected faults for the tests, and HostDisk, one directory of the host
// (the current directory for the Linux program) served as the drive's root.
//
// Names cross this interface as DOS shows them: 8.3, upper case, the dot
// between name and extension ("D1R10.KBS", "AB.MSS", "SUBDIR"). A path is the
// list of directory names from the drive's root; DOS (dos.cpp) has already
// taken the drive letter, "." and ".." out of it. Every operation answers 0
// or a DOS error code.
#ifndef TACTIMO_MODEL_DISK_H
#define TACTIMO_MODEL_DISK_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace model {

// Directory entry attribute bits.
enum : uint8_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrVolumeLabel = 0x08,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
};

// DOS error codes the disks answer with (besides those in platform.h).
enum : uint16_t {
    DosErrorTooManyOpenFiles = 4,
    DosErrorInvalidHandle = 6,
    DosErrorFailOnCritical = 83,   // the INT 24h handler did not let the call go on
};

struct DiskEntry {
    std::string Name;              // as DOS shows it
    uint8_t Attributes = AttrArchive;
    uint32_t Size = 0;
    uint16_t Time = 0, Date = 0;   // DOS packed: hhhhhmmmmmmsssss, yyyyyyymmmmddddd
};

using DiskPath = std::vector<std::string>;

class Disk {
public:
    virtual ~Disk() = default;
    // The entries of a directory in directory order, the volume label
    // included (in the root). 3 (path not found) when `path` names no
    // directory.
    virtual uint16_t List(const DiskPath& path, std::vector<DiskEntry>& entries) = 0;
    // What a search for `pattern` (11 characters as in a directory entry,
    // "?" for any: "????????KBS") has to look at: at least the entries whose
    // names fit it, in directory order. A disk that can tell by the name alone
    // leaves the others out.
    virtual uint16_t Search(const DiskPath& path, const std::string& pattern, std::vector<DiskEntry>& entries) {
        (void)pattern;
        return List(path, entries);
    }
    // Removes a file. 2 when there is no such file or it is hidden or system,
    // 5 when it is read-only or not an ordinary file, 3 for a bad path.
    virtual uint16_t Delete(const DiskPath& path, const std::string& name) = 0;
    // Creates the file, or truncates it to 0 bytes when it exists, and opens
    // it; `file` receives the disk's own number for the open file. 5 when an
    // existing entry of that name may not be replaced (read-only, hidden,
    // system, a directory) or no entry can be added, 4 when the disk has no
    // room for another open file, 3 for a bad path.
    virtual uint16_t Create(const DiskPath& path, const std::string& name, uint8_t attributes, int& file) = 0;
    virtual uint16_t Close(int file) = 0;
};

// Whether `name` is a valid DOS file name: 1 to 8 characters, optionally a
// dot and 1 to 3 more, none of them a control character, a blank, a lower
// case letter or one of "*+,./:;<=>?[\]|, nor DEL or a byte above 7Fh.
bool IsDosName(const std::string& name);
// The name in upper case (ASCII letters only).
std::string DosUpper(const std::string& name);
// A DOS packed date and time from a host time (local time; before 1980 gives
// 1 January 1980, 00:00).
void DosDateTime(int64_t unixSeconds, uint16_t& date, uint16_t& time);

// ---- A disk in memory, for the tests.
//
// Files are added by path ("D1R10.KBS", "SUB\\X.KBS"), in upper or lower
// case; a name that is no DOS name, or a directory on the way that is not
// there, throws std::invalid_argument. Each directory keeps its entries in slots: a delete frees
// the slot and the next new entry takes the first free one, as in a DOS
// directory, so the order of a search follows the history of the directory.
class MemoryDisk : public Disk {
public:
    MemoryDisk();

    MemoryDisk& Add(const std::string& path, uint8_t attributes = AttrArchive, uint32_t size = 0);
    MemoryDisk& AddDirectory(const std::string& path, uint8_t attributes = 0);
    MemoryDisk& SetVolumeLabel(const std::string& label);

    // The entry at `path`, or null.
    const DiskEntry* Find(const std::string& path) const;
    bool Has(const std::string& path) const { return Find(path) != nullptr; }
    // The names in a directory, in directory order; the volume label too
    // when `withLabel`.
    std::vector<std::string> Names(const std::string& directory = "", bool withLabel = false) const;
    // Files created and not yet closed.
    size_t OpenFiles() const { return Open.size(); }

    // ---- Faults.
    enum class Operation { List, Delete, Create, Close };
    // The next matching operation (on the file `name`, or on any file when
    // `name` is empty; List matches the directory's path, "" for the root)
    // fails with `code` after `skip` matching operations have gone through.
    // Each fault fires once; faults wait in the order they were added.
    MemoryDisk& Fail(Operation operation, uint16_t code, const std::string& name = "", unsigned skip = 0);
    MemoryDisk& FailCreate(uint16_t code, const std::string& name = "") { return Fail(Operation::Create, code, name); }
    MemoryDisk& FailDelete(uint16_t code, const std::string& name = "") { return Fail(Operation::Delete, code, name); }
    // How many entries a directory holds (0: no limit). In a full directory
    // a create of a new name fails with 5; replacing an existing file still
    // works, and a delete makes room again. Set it to the number of entries
    // there are to make the directory full now.
    size_t DirectoryLimit = 0;
    // The most files open at once (4 on the next create).
    size_t MaxOpenFiles = 15;

    uint16_t List(const DiskPath& path, std::vector<DiskEntry>& entries) override;
    uint16_t Delete(const DiskPath& path, const std::string& name) override;
    uint16_t Create(const DiskPath& path, const std::string& name, uint8_t attributes, int& file) override;
    uint16_t Close(int file) override;

private:
    struct Slot {
        bool Used = false;
        DiskEntry Entry;
    };
    struct Fault {
        Operation What;
        uint16_t Code;
        std::string Name;
        unsigned Skip;
    };
    // Directory path joined with "\" ("" for the root) to its slots.
    std::map<std::string, std::vector<Slot>> Directories;
    std::vector<Fault> Faults;
    std::map<int, std::string> Open;
    int NextFile = 1;
    uint16_t Date = 0, Time = 0;   // stamped on created files

    std::vector<Slot>* Directory(const DiskPath& path);
    Slot* Lookup(std::vector<Slot>& slots, const std::string& name);
    bool Injected(Operation operation, const std::string& name, uint16_t& code);
    void Insert(const std::string& path, DiskEntry entry);
};

// ---- A directory of the host, served as the root of the drive.
//
// Only entries whose names are valid DOS names once in upper case are seen
// ("d1r10.kbs" shows as D1R10.KBS; "notes.text", "a.b.c" and names with
// control characters are not there for DOS): ordinary files, directories and
// symbolic links. A symbolic link is never followed: it shows as a read-only
// file of size 0, and delete and create refuse it (5). Read-only means no
// owner write permission. Files are created with mode 0666 less the umask.
// Entries come in order of their DOS names (a host directory has no order of
// its own that would stay put between runs).
class HostDisk : public Disk {
public:
    // Opens the directory now; later changes of the working directory do not
    // move the disk. Ok() is false when it could not be opened.
    explicit HostDisk(const std::string& directory = ".");
    ~HostDisk() override;
    HostDisk(const HostDisk&) = delete;
    HostDisk& operator=(const HostDisk&) = delete;
    bool Ok() const { return Root >= 0; }

    uint16_t List(const DiskPath& path, std::vector<DiskEntry>& entries) override;
    uint16_t Search(const DiskPath& path, const std::string& pattern, std::vector<DiskEntry>& entries) override;
    uint16_t Delete(const DiskPath& path, const std::string& name) override;
    uint16_t Create(const DiskPath& path, const std::string& name, uint8_t attributes, int& file) override;
    uint16_t Close(int file) override;

private:
    int Root = -1;
    std::set<int> OpenDescriptors;   // files created and not yet closed
    // An open descriptor of the directory at `path` (the caller closes it),
    // or -1.
    int OpenDirectory(const DiskPath& path);
    struct HostEntry {
        std::string HostName;
        DiskEntry Entry;
    };
    // The visible entries of the open directory whose names fit `pattern`
    // (as Search takes it), in order.
    std::vector<HostEntry> Read(int directory, const std::string& pattern);
};

}  // namespace model

#endif
