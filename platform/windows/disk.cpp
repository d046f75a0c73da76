// The Windows folder as DOS's disk (see disk.h). Everything goes through the
// wide calls on the folder's full path (with the \\?\ prefix, so no name is
// reinterpreted and no length limit applies), and no call follows a reparse
// point: searches only read their entries, delete refuses them, and create
// opens with FILE_FLAG_OPEN_REPARSE_POINT (CREATE_NEW fails on anything of
// that name, a link that appeared meanwhile too).
#include "platform/windows/disk.h"

#include <windows.h>

#include <algorithm>

#include "platform/platform.h"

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

// The 11-character form a search template is matched on ("D1R10   KBS").
std::string FormOf(const std::string& name) {
    std::string form(11, ' ');
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    form.replace(0, std::min<size_t>(base.size(), 8), base.substr(0, 8));
    form.replace(8, std::min<size_t>(extension.size(), 3), extension.substr(0, 3));
    return form;
}

bool Fits(const std::string& pattern, const std::string& form) {
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != form[i]) return false;
    return true;
}

// FILETIME counts 100 ns from 1601.
int64_t UnixSeconds(const FILETIME& time) {
    uint64_t ticks = uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    return int64_t(ticks / 10000000u) - 11644473600LL;
}

const std::string EveryName(11, '?');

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
}

std::vector<FolderDisk::Found> FolderDisk::Read(const std::string& pattern, uint16_t& code) {
    std::vector<Found> found;
    code = 0;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileExW((prefix_ + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) code = DosPathNotFound;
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
        if (!Fits(pattern, FormOf(dosName))) continue;
        Found entry;
        entry.HostName = data.cFileName;
        entry.Attributes = data.dwFileAttributes;
        entry.Entry.Name = dosName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            entry.Entry.Attributes = model::AttrReadOnly | model::AttrArchive;
        } else {
            entry.Entry.Attributes =
                uint8_t(data.dwFileAttributes & (model::AttrReadOnly | model::AttrHidden | model::AttrSystem |
                                                 model::AttrDirectory | model::AttrArchive));
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                entry.Entry.Size = data.nFileSizeHigh != 0 ? 0xFFFFFFFFu : data.nFileSizeLow;
        }
        model::DosDateTime(UnixSeconds(data.ftLastWriteTime), entry.Entry.Date, entry.Entry.Time);
        found.push_back(entry);
    } while (FindNextFileW(search, &data));
    FindClose(search);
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
    if (!Ok()) return DosPathNotFound;
    uint16_t code;
    std::vector<Found> found = Read(pattern, code);
    if (code != 0) return code;
    entries.clear();
    for (const Found& entry : found) entries.push_back(entry.Entry);
    return 0;
}

uint16_t FolderDisk::Delete(const std::string& name) {
    if (!Ok()) return DosPathNotFound;
    uint16_t code;
    for (const Found& entry : Read(FormOf(name), code)) {
        if (entry.Entry.Name != name) continue;
        if (entry.Attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return DosFileNotFound;
        if (entry.Attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            return DosAccessDenied;
        // Were the file swapped for a link meanwhile, DeleteFileW removes the
        // link, never its target.
        if (DeleteFileW((prefix_ + entry.HostName).c_str())) return 0;
        return DosErrorOf(GetLastError());
    }
    return code != 0 ? code : uint16_t(DosFileNotFound);
}

uint16_t FolderDisk::Create(const std::string& name, int& file) {
    if (!Ok() || !model::IsDosName(name)) return DosPathNotFound;
    uint16_t code;
    std::wstring hostName(name.begin(), name.end());
    bool exists = false;
    for (const Found& entry : Read(FormOf(name), code)) {
        if (entry.Entry.Name != name) continue;
        if (entry.Attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            return DosAccessDenied;
        hostName = entry.HostName;
        exists = true;
        break;
    }
    HANDLE handle = CreateFileW((prefix_ + hostName).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, exists ? TRUNCATE_EXISTING : CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A create never answers "file not found": a name gone from under it
        // means the folder went.
        return error == ERROR_FILE_NOT_FOUND ? uint16_t(DosPathNotFound) : uint16_t(DosErrorOf(error));
    }
    file = nextFile_++;
    open_[file] = handle;
    return 0;
}

uint16_t FolderDisk::Close(int file) {
    auto open = open_.find(file);
    if (open == open_.end()) return model::DosErrorInvalidHandle;
    bool closed = CloseHandle(open->second);
    open_.erase(open);
    return closed ? 0 : DosAccessDenied;
}

}  // namespace windows
