// Device files and the printer command.
#include "host/devices.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/terminal.h"

namespace orvell::host {

namespace {

// Commands whose wait a break cut short: reaped once they have ended.
std::vector<pid_t> unreaped;

void ReapEndedCommands() {
    std::erase_if(unreaped, [](pid_t pid) {
        int status;
        const pid_t result = waitpid(pid, &status, WNOHANG);
        return result == pid || (result < 0 && errno == ECHILD);
    });
}

// Opens without waiting (a fifo without a partner must not hang the
// program), then makes the descriptor block as a file's does.
Error OpenDevicePath(const std::string& path, int flags, int& fd) {
    if (path.empty()) return err::FileNotFound;
    int opened;
    do {
        opened = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return FromErrno(errno);
    const int status = fcntl(opened, F_GETFL);
    if (status >= 0) fcntl(opened, F_SETFL, status & ~O_NONBLOCK);
    fd = opened;
    return err::None;
}

// A write into a pipe whose reader has gone raises SIGPIPE, which under /B
// ends ORVELL. Held back for the write, and taken if it came.
class HoldBrokenPipe {
public:
    HoldBrokenPipe() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        sigprocmask(SIG_BLOCK, &pipeSet_, &old_);
    }
    ~HoldBrokenPipe() {
        if (!wasPending_) {
            const struct timespec now = {0, 0};
            while (sigtimedwait(&pipeSet_, nullptr, &now) == SIGPIPE) {
            }
        }
        sigprocmask(SIG_SETMASK, &old_, nullptr);
    }
    HoldBrokenPipe(const HoldBrokenPipe&) = delete;
    HoldBrokenPipe& operator=(const HoldBrokenPipe&) = delete;

private:
    sigset_t pipeSet_;
    sigset_t old_;
    bool wasPending_ = false;
};

}  // namespace

DeviceChannel::~DeviceChannel() {
    if (fd_ >= 0) close(fd_);
}

Error DeviceChannel::OpenForAppending(const std::string& path) {
    Close();
    return OpenDevicePath(path, O_WRONLY | O_CREAT | O_APPEND, fd_);
}

Error DeviceChannel::OpenForReading(const std::string& path) {
    Close();
    return OpenDevicePath(path, O_RDONLY, fd_);
}

Error DeviceChannel::StartCommand(const std::string& command) {
    Close();
    ReapEndedCommands();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return FromErrno(errno);
    const pid_t child = fork();
    if (child < 0) {
        const int failure = errno;
        close(ends[0]);
        close(ends[1]);
        return FromErrno(failure);
    }
    if (child == 0) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGXFSZ, SIGTSTP, SIGCONT, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM, SIGCHLD, SIGWINCH})
            sigaction(sig, &action, nullptr);
        action.sa_handler = SIG_IGN;
        for (int sig : {SIGINT, SIGQUIT}) sigaction(sig, &action, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (ends[0] != STDIN_FILENO) {
            dup2(ends[0], STDIN_FILENO);   // dup2 clears close-on-exec
        } else {
            fcntl(STDIN_FILENO, F_SETFD, 0);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[0]);
    fd_ = ends[1];
    pid_ = child;
    return err::None;
}

Error DeviceChannel::Write(const void* data, size_t length, GiveUp giveUp) {
    if (fd_ < 0) return err::InvalidHandle;
    HoldBrokenPipe hold;
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = write(fd_, bytes, length);
        if (n < 0) {
            if (errno == EINTR) {
                if (giveUp != nullptr && giveUp()) return err::WriteFault;
                continue;
            }
            return errno == EPIPE ? err::WriteFault : FromErrno(errno);   // the command stopped reading
        }
        if (n == 0) return err::WriteFault;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return err::None;
}

Error DeviceChannel::Read(void* buffer, size_t capacity, size_t& bytesRead, GiveUp giveUp) {
    bytesRead = 0;
    if (fd_ < 0) return err::InvalidHandle;
    ssize_t n;
    while ((n = read(fd_, buffer, capacity)) < 0 && errno == EINTR) {
        if (giveUp != nullptr && giveUp()) return err::ReadFault;
    }
    if (n < 0) return FromErrno(errno);
    bytesRead = static_cast<size_t>(n);
    return err::None;
}

void DeviceChannel::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ < 0) return;
    const pid_t child = pid_;
    pid_ = -1;
    // The command's last output comes as ORVELL's own would, with the
    // terminal's line ends; a break (EINTR) stops waiting for it.
    RestoreTerminal();
    int status;
    if (waitpid(child, &status, 0) < 0 && errno == EINTR) unreaped.push_back(child);
    EnterRawMode();
}

void DeviceChannel::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ >= 0) unreaped.push_back(pid_);
    pid_ = -1;
}

}  // namespace orvell::host
