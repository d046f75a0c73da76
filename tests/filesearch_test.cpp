// FileCount and ReadFileNames on the memory disk, called directly: what they
// count, how they fill name slots, and their guard around INT 24h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/model/disk.h"
#include "platform/model/machine.h"
#include "tests/harness/scenario.h"
#include "toolkit/filesearch.h"

namespace {

using model::AttrHidden;
using model::AttrReadOnly;
using model::AttrSystem;

class FileSearch : public ::testing::Test {
protected:
    harness::Scenario scenario;   // makes its machine current with the program's state zeroed
    model::MemoryDisk& disk = scenario.Disk;
    model::Machine& machine = scenario.Machine;

    static CountedString View(std::string& text) { return CountedString{uint16_t(text.size()), &text[0]}; }
    int16_t Count(std::string pattern) { return FileCount(View(pattern)); }

    bool Logged(const std::string& prefix) const {
        return std::any_of(machine.Log.begin(), machine.Log.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
    // The INT 24h vector as segment:offset.
    std::pair<uint16_t, uint16_t> CriticalVector() const {
        return {machine.Word(0, 0x92), machine.Word(0, 0x90)};
    }
};

TEST_F(FileSearch, OneMatchFillsTheSlotAndPadsItWithBlanks) {
    disk.Add("D1R10.KBS").Add("H008V016.MSS");
    EXPECT_EQ(Count("*.KBS"), 1);
    std::string pattern = "*.KBS", slot(12, ' ');
    CountedString strings[] = {View(slot)};
    ReadFileNames(View(pattern), strings, 1);
    EXPECT_EQ(slot, "D1R10.KBS   ");
    EXPECT_EQ(strings[0].Length, 12);
}

TEST_F(FileSearch, CountsHiddenSystemAndReadOnlyFilesButNoDirectoryOrLabel) {
    disk.Add("PLAIN.KBS")
        .Add("RO.KBS", AttrReadOnly)
        .Add("HID.KBS", AttrHidden)
        .Add("SYS.KBS", AttrSystem | AttrHidden)
        .AddDirectory("SUB.KBS")
        .SetVolumeLabel("LABEL.KBS");
    EXPECT_EQ(Count("*.KBS"), 4);
    EXPECT_TRUE(Logged("int21 4E CX=0027 *.KBS"));
    EXPECT_EQ(Count("*.MSS"), 0);
    EXPECT_EQ(Count("NONE\\*.KBS"), 0);   // path not found
}

TEST_F(FileSearch, PatternLengthLimit) {
    disk.Add("D1R10.KBS");
    // DOS drops what does not fit in an extension: the tail is not looked at.
    std::string longest = "D*.KBS" + std::string(58, 'X'), tooLong = longest + "X";
    ASSERT_EQ(longest.size(), 64u);
    ASSERT_EQ(tooLong.size(), 65u);

    EXPECT_EQ(Count(longest), 1);
    EXPECT_TRUE(Logged("int21 4E CX=0027 " + longest));
    machine.Log.clear();
    EXPECT_EQ(Count(tooLong), 0);
    EXPECT_FALSE(Logged("int21 4E"));
    EXPECT_EQ(Count(""), 0);
    EXPECT_FALSE(Logged("int21 4E"));

    std::string slot(12, '#');
    CountedString strings[] = {View(slot)};
    ReadFileNames(View(tooLong), strings, 1);
    EXPECT_EQ(slot, std::string(12, '#'));
    ReadFileNames(View(longest), strings, 1);
    EXPECT_EQ(slot, "D1R10.KBS   ");
}

TEST_F(FileSearch, SlotsShorterThan12AreLeftAloneLongerOnesKeepTheirTail) {
    disk.Add("A.KBS").Add("B.KBS");
    struct Case {
        std::vector<std::string> Slots;
        uint16_t SlotCount;   // how many of them ReadFileNames is given
        std::vector<std::string> Expected;
    } cases[] = {
        {{"xxxxxxxxxxx"}, 1, {"xxxxxxxxxxx"}},
        {{"xxxxxxxxxxxxxxx"}, 1, {"A.KBS       xxx"}},
        {{"............", "............"}, 2, {"A.KBS       ", "B.KBS       "}},
        // Stops before the short slot; the first one keeps its name.
        {{"............", "..........."}, 2, {"A.KBS       ", "..........."}},
        // One slot for two matches: nothing is written past it.
        {{"............", "untouched..."}, 1, {"A.KBS       ", "untouched..."}},
    };
    for (Case& c : cases) {
        std::vector<CountedString> strings;
        for (std::string& slot : c.Slots) strings.push_back(View(slot));
        std::string pattern = "*.KBS";
        ReadFileNames(View(pattern), strings.data(), c.SlotCount);
        EXPECT_EQ(c.Slots, c.Expected);
        for (size_t i = 0; i < strings.size(); ++i) EXPECT_EQ(strings[i].Length, c.Expected[i].size());
    }
}

TEST_F(FileSearch, NoMatchOrAFailingSearchLeavesTheSlot) {
    disk.Add("A.KBS");
    machine.Fail({1, DosPathNotFound, 0x4E});
    std::string slot(12, '#'), pattern = "*.KBS", other = "*.MSS";
    CountedString strings[] = {View(slot)};
    ReadFileNames(View(pattern), strings, 1);
    ReadFileNames(View(other), strings, 1);
    EXPECT_EQ(slot, std::string(12, '#'));
}

// Whether the directory answered is kept beside the neutral result: "no
// more files" and "file not found" from find first say that nothing
// matches; any other error, or a critical error, is a failure, and the next
// search starts clean.
TEST_F(FileSearch, HowTheLastSearchEndedIsKept) {
    disk.Add("A.KBS");
    const struct {
        model::DosFault Fault;
        int16_t Count;
        uint16_t Failure;
    } cases[] = {
        {{1, DosNoMoreFiles, 0x4E}, 0, 0},
        {{1, DosFileNotFound, 0x4E}, 0, 0},
        {{1, DosPathNotFound, 0x4E}, 0, DosPathNotFound},
        {{1, model::DosFault::CriticalError, 0x4E}, 0, SearchCriticalError},
        {{1, model::DosFault::CriticalError, 0x4F}, 0, SearchCriticalError},
        {{1, DosNoMoreFiles, 0x4F}, 1, 0},
        {{9, DosPathNotFound, 0x4E}, 1, 0},   // no fault reached
    };
    for (const auto& c : cases) {
        machine.Dos.Faults = {c.Fault};
        EXPECT_EQ(Count("*.KBS"), c.Count) << c.Fault.Error << " on " << int(c.Fault.Function);
        EXPECT_EQ(Search.Failure, c.Failure) << c.Fault.Error << " on " << int(c.Fault.Function);
        machine.Dos.Faults = {c.Fault};
        std::string slot(12, ' '), pattern = "*.KBS";
        CountedString strings[] = {View(slot)};
        ReadFileNames(View(pattern), strings, 1);
        EXPECT_EQ(Search.Failure, c.Failure) << "ReadFileNames: " << c.Fault.Error << " on " << int(c.Fault.Function);
    }
}

// A critical error during a search: the routine stops at once with its
// neutral result, DOS's prompt never shows, and vector 24h is what it was.
class CriticalDuringSearch : public FileSearch {
protected:
    void SetUp() override {
        disk.Add("A.KBS").Add("B.KBS").Add("C.KBS");
        // Someone else's handler, so that putting it back is seen.
        machine.SetWord(0, 0x90, 0x5678);
        machine.SetWord(0, 0x92, 0x1234);
    }
    // The search's INT 21h calls: 35h, 25h (the guard), 1Ah, 4Eh, then 4Fh
    // per match, and 25h to put the vector back. Of these only find first
    // (1) and the find nexts (2 on) can fail.
    void RaiseOn(uint32_t searchCall) { machine.Dos.Faults = {{searchCall}}; }
    void ExpectCleanEnd() {
        EXPECT_TRUE(Logged("int24"));
        EXPECT_FALSE(machine.Dos.PromptShown);
        EXPECT_EQ(machine.Dos.CriticalAnswer, 0) << "the program's handler answers ignore";
        EXPECT_EQ(CriticalErrorFlag, 0) << "seen and cleared by the search";
        EXPECT_EQ(CriticalVector(), std::make_pair(uint16_t(0x1234), uint16_t(0x5678)));
        EXPECT_EQ(machine.Log.back(), "int21 25 24 1234:5678");
    }
};

TEST_F(CriticalDuringSearch, CountGivesZero) {
    for (uint32_t call : {1u, 2u, 3u, 4u}) {   // find first, each find next, the last one
        machine.Log.clear();
        RaiseOn(call);
        EXPECT_EQ(Count("*.KBS"), 0) << "critical error on call " << call;
        ExpectCleanEnd();
    }
    machine.Dos.Faults.clear();
    EXPECT_EQ(Count("*.KBS"), 3);
}

TEST_F(CriticalDuringSearch, ReadFileNamesKeepsTheSlotsFilledSoFar) {
    std::string first(12, '.'), second(12, '.'), third(12, '.'), pattern = "*.KBS";
    CountedString strings[] = {View(first), View(second), View(third)};
    RaiseOn(3);   // the second find next
    ReadFileNames(View(pattern), strings, 3);
    EXPECT_EQ(first, "A.KBS       ");
    EXPECT_EQ(second, "B.KBS       ");
    EXPECT_EQ(third, std::string(12, '.'));
    ExpectCleanEnd();
}

TEST_F(CriticalDuringSearch, VectorIsBackAfterOrdinarySearchesToo) {
    std::string slot(12, ' '), pattern = "*.KBS";
    CountedString strings[] = {View(slot)};
    EXPECT_EQ(Count("*.KBS"), 3);
    EXPECT_EQ(CriticalVector(), std::make_pair(uint16_t(0x1234), uint16_t(0x5678)));
    ReadFileNames(View(pattern), strings, 1);
    EXPECT_EQ(CriticalVector(), std::make_pair(uint16_t(0x1234), uint16_t(0x5678)));
    // And while a search runs, it is the platform's entry.
    uint16_t segment, offset;
    CriticalErrorEntry(segment, offset);
    char line[32];
    std::snprintf(line, sizeof line, "int21 25 24 %04X:%04X", segment, offset);
    EXPECT_TRUE(Logged(line));
}

}  // namespace
