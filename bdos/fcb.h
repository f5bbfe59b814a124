// File control blocks: their layout, the host file name made from one, the
// attribute bits, and the list of host files a program has open.
#pragma once

#include <cstdint>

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

// A record number (or a count of records) as the extent it falls in and the
// record within that extent: ex and cr of an Fcb, or d2 and d3.
struct ExtentPosition {
    uint8_t extent;
    uint8_t record;
};
constexpr ExtentPosition SplitRecords(uint64_t records) {
    return {uint8_t(records / RecordsPerExtent), uint8_t(records % RecordsPerExtent)};
}

// The largest file the 8-bit extent fields describe: 256 full extents.
constexpr uint64_t MaxSequentialRecords = 256 * RecordsPerExtent;

// SplitRecords capped at what the fields reach: from 256 extents on, extent
// 255 with record 0x80, a full last extent as a count and the place beyond
// its last record as a position.
constexpr ExtentPosition CappedPosition(uint64_t records) {
    return records >= MaxSequentialRecords ? ExtentPosition{0xFF, uint8_t(RecordsPerExtent)} : SplitRecords(records);
}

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

struct OpenFileRecord {
    host::Handle handle = 0;
    uint8_t key[fcb::KeySize] = {};   // Fcb bytes 1..11, bit 7 cleared
    OpenFileRecord* next = nullptr;   // the next older record
};

// A record found in the list, with the record before it (for removal).
struct FoundOpenFile {
    OpenFileRecord* record = nullptr;
    OpenFileRecord* previous = nullptr;
    explicit operator bool() const { return record != nullptr; }
};

// The newest record whose key equals the Fcb's name and type (bit 7
// cleared); the drive code takes no part.
FoundOpenFile FindOpenFile(Machine& m, uint16_t fcbAddress);

// The record whose handle is the one in the Fcb's bytes 16 and 17 and whose
// key is the Fcb's name and type: the only way close, read and write accept
// the handle an Fcb carries.
FoundOpenFile FindOpenHandle(Machine& m, uint16_t fcbAddress);

// A new record with the Fcb's key and handle at the head of the list. False
// when no memory is left; the list is then unchanged.
bool AddOpenFile(Machine& m, uint16_t fcbAddress, host::Handle handle);

// Takes a found record out of the list and releases it; its handle is not
// closed here.
void RemoveOpenFile(const FoundOpenFile& found);

// Closes the host file of every record and empties the list.
void CloseOpenFiles();

// The handle in Fcb bytes 16 and 17.
host::Handle FcbHandle(Machine& m, uint16_t fcbAddress);

}  // namespace orvell
