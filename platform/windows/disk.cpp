// The Windows folder as DOS's disk (see disk.h). Everything goes through the
// wide calls on the folder's full path (with the \\?\ prefix, so no name is
// reinterpreted and no length limit applies), and no call follows a reparse
// point: searches only read their entries, a delete removes a link itself,
// and every open is made with FILE_FLAG_OPEN_REPARSE_POINT (CREATE_NEW fails
// on anything of that name, a link that appeared meanwhile too).
#include "platform/windows/disk.h"

#include <windows.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/windows/text.h"

namespace windows {

namespace {

uint16_t DosErrorOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return DosFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return DosPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return model::DosErrorTooManyOpenFiles;
    default: return DosAccessDenied;   // access denied, sharing violations, a full disk and the rest
    }
}

// FILETIME counts 100 ns from 1601.
int64_t UnixSeconds(const FILETIME& time) {
    uint64_t ticks = uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    return int64_t(ticks / 10000000u) - 11644473600LL;
}

std::string Named(const std::wstring& hostName) { return Utf8(hostName); }

// The entry itself, never what a link leads to, opened for `access` (0: its
// name and attributes only).
HANDLE OpenEntry(const std::wstring& path, DWORD access, DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

// The volume and file number of an entry, which stay with the file whatever
// its name; opened for `access` (DELETE: what a delete would answer, asked
// without deleting anything).
bool IdentityOf(const std::wstring& path, uint64_t& volume, uint64_t& file, DWORD* links = nullptr,
                DWORD access = 0) {
    HANDLE handle = OpenEntry(path, access);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(handle, &info) != FALSE;
    CloseHandle(handle);
    if (!ok) return false;
    volume = info.dwVolumeSerialNumber;
    file = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    if (links) *links = info.nNumberOfLinks;
    return true;
}

// 0 when an existing entry may be replaced by a create: an ordinary file,
// not read-only, hidden or system.
uint16_t Replaceable(const std::wstring& hostName, DWORD attributes, std::string& reason) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) reason = Named(hostName) + " is a link";
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY) reason = Named(hostName) + " is a directory";
    else if (attributes & FILE_ATTRIBUTE_READONLY) reason = Named(hostName) + " is read-only";
    else if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) reason = Named(hostName) + " is hidden or system";
    else return 0;
    return DosAccessDenied;
}

const std::string EveryName(11, '?');

// Whether an entry that is neither a folder nor a link is a file DOS could
// open: Wine shows a Unix pipe, device or socket as an ordinary file, which
// only opening it tells apart (a pipe or a character device is not a disk
// file, a block device has no file information, a socket cannot be opened
// at all).
bool OrdinaryFile(const std::wstring& path) {
    const DWORD NoSuchDevice = 433;   // ERROR_NO_SUCH_DEVICE, which MinGW's headers lack
    HANDLE handle = OpenEntry(path, 0);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError() != NoSuchDevice;
    BY_HANDLE_FILE_INFORMATION info;
    bool ordinary = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    return ordinary;
}

// The case of a name as the folder holds it ("d1r10.kbs"), or "" when there
// is none.
std::wstring CaseInFolder(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return std::wstring();
    FindClose(search);
    return data.cFileName;
}

}  // namespace

FolderDisk::FolderDisk(const std::wstring& folder) {
    DWORD length = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    std::wstring path(length, L'\0');
    length = length ? GetFullPathNameW(folder.c_str(), length, &path[0], nullptr) : 0;
    if (length == 0) {
        error_ = GetLastError();
        return;
    }
    path.resize(length);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error_ = GetLastError();
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error_ = ERROR_DIRECTORY;
        return;
    }
    if (path.back() != L'\\') path += L'\\';
    if (path.compare(0, 4, L"\\\\?\\") == 0) prefix_ = path;
    else if (path.compare(0, 2, L"\\\\") == 0) prefix_ = L"\\\\?\\UNC\\" + path.substr(2);
    else prefix_ = L"\\\\?\\" + path;
}

FolderDisk::~FolderDisk() {
    for (auto& file : open_) CloseHandle(file.second);
    // The run ended without creating a successor: the delete takes place now.
    for (const auto& held : held_) CarryOut(held.second);
}

uint16_t FolderDisk::Refuse(uint16_t code, const std::string& reason) {
    reason_ = reason;
    return code;
}

bool FolderDisk::StillHeld(const Held& held) const {
    uint64_t volume, file;
    return IdentityOf(prefix_ + held.HostName, volume, file) && volume == held.Volume && file == held.File;
}

bool FolderDisk::Remove(const std::wstring& hostName, unsigned long attributes) const {
    // A link (to a file or a folder, or a junction) is opened as itself and
    // marked for deletion, so the link goes, never what it leads to. Not
    // RemoveDirectoryW: Wine's follows a link to a folder and removes that.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        HANDLE link = CreateFileW((prefix_ + hostName).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (link == INVALID_HANDLE_VALUE) return false;
        FILE_DISPOSITION_INFO disposition = {TRUE};
        bool marked = SetFileInformationByHandle(link, FileDispositionInfo, &disposition, sizeof disposition);
        DWORD error = GetLastError();
        CloseHandle(link);
        if (!marked) SetLastError(error ? error : ERROR_ACCESS_DENIED);
        return marked;
    }
    return DeleteFileW((prefix_ + hostName).c_str()) != FALSE;
}

void FolderDisk::CarryOut(const Held& held) {
    if (!StillHeld(held)) return;
    DWORD attributes = GetFileAttributesW((prefix_ + held.HostName).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) Remove(held.HostName, attributes);
}

bool FolderDisk::NextEntry(void* search, void* data) const {
    return FindNextFileW(search, static_cast<WIN32_FIND_DATAW*>(data)) != FALSE;
}

std::vector<FolderDisk::Found> FolderDisk::Read(const std::string& pattern, uint16_t& code) {
    std::vector<Found> found;
    code = 0;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileExW((prefix_ + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder that is not there (removed meanwhile), one that is there
        // and cannot be read, or one with nothing in it.
        DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME ||
            GetFileAttributesW(prefix_.c_str()) == INVALID_FILE_ATTRIBUTES)
            code = DosPathNotFound;
        else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES)
            code = model::DosErrorReadFault;
        SetLastError(error);
        return found;
    }
    do {
        // Only ASCII can be a DOS name.
        std::string name;
        for (const wchar_t* c = data.cFileName; *c != 0 && name.size() <= 12; ++c) {
            if (*c >= 0x80) {
                name.clear();
                break;
            }
            name += char(*c);
        }
        std::string dosName = model::DosUpper(name);
        if (name.empty() || name.size() > 12 || !model::IsDosName(dosName)) continue;
        if (!model::FitsTemplate(pattern, model::DosEntryForm(dosName).c_str())) continue;
        bool held = false;
        for (const auto& delete_ : held_) held = held || delete_.second.HostName == data.cFileName;
        if (held) continue;   // gone for DOS already
        bool special = !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                       !OrdinaryFile(prefix_ + data.cFileName);
        if (special) continue;   // nothing DOS could open as a file
        Found entry;
        entry.HostName = data.cFileName;
        entry.Attributes = data.dwFileAttributes;
        entry.Entry.Name = dosName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            entry.Entry.Attributes = model::AttrArchive;   // the link itself, size 0
        } else {
            entry.Entry.Attributes =
                uint8_t(data.dwFileAttributes & (model::AttrReadOnly | model::AttrHidden | model::AttrSystem |
                                                 model::AttrDirectory | model::AttrArchive));
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                entry.Entry.Size = data.nFileSizeHigh != 0 ? 0xFFFFFFFFu : data.nFileSizeLow;
        }
        model::DosDateTime(UnixSeconds(data.ftLastWriteTime), entry.Entry.Date, entry.Entry.Time);
        found.push_back(entry);
    } while (NextEntry(search, &data));
    DWORD ended = GetLastError();
    FindClose(search);
    // A read cut short answers a read fault, never a part of the folder: a
    // search that missed a file could have the program make a second one.
    if (ended != ERROR_NO_MORE_FILES) {
        code = model::DosErrorReadFault;
        found.clear();
        SetLastError(ended);
        return found;
    }
    // Exact upper-case names first among equals (a folder where case counts
    // can hold two), so the name DOS gives back maps to that file.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.Entry.Name != b.Entry.Name) return a.Entry.Name < b.Entry.Name;
        return (a.HostName == std::wstring(a.Entry.Name.begin(), a.Entry.Name.end())) >
               (b.HostName == std::wstring(b.Entry.Name.begin(), b.Entry.Name.end()));
    });
    return found;
}

uint16_t FolderDisk::List(std::vector<model::DiskEntry>& entries) { return Search(EveryName, entries); }

uint16_t FolderDisk::Search(const std::string& pattern, std::vector<model::DiskEntry>& entries) {
    if (!Ok()) return Refuse(DosPathNotFound, "the folder cannot be read: " + ErrorText(error_));
    uint16_t code;
    std::vector<Found> found = Read(pattern, code);
    if (code == DosPathNotFound) return Refuse(code, "the folder has been removed");
    if (code != 0) return Refuse(code, "the folder cannot be read: " + ErrorText(GetLastError()));
    entries.clear();
    for (const Found& entry : found) entries.push_back(entry.Entry);
    return 0;
}

std::vector<std::string> FolderDisk::HostNames(const std::string& pattern) {
    std::vector<std::string> names;
    uint16_t code;
    if (!Ok()) return names;
    for (const Found& entry : Read(pattern, code))
        if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            names.push_back(Named(entry.HostName));
    return names;
}

DWORD FolderDisk::RefusesChanges() const {
    // A name of its own that DOS cannot see, gone when its handle closes
    // (also when the process is killed). One there already was made, so
    // the folder takes changes.
    std::wstring probe = prefix_ + L"tactimo-" + std::to_wstring(GetCurrentProcessId()) + L".probe";
    HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? 0 : GetLastError();
    CloseHandle(handle);
    return 0;
}

uint16_t FolderDisk::Delete(const std::string& name) {
    if (!Ok()) return Refuse(DosPathNotFound, "the folder cannot be read: " + ErrorText(error_));
    uint16_t code;
    for (const Found& entry : Read(model::DosEntryForm(name), code)) {
        if (entry.Entry.Name != name) continue;
        DWORD attributes = entry.Attributes;
        bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        // DOS does not see hidden and system files for a delete.
        if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            return Refuse(DosFileNotFound, name + " is hidden or system");
        if (!link && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Refuse(DosAccessDenied, Named(entry.HostName) + " is a directory");
        if (!link && (attributes & FILE_ATTRIBUTE_READONLY))
            return Refuse(DosAccessDenied, Named(entry.HostName) + " is read-only");
        std::string kind = model::HeldKind(name);
        if (!kind.empty()) {
            // The answer DeleteFileW would give, asked without deleting
            // anything: the right to delete the file (its own or the
            // folder's), and a folder whose entries may change (Wine lets a
            // Unix folder that is read-only, immutable or on a read-only
            // file system open a file for deleting, and only the delete
            // itself fails).
            Held held{entry.HostName};
            DWORD error = 0;
            if (!IdentityOf(prefix_ + entry.HostName, held.Volume, held.File, nullptr, DELETE)) error = GetLastError();
            if (error == 0) error = RefusesChanges();
            if (error != 0)
                return Refuse(DosErrorOf(error), "cannot delete " + Named(entry.HostName) + ": " + ErrorText(error));
            auto earlier = held_.find(kind);
            if (earlier != held_.end()) CarryOut(earlier->second);
            held_[kind] = held;
            return 0;
        }
        // Were the file swapped for a link meanwhile, the link goes, never
        // its target.
        if (Remove(entry.HostName, attributes)) return 0;
        DWORD error = GetLastError();
        return Refuse(DosErrorOf(error), "cannot delete " + Named(entry.HostName) + ": " + ErrorText(error));
    }
    if (code != 0) return Refuse(code, "the folder cannot be read");
    return Refuse(DosFileNotFound, name + ": no such file");
}

uint16_t FolderDisk::Create(const std::string& name, int& file) {
    if (!Ok()) return Refuse(DosPathNotFound, "the folder cannot be read: " + ErrorText(error_));
    if (!model::IsDosName(name)) return Refuse(DosPathNotFound, name + " is not a DOS file name");
    uint16_t code;
    std::wstring hostName(name.begin(), name.end());
    bool exists = false;
    std::string reason;
    for (const Found& entry : Read(model::DosEntryForm(name), code)) {
        if (entry.Entry.Name != name) continue;
        if (uint16_t refused = Replaceable(entry.HostName, entry.Attributes, reason)) return Refuse(refused, reason);
        hostName = entry.HostName;
        exists = true;
        break;
    }
    // The file whose delete is held for this kind, if its name still holds it.
    auto held = held_.find(model::HeldKind(name));
    if (held != held_.end() && !StillHeld(held->second)) {
        held_.erase(held);
        held = held_.end();
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (held != held_.end()) {
        // The old name becomes the new one in one step (the same name: it
        // stays as it is, in the new case). The rename replaces only a file
        // of the new name that the create would have emptied; a name that
        // appeared since is refused, as CREATE_NEW refuses it.
        std::wstring old = held->second.HostName;
        bool sameName = CompareStringOrdinal(old.c_str(), -1, hostName.c_str(), -1, TRUE) == CSTR_EQUAL;
        if (!sameName &&
            !MoveFileExW((prefix_ + old).c_str(), (prefix_ + hostName).c_str(), exists ? MOVEFILE_REPLACE_EXISTING : 0)) {
            DWORD error = GetLastError();
            return Refuse(error == ERROR_FILE_NOT_FOUND ? uint16_t(DosPathNotFound) : DosErrorOf(error),
                          "cannot create " + Named(hostName) + ": " + ErrorText(error));
        }
        if (sameName && old != hostName) hostName = Recase(old, hostName);
        held_.erase(held);
        // A file of its own is emptied, as a create leaves it; a link, or a
        // file with a name elsewhere too, is never opened for writing (its
        // data is not this folder's alone) and gets a handle of the name only.
        DWORD attributes = GetFileAttributesW((prefix_ + hostName).c_str()), links = 1;
        uint64_t volume, number;
        bool own = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                   IdentityOf(prefix_ + hostName, volume, number, &links) && links == 1;
        if (own) handle = OpenEntry(prefix_ + hostName, GENERIC_WRITE, TRUNCATE_EXISTING);
        if (handle == INVALID_HANDLE_VALUE) handle = OpenEntry(prefix_ + hostName, 0);
    } else {
        handle = OpenEntry(prefix_ + hostName, GENERIC_WRITE, exists ? TRUNCATE_EXISTING : CREATE_NEW);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A create never answers "file not found": a name gone from under it
        // means the folder went.
        return Refuse(error == ERROR_FILE_NOT_FOUND ? uint16_t(DosPathNotFound) : DosErrorOf(error),
                      "cannot create " + Named(hostName) + ": " + ErrorText(error));
    }
    file = nextFile_++;
    open_[file] = handle;
    return 0;
}

std::wstring FolderDisk::Recase(const std::wstring& old, const std::wstring& name) const {
    // Windows changes the case in one step; Wine takes a rename to the same
    // name in another case for no change at all. There the file goes by a
    // name that carries the same settings (the first letter is never read:
    // "_008V016.MSS"), so that at every instant there is one file of the
    // kind, and then by the new one.
    MoveFileExW((prefix_ + old).c_str(), (prefix_ + name).c_str(), 0);
    if (CaseInFolder(prefix_ + name) == name) return name;
    std::wstring between = L"_" + name.substr(1);
    if (!MoveFileExW((prefix_ + old).c_str(), (prefix_ + between).c_str(), 0)) return old;
    if (MoveFileExW((prefix_ + between).c_str(), (prefix_ + name).c_str(), 0)) return name;
    return between;
}

uint16_t FolderDisk::Close(int file) {
    auto open = open_.find(file);
    if (open == open_.end()) return model::DosErrorInvalidHandle;
    bool closed = CloseHandle(open->second);
    open_.erase(open);
    return closed ? 0 : DosAccessDenied;
}

}  // namespace windows
