// The names in the current directory are outside input: whatever a user or
// another program left there decides which names DOS shows, and the program
// reads its settings out of fixed positions of the control files' names.
// Random directories, fixed seed: each run from start-up to Esc must end in
// one of the three documented ways, leave every other file as it was, and
// after a normal exit hold exactly the control files that the names read
// give. On the memory disk, and (fewer) on a real directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/model/disk.h"
#include "tests/harness/host_directory.h"
#include "tests/harness/scenario.h"

namespace {

using model::AttrArchive;
using model::AttrDirectory;
using model::AttrHidden;
using model::AttrReadOnly;
using model::AttrSystem;

constexpr int AbortCode = 1, FatalCode = 2;

// A name of the kinds a directory may hold: any bytes, control file shapes
// with odd characters in the fields, other 8.3 names, names too long.
std::string RandomName(std::mt19937& random) {
    auto below = [&random](size_t n) { return size_t(random() % n); };
    const std::string fieldChars = "0123456789012345-- +.aDRHVks\xE9\x81";
    const std::string extensions[] = {".KBS", ".kbs", ".KbS", ".MSS", ".mss", "", ".TXT", ".KB", ".KBSX"};
    auto field = [&](size_t length) {
        std::string text;
        while (text.size() < length) text += fieldChars[below(fieldChars.size())];
        return text;
    };
    std::string extension = extensions[below(std::size(extensions))];
    switch (below(5)) {
    case 0: {
        std::string bytes;
        for (size_t n = 1 + below(14); bytes.size() < n;) bytes += char(1 + below(255));
        return bytes;
    }
    case 1: return std::string(below(4) ? "D" : "d") + field(1) + "R" + field(below(4)) + extension;
    case 2: return std::string("H") + field(below(5)) + "V" + field(below(5)) + extension;
    case 3: return field(1 + below(8)) + extension;
    default: return std::string(9 + below(4), "D1R10H"[below(6)]) + extension;
    }
}

// One directory entry as the host has it and as DOS shows it ("" when DOS
// does not see it).
struct Entry {
    std::string Name, Dos;
    uint8_t Attributes;
    uint32_t Size;
    bool operator<(const Entry& other) const {
        return std::tie(Name, Attributes, Size) < std::tie(other.Name, other.Attributes, other.Size);
    }
    bool operator==(const Entry& other) const {
        return std::tie(Name, Attributes, Size) == std::tie(other.Name, other.Attributes, other.Size);
    }
};

void PrintTo(const Entry& e, std::ostream* out) {
    *out << '"' << e.Name << "\"/" << int(e.Attributes) << "/" << e.Size;
}

bool IsControlFile(const Entry& e, const std::string& extension) {
    size_t dot = e.Dos.find('.');
    return !e.Dos.empty() && !(e.Attributes & AttrDirectory) && dot != std::string::npos &&
           e.Dos.substr(dot + 1) == extension;
}

// A number field of a name: the name padded with blanks to 12 characters,
// leading blanks skipped, one "-", then digits with blanks between them up to
// the first other character.
int Field(const std::string& name, size_t start, size_t length) {
    std::string text = (name + std::string(12, ' ')).substr(start - 1, length);
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) return 0;
    bool negative = text[at] == '-';
    int value = 0;
    for (at += negative; at < text.size() && (text[at] == ' ' || (text[at] >= '0' && text[at] <= '9')); ++at)
        if (text[at] != ' ') value = value * 10 + (text[at] - '0');
    return negative ? -value : value;
}

std::string Digits(int value, size_t width) {
    std::string text = "000" + std::to_string(value);
    return text.substr(text.size() - width);
}

// What a run from start-up to Esc does to `directory`: the exit code, and the
// directory afterwards (as far as the run ends normally or in the abort).
int Predict(std::vector<Entry>& directory, bool mouse) {
    std::vector<Entry> keyboard, mice;
    for (const Entry& e : directory) {
        if (IsControlFile(e, "KBS")) keyboard.push_back(e);
        if (IsControlFile(e, "MSS")) mice.push_back(e);
    }
    if (keyboard.size() > 1 || mice.size() > 1) return AbortCode;
    int delay = 1, rate = 10, horizontal = 8, vertical = 16;
    if (!keyboard.empty()) {
        delay = Field(keyboard[0].Dos, 2, 1);
        rate = Field(keyboard[0].Dos, 4, 2);
    }
    if (!mice.empty()) {
        horizontal = Field(mice[0].Dos, 2, 3);
        vertical = Field(mice[0].Dos, 6, 3);
    }
    // Delete the old file, create the new one: false where DOS refuses.
    auto replace = [&directory](const std::vector<Entry>& old, const std::string& name) {
        if (!old.empty()) {
            if (old[0].Attributes & (AttrReadOnly | AttrHidden | AttrSystem)) return false;
            directory.erase(std::find(directory.begin(), directory.end(), old[0]));
        }
        for (const Entry& e : directory)
            if (e.Dos == name) return false;   // a directory of that name
        directory.push_back(Entry{name, name, AttrArchive, 0});
        return true;
    };
    if (!replace(keyboard, "D" + std::to_string(delay) + "R" + Digits(rate, 2) + ".KBS")) return FatalCode;
    if (mouse && !replace(mice, "H" + Digits(horizontal, 3) + "V" + Digits(vertical, 3) + ".MSS")) return FatalCode;
    return 0;
}

// Checks one run against the prediction; `mouse` says whether the model had
// a mouse driver.
void Check(const std::vector<Entry>& before, const std::vector<Entry>& after, bool mouse, harness::RunResult run,
           const std::string& what) {
    std::vector<Entry> expected = before;
    int code = Predict(expected, mouse);
    ASSERT_TRUE(run.Ended) << what;
    ASSERT_EQ(run.ExitCode, code) << what;
    auto sorted = [](std::vector<Entry> entries) {
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    if (code != FatalCode) {
        ASSERT_EQ(sorted(after), sorted(expected)) << what;
        return;
    }
    // The fatal report: the control files may be anything, nothing else moves.
    auto others = [mouse](std::vector<Entry> entries) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [mouse](const Entry& e) {
                                         return IsControlFile(e, "KBS") || (mouse && IsControlFile(e, "MSS"));
                                     }),
                      entries.end());
        return entries;
    };
    ASSERT_EQ(sorted(others(after)), sorted(others(before))) << what;
}

std::string Describe(const std::vector<Entry>& directory, bool mouse) {
    std::string text = mouse ? "mouse;" : "no mouse;";
    for (const Entry& e : directory) {
        text += " \"";
        for (unsigned char c : e.Name) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += (c >= ' ' && c < 0x7F) ? std::string(1, char(c)) : std::string(escaped);
        }
        text += "\"/" + std::to_string(e.Attributes);
    }
    return text;
}

// The user leaves at once; the fatal report does not wait for a key.
harness::RunResult RunToEsc(harness::Scenario& s, bool mouse) {
    s.Machine.Dos.StdinIsConsole = false;
    if (mouse) s.Machine.InstallMouseDriver(3);
    s.Press(harness::EscKey);
    return s.Run();
}

std::vector<Entry> MemoryEntries(const model::MemoryDisk& disk) {
    std::vector<Entry> entries;
    for (const std::string& name : disk.Names()) {
        const model::DiskEntry* entry = disk.Find(name);
        entries.push_back(Entry{name, name, entry->Attributes, entry->Size});
    }
    return entries;
}

std::vector<Entry> HostEntries(const harness::HostDirectory& directory) {
    std::vector<Entry> entries;
    for (const std::string& name : directory.HostNames()) {
        struct stat info;
        if (lstat(directory.In(name).c_str(), &info) != 0) continue;
        std::string dos = model::DosUpper(name);
        entries.push_back(Entry{name, model::IsDosName(dos) ? dos : "",
                                uint8_t(AttrArchive | ((info.st_mode & S_IWUSR) ? 0 : AttrReadOnly)),
                                uint32_t(info.st_size)});
    }
    return entries;
}

TEST(ControlFileNames, RandomDirectoriesEndAsDocumented) {
    std::mt19937 random(20240613);
    auto below = [&random](size_t n) { return size_t(random() % n); };

    for (int round = 0; round < 3000; ++round) {
        harness::Scenario s;
        for (size_t n = below(5); n > 0; --n) {
            std::string name = RandomName(random);
            if (!model::IsDosName(model::DosUpper(name)) || s.Disk.Has(name)) continue;
            const uint8_t kinds[] = {AttrArchive, AttrArchive, AttrArchive, AttrArchive, AttrArchive,
                                     AttrReadOnly, AttrHidden, AttrSystem, AttrDirectory};
            uint8_t attributes = kinds[below(std::size(kinds))];
            if (attributes == AttrDirectory)
                s.Disk.AddDirectory(name);
            else
                s.Disk.Add(name, attributes, uint32_t(below(3)));
        }
        std::vector<Entry> before = MemoryEntries(s.Disk);
        bool mouse = below(2);
        harness::RunResult run = RunToEsc(s, mouse);
        Check(before, MemoryEntries(s.Disk), mouse, run, Describe(before, mouse));
        ASSERT_EQ(s.Disk.OpenFiles(), 0u);
        if (::testing::Test::HasFatalFailure()) return;
    }

    // Real files: any bytes a host name may hold, read-only ones among them.
    harness::HostDirectory host;
    for (int round = 0; round < 300; ++round) {
        for (const std::string& name : host.HostNames()) unlink(host.In(name).c_str());
        for (size_t n = below(5); n > 0; --n) {
            std::string name = RandomName(random);
            if (name[0] == '.' || name.find('/') != std::string::npos || host.Exists(name)) continue;
            host.Write(name, std::string(below(3), 'x'), below(6) ? 0644 : 0444);
        }
        std::vector<Entry> before = HostEntries(host);
        harness::Scenario s;
        model::HostDisk disk(host.Served());
        ASSERT_TRUE(disk.Ok());
        s.Machine.Dos.CurrentDisk = &disk;
        bool mouse = below(2);
        harness::RunResult run = RunToEsc(s, mouse);
        s.Machine.Dos.CurrentDisk = nullptr;
        Check(before, HostEntries(host), mouse, run, Describe(before, mouse));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
