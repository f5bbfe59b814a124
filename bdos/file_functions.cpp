// BDOS file functions 15 to 23, 30 and 33 to 36.
#include <algorithm>
#include <cstring>

#include "bdos/bdos.h"
#include "bdos/fcb.h"
#include "bdos/functions.h"
#include "bdos/memory.h"
#include "host/ascii.h"
#include "machine/image.h"

namespace orvell {

namespace {

// Host open settings of open and make: read and write, no sharing, not
// inherited.
constexpr uint16_t FileOpenMode = host::openmode::ReadWrite | host::openmode::DenyReadWrite |
                                  host::openmode::NoInherit;
constexpr uint16_t ReadOnlyOpenMode = host::openmode::ReadOnly | host::openmode::DenyWrite |
                                      host::openmode::NoInherit;
constexpr uint16_t OpenExisting = host::openflag::OpenIfExists | host::openflag::FailIfNew;
constexpr uint16_t CreateOrReplace = host::openflag::ReplaceIfExists | host::openflag::CreateIfNew;

// Search attributes: ordinary, read-only and hidden files for 17/18;
// ordinary files only for 35.
constexpr uint16_t SearchListAttributes = host::attr::ReadOnly | host::attr::Hidden;
constexpr uint16_t SearchSizeAttributes = 0;

constexpr uint8_t Success = 0x00, EndOfFile = 0x01, Failure = 0xFF;

// Sequential access reaches 256 extents. After the last record of the last
// extent an Fcb stands at extent 255 with cr = 0x80: beyond what its fields
// can address. Reading there reports the end of the file and writing fails,
// instead of wrapping round to the start of the file.
constexpr uint8_t LastExtent = 0xFF, BeyondLastRecord = 0x80;
static_assert(CappedPosition(MaxSequentialRecords).extent == LastExtent &&
              CappedPosition(MaxSequentialRecords).record == BeyondLastRecord);

// Records of a host file size, rounded up.
uint64_t RecordsOf(uint64_t size) { return (size + RecordSize - 1) / RecordSize; }

void SetResult(CpuRegisters& live, uint8_t code) { live.A = live.L = code; }

void SetResultClearH(CpuRegisters& live, uint8_t code) {
    live.A = live.L = code;
    live.H = 0;
}

uint8_t& FcbByte(Machine& m, uint16_t fcbAddress, uint16_t offset) {
    return MemoryByte(m, uint32_t(fcbAddress) + offset);
}

void SetFcbPosition(Machine& m, uint16_t fcbAddress, uint32_t position) {
    SetMemoryWord(m, uint32_t(fcbAddress) + fcb::Position, uint16_t(position));
    SetMemoryWord(m, uint32_t(fcbAddress) + fcb::Position + 2, uint16_t(position >> 16));
}

// HostFileName of a name block, or false for a name that cannot be a file
// of its drive.
bool HostName(Machine& m, uint16_t address, char* out) {
    if (!HostFileNameIsUsable(m, address)) return false;
    MakeHostFileName(m, address, out);
    return true;
}

bool BeyondSequentialReach(Machine& m, uint16_t fcbAddress) {
    return FcbByte(m, fcbAddress, fcb::Extent) == LastExtent &&
           FcbByte(m, fcbAddress, fcb::CurrentRecord) == BeyondLastRecord;
}

// Positions the file at the Fcb's sequential position.
bool SeekSequential(Machine& m, uint16_t fcbAddress, host::Handle handle) {
    uint32_t position = FcbByte(m, fcbAddress, fcb::Extent) * ExtentSize +
                        (FcbByte(m, fcbAddress, fcb::CurrentRecord) % RecordsPerExtent) * RecordSize;
    uint32_t newPosition = 0;
    if (host::Seek(handle, position, host::seek::Begin, newPosition) != host::err::None) return false;
    SetFcbPosition(m, fcbAddress, newPosition);
    return true;
}

// The Fcb's 24-bit random record.
uint32_t RandomRecordOf(Machine& m, uint16_t fcbAddress) {
    return FcbByte(m, fcbAddress, fcb::RandomRecord) | FcbByte(m, fcbAddress, fcb::RandomRecord + 1) << 8 |
           FcbByte(m, fcbAddress, fcb::RandomRecord + 2) << 16;
}

// Positions the file at the Fcb's 24-bit random record.
bool SeekRandom(Machine& m, uint16_t fcbAddress, host::Handle handle) {
    uint32_t record = RandomRecordOf(m, fcbAddress);
    uint32_t newPosition = 0;
    if (host::Seek(handle, int64_t(record) * RecordSize, host::seek::Begin, newPosition) != host::err::None)
        return false;
    SetFcbPosition(m, fcbAddress, newPosition);
    return true;
}

// Reads one record into the record buffer, filling a short one with 0x1A.
uint8_t ReadRecord(Machine& m, host::Handle handle) {
    uint8_t record[RecordSize];
    uint32_t bytesRead = 0;
    if (host::Read(handle, record, RecordSize, bytesRead) != host::err::None) return Failure;
    if (bytesRead == 0) return EndOfFile;
    bytesRead = std::min(bytesRead, RecordSize);
    std::memset(record + bytesRead, CtrlZ, RecordSize - bytesRead);
    CopyToMemory(m, TheBdos().dmaAddress, record, RecordSize);
    return Success;
}

// Writes the record buffer; false when the host failed or wrote only a
// part of it (a full disk, the size limit).
bool WriteRecord(Machine& m, host::Handle handle) {
    uint8_t record[RecordSize];
    CopyFromMemory(m, TheBdos().dmaAddress, record, RecordSize);
    uint32_t bytesWritten = 0;
    return host::Write(handle, record, RecordSize, bytesWritten) == host::err::None;
}

void UpperCaseInto(const std::string& text, size_t from, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count && from + i < text.size(); ++i) {
        out[i] = uint8_t(UpperCase(text[from + i]));
    }
}

// True when a host name is one an Fcb can name again: a name part of 1 to 8
// and a type of at most 3 characters, no second full stop, and no blank,
// wildcard, path character, control character or byte with bit 7 set (the
// name bytes of an Fcb lose bit 7).
bool FitsAnFcb(const std::string& name) {
    size_t dot = name.find('.');
    size_t nameLength = dot == std::string::npos ? name.size() : dot;
    size_t typeLength = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (nameLength == 0 || nameLength > 8 || typeLength > 3) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = uint8_t(name[i]);
        if (i == dot) continue;
        if (c <= ' ' || c >= 0x7F || c == '.' || c == '/' || c == '\\' || c == ':' || c == '?' || c == '*')
            return false;
    }
    return true;
}

// The first entry from found on that an Fcb can name, taking further entries
// of the search as needed.
host::Error SkipToFcbName(uint16_t search, host::Error found, host::FindEntry& entry) {
    while (found == host::err::None && !FitsAnFcb(entry.name)) found = host::FindNext(search, entry);
    return found;
}

}  // namespace

void AdvanceRecord(Machine& m, uint16_t fcbAddress) {
    uint8_t& ex = FcbByte(m, fcbAddress, fcb::Extent);
    uint8_t& cr = FcbByte(m, fcbAddress, fcb::CurrentRecord);
    uint8_t& rc = FcbByte(m, fcbAddress, fcb::RecordCount);
    uint8_t& d2 = FcbByte(m, fcbAddress, fcb::LastExtent);
    uint8_t& d3 = FcbByte(m, fcbAddress, fcb::LastRecords);
    uint8_t sum = uint8_t(cr + 1);
    if (sum >= RecordsPerExtent) {
        if (ex == LastExtent) {
            cr = BeyondLastRecord;
        } else {
            ex = uint8_t(ex + 1);
            cr = uint8_t(sum % RecordsPerExtent);
        }
    } else {
        cr = sum;
    }
    rc = RecordsPerExtent;
    if (ex < d2) return;
    if (ex == d2) {
        d3 = std::max(d3, cr);
        rc = d3;
    } else {
        d2 = ex;
        d3 = cr;
        rc = cr;
    }
}

void WriteSearchEntry(Machine& m, uint16_t address, const host::FindEntry& found) {
    uint8_t entry[fcb::Size] = {};
    std::memset(entry + fcb::Name, ' ', fcb::KeySize);
    const std::string& name = found.name;
    size_t dot = name.find('.');
    UpperCaseInto(name, 0, std::min<size_t>(dot == std::string::npos ? name.size() : dot, 8), entry + fcb::Name);
    if (dot != std::string::npos) UpperCaseInto(name, dot + 1, 3, entry + fcb::Type);
    if (found.attributes & host::attr::ReadOnly) entry[fcb::Type] |= 0x80;
    if (found.attributes & host::attr::Hidden) entry[fcb::Type + 1] |= 0x80;
    if (found.attributes & host::attr::Archive) entry[fcb::Type + 2] |= 0x80;

    // From 4 MiB on: the last extent the fields can name, full.
    const uint64_t records = RecordsOf(found.size);
    const ExtentPosition last = CappedPosition(records);
    entry[fcb::Extent] = last.extent;
    entry[fcb::RecordCount] = last.record;

    // Allocation map: one word 0xFFFF per block of the file's last extent,
    // with the block size the disk parameter block holds now.
    uint8_t bsh = m.memory[DiskParameterBlockAddress + dpb::Bsh];
    uint8_t blm = m.memory[DiskParameterBlockAddress + dpb::Blm];
    uint64_t blocks = bsh < 64 ? (records + blm) >> bsh : 0;
    unsigned k = blocks == 0 ? 0 : unsigned((blocks - 1) % 8) + 1;
    std::memset(entry + fcb::Handle, 0xFF, 2 * k);
    CopyToMemory(m, address, entry, fcb::Size);
}

void BdosOpenFile(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    host::Handle handle;
    if (FoundOpenFile open = FindOpenFile(m, f)) {
        handle = open.record->handle;   // already open: share its host file
        SetMemoryWord(m, uint32_t(f) + fcb::Handle, handle);
    } else {
        char name[HostFileNameSize];
        if (!HostName(m, f, name)) return SetResult(live, Failure);
        uint16_t actionTaken = 0;
        host::Error e = host::Open(name, handle, actionTaken, 0, FcbAttributes(m, f), OpenExisting, FileOpenMode);
        // A file without write permission still opens, for reading: CP/M
        // programs read such files, and their writes then fail with 0xFF.
        if (e == host::err::AccessDenied)
            e = host::Open(name, handle, actionTaken, 0, FcbAttributes(m, f), OpenExisting, ReadOnlyOpenMode);
        if (e != host::err::None) return SetResult(live, Failure);
        SetMemoryWord(m, uint32_t(f) + fcb::Handle, handle);
        SetMemoryWord(m, uint32_t(f) + fcb::Position, actionTaken);
        if (!AddOpenFile(m, f, handle)) {
            host::Close(handle);
            return SetResult(live, Failure);
        }
    }

    uint32_t size = 0;
    if (host::Seek(handle, 0, host::seek::End, size) != host::err::None) size = 0;
    SetFcbPosition(m, f, size);
    // From 4 MiB on: extent 255, full, the last one sequential access reaches.
    const ExtentPosition last = CappedPosition(RecordsOf(size));
    FcbByte(m, f, fcb::LastExtent) = last.extent;
    FcbByte(m, f, fcb::LastRecords) = last.record;
    FcbByte(m, f, fcb::RecordCount) = last.extent != 0 ? RecordsPerExtent : last.record;
    FcbByte(m, f, fcb::Extent) = 0;
    FcbByte(m, f, fcb::CurrentRecord) = 0;
    uint32_t start = 0;
    host::Seek(handle, 0, host::seek::Begin, start);
    SetFcbPosition(m, f, start);
    SetResult(live, Success);
}

void BdosCloseFile(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    // Only a handle this program holds through open or make is closed.
    FoundOpenFile open = FindOpenHandle(m, f);
    if (!open) {
        // An Fcb whose file is not open here (closed already, or never
        // opened): no handle is used. As on CP/M, closing it succeeds when
        // the file exists; programs close some of their files twice.
        char name[HostFileNameSize];
        uint16_t attributes = 0;
        bool exists = HostName(m, f, name) && host::QueryFileMode(name, attributes) == host::err::None &&
                      !(attributes & host::attr::Directory);
        return SetResult(live, exists ? Success : Failure);
    }
    if (host::Close(open.record->handle) != host::err::None) return SetResult(live, Failure);
    RemoveOpenFile(open);
    SetResult(live, Success);
}

void BdosSearchFirst(Machine& m, CpuRegisters& live) {
    char name[HostFileNameSize];
    // A drive byte "?" asks for the entries of every user area of the
    // current drive (STAT USR:); there is only user 0, on the current drive.
    uint8_t& drive = m.memory[live.DE()];
    const uint8_t givenDrive = drive;
    if (givenDrive == '?') drive = 0;
    bool usable = HostName(m, live.DE(), name);
    drive = givenDrive;
    if (!usable) {
        host::FindClose(host::SystemSearch);   // search next then finds nothing
        return SetResult(live, Failure);
    }
    uint16_t search = host::SystemSearch;
    host::FindEntry entry;
    host::Error found = host::FindFirst(name, search, SearchListAttributes, entry);
    if (SkipToFcbName(search, found, entry) != host::err::None) return SetResult(live, Failure);
    WriteSearchEntry(m, TheBdos().dmaAddress, entry);
    SetResult(live, Success);
}

void BdosSearchNext(Machine& m, CpuRegisters& live) {
    host::FindEntry entry;
    host::Error found = host::FindNext(host::SystemSearch, entry);
    if (SkipToFcbName(host::SystemSearch, found, entry) != host::err::None) return SetResult(live, Failure);
    WriteSearchEntry(m, TheBdos().dmaAddress, entry);
    SetResult(live, Success);
}

void BdosDeleteFile(Machine& m, CpuRegisters& live) {
    char name[HostFileNameSize];
    if (!HostName(m, live.DE(), name)) return SetResultClearH(live, Failure);
    if (!std::strchr(name, '?')) return SetResultClearH(live, host::Delete(name) == host::err::None ? Success : Failure);

    // Question marks: every file that the search of function 17 would list
    // goes, as on CP/M; on a search of its own, so that one of 17 and 18 in
    // progress goes on. 0 when files matched and all of them went.
    std::string drive = MemoryByte(m, live.DE()) != 0 ? std::string(name, 2) : std::string();
    uint16_t search = host::SearchNew;
    host::FindEntry entry;
    host::Error found = host::FindFirst(name, search, SearchListAttributes, entry);
    bool matched = false, failed = false;
    for (; (found = SkipToFcbName(search, found, entry)) == host::err::None; found = host::FindNext(search, entry)) {
        matched = true;
        if (host::Delete(drive + entry.name) != host::err::None) failed = true;
    }
    if (search != host::SearchNew) host::FindClose(search);
    SetResultClearH(live, matched && !failed ? Success : Failure);
}

void BdosReadSequential(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    FoundOpenFile open = FindOpenHandle(m, f);
    if (!open) return SetResult(live, Failure);
    if (BeyondSequentialReach(m, f)) return SetResult(live, EndOfFile);
    if (!SeekSequential(m, f, open.record->handle)) return SetResult(live, Failure);
    uint8_t result = ReadRecord(m, open.record->handle);
    if (result == Success) AdvanceRecord(m, f);
    SetResult(live, result);
}

void BdosWriteSequential(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    FoundOpenFile open = FindOpenHandle(m, f);
    if (!open) return SetResult(live, Failure);
    if (BeyondSequentialReach(m, f)) return SetResult(live, Failure);
    if (!SeekSequential(m, f, open.record->handle)) return SetResult(live, Failure);
    // A record written only in part is not done: the position stays on it.
    if (!WriteRecord(m, open.record->handle)) return SetResult(live, Failure);
    AdvanceRecord(m, f);
    SetResult(live, Success);
}

void BdosMakeFile(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    if (FindOpenFile(m, f)) return SetResult(live, Failure);   // open: left alone
    char name[HostFileNameSize];
    if (!HostName(m, f, name)) return SetResult(live, Failure);
    host::Handle handle;
    uint16_t actionTaken = 0;
    if (host::Open(name, handle, actionTaken, 0, FcbAttributes(m, f), CreateOrReplace, FileOpenMode) !=
        host::err::None)
        return SetResult(live, Failure);
    SetMemoryWord(m, uint32_t(f) + fcb::Handle, handle);
    SetMemoryWord(m, uint32_t(f) + fcb::Position, actionTaken);
    FcbByte(m, f, fcb::CurrentRecord) = 0;
    FcbByte(m, f, fcb::LastRecords) = 0;
    FcbByte(m, f, fcb::Extent) = 0;
    FcbByte(m, f, fcb::LastExtent) = 0;
    if (!AddOpenFile(m, f, handle)) {
        host::Close(handle);
        return SetResult(live, Failure);
    }
    SetResult(live, Success);
}

void BdosRenameFile(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    uint16_t newBlock = uint16_t(f + fcb::RenameBlock);
    char oldName[HostFileNameSize], newName[HostFileNameSize];
    if (!HostName(m, f, oldName) || !HostName(m, newBlock, newName)) return SetResultClearH(live, Failure);
    // A new name without a drive stays on the old name's drive.
    if (MemoryByte(m, newBlock) == 0 && MemoryByte(m, f) != 0) {
        // "NAME.TYP" is at most 12 characters, so "X:" still fits.
        char body[HostFileNameSize];
        std::memcpy(body, newName, sizeof body);
        newName[0] = oldName[0];
        newName[1] = ':';
        std::memcpy(newName + 2, body, std::strlen(body) + 1);
    }
    if (FoundOpenFile open = FindOpenFile(m, f)) {
        host::Handle handle = open.record->handle;
        RemoveOpenFile(open);
        host::Close(handle);
    }
    SetResultClearH(live, host::Move(oldName, newName, host::MoveGuard::ExactName) == host::err::None ? Success : Failure);
}

void BdosSetFileAttributes(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    char name[HostFileNameSize];
    if (!HostName(m, f, name)) return SetResultClearH(live, Failure);
    SetResultClearH(live, host::SetFileMode(name, FcbAttributes(m, f)) == host::err::None ? Success : Failure);
}

void PositionAtRandomRecord(Machine& m, uint16_t fcbAddress, uint32_t record, bool written) {
    uint8_t& ex = FcbByte(m, fcbAddress, fcb::Extent);
    uint8_t& cr = FcbByte(m, fcbAddress, fcb::CurrentRecord);
    uint8_t& rc = FcbByte(m, fcbAddress, fcb::RecordCount);
    uint8_t& d2 = FcbByte(m, fcbAddress, fcb::LastExtent);
    uint8_t& d3 = FcbByte(m, fcbAddress, fcb::LastRecords);
    if (written) {
        uint64_t records = uint64_t(record) + 1;
        if (records > d2 * RecordsPerExtent + d3) {
            const ExtentPosition last = CappedPosition(records);
            d2 = last.extent;
            d3 = last.record;
        }
    }
    const ExtentPosition at = CappedPosition(record);
    ex = at.extent;
    cr = at.record;
    rc = ex < d2 ? RecordsPerExtent : ex == d2 ? d3 : 0;
}

void BdosReadRandom(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    FoundOpenFile open = FindOpenHandle(m, f);
    if (!open) return SetResult(live, Failure);
    uint32_t record = RandomRecordOf(m, f);
    if (!SeekRandom(m, f, open.record->handle)) return SetResult(live, Failure);
    uint8_t result = ReadRecord(m, open.record->handle);
    PositionAtRandomRecord(m, f, record, false);
    SetResult(live, result);
}

void BdosWriteRandom(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    FoundOpenFile open = FindOpenHandle(m, f);
    if (!open) return SetResult(live, Failure);
    uint32_t record = RandomRecordOf(m, f);
    if (!SeekRandom(m, f, open.record->handle)) return SetResult(live, Failure);
    bool written = WriteRecord(m, open.record->handle);
    PositionAtRandomRecord(m, f, record, written);
    SetResult(live, written ? Success : Failure);
}

void BdosComputeFileSize(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    char name[HostFileNameSize];
    if (!HostName(m, f, name)) {
        host::FindClose(host::SystemSearch);
        return SetResult(live, Failure);
    }
    uint16_t search = host::SystemSearch;
    host::FindEntry entry;
    if (host::FindFirst(name, search, SearchSizeAttributes, entry) != host::err::None)
        return SetResult(live, Failure);
    // 24 bits; a file of 2 GiB and more reports the largest record number.
    uint32_t records = uint32_t(std::min<uint64_t>(RecordsOf(entry.size), 0xFFFFFF));
    FcbByte(m, f, fcb::RandomRecord) = uint8_t(records);
    FcbByte(m, f, fcb::RandomRecord + 1) = uint8_t(records >> 8);
    FcbByte(m, f, fcb::RandomRecord + 2) = uint8_t(records >> 16);
    SetResult(live, Success);
}

void BdosSetRandomRecord(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    uint32_t record = FcbByte(m, f, fcb::Extent) * RecordsPerExtent +
                      (BeyondSequentialReach(m, f) ? RecordsPerExtent
                                                   : FcbByte(m, f, fcb::CurrentRecord) % RecordsPerExtent);
    FcbByte(m, f, fcb::RandomRecord) = uint8_t(record);
    FcbByte(m, f, fcb::RandomRecord + 1) = uint8_t(record >> 8);
    FcbByte(m, f, fcb::RandomRecord + 2) = 0;
    SetResult(live, Success);
}

}  // namespace orvell
