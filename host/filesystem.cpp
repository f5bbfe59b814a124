// Name rules and path resolution inside a drive, and file dates.
#include "host/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvell::host {

// ---- descriptors --------------------------------------------------------------

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    // Self-assignment would otherwise close the descriptor and then keep its stale number. Release
    // leaves other at -1, so one number is never closed by two owners.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

// ---- names ----------------------------------------------------------------------


namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative there, and every
// UTF-8 name would count as holding control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool AllFullStops(const std::string& name) { return name.find_first_not_of('.') == std::string::npos; }

}  // namespace

bool NormaliseComponent(std::string& name, bool wildcards) {
    if (name.empty()) return false;
    for (char c : name) {
        if (IsControl(c) || c == '/' || c == '\\') return false;
        if (!wildcards && (c == '*' || c == '?')) return false;
    }
    // Tested before AllFullStops, which would reject both of these names.
    if (name == "." || name == "..") return true;
    // This also guarantees that the loop below meets another character and never calls back() on
    // an empty string. "A.B.." becomes "A.B".
    if (AllFullStops(name)) return false;
    while (name.back() == '.') name.pop_back();
    return true;
}

bool AddressableName(const std::string& name) {
    std::string copy = name;
    if (!NormaliseComponent(copy, false) || copy != name) return false;   // also rejects a trailing full stop
    if (name == "." || name == "..") return false;
    // ResolvePath would take the first two characters of such an entry for a drive, so it could
    // never be reached by its bare name.
    if (name.size() >= 2 && name[1] == ':') return false;
    return true;
}

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// ---- kernel-confined opens -------------------------------------------------------

namespace {

// The outcome of the probe in KernelBeneath, kept for the whole process. Unknown lasts until a
// probe gives a clear answer.
enum class Beneath { Unknown, Kernel, Walk };
Beneath gBeneathMode = Beneath::Unknown;
// Kept apart from gBeneathMode, so that switching the walk on and off does not lose the probed
// answer.
bool gBeneathForcedOff = false;

long CallOpenat2(int dirFd, const char* path, int flags, mode_t mode) {
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<uint64_t>(flags);
    // Unlike openat, openat2 fails with EINVAL when a mode is given without a creating flag.
    how.mode = (flags & O_CREAT) ? mode : 0;
    // A path that leaves the root fails with EXDEV. An absolute link target counts as leaving,
    // wherever it points.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return syscall(SYS_openat2, dirFd, path, &how, sizeof how);
}

bool KernelBeneath(int rootFd) {
    if (gBeneathForcedOff) return false;
    if (gBeneathMode == Beneath::Unknown) {
        // Probes with the root itself, so that a failure says something about the call and not
        // about a path some caller asked for.
        long r = CallOpenat2(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        if (r >= 0) {
            ::close(static_cast<int>(r));
            gBeneathMode = Beneath::Kernel;
        } else if (errno == ENOSYS || errno == EPERM) {
            gBeneathMode = Beneath::Walk;   // no openat2, or a filter refuses it
        } else {
            // Another failure, such as running out of descriptors, proves nothing about openat2.
            // The mode stays Unknown, this open tries openat2 anyway, and the next one probes
            // again.
            return true;                   // decide at the next call
        }
    }
    return gBeneathMode == Beneath::Kernel;
}

// Without openat2: one name at a time, no symbolic link followed.
int WalkBeneath(int rootFd, const std::string& relative, int flags, mode_t mode) {
    std::vector<std::string> names;
    size_t start = 0;
    // Empty names and "." are dropped: "a//b/./c" gives a, b, c. After the last name start becomes
    // size + 1, which ends the loop.
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        std::string name = relative.substr(start, slash - start);
        if (!name.empty() && name != ".") names.push_back(name);
        start = slash + 1;
    }
    for (const std::string& name : names) {
        // ResolvePath has already applied ".." to its list of names, so one found here is refused,
        // with the errno the kernel gives for leaving the root.
        if (name == "..") {
            errno = EXDEV;
            return -1;
        }
    }
    if (names.empty()) return ::openat(rootFd, ".", flags);

    // Opens the root a second time because current closes what it holds, and rootFd belongs to the
    // caller.
    Fd current(::openat(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.Valid()) return -1;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        Fd next(::openat(current.Get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) return -1;
        struct stat st;
        if (fstat(next.Get(), &st) != 0) return -1;
        if (!S_ISDIR(st.st_mode)) {
            errno = ELOOP;
            return -1;
        }
        // Closes the parent once the child is open, so the walk holds at most two descriptors
        // however deep the path.
        current = std::move(next);
    }
    int fd = ::openat(current.Get(), names.back().c_str(), flags | O_NOFOLLOW, mode);
    // With O_PATH, O_NOFOLLOW does not fail on a link but opens the link itself, so the result has
    // to be checked. Other opens fail with ELOOP by themselves, and the same errno is given here.
    if (fd >= 0 && (flags & O_PATH)) {
        struct stat st;
        if (fstat(fd, &st) != 0 || S_ISLNK(st.st_mode)) {
            ::close(fd);
            errno = ELOOP;
            return -1;
        }
    }
    return fd;
}

}  // namespace

void UseKernelBeneath(bool use) { gBeneathForcedOff = !use; }

int OpenBeneath(int rootFd, const std::string& relative, int flags, mode_t mode) {
    flags |= O_CLOEXEC;
    if (KernelBeneath(rootFd)) {
        // EAGAIN: a rename elsewhere raced with the confined lookup.
        long r = -1;
        // Bounded, so that constant renaming elsewhere cannot hold the caller for ever. After the
        // last try its errno goes to the caller.
        for (int tries = 0; tries < 16; ++tries) {
            r = CallOpenat2(rootFd, relative.c_str(), flags, mode);
            if (r >= 0 || (errno != EAGAIN && errno != EINTR)) break;
        }
        return static_cast<int>(r);
    }
    return WalkBeneath(rootFd, relative, flags, mode);
}

// {"A", "B"} with last "C" gives "A/B/C". No names at all give ".", since the kernel refuses an
// empty path.
std::string JoinNames(const std::vector<std::string>& names, const std::string& last) {
    std::string result;
    for (const std::string& name : names) {
        if (!result.empty()) result += '/';
        result += name;
    }
    if (!last.empty()) {
        if (!result.empty()) result += '/';
        result += last;
    }
    return result.empty() ? "." : result;
}

// ---- resolution -----------------------------------------------------------------

namespace {

// EXDEV, ELOOP and ENOTDIR all end as PathNotFound, so a link out of the drive looks like a
// missing directory.
Error DirectoryError(int errnoValue) {
    return (errnoValue == EACCES || errnoValue == EPERM) ? err::AccessDenied : err::PathNotFound;
}

Error OpenDirectory(const Drive& drive, const std::vector<std::string>& names, Fd& fd) {
    // Opens the whole chain from the drive's root, not from the previous directory: a link such as
    // "../other" may then lead to a sibling inside the drive. Assigning to fd closes the directory
    // it held, even when the open fails.
    fd = Fd(OpenBeneath(drive.rootFd, JoinNames(names), O_PATH | O_DIRECTORY));
    return fd.Valid() ? err::None : DirectoryError(errno);
}

// Calls visit with each name of the directory other than "." and ".."; false
// when the directory cannot be read.
template <typename Visit>
bool EachName(int dirFd, Visit visit) {
    // dirFd may be an O_PATH descriptor, which cannot be listed. Opening "." through it gives a
    // readable one, but needs read permission on the directory.
    int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") visit(name);
    }
    // Closes fd too, which belongs to dir since fdopendir succeeded.
    closedir(dir);
    return true;
}

}  // namespace

bool LookupEntry(int dirFd, const std::string& name, std::string& actual) {
    struct stat st;
    // An exact match costs one call and no listing. Links are not followed, so a dangling link
    // counts as found, and StatTarget decides later what it is worth.
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        actual = name;
        return true;
    }
    bool found = false;
    EachName(dirFd, [&](const std::string& candidate) {
        // Keeping the smallest match makes the answer independent of the listing order: "readme"
        // finds "README" before "Readme". In a directory that cannot be listed only the exact
        // spelling is found.
        if (EqualNoCase(candidate, name) && (!found || candidate < actual)) {
            actual = candidate;
            found = true;
        }
    });
    return found;
}

bool OtherSpellingExists(int dirFd, const std::string& name, const std::string& except) {
    bool exists = false;
    EachName(dirFd, [&](const std::string& candidate) {
        if (candidate != except && EqualNoCase(candidate, name)) exists = true;
    });
    return exists;
}

Error ResolvePath(const std::string& path, PathUse use, ResolvedPath& out) {
    DriveTable& table = ReadyDrives();
    int drive = table.current;
    size_t pos = 0;
    if (path.size() >= 2 && path[1] == ':') {
        const int code = DriveCode(path[0]);
        if (code < 1 || code > 26) return err::InvalidDrive;
        drive = code - 1;
        pos = 2;
    }
    if (drive < 0 || drive >= 26 || !table.drives[drive].mapped) return err::InvalidDrive;
    const Drive& d = table.drives[drive];

    std::vector<std::string> names;
    // Without a leading backslash the path starts in that drive's own current directory, even when
    // another drive is current. names is a copy, so resolving never moves the current directory.
    if (pos >= path.size() || path[pos] != '\\') names = d.current;

    std::vector<std::string> parts;
    std::string part;
    for (size_t i = pos; i < path.size(); ++i) {
        if (path[i] == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += path[i];
        }
    }
    if (!part.empty()) parts.push_back(part);
    // A trailing backslash makes every part a directory; for a directory
    // call the last part stays the one to act on ("MD NEW\").
    bool lastIsName = !parts.empty() && (path.back() != '\\' || use == PathUse::Directory);
    size_t directoryParts = lastIsName ? parts.size() - 1 : parts.size();

    Fd dirFd;
    if (Error e = OpenDirectory(d, names, dirFd)) return e;
    for (size_t i = 0; i < directoryParts; ++i) {
        std::string name = parts[i];
        if (name == ".") continue;
        if (name == "..") {
            // Works on the names alone: after a linked directory, ".." returns to the directory
            // that holds the link, not to the parent of its target.
            if (!names.empty()) names.pop_back();
        } else {
            if (!NormaliseComponent(name, false)) return err::PathNotFound;
            std::string actual;
            if (!LookupEntry(dirFd.Get(), name, actual)) return err::PathNotFound;
            names.push_back(actual);
        }
        // Keeps dirFd in step with names, because the next LookupEntry searches through it. It
        // also stops at a part that is a file.
        if (Error e = OpenDirectory(d, names, dirFd)) return e;
    }

    // From here on out is modified, so after an error in the last part its fields must not be
    // used.
    out.drive = drive;
    out.given.clear();
    out.name.clear();
    out.found = false;
    if (lastIsName) {
        std::string name = parts.back();
        Error invalid = use == PathUse::Directory ? err::PathNotFound : err::FileNotFound;
        if (use == PathUse::Pattern) {
            if (!NormaliseComponent(name, true)) return invalid;
            out.given = out.name = name;
        } else if (name == "." || name == "..") {
            if (name == ".." && !names.empty()) {
                names.pop_back();
                if (Error e = OpenDirectory(d, names, dirFd)) return e;
            }
        } else {
            if (!NormaliseComponent(name, false)) return invalid;
            out.given = name;
            out.found = LookupEntry(dirFd.Get(), name, out.name);
            // A missing name keeps the spelling it was given, ready for a call that creates it.
            if (!out.found) out.name = name;
        }
    }
    out.dir = std::move(names);
    out.dirFd = std::move(dirFd);
    return err::None;
}

Error SplitLastName(ResolvedPath& path) {
    if (!path.given.empty()) return err::None;
    if (path.dir.empty()) return err::AccessDenied;
    // With dir {"A", "B"} this leaves dir {"A"} and name "B". No lookup is needed, since dir
    // already holds host spellings.
    path.name = path.given = path.dir.back();
    path.found = true;
    path.dir.pop_back();
    return OpenDirectory(TheDrives().drives[path.drive], path.dir, path.dirFd);
}

Error StatTarget(const ResolvedPath& path, struct stat& st, Fd* pathFd) {
    if (!path.given.empty() && !path.found) return err::FileNotFound;
    const Drive& drive = TheDrives().drives[path.drive];
    std::string relative = path.given.empty() ? JoinNames(path.dir) : JoinNames(path.dir, path.name);
    // O_PATH needs no read permission on the file and does not wait on a FIFO or wake a device, so
    // the type can be checked afterwards without side effects.
    Fd fd(OpenBeneath(drive.rootFd, relative, O_PATH));
    if (!fd.Valid()) {
        int e = errno;
        if (e == ENOENT || e == EXDEV || e == ELOOP || e == ENOTDIR) return err::FileNotFound;
        return FromErrno(e);
    }
    if (fstat(fd.Get(), &st) != 0) return FromErrno(errno);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return err::FileNotFound;
    if (pathFd != nullptr) *pathFd = std::move(fd);
    return err::None;
}

uint16_t AttributesOf(const struct stat& st) {
    uint16_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= attr::Directory;
    if (!(st.st_mode & S_IWUSR)) attributes |= attr::ReadOnly;
    return attributes;
}

// A plain cast would show a file of 5 GiB as 1 GiB.
uint32_t SaturatedSize(uint64_t size) { return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size); }

// ---- file dates -----------------------------------------------------------------

namespace {

constexpr int FirstYear = 1980, LastYear = 2107;

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 2100 is not; both lie in the range. The caller must have checked
    // month, which indexes the table.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

}  // namespace

void ToFileStamp(const struct timespec& when, FileDate& date, FileTime& time) {
    time_t seconds = when.tv_sec;
    struct tm local;
    // A time that localtime_r cannot convert gets the earliest stamp as well.
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year + 1900 < FirstYear) {
        date = {FirstYear, 1, 1};
        time = {0, 0, 0};
        return;
    }
    if (local.tm_year + 1900 > LastYear) {
        date = {LastYear, 12, 31};
        time = {23, 59, 59};
        return;
    }
    date.year = static_cast<uint16_t>(local.tm_year + 1900);
    date.month = static_cast<uint8_t>(local.tm_mon + 1);
    date.day = static_cast<uint8_t>(local.tm_mday);
    time.hours = static_cast<uint8_t>(local.tm_hour);
    time.minutes = static_cast<uint8_t>(local.tm_min);
    // A leap second, 60, becomes 59, the highest value FromFileStamp accepts.
    time.seconds = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
}

bool FromFileStamp(const FileDate& date, const FileTime& time, struct timespec& when) {
    if (date.year < FirstYear || date.year > LastYear || date.month < 1 || date.month > 12) return false;
    if (date.day < 1 || date.day > DaysInMonth(date.year, date.month)) return false;
    if (time.hours > 23 || time.minutes > 59 || time.seconds > 59) return false;
    struct tm local {};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = time.hours;
    local.tm_min = time.minutes;
    local.tm_sec = time.seconds;
    // Lets mktime work out whether summer time applied on that date; 0 would shift summer stamps
    // by an hour.
    local.tm_isdst = -1;
    time_t seconds = mktime(&local);
    // As a real time, -1 lies in 1969 or 1970, outside the accepted years, so here it can only
    // mean failure. when is still untouched then.
    if (seconds == static_cast<time_t>(-1)) return false;
    when.tv_sec = seconds;
    when.tv_nsec = 0;
    return true;
}

}  // namespace orvell::host
