// The append-only log file of host/log_file.h.
#include "host/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvell::host {

Error LogFile::Open(const char* path) {
    Close();
    // Not blocking in the open itself: a fifo without a reader would wait.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return FromErrno(errno);
    struct stat st {};
    // Only a regular file: a fifo or a device (the terminal) would block or
    // mix the log into the screen.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return err::AccessDenied;
    }
    fd_ = fd;
    return err::None;
}

void LogFile::WriteOut(const char* data, size_t length) {
    while (length > 0 && fd_ >= 0) {
        const ssize_t n = ::write(fd_, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // a full disk, a size limit: the rest is dropped
        data += n;
        length -= size_t(n);
    }
}

void LogFile::Flush() {
    if (used_ == 0) return;
    WriteOut(buffer_, used_);
    used_ = 0;
}

void LogFile::Close() {
    if (fd_ < 0) return;
    Flush();
    ::close(fd_);
    fd_ = -1;
}

}  // namespace orvell::host
