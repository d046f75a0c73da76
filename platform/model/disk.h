// The disks behind the model's DOS: what the current directory holds as DOS
// sees it, and the three things the program does to it (search, delete,
// create and close). Two disks fill the interface: MemoryDisk, a directory in
// memory for the tests, and HostDisk, one directory of the host (the current
// directory for the Linux program).
//
// Names cross this interface as DOS shows them: 8.3, upper case, the dot
// between name and extension ("D1R10.KBS", "AB.MSS", "SUBDIR"). The program
// only ever names files in the current directory, so there are no paths and
// no drive letters here, and a directory is an entry, never a place to go.
// Every operation answers 0 or a DOS error code.
#ifndef TACTIMO_MODEL_DISK_H
#define TACTIMO_MODEL_DISK_H

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <functional>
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
    DosErrorReadFault = 30,        // the directory is there but could not be read
    DosErrorFailOnCritical = 83,   // the INT 24h handler did not let the call go on
};

struct DiskEntry {
    std::string Name;              // as DOS shows it
    uint8_t Attributes = AttrArchive;
    uint32_t Size = 0;
    uint16_t Time = 0, Date = 0;   // DOS packed: hhhhhmmmmmmsssss, yyyyyyymmmmddddd
};

class Disk {
public:
    virtual ~Disk() = default;
    // The entries of the directory in directory order, the volume label
    // included. 3 (path not found) when the directory is not there, 30 (read
    // fault) when it is there but cannot be read, or not to the end.
    virtual uint16_t List(std::vector<DiskEntry>& entries) = 0;
    // What a search for `pattern` (11 characters as in a directory entry,
    // "?" for any: "????????KBS") has to look at: at least the entries whose
    // names fit it, in directory order. A disk that can tell by the name alone
    // leaves the others out.
    virtual uint16_t Search(const std::string& pattern, std::vector<DiskEntry>& entries) {
        (void)pattern;
        return List(entries);
    }
    // Removes a file. 2 when there is no such file or it is hidden or system,
    // 5 when it is read-only or not an ordinary file.
    virtual uint16_t Delete(const std::string& name) = 0;
    // Creates an ordinary file (the only kind the program makes), or
    // truncates it to 0 bytes when it exists, and opens it; `file` receives
    // the disk's own number for the open file. 5 when an existing entry of
    // that name may not be replaced (read-only, hidden, system, a directory)
    // or no entry can be added, 4 when the disk has no room for another open
    // file.
    virtual uint16_t Create(const std::string& name, int& file) = 0;
    virtual uint16_t Close(int file) = 0;
    // The files a search for `pattern` (as Search takes it) finds, no
    // directories, by the names the host gives them, for the user:
    // "d1r10.kbs" where DOS shows D1R10.KBS. A disk without a host of its
    // own gives the DOS names.
    virtual std::vector<std::string> HostNames(const std::string& pattern) {
        std::vector<DiskEntry> entries;
        std::vector<std::string> names;
        if (Search(pattern, entries) == 0)
            for (const DiskEntry& entry : entries)
                if (!(entry.Attributes & (AttrDirectory | AttrVolumeLabel))) names.push_back(entry.Name);
        return names;
    }
    // What the host said when the last operation that failed was refused
    // ("D2R21.KBS is a directory"), for the user beside the DOS error number;
    // empty when no operation failed or the disk has no host to ask.
    virtual std::string Reason() const { return std::string(); }
};

// Whether `name` is a valid DOS file name: 1 to 8 characters, optionally a
// dot and 1 to 3 more, none of them a control character, a blank, a lower
// case letter or one of "*+,./:;<=>?[\]|, nor DEL or a byte above 7Fh.
bool IsDosName(const std::string& name);
// The name in upper case (ASCII letters only).
std::string DosUpper(const std::string& name);
// A name as the 11 characters of a DOS directory entry, upper case and
// blank-padded ("d1r10.kbs" to "D1R10   KBS"), the form a search template is
// matched on. Only what fits is kept: check the name with IsDosName.
void DosEntryForm(const char* name, char form[11]);
std::string DosEntryForm(const std::string& name);
// Whether an entry's form fits a search template (11 characters, "?" for
// any).
bool FitsTemplate(const std::string& pattern, const char form[11]);
// The kind of a name whose delete a host disk holds until its successor is
// created: the extension of a control file ("KBS", "MSS"), or "" for any
// other name.
std::string HeldKind(const std::string& name);
// A DOS packed date and time from a host time (local time; before 1980 gives
// 1 January 1980, 00:00).
void DosDateTime(int64_t unixSeconds, uint16_t& date, uint16_t& time);

// ---- A disk in memory, for the tests.
//
// Entries are added by name, in upper or lower case; a name that is no DOS
// name throws std::invalid_argument. The directory keeps its entries in
// slots: a delete frees the slot and the next new entry takes the first free
// one, as in a DOS directory, so the order of a search follows the history of
// the directory. Failures are injected in DOS (Machine::Fail), not here.
class MemoryDisk : public Disk {
public:
    MemoryDisk();

    MemoryDisk& Add(const std::string& name, uint8_t attributes = AttrArchive, uint32_t size = 0);
    MemoryDisk& AddDirectory(const std::string& name, uint8_t attributes = 0);   // an entry only, empty
    MemoryDisk& SetVolumeLabel(const std::string& label);

    // The file or directory entry of that name, or null.
    const DiskEntry* Find(const std::string& name) const;
    bool Has(const std::string& name) const { return Find(name) != nullptr; }
    // The names in the directory, in directory order; the volume label too
    // when `withLabel`.
    std::vector<std::string> Names(bool withLabel = false) const;
    // Files created and not yet closed.
    size_t OpenFiles() const { return open_.size(); }

    // How many entries the directory holds (0: no limit). In a full
    // directory a create of a new name fails with 5; replacing an existing
    // file still works, and a delete makes room again. Set it to the number
    // of entries there are to make the directory full now.
    size_t DirectoryLimit = 0;
    // The most files open at once (4 on the next create).
    size_t MaxOpenFiles = 15;

    uint16_t List(std::vector<DiskEntry>& entries) override;
    uint16_t Delete(const std::string& name) override;
    uint16_t Create(const std::string& name, int& file) override;
    uint16_t Close(int file) override;

private:
    struct Slot {
        bool Used = false;
        DiskEntry Entry;
    };
    std::vector<Slot> slots_;
    std::map<int, std::string> open_;
    int nextFile_ = 1;
    uint16_t date_ = 0, time_ = 0;   // stamped on created files

    Slot* Lookup(const std::string& name);
    void Insert(DiskEntry entry);
};

// ---- A directory of the host, served as the root of the drive.
//
// Only entries whose names are valid DOS names once in upper case are seen
// ("d1r10.kbs" shows as D1R10.KBS; "notes.text", "a.b.c" and names with
// control characters are not there for DOS): ordinary files, directories and
// symbolic links (pipes, devices and sockets are nothing DOS could open as a
// file, and are not there either). A symbolic link is never followed: it
// shows as a file of size 0, a delete removes the link itself and never its
// target, and a create of its name is refused (5), so nothing is ever opened
// or written through a link. Read-only means no owner write permission. Files
// are created with mode 0666 less the umask. Entries come in order of their
// DOS names (a host directory has no order of its own that would stay put
// between runs).
//
// Replacing a control file is one step on the host. DOS replaces a control
// file by deleting it and then creating the new name, and a process killed
// between the two would leave no file of that kind, and so lose the setting.
// Here the delete of a .KBS or .MSS file is held: the file is gone from every
// search at once and the answer is the one the delete would give, but the
// file stays until the next create of a name of the same kind (.KBS for
// .KBS), which renames it to the new name (rename(2): at every instant the
// directory holds the old name or the new one). The rename replaces only a
// file of the new name that the create would have emptied; anything else
// that has the name, seen or not (a pipe, a device, a socket, a file that
// appeared since), refuses the create as it refuses a create without a held
// delete. A create that fails leaves the held file where it is; a delete
// still held when the disk is destroyed is carried out then. A process
// killed at any moment therefore leaves one file of each kind.
//
// The directory's names are read once and kept for the searches after, for
// as long as they are sure to be what a new read would give; the attributes
// of the entries a search finds are asked for afresh every time. The names
// are kept only when both hold:
// - the directory looks as it did before the read (its own fstat: device,
//   inode, links, size, modification and change times), and
// - when it was read it had been still for a moment: its modification and
//   change times were both earlier than the coarse real-time clock taken
//   before its fstat. Any change after that moment is stamped with the clock
//   then (or later, never earlier), so the directory's times move; any
//   change before it is in what the read found. The change time is the one
//   that settles it: the modification time can be set back (tar, rsync,
//   touch -d) to what it was before a change, the change time cannot.
// That holds only where the directory's changes are stamped by this
// machine's clock to the nanosecond (`StampsFromThisClock`); elsewhere every
// search reads the directory again. The disk's own delete and create drop
// the names. A directory that cannot be read, or not to the end, answers 30
// (read fault), never a part of the directory: a search that missed a file
// could have the program make a second one beside it. A directory removed
// while the disk has it open answers 3 (path not found).
class HostDisk : public Disk {
public:
    // Whether changes of the open directory `directory` are stamped by this
    // machine's clock to the nanosecond: a local file system
    // (`LocalStamps`) that keeps nanoseconds for it.
    static bool StampsFromThisClock(int directory);
    // Whether file systems of this type (statfs f_type) take the stamps of
    // their changes from this machine's clock: ext2/3/4, xfs, btrfs, tmpfs;
    // not NFS, CIFS, FUSE, overlayfs and the rest.
    static bool LocalStamps(int64_t fileSystemType);
    // CLOCK_REALTIME_COARSE, the clock a file system stamps changes with.
    static timespec CoarseRealTime();

    // Opens the directory now; later changes of the working directory do not
    // move the disk. Ok() is false when it could not be opened (errno and
    // Error() say why). `trusted` tells whether the directory's names may be
    // kept between searches (see above), `now` is the clock they are kept by.
    explicit HostDisk(const std::string& directory = ".",
                      std::function<bool(int directory)> trusted = StampsFromThisClock,
                      std::function<timespec()> now = CoarseRealTime);
    ~HostDisk() override;
    HostDisk(const HostDisk&) = delete;
    HostDisk& operator=(const HostDisk&) = delete;
    bool Ok() const { return root_ >= 0; }
    int Error() const { return error_; }
    // Whether the names the last read found are kept for the next search.
    bool KeepsNames() const;
    // ("D2R21.KBS is a directory", "cannot delete D1R10.KBS: permission
    // denied").
    std::string Reason() const override { return reason_; }

    uint16_t List(std::vector<DiskEntry>& entries) override;
    uint16_t Search(const std::string& pattern, std::vector<DiskEntry>& entries) override;
    std::vector<std::string> HostNames(const std::string& pattern) override;
    uint16_t Delete(const std::string& name) override;
    uint16_t Create(const std::string& name, int& file) override;
    uint16_t Close(int file) override;

protected:
    // The next entry of a read of the directory (readdir); a test puts in
    // one that fails.
    virtual dirent* NextName(DIR* stream);

private:
    int root_ = -1;
    int error_ = 0;
    std::set<int> openDescriptors_;   // files created and not yet closed
    std::function<bool(int)> trusted_;
    std::function<timespec()> now_;
    int trustedAnswer_ = -1;          // trusted_'s answer once asked
    std::string reason_;
    // A delete held until the next create of its kind, by the kind's
    // extension ("KBS"): the host name and the file it named then, kept open
    // (O_PATH) so that its inode number stays its own.
    struct Held {
        std::string HostName;
        uint64_t Device = 0;
        uint64_t Inode = 0;
        int Pinned = -1;
    };
    std::map<std::string, Held> held_;
    // Removes the held file, if its name still holds that file.
    void CarryOut(const Held& held);
    // Whether `hostName` is a held delete's.
    bool IsHeld(const std::string& hostName) const;
    // Fails the operation with `code`, noting the host's reason.
    uint16_t Refuse(uint16_t code, const std::string& reason);
    // The names of the directory as one read found them.
    struct Names {
        std::string Text;                // each name ends in a NUL
        std::string Forms;               // each name's 11-character form
        std::vector<uint32_t> Starts;    // where each name begins in Text
        struct stat Directory = {};      // the directory's fstat before the read
        bool Kept = false;               // good for the next search
        uint16_t Code = 0;               // the read's answer (3: the directory cannot be opened)
    };
    Names names_;
    // A descriptor of the directory of its own (the caller closes it), or -1.
    int OpenDirectory();
    // Reads the directory's names into names_.
    void ReadNames();
    struct HostEntry {
        std::string HostName;
        DiskEntry Entry;
    };
    // The visible entries among `names` whose names fit `pattern` (as Search
    // takes it), in order; their attributes as they are now.
    std::vector<HostEntry> Entries(const Names& names, const std::string& pattern);
    // The same from a fresh read, which drops the kept names.
    std::vector<HostEntry> Read(const std::string& pattern);
};

}  // namespace model

#endif
