// BDOS file functions 15 to 23, 30, 33 to 36 and 40.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bdos/bdos.h"
#include "bdos/fcb.h"
#include "bdos/functions.h"
#include "bdos/memory.h"
#include "console/console.h"
#include "host/ascii.h"
#include "host/drives.h"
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

// Records of a host file size, rounded up.
uint64_t RecordsOf(uint64_t size) { return (size + RecordSize - 1) / RecordSize; }

// The records of a host file that programs reach: its first 32 MiB.
uint32_t ReachableRecords(uint64_t size) { return uint32_t(std::min<uint64_t>(RecordsOf(size), MaxFileRecords)); }

// The extent mask of the disk parameter block as it stands (function 31
// builds it); a value no block has counts as 0.
uint32_t ExtentMask(Machine& m) {
    uint8_t exm = m.memory[DiskParameterBlockAddress + dpb::Exm];
    return exm <= 15 && (exm & (exm + 1)) == 0 ? exm : 0;
}

// The one line a program's first open of a file beyond 32 MiB writes.
void WarnOfLargeFile(const char* name) {
    std::vector<std::string>& warned = TheBdos().largeFilesShown;
    if (std::find(warned.begin(), warned.end(), name) != warned.end()) return;
    warned.emplace_back(name);
    ConsoleWrite("\r\nDatei ");
    ConsoleWrite(name);
    ConsoleWrite(LargeFileText);
}

void SetResult(CpuRegisters& live, uint8_t code) { live.A = live.L = code; }

uint8_t& FcbByte(Machine& m, uint16_t fcbAddress, uint16_t offset) {
    return MemoryByte(m, uint32_t(fcbAddress) + offset);
}

// HostFileName of a name block, or false for a name that cannot be a file
// of its drive.
bool HostName(Machine& m, uint16_t address, char* out) {
    if (!HostFileNameIsUsable(m, address)) return false;
    MakeHostFileName(m, address, out);
    return true;
}

// Positions the file at record.
bool SeekRecord(host::Handle handle, uint32_t record) {
    uint32_t newPosition = 0;
    return host::Seek(handle, int64_t(record) * RecordSize, host::seek::Begin, newPosition) == host::err::None;
}

// The Fcb's 24-bit random record.
uint32_t RandomRecordOf(Machine& m, uint16_t fcbAddress) {
    return FcbByte(m, fcbAddress, fcb::RandomRecord) | FcbByte(m, fcbAddress, fcb::RandomRecord + 1) << 8 |
           FcbByte(m, fcbAddress, fcb::RandomRecord + 2) << 16;
}

void SetRandomRecordOf(Machine& m, uint16_t fcbAddress, uint32_t record) {
    FcbByte(m, fcbAddress, fcb::RandomRecord) = uint8_t(record);
    FcbByte(m, fcbAddress, fcb::RandomRecord + 1) = uint8_t(record >> 8);
    FcbByte(m, fcbAddress, fcb::RandomRecord + 2) = uint8_t(record >> 16);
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

void AdvanceRecord(Machine& m, uint16_t fcbAddress, uint32_t fileRecords) {
    const uint32_t next = SequentialRecord(m, fcbAddress) + 1;
    SetSequentialRecord(m, fcbAddress, next);
    FcbByte(m, fcbAddress, fcb::RecordCount) = ExtentRecordCount(next / RecordsPerExtent, fileRecords);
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

    // The file's last directory entry as CP/M keeps it: ex and s2 of its
    // last logical extent, rc the records in that extent (its first 32 MiB).
    const uint32_t records = ReachableRecords(found.size);
    const uint32_t lastExtent = records == 0 ? 0 : (records - 1) / RecordsPerExtent;
    entry[fcb::Extent] = uint8_t(lastExtent % ExtentsPerModule);
    entry[fcb::S2] = uint8_t(lastExtent / ExtentsPerModule);
    entry[fcb::RecordCount] = ExtentRecordCount(lastExtent, records);

    // Allocation map: one non-zero block number for each block of that
    // entry, with the block the disk parameter block holds now: bytes when
    // DSM is below 256, words otherwise. The numbers only let a program
    // count blocks.
    const uint8_t bsh = m.memory[DiskParameterBlockAddress + dpb::Bsh];
    const uint8_t blm = m.memory[DiskParameterBlockAddress + dpb::Blm];
    const bool byteMap = MemoryWord(m, DiskParameterBlockAddress + dpb::Dsm) < 256;
    const uint32_t firstOfEntry = lastExtent / (ExtentMask(m) + 1) * (ExtentMask(m) + 1) * RecordsPerExtent;
    const uint32_t blocks = bsh < 32 ? uint32_t((uint64_t(records - firstOfEntry) + blm) >> bsh) : 0;
    const uint32_t k = std::min<uint32_t>(blocks, byteMap ? 16 : 8);
    std::memset(entry + fcb::Handle, 0xFF, byteMap ? k : 2 * k);
    CopyToMemory(m, address, entry, fcb::Size);
}

void BdosOpenFile(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    OpenFileRecord* record;
    bool opened = false;
    char name[HostFileNameSize];
    if (FoundOpenFile open = FindOpenFile(m, f)) {
        record = open.record;   // already open: share its host file
        AddOpenFileOwner(m, *record, f);
    } else {
        if (!HostName(m, f, name)) return SetResult(live, Failure);
        host::Handle handle;
        uint16_t actionTaken = 0;
        host::Error e = host::Open(name, handle, actionTaken, 0, FcbAttributes(m, f), OpenExisting, FileOpenMode);
        // A file without write permission still opens, for reading: CP/M
        // programs read such files, and their writes then fail with 0xFF.
        if (e == host::err::AccessDenied)
            e = host::Open(name, handle, actionTaken, 0, FcbAttributes(m, f), OpenExisting, ReadOnlyOpenMode);
        if (e != host::err::None) return SetResult(live, Failure);
        uint32_t size = 0;
        if (host::Seek(handle, 0, host::seek::End, size) != host::err::None) size = 0;
        if (size > MaxFileBytes) WarnOfLargeFile(name);
        if (!AddOpenFile(m, f, handle, ReachableRecords(size))) {
            host::Close(handle);
            return SetResult(live, Failure);
        }
        record = TheBdos().openFileList;
        opened = true;
    }

    // The extent the Fcb names, in module 0, as CP/M 2.2 opens it: no
    // directory entry of the file holds it, with the extent mask, when it
    // lies past the entry of the last extent.
    const uint32_t extent = FcbByte(m, f, fcb::Extent) & 0x1F;
    const uint32_t exm = ExtentMask(m);
    const uint32_t lastExtent = record->records == 0 ? 0 : (record->records - 1) / RecordsPerExtent;
    if (extent / (exm + 1) > lastExtent / (exm + 1)) {
        if (opened) {
            host::Close(record->handle);
            RemoveOpenFile({record, nullptr});   // the head: just added
        }
        return SetResult(live, Failure);
    }
    SetMemoryWord(m, uint32_t(f) + fcb::Handle, record->handle);
    FcbByte(m, f, fcb::Extent) = uint8_t(extent);
    FcbByte(m, f, fcb::S2) = 0;
    FcbByte(m, f, fcb::RecordCount) = ExtentRecordCount(extent, record->records);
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
    if (!HostName(m, live.DE(), name)) return SetResult(live, Failure);
    const char drive = FcbDriveLetter(m, live.DE());
    if (!std::strchr(name, '?')) {
        // The file goes with its open records: a later make starts afresh.
        if (host::Delete(name) != host::err::None) return SetResult(live, Failure);
        DropOpenFiles(drive, MemoryByte(m, live.DE()) != 0 ? name + 2 : name);
        return SetResult(live, Success);
    }

    // Question marks: every file that the search of function 17 would list
    // goes, as on CP/M; on a search of its own, so that one of 17 and 18 in
    // progress goes on. 0 when files matched and all of them went.
    std::string prefix = MemoryByte(m, live.DE()) != 0 ? std::string(name, 2) : std::string();
    uint16_t search = host::SearchNew;
    host::FindEntry entry;
    host::Error found = host::FindFirst(name, search, SearchListAttributes, entry);
    bool matched = false, failed = false;
    for (; (found = SkipToFcbName(search, found, entry)) == host::err::None; found = host::FindNext(search, entry)) {
        matched = true;
        if (host::Delete(prefix + entry.name) != host::err::None)
            failed = true;
        else
            DropOpenFiles(drive, entry.name);
    }
    if (search != host::SearchNew) host::FindClose(search);
    SetResult(live, matched && !failed ? Success : Failure);
}

void BdosReadSequential(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    FoundOpenFile open = FindOpenHandle(m, f);
    if (!open) return SetResult(live, Failure);
    const uint32_t record = SequentialRecord(m, f);
    if (record >= MaxFileRecords) return SetResult(live, EndOfFile);
    if (!SeekRecord(open.record->handle, record)) return SetResult(live, Failure);
    uint8_t result = ReadRecord(m, open.record->handle);
    if (result == Success) AdvanceRecord(m, f, open.record->records);
    SetResult(live, result);
}

void BdosWriteSequential(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    FoundOpenFile open = FindOpenHandle(m, f);
    if (!open) return SetResult(live, Failure);
    const uint32_t record = SequentialRecord(m, f);
    if (record >= MaxFileRecords) return SetResult(live, Failure);
    if (!SeekRecord(open.record->handle, record)) return SetResult(live, Failure);
    // A record written only in part is not done: the position stays on it.
    if (!WriteRecord(m, open.record->handle)) return SetResult(live, Failure);
    open.record->records = std::max(open.record->records, record + 1);
    AdvanceRecord(m, f, open.record->records);
    SetResult(live, Success);
}

void BdosMakeFile(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    char name[HostFileNameSize];
    if (!HostName(m, f, name)) return SetResult(live, Failure);
    // CP/M knows no open files: a name still open (a program of a chain left
    // it so, or deleted it unclosed) is closed and made anew.
    const char drive = FcbDriveLetter(m, f);
    DropOpenFiles(drive, MemoryByte(m, f) != 0 ? name + 2 : name);
    host::Handle handle;
    uint16_t actionTaken = 0;
    if (host::Open(name, handle, actionTaken, 0, FcbAttributes(m, f), CreateOrReplace, FileOpenMode) !=
        host::err::None)
        return SetResult(live, Failure);
    SetMemoryWord(m, uint32_t(f) + fcb::Handle, handle);
    FcbByte(m, f, fcb::CurrentRecord) = 0;
    FcbByte(m, f, fcb::Extent) = 0;
    FcbByte(m, f, fcb::S2) = 0;
    if (!AddOpenFile(m, f, handle, 0)) {
        host::Close(handle);
        return SetResult(live, Failure);
    }
    SetResult(live, Success);
}

void BdosRenameFile(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    uint16_t newBlock = uint16_t(f + fcb::RenameBlock);
    char oldName[HostFileNameSize], newName[HostFileNameSize];
    // As on CP/M 2.2 the drive code of the new name takes no part: the file
    // stays on the drive of byte 0 (programs leave anything in byte 16).
    uint8_t& newDrive = MemoryByte(m, newBlock);
    const uint8_t givenDrive = newDrive;
    newDrive = MemoryByte(m, f);
    const bool usable = HostName(m, f, oldName) && HostName(m, newBlock, newName);
    newDrive = givenDrive;
    if (!usable) return SetResult(live, Failure);
    if (FoundOpenFile open = FindOpenFile(m, f)) {
        host::Handle handle = open.record->handle;
        RemoveOpenFile(open);
        host::Close(handle);
    }
    SetResult(live, host::Move(oldName, newName, host::MoveGuard::ExactName) == host::err::None ? Success : Failure);
}

void BdosSetFileAttributes(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    char name[HostFileNameSize];
    if (!HostName(m, f, name)) return SetResult(live, Failure);
    SetResult(live, host::SetFileMode(name, FcbAttributes(m, f)) == host::err::None ? Success : Failure);
}

void PositionAtRandomRecord(Machine& m, uint16_t fcbAddress, uint32_t record, uint32_t fileRecords) {
    SetSequentialRecord(m, fcbAddress, record);
    FcbByte(m, fcbAddress, fcb::RecordCount) =
        ExtentRecordCount(std::min(record, MaxFileRecords) / RecordsPerExtent, fileRecords);
}

void BdosReadRandom(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    FoundOpenFile open = FindOpenHandle(m, f);
    if (!open) return SetResult(live, Failure);
    const uint32_t record = RandomRecordOf(m, f);
    uint8_t result = EndOfFile;   // past the 32 MiB that programs reach
    if (record < MaxFileRecords) {
        if (!SeekRecord(open.record->handle, record)) return SetResult(live, Failure);
        result = ReadRecord(m, open.record->handle);
    }
    PositionAtRandomRecord(m, f, record, open.record->records);
    SetResult(live, result);
}

void BdosWriteRandom(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    FoundOpenFile open = FindOpenHandle(m, f);
    if (!open) return SetResult(live, Failure);
    const uint32_t record = RandomRecordOf(m, f);
    bool written = false;
    if (record < MaxFileRecords) {
        if (!SeekRecord(open.record->handle, record)) return SetResult(live, Failure);
        written = WriteRecord(m, open.record->handle);
    }
    if (written) open.record->records = std::max(open.record->records, record + 1);
    PositionAtRandomRecord(m, f, record, open.record->records);
    SetResult(live, written ? Success : Failure);
}

// The records between the old end of the file and the new one are a hole
// of the host file, and a hole reads as zeros.
void BdosWriteRandomZeroFill(Machine& m, CpuRegisters& live) {
    BdosWriteRandom(m, live);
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
    // What programs reach of the file: at most 32 MiB.
    SetRandomRecordOf(m, f, ReachableRecords(entry.size));
    SetResult(live, Success);
}

void BdosSetRandomRecord(Machine& m, CpuRegisters& live) {
    uint16_t f = live.DE();
    SetRandomRecordOf(m, f, std::min(SequentialRecord(m, f), MaxFileRecords));
    SetResult(live, Success);
}

}  // namespace orvell
