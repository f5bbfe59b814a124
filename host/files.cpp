// Files: open with sharing rules, read, write, seek, dates, delete, rename
// and attributes, on names resolved inside their drive.
#include "host/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/filesystem.h"

namespace orvell::host {

namespace {

OpenFileTable gOpenFiles;

HostFile* FindFile(Handle handle) {
    if (handle == 0 || handle > MaxHandle) return nullptr;
    HostFile& file = gOpenFiles.files[(handle - 1) % MaxOpenFiles];
    return (file.inUse && file.handle == handle) ? &file : nullptr;
}

// The next handle whose slot is free, or 0 when every slot is taken.
Handle FreeHandle() {
    Handle candidate = gOpenFiles.lastHandle;
    for (int tries = 0; tries < MaxOpenFiles; ++tries) {
        candidate = candidate >= MaxHandle ? 1 : Handle(candidate + 1);
        if (!gOpenFiles.files[(candidate - 1) % MaxOpenFiles].inUse) return candidate;
    }
    return 0;
}

bool Reads(uint16_t access) { return access == openmode::ReadOnly || access == openmode::ReadWrite; }
bool Writes(uint16_t access) { return access == openmode::WriteOnly || access == openmode::ReadWrite; }

// Whether an open with these rights collides with a file this process has open.
bool SharingConflict(const struct stat& st, bool reads, bool writes, bool denyRead, bool denyWrite) {
    for (const HostFile& file : gOpenFiles.files) {
        if (!file.inUse || file.device != st.st_dev || file.inode != st.st_ino) continue;
        if ((reads && file.denyRead) || (writes && file.denyWrite)) return true;
        if ((Reads(file.access) && denyRead) || (Writes(file.access) && denyWrite)) return true;
    }
    return false;
}

int AccessFlags(uint16_t access) {
    switch (access) {
    case openmode::WriteOnly: return O_WRONLY;
    case openmode::ReadWrite: return O_RDWR;
    default: return O_RDONLY;
    }
}

// An error of a host open of a name that was found a moment ago.
Error OpenError(int errnoValue) {
    // The table would give NotSameDevice for EXDEV and PathNotFound for ELOOP; in a confined open
    // they come from links that leave the drive or are refused.
    if (errnoValue == ENOENT || errnoValue == EXDEV || errnoValue == ELOOP) return err::FileNotFound;
    return FromErrno(errnoValue);
}

int RootOf(const ResolvedPath& path) { return TheDrives().drives[path.drive].rootFd; }

// chmod of the file behind a descriptor of any kind (O_PATH included).
int ChangeMode(int fd, mode_t mode) {
    // fchmod fails on an O_PATH descriptor, which is what SetFileMode passes. /proc/self/fd
    // reaches the same file without resolving its name again.
    if (fchmod(fd, mode) == 0) return 0;
    char link[40];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return chmod(link, mode);
}

}  // namespace

OpenFileTable& TheOpenFiles() { return gOpenFiles; }

Error Open(const std::string& name, Handle& handle, uint16_t& actionTaken, uint32_t initialSize,
           uint16_t attributes, uint16_t openFlags, uint16_t openMode) {
    const uint16_t ifExists = openFlags & 0x0F, ifNew = (openFlags >> 4) & 0x0F;
    if ((openFlags & 0xFF00) || ifExists > openflag::ReplaceIfExists || ifNew > 1 || openFlags == 0) {
        return err::InvalidParameter;
    }
    const uint16_t access = openMode & 0x0007, sharing = openMode & 0x0070;
    if (access > openmode::ReadWrite || sharing > openmode::DenyNone || (openMode & 0x8000)) return err::InvalidParameter;
    const bool denyRead = sharing == openmode::DenyReadWrite || sharing == openmode::DenyRead;
    const bool denyWrite = sharing == openmode::DenyReadWrite || sharing == openmode::DenyWrite;

    Handle newHandle = FreeHandle();
    if (newHandle == 0) return err::TooManyOpenFiles;

    ResolvedPath path;
    if (Error e = ResolvePath(name, PathUse::File, path)) return e;
    if (path.given.empty()) return err::AccessDenied;   // a directory

    struct stat st;
    Error found = path.found ? StatTarget(path, st) : err::FileNotFound;
    Fd fd;
    uint16_t action;
    if (found == err::None) {
        if (S_ISDIR(st.st_mode)) return err::AccessDenied;
        if (ifExists == 0) return err::OpenFailed;
        const bool replace = ifExists == openflag::ReplaceIfExists;
        const bool writes = Writes(access) || replace;
        if (writes && !(st.st_mode & S_IWUSR)) return err::AccessDenied;
        if (SharingConflict(st, Reads(access), writes, denyRead, denyWrite)) return err::SharingViolation;
        int flags = (replace && access == openmode::ReadOnly) ? O_RDWR : AccessFlags(access);
        fd = Fd(OpenBeneath(RootOf(path), JoinNames(path.dir, path.name), flags | O_NOCTTY | O_NONBLOCK));
        if (!fd.Valid()) return OpenError(errno);
        struct stat opened;
        if (fstat(fd.Get(), &opened) != 0) return FromErrno(errno);
        if (!S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            return err::AccessDenied;   // replaced by something else meanwhile
        }
        if (replace) {
            if (ftruncate(fd.Get(), initialSize) != 0) return FromErrno(errno);
            if (attributes & attr::ReadOnly) fchmod(fd.Get(), opened.st_mode & 07777 & ~S_IWUSR);
            action = action::Replaced;
        } else {
            action = action::Existed;
        }
    } else if (found == err::FileNotFound) {
        if (ifNew == 0) return err::OpenFailed;
        if (path.found) return err::AccessDenied;   // the name is taken by something that is no file here
        mode_t mode = (attributes & attr::ReadOnly) ? 0444 : 0666;
        int flags = (initialSize > 0 && access == openmode::ReadOnly) ? O_RDWR : AccessFlags(access);
        fd = Fd(OpenBeneath(RootOf(path), JoinNames(path.dir, path.given), flags | O_CREAT | O_EXCL | O_NOCTTY, mode));
        if (!fd.Valid()) return errno == EEXIST ? err::AccessDenied : FromErrno(errno);
        if (initialSize > 0 && ftruncate(fd.Get(), initialSize) != 0) {
            Error e = FromErrno(errno);
            unlinkat(path.dirFd.Get(), path.given.c_str(), 0);
            return e;
        }
        if (fstat(fd.Get(), &st) != 0) return FromErrno(errno);
        action = action::Created;
    } else {
        return found;
    }

    int flags = fcntl(fd.Get(), F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);

    HostFile& file = gOpenFiles.files[(newHandle - 1) % MaxOpenFiles];
    file.handle = newHandle;
    file.fd = fd.Release();
    file.position = 0;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.access = access;
    file.denyRead = denyRead;
    file.denyWrite = denyWrite;
    file.inUse = true;
    gOpenFiles.lastHandle = newHandle;
    handle = newHandle;
    actionTaken = action;
    return err::None;
}

// Without a create flag a missing file comes back as OpenFailed, not FileNotFound; a missing
// directory gives PathNotFound.
Error OpenForReading(const std::string& name, Handle& handle) {
    uint16_t action = 0;
    return Open(name, handle, action, 0, 0, openflag::OpenIfExists,
                openmode::ReadOnly | openmode::DenyWrite | openmode::NoInherit);
}

Error Close(Handle handle) {
    HostFile* file = FindFile(handle);
    if (file == nullptr) return err::InvalidHandle;
    int fd = file->fd;
    // The slot is freed whatever close returns: Linux releases the descriptor even on error, and a
    // second close could hit a reused number.
    file->inUse = false;
    file->fd = -1;
    return ::close(fd) == 0 ? err::None : FromErrno(errno);
}

bool IsOpen(Handle handle) { return FindFile(handle) != nullptr; }

Error Read(Handle handle, void* buffer, uint32_t length, uint32_t& bytesRead) {
    bytesRead = 0;
    HostFile* file = FindFile(handle);
    if (file == nullptr) return err::InvalidHandle;
    if (!Reads(file->access)) return err::AccessDenied;
    char* out = static_cast<char*>(buffer);
    // The end of the file is no error: 50 bytes asked at position 80 of a 100-byte file give
    // bytesRead 20 and err::None.
    while (bytesRead < length) {
        ssize_t n = ::pread(file->fd, out + bytesRead, length - bytesRead, file->position);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes already read count as success; position stands behind them, so the next Read
            // retries at the point of the error.
            return bytesRead > 0 ? err::None : FromErrno(errno);
        }
        if (n == 0) break;
        bytesRead += static_cast<uint32_t>(n);
        file->position += n;
    }
    return err::None;
}

Error Write(Handle handle, const void* buffer, uint32_t length, uint32_t& bytesWritten) {
    bytesWritten = 0;
    HostFile* file = FindFile(handle);
    if (file == nullptr) return err::InvalidHandle;
    if (!Writes(file->access)) return err::AccessDenied;
    const char* in = static_cast<const char*>(buffer);
    while (bytesWritten < length) {
        ssize_t n = ::pwrite(file->fd, in + bytesWritten, length - bytesWritten, file->position);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Also after a part was written: the disk or the size limit
            // ended the write, and bytesWritten says how much landed.
            return FromErrno(errno);
        }
        if (n == 0) return err::DiskFull;
        bytesWritten += static_cast<uint32_t>(n);
        file->position += n;
    }
    return err::None;
}

Error Seek(Handle handle, int64_t distance, int method, uint32_t& newPosition) {
    HostFile* file = FindFile(handle);
    if (file == nullptr) return err::InvalidHandle;
    int64_t base;
    switch (method) {
    case seek::Begin: base = 0; break;
    case seek::Current: base = file->position; break;
    case seek::End: {
        struct stat st;
        if (fstat(file->fd, &st) != 0) return FromErrno(errno);
        base = st.st_size;
        break;
    }
    default: return err::InvalidParameter;
    }
    int64_t position = base + distance;
    // A refused seek leaves the position unchanged. From End of a 100-byte file, -30 gives 70 and
    // -101 is refused.
    if (position < 0 || (distance > 0 && position < base)) return err::InvalidParameter;
    file->position = position;
    newPosition = SaturatedSize(static_cast<uint64_t>(position));
    return err::None;
}

Error Delete(const std::string& name) {
    ResolvedPath path;
    if (Error e = ResolvePath(name, PathUse::File, path)) return e;
    if (path.given.empty()) return err::AccessDenied;
    struct stat st;
    if (Error e = StatTarget(path, st)) return e;
    // unlinkat asks for rights on the directory, not on the file, so the read-only rule has to be
    // applied here.
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return err::AccessDenied;
    if (unlinkat(path.dirFd.Get(), path.name.c_str(), 0) != 0) return FromErrno(errno);
    return err::None;
}

Error Move(const std::string& oldName, const std::string& newName, MoveGuard guard) {
    ResolvedPath from, to;
    if (Error e = ResolvePath(oldName, PathUse::File, from)) return e;
    if (Error e = ResolvePath(newName, PathUse::File, to)) return e;
    if (from.drive != to.drive) return err::NotSameDevice;
    struct stat st;
    if (Error e = StatTarget(from, st)) return e;
    // A path such as "A\B\" resolves to a directory without a last name; the split yields the
    // parent and name that renameat2 needs.
    if (Error e = SplitLastName(from)) return e;   // a drive's root does not move
    if (Error e = SplitLastName(to)) return e;
    // With OtherSpellings the new name may be a new spelling of the source
    // only (a change of case): never a name that another entry spells in
    // some case. An entry of the exact new spelling is never replaced.
    const bool sameDir = to.dir == from.dir;
    // Renaming an entry to its own exact spelling must end here, since RENAME_NOREPLACE would
    // report it as existing.
    if (sameDir && to.given == from.name) return err::None;
    // When the resolution found no spelling of the new name, none exists.
    if (guard == MoveGuard::OtherSpellings && to.found &&
        OtherSpellingExists(to.dirFd.Get(), to.given, sameDir ? from.name : std::string())) {
        return err::AccessDenied;
    }
    // The source goes by its spelling on disk, the target by the one typed. FOO to foo gets here
    // unless a third entry such as Foo exists.
    if (renameat2(from.dirFd.Get(), from.name.c_str(), to.dirFd.Get(), to.given.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return errno == EEXIST ? err::AccessDenied : FromErrno(errno);
        // A file system without RENAME_NOREPLACE: the lookup above stands in for it.
        if (renameat(from.dirFd.Get(), from.name.c_str(), to.dirFd.Get(), to.given.c_str()) != 0) {
            return FromErrno(errno);
        }
    }
    if (S_ISDIR(st.st_mode)) {
        // Current directories in or below the moved one follow it.
        std::vector<std::string> oldNames = from.dir, newNames = to.dir;
        oldNames.push_back(from.name);
        newNames.push_back(to.given);
        std::vector<std::string>& current = TheDrives().drives[from.drive].current;
        // The comparison goes name by name, so AB does not count as below A. With current
        // directory A\B\C, moving A\B to X gives X\C.
        if (current.size() >= oldNames.size() && std::equal(oldNames.begin(), oldNames.end(), current.begin())) {
            newNames.insert(newNames.end(), current.begin() + static_cast<long>(oldNames.size()), current.end());
            current = std::move(newNames);
        }
    }
    return err::None;
}

Error QueryFileMode(const std::string& name, uint16_t& attributes) {
    ResolvedPath path;
    if (Error e = ResolvePath(name, PathUse::File, path)) return e;
    struct stat st;
    if (Error e = StatTarget(path, st)) return e;
    attributes = AttributesOf(st);
    return err::None;
}

Error SetFileMode(const std::string& name, uint16_t attributes) {
    constexpr uint16_t known = attr::ReadOnly | attr::Hidden | attr::System | attr::Directory | attr::Archive;
    if (attributes & ~known) return err::InvalidParameter;
    ResolvedPath path;
    if (Error e = ResolvePath(name, PathUse::File, path)) return e;
    struct stat st;
    Fd target;
    if (Error e = StatTarget(path, st, &target)) return e;
    if ((attributes & attr::Directory) && !S_ISDIR(st.st_mode)) return err::InvalidParameter;
    // Only read-only is kept: the owner's write permission.
    mode_t mode = st.st_mode & 07777;
    // The other permission bits survive: 0644 becomes 0444 with ReadOnly, and 0644 again without
    // it.
    mode = (attributes & attr::ReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    if (mode == (st.st_mode & 07777)) return err::None;
    if (ChangeMode(target.Get(), mode) != 0) return FromErrno(errno);
    return err::None;
}

Error QueryFileInfo(Handle handle, FileInfo& info) {
    HostFile* file = FindFile(handle);
    if (file == nullptr) return err::InvalidHandle;
    struct stat st;
    if (fstat(file->fd, &st) != 0) return FromErrno(errno);
    ToFileStamp(st.st_mtim, info.written, info.writtenTime);
    info.created = info.accessed = info.written;
    info.createdTime = info.accessedTime = info.writtenTime;
    info.size = SaturatedSize(static_cast<uint64_t>(st.st_size));
    // st_blocks counts 512-byte units, so 8 blocks are 4096 bytes; a sparse file can show less
    // here than in size.
    info.allocated = SaturatedSize(static_cast<uint64_t>(st.st_blocks) * 512);
    info.attributes = AttributesOf(st);
    return err::None;
}

Error SetFileInfo(Handle handle, const FileInfo& info) {
    HostFile* file = FindFile(handle);
    if (file == nullptr) return err::InvalidHandle;
    // A date and time of all zeros leaves that stamp as it is.
    auto stamp = [](const FileDate& date, const FileTime& time, struct timespec& when) {
        // Zeros have to be caught before FromFileStamp, which refuses year 0. UTIME_OMIT then
        // makes futimens skip the stamp.
        if (date.year == 0 && date.month == 0 && date.day == 0 && time.hours == 0 && time.minutes == 0 &&
            time.seconds == 0) {
            when.tv_sec = 0;
            when.tv_nsec = UTIME_OMIT;
            return true;
        }
        return FromFileStamp(date, time, when);
    };
    struct timespec times[2];   // access, modification
    // Both stamps are converted before futimens runs, so one invalid date changes neither. The
    // created stamp, sizes and attributes in info are not used.
    if (!stamp(info.accessed, info.accessedTime, times[0]) || !stamp(info.written, info.writtenTime, times[1])) {
        return err::InvalidParameter;
    }
    if (futimens(file->fd, times) != 0) return FromErrno(errno);
    return err::None;
}

Error SetFileSize(Handle handle, uint32_t size) {
    HostFile* file = FindFile(handle);
    if (file == nullptr) return err::InvalidHandle;
    if (ftruncate(file->fd, off_t(size)) != 0) return FromErrno(errno);
    return err::None;
}

}  // namespace orvell::host
