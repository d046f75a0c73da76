// DOS in the model: the disk transfer area, find first and find next, the
// interrupt vectors, delete, create and close, over the machine's current
// disk; and the failures a test injects (Machine::Fail).
//
// Map: names (the 11-character search template) - the search record - the
// calls that can fail, and the faults - the INT 21h functions.
//
// Where this differs from DOS: names are plain names in the current
// directory, which is all the program ever gives (no drive letters, no
// paths: a name holding ':' or a backslash names nothing); a search takes its
// matches when it starts, so entries made or removed before find next do not
// change what it reports. A critical error fails the call with error 83
// whatever the handler answers (DOS would carry on after "ignore", with
// results that depend on what it was doing).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/model/disk.h"
#include "platform/model/dos.h"
#include "platform/model/machine.h"
#include "platform/platform.h"

namespace model {

namespace {

constexpr char CurrentDrive = 'C';   // what the search record names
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

// The name a search record shows for an entry.
std::string ShownName(const DiskEntry& entry) { return NameOf(EntryTemplate(entry)); }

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

bool HasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// The name to delete or create, as DOS would store it, or "" when it cannot
// be a file's name.
std::string FileName(const std::string& given) {
    if (given.empty() || HasWildcards(given)) return "";
    std::string name = NameOf(Template(given));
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
    std::string shown = ShownName(entry);
    std::memcpy(record + 0x1E, shown.data(), std::min<size_t>(shown.size(), 12));
}

uint8_t* TransferArea(Machine& machine) {
    return machine.Dos.DiskTransferArea ? machine.Dos.DiskTransferArea : &machine.At(ProgramSegment, 0x80);
}

}  // namespace

const std::vector<uint16_t>& DosErrorsOf(uint8_t function) {
    static const std::map<uint8_t, std::vector<uint16_t>> errors = {
        {0x4E, {DosFileNotFound, DosPathNotFound, DosNoMoreFiles}},
        {0x4F, {DosNoMoreFiles}},
        {0x41, {DosFileNotFound, DosPathNotFound, DosAccessDenied}},
        {0x3C, {DosPathNotFound, DosErrorTooManyOpenFiles, DosAccessDenied}},
        {0x3E, {DosErrorInvalidHandle}},
        {0x40, {DosAccessDenied, DosErrorInvalidHandle}},
    };
    static const std::vector<uint16_t> none;
    auto found = errors.find(function);
    return found == errors.end() ? none : found->second;
}

uint16_t Machine::DosCall(uint8_t function, const std::string& line, const std::string& name) {
    Deliver();
    ++Dos.Calls;
    Record(line);
    if (DosErrorsOf(function).empty()) return 0;
    std::vector<DosFault>& faults = Dos.Faults;
    for (auto fault = faults.begin(); fault != faults.end(); ++fault) {
        if (fault->Function != 0 && fault->Function != function) continue;
        if (!fault->Name.empty() && DosUpper(fault->Name) != DosUpper(name)) continue;
        if (fault->Countdown > 1) {
            --fault->Countdown;
            continue;
        }
        uint16_t error = fault->Error;
        if (!fault->Persistent) faults.erase(fault);
        if (error != DosFault::CriticalError) return error;
        return RaiseCriticalError();
    }
    return 0;
}

uint16_t Machine::RaiseCriticalError() {
    Record("int24 AH=" + Hex(Dos.CriticalAh, 2) + " DI=" + Hex(Dos.CriticalDi, 2));
    uint16_t offset = Word(0, 0x24 * 4), segment = Word(0, 0x24 * 4 + 2);
    uint16_t entrySegment = 0, entryOffset = 0;
    ::CriticalErrorEntry(entrySegment, entryOffset);
    if (segment == entrySegment && offset == entryOffset) {
        Dos.CriticalAnswer = CriticalErrorHandler();
    } else {
        // DOS's own handler: "Abort, Retry, Fail?" on the screen; the user
        // is taken to answer Fail.
        Dos.PromptShown = true;
        Dos.CriticalAnswer = 3;
    }
    return DosErrorFailOnCritical;
}

}  // namespace model

using model::Current;
using model::Machine;

DosResult DosSetDiskTransferArea(uint8_t* area) {
    Machine& machine = Current();
    machine.DosCall(0x1A, "int21 1A");
    machine.Dos.DiskTransferArea = area;
    return DosResult{false, 0x1A00};
}

DosResult DosFindFirst(const char* pattern, uint16_t attributes) {
    Machine& machine = Current();
    machine.Dos.FindState = model::DosState::Search{};
    std::vector<std::string>& returned = machine.Dos.SearchResults[pattern];
    returned.clear();
    if (uint16_t code = machine.DosCall(0x4E, "int21 4E CX=" + model::Hex(attributes, 4) + " " + pattern, pattern))
        return model::Failed(code);
    std::string given = model::DosUpper(pattern);
    if (given.empty()) return model::Failed(DosFileNotFound);
    if (!machine.Dos.CurrentDisk) return model::Failed(DosPathNotFound);
    std::string form = model::Template(given);
    std::vector<model::DiskEntry> entries;
    if (uint16_t code = machine.Dos.CurrentDisk->Search(form, entries)) return model::Failed(code);
    for (const model::DiskEntry& entry : entries)
        if (model::AttributesMatch(attributes, entry.Attributes) &&
            model::TemplateMatches(form, model::EntryTemplate(entry)))
            machine.Dos.FindState.Matches.push_back(entry);
    if (machine.Dos.FindState.Matches.empty()) return model::Failed(DosNoMoreFiles);
    machine.Dos.FindState.Template = form;
    machine.Dos.FindState.Pattern = pattern;
    machine.Dos.FindState.Mask = attributes;
    returned.push_back(model::ShownName(machine.Dos.FindState.Matches[0]));
    model::FillRecord(model::TransferArea(machine), form, attributes, 0, machine.Dos.FindState.Matches[0]);
    machine.Dos.FindState.Next = 1;
    return DosResult{false, 0};
}

DosResult DosFindNext() {
    Machine& machine = Current();
    if (uint16_t code = machine.DosCall(0x4F, "int21 4F")) return model::Failed(code);
    model::DosState::Search& search = machine.Dos.FindState;
    if (search.Next >= search.Matches.size()) return model::Failed(DosNoMoreFiles);
    model::FillRecord(model::TransferArea(machine), search.Template, search.Mask, search.Next,
                      search.Matches[search.Next]);
    machine.Dos.SearchResults[search.Pattern].push_back(model::ShownName(search.Matches[search.Next]));
    ++search.Next;
    return DosResult{false, 0};
}

DosResult DosGetVector(uint8_t vector, uint16_t& segment, uint16_t& offset) {
    Machine& machine = Current();
    machine.DosCall(0x35, "int21 35 " + model::Hex(vector, 2));
    offset = machine.Word(0, uint16_t(vector * 4));
    segment = machine.Word(0, uint16_t(vector * 4 + 2));
    return DosResult{false, uint16_t(0x3500 | vector)};
}

DosResult DosSetVector(uint8_t vector, uint16_t segment, uint16_t offset) {
    Machine& machine = Current();
    machine.DosCall(0x25, "int21 25 " + model::Hex(vector, 2) + " " + model::Hex(segment, 4) + ":" +
                              model::Hex(offset, 4));
    machine.SetWord(0, uint16_t(vector * 4), offset);
    machine.SetWord(0, uint16_t(vector * 4 + 2), segment);
    return DosResult{false, uint16_t(0x2500 | vector)};
}

DosResult DosDelete(const char* name) {
    Machine& machine = Current();
    if (uint16_t code = machine.DosCall(0x41, std::string("int21 41 ") + name, name)) return model::Failed(code);
    if (!machine.Dos.CurrentDisk) return model::Failed(DosPathNotFound);
    std::string file = model::FileName(model::DosUpper(name));
    if (file.empty()) return model::Failed(DosFileNotFound);
    if (uint16_t code = machine.Dos.CurrentDisk->Delete(file)) return model::Failed(code);
    return DosResult{false, 0};
}

// The program creates only ordinary files (CX = 0): the attributes asked for
// are not looked at.
DosResult DosCreate(const char* name, uint16_t attributes) {
    (void)attributes;
    Machine& machine = Current();
    if (uint16_t code = machine.DosCall(0x3C, std::string("int21 3C ") + name, name)) return model::Failed(code);
    std::string file = model::FileName(model::DosUpper(name));
    if (!machine.Dos.CurrentDisk || file.empty()) return model::Failed(DosPathNotFound);
    uint16_t handle = model::FirstFileHandle;
    while (handle < model::HandleTableSize && machine.Dos.OpenFiles.count(handle)) ++handle;
    if (handle == model::HandleTableSize) return model::Failed(model::DosErrorTooManyOpenFiles);
    int opened = -1;
    if (uint16_t code = machine.Dos.CurrentDisk->Create(file, opened)) return model::Failed(code);
    machine.Dos.OpenFiles[handle] = opened;
    return DosResult{false, handle};
}

DosResult DosClose(uint16_t handle) {
    Machine& machine = Current();
    if (uint16_t code = machine.DosCall(0x3E, "int21 3E")) return model::Failed(code);
    auto open = machine.Dos.OpenFiles.find(handle);
    if (open == machine.Dos.OpenFiles.end()) {
        // The standard devices close without complaint.
        return handle < model::FirstFileHandle ? DosResult{false, 0} : model::Failed(model::DosErrorInvalidHandle);
    }
    int file = open->second;
    machine.Dos.OpenFiles.erase(open);
    if (uint16_t code = machine.Dos.CurrentDisk ? machine.Dos.CurrentDisk->Close(file) : 0) return model::Failed(code);
    return DosResult{false, 0};
}
