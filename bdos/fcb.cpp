// Fcb to host file mapping and the list of open files.
#include "bdos/fcb.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bdos/bdos.h"
#include "bdos/memory.h"
#include "host/ascii.h"
#include "host/drives.h"

namespace orvell {

namespace {

// Appends the bytes of a blank-padded field up to its first blank.
int CopyField(Machine& m, uint32_t address, int width, char* out, int at) {
    for (int i = 0; i < width; ++i) {
        char c = char(MemoryByte(m, address + uint32_t(i)) & 0x7F);
        // Only the bytes before the first blank go into the name, so a field of eight blanks adds
        // nothing. No NUL is written here; the caller places it after the last field.
        if (c == ' ') break;
        out[at++] = c;
    }
    return at;
}

bool IsPathByte(uint8_t c) {
    // "?" is not in this set, so a wildcard name passes and delete and search can use it.
    return c < 0x20 || c == 0x7F || c == '.' || c == '/' || c == '\\' || c == ':';
}

// Checks the used bytes of a field; sets empty when the field is blank.
bool FieldIsUsable(Machine& m, uint32_t address, int width, bool& empty) {
    // Stays true only if the very first byte is blank. Callers look at it only after a true
    // return.
    empty = true;
    for (int i = 0; i < width; ++i) {
        uint8_t c = MemoryByte(m, address + uint32_t(i)) & 0x7F;
        if (c == ' ') break;
        if (IsPathByte(c)) return false;
        empty = false;
    }
    return true;
}

bool KeyMatches(Machine& m, uint16_t fcbAddress, const OpenFileRecord& record) {
    // The record's key was stored with bit 7 cleared, so only the Fcb side is masked: attribute
    // bits set after the open do not hide the file.
    for (int i = 0; i < fcb::KeySize; ++i)
        if ((MemoryByte(m, uint32_t(fcbAddress) + fcb::Name + i) & 0x7F) != record.key[i]) return false;
    return true;
}

}  // namespace

uint32_t SequentialRecord(Machine& m, uint16_t fcbAddress) {
    const uint32_t s2 = MemoryByte(m, uint32_t(fcbAddress) + fcb::S2) & 0x7F;
    const uint32_t ex = MemoryByte(m, uint32_t(fcbAddress) + fcb::Extent);
    const uint32_t cr = MemoryByte(m, uint32_t(fcbAddress) + fcb::CurrentRecord) & 0x7F;
    // s2 = 1, ex = 2, cr = 5 gives (32 + 2) x 128 + 5 = 4357. ex is not masked, so ex = 32 with s2
    // = 0 names the same record as ex = 0 with s2 = 1.
    return (s2 * ExtentsPerModule + ex) * RecordsPerExtent + cr;
}

void SetSequentialRecord(Machine& m, uint16_t fcbAddress, uint32_t record) {
    // The cap turns every record past the reach into 262,144, stored as s2 = 64, ex = 0, cr = 0.
    // SequentialRecord reads that back unchanged, so the sequential functions see the end;
    // uncapped, s2 could wrap in its byte and name a low record.
    record = std::min(record, MaxFileRecords);
    const uint32_t extent = record / RecordsPerExtent;
    MemoryByte(m, uint32_t(fcbAddress) + fcb::CurrentRecord) = uint8_t(record % RecordsPerExtent);
    MemoryByte(m, uint32_t(fcbAddress) + fcb::Extent) = uint8_t(extent % ExtentsPerModule);
    MemoryByte(m, uint32_t(fcbAddress) + fcb::S2) = uint8_t(extent / ExtentsPerModule);
}

uint8_t ExtentRecordCount(uint32_t extent, uint32_t fileRecords) {
    const uint64_t first = uint64_t(extent) * RecordsPerExtent;
    // With 300 records, extent 1 is full (128), extent 2 starts at 256 and holds 44, extent 3
    // holds 0.
    if (fileRecords >= first + RecordsPerExtent) return uint8_t(RecordsPerExtent);
    return fileRecords > first ? uint8_t(fileRecords - first) : 0;
}

void MakeHostFileName(Machine& m, uint16_t address, char* out) {
    int at = 0;
    uint8_t drive = MemoryByte(m, address);
    if (drive != 0) {
        out[at++] = host::DriveCodeLetter(drive);
        out[at++] = ':';
    }
    at = CopyField(m, uint32_t(address) + fcb::Name, 8, out, at);
    // The full stop is written even when the type is blank, as in "NAME.". The longest result is 2
    // + 8 + 1 + 3 characters and the NUL, which fills out exactly.
    out[at++] = '.';
    at = CopyField(m, uint32_t(address) + fcb::Type, 3, out, at);
    out[at] = '\0';
}

bool HostFileNameIsUsable(Machine& m, uint16_t address) {
    // This also refuses a drive byte of "?"; BdosSearchFirst puts 0 there before it asks.
    if (MemoryByte(m, address) > 26) return false;
    bool nameEmpty, typeEmpty;
    if (!FieldIsUsable(m, uint32_t(address) + fcb::Name, 8, nameEmpty)) return false;
    if (!FieldIsUsable(m, uint32_t(address) + fcb::Type, 3, typeEmpty)) return false;
    return !nameEmpty;
}

uint16_t FcbAttributes(Machine& m, uint16_t fcbAddress) {
    uint16_t attributes = 0;
    if (MemoryByte(m, uint32_t(fcbAddress) + fcb::Type) & 0x80) attributes |= host::attr::ReadOnly;
    if (MemoryByte(m, uint32_t(fcbAddress) + fcb::Type + 1) & 0x80) attributes |= host::attr::Hidden;
    if (MemoryByte(m, uint32_t(fcbAddress) + fcb::Type + 2) & 0x80) attributes |= host::attr::Archive;
    return attributes;
}

host::Handle FcbHandle(Machine& m, uint16_t fcbAddress) {
    // The program can overwrite these bytes, so the value counts only once FindOpenHandle has
    // matched it to a record.
    return MemoryWord(m, uint32_t(fcbAddress) + fcb::Handle);
}

char FcbDriveLetter(Machine& m, uint16_t fcbAddress) {
    uint8_t code = MemoryByte(m, fcbAddress);
    if (code != 0) return host::DriveCodeLetter(code);
    int current = host::CurrentDrive();
    // Code 0 is resolved anew at each call, so the same Fcb can give another letter after the
    // current drive changes.
    return host::DriveLetter(current >= 0 && current < 26 ? current : 0);
}

FoundOpenFile FindOpenFile(Machine& m, uint16_t fcbAddress) {
    const char drive = FcbDriveLetter(m, fcbAddress);
    OpenFileRecord* previous = nullptr;
    for (OpenFileRecord* r = TheBdos().openFileList; r; previous = r, r = r->next)
        if (r->drive == drive && KeyMatches(m, fcbAddress, *r)) return {r, previous};
    return {};
}

FoundOpenFile FindOpenHandle(Machine& m, uint16_t fcbAddress) {
    // The drive letter is not compared in either pass, so an Fcb with drive code 0 keeps its file
    // when the current drive changes.
    host::Handle handle = FcbHandle(m, fcbAddress);
    OpenFileRecord* previous = nullptr;
    for (OpenFileRecord* r = TheBdos().openFileList; r; previous = r, r = r->next)
        if (r->handle == handle && KeyMatches(m, fcbAddress, *r)) return {r, previous};
    // The handle bytes changed: the record this Fcb itself opened.
    const uint8_t drive = MemoryByte(m, fcbAddress);
    // The first pass left this at the last record; without the restart, a match at the head would
    // be returned with a wrong predecessor.
    previous = nullptr;
    for (OpenFileRecord* r = TheBdos().openFileList; r; previous = r, r = r->next) {
        if (!KeyMatches(m, fcbAddress, *r)) continue;
        for (const OpenFileOwner& owner : r->owners)
            if (owner.used && owner.address == fcbAddress && owner.drive == drive) return {r, previous};
    }
    return {};
}

void AddOpenFileOwner(Machine& m, OpenFileRecord& record, uint16_t fcbAddress) {
    const uint8_t drive = MemoryByte(m, fcbAddress);
    for (const OpenFileOwner& owner : record.owners)
        if (owner.used && owner.address == fcbAddress && owner.drive == drive) return;
    // The slots form a ring: a fifth Fcb replaces the first. The replaced one is still found as
    // long as its handle bytes are intact.
    record.owners[record.nextOwner] = {fcbAddress, drive, true};
    record.nextOwner = (record.nextOwner + 1) % OpenFileOwners;
}

void DropOpenFiles(char drive, const std::string& name) {
    uint8_t key[fcb::KeySize];
    // The key takes the blank-padded form of the records: "READ.ME" becomes "READ", four blanks,
    // "ME" and one blank.
    std::memset(key, ' ', sizeof key);
    size_t dot = name.find('.');
    size_t nameLength = std::min<size_t>(dot == std::string::npos ? name.size() : dot, 8);
    for (size_t i = 0; i < nameLength; ++i) key[i] = uint8_t(UpperCase(name[i]));
    if (dot != std::string::npos)
        for (size_t i = 0; i < 3 && dot + 1 + i < name.size(); ++i) key[8 + i] = uint8_t(UpperCase(name[dot + 1 + i]));
    BdosState& bdos = TheBdos();
    // link points at the pointer that leads to the current record, so the head needs no special
    // case. It moves on only past a record that stays, so several records of one name all go.
    OpenFileRecord** link = &bdos.openFileList;
    while (OpenFileRecord* r = *link) {
        bool same = UpperCase(r->drive) == UpperCase(drive);
        for (int i = 0; same && i < fcb::KeySize; ++i) same = UpperCase(char(r->key[i])) == char(key[i]);
        if (!same) {
            link = &r->next;
            continue;
        }
        *link = r->next;
        host::Close(r->handle);
        delete r;
    }
}

bool AddOpenFile(Machine& m, uint16_t fcbAddress, host::Handle handle, uint32_t records) {
    auto* record = new (std::nothrow) OpenFileRecord;
    // The handle still belongs to the caller here, who must close it.
    if (!record) return false;
    record->handle = handle;
    record->drive = FcbDriveLetter(m, fcbAddress);
    record->records = records;
    AddOpenFileOwner(m, *record, fcbAddress);
    for (int i = 0; i < fcb::KeySize; ++i)
        record->key[i] = MemoryByte(m, uint32_t(fcbAddress) + fcb::Name + i) & 0x7F;
    BdosState& bdos = TheBdos();
    record->next = bdos.openFileList;
    // BdosOpenFile relies on the new record being the head: it picks it up from there and may
    // remove it again with no predecessor.
    bdos.openFileList = record;
    return true;
}

void RemoveOpenFile(const FoundOpenFile& found) {
    // The pair must come from a search made since the last change to the list. The record is freed
    // here, so a caller that still needs the handle copies it first.
    if (!found.record) return;
    if (found.previous)
        found.previous->next = found.record->next;
    else
        TheBdos().openFileList = found.record->next;
    delete found.record;
}

void CloseOpenFiles() {
    BdosState& bdos = TheBdos();
    bdos.largeFilesShown.clear();   // the next program is told again
    while (OpenFileRecord* record = bdos.openFileList) {
        // The head is unlinked before its record is freed, and the result of the close is not
        // looked at, so one failing file does not keep the others open. On an empty list the loop
        // does nothing, which lets EndProgram run twice.
        bdos.openFileList = record->next;
        host::Close(record->handle);
        delete record;
    }
}

}  // namespace orvell
