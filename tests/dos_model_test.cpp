// The model's DOS as the program meets it: searches with wildcards and the
// attribute mask, the search record, delete, create and close, the vectors,
// the failures injected by countdown; over the memory disk and over a real
// directory through the host disk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/model/disk.h"
#include "platform/model/machine.h"
#include "platform/model/run.h"
#include "platform/platform.h"
#include "tests/harness/host_directory.h"
#include "tests/harness/scenario.h"
#include "toolkit/filesearch.h"

namespace {

using model::AttrArchive;
using model::AttrDirectory;
using model::AttrHidden;
using model::AttrReadOnly;
using model::AttrSystem;

class DosModel : public ::testing::Test {
protected:
    harness::ScriptedDevices devices;
    model::Machine machine{devices};
    model::MemoryDisk disk;
    uint8_t record[43] = {};

    void SetUp() override {
        machine.KeepLog = true;
        model::SetCurrent(&machine);
        model::ClearProgramState();
        machine.Dos.CurrentDisk = &disk;
        DosSetDiskTransferArea(record);
    }
    void TearDown() override { model::SetCurrent(nullptr); }

    std::string FoundName() const { return reinterpret_cast<const char*>(record + 0x1E); }

    // Every name a search reports, in order; `code` gets find first's error
    // (0 when something matched).
    std::vector<std::string> Search(const std::string& pattern, uint16_t mask, uint16_t* code = nullptr) {
        std::vector<std::string> names;
        DosResult result = DosFindFirst(pattern.c_str(), mask);
        if (code) *code = result.Carry ? result.Ax : 0;
        while (!result.Carry) {
            names.push_back(FoundName());
            result = DosFindNext();
        }
        if (!names.empty()) EXPECT_EQ(result.Ax, DosNoMoreFiles) << "the end of a search";
        return names;
    }

    uint16_t Create(const std::string& name) {
        DosResult result = DosCreate(name.c_str(), 0);
        if (result.Carry) return result.Ax;
        EXPECT_GE(result.Ax, 5) << "a file handle, past the standard devices";
        EXPECT_FALSE(DosClose(result.Ax).Carry);
        return 0;
    }
    uint16_t Delete(const std::string& name) {
        DosResult result = DosDelete(name.c_str());
        return result.Carry ? result.Ax : 0;
    }
};

using Names = std::vector<std::string>;

// ---- Searching.

TEST_F(DosModel, WildcardsMatchLikeDos) {
    disk.Add("D1R10.KBS").Add("KEYS.KBS").Add("A.KBS").Add("H008V016.MSS").Add("README").Add("NOTE.K").Add(
        "LONGNAME");
    struct Case {
        const char* Pattern;
        Names Expected;
    } cases[] = {
        {"*.KBS", {"D1R10.KBS", "KEYS.KBS", "A.KBS"}},
        {"*.kbs", {"D1R10.KBS", "KEYS.KBS", "A.KBS"}},
        {"d1r10.kbs", {"D1R10.KBS"}},
        {"D?R??.KBS", {"D1R10.KBS"}},
        {"?.KBS", {"A.KBS"}},                       // "?" also matches the padding
        {"????.KBS", {"KEYS.KBS", "A.KBS"}},
        {"K*S.KBS", {"KEYS.KBS"}},                  // "*" fills the name: the "S" after it is dropped
        {"*.K*", {"D1R10.KBS", "KEYS.KBS", "A.KBS", "NOTE.K"}},
        {"*.K", {"NOTE.K"}},
        {"*", {"README", "LONGNAME"}},              // no extension given: only names without one
        {"*.*", {"D1R10.KBS", "KEYS.KBS", "A.KBS", "H008V016.MSS", "README", "NOTE.K", "LONGNAME"}},
        {"LONGNAMEXX", {"LONGNAME"}},
        {"H008V016.MSSX", {"H008V016.MSS"}},        // an extension is cut to 3 characters
        {"H008V0167.MSS", {"H008V016.MSS"}},        // and a name to 8
        {"KEY.KBS", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Search(c.Pattern, 0x27), c.Expected) << c.Pattern;
}

TEST_F(DosModel, AttributeMaskDecidesWhatIsFound) {
    disk.Add("PLAIN.KBS")
        .Add("RO.KBS", AttrReadOnly | AttrArchive)
        .Add("HID.KBS", AttrHidden)
        .Add("SYS.KBS", AttrSystem)
        .AddDirectory("SUB.KBS")
        .SetVolumeLabel("LABEL.KBS");
    struct Case {
        uint16_t Mask;
        Names Expected;
    } cases[] = {
        {0x27, {"PLAIN.KBS", "RO.KBS", "HID.KBS", "SYS.KBS"}},
        {0x00, {"PLAIN.KBS", "RO.KBS"}},
        {0x21, {"PLAIN.KBS", "RO.KBS"}},
        {0x02, {"PLAIN.KBS", "RO.KBS", "HID.KBS"}},
        {0x10, {"PLAIN.KBS", "RO.KBS", "SUB.KBS"}},
        {0x08, {"LABEL.KBS"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Search("*.KBS", c.Mask), c.Expected) << "mask " << c.Mask;
}

TEST_F(DosModel, LongVolumeLabelShowsItsLastThreeAsAnExtension) {
    disk.SetVolumeLabel("TACTIMODISK").Add("TACTIMOD.ISK");
    EXPECT_EQ(Search("*.*", 0x08), Names{"TACTIMOD.ISK"});
    EXPECT_EQ(record[0x15], model::AttrVolumeLabel);
    EXPECT_EQ(Search("*.*", 0x27), Names{"TACTIMOD.ISK"});
    EXPECT_EQ(record[0x15], AttrArchive);
}

TEST_F(DosModel, SearchRecordHoldsTheEntryFound) {
    disk.Add("H008V016.MSS", AttrReadOnly | AttrArchive, 0x12345678);
    std::memset(record, 0xEE, sizeof record);
    ASSERT_FALSE(DosFindFirst("*.MSS", 0x27).Carry);
    const model::DiskEntry* entry = disk.Find("H008V016.MSS");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(record[0x15], AttrReadOnly | AttrArchive);
    EXPECT_EQ(record[0x16] | record[0x17] << 8, entry->Time);
    EXPECT_EQ(record[0x18] | record[0x19] << 8, entry->Date);
    EXPECT_EQ(uint32_t(record[0x1A] | record[0x1B] << 8 | record[0x1C] << 16 | uint32_t(record[0x1D]) << 24),
              0x12345678u);
    // Twelve characters, the longest name there is, and its zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 0x1E), 13), std::string("H008V016.MSS\0", 13));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 1), 11), "????????MSS");
    EXPECT_EQ(record[0x0C], 0x27);
    EXPECT_EQ(machine.Log.back(), "int21 4E CX=0027 *.MSS");
}

TEST_F(DosModel, SearchGoesIntoTheDefaultTransferAreaWhenNoneWasSet) {
    disk.Add("A.KBS");
    machine.Dos.DiskTransferArea = nullptr;
    ASSERT_FALSE(DosFindFirst("*.KBS", 0x27).Carry);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&machine.At(0x1000, 0x80 + 0x1E))), "A.KBS");
}

// The program names only plain files in the current directory; a drive or a
// path in a name reaches nothing.
TEST_F(DosModel, FindFirstErrorsAndNamesWithAPath) {
    disk.Add("TOP.KBS");
    struct Case {
        const char* Pattern;
        uint16_t Code;
    } cases[] = {
        {"*.MSS", DosNoMoreFiles},
        {"", DosFileNotFound},
        {"C:*.KBS", DosNoMoreFiles},
        {"..\\*.KBS", DosNoMoreFiles},
    };
    for (const Case& c : cases) {
        uint16_t code = 0xFFFF;
        EXPECT_EQ(Search(c.Pattern, 0x27, &code), Names{}) << c.Pattern;
        EXPECT_EQ(code, c.Code) << c.Pattern;
    }
    EXPECT_EQ(Delete("C:TOP.KBS"), DosFileNotFound);
    EXPECT_TRUE(disk.Has("TOP.KBS"));
}

TEST_F(DosModel, FindNextWithoutASearchOrAfterTheEndFindsNothing) {
    EXPECT_EQ(DosFindNext().Ax, DosNoMoreFiles);
    disk.Add("A.KBS");
    ASSERT_FALSE(DosFindFirst("*.KBS", 0x27).Carry);
    DosResult end = DosFindNext();
    EXPECT_TRUE(end.Carry);
    EXPECT_EQ(end.Ax, DosNoMoreFiles);
    EXPECT_TRUE(DosFindNext().Carry);
    // A failed find first ends the search before it too.
    disk.Add("B.KBS");
    ASSERT_FALSE(DosFindFirst("*.KBS", 0x27).Carry);
    EXPECT_TRUE(DosFindFirst("*.MSS", 0x27).Carry);
    EXPECT_TRUE(DosFindNext().Carry);
}

TEST_F(DosModel, InjectedSearchFaultAnswersItsCodeOnce) {
    disk.Add("A.KBS");
    machine.Fail({1, DosPathNotFound, 0x4E});
    uint16_t code = 0;
    EXPECT_EQ(Search("*.KBS", 0x27, &code), Names{});
    EXPECT_EQ(code, DosPathNotFound);
    EXPECT_EQ(Search("*.KBS", 0x27), Names{"A.KBS"});
}

// ---- Delete, create, close.

TEST_F(DosModel, DeleteRefusesWhatDosRefuses) {
    struct Case {
        const char* Name;
        uint8_t Attributes;   // of the file on the disk
        const char* Deleting;
        uint16_t Code;
    } cases[] = {
        {"D1R10.KBS", AttrArchive, "D1R10.KBS", 0},
        {"D1R10.KBS", AttrArchive, "d1r10.kbs", 0},
        {"D1R10.KBS", AttrHidden, "D1R10.KBS", DosFileNotFound},
        {"D1R10.KBS", AttrSystem | AttrArchive, "D1R10.KBS", DosFileNotFound},
        {"D1R10.KBS", AttrHidden | AttrReadOnly, "D1R10.KBS", DosFileNotFound},
        {"D1R10.KBS", AttrReadOnly, "D1R10.KBS", DosAccessDenied},
        {"D1R10.KBS", AttrArchive, "D1R11.KBS", DosFileNotFound},
        {"D1R10.KBS", AttrArchive, "*.KBS", DosFileNotFound},
    };
    for (const Case& c : cases) {
        model::MemoryDisk fresh;
        fresh.Add(c.Name, c.Attributes);
        machine.Dos.CurrentDisk = &fresh;
        EXPECT_EQ(Delete(c.Deleting), c.Code) << c.Deleting << " attributes " << int(c.Attributes);
        EXPECT_EQ(fresh.Has(c.Name), c.Code != 0) << c.Deleting;
    }
    machine.Dos.CurrentDisk = &disk;
    disk.AddDirectory("SUB.KBS");
    EXPECT_EQ(Delete("SUB.KBS"), DosAccessDenied);
    EXPECT_TRUE(disk.Has("SUB.KBS"));
}

TEST_F(DosModel, CreateMakesAnEmptyArchiveFileAndReplacesAWritableOne) {
    disk.Add("OLD.KBS", AttrArchive, 500);
    EXPECT_EQ(Create("new.kbs"), 0);
    EXPECT_EQ(Create("OLD.KBS"), 0);
    EXPECT_EQ(disk.Names(), (Names{"OLD.KBS", "NEW.KBS"}));
    ASSERT_TRUE(disk.Has("OLD.KBS") && disk.Has("NEW.KBS"));
    EXPECT_EQ(disk.Find("OLD.KBS")->Size, 0u);
    EXPECT_EQ(disk.Find("NEW.KBS")->Attributes, AttrArchive);
    EXPECT_EQ(disk.OpenFiles(), 0u);
    EXPECT_EQ(machine.Log[machine.Log.size() - 2], "int21 3C OLD.KBS");
    EXPECT_EQ(machine.Log.back(), "int21 3E");
}

TEST_F(DosModel, CreateRefusals) {
    struct Case {
        const char* Existing;
        uint8_t Attributes;
        const char* Creating;
        uint16_t Code;
    } cases[] = {
        {"D1R10.KBS", AttrReadOnly, "D1R10.KBS", DosAccessDenied},
        {"D1R10.KBS", AttrHidden, "D1R10.KBS", DosAccessDenied},
        {"D1R10.KBS", AttrSystem, "D1R10.KBS", DosAccessDenied},
        {"D1R10.KBS", AttrDirectory, "D1R10.KBS", DosAccessDenied},
        {"X", AttrArchive, "D?R10.KBS", DosPathNotFound},
        {"X", AttrArchive, "A|B.KBS", DosPathNotFound},
        {"X", AttrArchive, "NONE\\D1R10.KBS", DosPathNotFound},
        {"X", AttrArchive, "", DosPathNotFound},
    };
    for (const Case& c : cases) {
        model::MemoryDisk fresh;
        if (c.Attributes & AttrDirectory)
            fresh.AddDirectory(c.Existing);
        else
            fresh.Add(c.Existing, c.Attributes, 7);
        machine.Dos.CurrentDisk = &fresh;
        EXPECT_EQ(Create(c.Creating), c.Code) << c.Creating;
        EXPECT_EQ(fresh.Names(), Names{c.Existing}) << c.Creating;
        ASSERT_TRUE(fresh.Has(c.Existing)) << c.Creating;
        EXPECT_EQ(fresh.Find(c.Existing)->Size, (c.Attributes & AttrDirectory) ? 0u : 7u);
    }
    machine.Dos.CurrentDisk = &disk;
}

TEST_F(DosModel, FullDirectoryRefusesOnlyNewNames) {
    disk.Add("A.KBS").Add("B.MSS");
    disk.DirectoryLimit = 2;
    EXPECT_EQ(Create("C.KBS"), DosAccessDenied);
    EXPECT_EQ(Create("A.KBS"), 0);
    EXPECT_EQ(Delete("A.KBS"), 0);
    EXPECT_EQ(Create("C.KBS"), 0);
    EXPECT_EQ(disk.Names(), (Names{"C.KBS", "B.MSS"}));   // the freed slot, first in the directory
}

TEST_F(DosModel, HandlesRunOutAndCloseChecksThem) {
    std::vector<uint16_t> handles;
    for (;;) {
        DosResult result = DosCreate(("F" + std::to_string(handles.size()) + ".TMP").c_str(), 0);
        if (result.Carry) {
            EXPECT_EQ(result.Ax, model::DosErrorTooManyOpenFiles);
            break;
        }
        handles.push_back(result.Ax);
        ASSERT_LT(handles.size(), 100u);
    }
    EXPECT_EQ(handles.front(), 5);
    EXPECT_EQ(handles.size(), 15u);   // handles 5 to 19 of the program's table
    EXPECT_FALSE(DosClose(handles[3]).Carry);
    EXPECT_EQ(DosCreate("AGAIN.TMP", 0).Ax, handles[3]);   // the lowest free handle again
    EXPECT_EQ(DosClose(handles[0]).Ax, 0);
    DosResult twice = DosClose(handles[0]);
    EXPECT_TRUE(twice.Carry);
    EXPECT_EQ(twice.Ax, model::DosErrorInvalidHandle);
    EXPECT_FALSE(DosClose(1).Carry);   // a standard device
}

TEST_F(DosModel, InjectedFaultsCountDownTheCallsTheyMatch) {
    disk.Add("A.KBS").Add("B.KBS");
    machine.Fail({1, 67 /* any code the test likes */, 0x3C, "d1r10.kbs"});
    machine.Fail({2, DosAccessDenied, 0x41});
    EXPECT_EQ(Create("OTHER.KBS"), 0);
    EXPECT_EQ(Create("D1R10.KBS"), 67);
    EXPECT_FALSE(disk.Has("D1R10.KBS"));
    EXPECT_EQ(Create("D1R10.KBS"), 0);
    EXPECT_EQ(Delete("A.KBS"), 0);                  // the first delete: counted down
    EXPECT_EQ(Delete("B.KBS"), DosAccessDenied);    // the second: fails
    EXPECT_EQ(Delete("B.KBS"), 0);                  // spent
    EXPECT_TRUE(machine.Dos.Faults.empty());

    // Any call that can fail counts, whatever its function; a persistent
    // fault goes on failing.
    disk.Add("C.MSS");
    machine.Fail({3, DosPathNotFound, 0, "", true});
    uint16_t code = 0;
    EXPECT_EQ(Search("*.MSS", 0x27, &code), Names{"C.MSS"}) << "find first and find next go through";
    EXPECT_EQ(Search("*.MSS", 0x27, &code), Names{});
    EXPECT_EQ(code, DosPathNotFound);
    EXPECT_EQ(Delete("C.MSS"), DosPathNotFound);
    EXPECT_EQ(DosWrite(1, "x", 1).Ax, DosPathNotFound);
    EXPECT_TRUE(disk.Has("C.MSS"));
}

// ---- Vectors and critical errors.

TEST_F(DosModel, VectorsLiveInTheVectorTable) {
    uint16_t segment = 0, offset = 0;
    DosGetVector(0x24, segment, offset);
    EXPECT_EQ(segment, model::DosCriticalSegment);
    EXPECT_EQ(offset, model::DosCriticalOffset);
    DosSetVector(0x24, 0x1234, 0x5678);
    EXPECT_EQ(machine.Word(0, 0x90), 0x5678);
    EXPECT_EQ(machine.Word(0, 0x92), 0x1234);
    DosGetVector(0x24, segment, offset);
    EXPECT_EQ(segment, 0x1234);
    EXPECT_EQ(offset, 0x5678);
    EXPECT_EQ(machine.Log[machine.Log.size() - 2], "int21 25 24 1234:5678");
    EXPECT_EQ(machine.Log.back(), "int21 35 24");
}

TEST_F(DosModel, CriticalErrorReachesTheInstalledHandler) {
    disk.Add("A.KBS");
    struct Case {
        bool ProgramHandler;   // vector 24h at the program's entry, else DOS's own
        bool PromptShown;
        int Answer;
    } cases[] = {{true, false, 0}, {false, true, 3}};
    for (const Case& c : cases) {
        uint16_t segment, offset;
        CriticalErrorEntry(segment, offset);
        if (c.ProgramHandler)
            DosSetVector(0x24, segment, offset);
        else
            DosSetVector(0x24, model::DosCriticalSegment, model::DosCriticalOffset);
        machine.Dos.PromptShown = false;
        CriticalErrorFlag = 0;
        machine.Fail({});   // the next call that can fail: a critical error
        DosResult result = DosFindFirst("*.KBS", 0x27);
        EXPECT_TRUE(result.Carry);
        EXPECT_EQ(result.Ax, model::DosErrorFailOnCritical);
        EXPECT_EQ(machine.Log[machine.Log.size() - 2], "int21 4E CX=0027 *.KBS");
        EXPECT_EQ(machine.Log.back(), "int24 AH=3C DI=02");
        EXPECT_EQ(machine.Dos.PromptShown, c.PromptShown);
        EXPECT_EQ(CriticalErrorFlag, c.ProgramHandler ? 1 : 0);
        EXPECT_EQ(machine.Dos.CriticalAnswer, c.Answer);
        // The next call goes through.
        EXPECT_FALSE(DosFindFirst("*.KBS", 0x27).Carry);
    }
}

TEST_F(DosModel, CallsThatCannotFailAreNotCounted) {
    disk.Add("A.KBS");
    machine.Fail({});
    DosSetDiskTransferArea(record);
    uint16_t segment, offset;
    DosGetVector(0x24, segment, offset);
    EXPECT_TRUE(DosDelete("A.KBS").Carry);
    EXPECT_TRUE(disk.Has("A.KBS")) << "the failed delete did nothing";
    EXPECT_TRUE(machine.Dos.PromptShown);
    EXPECT_EQ(std::count_if(machine.Log.begin(), machine.Log.end(),
                            [](const std::string& line) { return line.rfind("int24", 0) == 0; }),
              1);
}

// ---- The host directory.

class HostDirectory : public DosModel, protected harness::HostDirectory {
protected:
    mode_t savedMask = 0;

    void SetUp() override {
        savedMask = umask(022);
        host.reset(new model::HostDisk(Served()));
        ASSERT_TRUE(host->Ok());
        DosModel::SetUp();
        machine.Dos.CurrentDisk = host.get();
    }
    void TearDown() override {
        DosModel::TearDown();
        host.reset();
        umask(savedMask);
    }

    std::unique_ptr<model::HostDisk> host;
};

TEST_F(HostDirectory, OnlyValidDosNamesAreVisibleInUpperCase) {
    Write("d1r10.kbs", "");
    Write("H008V016.MSS", "");
    Write("notes.text", "");
    Write("a.b.kbs", "");
    Write("toolongname.kbs", "");
    Write("with space.kbs", "");
    Write(std::string("D2\x01R.KBS"), "");
    Write(std::string("D3\x7FR.KBS"), "");
    Write("caf\xC3\xA9.kbs", "");
    Write("trail.", "");
    Write(".hidden", "");
    ASSERT_EQ(mkdir(In("sub").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(In("pipe.kbs").c_str(), 0644), 0);
    EXPECT_EQ(Search("*.*", 0x37), (Names{"D1R10.KBS", "H008V016.MSS", "SUB"}));
    EXPECT_EQ(Search("*.KBS", 0x27), Names{"D1R10.KBS"});
}

TEST_F(HostDirectory, EntriesCarryReadOnlySizeAndDirectoryAttributes) {
    Write("RW.KBS", "12345");
    Write("RO.KBS", "", 0444);
    ASSERT_EQ(mkdir(In("SUB.KBS").c_str(), 0755), 0);
    ASSERT_FALSE(DosFindFirst("RW.KBS", 0x27).Carry);
    EXPECT_EQ(record[0x15], AttrArchive);
    EXPECT_EQ(record[0x1A], 5);
    EXPECT_NE(record[0x18] | record[0x19] << 8, 0) << "a date";
    ASSERT_FALSE(DosFindFirst("RO.KBS", 0x27).Carry);
    EXPECT_EQ(record[0x15], AttrReadOnly | AttrArchive);
    ASSERT_FALSE(DosFindFirst("SUB.KBS", 0x10).Carry);
    EXPECT_EQ(record[0x15], AttrDirectory);
    EXPECT_EQ(Search("*.KBS", 0x27), (Names{"RO.KBS", "RW.KBS"}));
}

TEST_F(HostDirectory, DeleteAndCreateMapToTheRealHostName) {
    Write("d1r10.kbs", "old");
    Write("h008v016.mss", "old");
    EXPECT_EQ(Delete("D1R10.KBS"), 0);
    EXPECT_EQ(Create("H008V016.MSS"), 0);
    EXPECT_EQ(Create("D3R30.KBS"), 0);
    EXPECT_EQ(HostNames(), (Names{"D3R30.KBS", "h008v016.mss"}));
    EXPECT_EQ(Read(In("h008v016.mss")), "");
    struct stat info;
    ASSERT_EQ(stat(In("D3R30.KBS").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "0666 less the umask";
    EXPECT_EQ(info.st_size, 0);
}

TEST_F(HostDirectory, TwoHostNamesDifferingOnlyInCaseAreBothSeen) {
    Write("d1r10.kbs", "lower");
    Write("D1R10.KBS", "upper");
    EXPECT_EQ(Search("*.KBS", 0x27), (Names{"D1R10.KBS", "D1R10.KBS"}));
    EXPECT_EQ(Delete("D1R10.KBS"), 0);
    EXPECT_EQ(Search("*.KBS", 0x27), Names{"D1R10.KBS"});
    // The second delete of a kind carries out the first, held until now.
    EXPECT_EQ(Delete("D1R10.KBS"), 0);
    EXPECT_EQ(Search("*.KBS", 0x27), Names{});
    EXPECT_EQ(HostNames(), Names{"d1r10.kbs"}) << "the name as DOS gives it goes first";
    host.reset();
    EXPECT_EQ(HostNames(), Names{});
}

// A control file's delete is held until the next create of its kind, which
// renames the file: the same inode under the new name, emptied. Until then
// the file is gone for DOS and still there for the host; other kinds and
// other files are deleted at once.
TEST_F(HostDirectory, AControlFilesDeleteIsHeldUntilItsSuccessorIsCreated) {
    Write("d1r10.kbs", "left by hand");
    Write("H008V016.MSS", "");
    Write("NOTES.TXT", "");
    struct stat old;
    ASSERT_EQ(stat(In("d1r10.kbs").c_str(), &old), 0);
    EXPECT_EQ(Delete("D1R10.KBS"), 0);
    EXPECT_EQ(Delete("D1R10.KBS"), DosFileNotFound) << "gone for DOS";
    EXPECT_EQ(Search("*.KBS", 0x27), Names{});
    EXPECT_EQ(Delete("NOTES.TXT"), 0);
    EXPECT_EQ(HostNames(), (Names{"H008V016.MSS", "d1r10.kbs"})) << "only the control file's delete is held";
    EXPECT_EQ(Create("H001V001.MSS"), 0) << "another kind";
    EXPECT_EQ(HostNames(), (Names{"H001V001.MSS", "H008V016.MSS", "d1r10.kbs"}));
    EXPECT_EQ(Create("D2R20.KBS"), 0);
    EXPECT_EQ(HostNames(), (Names{"D2R20.KBS", "H001V001.MSS", "H008V016.MSS"}));
    struct stat now;
    ASSERT_EQ(stat(In("D2R20.KBS").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, old.st_ino) << "renamed, not made anew";
    EXPECT_EQ(now.st_size, 0);
    EXPECT_EQ(Search("*.KBS", 0x27), Names{"D2R20.KBS"});

    // The same name again, and a file with a second name elsewhere, whose
    // data is not the directory's alone: renamed, never emptied.
    ASSERT_EQ(link(In("H001V001.MSS").c_str(), (root + "/elsewhere").c_str()), 0);
    std::ofstream(root + "/elsewhere") << "shared";
    EXPECT_EQ(Delete("H001V001.MSS"), 0);
    EXPECT_EQ(Create("H001V001.MSS"), 0);
    EXPECT_EQ(Delete("H001V001.MSS"), 0);
    EXPECT_EQ(Create("H002V002.MSS"), 0);
    EXPECT_EQ(Read(root + "/elsewhere"), "shared");
    EXPECT_EQ(Read(In("H002V002.MSS")), "shared");

    // A delete with no create after it takes place when the disk ends.
    EXPECT_EQ(Delete("D2R20.KBS"), 0);
    EXPECT_TRUE(Exists("D2R20.KBS"));
    host.reset();
    EXPECT_EQ(HostNames(), (Names{"H002V002.MSS", "H008V016.MSS"}));
}

// A held delete removes only the file it was given: another program's file
// that took the name meanwhile stays, when the disk goes and when a create
// of the kind comes (which then makes its file anew).
TEST_F(HostDirectory, AHeldDeleteLeavesAFileThatTookItsName) {
    Write("D1R10.KBS", "");
    Write("H008V016.MSS", "");
    EXPECT_EQ(Delete("D1R10.KBS"), 0);
    EXPECT_EQ(Delete("H008V016.MSS"), 0);
    for (const char* name : {"D1R10.KBS", "H008V016.MSS"}) {
        ASSERT_EQ(unlink(In(name).c_str()), 0);
        Write(name, "theirs");
    }
    EXPECT_EQ(Create("D1R11.KBS"), 0);
    EXPECT_EQ(Read(In("D1R10.KBS")), "theirs");
    host.reset();
    EXPECT_EQ(Read(In("H008V016.MSS")), "theirs");
    EXPECT_EQ(HostNames(), (Names{"D1R10.KBS", "D1R11.KBS", "H008V016.MSS"}));
}

// In a sticky directory (as /tmp) only the owner of a file or of the
// directory may delete it: a held delete answers so too, as the unlink
// would. Another user's file needs root to make; the delete runs as nobody.
TEST_F(HostDirectory, AStickyDirectoryKeepsAnotherUsersFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the file and the directory to another user";
    Write("D1R10.KBS", "");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(Served().c_str(), 01777), 0);
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(99);
        model::HostDisk disk(Served());
        _exit(disk.Delete("D1R10.KBS"));   // held or refused; the disk is never destroyed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), DosAccessDenied);
    EXPECT_TRUE(Exists("D1R10.KBS"));
    chmod(Served().c_str(), 0755);
}

// A create that fails leaves the held file where it is, under its old name;
// the create of that name then keeps it. What the host said is kept.
TEST_F(HostDirectory, AFailedCreateLeavesTheHeldFile) {
    Write("D2R20.KBS", "");
    ASSERT_EQ(mkdir(In("D2R21.KBS").c_str(), 0755), 0);
    struct stat old;
    ASSERT_EQ(stat(In("D2R20.KBS").c_str(), &old), 0);
    EXPECT_EQ(Delete("D2R20.KBS"), 0);
    EXPECT_EQ(Create("D2R21.KBS"), DosAccessDenied);
    EXPECT_EQ(host->Reason(), "D2R21.KBS is a directory");
    EXPECT_EQ(Create("D2R20.KBS"), 0);
    host.reset();
    struct stat now;
    ASSERT_EQ(stat(In("D2R20.KBS").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, old.st_ino);
    EXPECT_EQ(HostNames(), (Names{"D2R20.KBS", "D2R21.KBS"}));
}

TEST_F(HostDirectory, ReadOnlyFilesAreRefused) {
    Write("D1R10.KBS", "keep", 0444);
    EXPECT_EQ(Delete("D1R10.KBS"), DosAccessDenied);
    EXPECT_EQ(host->Reason(), "D1R10.KBS is read-only");
    EXPECT_EQ(Create("D1R10.KBS"), DosAccessDenied);
    EXPECT_EQ(Read(In("D1R10.KBS")), "keep");
}

// A link is an entry of its own: a create of its name is refused, a delete
// removes the link (a control file's, held, is renamed by the create after
// it), and nothing is ever opened or written through it.
TEST_F(HostDirectory, SymbolicLinksAreNeverFollowed) {
    std::ofstream(root + "/target") << "outside";
    ASSERT_EQ(symlink((root + "/target").c_str(), In("D1R10.KBS").c_str()), 0);
    ASSERT_EQ(symlink((root + "/nothing").c_str(), In("DANGLING.MSS").c_str()), 0);
    ASSERT_EQ(symlink((root + "/target").c_str(), In("LINK.TXT").c_str()), 0);
    auto linkTo = [&](const std::string& name) {
        char target[256] = {};
        ssize_t length = readlink(In(name).c_str(), target, sizeof target - 1);
        return length < 0 ? std::string("not a link") : std::string(target, size_t(length));
    };

    ASSERT_FALSE(DosFindFirst("D1R10.KBS", 0x27).Carry);
    EXPECT_EQ(record[0x15], AttrArchive);
    EXPECT_EQ(record[0x1A], 0) << "the link's own size";
    EXPECT_EQ(Create("D1R10.KBS"), DosAccessDenied);
    EXPECT_EQ(host->Reason(), "D1R10.KBS is a symbolic link");
    EXPECT_EQ(Create("DANGLING.MSS"), DosAccessDenied);
    EXPECT_EQ(Delete("D1R10.KBS"), 0);
    EXPECT_EQ(Create("D2R20.KBS"), 0);
    EXPECT_EQ(linkTo("D2R20.KBS"), root + "/target") << "the link itself renamed";
    EXPECT_EQ(Delete("DANGLING.MSS"), 0);
    EXPECT_EQ(Create("DANGLING.MSS"), 0) << "the held link keeps its name";
    EXPECT_EQ(linkTo("DANGLING.MSS"), root + "/nothing");
    EXPECT_EQ(Delete("LINK.TXT"), 0);
    EXPECT_FALSE(Exists("LINK.TXT"));
    EXPECT_EQ(Delete("D2R20.KBS"), 0);
    host.reset();
    EXPECT_EQ(HostNames(), Names{"DANGLING.MSS"});
    EXPECT_FALSE(access((root + "/nothing").c_str(), F_OK) == 0) << "the dangling link made nothing";
    EXPECT_EQ(Read(root + "/target"), "outside");
}

TEST_F(HostDirectory, TheDiskNeverLeavesItsDirectory) {
    std::ofstream(root + "/OUTSIDE.KBS") << "";
    Write("INSIDE.KBS", "");
    uint16_t code = 0;
    EXPECT_EQ(Search("..\\*.KBS", 0x27, &code), Names{});
    EXPECT_EQ(code, DosNoMoreFiles);
    EXPECT_EQ(Delete("..\\OUTSIDE.KBS"), DosFileNotFound);
    EXPECT_EQ(Create("..\\OUTSIDE.KBS"), DosPathNotFound);
    EXPECT_EQ(Search("*.KBS", 0x27), Names{"INSIDE.KBS"});
    EXPECT_TRUE(access((root + "/OUTSIDE.KBS").c_str(), F_OK) == 0);
}

// ---- The names kept between searches.

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

class KeptNames : public HostDirectory {
protected:
    struct stat Directory(const std::string& path = "") const {
        struct stat info = {};
        EXPECT_EQ(stat((path.empty() ? Served() : path).c_str(), &info), 0);
        return info;
    }
    // Whether this machine stamps the directory's changes finely enough for
    // its names to be kept.
    static bool Keepable(const std::string& path) {
        int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        bool keepable = model::HostDisk::StampsFromThisClock(directory);
        close(directory);
        return keepable;
    }
    // Until the coarse clock has passed the directory's last change: a read
    // from now on finds it still.
    void UntilStill(const std::string& path) const {
        struct stat info = Directory(path);
        for (;;) {
            timespec now = model::HostDisk::CoarseRealTime();
            if (Before(info.st_mtim, now) && Before(info.st_ctim, now)) return;
            usleep(500);
        }
    }
    // What a search for *.KBS finds: each name, "r" when read-only, "d" for a
    // directory, and the size.
    Names Found() {
        Names found;
        DosResult result = DosFindFirst("*.KBS", 0x37);
        while (!result.Carry) {
            std::string line = FoundName() + " ";
            if (record[0x15] & AttrReadOnly) line += "r";
            if (record[0x15] & AttrDirectory) line += "d";
            found.push_back(line + " " + std::to_string(record[0x1A] | record[0x1B] << 8));
            result = DosFindNext();
        }
        return found;
    }
    // Changes made beside the disk in `served` (and in `aside`, on the same
    // file system) each show in the next search.
    void ChangesShowInTheNextSearch(const std::string& served, const std::string& aside);
};

// A change made beside the disk between two searches shows in the second:
// where the disk keeps the names, because the directory's times moved; where
// it may not, because it reads again. Attributes are asked for every time.
void KeptNames::ChangesShowInTheNextSearch(const std::string& served, const std::string& asideDirectory) {
    ASSERT_EQ(mkdir(asideDirectory.c_str(), 0755), 0);
    auto in = [&](const char* name) { return served + "/" + name; };
    auto aside = [&](const char* name) { return asideDirectory + "/" + name; };
    const struct {
        const char* what;
        std::function<int()> change;
        Names found;
    } steps[] = {
        {"create", [&] { return close(creat(in("a.kbs").c_str(), 0644)); }, {"A.KBS  0"}},
        {"rename within", [&] { return rename(in("a.kbs").c_str(), in("B.KBS").c_str()); }, {"B.KBS  0"}},
        {"mkdir", [&] { return mkdir(in("c.kbs").c_str(), 0755); }, {"B.KBS  0", "C.KBS d 0"}},
        {"rmdir", [&] { return rmdir(in("c.kbs").c_str()); }, {"B.KBS  0"}},
        {"chmod of a match", [&] { return chmod(in("B.KBS").c_str(), 0444); }, {"B.KBS r 0"}},
        {"chmod back", [&] { return chmod(in("B.KBS").c_str(), 0644); }, {"B.KBS  0"}},
        {"write to a match", [&] { return truncate(in("B.KBS").c_str(), 7); }, {"B.KBS  7"}},
        {"rename out", [&] { return rename(in("B.KBS").c_str(), aside("B.KBS").c_str()); }, {}},
        {"rename in", [&] { return rename(aside("B.KBS").c_str(), in("d.kbs").c_str()); }, {"D.KBS  7"}},
        {"link in", [&] { return link(in("d.kbs").c_str(), in("e.kbs").c_str()); }, {"D.KBS  7", "E.KBS  7"}},
        {"delete", [&] { return unlink(in("d.kbs").c_str()) | unlink(in("e.kbs").c_str()); }, {}},
        // A file added, then the modification time put back as tar and
        // rsync put it back: only the change time tells.
        {"create, modification time set back",
         [&] {
             struct stat before = Directory(served);
             int made = close(creat(in("f.kbs").c_str(), 0644));
             timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
             return made | utimensat(AT_FDCWD, served.c_str(), times, 0);
         },
         {"F.KBS  0"}},
        {"delete, modification time set back",
         [&] {
             struct stat before = Directory(served);
             timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
             return unlink(in("f.kbs").c_str()) | utimensat(AT_FDCWD, served.c_str(), times, 0);
         },
         {}},
    };
    model::HostDisk trusting(served);
    model::HostDisk refusing(served, [](int) { return false; });
    bool keepable = Keepable(served);
    for (model::HostDisk* disk : {&trusting, &refusing}) {
        bool keeps = disk == &trusting && keepable;
        SCOPED_TRACE(keeps ? "names kept" : "read afresh");
        machine.Dos.CurrentDisk = disk;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            UntilStill(served);
            Found();
            EXPECT_EQ(disk->KeepsNames(), keeps);
            ASSERT_EQ(step.change(), 0);
            EXPECT_EQ(Found(), step.found);
        }
        // The disk's own delete and create, each followed by a change beside it.
        UntilStill(served);
        EXPECT_EQ(Create("F.KBS"), 0);
        EXPECT_EQ(Found(), Names{"F.KBS  0"});
        ASSERT_EQ(unlink(in("F.KBS").c_str()), 0);
        EXPECT_EQ(Found(), Names{});
        ASSERT_EQ(close(creat(in("g.kbs").c_str(), 0644)), 0);
        UntilStill(served);
        EXPECT_EQ(Found(), Names{"G.KBS  0"});
        EXPECT_EQ(Delete("G.KBS"), 0);
        EXPECT_EQ(Found(), Names{});
        UntilStill(served);
        EXPECT_EQ(Create("H.KBS"), 0);   // the held G.KBS renamed
        EXPECT_EQ(Found(), Names{"H.KBS  0"});
        ASSERT_EQ(unlink(in("H.KBS").c_str()), 0);
        EXPECT_EQ(Found(), Names{});
    }
    machine.Dos.CurrentDisk = host.get();
}

// Where the temporary directory is not stamped to the nanosecond, the disk
// reads it afresh for every search (the tmpfs below covers keeping there).
TEST_F(KeptNames, ChangesMadeBesideTheDiskShowInTheNextSearch) {
    ChangesShowInTheNextSearch(Served(), root + "/aside");
}

// The same on a file system that always stamps nanoseconds: a tmpfs of the
// test's own, mounted in a mount namespace of its own (so nothing outside
// the test sees it, and it goes when the test ends, however it ends).
TEST_F(KeptNames, ChangesMadeBesideTheDiskShowInTheNextSearchOnATmpfs) {
    ASSERT_EQ(mkdir((root + "/fs").c_str(), 0755), 0);
    harness::PrivateTmpfs tmpfs(root + "/fs");
    if (!tmpfs.Ok())
        GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace of the test's own (" << tmpfs.Error()
                     << "): that needs root, or CAP_SYS_ADMIN";
    ASSERT_EQ(mkdir((tmpfs.Path() + "/dir").c_str(), 0755), 0);
    ASSERT_TRUE(Keepable(tmpfs.Path() + "/dir")) << "a tmpfs stamps every change to the nanosecond";
    ChangesShowInTheNextSearch(tmpfs.Path() + "/dir", tmpfs.Path() + "/aside");
}

// The names are kept only when the directory's times were both earlier than
// the clock taken before the read: a change at that same moment could be
// stamped with the time seen.
TEST_F(KeptNames, OnlyARereadOfAStillDirectoryIsKept) {
    const long Second = 1000000000, Untouched = LONG_MIN;
    auto plus = [](timespec t, long nanoseconds) {
        t.tv_sec += nanoseconds / Second;
        t.tv_nsec += nanoseconds % Second;
        if (t.tv_nsec < 0) {
            t.tv_nsec += Second;
            --t.tv_sec;
        }
        t.tv_sec += t.tv_nsec / Second;
        t.tv_nsec %= Second;
        return t;
    };
    const struct {
        const char* what;
        long modifiedAfterChange;   // the directory's modification time set to its change time plus this
        bool trusted;
        bool clockAtModification;   // the clock reads the modification time, else the later of the two
        long clockAfter;            // and this much more
        bool kept;
    } cases[] = {
        {"both times before the clock", Untouched, true, false, 1, true},
        {"the clock at the change time", Untouched, true, false, 0, false},
        {"the modification time ahead of the clock", Second, true, false, -1, false},
        {"the clock at the modification time", Second, true, true, 0, false},
        {"the clock past the modification time", Second, true, true, 1, true},
        // Set back (touch -d, tar, rsync): the change time, which nobody can
        // set, is then the later one.
        {"the modification time set behind the change time, the clock between", -Second, true, true, 1, false},
        {"the modification time set behind the change time, the clock past both", -Second, true, false, 1, true},
        {"a file system whose stamps are not trusted", Untouched, false, false, Second, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("a.kbs", "");
        if (c.modifiedAfterChange != Untouched) {
            timespec times[2] = {{0, UTIME_OMIT}, plus(Directory().st_ctim, c.modifiedAfterChange)};
            ASSERT_EQ(utimensat(AT_FDCWD, Served().c_str(), times, 0), 0);
        }
        struct stat info = Directory();
        timespec clock = c.clockAtModification                      ? info.st_mtim
                         : Before(info.st_ctim, info.st_mtim)       ? info.st_mtim
                                                                    : info.st_ctim;
        clock = plus(clock, c.clockAfter);
        bool trusted = c.trusted;
        model::HostDisk disk(Served(), [trusted](int) { return trusted; }, [clock] { return clock; });
        for (int search = 0; search < 2; ++search) {
            std::vector<model::DiskEntry> entries;
            ASSERT_EQ(disk.Search("????????KBS", entries), 0);
            EXPECT_EQ(disk.KeepsNames(), c.kept) << (search == 0 ? "the first read" : "the next search");
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].Name, "A.KBS");
        }
        ASSERT_EQ(unlink(In("a.kbs").c_str()), 0);
    }
}

TEST(HostDiskStamps, OnlyLocalFileSystemsAreTrustedToStampEveryChange) {
    const struct {
        int64_t type;
        bool trusted;
        const char* name;
    } cases[] = {
        {0xEF53, true, "ext2/3/4"},      {0x58465342, true, "xfs"},    {0x9123683E, true, "btrfs"},
        {0x01021994, true, "tmpfs"},     {0x6969, false, "nfs"},       {0xFF534D42, false, "cifs"},
        {0xFE534D42, false, "smb2"},     {0x65735546, false, "fuse"},  {0x794C7630, false, "overlay"},
        {0x01021997, false, "9p"},       {0x9FA0, false, "proc"},      {0, false, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(model::HostDisk::LocalStamps(c.type), c.trusted) << c.name;
}

}  // namespace
