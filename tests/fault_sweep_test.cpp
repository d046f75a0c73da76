// Every DOS call a run makes, failed in turn: for each main path through the
// program (start-up with and without control files, each test screen, the
// exit), a clean run lists the INT 21h calls that can fail; then each is
// failed once with every error it can give and once with a critical error,
// and after every run what must always hold is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "platform/platform.h"
#include "tests/harness/scenario.h"

namespace {

using harness::EscKey;
using harness::KeyFor;
using harness::Scenario;
using Lines = std::vector<std::string>;

constexpr uint16_t CursorAtStart = 0x0D0E;
const std::string Closing = "New KB & Mouse sensitivity files created";

struct Path {
    const char* Name;
    Lines Files;                 // in the directory at start-up
    std::vector<uint16_t> Keys;  // what the user types
    bool Mouse = true;           // a mouse driver is installed
};

const Path Paths[] = {
    {"start-up without control files, exit", {}, {EscKey}},
    {"start-up with control files, exit", {"D3R30.KBS", "H010V020.MSS"}, {EscKey}},
    {"start-up without a mouse, exit", {"D3R30.KBS", "H010V020.MSS"}, {EscKey}, false},
    {"keyboard test screen", {"D3R30.KBS", "H010V020.MSS"}, {KeyFor('K'), KeyFor('R'), EscKey, EscKey}},
    {"keyboard test screen, no mouse file", {"D3R30.KBS"}, {KeyFor('K'), KeyFor('R'), EscKey, EscKey}},
    {"mouse test screen", {"D3R30.KBS", "H010V020.MSS"}, {KeyFor('M'), harness::UpKey, EscKey, EscKey}},
};

// One run of a path with the faults given.
struct FaultedRun {
    Scenario S;
    harness::RunResult Result;
    FaultedRun(const Path& path, const std::vector<model::DosFault>& faults) {
        if (path.Mouse) S.Machine.InstallMouseDriver(3);
        S.Machine.Dos.StdinIsConsole = false;   // the fatal report ends without waiting
        S.Machine.Video.CursorShape = CursorAtStart;
        for (const std::string& file : path.Files) S.Disk.Add(file);
        S.Machine.Dos.Faults = faults;
        for (uint16_t key : path.Keys) S.Press(key);
        Result = S.Run();
    }
};

// The functions of the calls that can fail, in the order the run made them.
std::vector<uint8_t> CallsThatCanFail(const model::Machine& machine) {
    std::vector<uint8_t> calls;
    for (const std::string& line : machine.Log) {
        unsigned function;
        if (std::sscanf(line.c_str(), "int21 %2x", &function) == 1 && !model::DosErrorsOf(uint8_t(function)).empty())
            calls.push_back(uint8_t(function));
    }
    return calls;
}

int CountOfKind(const Lines& names, const std::string& extension) {
    int count = 0;
    for (const std::string& name : names) count += name.size() > 4 && name.substr(name.size() - 4) == extension;
    return count;
}

// The first name of that kind, or "".
std::string OfKind(const Lines& names, const std::string& extension) {
    for (const std::string& name : names)
        if (CountOfKind({name}, extension) == 1) return name;
    return "";
}

bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// What must hold after any run, whatever failed. Empty when it all holds.
std::string Broken(const Path& path, uint8_t function, uint16_t error, FaultedRun& run) {
    const model::Machine& m = run.S.Machine;
    Lines console = harness::ConsoleLines(m);
    Lines files = run.S.Disk.Names();
    std::string last = console.empty() ? "" : console.back();
    bool critical = error == model::DosFault::CriticalError;
    if (!run.Result.Ended) return "the program did not end";
    // Only the directory searches install the program's own INT 24h entry;
    // a critical error in a delete, create, close or write meets DOS's own
    // handler, which is taken to be answered Fail.
    bool inSearch = function == 0x4E || function == 0x4F;
    if (m.Dos.PromptShown && !(critical && !inSearch)) return "DOS's critical-error prompt was shown";
    if (m.Word(0, 0x90) != model::DosCriticalOffset || m.Word(0, 0x92) != model::DosCriticalSegment)
        return "the INT 24h vector was not put back";
    if (m.Video.CursorShape != CursorAtStart) return "the cursor shape was not put back";

    if (run.S.Disk.OpenFiles() != 0 && function != 0x3E) return "a file was left open";

    // The outcomes the program has: the closing lines naming the files it
    // left, or the fatal report naming the file it failed on. (The abort
    // needs two files of a kind at start-up, and no path here has them.)
    if (run.Result.ExitCode == 0) {
        // Each line names a file of its kind that is on the disk. A failed
        // write loses its piece of a line, and nothing else.
        auto names = [&](size_t line, const std::string& head, const std::string& kind) {
            return line < console.size() && StartsWith(console[line], head) &&
                   CountOfKind({console[line].substr(head.size())}, kind) == 1 &&
                   std::find(files.begin(), files.end(), console[line].substr(head.size())) != files.end();
        };
        bool closing = console.size() == (path.Mouse ? 3u : 2u) && names(0, "KBSens: ", ".KBS") &&
                       (!path.Mouse || names(1, "MSSens: ", ".MSS")) && last == Closing;
        if (function != 0x40 && !closing) return "ended with 0 and other lines";
    } else if (run.Result.ExitCode == 2) {
        bool report = StartsWith(last, "Error ") && (last.find(" occurred while deleting ") != std::string::npos ||
                                                     last.find(" occurred while creating ") != std::string::npos ||
                                                     last.find(" occurred while searching for *.") != std::string::npos);
        if (!report) return "ended with 2 without the fatal report";
    } else {
        return "ended with " + std::to_string(run.Result.ExitCode);
    }

    for (const std::string kind : {".KBS", ".MSS"}) {
        int before = CountOfKind(path.Files, kind), after = CountOfKind(files, kind);
        // A find first that answers "no more files" or "file not found" says
        // that nothing matches, and the exit believes it: when the fault makes
        // that answer untrue, the new name is created beside the old file. A
        // search that fails in any other way ends in the fatal report.
        bool toldNothingMatches = function == 0x4E && (error == DosNoMoreFiles || error == DosFileNotFound) &&
                                  before == 1 && after == 2 &&
                                  std::find(files.begin(), files.end(), OfKind(path.Files, kind)) != files.end();
        if (after > 1 && !toldNothingMatches) return "two " + kind + " files";
        // A failed create puts the deleted file back first; with one fault
        // that create goes through, so a file never goes missing here even
        // when the report names the file that failed.
        if (before > 0 && after == 0) return "the " + kind + " file is gone";
    }
    return "";
}

TEST(FaultSweep, EveryCallFailedInTurnLeavesADocumentedOutcome) {
    for (const Path& path : Paths) {
        FaultedRun clean(path, {});
        ASSERT_TRUE(clean.Result.Ended) << path.Name;
        ASSERT_EQ(Broken(path, 0, 0xFFFF, clean), "") << path.Name << ", no fault";
        std::vector<uint8_t> calls = CallsThatCanFail(clean.S.Machine);
        ASSERT_FALSE(calls.empty()) << path.Name;
        for (uint32_t n = 1; n <= calls.size(); ++n) {
            std::vector<uint16_t> errors = model::DosErrorsOf(calls[n - 1]);
            errors.push_back(model::DosFault::CriticalError);
            for (uint16_t error : errors) {
                FaultedRun run(path, {model::DosFault{n, error}});
                EXPECT_EQ(Broken(path, calls[n - 1], error, run), "")
                    << path.Name << ": call " << n << " (INT 21h function " << std::hex << int(calls[n - 1])
                    << "h) failed with " << std::dec << (error ? std::to_string(error) : "a critical error")
                    << "; console: " << ::testing::PrintToString(harness::ConsoleLines(run.S.Machine))
                    << ", files: " << ::testing::PrintToString(run.S.Disk.Names());
            }
        }
    }
}

}  // namespace
