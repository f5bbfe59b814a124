// The drives of the host: drive letters A..Z mapped to host directories, a
// current directory per drive, a current drive, backslash paths, and the
// allocation figures of a drive. Every name is resolved inside its drive's
// directory: nothing here ever follows a path outside a mapped drive.
#pragma once

#include <cstdint>
#include <string>

#include "host/ascii.h"
#include "host/errors.h"

namespace orvell::host {

// Drive numbers: 0 = A .. 25 = Z. CP/M's drive codes (Fcb byte 0, the
// command processor's CurrentDrive) count from 1 = A, 0 being "the current
// drive".
constexpr char DriveLetter(int drive) { return static_cast<char>('A' + drive); }
constexpr char DriveCodeLetter(int code) { return static_cast<char>('@' + code); }
// The drive code of a letter of either case (a byte that is no letter gives
// a code outside 1 .. 26).
constexpr int DriveCode(char letter) { return static_cast<unsigned char>(UpperCase(letter)) - '@'; }

// The environment variables that map the drives: this and the letter.
inline constexpr char DriveVariablePrefix[] = "ORVELL_DRIVE_";

// Reads ORVELL_DRIVE_A .. ORVELL_DRIVE_Z (A: is the start directory when
// ORVELL_DRIVE_A is not set), picks the current drive and its current
// directory. Called once at start-up; tests call it again after changing the
// variables or the process's working directory. Returns err::None or the
// error of the first variable that names no directory; failure (when given)
// then receives that variable and its value as «ORVELL_DRIVE_B=/path», else
// an empty text.
Error InitDrives(std::string* failure = nullptr);

// Maps one drive (0 = A) to directory, from then on, at its root; an empty
// directory unmaps it (A: becomes the start directory again). Returns the
// error when directory names no directory: the drive then stays as it was.
// The current drive is not changed.
Error RemapDrive(int drive, const char* directory);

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

}  // namespace orvell::host
