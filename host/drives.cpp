// Drive letters mapped to host directories, the current drive, each drive's
// current directory, directories, and free-space figures.
#include "host/drives.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/filesystem.h"

namespace orvell::host {

namespace {

DriveTable gDrives;

void ForgetDrives(DriveTable& table) {
    for (Drive& drive : table.drives) {
        // Has to come before the reset, which overwrites the descriptor's number; otherwise a
        // repeated InitDrives would leave the old roots open.
        if (drive.rootFd >= 0) ::close(drive.rootFd);
        drive = Drive{};
    }
    table.current = 0;
}

// Maps a drive to a host directory; the error when it is no directory.
Error MapDrive(Drive& drive, const char* directory) {
    // O_PATH gives a handle that serves as a starting point for other calls without needing read
    // permission on the directory; O_CLOEXEC closes it when the process executes another program.
    int fd = ::open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? err::PathNotFound : FromErrno(errno);
    char real[PATH_MAX];
    if (realpath(directory, real) == nullptr) {
        // Saved first because close may change errno.
        int e = errno;
        ::close(fd);
        return FromErrno(e);
    }
    // Reached only when both the open and realpath succeeded, so a failed mapping leaves the drive
    // untouched.
    drive.mapped = true;
    drive.root = real;
    drive.rootFd = fd;
    return err::None;
}

// The names of path below root, or false when path is not inside root.
bool NamesBelow(const std::string& root, const std::string& path, std::vector<std::string>& names) {
    std::string rest;
    // The root "/" already ends in the slash that the general case expects after the root, so it
    // is handled apart.
    if (root == "/") {
        rest = path;
    } else if (path == root) {
        rest.clear();
    } else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
        // The slash test in the condition keeps "/home/ab" from counting as inside "/home/a".
        rest = path.substr(root.size());
    } else {
        return false;
    }
    names.clear();
    size_t start = 0;
    while (start < rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        // Empty pieces are passed over, so the leading slash of "/src/lib" adds nothing and the
        // names are src and lib.
        if (slash > start) names.push_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    return true;
}

// Picks the current drive: the mapped drive whose root holds the start
// directory most deeply, with that directory as its current one; otherwise
// A: (or the first mapped drive) at its root.
void ChooseCurrentDrive(DriveTable& table, const char* startDirectory) {
    int best = -1;
    size_t bestDepth = 0;
    std::vector<std::string> bestNames;
    for (int i = 0; i < 26; ++i) {
        const Drive& drive = table.drives[i];
        if (!drive.mapped || startDirectory == nullptr) continue;
        std::vector<std::string> names;
        if (!NamesBelow(drive.root, startDirectory, names)) continue;
        // Roots that get this far all lead to the same start directory, so the longer text is the
        // deeper one. For a start in /home/me/src, the root /home counts 5 and /home/me counts 8,
        // so the latter wins with src as its current directory.
        size_t depth = drive.root == "/" ? 0 : drive.root.size();
        // Only a greater depth replaces the choice, so of two drives with the same root the lower
        // letter is taken.
        if (best < 0 || depth > bestDepth) {
            best = i;
            bestDepth = depth;
            bestNames = names;
        }
    }
    if (best >= 0) {
        // If a name fails AddressableName or the directory does not open beneath the root, the
        // drive is still chosen, but its current directory is not set.
        bool usable = true;
        for (const std::string& name : bestNames) usable = usable && AddressableName(name);
        if (usable) {
            Fd check(OpenBeneath(table.drives[best].rootFd, JoinNames(bestNames), O_PATH | O_DIRECTORY));
            usable = check.Valid();
        }
        table.current = best;
        if (usable) table.drives[best].current = bestNames;
        return;
    }
    // The bound of 25 keeps the index inside the table. With no drive mapped it ends there, and
    // CurrentDirectory(-1) then returns InvalidDrive.
    table.current = 0;
    while (table.current < 25 && !table.drives[table.current].mapped) ++table.current;
}

// The current directory of a drive as a backslash path without the root.
std::string BackslashPath(const std::vector<std::string>& names) {
    std::string result;
    for (const std::string& name : names) {
        if (!result.empty()) result += '\\';
        result += name;
    }
    return result;
}

// Device and inode together identify a file on the host, whatever path led to it.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

DriveTable& TheDrives() { return gDrives; }

DriveTable& ReadyDrives() {
    if (!gDrives.initialised) InitDrives();
    return gDrives;
}

Error InitDrives(std::string* failure) {
    DriveTable& table = gDrives;
    ForgetDrives(table);
    table.initialised = true;
    if (failure != nullptr) failure->clear();

    Error first = err::None;
    bool aSet = false;
    for (int i = 0; i < 26; ++i) {
        std::string variable = std::string(DriveVariablePrefix) + DriveLetter(i);
        const char* value = std::getenv(variable.c_str());
        if (value == nullptr || *value == '\0') continue;
        if (i == 0) aSet = true;
        Error e = MapDrive(table.drives[i], value);
        if (e != err::None && first == err::None) {
            first = e;
            if (failure != nullptr) *failure = variable + "=" + value;
        }
    }
    bool anyMapped = false;
    for (const Drive& drive : table.drives) anyMapped = anyMapped || drive.mapped;
    // A: is the start directory unless its own variable says otherwise.
    if (!aSet || !anyMapped) {
        Error e = MapDrive(table.drives[0], ".");
        if (e != err::None && first == err::None) {
            first = e;
            if (failure != nullptr) *failure = ".";
        }
    }

    char start[PATH_MAX];
    const char* startDirectory = getcwd(start, sizeof start);
    char real[PATH_MAX];
    if (startDirectory != nullptr && realpath(startDirectory, real) != nullptr) startDirectory = real;
    ChooseCurrentDrive(table, startDirectory);
    return first;
}

Error RemapDrive(int drive, const char* directory) {
    DriveTable& table = ReadyDrives();
    if (drive < 0 || drive > 25) return err::InvalidDrive;
    // Without a directory A: is the start directory again, as at start.
    const bool unmap = directory == nullptr || *directory == '\0';
    if (unmap && drive != 0) {
        Drive& d = table.drives[drive];
        if (d.rootFd >= 0) ::close(d.rootFd);
        d = Drive{};
        return err::None;
    }
    Drive fresh;
    if (Error e = MapDrive(fresh, unmap ? "." : directory)) return e;
    Drive& d = table.drives[drive];
    if (d.rootFd >= 0) ::close(d.rootFd);
    d = std::move(fresh);
    return err::None;
}

uint32_t DriveMap() {
    const DriveTable& table = ReadyDrives();
    uint32_t map = 0;
    for (int i = 0; i < 26; ++i) {
        // With A: and C: mapped the result is 1 + 4 = 5.
        if (table.drives[i].mapped) map |= 1u << i;
    }
    return map;
}

int CurrentDrive() { return ReadyDrives().current; }

Error SelectDrive(int drive) {
    DriveTable& table = ReadyDrives();
    if (drive < 0 || drive >= 26 || !table.drives[drive].mapped) return err::InvalidDrive;
    table.current = drive;
    return err::None;
}

Error CurrentDirectory(int drive, std::string& dir) {
    const DriveTable& table = ReadyDrives();
    if (drive == -1) drive = table.current;
    if (drive < 0 || drive >= 26 || !table.drives[drive].mapped) return err::InvalidDrive;
    dir = BackslashPath(table.drives[drive].current);
    return err::None;
}

Error ChangeDirectory(const std::string& path) {
    ResolvedPath target;
    if (Error e = ResolvePath(path, PathUse::Directory, target)) return e;
    // When given is empty, target.dir is already the whole answer. Otherwise the last name has to
    // be an existing directory before it joins the list.
    if (!target.given.empty()) {
        struct stat st;
        if (StatTarget(target, st) != err::None || !S_ISDIR(st.st_mode)) return err::PathNotFound;
        target.dir.push_back(target.name);
    }
    // Comes last, so an error keeps the old directory. The drive is the one the path resolved to,
    // and the current drive does not change.
    TheDrives().drives[target.drive].current = std::move(target.dir);
    return err::None;
}

Error MakeDirectory(const std::string& path) {
    ResolvedPath target;
    if (Error e = ResolvePath(path, PathUse::Directory, target)) return e;
    if (target.given.empty() || target.found) return err::AccessDenied;   // it exists
    // The process's umask takes its bits away from 0777.
    if (mkdirat(target.dirFd.Get(), target.given.c_str(), 0777) != 0) return FromErrno(errno);
    return err::None;
}

Error RemoveDirectory(const std::string& path) {
    ResolvedPath target;
    if (Error e = ResolvePath(path, PathUse::Directory, target)) return e;
    struct stat st;
    if (StatTarget(target, st) != err::None) return err::PathNotFound;
    if (!S_ISDIR(st.st_mode)) return err::PathNotFound;
    // The current directory of any drive stays.
    const DriveTable& table = TheDrives();
    for (const Drive& drive : table.drives) {
        if (!drive.mapped) continue;
        // Compares the directories themselves and not their paths, so a directory is also
        // protected when another drive reaches it by a different root. A current directory that
        // can no longer be opened protects nothing.
        Fd fd(OpenBeneath(drive.rootFd, JoinNames(drive.current), O_PATH | O_DIRECTORY));
        struct stat current;
        if (fd.Valid() && fstat(fd.Get(), &current) == 0 && SameFile(current, st)) return err::CurrentDirectory;
    }
    // unlinkat needs a parent directory and a single name in it. The checks above looked at the
    // directory itself, so this split comes after them.
    if (Error e = SplitLastName(target)) return e;   // a drive's root cannot go
    struct stat entry;
    if (fstatat(target.dirFd.Get(), target.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
    if (!S_ISDIR(entry.st_mode)) return err::PathNotFound;   // a link to a directory is not removed
    // AT_REMOVEDIR makes the host refuse a directory that still has entries, and that refusal is
    // returned as the error.
    if (unlinkat(target.dirFd.Get(), target.name.c_str(), AT_REMOVEDIR) != 0) return FromErrno(errno);
    return err::None;
}

std::string DriveRoot(int drive) {
    const DriveTable& table = ReadyDrives();
    if (drive == -1) drive = table.current;
    if (drive < 0 || drive >= 26 || !table.drives[drive].mapped) return std::string();
    return table.drives[drive].root;
}

// A path that cannot be resolved gives false, just like one that names a file.
bool IsDirectory(const std::string& path) {
    ResolvedPath target;
    if (ResolvePath(path, PathUse::Directory, target) != err::None) return false;
    struct stat st;
    return StatTarget(target, st) == err::None && S_ISDIR(st.st_mode);
}

Error QueryFsInfo(int drive, FsInfo& info) {
    const DriveTable& table = ReadyDrives();
    if (drive == -1) drive = table.current;
    if (drive < 0 || drive >= 26 || !table.drives[drive].mapped) return err::InvalidDrive;
    struct statvfs vfs;
    if (fstatvfs(table.drives[drive].rootFd, &vfs) != 0) return FromErrno(errno);
    // f_blocks and f_bavail are counted in units of f_frsize; f_bsize stands in when that is zero.
    uint64_t unitBytes = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    uint64_t bytesPerSector = 512, sectorsPerUnit = 1;
    // A unit of 4096 bytes becomes 8 sectors of 512. One that is not a multiple of 512 is given as
    // a single sector of its own size.
    if (unitBytes >= 512 && unitBytes % 512 == 0) {
        sectorsPerUnit = unitBytes / 512;
    } else {
        bytesPerSector = unitBytes;
    }
    // f_bavail leaves out blocks reserved for privileged users, so the figure is what an ordinary
    // process can fill.
    uint64_t units = vfs.f_blocks, available = vfs.f_bavail;
    // Larger units keep the counts in 32 bits and the totals right.
    while (units > 0xFFFFFFFFull && sectorsPerUnit <= 0x7FFFFFFFull) {
        // 6,000,000,000 units of 8 sectors become 3,000,000,000 units of 16, the same total;
        // halving an odd count drops one old unit. The loop's second condition keeps the doubled
        // sector count within 32 bits.
        units /= 2;
        available /= 2;
        sectorsPerUnit *= 2;
    }
    // The field has 16 bits, so a larger sector size is held at 0xFFFF and does not wrap round.
    info.bytesPerSector = static_cast<uint16_t>(bytesPerSector > 0xFFFF ? 0xFFFF : bytesPerSector);
    info.sectorsPerUnit = static_cast<uint32_t>(sectorsPerUnit);
    info.units = SaturatedSize(units);
    info.unitsAvailable = SaturatedSize(available);
    return err::None;
}

}  // namespace orvell::host
