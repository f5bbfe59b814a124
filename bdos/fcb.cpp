// Fcb to host file mapping and the list of open files.
#include "bdos/fcb.h"

#include <new>

#include "bdos/bdos.h"
#include "bdos/memory.h"
#include "host/drives.h"

namespace orvell {

namespace {

// Appends the bytes of a blank-padded field up to its first blank.
int CopyField(Machine& m, uint32_t address, int width, char* out, int at) {
    for (int i = 0; i < width; ++i) {
        // Bit 7 is dropped before the blank test, so a blank with its high bit set (0xA0) ends the
        // field too.
        char c = char(MemoryByte(m, address + uint32_t(i)) & 0x7F);
        if (c == ' ') break;
        out[at++] = c;
    }
    return at;
}

// Expects bit 7 already cleared. Question marks pass, so a name with wildcards still counts as
// usable.
bool IsPathByte(uint8_t c) {
    return c < 0x20 || c == 0x7F || c == '.' || c == '/' || c == '\\' || c == ':';
}

// Checks the used bytes of a field; sets empty when the field is blank.
bool FieldIsUsable(Machine& m, uint32_t address, int width, bool& empty) {
    empty = true;
    for (int i = 0; i < width; ++i) {
        uint8_t c = MemoryByte(m, address + uint32_t(i)) & 0x7F;
        // Bytes after the first blank go unchecked because CopyField stops at the same place and
        // never copies them.
        if (c == ' ') break;
        if (IsPathByte(c)) return false;
        empty = false;
    }
    return true;
}

// Only the Fcb side is masked here: AddOpenFile stored the key with bit 7 already cleared, so
// changed attribute bits do not hide an open file.
bool KeyMatches(Machine& m, uint16_t fcbAddress, const OpenFileRecord& record) {
    for (int i = 0; i < fcb::KeySize; ++i)
        if ((MemoryByte(m, uint32_t(fcbAddress) + fcb::Name + i) & 0x7F) != record.key[i]) return false;
    return true;
}

}  // namespace

// The longest result fills out exactly: 2 for the drive, 8 for the name, 1 for the dot, 3 for the
// type and the NUL make 15.
void MakeHostFileName(Machine& m, uint16_t address, char* out) {
    int at = 0;
    uint8_t drive = MemoryByte(m, address);
    if (drive != 0) {
        out[at++] = host::DriveCodeLetter(drive);
        out[at++] = ':';
    }
    at = CopyField(m, uint32_t(address) + fcb::Name, 8, out, at);
    // Written even for a blank type: name "PROG" without a type gives "PROG.".
    out[at++] = '.';
    at = CopyField(m, uint32_t(address) + fcb::Type, 3, out, at);
    out[at] = '\0';
}

bool HostFileNameIsUsable(Machine& m, uint16_t address) {
    if (MemoryByte(m, address) > 26) return false;
    bool nameEmpty, typeEmpty;
    if (!FieldIsUsable(m, uint32_t(address) + fcb::Name, 8, nameEmpty)) return false;
    if (!FieldIsUsable(m, uint32_t(address) + fcb::Type, 3, typeEmpty)) return false;
    // A blank type is accepted; only the name has to hold something.
    return !nameEmpty;
}

// Example: high bits set in t1 and t3 but not in t2 give 0x01 | 0x20 = 0x21.
uint16_t FcbAttributes(Machine& m, uint16_t fcbAddress) {
    uint16_t attributes = 0;
    if (MemoryByte(m, uint32_t(fcbAddress) + fcb::Type) & 0x80) attributes |= host::attr::ReadOnly;
    if (MemoryByte(m, uint32_t(fcbAddress) + fcb::Type + 1) & 0x80) attributes |= host::attr::Hidden;
    if (MemoryByte(m, uint32_t(fcbAddress) + fcb::Type + 2) & 0x80) attributes |= host::attr::Archive;
    return attributes;
}

host::Handle FcbHandle(Machine& m, uint16_t fcbAddress) {
    return MemoryWord(m, uint32_t(fcbAddress) + fcb::Handle);
}

FoundOpenFile FindOpenFile(Machine& m, uint16_t fcbAddress) {
    OpenFileRecord* previous = nullptr;
    for (OpenFileRecord* r = TheBdos().openFileList; r; previous = r, r = r->next)
        if (KeyMatches(m, fcbAddress, *r)) return {r, previous};
    // An empty result tests false, and RemoveOpenFile accepts it as nothing to do.
    return {};
}

FoundOpenFile FindOpenHandle(Machine& m, uint16_t fcbAddress) {
    host::Handle handle = FcbHandle(m, fcbAddress);
    OpenFileRecord* previous = nullptr;
    for (OpenFileRecord* r = TheBdos().openFileList; r; previous = r, r = r->next)
        if (r->handle == handle && KeyMatches(m, fcbAddress, *r)) return {r, previous};
    return {};
}

bool AddOpenFile(Machine& m, uint16_t fcbAddress, host::Handle handle) {
    auto* record = new (std::nothrow) OpenFileRecord;
    if (!record) return false;
    record->handle = handle;
    for (int i = 0; i < fcb::KeySize; ++i)
        record->key[i] = MemoryByte(m, uint32_t(fcbAddress) + fcb::Name + i) & 0x7F;
    BdosState& bdos = TheBdos();
    record->next = bdos.openFileList;
    bdos.openFileList = record;
    return true;
}

// Use found before the list changes again, since it holds bare pointers to the record and its
// neighbour. Without a previous record the found one is the head.
void RemoveOpenFile(const FoundOpenFile& found) {
    if (!found.record) return;
    if (found.previous)
        found.previous->next = found.record->next;
    else
        TheBdos().openFileList = found.record->next;
    delete found.record;
}

void CloseOpenFiles() {
    BdosState& bdos = TheBdos();
    while (OpenFileRecord* record = bdos.openFileList) {
        // The record leaves the list before its handle is closed, so the head never points at a
        // released record and a second call finds an empty list.
        bdos.openFileList = record->next;
        host::Close(record->handle);
        delete record;
    }
}

}  // namespace orvell
