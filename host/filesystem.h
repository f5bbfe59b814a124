// Internals shared by the drive, file and search code of the host layer:
// the drive table, name rules, the resolution of backslash paths inside a
// drive, and the conversion of host times into file dates.
//
// Name resolution works on host names below a drive's root, never on host
// paths typed by anyone: "." and ".." are applied to the list of names
// (".." at the root stays there), each name is looked up in its directory
// (exact case first, then ASCII case-insensitively), and every host open goes
// through OpenBeneath, which the kernel keeps inside the drive's root
// (openat2 with RESOLVE_BENEATH): a symbolic link is followed while its
// target stays inside the drive, and one that leads out of it behaves as a
// name that does not exist. Where the kernel has no openat2, no symbolic link
// is followed at all.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "host/ascii.h"
#include "host/errors.h"
#include "host/drives.h"
#include "host/files.h"

namespace orvell::host {

// ---- descriptors --------------------------------------------------------------

// A host descriptor owned by one scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// ---- drives ---------------------------------------------------------------------

struct Drive {
    bool mapped = false;
    std::string root;                   // host directory, absolute, links resolved
    int rootFd = -1;                    // O_PATH descriptor of the root
    std::vector<std::string> current;   // current directory: host names below the root
};

// The drives and the current drive: the host layer's record of them.
struct DriveTable {
    bool initialised = false;
    Drive drives[26];
    int current = 0;
};
DriveTable& TheDrives();

// The table, set up by InitDrives on first use when start-up has not done so.
DriveTable& ReadyDrives();

// ---- open files -----------------------------------------------------------------

// One file opened through Open.
struct HostFile {
    bool inUse = false;
    Handle handle = 0;
    int fd = -1;
    // The file position is kept here, not in the descriptor: reads and
    // writes go to it with pread/pwrite, so positioning costs no system call.
    int64_t position = 0;
    dev_t device = 0;         // the file's identity for the sharing rules
    ino_t inode = 0;
    uint16_t access = 0;      // openmode::ReadOnly, WriteOnly or ReadWrite
    bool denyRead = false;    // what this opener refuses to others
    bool denyWrite = false;
};

// Handles run from 1 to MaxHandle and go round, so that a closed handle is
// not given out again soon; handle h lives in slot (h - 1) % MaxOpenFiles.
constexpr int MaxOpenFiles = 256;
constexpr Handle MaxHandle = 4096;
struct OpenFileTable {
    HostFile files[MaxOpenFiles];
    Handle lastHandle = 0;
};
OpenFileTable& TheOpenFiles();

// ---- names ----------------------------------------------------------------------

// A path component as given, made ready for lookup: trailing full stops are
// dropped ("TEST." names TEST). Returns false for a name that cannot be a
// host name of a drive: empty, only full stops (other than "." and ".."),
// holding '/', '\\' or a control character, or (unless wildcards) '*' or '?'.
bool NormaliseComponent(std::string& name, bool wildcards);

// True when a host directory entry can be named by a path of this layer (so
// searches report it): a valid component that ends in no full stop and does
// not look like a drive prefix.
bool AddressableName(const std::string& name);

// True when a name holds a wildcard ('*' or '?').
bool HasWildcards(const std::string& name);

// ---- resolution -----------------------------------------------------------------

// The entry of a directory that a name means: the exact name, else the first
// (in byte order) that is equal with ASCII letters folded. False when none is.
bool LookupEntry(int dirFd, const std::string& name, std::string& actual);

// True when the directory holds an entry, other than except, whose name is
// name with ASCII letters folded (name itself included).
bool OtherSpellingExists(int dirFd, const std::string& name, const std::string& except);

enum class PathUse {
    File,        // the last part names a file or directory to act on
    Directory,   // every part names a directory (CD, MD, RD)
    Pattern,     // the last part is a search pattern, not looked up
};

struct ResolvedPath {
    int drive = 0;
    std::vector<std::string> dir;   // the directory that holds the last part
    Fd dirFd;                       // O_PATH descriptor of dir
    std::string given;              // the last part as given (normalised); empty: the path names dir itself
    std::string name;               // its host name when found, else as given
    bool found = false;             // dir holds an entry of that name (any kind)
};

// Resolves a backslash path with an optional drive prefix. Errors:
// err::InvalidDrive for a drive that is not mapped, err::PathNotFound for a
// directory part that is missing, invalid or outside the drive,
// err::AccessDenied for a directory that may not be searched, and for an
// invalid last part err::FileNotFound (PathUse::File, PathUse::Pattern) or
// err::PathNotFound (PathUse::Directory).
Error ResolvePath(const std::string& path, PathUse use, ResolvedPath& out);

// For a path that names a directory itself (given is empty): makes its last
// name the last part and its parent the directory. err::AccessDenied at a
// drive's root (it has no parent).
Error SplitLastName(ResolvedPath& path);

// Opens relative (host names joined by '/', "." for the root) below the root
// descriptor, never leaving it. -1 with errno on failure (EXDEV or ELOOP for a
// path whose links lead outside).
int OpenBeneath(int rootFd, const std::string& relative, int flags, mode_t mode = 0);

// Host path below the root: names joined by '/', "." for none.
std::string JoinNames(const std::vector<std::string>& names, const std::string& last = "");

// Follows the resolved last part (links inside the drive only) and stats it.
// Only regular files and directories exist for this layer: anything else, a
// missing entry and a link that leads outside give err::FileNotFound.
// With given empty, stats the directory itself.
Error StatTarget(const ResolvedPath& path, struct stat& st, Fd* pathFd = nullptr);

// Attribute word of a stat result: directory, and read-only when the owner
// has no write permission.
uint16_t AttributesOf(const struct stat& st);

// Sizes saturate at 0xFFFFFFFF.
uint32_t SaturatedSize(uint64_t size);

// Tests: false makes OpenBeneath work without openat2, as on kernels that
// lack it (no symbolic link is followed then). True restores the default.
void UseKernelBeneath(bool use);

// ---- file dates -----------------------------------------------------------------

// Local date and time of a host time, held to the range of file dates
// (1980-01-01 00:00:00 to 2107-12-31 23:59:59).
void ToFileStamp(const struct timespec& when, FileDate& date, FileTime& time);
// The host time of a local file date and time; false when it is no valid date.
bool FromFileStamp(const FileDate& date, const FileTime& time, struct timespec& when);

}  // namespace orvell::host
