// Files of the host, in the model the rest of ORVELL works with: names
// resolved inside the drives of host/drives.h, small integer handles, the
// attributes, open flags and modes and the file dates of the DOS calls.
#pragma once

#include <cstdint>
#include <string>

#include "host/errors.h"

namespace orvell::host {

using Handle = uint16_t;

// Attribute bits.
namespace attr {
constexpr uint16_t ReadOnly = 0x01, Hidden = 0x02, System = 0x04, Directory = 0x10, Archive = 0x20;
}

// Open flags (what to do when the file exists / does not exist).
namespace openflag {
constexpr uint16_t FailIfExists = 0x0000, OpenIfExists = 0x0001, ReplaceIfExists = 0x0002;
constexpr uint16_t FailIfNew = 0x0000, CreateIfNew = 0x0010;
}
// Open mode: access, sharing, inheritance.
namespace openmode {
constexpr uint16_t ReadOnly = 0x0000, WriteOnly = 0x0001, ReadWrite = 0x0002;
constexpr uint16_t DenyReadWrite = 0x0010, DenyWrite = 0x0020, DenyRead = 0x0030, DenyNone = 0x0040;
constexpr uint16_t NoInherit = 0x0080;
}
// Action reported by Open.
namespace action {
constexpr uint16_t Existed = 1, Created = 2, Replaced = 3;
}

// DosOpen. Sharing modes are honoured between files that this process has
// open (err::SharingViolation). Opening for writing a file without write
// permission gives err::AccessDenied. The handle is not a POSIX descriptor.
Error Open(const std::string& name, Handle& handle, uint16_t& actionTaken, uint32_t initialSize,
           uint16_t attributes, uint16_t openFlags, uint16_t openMode);

// Open of an existing file for reading that others may read too but not
// write, not inherited: how programs, symbol files and the sources of COPY
// and TYPE are read.
Error OpenForReading(const std::string& name, Handle& handle);
Error Close(Handle handle);
// True when handle is open in this layer (a handle of ORVELL's own files, the
// terminal's or anything else is never valid here).
bool IsOpen(Handle handle);
Error Read(Handle handle, void* buffer, uint32_t length, uint32_t& bytesRead);
// Writes reach the host file before Write returns. A write succeeds only
// when all length bytes were written; one cut short (a full disk, the file
// size limit) fails with its reason, bytesWritten holding what did land.
Error Write(Handle handle, const void* buffer, uint32_t length, uint32_t& bytesWritten);
namespace seek {
constexpr int Begin = 0, Current = 1, End = 2;
}
Error Seek(Handle handle, int64_t distance, int method, uint32_t& newPosition);

Error Delete(const std::string& name);                          // DosDelete
// What a rename may not land on besides the source: an entry of the exact
// new spelling always stops it; with OtherSpellings also an entry that
// spells the new name in another case (REN's rule). The BDOS rename takes
// ExactName: CP/M programs delete the target first and rename onto its name
// (ED's NAME.$$$ to NAME.TXT), which another spelling must not block.
enum class MoveGuard : uint8_t { OtherSpellings, ExactName };
Error Move(const std::string& oldName, const std::string& newName,   // DosMove (rename, same drive)
           MoveGuard guard = MoveGuard::OtherSpellings);
Error QueryFileMode(const std::string& name, uint16_t& attributes);   // DosQFileMode
Error SetFileMode(const std::string& name, uint16_t attributes);      // DosSetFileMode

struct FileDate { uint16_t year; uint8_t month, day; };   // year as 1990
struct FileTime { uint8_t hours, minutes, seconds; };
struct FileInfo {                                   // DosQFileInfo level 1
    FileDate created, accessed, written;
    FileTime createdTime, accessedTime, writtenTime;
    uint32_t size;
    uint32_t allocated;
    uint16_t attributes;
};
Error QueryFileInfo(Handle handle, FileInfo& info);
// DosSetFileInfo: sets the last-write date and time of an open file.
Error SetFileInfo(Handle handle, const FileInfo& info);
// DosNewSize: cuts an open file (opened for writing) to size bytes, or
// extends it with zeros; the file position stays where it was.
Error SetFileSize(Handle handle, uint32_t size);

}  // namespace orvell::host
