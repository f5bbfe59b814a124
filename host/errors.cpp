// errno values and the host error numbers: the one table that maps them.
#include "host/errors.h"

#include <cerrno>

namespace orvell::host {

namespace {

// Translates errno values into host error numbers by a linear search of a constant table of pairs,
// in which several errno values may share one host number.
struct ErrnoMapping {
    int errnoValue;
    Error error;
};

constexpr ErrnoMapping ErrnoTable[] = {
    {ENOENT, err::FileNotFound},
    {ENOTDIR, err::PathNotFound},
    {ELOOP, err::PathNotFound},
    {EMFILE, err::TooManyOpenFiles},
    {ENFILE, err::TooManyOpenFiles},
    {EACCES, err::AccessDenied},
    {EPERM, err::AccessDenied},
    {EISDIR, err::AccessDenied},
    {EBUSY, err::AccessDenied},
    {ENOEXEC, err::AccessDenied},
    {ENXIO, err::AccessDenied},
    {EBADF, err::InvalidHandle},
    {ENOMEM, err::NotEnoughMemory},
    {EAGAIN, err::NotEnoughMemory},
    {ENODEV, err::InvalidDrive},
    {EXDEV, err::NotSameDevice},
    {EROFS, err::WriteProtect},
    {EIO, err::GeneralFailure},
    {ETXTBSY, err::SharingViolation},
    {EEXIST, err::FileExists},
    {EINVAL, err::InvalidParameter},
    {E2BIG, err::InvalidParameter},
    {EOVERFLOW, err::InvalidParameter},
    {ENOSPC, err::DiskFull},
    {EDQUOT, err::DiskFull},
    {EFBIG, err::DiskFull},
    {EILSEQ, err::InvalidName},
    {ENOTEMPTY, err::DirectoryNotEmpty},
    {ENAMETOOLONG, err::FilenameExceedsRange},
};

}  // namespace

// Zero is answered before the search, as the table has no row for it. Otherwise the first matching
// row decides: EROFS gives WriteProtect, 19.
Error FromErrno(int errnoValue) {
    if (errnoValue == 0) return err::None;
    for (const ErrnoMapping& mapping : ErrnoTable) {
        if (mapping.errnoValue == errnoValue) return mapping.error;
    }
    // An errno value with no row, such as EPIPE, still yields a nonzero error, so a failed call
    // cannot pass for err::None.
    return err::GeneralFailure;
}

}  // namespace orvell::host
