// errno values map onto the host error numbers in one table.
#include <gtest/gtest.h>

#include <cerrno>

#include "host/errors.h"

namespace orvell::host {
namespace {

// Runs a table of errno values through FromErrno and compares each result with the expected error,
// naming the errno value when one differs. Several host failures may share one error: EACCES,
// EPERM and EISDIR all become AccessDenied. Zero means success, and a value without an entry, even
// the negative -1, ends as GeneralFailure and never as success.
TEST(FromErrno, MapsTheHostsFailuresOntoSystemMessageNumbers) {
    struct Case {
        int errnoValue;
        Error error;
    } cases[] = {
        {0, err::None},
        {ENOENT, err::FileNotFound},
        {ENOTDIR, err::PathNotFound},
        {EMFILE, err::TooManyOpenFiles},
        {EACCES, err::AccessDenied},
        {EPERM, err::AccessDenied},
        {EISDIR, err::AccessDenied},
        {EBADF, err::InvalidHandle},
        {ENOMEM, err::NotEnoughMemory},
        {EXDEV, err::NotSameDevice},
        {EROFS, err::WriteProtect},
        {EEXIST, err::FileExists},
        {EINVAL, err::InvalidParameter},
        {ENOSPC, err::DiskFull},
        {EDQUOT, err::DiskFull},
        {ENOTEMPTY, err::DirectoryNotEmpty},
        {ENAMETOOLONG, err::FilenameExceedsRange},
        {EIO, err::GeneralFailure},
        {EPROTO, err::GeneralFailure},   // anything without an entry
        {-1, err::GeneralFailure},
    };
    for (const Case& c : cases) EXPECT_EQ(FromErrno(c.errnoValue), c.error) << c.errnoValue;
}

}  // namespace
}  // namespace orvell::host
