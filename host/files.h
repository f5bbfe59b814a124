// Files, directories and drives of the host, in the model the rest of ORVELL
// works with: drive letters A..Z mapped to host directories, a current
// directory per drive, a current drive, backslash paths, 8.3 pattern
// searches, small integer handles. Every name is resolved inside its drive's
// directory: nothing here ever follows a path outside a mapped drive.
#pragma once

#include <cstdint>
#include <string>

#include "host/errors.h"

namespace orvell::host {

using Handle = uint16_t;

// ---- drives -------------------------------------------------------------
// Drive numbers: 0 = A .. 25 = Z.

// Reads ORVELL_DRIVE_A .. ORVELL_DRIVE_Z (A: is the start directory when
// ORVELL_DRIVE_A is not set), picks the current drive and its current
// directory. Called once at start-up; tests call it again after changing the
// variables or the process's working directory. Returns err::None or the
// error of the first variable that names no directory; failure (when given)
// then receives that variable and its value as «ORVELL_DRIVE_B=/path», else
// an empty text.
Error InitDrives(std::string* failure = nullptr);

uint32_t DriveMap();                       // bit n set: drive n is mapped
int CurrentDrive();                        // DosQCurDisk (0 = A)
Error SelectDrive(int drive);              // DosSelectDisk; err::InvalidDrive
// Current directory of a drive (-1 = current drive), without drive and
// leading backslash: "" at the root, "UTIL\\SRC" below it (DosQCurDir).
Error CurrentDirectory(int drive, std::string& dir);
Error ChangeDirectory(const std::string& path);   // DosChDir: changes that drive's current directory
Error MakeDirectory(const std::string& path);     // DosMkDir
Error RemoveDirectory(const std::string& path);   // DosRmDir

// Host directory of a drive's root (for diagnostics and tests).
std::string DriveRoot(int drive);

// True when the path names an existing directory (for path parsing).
bool IsDirectory(const std::string& path);

struct FsInfo {             // DosQFSInfo level 1
    uint32_t sectorsPerUnit;
    uint32_t units;         // allocation units in all
    uint32_t unitsAvailable;
    uint16_t bytesPerSector;
};
Error QueryFsInfo(int drive, FsInfo& info);   // drive -1 = current

// ---- files --------------------------------------------------------------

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
Error Close(Handle handle);
// True when handle is open in this layer (a handle of ORVELL's own files, the
// terminal's or anything else is never valid here).
bool IsOpen(Handle handle);
Error Read(Handle handle, void* buffer, uint32_t length, uint32_t& bytesRead);
// Writes reach the host file before Write returns.
Error Write(Handle handle, const void* buffer, uint32_t length, uint32_t& bytesWritten);
namespace seek {
constexpr int Begin = 0, Current = 1, End = 2;
}
Error Seek(Handle handle, int64_t distance, int method, uint32_t& newPosition);

Error Delete(const std::string& name);                          // DosDelete
Error Move(const std::string& oldName, const std::string& newName);   // DosMove (rename, same drive)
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

// ---- searches -------------------------------------------------------------

struct FindEntry {          // one FILEFINDBUF
    FileDate created, accessed, written;
    FileTime createdTime, accessedTime, writtenTime;
    uint64_t size;          // in full (a listing shows it so)
    uint32_t allocated;
    uint16_t attributes;
    std::string name;       // the host name as it is stored
};

// The one system search handle, and further handles a caller may ask for
// with SearchNew.
constexpr uint16_t SystemSearch = 1;
constexpr uint16_t SearchNew = 0xFFFF;

// DosFindFirst: pattern is a path whose last part may hold * and ?. A last
// part without them finds at most one entry, the one Open would find.
// Entries come in a stable sorted order. searchAttributes selects hidden (2),
// system (4) and directory (0x10) entries besides ordinary files.
// searchHandle: SystemSearch (replacing any search in progress on it) or
// SearchNew (a new handle is returned in it).
Error FindFirst(const std::string& pattern, uint16_t& searchHandle, uint16_t searchAttributes, FindEntry& entry);
Error FindNext(uint16_t searchHandle, FindEntry& entry);    // err::NoMoreFiles at the end
Error FindClose(uint16_t searchHandle);

// True when the 8.3 pattern matches the name (case-insensitive).
bool MatchPattern(const std::string& pattern, const std::string& name);

}  // namespace orvell::host
