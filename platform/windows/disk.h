// A folder of Windows served to DOS as a drive's root: the current folder
// for tactimo.exe. The rules are the Linux disk's (platform/model/disk.h,
// HostDisk) as far as Windows has the same things:
// - only entries whose own names are valid DOS names once in upper case are
//   seen ("d1r10.kbs" shows as D1R10.KBS); a long name's short alias is not
//   looked at, as on Linux, where there is none;
// - read-only, hidden, system and archive are Windows' own attributes, which
//   are DOS's, so a search and a delete see them as DOS does;
// - a reparse point (a symbolic link, a junction, a mount point) is never
//   followed: it shows as a read-only file of size 0, and delete and create
//   refuse it;
// - names are matched without regard to case, as Windows matches them.
// Entries come in order of their DOS names.
#ifndef TACTIMO_WINDOWS_DISK_H
#define TACTIMO_WINDOWS_DISK_H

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

    uint16_t List(std::vector<model::DiskEntry>& entries) override;
    uint16_t Search(const std::string& pattern, std::vector<model::DiskEntry>& entries) override;
    uint16_t Delete(const std::string& name) override;
    uint16_t Create(const std::string& name, int& file) override;
    uint16_t Close(int file) override;

private:
    struct Found {
        std::wstring HostName;
        unsigned long Attributes;   // Windows' own
        model::DiskEntry Entry;
    };
    // The visible entries whose names fit `pattern` (as Search takes it), or
    // a DOS error code in `code`.
    std::vector<Found> Read(const std::string& pattern, uint16_t& code);

    std::wstring prefix_;            // the folder's full path, ending in a backslash
    unsigned long error_ = 0;
    std::map<int, void*> open_;      // files created and not yet closed: the disk's number, the handle
    int nextFile_ = 1;
};

}  // namespace windows

#endif
