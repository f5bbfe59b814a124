// The terminal on standard input and output: raw mode, byte input with a
// timeout, unbuffered output, and what the terminal can show.
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/signals.h"
#include "host/system.h"

namespace orvell::host {

namespace {

// Type-ahead: bytes typed before raw mode was set were taken in the mode
// found at start, which turned their CR into LF. So many bytes are still to
// be read; an LF among them is the Enter it was typed as.
size_t gTypeAheadLeft = 0;

int TypedAhead(unsigned char byte) {
    if (gTypeAheadLeft == 0) return byte;
    --gTypeAheadLeft;
    return byte == '\n' ? '\r' : byte;
}

// SIGIO on input (O_ASYNC on standard input) while raw mode is on: an empty
// poll is then a look at a flag. Switched on at the first poll, off with raw
// mode (so that neither a child nor the shell after us gets our signals).
volatile sig_atomic_t gInputSignals = 0;
// Switching them on failed: polls stop trying until raw mode is entered again.
volatile sig_atomic_t gInputSignalsFailed = 0;
bool RawModeActive();
void EnableInputSignals();
void DisableInputSignals();

// Writes all of data to fd: a partial write goes on with the rest, a
// signal retries, and a non-blocking fd waits until it takes more. Returns
// 0, or the errno of the failure that ended it. A wait that fails gives
// EIO (the fd cannot be written to); a write taking nothing gives ENOSPC,
// since it would take nothing again.
int WriteAll(int fd, const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= size_t(n);
            continue;
        }
        if (n == 0) return ENOSPC;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd out{fd, POLLOUT, 0};
            if (poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
            return EIO;
        }
        return errno;
    }
    return 0;
}

// /B with standard input that is no terminal: what kind of file it is.
enum class InputKind { Unknown, Terminal, Pipe, Other };

InputKind StandardInputKind() {
    if (isatty(STDIN_FILENO) == 1) return InputKind::Terminal;
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return InputKind::Pipe;
    return InputKind::Other;
}

class RealTerminal final : public Terminal {
public:
    int ReadByte(int timeoutMs) override {
        if (standardStreamsOn()) {
            if (inputKind_ == InputKind::Unknown) inputKind_ = StandardInputKind();
            if (inputKind_ != InputKind::Terminal) return ReadStream(timeoutMs);
        }
        if (timeoutMs == 0) {
            if (!gInputSignals && !gInputSignalsFailed && RawModeActive()) EnableInputSignals();
            // Nothing typed, no break since the last look: no system call.
            if (gInputSignals && !TakeInputEvent()) return TimedOut;
        }
        int b = Read(timeoutMs);
        // More may wait behind a byte, and a break is reported before the
        // input that came with it: look again next time.
        if (b != TimedOut) NoteInputEvent();
        return b;
    }

    // Waits until standard input can be read (0, its poll events in events)
    // or the wait ends otherwise (TimedOut, Interrupted, EndOfInput). Without
    // the break handler's pipe any signal counts as a break; with it, only
    // SIGINT does and other signals let the wait go on. timeoutMs shrinks by
    // the time waited, so that a caller that waits again keeps its deadline.
    static int WaitForInput(int& timeoutMs, short& events) {
        int64_t deadline = timeoutMs > 0 ? MonotonicMs() + timeoutMs : 0;
        for (;;) {
            int wake = BreakWakeupFd();
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
            int r = poll(fds, wake >= 0 ? 2 : 1, timeoutMs);
            if (r < 0) {
                if (errno != EINTR) return EndOfInput;
                if (wake < 0 || TakeBreakWakeups()) return Interrupted;
                if (timeoutMs > 0) {
                    timeoutMs = int(deadline - MonotonicMs());
                    if (timeoutMs <= 0) return TimedOut;
                }
                continue;
            }
            if (r == 0) return TimedOut;
            if (wake >= 0 && (fds[1].revents & POLLIN)) {
                TakeBreakWakeups();
                return Interrupted;
            }
            if (timeoutMs > 0) timeoutMs = std::max(1, int(deadline - MonotonicMs()));
            events = fds[0].revents;
            return 0;
        }
    }

    int Read(int timeoutMs) {
        for (;;) {
            short events = 0;
            if (int r = WaitForInput(timeoutMs, events); r != 0) return r;
            const int wake = BreakWakeupFd();
            if (events & POLLNVAL) return EndOfInput;
            unsigned char byte;
            ssize_t n = read(STDIN_FILENO, &byte, 1);
            if (n == 1) return TypedAhead(byte);
            // In raw mode a read never blocks (VMIN 0): nothing to read
            // although poll said so means a Ctrl-C has just flushed the
            // input; its break is in the pipe, or on its way.
            if (n == 0 && RawModeActive() && !(events & (POLLHUP | POLLERR))) continue;
            if (n == 0) return EndOfInput;
            if (errno == EINTR) {
                if (wake < 0 || TakeBreakWakeups()) return Interrupted;
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) return TimedOut;
            return EndOfInput;
        }
    }

    void Write(const void* data, size_t length) override {
        if (!UsingStandardStreams()) {
            WriteToTerminal(data, length);
            return;
        }
        // A pipe or file takes everything, however long it takes.
        if (WriteAll(STDOUT_FILENO, data, length) != 0) _exit(OutputFailedStatus);
    }

    bool Gone() const override { return gone_; }

    bool WindowSize(int& rows, int& columns) override {
        if (UsingStandardStreams() || isatty(STDOUT_FILENO) != 1) return false;
        InstallWindowChangeHandler();
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
        rows = ws.ws_row;
        columns = ws.ws_col;
        return true;
    }

    bool TakeWindowChange() override { return host::TakeWindowChange(); }

private:
    static bool standardStreamsOn();

    // Standard input that is a file or a pipe is read ahead in blocks, so
    // that a byte costs no system call of its own; its end is kept once
    // seen. A pipe signals new input (SIGIO), so a poll that finds neither
    // bytes ahead nor a signal since the last look makes no system call
    // either; a file or device is read when the block is used up.
    int ReadStream(int timeoutMs) {
        if (ahead_ < aheadEnd_) return block_[ahead_++];
        if (ended_) {
            // Nothing more comes: only a break can be new.
            if (TakeInputEvent() && TakeBreakWakeups()) return Interrupted;
            return timeoutMs == 0 ? TimedOut : EndOfInput;
        }
        if (inputKind_ == InputKind::Pipe && timeoutMs == 0) {
            // The kernel signals new input on a pipe as on the terminal.
            // O_ASYNC is taken off again at exit: the open file description
            // may outlive us in the process that gave it.
            if (!signalsTried_) {
                signalsTried_ = true;
                EnableInputSignals();
                if (gInputSignals) std::atexit(DisableInputSignals);
            }
            if (gInputSignals && !TakeInputEvent()) return TimedOut;
        }
        int b = ReadBlock(timeoutMs);
        if (b != TimedOut) NoteInputEvent();   // look again next time
        return b;
    }

    // The next block of standard input (its first byte), as Read waits for
    // one byte.
    int ReadBlock(int timeoutMs) {
        for (;;) {
            short events = 0;
            if (int r = WaitForInput(timeoutMs, events); r != 0) return r;
            ssize_t n = read(STDIN_FILENO, block_, sizeof block_);
            if (n > 0) {
                ahead_ = 1;
                aheadEnd_ = size_t(n);
                return block_[0];
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return TimedOut;
            ended_ = true;
            return EndOfInput;
        }
    }

    InputKind inputKind_ = InputKind::Unknown;
    bool signalsTried_ = false;
    bool ended_ = false;
    unsigned char block_[65536];
    size_t ahead_ = 0, aheadEnd_ = 0;

    // A signal or a terminal left non-blocking by someone else only makes
    // it go on with the rest. A terminal that is gone (hung up, closed)
    // fails every write from then on; a wait that fails means so too.
    void WriteToTerminal(const void* data, size_t length) {
        if (gone_) return;
        int error = WriteAll(STDOUT_FILENO, data, length);
        if (error == EIO || error == ENXIO || error == EPIPE || error == EBADF) gone_ = true;
        // any other failure loses these bytes only
    }

    bool gone_ = false;
};

volatile sig_atomic_t gStandardStreams = 0;

void OutputGone(int) { _exit(OutputFailedStatus); }

bool RealTerminal::standardStreamsOn() { return gStandardStreams != 0; }

RealTerminal gRealTerminal;
Terminal* gReplacementTerminal = nullptr;

// The mode found at the first EnterRawMode. Read by RestoreTerminal, which
// may run in a signal handler: plain data and sig_atomic_t flags only.
termios gSavedMode;
termios gRawMode;
volatile sig_atomic_t gHaveSavedMode = 0;
volatile sig_atomic_t gRawActive = 0;    // raw mode is on (or wanted, see ResumeRawMode)
volatile sig_atomic_t gStoppedRaw = 0;   // switched off by a stop, to come back at the continue

// SIGTSTP and SIGCONT stay away while the main flow changes the mode, so
// that a handler never undoes a change half made.
class BlockJobSignals {
public:
    BlockJobSignals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTSTP);
        sigaddset(&set, SIGCONT);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~BlockJobSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    BlockJobSignals(const BlockJobSignals&) = delete;
    BlockJobSignals& operator=(const BlockJobSignals&) = delete;

private:
    sigset_t old_;
};

bool RawModeActive() { return gRawActive && !gStandardStreams; }

void EnableInputSignals() {
    InstallInputSignalHandler();
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || fcntl(STDIN_FILENO, F_SETOWN, getpid()) != 0 ||
        fcntl(STDIN_FILENO, F_SETFL, flags | O_ASYNC) != 0) {
        gInputSignalsFailed = 1;
        return;
    }
    gInputSignals = 1;
    NoteInputEvent();   // what came before is still to be looked at
}

// Async-signal-safe.
void DisableInputSignals() {
    if (!gInputSignals) return;
    gInputSignals = 0;
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0) fcntl(STDIN_FILENO, F_SETFL, flags & ~O_ASYNC);
}

void RestoreAtExit() { RestoreTerminal(); }

// OweDisplayReset's bytes; written by the restores below (also in a signal
// handler), so a plain pointer and length.
const char* volatile owedReset = nullptr;
volatile size_t owedResetLength = 0;

// Async-signal-safe.
void WriteOwedReset() {
    const char* bytes = owedReset;
    const size_t length = owedResetLength;
    if (bytes == nullptr || length == 0) return;
    ssize_t ignored = write(STDOUT_FILENO, bytes, length);
    (void)ignored;
}

termios RawFrom(const termios& original) {
    termios t = original;
    // Input: CR stays CR, no flow control keys, no stripping or parity marks.
    t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | ISTRIP | INPCK | PARMRK | BRKINT);
    // Output: bytes go out as written.
    t.c_oflag &= ~tcflag_t(OPOST);
    // No line editing, no echo, no literal-next and discard keys (IEXTEN);
    // signals stay on, and only Ctrl-C raises one.
    t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
    t.c_lflag |= ISIG;
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VINTR] = 0x03;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    t.c_cc[VLNEXT] = _POSIX_VDISABLE;
    t.c_cc[VDISCARD] = _POSIX_VDISABLE;
    t.c_cc[VSTART] = _POSIX_VDISABLE;
    t.c_cc[VSTOP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    t.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    // A read returns what is there, also nothing: it never blocks after a
    // poll that saw input which a Ctrl-C then flushed (ReadByte).
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return t;
}

// ---- colours: the max_colors entry of the compiled terminfo description --

std::vector<std::string> TerminfoDirectories() {
    std::vector<std::string> dirs;
    if (const char* d = std::getenv("TERMINFO"); d && *d) dirs.push_back(d);
    if (const char* home = std::getenv("HOME"); home && *home) dirs.push_back(std::string(home) + "/.terminfo");
    const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
        std::string s = list;
        size_t start = 0;
        for (;;) {
            size_t colon = s.find(':', start);
            std::string part = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (part.empty())
                dirs.insert(dirs.end(), system.begin(), system.end());
            else
                dirs.push_back(part);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    dirs.insert(dirs.end(), system.begin(), system.end());
    return dirs;
}

// max_colors of the entry, -1 when it has none; false when no entry is found
// or it cannot be read.
bool TerminfoColours(const std::string& term, int& colours) {
    if (term.find('/') != std::string::npos) return false;
    static const char hex[] = "0123456789abcdef";
    unsigned char first = static_cast<unsigned char>(term[0]);
    const std::string subdirs[] = {std::string(1, term[0]), std::string{hex[first >> 4], hex[first & 15]}};
    for (const std::string& dir : TerminfoDirectories()) {
        for (const std::string& sub : subdirs) {
            std::ifstream in(dir + "/" + sub + "/" + term, std::ios::binary);
            if (!in) continue;
            std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto u16 = [&](size_t at) -> int {
                return int(static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8);
            };
            if (data.size() < 12) return false;
            int magic = u16(0);
            int numberSize = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
            if (numberSize == 0) return false;
            size_t namesSize = size_t(u16(2)), boolCount = size_t(u16(4)), numberCount = size_t(u16(6));
            size_t at = 12 + namesSize + boolCount;
            if (at % 2) ++at;
            constexpr size_t MaxColorsIndex = 13;
            colours = -1;
            if (numberCount <= MaxColorsIndex) return true;
            at += MaxColorsIndex * size_t(numberSize);
            if (at + size_t(numberSize) > data.size()) return false;
            if (numberSize == 2) {
                int v = u16(at);
                colours = v >= 0x8000 ? -1 : v;   // -1 absent, -2 cancelled
            } else {
                uint32_t v = uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16;
                colours = int32_t(v) < 0 ? -1 : int(int32_t(v));
            }
            return true;
        }
    }
    return false;
}

}  // namespace

Terminal& TheTerminal() { return gReplacementTerminal ? *gReplacementTerminal : gRealTerminal; }

void SetTerminal(Terminal* t) { gReplacementTerminal = t; }

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StandardStreamsAreTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

void WriteToControllingTerminal(const void* data, size_t length) {
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ssize_t ignored;
    if (fd >= 0) {
        ignored = write(fd, data, length);
        close(fd);
    } else {
        ignored = write(STDERR_FILENO, data, length);
    }
    (void)ignored;
}

void UseStandardStreams() {
    gStandardStreams = 1;
    struct sigaction act {};
    act.sa_handler = OutputGone;
    sigemptyset(&act.sa_mask);
    sigaction(SIGPIPE, &act, nullptr);
}

bool UsingStandardStreams() { return gStandardStreams != 0; }

void EndIfOutputFailed(unsigned status) {
    if (status != 0 && gStandardStreams) _exit(OutputFailedStatus);
}

void EnterRawMode() {
    if (gStandardStreams || isatty(STDIN_FILENO) != 1) return;
    bool first = !gHaveSavedMode;
    if (first) {
        termios original;
        if (tcgetattr(STDIN_FILENO, &original) != 0) return;
        gSavedMode = original;
        gRawMode = RawFrom(original);
        gHaveSavedMode = 1;
        std::atexit(RestoreAtExit);
        InstallFatalSignalHandlers();
    }
    BlockJobSignals block;
    gStoppedRaw = 0;
    gInputSignalsFailed = 0;
    gRawActive = 1;   // before the change, so that a signal in between restores
    tcsetattr(STDIN_FILENO, TCSANOW, &gRawMode);
    // What was typed before now waits in the input queue, its Enter turned
    // into LF when the mode found at start had ICRNL.
    if (first && (gSavedMode.c_iflag & ICRNL) && !(gSavedMode.c_iflag & IGNCR)) {
        int pending = 0;
        if (ioctl(STDIN_FILENO, FIONREAD, &pending) == 0 && pending > 0) gTypeAheadLeft = size_t(pending);
    }
}

void RestoreTerminal() {
    if (!gHaveSavedMode) return;
    BlockJobSignals block;
    gStoppedRaw = 0;
    if (!gRawActive) return;
    int savedErrno = errno;
    WriteOwedReset();
    DisableInputSignals();
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
    gRawActive = 0;
    errno = savedErrno;
}

bool RestoreTerminalForStop() {
    if (!gHaveSavedMode || !gRawActive) return false;
    int savedErrno = errno;
    WriteOwedReset();
    DisableInputSignals();
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
    gRawActive = 0;
    gStoppedRaw = 1;
    errno = savedErrno;
    return true;
}

void ResumeRawMode() {
    if (!gHaveSavedMode || !(gRawActive || gStoppedRaw)) return;
    int savedErrno = errno;
    // Changing the mode from the background would stop the process again.
    if (tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        gStoppedRaw = 0;
        gInputSignalsFailed = 0;
        gRawActive = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &gRawMode);
    }
    errno = savedErrno;
}

void OweDisplayReset(const char* bytes, size_t length) {
    owedReset = nullptr;   // never a new pointer with an old length
    owedResetLength = bytes ? length : 0;
    owedReset = bytes;
}

bool TerminalHasColours() {
    if (gStandardStreams || std::getenv("NO_COLOR") != nullptr) return false;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
    int colours;
    if (TerminfoColours(term, colours)) return colours >= 8;
    return true;   // an unknown terminal: assume the usual ANSI colours
}

}  // namespace orvell::host
