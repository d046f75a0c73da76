// The Windows folder as DOS's disk: which names DOS sees, the attributes as
// Windows keeps them, delete and create refusing what DOS refuses, and
// reparse points never followed. Each test has a fresh folder of its own
// under the temporary folder, removed afterwards.
#include "platform/windows/disk.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/harness/error_table.h"
#include "tests/harness/scenario.h"

namespace {

// A folder the Unix side made, as Wine names it: the Unix path `variable`
// holds under Z: (tests/windows.cmake sets it); "" where it is not set.
std::wstring UnixFolder(const char* variable) {
    const char* unix = std::getenv(variable);
    if (!unix) return std::wstring();
    std::wstring folder = L"Z:";
    for (const char* c = unix; *c; ++c) folder += *c == '/' ? L'\\' : wchar_t(*c);
    return folder;
}

class FolderDiskTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temporary[MAX_PATH];
        GetTempPathW(MAX_PATH, temporary);
        folder_ = std::wstring(temporary) + L"tactimo-disk-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        outside_ = folder_ + L"-outside";
        ASSERT_TRUE(CreateDirectoryW(outside_.c_str(), nullptr));
    }
    void TearDown() override {
        Remove(folder_);
        Remove(outside_);
    }
    static void Remove(const std::wstring& folder) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = data.cFileName, path = folder + L"\\" + name;
                if (name == L"." || name == L"..") continue;
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    Remove(path);
                else if (!DeleteFileW(path.c_str()))
                    RemoveDirectoryW(path.c_str());
            } while (FindNextFileW(search, &data));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring In(const std::wstring& name) const { return folder_ + L"\\" + name; }
    void Write(const std::wstring& name, const std::string& content = "", DWORD attributes = 0) const {
        HANDLE file = CreateFileW(In(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written;
        WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
        CloseHandle(file);
        if (attributes) SetFileAttributesW(In(name).c_str(), attributes);
    }
    bool Exists(const std::wstring& path) const { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    // The folder's entries as Windows names them, sorted.
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) return names;
        do
            if (data.cFileName[0] != L'.') names.push_back(data.cFileName);
        while (FindNextFileW(search, &data));
        FindClose(search);
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Content(const std::wstring& path) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "(none)";
        char buffer[256];
        DWORD read = 0;
        ReadFile(file, buffer, sizeof buffer, &read, nullptr);
        CloseHandle(file);
        return std::string(buffer, read);
    }
    std::vector<model::DiskEntry> List(windows::FolderDisk& disk) {
        std::vector<model::DiskEntry> entries;
        EXPECT_EQ(disk.List(entries), 0);
        return entries;
    }
    std::wstring folder_, outside_;
};

TEST_F(FolderDiskTest, SeesDosNamesWithWindowsAttributes) {
    Write(L"d1r10.kbs");
    Write(L"H008V016.MSS", "1234");
    Write(L"HIDDEN.KBS", "", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    Write(L"SYSTEM.MSS", "", FILE_ATTRIBUTE_SYSTEM);
    Write(L"LOCKED.KBS", "", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    Write(L"a long name.kbs");
    Write(L"notes.text");
    Write(L"a.b.c");
    Write(L"caf\u00e9.kbs");
    ASSERT_TRUE(CreateDirectoryW(In(L"subdir").c_str(), nullptr));
    windows::FolderDisk disk(folder_);
    ASSERT_TRUE(disk.Ok());
    std::vector<std::string> names;
    for (const model::DiskEntry& entry : List(disk)) {
        names.push_back(entry.Name);
        SCOPED_TRACE(entry.Name);
        if (entry.Name == "HIDDEN.KBS") EXPECT_EQ(entry.Attributes, model::AttrHidden | model::AttrArchive);
        if (entry.Name == "SYSTEM.MSS") EXPECT_EQ(entry.Attributes & 0x17, model::AttrSystem);
        if (entry.Name == "LOCKED.KBS") EXPECT_EQ(entry.Attributes, model::AttrReadOnly | model::AttrArchive);
        if (entry.Name == "SUBDIR") EXPECT_EQ(entry.Attributes & model::AttrDirectory, model::AttrDirectory);
        if (entry.Name == "H008V016.MSS") EXPECT_EQ(entry.Size, 4u);
        if (entry.Name == "D1R10.KBS") EXPECT_GT(entry.Date, (1 << 5) | 1);   // stamped now, not 1980
    }
    EXPECT_EQ(names, (std::vector<std::string>{"D1R10.KBS", "H008V016.MSS", "HIDDEN.KBS", "LOCKED.KBS", "SUBDIR",
                                               "SYSTEM.MSS"}));
    std::vector<model::DiskEntry> found;
    ASSERT_EQ(disk.Search("????????KBS", found), 0);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].Name, "D1R10.KBS");
}

TEST_F(FolderDiskTest, DeleteAndCreateRefuseWhatDosRefuses) {
    Write(L"d1r10.kbs");
    Write(L"HIDDEN.KBS", "", FILE_ATTRIBUTE_HIDDEN);
    Write(L"SYSTEM.KBS", "", FILE_ATTRIBUTE_SYSTEM);
    Write(L"LOCKED.KBS", "", FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(CreateDirectoryW(In(L"SUBDIR.KBS").c_str(), nullptr));
    windows::FolderDisk disk(folder_);
    EXPECT_EQ(disk.Delete("HIDDEN.KBS"), DosFileNotFound);
    EXPECT_EQ(disk.Delete("SYSTEM.KBS"), DosFileNotFound);
    EXPECT_EQ(disk.Delete("LOCKED.KBS"), DosAccessDenied);
    EXPECT_EQ(disk.Delete("SUBDIR.KBS"), DosAccessDenied);
    EXPECT_EQ(disk.Delete("NONE.KBS"), DosFileNotFound);
    int file = 0;
    EXPECT_EQ(disk.Create("HIDDEN.KBS", file), DosAccessDenied);
    EXPECT_EQ(disk.Create("LOCKED.KBS", file), DosAccessDenied);
    EXPECT_EQ(disk.Create("SUBDIR.KBS", file), DosAccessDenied);
    EXPECT_TRUE(Exists(In(L"HIDDEN.KBS")) && Exists(In(L"SYSTEM.KBS")) && Exists(In(L"LOCKED.KBS")));
    // Without regard to case, as Windows: the lower-case file is the one.
    Write(L"notes.txt");
    EXPECT_EQ(disk.Delete("NOTES.TXT"), 0);
    EXPECT_FALSE(Exists(In(L"notes.txt")));
}

TEST_F(FolderDiskTest, AControlFilesDeleteIsHeldUntilItsSuccessorTakesItsPlace) {
    Write(L"d1r10.kbs");
    Write(L"h008v016.mss");
    {
        windows::FolderDisk disk(folder_);
        EXPECT_EQ(disk.Delete("D1R10.KBS"), 0);
        EXPECT_EQ(disk.Delete("H008V016.MSS"), 0);
        // Both gone for DOS at once, still there for Windows.
        EXPECT_TRUE(List(disk).empty());
        EXPECT_TRUE(Exists(In(L"d1r10.kbs")) && Exists(In(L"h008v016.mss")));
        EXPECT_EQ(disk.Delete("D1R10.KBS"), DosFileNotFound);
        // The successor of its kind takes its place in one step.
        int file = 0;
        ASSERT_EQ(disk.Create("D2R12.KBS", file), 0);
        EXPECT_EQ(disk.Close(file), 0);
        EXPECT_FALSE(Exists(In(L"d1r10.kbs")));
        EXPECT_TRUE(Exists(In(L"D2R12.KBS")));
        // The same name again: the file stays, in the case the create gives
        // it, as on Linux.
        ASSERT_EQ(disk.Create("H008V016.MSS", file), 0);
        EXPECT_EQ(disk.Close(file), 0);
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"D2R12.KBS", L"H008V016.MSS"}));
        // A delete with no successor yet is carried out when the disk goes.
        EXPECT_EQ(disk.Delete("D2R12.KBS"), 0);
        EXPECT_TRUE(Exists(In(L"D2R12.KBS")));
    }
    EXPECT_FALSE(Exists(In(L"D2R12.KBS")));
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"H008V016.MSS"});
}

// The held file is renamed and then emptied, as a create leaves a file; one
// that has a name elsewhere too keeps what it holds, which is not this
// folder's alone.
TEST_F(FolderDiskTest, AHeldFileIsEmptiedUnlessItHasAnotherName) {
    Write(L"D1R10.KBS", "by hand");
    Write(L"H008V016.MSS", "shared");
    ASSERT_TRUE(CreateHardLinkW((outside_ + L"\\SHARED").c_str(), In(L"H008V016.MSS").c_str(), nullptr));
    windows::FolderDisk disk(folder_);
    int file = 0;
    ASSERT_EQ(disk.Delete("D1R10.KBS"), 0);
    ASSERT_EQ(disk.Create("D1R11.KBS", file), 0);
    disk.Close(file);
    ASSERT_EQ(disk.Delete("H008V016.MSS"), 0);
    ASSERT_EQ(disk.Create("H008V017.MSS", file), 0);
    disk.Close(file);
    EXPECT_EQ(Content(In(L"D1R11.KBS")), "");
    EXPECT_EQ(Content(In(L"H008V017.MSS")), "shared");
    EXPECT_EQ(Content(outside_ + L"\\SHARED"), "shared");
}

// A delete the folder would refuse is refused before it is held: a file
// without the right to delete it keeps it, and the next create of its kind
// makes a new file beside nothing.
TEST_F(FolderDiskTest, ADeleteTheFolderRefusesIsNotHeld) {
    Write(L"D1R10.KBS");
    HANDLE locked = CreateFileW(In(L"D1R10.KBS").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    windows::FolderDisk disk(folder_);
    EXPECT_EQ(disk.Delete("D1R10.KBS"), DosAccessDenied) << "open without sharing the delete";
    CloseHandle(locked);
    EXPECT_EQ(List(disk).size(), 1u) << "not held: still there for DOS";
}

// Pipes, devices and sockets of the Unix side, which Wine shows as files:
// not there for DOS, and never replaced by a held delete's rename
// (TACTIMO_SPECIALS names a folder that tests/windows.cmake fills).
TEST(FolderDiskSpecials, NotThereAndNeverReplaced) {
    std::wstring folder = UnixFolder("TACTIMO_SPECIALS");
    if (folder.empty()) GTEST_SKIP() << "TACTIMO_SPECIALS not set";
    windows::FolderDisk disk(folder);
    ASSERT_TRUE(disk.Ok());
    std::vector<model::DiskEntry> entries;
    ASSERT_EQ(disk.List(entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "D1R10.KBS");
    int file = 0;
    for (const char* name : {"D1R11.KBS", "D1R12.KBS", "D1R13.KBS", "D1R14.KBS"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(disk.Delete("D1R10.KBS"), 0);
        EXPECT_EQ(disk.Create(name, file), DosAccessDenied);
        ASSERT_EQ(disk.Create("D1R10.KBS", file), 0) << "the held file keeps its name";
        disk.Close(file);
    }
    EXPECT_EQ(disk.Create("D1R11.KBS", file), DosAccessDenied) << "nor replaced by a create";
}

TEST_F(FolderDiskTest, CreateMakesOrEmptiesAFileAndClosesIt) {
    Write(L"h008v016.mss", "old content");
    windows::FolderDisk disk(folder_);
    int first = 0, second = 0;
    ASSERT_EQ(disk.Create("D2R12.KBS", first), 0);
    ASSERT_EQ(disk.Create("H008V016.MSS", second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(disk.Close(first), 0);
    EXPECT_EQ(disk.Close(second), 0);
    EXPECT_EQ(disk.Close(second), model::DosErrorInvalidHandle);
    EXPECT_TRUE(Exists(In(L"D2R12.KBS")));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(In(L"h008v016.mss").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 0u);   // emptied in place, under its own name
    EXPECT_EQ(disk.Create("NOT A NAME", first), DosPathNotFound);
}

TEST_F(FolderDiskTest, KeepsItsFolderWhenTheCurrentOneChanges) {
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
    windows::FolderDisk disk;
    SetCurrentDirectoryW(outside_.c_str());
    int file = 0;
    EXPECT_EQ(disk.Create("D0R02.KBS", file), 0);
    disk.Close(file);
    SetCurrentDirectoryW(before);
    EXPECT_TRUE(Exists(In(L"D0R02.KBS")));
    EXPECT_FALSE(Exists(outside_ + L"\\D0R02.KBS"));
    windows::FolderDisk missing(folder_ + L"\\nowhere");
    EXPECT_FALSE(missing.Ok());
}

TEST_F(FolderDiskTest, NeverFollowsALink) {
    std::wstring target = outside_ + L"\\TARGET.KBS";
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(file, "keep", 4, &written, nullptr);
    CloseHandle(file);
    // Wine answers TRUE and makes nothing; the test of a link Wine shows
    // (LinksMadeOutside) covers it there.
    if (!CreateSymbolicLinkW(In(L"LINK.KBS").c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        !Exists(In(L"LINK.KBS")))
        GTEST_SKIP() << "no symbolic links made here (error " << GetLastError() << ")";
    windows::FolderDisk disk(folder_);
    std::vector<model::DiskEntry> entries = List(disk);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "LINK.KBS");
    EXPECT_EQ(entries[0].Attributes, model::AttrArchive);
    EXPECT_EQ(entries[0].Size, 0u);
    int handle = 0;
    EXPECT_EQ(disk.Create("LINK.KBS", handle), DosAccessDenied);
    EXPECT_EQ(disk.Reason(), "LINK.KBS is a link");
    EXPECT_TRUE(Exists(In(L"LINK.KBS")));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 4u);
    // A delete removes the link itself (held for its kind until the disk goes).
    EXPECT_EQ(disk.Delete("LINK.KBS"), 0);
}

// The folder disk, but each search's read of the folder is cut short after
// its first entry, as a failing disk or network share would.
class CutShort : public windows::FolderDisk {
public:
    using FolderDisk::FolderDisk;

protected:
    bool NextEntry(void*, void*) const override {
        SetLastError(ERROR_NETNAME_DELETED);
        return false;
    }
};

// The folder disk, but once armed, a file of another program's appears under
// a name just after the folder's read has passed it.
class AppearsAfterTheRead : public windows::FolderDisk {
public:
    using FolderDisk::FolderDisk;
    std::wstring Appearing;   // the path, empty: nothing appears

protected:
    bool NextEntry(void* search, void* data) const override {
        if (FolderDisk::NextEntry(search, data)) return true;
        DWORD ended = GetLastError();
        if (!Appearing.empty()) {
            HANDLE file = CreateFileW(Appearing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            DWORD written;
            WriteFile(file, "theirs", 6, &written, nullptr);
            CloseHandle(file);
        }
        SetLastError(ended);
        return false;
    }
};

TEST_F(FolderDiskTest, AFileThatAppearsAfterTheReadIsNeverReplaced) {
    Write(L"D1R10.KBS");
    AppearsAfterTheRead disk(folder_);
    int file = 0;
    ASSERT_EQ(disk.Delete("D1R10.KBS"), 0);
    disk.Appearing = In(L"D1R11.KBS");
    EXPECT_EQ(disk.Create("D1R11.KBS", file), DosAccessDenied) << "refused, as CREATE_NEW would be";
    disk.Appearing.clear();
    EXPECT_EQ(Content(In(L"D1R11.KBS")), "theirs");
    EXPECT_TRUE(Exists(In(L"D1R10.KBS"))) << "the held file where it was";
}

// The folder disk, but the file a delete names is removed from under it
// first, as another program could do between the search and the delete.
class RemovedBeforeDelete : public windows::FolderDisk {
public:
    explicit RemovedBeforeDelete(const std::wstring& folder) : FolderDisk(folder), folder_(folder) {}
    uint16_t Delete(const std::string& name) override {
        DeleteFileW((folder_ + L"\\" + std::wstring(name.begin(), name.end())).c_str());
        return FolderDisk::Delete(name);
    }

private:
    std::wstring folder_;
};

// Every cause of the fatal report that Windows' calls can make, on a real
// folder, and the number the error table gives it (the same as on Linux).
// Each leaves the old files as they were.
TEST_F(FolderDiskTest, EachCauseOfTheFatalReportGivesTheTablesNumber) {
    using Cause = harness::Cause;
    struct Case {
        const char* What;
        harness::Cause Why;
        const char* Where;
        std::vector<std::wstring> Files, Folders;   // made beforehand
        DWORD Attributes;                           // of the files
        std::function<std::unique_ptr<model::Disk>(const std::wstring&)> Disk;
        bool RemoveFolder;                          // before the exit
        std::vector<std::wstring> After;
    } cases[] = {
        {"a control file removed before its delete", Cause::FileGone, "deleting D1R10.KBS", {L"D1R10.KBS"}, {}, 0,
         [](const std::wstring& f) { return std::unique_ptr<model::Disk>(new RemovedBeforeDelete(f)); }, false, {}},
        {"a read of the folder cut short", Cause::DirectoryUnreadable, "searching for *.KBS", {L"D1R10.KBS"}, {}, 0,
         [](const std::wstring& f) { return std::unique_ptr<model::Disk>(new CutShort(f)); }, false, {L"D1R10.KBS"}},
        {"the folder removed", Cause::DirectoryGone, "searching for *.KBS", {}, {}, 0, nullptr, true, {}},
        {"a read-only control file", Cause::AccessDenied, "deleting D1R10.KBS", {L"D1R10.KBS"}, {},
         FILE_ATTRIBUTE_READONLY, nullptr, false, {L"D1R10.KBS"}},
        {"a folder with the new name", Cause::CreateRefused, "creating D1R10.KBS", {}, {L"D1R10.KBS"}, 0, nullptr,
         false, {L"D1R10.KBS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TearDown();
        SetUp();
        for (const std::wstring& name : c.Files) Write(name, "", c.Attributes);
        for (const std::wstring& name : c.Folders) ASSERT_TRUE(CreateDirectoryW(In(name).c_str(), nullptr));
        std::unique_ptr<model::Disk> disk = c.Disk ? c.Disk(folder_) : std::unique_ptr<model::Disk>(new windows::FolderDisk(folder_));
        harness::Scenario s;
        s.Machine.Dos.StdinIsConsole = false;
        s.Machine.Dos.CurrentDisk = disk.get();
        std::wstring folder = folder_;
        if (c.RemoveFolder) s.Then([folder](model::Machine&) { RemoveDirectoryW(folder.c_str()); });
        s.Press(harness::EscKey);
        harness::RunResult run = s.Run();
        s.Machine.Dos.CurrentDisk = nullptr;
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(harness::ConsoleLines(s.Machine), std::vector<std::string>{harness::Report(c.Why, c.Where)})
            << disk->Reason();
        EXPECT_FALSE(disk->Reason().empty());
        disk.reset();
        EXPECT_EQ(Names(), c.After);
    }
}

}  // namespace

// Under Wine, a folder made by the Unix side (TACTIMO_LINKS names it, from
// tests/windows.cmake): LINK.KBS a Unix link to a folder, which Wine shows
// as a reparse point (a link to a file it shows as the file itself).
TEST(FolderDiskLinks, LinksMadeOutside) {
    std::wstring folder = UnixFolder("TACTIMO_LINKS");
    if (folder.empty()) GTEST_SKIP() << "TACTIMO_LINKS not set";
    windows::FolderDisk disk(folder);
    ASSERT_TRUE(disk.Ok());
    std::vector<model::DiskEntry> entries;
    ASSERT_EQ(disk.List(entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "LINK.KBS");
    EXPECT_EQ(entries[0].Attributes, model::AttrArchive);
    EXPECT_EQ(entries[0].Size, 0u);
    int file = 0;
    EXPECT_EQ(disk.Create("LINK.KBS", file), DosAccessDenied);
    EXPECT_EQ(disk.Reason(), "LINK.KBS is a link");
    // A delete of a kind that is held until a successor is created, or the
    // disk goes: then the link goes, not what it leads to.
    EXPECT_EQ(disk.Delete("LINK.KBS"), 0);
    ASSERT_EQ(disk.List(entries), 0);
    EXPECT_TRUE(entries.empty());
    EXPECT_NE(GetFileAttributesW((folder + L"\\LINK.KBS").c_str()), INVALID_FILE_ATTRIBUTES);
    {
        windows::FolderDisk ending(folder);
        EXPECT_EQ(ending.Delete("LINK.KBS"), 0);
    }
    // Wine cannot remove a Unix link to a folder (Windows removes the link):
    // what it leads to stays either way.
    EXPECT_NE(GetFileAttributesW((folder + L"\\..\\target\\KEEP.KBS").c_str()), INVALID_FILE_ATTRIBUTES);
}
