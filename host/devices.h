// The host side of the program's character devices (printer, punch,
// reader): a host file opened by its own path, outside the drives, or a
// host command that reads what is written, and a monotonic clock for
// flushing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/errors.h"

namespace orvell::host {

class DeviceChannel {
public:
    DeviceChannel() = default;
    ~DeviceChannel();   // closes the file only
    DeviceChannel(const DeviceChannel&) = delete;
    DeviceChannel& operator=(const DeviceChannel&) = delete;

    // path as the user writes it on the host (relative to the directory
    // ORVELL was started in), created when missing, written at its end.
    Error OpenForAppending(const std::string& path);
    // path for reading from its start.
    Error OpenForReading(const std::string& path);
    // Starts /bin/sh -c command with its standard input reading what Write
    // sends; its standard output and error are ORVELL's. Ctrl-C at the
    // terminal stays ORVELL's break: the command ignores SIGINT and SIGQUIT,
    // as a shell's asynchronous commands do.
    Error StartCommand(const std::string& command);

    bool IsOpen() const { return fd_ >= 0; }
    // Asked when a signal interrupts a write or read that waits (a fifo, a
    // command that does not read): true gives up with err::WriteFault or
    // err::ReadFault, false (or no function) goes on waiting.
    using GiveUp = bool (*)();
    // Writes all length bytes, or fails with the reason (a full disk, a
    // command that has stopped reading).
    Error Write(const void* data, size_t length, GiveUp giveUp = nullptr);
    // Up to capacity bytes; bytesRead 0 at the end.
    Error Read(void* buffer, size_t capacity, size_t& bytesRead, GiveUp giveUp = nullptr);
    // Closes the file; a command gets the end of its input and is waited for
    // with the terminal in its normal mode (a break ends the wait; the
    // command then finishes on its own).
    void Close();
    // Closes without waiting for a command (one that failed or hangs); it is
    // reaped once it has ended.
    void Abandon();

private:
    int fd_ = -1;
    int pid_ = -1;
};


}  // namespace orvell::host
