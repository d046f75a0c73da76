// The memory disk of the tests: one directory of slots.
#include <algorithm>
#include <stdexcept>

#include "platform/model/disk.h"
#include "platform/platform.h"

namespace model {

// Keeps a DOS directory in memory as a row of slots and answers list, create, close and delete
// calls with 0 or a DOS error code. Tests fill it through Add, AddDirectory and SetVolumeLabel,
// and new entries go through Insert, which checks them. Deleting only marks a slot unused and the
// next new entry takes the first such slot, so listing order follows slots, not age. Volume labels
// share the slots but are skipped by name lookups.
MemoryDisk::MemoryDisk() {
    // 1 June 1993, 12:00: a fixed stamp keeps runs alike.
    date_ = uint16_t((13 << 9) | (6 << 5) | 1);
    // The hour sits in bits 11 to 15, with minutes and seconds left 0, so 12 << 11 gives 6000h.
    time_ = uint16_t(12 << 11);
}

void MemoryDisk::Insert(DiskEntry entry) {
    std::string given = entry.Name;
    entry.Name = DosUpper(given);
    // A test that sets up what DOS could never hold has a mistake in it.
    bool label = (entry.Attributes & AttrVolumeLabel) != 0;
    // A label needs only 1 to 12 characters; any other entry must pass IsDosName.
    if (label ? entry.Name.empty() || entry.Name.size() > 12 : !IsDosName(entry.Name))
        throw std::invalid_argument("MemoryDisk: \"" + given + "\" is not a DOS name");
    if (!label && Lookup(entry.Name)) throw std::invalid_argument("MemoryDisk: " + given + " is there already");
    for (Slot& slot : slots_)
        if (!slot.Used) {
            slot = Slot{true, entry};
            return;
        }
    slots_.push_back(Slot{true, entry});
}

MemoryDisk& MemoryDisk::Add(const std::string& name, uint8_t attributes, uint32_t size) {
    DiskEntry entry;
    entry.Name = name;
    entry.Attributes = attributes;
    entry.Size = size;
    entry.Date = date_;
    entry.Time = time_;
    Insert(entry);
    return *this;
}

MemoryDisk& MemoryDisk::AddDirectory(const std::string& name, uint8_t attributes) {
    return Add(name, uint8_t(attributes | AttrDirectory));
}

MemoryDisk& MemoryDisk::SetVolumeLabel(const std::string& label) {
    for (Slot& slot : slots_)
        if (slot.Used && (slot.Entry.Attributes & AttrVolumeLabel)) {
            slot.Entry.Name = DosUpper(label);
            return *this;
        }
    return Add(label, AttrVolumeLabel);
}

// The result points straight into a slot, so use it only until the disk next changes.
const DiskEntry* MemoryDisk::Find(const std::string& name) const {
    std::string upper = DosUpper(name);
    for (const Slot& slot : slots_)
        if (slot.Used && slot.Entry.Name == upper && !(slot.Entry.Attributes & AttrVolumeLabel)) return &slot.Entry;
    return nullptr;
}

std::vector<std::string> MemoryDisk::Names(bool withLabel) const {
    std::vector<std::string> names;
    for (const Slot& slot : slots_)
        if (slot.Used && (withLabel || !(slot.Entry.Attributes & AttrVolumeLabel))) names.push_back(slot.Entry.Name);
    return names;
}

// Compares exactly, unlike Find, which raises the name to upper case first.
MemoryDisk::Slot* MemoryDisk::Lookup(const std::string& name) {
    for (Slot& slot : slots_)
        if (slot.Used && slot.Entry.Name == name && !(slot.Entry.Attributes & AttrVolumeLabel)) return &slot;
    return nullptr;
}

uint16_t MemoryDisk::List(std::vector<DiskEntry>& entries) {
    entries.clear();
    for (const Slot& slot : slots_)
        if (slot.Used) entries.push_back(slot.Entry);
    return 0;
}

uint16_t MemoryDisk::Delete(const std::string& name) {
    Slot* slot = Lookup(name);
    // Tested before the read-only bit, so a hidden read-only file answers not found rather than
    // access denied.
    if (!slot || (slot->Entry.Attributes & (AttrHidden | AttrSystem))) return DosFileNotFound;
    if (slot->Entry.Attributes & (AttrReadOnly | AttrDirectory)) return DosAccessDenied;
    slot->Used = false;
    return 0;
}

uint16_t MemoryDisk::Create(const std::string& name, int& file) {
    if (open_.size() >= MaxOpenFiles) return DosErrorTooManyOpenFiles;
    Slot* slot = Lookup(name);
    if (slot) {
        // An existing plain or read-write file is replaced in its own slot, so it keeps its place
        // and skips the directory limit.
        if (slot->Entry.Attributes & (AttrReadOnly | AttrHidden | AttrSystem | AttrDirectory)) return DosAccessDenied;
    } else if (DirectoryLimit > 0 &&
               size_t(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.Used; })) >= DirectoryLimit) {
        return DosAccessDenied;
    }
    DiskEntry entry;
    entry.Name = name;
    entry.Attributes = AttrArchive;
    entry.Date = date_;
    entry.Time = time_;
    if (slot)
        slot->Entry = entry;
    else
        Insert(entry);
    // Handles count upward and are not reused after Close.
    file = nextFile_++;
    open_[file] = name;
    return 0;
}

uint16_t MemoryDisk::Close(int file) {
    // erase returns how many entries it removed, so closing the same handle twice gives the
    // invalid-handle error.
    return open_.erase(file) ? 0 : DosErrorInvalidHandle;
}

}  // namespace model
