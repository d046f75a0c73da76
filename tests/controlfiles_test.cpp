// The control files through whole runs of the program: what start-up reads
// out of their names and sends to the keyboard and the mouse driver, what the
// exit sequence leaves in the directory and prints, and how the two ways of
// failing (more than one file of a kind; a delete or create that DOS refuses)
// end. On the memory disk, and on a real directory through the host disk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/model/disk.h"
#include "platform/model/machine.h"
#include "platform/platform.h"
#include "tests/harness/error_table.h"
#include "tests/harness/host_directory.h"
#include "tests/harness/scenario.h"

namespace {

using harness::EscKey;
using harness::KeyFor;
using harness::Scenario;
using model::AttrHidden;
using model::AttrReadOnly;
using Lines = std::vector<std::string>;

// The exit codes the runs are checked against: 1 when more than one control file of a kind is
// found, 2 when a search, delete or create that DOS refuses ends in the fatal report. A normal
// exit gives 0.
constexpr int AbortCode = 1, FatalCode = 2;
// The console line that ends a normal exit. Neither the abort nor the fatal report prints it, so
// its absence from an expected list also checks that the run did not finish normally.
const std::string Closing = "New KB & Mouse sensitivity files created";

Lines ConsoleLines(const Scenario& s) { return harness::ConsoleLines(s.Machine); }

// rfind with position 0 can match only at the start of a line, so a prefix picks one kind of call,
// and a longer one such as "int21 41 H" also narrows it to names beginning with H. The calls stay
// in the order they were made, and an empty result means that no such call was logged.
Lines LogLines(const Scenario& s, const std::string& prefix) {
    Lines found;
    for (const std::string& line : s.Machine.Log)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// What went to the mouse driver's function 0Fh (set mickey ratios).
std::vector<std::pair<unsigned, unsigned>> RatioCalls(const Scenario& s) {
    std::vector<std::pair<unsigned, unsigned>> calls;
    for (const std::string& line : s.Machine.Log) {
        unsigned ax, bx, cx, dx;
        // Demanding all four conversions passes over lines of other interrupts and also keeps ax
        // from being read before it has a value. The line "int33 AX=000F BX=0000 CX=0010 DX=0020"
        // gives the pair 16 and 32; other mouse functions are dropped by the test of AX.
        if (std::sscanf(line.c_str(), "int33 AX=%4x BX=%4x CX=%4x DX=%4x", &ax, &bx, &cx, &dx) == 4 && ax == 0x000F)
            calls.push_back({cx, dx});
    }
    return calls;
}

// The menu's background (character 177) anywhere on the screen.
bool MenuDrawn(const Scenario& s) {
    // In text-mode screen memory the character of a cell lies at an even offset and its colour at
    // the odd one after it. A write to an even offset therefore has the character in its low byte,
    // and B1h is 177. The recorded writes are searched, not the final screen, so a menu that was
    // drawn and later overwritten still counts.
    for (const model::ScreenWrite& write : s.Machine.ScreenWrites)
        if ((write.Offset % 2 == 0) && (write.Value & 0xFF) == 0xB1) return true;
    return false;
}

// The size of a file on the memory disk; a missing file fails the test
// there instead of crashing the test binary.
::testing::AssertionResult IsEmptyFile(const Scenario& s, const char* name) {
    // The null test has to come before Size is read. Returning an AssertionResult instead of a
    // bool lets EXPECT_TRUE print the name and the size it found.
    const model::DiskEntry* entry = s.Disk.Find(name);
    if (entry == nullptr) return ::testing::AssertionFailure() << name << " is not on the disk";
    if (entry->Size != 0) return ::testing::AssertionFailure() << name << " holds " << entry->Size << " bytes";
    return ::testing::AssertionSuccess();
}

// ---- Start-up and a plain exit.

TEST(ControlFiles, DefaultsWithoutAMouse) {
    Scenario s;
    // Keys are queued before the run, and the program takes them as it asks for input. Esc at the
    // menu is the whole visit here, so what the run leaves behind comes from start-up and the exit
    // sequence alone.
    s.Press(EscKey);
    harness::RunResult run = s.Run();
    // The exit code and the directory mean something only after the program has ended, so this
    // check is an ASSERT and stops the test, while the later ones go on and report each
    // difference.
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ConsoleLines(s), (Lines{"KBSens: D1R10.KBS", Closing}));
    EXPECT_EQ(s.Disk.Names(), Lines{"D1R10.KBS"});
    EXPECT_TRUE(IsEmptyFile(s, "D1R10.KBS"));
    // Having no file differs from having a file with the same values: with D1R10.KBS on the disk,
    // the table further down expects the call BH=01 BL=14 at start-up.
    EXPECT_EQ(LogLines(s, "int16 0305"), Lines{}) << "the defaults are not sent to the keyboard";
    EXPECT_EQ(s.Disk.OpenFiles(), 0u);
}

// With a driver present the exit saves the ratios too. The defaults 8 and 16 are padded to three
// digits each, which gives H008V016.MSS, and its console line comes between the keyboard's line
// and the closing one.
TEST(ControlFiles, DefaultsWithAMouse) {
    Scenario s;
    s.Machine.InstallMouseDriver(3);
    s.Press(EscKey);
    harness::RunResult run = s.Run();
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ConsoleLines(s), (Lines{"KBSens: D1R10.KBS", "MSSens: H008V016.MSS", Closing}));
    EXPECT_EQ(s.Disk.Names(), (Lines{"D1R10.KBS", "H008V016.MSS"}));
    EXPECT_EQ(LogLines(s, "int16 0305"), Lines{});
    EXPECT_TRUE(RatioCalls(s).empty()) << "the default ratios are not sent to the driver";
}

// The delay is read from character 2 of the name and the speed from characters 4 and 5, whatever
// the other letters are. KEYS.KBS has "E" and "S." there, so both values are 0. In the calls BH is
// the delay and BL is 30 minus the speed: speed 10 gives 20, which is 14h, and speed 2 gives 28,
// which is 1Ch. A refused setting is still written back, with the speed padded to two digits.
TEST(ControlFiles, KeyboardFileNamesReadAndWrittenBack) {
    struct Case {
        const char* File;
        const char* Typematic;   // the BIOS call at start-up, "" for none
        const char* Written;
    } cases[] = {
        {"D3R30.KBS", "int16 0305 BH=03 BL=00", "D3R30.KBS"},
        {"D1R10.KBS", "int16 0305 BH=01 BL=14", "D1R10.KBS"},
        {"D0R02.KBS", "int16 0305 BH=00 BL=1C", "D0R02.KBS"},
        {"D2R09.KBS", "int16 0305 BH=02 BL=15", "D2R09.KBS"},
        {"D1R5.KBS", "int16 0305 BH=01 BL=19", "D1R05.KBS"},   // "5." gives 5
        {"d2r20.kbs", "int16 0305 BH=02 BL=0A", "D2R20.KBS"},  // DOS gives the name in upper case
        {"KEYS.KBS", "", "D0R00.KBS"},                          // 0 and 0: SetTypematic refuses
        {"A.KBS", "", "D0R00.KBS"},
        {"D4R10.KBS", "", "D4R10.KBS"},                         // refused, and kept as read
    };
    for (const Case& c : cases) {
        Scenario s;
        s.Disk.Add(c.File);
        s.Press(EscKey);
        harness::RunResult run = s.Run();
        ASSERT_TRUE(run.Ended) << c.File;
        EXPECT_EQ(run.ExitCode, 0) << c.File;
        // The whole list of calls is compared, so a second typematic call during the run would
        // fail the test just as a wrong value would.
        EXPECT_EQ(LogLines(s, "int16 0305"), *c.Typematic ? Lines{c.Typematic} : Lines{}) << c.File;
        // The disk must hold the new name and nothing else, which also proves that a file whose
        // name was changed by the rewriting, such as D1R5.KBS to D1R05.KBS, is gone under its old
        // name.
        EXPECT_EQ(s.Disk.Names(), Lines{c.Written}) << c.File;
        EXPECT_EQ(ConsoleLines(s), (Lines{std::string("KBSens: ") + c.Written, Closing})) << c.File;
    }
}

// The ratios are read from characters 2 to 4 and 6 to 8. Unlike the keyboard's 0 and 0, ratios of
// 0 are not held back: AB.MSS has no digits in either field, yet the pair 0 and 0 goes to the
// driver and is saved as H000V000.MSS.
TEST(ControlFiles, MouseFileNamesReadAndWrittenBack) {
    struct Case {
        const char* File;
        unsigned Horizontal, Vertical;
        const char* Written;
    } cases[] = {
        {"H005V255.MSS", 5, 255, "H005V255.MSS"},
        {"H8V16.MSS", 8, 0, "H008V000.MSS"},   // "8V1" gives 8, ".MS" gives 0
        {"AB.MSS", 0, 0, "H000V000.MSS"},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.Machine.InstallMouseDriver(3);
        s.Disk.Add("D1R10.KBS").Add(c.File);
        s.Press(EscKey);
        harness::RunResult run = s.Run();
        ASSERT_TRUE(run.Ended) << c.File;
        EXPECT_EQ(run.ExitCode, 0);
        auto expected = std::vector<std::pair<unsigned, unsigned>>{{c.Horizontal, c.Vertical}};
        EXPECT_EQ(RatioCalls(s), expected) << c.File;
        EXPECT_EQ(s.Disk.Names(), (Lines{"D1R10.KBS", c.Written})) << c.File;
        EXPECT_EQ(ConsoleLines(s), (Lines{"KBSens: D1R10.KBS", std::string("MSSens: ") + c.Written, Closing}));
    }
}

TEST(ControlFiles, UnchangedNamesAreDeletedAndCreatedAgain) {
    Scenario s;
    s.Machine.InstallMouseDriver(2);
    // The 99 bytes tell a file that was made again from one left in place: the names stay the
    // same, so only the size dropping to 0 shows that the exit replaced them.
    s.Disk.Add("D1R10.KBS", model::AttrArchive, 99).Add("H008V016.MSS", model::AttrArchive, 99);
    s.Press(EscKey);
    ASSERT_TRUE(s.Run().Ended);
    EXPECT_EQ(s.Disk.Names(), (Lines{"D1R10.KBS", "H008V016.MSS"}));
    EXPECT_TRUE(IsEmptyFile(s, "D1R10.KBS"));
    EXPECT_TRUE(IsEmptyFile(s, "H008V016.MSS"));
    // Deletes (41h) and creates (3Ch) are gathered into one list because their order matters: each
    // old file goes before its successor is made, and the keyboard's pair is complete before the
    // mouse file is touched.
    Lines changes;
    for (const std::string& line : s.Machine.Log)
        if (line.rfind("int21 41", 0) == 0 || line.rfind("int21 3C", 0) == 0) changes.push_back(line);
    EXPECT_EQ(changes, (Lines{"int21 41 D1R10.KBS", "int21 3C D1R10.KBS", "int21 41 H008V016.MSS",
                              "int21 3C H008V016.MSS"}));
}

TEST(ControlFiles, WithoutAMouseTheMouseFileIsLeftAlone) {
    Scenario s;
    s.Disk.Add("H010V020.MSS").Add("D2R20.KBS");
    s.Press(EscKey);
    harness::RunResult run = s.Run();
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ConsoleLines(s), (Lines{"KBSens: D2R20.KBS", Closing}));
    EXPECT_EQ(s.Disk.Names(), (Lines{"H010V020.MSS", "D2R20.KBS"}));
    // The exit does delete and create D2R20.KBS, so the prefix has to include the H; a bare "int21
    // 41" would find the keyboard's calls.
    EXPECT_EQ(LogLines(s, "int21 41 H"), Lines{});
    EXPECT_EQ(LogLines(s, "int21 3C H"), Lines{});
}

TEST(ControlFiles, FailingDiskAtStartUpGivesTheDefaultsWithoutAPrompt) {
    Scenario s;
    s.Disk.Add("D3R30.KBS");
    // The fault is set before the run, so start-up's searches meet it. It has to be cleared before
    // Esc, because a search that fails at exit ends in the fatal report instead of a save.
    s.Machine.Fail({1, model::DosFault::CriticalError, 0, "", true});
    // The drive is ready again by the time the user leaves.
    s.Then([](model::Machine& machine) { machine.Dos.Faults.clear(); }).Press(EscKey);
    harness::RunResult run = s.Run();
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    // The logged int24 shows that the critical error really happened. Without this check the test
    // could pass on a disk that never failed, and the missing prompt would prove nothing.
    EXPECT_FALSE(LogLines(s, "int24").empty());
    EXPECT_FALSE(s.Machine.Dos.PromptShown);
    EXPECT_TRUE(MenuDrawn(s));
    EXPECT_EQ(LogLines(s, "int16 0305"), Lines{}) << "no control file seen: the defaults";
    EXPECT_EQ(ConsoleLines(s), (Lines{"KBSens: D1R10.KBS", Closing}));
    EXPECT_EQ(s.Disk.Names(), Lines{"D1R10.KBS"}) << "the exit found D3R30.KBS and replaced it";
}

// ---- More than one control file of a kind.

TEST(ControlFiles, MoreThanOneFileOfAKindAborts) {
    struct Case {
        Lines Files;
        bool Mouse;
        const char* Pattern;
    } cases[] = {
        {{"D1R10.KBS", "D2R20.KBS"}, true, "*.KBS"},
        {{"D1R10.KBS", "D2R20.KBS", "H1.MSS", "H2.MSS"}, true, "*.KBS"},   // the keyboard's is tested first
        {{"H008V016.MSS", "H001V001.MSS"}, false, "*.MSS"},                 // tested even without a mouse
        {{"D1R10.KBS", "HIDDEN.KBS"}, false, "*.KBS"},
    };
    for (const Case& c : cases) {
        Scenario s;
        if (c.Mouse) s.Machine.InstallMouseDriver(3);
        // Hidden files count too: HIDDEN.KBS beside D1R10.KBS makes two keyboard files, so the
        // start is refused although an ordinary directory listing would show one.
        for (const std::string& file : c.Files) s.Disk.Add(file, file == "HIDDEN.KBS" ? AttrHidden : 0);
        harness::RunResult run = s.Run();   // no key: it never waits for one
        ASSERT_TRUE(run.Ended) << c.Pattern;
        EXPECT_EQ(run.ExitCode, AbortCode);
        EXPECT_EQ(ConsoleLines(s), Lines{std::string("More than one control file found: ") + c.Pattern});
        // The message is 39 characters long with either pattern, 34 up to the blank after the
        // colon and 5 for the pattern. The text must therefore stand on the screen as well as in
        // the console output.
        EXPECT_EQ(s.Text(1, 1, 39), std::string("More than one control file found: ") + c.Pattern);
        EXPECT_FALSE(MenuDrawn(s));
        EXPECT_EQ(s.Disk.Names(), c.Files);
        EXPECT_EQ(LogLines(s, "int21 41"), Lines{});
        EXPECT_EQ(LogLines(s, "int21 3C"), Lines{});
        EXPECT_FALSE(s.Machine.Video.Blink) << "the abort leaves blinking switched off";
    }
}

TEST(ControlFiles, SecondMouseFileAppearingBeforeExitAbortsAfterTheKeyboardLine) {
    Scenario s;
    s.Machine.InstallMouseDriver(3);
    s.Disk.Add("D1R10.KBS").Add("H008V016.MSS");
    // The added file appears after start-up has counted one mouse file and drawn the menu, but
    // before Esc is taken. The exit counts again, so it must not rely on what start-up found.
    s.Then([&s](model::Machine&) { s.Disk.Add("H001V001.MSS"); }).Press(EscKey);
    harness::RunResult run = s.Run();
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, AbortCode);
    EXPECT_EQ(ConsoleLines(s), (Lines{"KBSens: D1R10.KBS", "More than one control file found: *.MSS"}));
    // By the time the mouse files are counted the keyboard file has already been deleted and
    // created again, and this stays done. It is still listed first, so the new entry takes the
    // place the old one left; both mouse files remain.
    EXPECT_EQ(s.Disk.Names(), (Lines{"D1R10.KBS", "H008V016.MSS", "H001V001.MSS"}));
}

// ---- A delete or create that DOS refuses.

TEST(ControlFiles, RefusedDeleteEndsInTheFatalReport) {
    struct Case {
        uint8_t Attributes;
        const char* Report;
    } cases[] = {
        {AttrReadOnly, "Error 75 occurred while deleting D3R30.KBS"},
        {AttrHidden, "Error 53 occurred while deleting D3R30.KBS"},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.Machine.InstallMouseDriver(3);
        s.Disk.Add("D3R30.KBS", c.Attributes).Add("H010V020.MSS");
        // The second key answers the fatal report, which waits because the scenario's input and
        // output are both the console here. Without it the run would not end.
        s.Press(EscKey).Press(KeyFor('x'));
        harness::RunResult run = s.Run();
        ASSERT_TRUE(run.Ended) << c.Report;
        EXPECT_EQ(run.ExitCode, FatalCode);
        EXPECT_EQ(LogLines(s, "int16 0305"), Lines{"int16 0305 BH=03 BL=00"}) << "read and applied at start-up";
        EXPECT_EQ(ConsoleLines(s), (Lines{c.Report, "Hit any key to return to system"}));
        // The keyboard file comes first in the exit sequence, so a refused delete there must stop
        // everything after it. A hidden file is found by the search but answered as not found by
        // the delete, hence 53 and not 75.
        EXPECT_EQ(s.Disk.Names(), (Lines{"D3R30.KBS", "H010V020.MSS"}));
        EXPECT_EQ(LogLines(s, "int21 41 H"), Lines{}) << "the mouse file is not touched";
    }
}

TEST(ControlFiles, FatalReportWaitsForAKeyOnlyAtTheConsole) {
    struct Case {
        bool StdinConsole, StdoutConsole;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Case& c : cases) {
        Scenario s;
        s.Machine.Dos.StdinIsConsole = c.StdinConsole;
        s.Machine.Dos.StdoutIsConsole = c.StdoutConsole;
        s.Disk.Add("D1R10.KBS", AttrReadOnly);
        s.Press(EscKey);
        harness::RunResult run = s.Run();
        bool waits = c.StdinConsole && c.StdoutConsole;
        // No key is queued after Esc, so a report that waits leaves the run unfinished. That is
        // how the waiting is seen: Ended is false just when input and output are both the console,
        // and the exit code is checked in the other three cases.
        EXPECT_EQ(run.Ended, !waits) << c.StdinConsole << c.StdoutConsole;
        Lines expected{"Error 75 occurred while deleting D1R10.KBS"};
        if (waits) expected.push_back("Hit any key to return to system");
        EXPECT_EQ(ConsoleLines(s), expected);
        if (!waits) EXPECT_EQ(run.ExitCode, FatalCode);
    }
}

// KEYS.KBS reads as delay 0 and speed 0, so the exit wants to create D0R00.KBS, and that is the
// name the fault has to carry. Three different DOS answers to the create lead to the same error
// 67, so the report does not depend on the code.
TEST(ControlFiles, FailedCreatePutsTheOldFileBack) {
    struct Case {
        uint16_t Code;   // what DOS answers to the create of the new name
    } cases[] = {{DosAccessDenied}, {model::DosErrorTooManyOpenFiles}, {DosPathNotFound}};
    for (const Case& c : cases) {
        Scenario s;
        s.Machine.Dos.StdinIsConsole = false;
        s.Disk.Add("KEYS.KBS");
        s.Machine.Fail({1, c.Code, 0x3C, "D0R00.KBS"});
        s.Press(EscKey);
        harness::RunResult run = s.Run();
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, FatalCode);
        EXPECT_EQ(ConsoleLines(s), Lines{"Error 67 occurred while creating D0R00.KBS"}) << c.Code;
        EXPECT_EQ(s.Disk.Names(), Lines{"KEYS.KBS"}) << "the old file under its old name";
        // The delete was called once, and yet the old name is on the disk again at the end. The
        // pair of checks tells putting the file back from not having deleted it.
        EXPECT_EQ(LogLines(s, "int21 41"), Lines{"int21 41 KEYS.KBS"});
        EXPECT_EQ(s.Disk.OpenFiles(), 0u);
    }
}

// The keyboard file is saved under its new name, then the mouse file's create
// fails: only the mouse file may be put back, never the keyboard file that the
// keyboard's save deleted (two .KBS files would make the next start refuse).
TEST(ControlFiles, FailedMouseCreatePutsBackOnlyTheMouseFile) {
    struct Case {
        Lines Before, After;
    } cases[] = {
        {{"D1R10.KBS"}, {"D1R11.KBS"}},
        {{"D1R10.KBS", "H010V020.MSS"}, {"D1R11.KBS", "H010V020.MSS"}},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.Machine.InstallMouseDriver(3);
        s.Machine.Dos.StdinIsConsole = false;
        for (const std::string& file : c.Before) s.Disk.Add(file);
        // The fault must name the file the exit will try to create. With H010V020.MSS on the disk
        // the unchanged ratios give that same name; with no mouse file the defaults 8 and 16 give
        // H008V016.MSS, and then there is no old mouse file to put back.
        s.Machine.Fail({1, DosAccessDenied, 0x3C, c.Before.size() > 1 ? "H010V020.MSS" : "H008V016.MSS"});
        // K opens the keyboard screen, R raises the speed from 10 to 11, the first Esc returns to
        // the menu and the second leaves. The keyboard file thereby gets a new name, so an old one
        // brought back by mistake would show up beside it.
        s.Press(KeyFor('K')).Press(KeyFor('R')).Press(EscKey).Press(EscKey);
        harness::RunResult run = s.Run();
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, FatalCode);
        EXPECT_EQ(s.Disk.Names(), c.After) << c.Before.size();
        EXPECT_EQ(LogLines(s, "int21 3C D"), Lines{"int21 3C D1R11.KBS"}) << "the old keyboard file is not made again";
    }
}

// Two files fill a directory limited to two entries. Neither is a control file, so nothing is
// deleted that would free a place, and the create of the default name is the first change the exit
// tries.
TEST(ControlFiles, FullDirectoryStopsTheCreate) {
    Scenario s;
    s.Machine.Dos.StdinIsConsole = false;
    s.Disk.Add("A.TXT").Add("B.TXT");
    s.Disk.DirectoryLimit = 2;
    s.Press(EscKey);
    harness::RunResult run = s.Run();
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, FatalCode);
    EXPECT_EQ(ConsoleLines(s), Lines{"Error 67 occurred while creating D1R10.KBS"});
    EXPECT_EQ(s.Disk.Names(), (Lines{"A.TXT", "B.TXT"}));
}

TEST(ControlFiles, FatalErrorOnTheMouseFileComesAfterTheKeyboardLine) {
    Scenario s;
    s.Machine.InstallMouseDriver(3);
    s.Machine.Dos.StdinIsConsole = false;
    s.Disk.Add("D1R10.KBS").Add("H008V016.MSS", AttrReadOnly);
    s.Press(KeyFor('K')).Press(KeyFor('R')).Press(EscKey).Press(EscKey);
    harness::RunResult run = s.Run();
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, FatalCode);
    EXPECT_EQ(ConsoleLines(s), (Lines{"KBSens: D1R11.KBS", "Error 75 occurred while deleting H008V016.MSS"}));
    EXPECT_EQ(s.Disk.Names(), (Lines{"D1R11.KBS", "H008V016.MSS"}));
}

// A search at exit that fails (not "no more files" and not "file not found",
// which say that nothing matches) may have missed the old file: the fatal
// report names the search, and nothing of that kind is deleted or created.
TEST(ControlFiles, FailedSearchAtExitEndsInTheFatalReportBeforeAnyChange) {
    // The first number of each fault picks which matching call fails. At exit the program searches
    // for *.KBS twice, once to count the files and once to get the name, so 1 hits the count and 2
    // the name's search. Function 4Eh is find first and 4Fh find next. The speed is raised to 11
    // in each case, so D1R10.KBS still being there shows that the save had not begun.
    const uint16_t Critical = model::DosFault::CriticalError;
    struct Case {
        const char* What;
        model::DosFault Fault;
        Lines Console, Files;
    } cases[] = {
        {"the count, path not found", {1, DosPathNotFound, 0x4E, "*.KBS"},
         {"Error 76 occurred while searching for *.KBS"}, {"D1R10.KBS", "H008V016.MSS"}},
        {"the count, access denied", {1, DosAccessDenied, 0x4E, "*.KBS"},
         {"Error 75 occurred while searching for *.KBS"}, {"D1R10.KBS", "H008V016.MSS"}},
        {"the count, a critical error", {1, Critical, 0x4E, "*.KBS"},
         {"Error 57 occurred while searching for *.KBS"}, {"D1R10.KBS", "H008V016.MSS"}},
        {"the count's find next, a critical error", {1, Critical, 0x4F, ""},
         {"Error 57 occurred while searching for *.KBS"}, {"D1R10.KBS", "H008V016.MSS"}},
        {"the name's search, a critical error", {2, Critical, 0x4E, "*.KBS"},
         {"Error 57 occurred while searching for *.KBS"}, {"D1R10.KBS", "H008V016.MSS"}},
        {"the mouse file's count", {1, DosPathNotFound, 0x4E, "*.MSS"},
         {"KBSens: D1R11.KBS", "Error 76 occurred while searching for *.MSS"}, {"D1R11.KBS", "H008V016.MSS"}},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.Machine.InstallMouseDriver(3);
        s.Machine.Dos.StdinIsConsole = false;
        s.Disk.Add("D1R10.KBS").Add("H008V016.MSS");
        model::DosFault fault = c.Fault;
        s.Press(KeyFor('K')).Press(KeyFor('R')).Press(EscKey);
        // The fault is set only once the keyboard screen has been left, so the searches of
        // start-up do not use it up. It is copied into the action, which runs later, while the
        // program is taking its keys.
        s.Then([fault](model::Machine& machine) { machine.Fail(fault); }).Press(EscKey);
        harness::RunResult run = s.Run();
        ASSERT_TRUE(run.Ended) << c.What;
        EXPECT_EQ(run.ExitCode, FatalCode) << c.What;
        EXPECT_EQ(ConsoleLines(s), c.Console) << c.What;
        EXPECT_EQ(s.Disk.Names(), c.Files) << c.What;
        EXPECT_FALSE(s.Machine.Dos.PromptShown) << c.What;
    }
}

// ---- What the test screens changed reaches the new names.

TEST(ControlFiles, TestScreenChangesAreSavedInTheNewNames) {
    Scenario s;
    s.Machine.InstallMouseDriver(3);
    s.Disk.Add("D1R10.KBS").Add("H008V016.MSS");
    // From 1 and 10, R raises the speed to 11 and d the delay to 2, giving D2R11. On the mouse
    // screen Up takes the vertical ratio from 16 to 17 and Left the horizontal from 8 to 7, giving
    // H007V017.
    s.Press(KeyFor('K')).Press(KeyFor('R')).Press(KeyFor('d')).Press(EscKey);
    s.Press(KeyFor('M')).Press(harness::UpKey).Press(harness::LeftKey).Press(EscKey);
    s.Press(EscKey);
    harness::RunResult run = s.Run();
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ConsoleLines(s), (Lines{"KBSens: D2R11.KBS", "MSSens: H007V017.MSS", Closing}));
    EXPECT_EQ(s.Disk.Names(), (Lines{"D2R11.KBS", "H007V017.MSS"}));
}

// ---- The text cursor is put back on every way out.

TEST(ControlFiles, EveryWayOutPutsTheCursorBack) {
    struct Case {
        const char* Way;
        Lines Files;
        uint8_t Attributes;
        int ExitCode;
    } cases[] = {
        {"exit", {"D1R10.KBS"}, 0, 0},
        {"abort", {"D1R10.KBS", "D2R20.KBS"}, 0, AbortCode},
        {"fatal report", {"D1R10.KBS"}, AttrReadOnly, FatalCode},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.Machine.Dos.StdinIsConsole = false;
        // An unusual shape, so that a program putting back a fixed cursor instead of the one it
        // found would be caught.
        s.Machine.Video.CursorShape = 0x0D0E;
        for (const std::string& file : c.Files) s.Disk.Add(file, c.Attributes);
        s.Press(EscKey);
        harness::RunResult run = s.Run();
        ASSERT_TRUE(run.Ended) << c.Way;
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Way;
        // Exactly two calls are allowed: 2000h hides the cursor, and the second gives back the
        // shape set above. The abort goes through both as well, although it never shows the menu.
        EXPECT_EQ(LogLines(s, "int10 cursor"), (Lines{"int10 cursor 2000", "int10 cursor 0D0E"})) << c.Way;
    }
}

// ---- A real directory.

class HostControlFiles : public ::testing::Test, protected harness::HostDirectory {
protected:
    // One run of the program on the directory: the keys given, then Esc at
    // the menu (and a key for the fatal report's wait). `reason` gets what
    // the disk last heard from the host.
    harness::RunResult RunOnDirectory(Scenario& s, std::vector<uint16_t> keys = {}, std::string* reason = nullptr) {
        // The flag is copied, so the callback given to the disk does not refer back to the
        // fixture. With keepNames false it answers false for whatever descriptor it is handed.
        bool keep = keepNames;
        model::HostDisk disk(directory.empty() ? Served() : directory,
                             [keep](int opened) { return keep && model::HostDisk::StampsFromThisClock(opened); });
        EXPECT_TRUE(disk.Ok());
        s.Machine.Dos.CurrentDisk = &disk;
        for (uint16_t key : keys) s.Press(key);
        // The x is for the fatal report's wait; a run that ends normally leaves it unread.
        s.Press(EscKey).Press(KeyFor('x'));
        harness::RunResult run = s.Run();
        // The disk is local to this function while the scenario belongs to the caller, so the
        // machine must let go of it before the return. The reason is fetched here for the same
        // cause: it cannot be asked for later.
        s.Machine.Dos.CurrentDisk = nullptr;
        if (reason) *reason = disk.Reason();
        return run;
    }
    bool keepNames = true;   // false: every search reads the directory
    std::string directory;   // the directory served, when not Served()
    std::string LinkTarget(const std::string& name) const {
        char target[256] = {};
        // readlink does not end the text with a zero, so the returned length decides where the
        // target stops. It fails for a file that is no link, which gives a text that matches none
        // of the targets.
        ssize_t length = readlink(In(name).c_str(), target, sizeof target - 1);
        return length < 0 ? std::string("not a link") : std::string(target, size_t(length));
    }
};

TEST_F(HostControlFiles, RoundTripWithRealFiles) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the run. The lower-case name and the contents must both be gone afterwards: the file is
    // found as D3R30.KBS, and saving it leaves it empty under the upper-case name.
    std::ofstream(In("d3r30.kbs")) << "left by hand";
    std::ofstream(In("notes.txt")) << "other";
    Scenario s;
    harness::RunResult run = RunOnDirectory(s);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(LogLines(s, "int16 0305"), Lines{"int16 0305 BH=03 BL=00"});
    EXPECT_EQ(HostNames(), (Lines{"D3R30.KBS", "notes.txt"}));
    EXPECT_EQ(Read(In("D3R30.KBS")), "");
    EXPECT_EQ(Read(In("notes.txt")), "other");

    // The next run finds what this one wrote.
    Scenario again;
    ASSERT_TRUE(RunOnDirectory(again).Ended);
    EXPECT_EQ(LogLines(again, "int16 0305"), Lines{"int16 0305 BH=03 BL=00"});
    EXPECT_EQ(ConsoleLines(again), (Lines{"KBSens: D3R30.KBS", Closing}));
}

// A control file kept as a symbolic link (as dotfile managers keep files):
// its name is read like any other, and leaving renames the link itself, so
// the new name is there, the next start reads it, and the link's target,
// in another directory or nowhere, is never opened or changed.
TEST_F(HostControlFiles, LinkedControlFileIsSavedByRenamingTheLink) {
    ASSERT_EQ(mkdir((root + "/dotfiles").c_str(), 0755), 0);
    std::ofstream(root + "/dotfiles/D3R30.KBS") << "not yours";
    const struct {
        const char* what;
        std::string target;
        std::vector<uint16_t> keys;
        const char* saved;
    } cases[] = {
        {"a link into another directory", "../dotfiles/D3R30.KBS", {}, "D0R02.KBS"},
        {"a link into another directory, changed", "../dotfiles/D3R30.KBS", {KeyFor('K'), KeyFor('R'), EscKey},
         "D0R03.KBS"},
        {"a dangling link, changed", "../nothing", {KeyFor('K'), KeyFor('R'), EscKey}, "D0R03.KBS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(symlink(c.target.c_str(), In("D0R02.KBS").c_str()), 0);
        Scenario s;
        harness::RunResult run = RunOnDirectory(s, c.keys);
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0);
        // The list must not be empty before its first entry is looked at. Only that entry is
        // compared because it is start-up's, from speed 02: 30 minus 2 is 28, or 1Ch. Calls made
        // later from the keyboard screen do not matter here.
        ASSERT_FALSE(LogLines(s, "int16 0305").empty());
        EXPECT_EQ(LogLines(s, "int16 0305")[0], "int16 0305 BH=00 BL=1C") << "read at start-up";
        EXPECT_EQ(ConsoleLines(s), (Lines{std::string("KBSens: ") + c.saved, Closing}));
        EXPECT_EQ(HostNames(), Lines{c.saved});
        EXPECT_EQ(LinkTarget(c.saved), c.target);
        EXPECT_EQ(Read(root + "/dotfiles/D3R30.KBS"), "not yours");
        // The dangling link points at this path. A create that opened the new name through the
        // link would have made the file, so its absence shows that the link was renamed and not
        // followed.
        EXPECT_FALSE(access((root + "/nothing").c_str(), F_OK) == 0);

        Scenario again;
        ASSERT_TRUE(RunOnDirectory(again).Ended);
        EXPECT_EQ(ConsoleLines(again), (Lines{std::string("KBSens: ") + c.saved, Closing})) << "the next start";
        // This removes the link and not its target. The next case makes its own link named
        // D0R02.KBS, which would fail if that name were still taken, and any other .KBS left over
        // would make its start refuse.
        ASSERT_EQ(unlink(In(c.saved).c_str()), 0);
    }
}

// Leaving renames each control file to its new name: the same file, never a
// moment without one. A create that fails leaves the old file as it was, and
// the host's reason is kept for the user.
TEST_F(HostControlFiles, ReplacingAControlFileIsOneRename) {
    Write("D1R10.KBS", "");
    Write("H008V016.MSS", "");
    struct stat keyboard, mouse;
    ASSERT_EQ(stat(In("D1R10.KBS").c_str(), &keyboard), 0);
    ASSERT_EQ(stat(In("H008V016.MSS").c_str(), &mouse), 0);
    Scenario s;
    s.Machine.InstallMouseDriver(3);
    harness::RunResult run = RunOnDirectory(s, {KeyFor('K'), KeyFor('R'), EscKey, KeyFor('M'), harness::UpKey, EscKey});
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    Lines names = HostNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "D1R11.KBS");
    struct stat info;
    ASSERT_EQ(stat(In("D1R11.KBS").c_str(), &info), 0);
    // A rename keeps the inode, while a delete followed by a create would normally give the new
    // name another one. Equal numbers therefore show that the old file itself carries the new
    // name.
    EXPECT_EQ(info.st_ino, keyboard.st_ino);
    ASSERT_EQ(stat(In(names[1]).c_str(), &info), 0);
    EXPECT_NE(names[1], "H008V016.MSS");
    EXPECT_EQ(info.st_ino, mouse.st_ino);

    // The next run starts from D1R11.KBS and raises the speed to 12, so this directory stands
    // exactly where the new file should go. It does not count as a second control file, or the run
    // would end in the abort and never reach the create.
    ASSERT_EQ(mkdir(In("D1R12.KBS").c_str(), 0755), 0);
    Scenario refused;
    std::string reason;
    run = RunOnDirectory(refused, {KeyFor('K'), KeyFor('R'), EscKey}, &reason);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, FatalCode);
    EXPECT_EQ(ConsoleLines(refused), (Lines{"Error 67 occurred while creating D1R12.KBS", "Hit any key to return to system"}));
    EXPECT_EQ(reason, "D1R12.KBS is a directory");
    ASSERT_EQ(stat(In("D1R11.KBS").c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, keyboard.st_ino) << "the old file, never deleted";
}

// The disk as it is, but another program changes the directory just before
// each delete or create, between the search and the call.
class Meddled : public model::Disk {
public:
    using Change = std::function<void(const std::string& name)>;
    // The disk is held by reference and not owned, so it has to outlive this object. Either change
    // may be empty, in which case the call goes straight through.
    Meddled(model::Disk& disk, Change beforeDelete, Change beforeCreate)
        : disk_(disk), beforeDelete_(std::move(beforeDelete)), beforeCreate_(std::move(beforeCreate)) {}
    uint16_t List(std::vector<model::DiskEntry>& entries) override { return disk_.List(entries); }
    uint16_t Search(const std::string& pattern, std::vector<model::DiskEntry>& entries) override {
        return disk_.Search(pattern, entries);
    }
    uint16_t Delete(const std::string& name) override {
        // The change runs after the program has searched and decided, but before the real call,
        // which is the moment another program could interfere. Calling an empty std::function
        // would throw, hence the test.
        if (beforeDelete_) beforeDelete_(name);
        return disk_.Delete(name);
    }
    uint16_t Create(const std::string& name, int& file) override {
        if (beforeCreate_) beforeCreate_(name);
        return disk_.Create(name, file);
    }
    uint16_t Close(int file) override { return disk_.Close(file); }
    std::string Reason() const override { return disk_.Reason(); }

private:
    model::Disk& disk_;
    Change beforeDelete_, beforeCreate_;
};

// The host disk, but every read of the directory fails after its first
// entry, as a failing disk or network share would.
class CutShort : public model::HostDisk {
public:
    using HostDisk::HostDisk;

protected:
    dirent* NextName(DIR* stream) override {
        // The counter runs on across searches: the first call returns an entry, the second fails,
        // the third returns an entry again as the start of the next reading. A null from the real
        // disk does not advance it, since the && stops before the increment.
        if (dirent* first = HostDisk::NextName(stream); first && read_++ % 2 == 0) return first;
        // A null alone would mean the end of the directory, as with readdir; errno is what makes
        // it a failure. It is set after the real call, which might change it.
        errno = EIO;
        return nullptr;
    }

private:
    int read_ = 0;
};

// Whether the directory's immutable flag could be set (root, and a file
// system that has it) or cleared.
bool SetImmutable(const std::string& path, bool on) {
    int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (directory < 0) return false;
    int flags = 0;
    // The present flags are read first so that only the immutable bit changes. If reading them
    // fails, the write below is skipped, because flags is still 0 and would clear the others.
    bool done = ioctl(directory, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(directory, FS_IOC_SETFLAGS, &flags) == 0;
    close(directory);
    return done;
}

// Every cause of the fatal report made on a real directory, and the number
// the error table gives it. Each leaves the old files as they were (and
// every pipe, device or socket where it was); the delete of a file that is
// already gone or the search of a directory that cannot be read changes
// nothing either.
TEST_F(HostControlFiles, EachCauseOfTheFatalReportGivesTheTablesNumber) {
    using Cause = harness::Cause;
    // The limit is kept because one case lowers it for the whole process. It has to be set back
    // after each run, or later cases could not open anything.
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    int reader = -1;
    const std::vector<uint16_t> stepRate = {KeyFor('K'), KeyFor('R'), EscKey};
    struct Case {
        const char* What;
        harness::Cause Why;
        const char* Where;
        std::function<bool(const std::string& directory)> Make;   // false: not possible here
        std::vector<uint16_t> Keys;
        std::function<void(const std::string& directory)> AtExit;
        Lines After;   // what the directory holds then ("gone": removed)
        std::function<void(const std::string& path)> BeforeDelete, BeforeCreate;   // of the name's path
        bool CutShort;   // every read of the directory fails after its first entry
    } cases[] = {
        {"a control file removed before its delete", Cause::FileGone, "deleting D1R10.KBS",
         [](const std::string& d) { return std::ofstream(d + "/D1R10.KBS").good(); }, {}, nullptr, {},
         [](const std::string& path) { unlink(path.c_str()); }},
        {"a read-only file of the new name made before the create", Cause::AccessDenied, "creating D1R11.KBS",
         [](const std::string& d) { return std::ofstream(d + "/D1R10.KBS").good(); }, stepRate, nullptr,
         {"D1R10.KBS", "D1R11.KBS"}, nullptr,
         [](const std::string& path) {
             // The file is closed before its mode changes, and it appears only now because a
             // second .KBS file present at start-up would end the run in the abort.
             std::ofstream(path) << "";
             chmod(path.c_str(), 0444);
         }},
        {"a pipe with the new name that another program reads", Cause::CreateRefused, "creating D1R10.KBS",
         [&reader](const std::string& d) {
             // Read, so that an open for writing would not wait.
             return mkfifo((d + "/D1R10.KBS").c_str(), 0644) == 0 &&
                    (reader = open((d + "/D1R10.KBS").c_str(), O_RDONLY | O_NONBLOCK)) >= 0;
         },
         {}, nullptr, {"D1R10.KBS"}},
        {"no descriptor left to read the directory with", Cause::DirectoryUnreadable, "searching for *.KBS",
         [](const std::string& d) { return std::ofstream(d + "/D1R10.KBS").good(); }, {},
         [&limit](const std::string&) {
             // An open takes the lowest free descriptor number, so the numbers below it are all in
             // use. If it is 5, a limit of 5 leaves open files working but makes the next open
             // fail, which is the one that would read the directory.
             int lowest = open("/dev/null", O_RDONLY);
             close(lowest);
             struct rlimit none = limit;
             none.rlim_cur = rlim_t(lowest);
             setrlimit(RLIMIT_NOFILE, &none);
         },
         {"D1R10.KBS"}},
        {"a read of the directory cut short", Cause::DirectoryUnreadable, "searching for *.KBS",
         [](const std::string& d) { return std::ofstream(d + "/D1R10.KBS").good(); }, {}, nullptr, {"D1R10.KBS"},
         nullptr, nullptr, true},
        {"no read permission on the directory", Cause::DirectoryUnreadable, "searching for *.KBS",
         [](const std::string& d) { return geteuid() != 0 && std::ofstream(d + "/D1R10.KBS").good(); }, {},
         [](const std::string& d) { chmod(d.c_str(), 0311); }, {"D1R10.KBS"}},
        {"the directory removed", Cause::DirectoryGone, "searching for *.KBS", [](const std::string&) { return true; },
         {}, [](const std::string& d) { rmdir(d.c_str()); }, {"gone"}},
        {"a read-only control file", Cause::AccessDenied, "deleting D1R10.KBS",
         [](const std::string& d) {
             std::ofstream(d + "/D1R10.KBS") << "";
             return chmod((d + "/D1R10.KBS").c_str(), 0444) == 0;
         },
         {}, nullptr, {"D1R10.KBS"}},
        {"an immutable directory", Cause::AccessDenied, "deleting D1R10.KBS",
         [](const std::string& d) { return std::ofstream(d + "/D1R10.KBS").good() && SetImmutable(d, true); }, {},
         nullptr, {"D1R10.KBS"}},
        {"a directory with the new name", Cause::CreateRefused, "creating D1R10.KBS",
         [](const std::string& d) { return mkdir((d + "/D1R10.KBS").c_str(), 0755) == 0; }, {}, nullptr,
         {"D1R10.KBS"}},
        {"a pipe with the new name, the old file's delete held", Cause::CreateRefused, "creating D1R11.KBS",
         [](const std::string& d) {
             // The pipe must not count as a control file, or start-up would see two and abort.
             // Raising the speed from 10 to 11 makes its name the one the exit wants to create.
             return std::ofstream(d + "/D1R10.KBS").good() && mkfifo((d + "/D1R11.KBS").c_str(), 0644) == 0;
         },
         stepRate, nullptr, {"D1R10.KBS", "D1R11.KBS"}},
        {"a socket with the new name, the old file's delete held", Cause::CreateRefused, "creating D1R11.KBS",
         [](const std::string& d) {
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             std::string path = d + "/D1R11.KBS";
             // Leaves room for the closing zero that the cleared address supplies after the copied
             // path. The name made by bind stays in the directory after the socket is closed, and
             // that entry is what the create meets.
             if (path.size() >= sizeof address.sun_path) return false;
             std::memcpy(address.sun_path, path.c_str(), path.size());
             int sock = socket(AF_UNIX, SOCK_STREAM, 0);
             bool bound = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             close(sock);
             return bound && std::ofstream(d + "/D1R10.KBS").good();
         },
         stepRate, nullptr, {"D1R10.KBS", "D1R11.KBS"}},
        {"a character device with the new name, the old file's delete held", Cause::CreateRefused,
         "creating D1R11.KBS",
         [](const std::string& d) {
             return mknod((d + "/D1R11.KBS").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                    std::ofstream(d + "/D1R10.KBS").good();
         },
         stepRate, nullptr, {"D1R10.KBS", "D1R11.KBS"}},
        {"a block device with the new name, the old file's delete held", Cause::CreateRefused, "creating D1R11.KBS",
         [](const std::string& d) {
             return mknod((d + "/D1R11.KBS").c_str(), S_IFBLK | 0600, makedev(7, 201)) == 0 &&
                    std::ofstream(d + "/D1R10.KBS").good();
         },
         stepRate, nullptr, {"D1R10.KBS", "D1R11.KBS"}},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case gets a directory of its own, numbered even when the case is then skipped, so
        // that leftovers of one cannot change what another finds.
        std::string served = root + "/case" + std::to_string(made++);
        ASSERT_EQ(mkdir(served.c_str(), 0755), 0);
        // No one user can be expected to make them all: root can read a directory whatever its
        // mode, so that case needs an ordinary user, while making a device or an immutable
        // directory needs privileges.
        if (!c.Make(served)) {
            std::cout << "not made here (needs root, or a file system that has it): " << c.What << "\n";
            continue;
        }
        // Cleared first, so that a missing D1R11.KBS leaves zeros. Comparing zeros with zeros
        // after the run then checks that the name is still missing.
        struct stat before = {};
        lstat((served + "/D1R11.KBS").c_str(), &before);
        Scenario s;
        s.Machine.Dos.StdinIsConsole = false;
        std::string reason;
        harness::RunResult run;
        {
            // Both disks are built but only one is used. Their callbacks answer false so that
            // every search reads the directory again and meets what the case changed in the
            // meantime.
            CutShort cut(served, [](int) { return false; });
            model::HostDisk plain(served, [](int) { return false; });
            model::HostDisk& host = c.CutShort ? cut : plain;
            ASSERT_TRUE(host.Ok());
            // The cases work on paths, while the disk's calls carry bare names, so the directory
            // is put in front here. An empty change stays empty and does not become a wrapper
            // around nothing, which would throw when called.
            auto inServed = [served](const std::function<void(const std::string&)>& change) {
                return change ? Meddled::Change([served, change](const std::string& name) { change(served + "/" + name); })
                              : Meddled::Change();
            };
            Meddled meddled(host, inServed(c.BeforeDelete), inServed(c.BeforeCreate));
            s.Machine.Dos.CurrentDisk = &meddled;
            for (uint16_t key : c.Keys) s.Press(key);
            if (c.AtExit) s.Then([&c, served](model::Machine&) { c.AtExit(served); });
            s.Press(EscKey);
            run = s.Run();
            // Set back before anything else needs a descriptor; the directory is opened again
            // below to list it.
            setrlimit(RLIMIT_NOFILE, &limit);
            s.Machine.Dos.CurrentDisk = nullptr;
            reason = host.Reason();
        }
        // Each line undoes a different case: a directory without read permission could not be
        // listed, and an immutable one could not be emptied or removed later. Where neither
        // applies they change nothing that matters, so their results are not looked at.
        chmod(served.c_str(), 0755);
        SetImmutable(served, false);
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, FatalCode);
        EXPECT_EQ(ConsoleLines(s), Lines{harness::Report(c.Why, c.Where)}) << reason;
        EXPECT_FALSE(reason.empty());
        Lines names;
        // The order of readdir is not defined, so the names are sorted to match the expected
        // lists. A directory that cannot be opened now can only be the one that was removed, and
        // "gone" stands for it.
        if (DIR* listed = opendir(served.c_str())) {
            while (dirent* entry = readdir(listed))
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            closedir(listed);
            std::sort(names.begin(), names.end());
        } else {
            names = {"gone"};
        }
        EXPECT_EQ(names, c.After);
        struct stat after = {};
        lstat((served + "/D1R11.KBS").c_str(), &after);
        // Where the case itself made the new name during the run, the state from before is no
        // measure. In the others the same type and inode show that a pipe, socket, device or
        // directory was neither replaced nor removed.
        if (!c.BeforeCreate) {
            EXPECT_EQ(after.st_mode, before.st_mode) << "the new name's entry as it was";
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
    }
    if (reader >= 0) close(reader);
}

// A directory where nothing may be deleted (here a file system mounted
// read-only): the delete, held or not, answers as DOS's would, so the report
// is the one for the delete, and the reason says why.
TEST_F(HostControlFiles, DeleteRefusedByTheDirectoryEndsInItsOwnReport) {
    ASSERT_EQ(mkdir((root + "/fs").c_str(), 0755), 0);
    harness::PrivateTmpfs tmpfs(root + "/fs");
    if (!tmpfs.Ok())
        GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace of the test's own (" << tmpfs.Error()
                     << "): that needs root, or CAP_SYS_ADMIN";
    // The file has to be written before the file system turns read-only.
    std::ofstream(tmpfs.Path() + "/D1R10.KBS") << "";
    ASSERT_TRUE(tmpfs.MakeReadOnly());
    directory = tmpfs.Path();
    Scenario s;
    std::string reason;
    // The changed speed makes the exit want a new name, D1R11.KBS. On a read-only file system the
    // create would fail as well, so the run shows which refusal is reported: the delete's 75 and
    // not the create's 67.
    harness::RunResult run = RunOnDirectory(s, {KeyFor('K'), KeyFor('R'), EscKey}, &reason);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, FatalCode);
    EXPECT_EQ(ConsoleLines(s), (Lines{"Error 75 occurred while deleting D1R10.KBS", "Hit any key to return to system"}));
    EXPECT_EQ(reason, "cannot delete D1R10.KBS: read-only file system");
    EXPECT_EQ(access((tmpfs.Path() + "/D1R10.KBS").c_str(), F_OK), 0);
}

TEST_F(HostControlFiles, NameWithControlCharactersIsInvisible) {
    std::ofstream(In("D3R30.KBS")) << "";
    // The escape ends at the R, which is no hexadecimal digit, so the name holds the single byte
    // 01h between "D2" and "R". If either odd name were counted, start-up would abort with exit
    // code 1.
    std::ofstream(In("D2\x01R.KBS")) << "stays";
    std::ofstream(In("D1R10\x1B.KBS")) << "stays";
    Scenario s;
    harness::RunResult run = RunOnDirectory(s);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0) << "one control file only, not three";
    EXPECT_EQ(ConsoleLines(s), (Lines{"KBSens: D3R30.KBS", Closing}));
    EXPECT_EQ(Read(In("D2\x01R.KBS")), "stays");
    EXPECT_EQ(HostNames().size(), 3u);
}

}  // namespace
