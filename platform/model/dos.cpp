// DOS in the model: the disk transfer area, find first and find next, the
// interrupt vectors, delete, create and close, over the machine's current
// disk; and the critical error that a test raises during a chosen call.
//
// Map: names (drive, path, the 11-character search template) - the search
// record - the critical error - the INT 21h functions.
//
// Where this differs from DOS: there is one drive, C:, whose root is the
// current directory; subdirectories have no "." and ".." entries; a search
// takes its matches when it starts, so entries made or removed before find
// next do not change what it reports. A critical error fails the call with
// error 83 whatever the handler answers (DOS would carry on after "ignore",
// with results that depend on what it was doing).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/model/disk.h"
#include "platform/model/machine.h"
#include "platform/platform.h"
#include "toolkit/filesearch.h"

namespace model {

namespace {

constexpr char CurrentDrive = 'C';
constexpr uint16_t FirstFileHandle = 5, HandleTableSize = 20;   // 0 to 4: the standard devices
constexpr uint16_t ProgramSegment = 0x1000;                      // where the program's PSP is

std::string Hex(unsigned value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The 11-character template DOS makes of a name: 8 for the name, 3 for the
// extension, blank-padded, upper case; "*" fills the rest of its field with
// "?"; what does not fit is dropped.
std::string Template(const std::string& name) {
    std::string result(11, ' ');
    size_t dot = name.find('.');
    auto fill = [&](const std::string& text, size_t at, size_t width) {
        for (size_t i = 0; i < text.size() && i < width; ++i) {
            if (text[i] == '*') {
                for (size_t j = i; j < width; ++j) result[at + j] = '?';
                return;
            }
            result[at + i] = text[i];
        }
    };
    fill(name.substr(0, dot), 0, 8);
    if (dot != std::string::npos) fill(name.substr(dot + 1), 8, 3);
    return DosUpper(result);
}

// An entry's template. A volume label is 11 characters with no dot of its
// own; one longer than 8 shows its last three as an extension.
std::string EntryTemplate(const DiskEntry& entry) {
    if (!(entry.Attributes & AttrVolumeLabel) || entry.Name.find('.') != std::string::npos)
        return Template(entry.Name);
    std::string result(11, ' ');
    for (size_t i = 0; i < 11 && i < entry.Name.size(); ++i) result[i] = entry.Name[i];
    return DosUpper(result);
}

// Back from a template to a name with its dot ("D1R10   KBS" to "D1R10.KBS").
std::string NameOf(const std::string& form) {
    std::string base = form.substr(0, 8), extension = form.substr(8, 3);
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? base : base + "." + extension;
}

bool TemplateMatches(const std::string& pattern, const std::string& form) {
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != form[i]) return false;
    return true;
}

// The attribute rule of a search: read-only and archive files are always
// found, hidden, system files and directories only when the mask names
// them; the volume label only when the mask has 08h, and a mask of 08h alone
// finds nothing else.
bool AttributesMatch(uint16_t mask, uint8_t attributes) {
    if (attributes & AttrVolumeLabel) return (mask & AttrVolumeLabel) != 0;
    if (mask == AttrVolumeLabel) return false;
    uint8_t asked = attributes & (AttrHidden | AttrSystem | AttrDirectory);
    return (asked & ~mask) == 0;
}

// A name as DOS takes it apart: the drive, the directories, the last name.
struct Parsed {
    DiskPath Path;
    std::string Last;   // as given, upper case; may hold wildcards
};

bool HasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// 0 or 3: a drive other than the current one, a directory name that is not
// a valid name, ".." above the root.
uint16_t Parse(const char* text, Parsed& parsed) {
    std::string rest = text;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (DosUpper(rest.substr(0, 1))[0] != CurrentDrive) return DosPathNotFound;
        rest.erase(0, 2);
    }
    size_t cut = rest.find_last_of("\\/");
    parsed.Last = DosUpper(cut == std::string::npos ? rest : rest.substr(cut + 1));
    std::string directories = cut == std::string::npos ? "" : rest.substr(0, cut);
    size_t start = 0;
    while (start <= directories.size()) {
        size_t end = directories.find_first_of("\\/", start);
        if (end == std::string::npos) end = directories.size();
        std::string part = directories.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;   // the root, or the directory itself
        if (part == "..") {
            if (parsed.Path.empty()) return DosPathNotFound;
            parsed.Path.pop_back();
            continue;
        }
        std::string name = NameOf(Template(part));
        if (HasWildcards(part) || !IsDosName(name)) return DosPathNotFound;
        parsed.Path.push_back(name);
    }
    return 0;
}

// The name to delete or create, as DOS would store it, or "" when the last
// part of the name cannot be a file's name.
std::string FileName(const std::string& last) {
    if (last.empty() || HasWildcards(last)) return "";
    std::string name = NameOf(Template(last));
    return IsDosName(name) ? name : "";
}

DosResult Failed(uint16_t code) { return DosResult{true, code}; }

// The 43-byte search record: DOS's own search state in the first 21 bytes
// (drive, template, mask, entry number), then the entry found.
void FillRecord(uint8_t* record, const std::string& pattern, uint16_t mask, size_t index, const DiskEntry& entry) {
    std::memset(record, 0, 43);
    record[0] = uint8_t(CurrentDrive - 'A' + 1);
    std::memcpy(record + 1, pattern.data(), 11);
    record[0x0C] = uint8_t(mask);
    record[0x0D] = uint8_t(index);
    record[0x0E] = uint8_t(index >> 8);
    record[0x15] = entry.Attributes;
    record[0x16] = uint8_t(entry.Time);
    record[0x17] = uint8_t(entry.Time >> 8);
    record[0x18] = uint8_t(entry.Date);
    record[0x19] = uint8_t(entry.Date >> 8);
    for (int i = 0; i < 4; ++i) record[0x1A + i] = uint8_t(entry.Size >> (8 * i));
    std::string shown = NameOf(EntryTemplate(entry));
    std::memcpy(record + 0x1E, shown.data(), std::min<size_t>(shown.size(), 12));
}

uint8_t* TransferArea(Machine& machine) {
    return machine.DiskTransferArea ? machine.DiskTransferArea : &machine.At(ProgramSegment, 0x80);
}

}  // namespace

bool Machine::DosCall(const std::string& line, bool touchesDisk) {
    Deliver();
    ++DosCalls;
    Record(line);
    if (!touchesDisk || std::find(CriticalOnCall.begin(), CriticalOnCall.end(), DosCalls) == CriticalOnCall.end())
        return false;
    Record("int24 AH=" + Hex(CriticalAh, 2) + " DI=" + Hex(CriticalDi, 2));
    uint16_t offset = Word(0, 0x24 * 4), segment = Word(0, 0x24 * 4 + 2);
    uint16_t entrySegment = 0, entryOffset = 0;
    ::CriticalErrorEntry(entrySegment, entryOffset);
    if (segment == entrySegment && offset == entryOffset) {
        CriticalAnswer = CriticalErrorHandler();
    } else {
        // DOS's own handler: "Abort, Retry, Fail?" on the screen; the user
        // is taken to answer Fail.
        DosPromptShown = true;
        CriticalAnswer = 3;
    }
    return true;
}

}  // namespace model

using model::Current;
using model::Machine;

DosResult DosSetDiskTransferArea(uint8_t* area) {
    Machine& machine = Current();
    machine.DosCall("int21 1A", false);
    machine.DiskTransferArea = area;
    return DosResult{false, 0x1A00};
}

DosResult DosFindFirst(const char* pattern, uint16_t attributes) {
    Machine& machine = Current();
    machine.FindState = Machine::Search{};
    if (machine.DosCall("int21 4E CX=" + model::Hex(attributes, 4) + " " + pattern, true))
        return model::Failed(model::DosErrorFailOnCritical);
    model::Parsed parsed;
    if (uint16_t code = model::Parse(pattern, parsed)) return model::Failed(code);
    if (parsed.Last.empty()) return model::Failed(DosFileNotFound);
    if (!machine.CurrentDisk) return model::Failed(DosPathNotFound);
    std::string form = model::Template(parsed.Last);
    std::vector<model::DiskEntry> entries;
    if (uint16_t code = machine.CurrentDisk->Search(parsed.Path, form, entries)) return model::Failed(code);
    for (const model::DiskEntry& entry : entries)
        if (model::AttributesMatch(attributes, entry.Attributes) &&
            model::TemplateMatches(form, model::EntryTemplate(entry)))
            machine.FindState.Matches.push_back(entry);
    if (machine.FindState.Matches.empty()) return model::Failed(DosNoMoreFiles);
    machine.FindState.Template = form;
    machine.FindState.Mask = attributes;
    model::FillRecord(model::TransferArea(machine), form, attributes, 0, machine.FindState.Matches[0]);
    machine.FindState.Next = 1;
    return DosResult{false, 0};
}

DosResult DosFindNext() {
    Machine& machine = Current();
    if (machine.DosCall("int21 4F", true)) return model::Failed(model::DosErrorFailOnCritical);
    Machine::Search& search = machine.FindState;
    if (search.Next >= search.Matches.size()) return model::Failed(DosNoMoreFiles);
    model::FillRecord(model::TransferArea(machine), search.Template, search.Mask, search.Next,
                      search.Matches[search.Next]);
    ++search.Next;
    return DosResult{false, 0};
}

DosResult DosGetVector(uint8_t vector, uint16_t& segment, uint16_t& offset) {
    Machine& machine = Current();
    machine.DosCall("int21 35 " + model::Hex(vector, 2), false);
    offset = machine.Word(0, uint16_t(vector * 4));
    segment = machine.Word(0, uint16_t(vector * 4 + 2));
    return DosResult{false, uint16_t(0x3500 | vector)};
}

DosResult DosSetVector(uint8_t vector, uint16_t segment, uint16_t offset) {
    Machine& machine = Current();
    machine.DosCall("int21 25 " + model::Hex(vector, 2) + " " + model::Hex(segment, 4) + ":" + model::Hex(offset, 4),
                    false);
    machine.SetWord(0, uint16_t(vector * 4), offset);
    machine.SetWord(0, uint16_t(vector * 4 + 2), segment);
    return DosResult{false, uint16_t(0x2500 | vector)};
}

DosResult DosDelete(const char* name) {
    Machine& machine = Current();
    if (machine.DosCall(std::string("int21 41 ") + name, true)) return model::Failed(model::DosErrorFailOnCritical);
    model::Parsed parsed;
    if (uint16_t code = model::Parse(name, parsed)) return model::Failed(code);
    if (!machine.CurrentDisk) return model::Failed(DosPathNotFound);
    std::string file = model::FileName(parsed.Last);
    if (file.empty()) return model::Failed(DosFileNotFound);
    if (uint16_t code = machine.CurrentDisk->Delete(parsed.Path, file)) return model::Failed(code);
    return DosResult{false, 0};
}

DosResult DosCreate(const char* name, uint16_t attributes) {
    Machine& machine = Current();
    if (machine.DosCall(std::string("int21 3C ") + name, true)) return model::Failed(model::DosErrorFailOnCritical);
    model::Parsed parsed;
    if (uint16_t code = model::Parse(name, parsed)) return model::Failed(code);
    std::string file = model::FileName(parsed.Last);
    if (!machine.CurrentDisk || file.empty()) return model::Failed(DosPathNotFound);
    // DOS creates neither directories nor volume labels through 3Ch here.
    if (attributes & (model::AttrDirectory | model::AttrVolumeLabel)) return model::Failed(DosAccessDenied);
    uint16_t handle = model::FirstFileHandle;
    while (handle < model::HandleTableSize && machine.OpenFiles.count(handle)) ++handle;
    if (handle == model::HandleTableSize) return model::Failed(model::DosErrorTooManyOpenFiles);
    int opened = -1;
    if (uint16_t code = machine.CurrentDisk->Create(parsed.Path, file, uint8_t(attributes), opened))
        return model::Failed(code);
    machine.OpenFiles[handle] = opened;
    return DosResult{false, handle};
}

DosResult DosClose(uint16_t handle) {
    Machine& machine = Current();
    if (machine.DosCall("int21 3E", true)) return model::Failed(model::DosErrorFailOnCritical);
    auto open = machine.OpenFiles.find(handle);
    if (open == machine.OpenFiles.end()) {
        // The standard devices close without complaint.
        return handle < model::FirstFileHandle ? DosResult{false, 0} : model::Failed(model::DosErrorInvalidHandle);
    }
    int file = open->second;
    machine.OpenFiles.erase(open);
    if (uint16_t code = machine.CurrentDisk ? machine.CurrentDisk->Close(file) : 0) return model::Failed(code);
    return DosResult{false, 0};
}
