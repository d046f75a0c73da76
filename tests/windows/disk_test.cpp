// The Windows folder as DOS's disk: which names DOS sees, the attributes as
// Windows keeps them, delete and create refusing what DOS refuses, and
// reparse points never followed. Each test has a fresh folder of its own
// under the temporary folder, removed afterwards.
#include "platform/windows/disk.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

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
        // Gone for DOS at once, still there for Windows.
        std::vector<model::DiskEntry> found;
        ASSERT_EQ(disk.Search("????????KBS", found), 0);
        EXPECT_TRUE(found.empty());
        EXPECT_TRUE(Exists(In(L"d1r10.kbs")));
        EXPECT_EQ(disk.Delete("D1R10.KBS"), DosFileNotFound);
        // The successor of its kind takes its place in one step.
        int file = 0;
        ASSERT_EQ(disk.Create("D2R12.KBS", file), 0);
        EXPECT_EQ(disk.Close(file), 0);
        EXPECT_FALSE(Exists(In(L"d1r10.kbs")));
        EXPECT_TRUE(Exists(In(L"D2R12.KBS")));
        // The same name again: the file stays, emptied.
        EXPECT_EQ(disk.Delete("H008V016.MSS"), 0);
        ASSERT_EQ(disk.Create("H008V016.MSS", file), 0);
        EXPECT_EQ(disk.Close(file), 0);
        EXPECT_TRUE(Exists(In(L"h008v016.mss")));
        // A delete with no successor yet is carried out when the disk goes.
        EXPECT_EQ(disk.Delete("D2R12.KBS"), 0);
        EXPECT_TRUE(Exists(In(L"D2R12.KBS")));
    }
    EXPECT_FALSE(Exists(In(L"D2R12.KBS")));
    EXPECT_TRUE(Exists(In(L"h008v016.mss")));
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

}  // namespace

// Under Wine, a folder made by the Unix side (TACTIMO_LINKS names it, from
// tests/windows.cmake): LINK.KBS a Unix link to a folder, which Wine shows
// as a reparse point (a link to a file it shows as the file itself).
TEST(FolderDiskLinks, LinksMadeOutside) {
    const char* unix = std::getenv("TACTIMO_LINKS");
    if (!unix) GTEST_SKIP() << "TACTIMO_LINKS not set";
    std::wstring folder = L"Z:";
    for (const char* c = unix; *c; ++c) folder += *c == '/' ? L'\\' : wchar_t(*c);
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
