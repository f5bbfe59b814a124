// A text file of the user's own, outside the drives, that ORVELL appends
// lines to: opened once, written through a buffer, flushed when asked and
// when closed. Write failures after the open are dropped silently: the file
// is a record for the user, not a result of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/errors.h"

namespace orvell::host {

class LogFile {
public:
    static constexpr size_t BufferSize = 64 * 1024;

    constexpr LogFile() = default;
    ~LogFile() { Close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens path for appending (created with mode 0666 less the umask); a
    // file that was open is closed first. The host's error when it cannot
    // be opened (a directory, a missing directory on the way, no right).
    Error Open(const char* path);
    bool IsOpen() const { return fd_ >= 0; }

    // Appends length bytes; they reach the file by the next Flush or Close,
    // or when the buffer is full. Without an open file they are dropped.
    void Write(const char* text, size_t length) {
        if (fd_ < 0) return;
        if (length > BufferSize - used_) {
            Flush();
            if (length > BufferSize) {
                WriteOut(text, length);
                return;
            }
        }
        std::memcpy(buffer_ + used_, text, length);
        used_ += length;
    }
    void Flush();
    void Close();

private:
    void WriteOut(const char* data, size_t length);
    int fd_ = -1;
    size_t used_ = 0;
    char buffer_[BufferSize] = {};
};

}  // namespace orvell::host
