// The memory disk of the tests: a directory tree of slots, with faults that a
// test arms before the run.
#include <algorithm>
#include <stdexcept>

#include "platform/model/disk.h"
#include "platform/platform.h"

namespace model {

namespace {

// "SUB\\X.KBS" into its directory ("SUB") and its last name ("X.KBS").
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
    size_t cut = path.find_last_of("\\/");
    directory = cut == std::string::npos ? "" : path.substr(0, cut);
    name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (char& c : directory)
        if (c == '/') c = '\\';
}

std::string Joined(const DiskPath& path) {
    std::string joined;
    for (const std::string& part : path) joined += (joined.empty() ? "" : "\\") + part;
    return joined;
}

}  // namespace

MemoryDisk::MemoryDisk() {
    Directories[""];
    // 1 June 1993, 12:00: a fixed stamp keeps runs alike.
    Date = uint16_t((13 << 9) | (6 << 5) | 1);
    Time = uint16_t(12 << 11);
}

void MemoryDisk::Insert(const std::string& path, DiskEntry entry) {
    std::string directory, name;
    SplitPath(path, directory, name);
    entry.Name = DosUpper(name);
    // A test that sets up what DOS could never hold has a mistake in it.
    bool label = (entry.Attributes & AttrVolumeLabel) != 0;
    if (label ? entry.Name.empty() || entry.Name.size() > 12 : !IsDosName(entry.Name))
        throw std::invalid_argument("MemoryDisk: \"" + name + "\" is not a DOS name");
    auto slots = Directories.find(DosUpper(directory));
    if (slots == Directories.end())
        throw std::invalid_argument("MemoryDisk: no directory \"" + directory + "\" for " + name);
    if (!label && Lookup(slots->second, entry.Name))
        throw std::invalid_argument("MemoryDisk: " + path + " is there already");
    for (Slot& slot : slots->second)
        if (!slot.Used) {
            slot = Slot{true, entry};
            return;
        }
    slots->second.push_back(Slot{true, entry});
}

MemoryDisk& MemoryDisk::Add(const std::string& path, uint8_t attributes, uint32_t size) {
    DiskEntry entry;
    entry.Attributes = attributes;
    entry.Size = size;
    entry.Date = Date;
    entry.Time = Time;
    Insert(path, entry);
    return *this;
}

MemoryDisk& MemoryDisk::AddDirectory(const std::string& path, uint8_t attributes) {
    std::string upper = DosUpper(path);
    for (char& c : upper)
        if (c == '/') c = '\\';
    Add(upper, uint8_t(attributes | AttrDirectory));
    Directories[upper];
    return *this;
}

MemoryDisk& MemoryDisk::SetVolumeLabel(const std::string& label) {
    for (Slot& slot : Directories[""])
        if (slot.Used && (slot.Entry.Attributes & AttrVolumeLabel)) {
            slot.Entry.Name = DosUpper(label);
            return *this;
        }
    return Add(label, AttrVolumeLabel);
}

const DiskEntry* MemoryDisk::Find(const std::string& path) const {
    std::string directory, name;
    SplitPath(DosUpper(path), directory, name);
    auto slots = Directories.find(directory);
    if (slots == Directories.end()) return nullptr;
    for (const Slot& slot : slots->second)
        if (slot.Used && slot.Entry.Name == name && !(slot.Entry.Attributes & AttrVolumeLabel))
            return &slot.Entry;
    return nullptr;
}

std::vector<std::string> MemoryDisk::Names(const std::string& directory, bool withLabel) const {
    std::vector<std::string> names;
    auto slots = Directories.find(DosUpper(directory));
    if (slots == Directories.end()) return names;
    for (const Slot& slot : slots->second)
        if (slot.Used && (withLabel || !(slot.Entry.Attributes & AttrVolumeLabel)))
            names.push_back(slot.Entry.Name);
    return names;
}

MemoryDisk& MemoryDisk::Fail(Operation operation, uint16_t code, const std::string& name, unsigned skip) {
    Faults.push_back(Fault{operation, code, DosUpper(name), skip});
    return *this;
}

bool MemoryDisk::Injected(Operation operation, const std::string& name, uint16_t& code) {
    for (auto fault = Faults.begin(); fault != Faults.end(); ++fault) {
        if (fault->What != operation || (!fault->Name.empty() && fault->Name != name)) continue;
        if (fault->Skip > 0) {
            --fault->Skip;
            return false;
        }
        code = fault->Code;
        Faults.erase(fault);
        return true;
    }
    return false;
}

std::vector<MemoryDisk::Slot>* MemoryDisk::Directory(const DiskPath& path) {
    auto slots = Directories.find(Joined(path));
    return slots == Directories.end() ? nullptr : &slots->second;
}

MemoryDisk::Slot* MemoryDisk::Lookup(std::vector<Slot>& slots, const std::string& name) {
    for (Slot& slot : slots)
        if (slot.Used && slot.Entry.Name == name && !(slot.Entry.Attributes & AttrVolumeLabel)) return &slot;
    return nullptr;
}

uint16_t MemoryDisk::List(const DiskPath& path, std::vector<DiskEntry>& entries) {
    uint16_t code;
    if (Injected(Operation::List, Joined(path), code)) return code;
    std::vector<Slot>* slots = Directory(path);
    if (!slots) return DosPathNotFound;
    entries.clear();
    for (const Slot& slot : *slots)
        if (slot.Used) entries.push_back(slot.Entry);
    return 0;
}

uint16_t MemoryDisk::Delete(const DiskPath& path, const std::string& name) {
    uint16_t code;
    if (Injected(Operation::Delete, name, code)) return code;
    std::vector<Slot>* slots = Directory(path);
    if (!slots) return DosPathNotFound;
    Slot* slot = Lookup(*slots, name);
    if (!slot || (slot->Entry.Attributes & (AttrHidden | AttrSystem))) return DosFileNotFound;
    if (slot->Entry.Attributes & (AttrReadOnly | AttrDirectory)) return DosAccessDenied;
    slot->Used = false;
    return 0;
}

uint16_t MemoryDisk::Create(const DiskPath& path, const std::string& name, uint8_t attributes, int& file) {
    uint16_t code;
    if (Injected(Operation::Create, name, code)) return code;
    std::vector<Slot>* slots = Directory(path);
    if (!slots) return DosPathNotFound;
    if (Open.size() >= MaxOpenFiles) return DosErrorTooManyOpenFiles;
    Slot* slot = Lookup(*slots, name);
    if (slot) {
        if (slot->Entry.Attributes & (AttrReadOnly | AttrHidden | AttrSystem | AttrDirectory)) return DosAccessDenied;
    } else if (DirectoryLimit > 0 &&
               size_t(std::count_if(slots->begin(), slots->end(), [](const Slot& s) { return s.Used; })) >= DirectoryLimit) {
        return DosAccessDenied;
    }
    DiskEntry entry;
    entry.Name = name;
    entry.Attributes = uint8_t((attributes & (AttrReadOnly | AttrHidden | AttrSystem)) | AttrArchive);
    entry.Date = Date;
    entry.Time = Time;
    if (slot) {
        slot->Entry = entry;
    } else {
        std::string directory = Joined(path);
        Insert(directory.empty() ? name : directory + "\\" + name, entry);
    }
    file = NextFile++;
    Open[file] = name;
    return 0;
}

uint16_t MemoryDisk::Close(int file) {
    auto open = Open.find(file);
    if (open == Open.end()) return DosErrorInvalidHandle;
    uint16_t code;
    std::string name = open->second;
    Open.erase(open);
    if (Injected(Operation::Close, name, code)) return code;
    return 0;
}

}  // namespace model
