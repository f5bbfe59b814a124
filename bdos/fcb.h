// File control blocks: their layout, the host file name made from one, the
// attribute bits, and the list of host files a program has open.
#pragma once

#include <cstdint>
#include <string>

#include "host/files.h"
#include "machine/cpu.h"

namespace orvell {

// Offsets in an Fcb (36 bytes in MachineMemory).
namespace fcb {
constexpr uint16_t Drive = 0;      // dr: 0 = current drive, 1 = A ...
constexpr uint16_t Name = 1;       // f1..f8
constexpr uint16_t Type = 9;       // t1..t3; bit 7: read-only, hidden, archive
constexpr uint16_t Extent = 12;    // ex
constexpr uint16_t S1 = 13;
constexpr uint16_t S2 = 14;
constexpr uint16_t RecordCount = 15;   // rc
constexpr uint16_t Handle = 16;        // d0, d1: host handle
constexpr uint16_t LastExtent = 18;    // d2
constexpr uint16_t LastRecords = 19;   // d3: records in the last extent
constexpr uint16_t Position = 20;      // d4..d7: action code / new file position
constexpr uint16_t CurrentRecord = 32; // cr
constexpr uint16_t RandomRecord = 33;  // r0, r1, r2
constexpr uint16_t Size = 36;
constexpr uint16_t RenameBlock = 16;   // rename: the new name block
constexpr uint16_t KeySize = 11;       // name and type
}  // namespace fcb

constexpr uint32_t RecordSize = 128;
constexpr uint32_t RecordsPerExtent = 128;   // what ex and cr, and rc, count
constexpr uint32_t ExtentSize = RecordsPerExtent * RecordSize;   // 16,384 bytes
constexpr uint32_t ExtentsPerModule = 32;    // ex 0 .. 31, then the carry into s2
constexpr uint32_t RecordsPerModule = ExtentsPerModule * RecordsPerExtent;   // 512 KiB

// What sequential and random access reach: 64 modules (s2 0 .. 63), 32 MiB.
// A larger host file shows its first 32 MiB.
constexpr uint32_t MaxFileRecords = 64 * RecordsPerModule;   // 262,144 records
constexpr uint64_t MaxFileBytes = uint64_t(MaxFileRecords) * RecordSize;

// The record an Fcb's ex, s2 and cr name: (s2 x 32 + ex) x 128 + cr. Bit 7
// of s2 and of cr takes no part.
uint32_t SequentialRecord(Machine& m, uint16_t fcbAddress);

// Sets ex, s2 and cr to name record: from MaxFileRecords on s2 is 64, past
// the reach.
void SetSequentialRecord(Machine& m, uint16_t fcbAddress, uint32_t record);

// The records of the logical extent (s2 x 32 + ex) of a file of fileRecords
// records: 128 before its last extent, the rest in it, 0 after it.
uint8_t ExtentRecordCount(uint32_t extent, uint32_t fileRecords);

// HostFileName: at most 14 characters and a NUL.
constexpr int HostFileNameSize = 15;

// Builds HostFileName from the name block at address (an Fcb, or the rename
// block at Fcb + 16): "X:" when the drive code is not 0, the name up to its
// first blank, ".", the type up to its first blank; bit 7 of every byte
// cleared, case kept, question marks passed on. out holds 15 bytes.
void MakeHostFileName(Machine& m, uint16_t address, char* out);

// True when the name block can name a file of its drive and nothing else:
// a drive code of at most 26, a name that is not empty, and no byte in the
// used name or type that the host would read as a path (".", "/", "\",
// ":") or a control character. Such names make the file functions fail.
bool HostFileNameIsUsable(Machine& m, uint16_t address);

// The host attribute word from the high bits of t1, t2, t3: read-only 0x01,
// hidden 0x02, archive 0x20.
uint16_t FcbAttributes(Machine& m, uint16_t fcbAddress);

// ---- OpenFileList --------------------------------------------------------

// An Fcb that opened or made the record: its address and drive code.
struct OpenFileOwner {
    uint16_t address = 0;
    uint8_t drive = 0;
    bool used = false;
};
constexpr int OpenFileOwners = 4;

struct OpenFileRecord {
    host::Handle handle = 0;
    uint8_t key[fcb::KeySize] = {};   // Fcb bytes 1..11, bit 7 cleared
    char drive = 0;                   // the drive letter the file is on
    uint32_t records = 0;             // the file's length in records (at most MaxFileRecords)
    // The Fcbs that opened it, newest last: a program may write over the
    // handle in its Fcb (bytes 16 to 31 are its allocation map on CP/M).
    OpenFileOwner owners[OpenFileOwners];
    int nextOwner = 0;
    OpenFileRecord* next = nullptr;   // the next older record
};

// A record found in the list, with the record before it (for removal).
struct FoundOpenFile {
    OpenFileRecord* record = nullptr;
    OpenFileRecord* previous = nullptr;
    explicit operator bool() const { return record != nullptr; }
};

// The drive letter of an Fcb's drive code (0: the host's current drive).
char FcbDriveLetter(Machine& m, uint16_t fcbAddress);

// The newest record whose key equals the Fcb's name and type (bit 7
// cleared) on the Fcb's drive: A:X and B:X are two files.
FoundOpenFile FindOpenFile(Machine& m, uint16_t fcbAddress);

// The open file of an Fcb for close, read and write: the record whose handle
// is the one in the Fcb's bytes 16 and 17 and whose key is the Fcb's name and
// type; when the program has written over those bytes, the record that this
// very Fcb (address, drive code, name) opened or made.
FoundOpenFile FindOpenHandle(Machine& m, uint16_t fcbAddress);

// A new record with the Fcb's key, drive and handle at the head of the
// list, the Fcb its first owner, the file records records long. False when
// no memory is left; the list is then unchanged.
bool AddOpenFile(Machine& m, uint16_t fcbAddress, host::Handle handle, uint32_t records = 0);

// Notes the Fcb as one that opened the record.
void AddOpenFileOwner(Machine& m, OpenFileRecord& record, uint16_t fcbAddress);

// Closes and drops every record of the file name (an 8.3 host name, any
// case) on drive letter drive: the file is deleted or made anew.
void DropOpenFiles(char drive, const std::string& name);

// Takes a found record out of the list and releases it; its handle is not
// closed here.
void RemoveOpenFile(const FoundOpenFile& found);

// Closes the host file of every record and empties the list (at the end of
// a program).
void CloseOpenFiles();

// The handle in Fcb bytes 16 and 17.
host::Handle FcbHandle(Machine& m, uint16_t fcbAddress);

}  // namespace orvell
