// A folder of Windows served to DOS as a drive's root: the current folder
// for tactimo.exe. The rules are the Linux disk's (platform/model/disk.h,
// HostDisk) as far as Windows has the same things:
// - only entries whose own names are valid DOS names once in upper case are
//   seen ("d1r10.kbs" shows as D1R10.KBS); a long name's short alias is not
//   looked at, as on Linux, where there is none;
// - read-only, hidden, system and archive are Windows' own attributes, which
//   are DOS's, so a search, a delete and a create see them as DOS does;
// - a reparse point (a symbolic link, a junction, a mount point) is never
//   followed: it shows as a file of size 0, a delete removes the link itself
//   and never its target, and a create of its name is refused (5), so
//   nothing is ever opened or written through a link;
// - a Unix pipe, device or socket that Wine shows as a file is not there for
//   DOS, as on Linux;
// - names are matched without regard to case, as Windows matches them;
// - replacing a control file is one step: the delete of a .KBS or .MSS file
//   is held (the file is gone from every search at once, and the answer is
//   the one the delete would give) until the next create of a name of the
//   same kind renames it to the new name (MoveFileExW, replacing only a file
//   of that name the create would have emptied), so the folder holds the old
//   name or the new one at every instant; a delete that the folder would
//   refuse is refused before it is held; a create that fails leaves
//   the held file where it is, and a delete still held when the disk is
//   destroyed is carried out then.
// Entries come in order of their DOS names.
#ifndef TACTIMO_WINDOWS_DISK_H
#define TACTIMO_WINDOWS_DISK_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/model/disk.h"

namespace windows {

class FolderDisk : public model::Disk {
public:
    // The folder as its full path now (`folder` relative to the current
    // one); later changes of the current folder do not move the disk. Ok()
    // is false when it is no folder (Error() has the Win32 error code).
    explicit FolderDisk(const std::wstring& folder = L".");
    ~FolderDisk() override;
    FolderDisk(const FolderDisk&) = delete;
    FolderDisk& operator=(const FolderDisk&) = delete;
    bool Ok() const { return error_ == 0; }
    unsigned long Error() const { return error_; }
    // ("D2R21.KBS is a directory", "cannot delete D1R10.KBS: Access denied").
    std::string Reason() const override { return reason_; }

    uint16_t List(std::vector<model::DiskEntry>& entries) override;
    uint16_t Search(const std::string& pattern, std::vector<model::DiskEntry>& entries) override;
    std::vector<std::string> HostNames(const std::string& pattern) override;
    uint16_t Delete(const std::string& name) override;
    uint16_t Create(const std::string& name, int& file) override;
    uint16_t Close(int file) override;

protected:
    // The next entry of a folder search (FindNextFileW on its handle and
    // WIN32_FIND_DATAW); a test puts in one that fails.
    virtual bool NextEntry(void* search, void* data) const;

private:
    struct Found {
        std::wstring HostName;
        unsigned long Attributes;   // Windows' own
        model::DiskEntry Entry;
    };
    // The visible entries whose names fit `pattern` (as Search takes it), or
    // a DOS error code in `code`.
    std::vector<Found> Read(const std::string& pattern, uint16_t& code);
    // A delete held until the next create of its kind, by the kind's
    // extension ("KBS"): the host name and the file it named then.
    struct Held {
        std::wstring HostName;
        uint64_t Volume = 0, File = 0;
    };
    std::map<std::string, Held> held_;
    // Whether `hostName` still names the file `held` named.
    bool StillHeld(const Held& held) const;
    // Removes the held file, if its name still holds that file.
    void CarryOut(const Held& held);
    // 0 when the folder lets its entries change (a probe file made and gone
    // at once), else the Win32 error that says why not.
    unsigned long RefusesChanges() const;
    // Renames the held file `old` to `name`, the same but for case; the name
    // it has then.
    std::wstring Recase(const std::wstring& old, const std::wstring& name) const;
    // Removes an entry itself (a link as the link).
    bool Remove(const std::wstring& hostName, unsigned long attributes) const;
    // Fails the operation with `code`, noting the host's reason.
    uint16_t Refuse(uint16_t code, const std::string& reason);

    std::wstring prefix_;            // the folder's full path, ending in a backslash
    unsigned long error_ = 0;
    std::string reason_;
    std::map<int, void*> open_;      // files created and not yet closed: the disk's number, the handle
    int nextFile_ = 1;
};

}  // namespace windows

#endif
