// Environment, clock, country conventions, sleep and child processes.
#include "host/system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "host/filesystem.h"
#include "host/terminal.h"

extern char** environ;

namespace orvell::host {

// ---- environment ----------------------------------------------------------------

std::optional<std::string> GetEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::vector<std::string> Environment() {
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) result.emplace_back(*entry);
    return result;
}

// ---- clock ----------------------------------------------------------------------

DateTime Now() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    DateTime result;
    result.hours = static_cast<uint8_t>(local.tm_hour);
    result.minutes = static_cast<uint8_t>(local.tm_min);
    result.seconds = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    result.hundredths = static_cast<uint8_t>(now.tv_nsec / 10000000);
    result.day = static_cast<uint8_t>(local.tm_mday);
    result.month = static_cast<uint8_t>(local.tm_mon + 1);
    result.year = static_cast<uint16_t>(local.tm_year + 1900);
    result.weekday = static_cast<uint8_t>(local.tm_wday);
    return result;
}

void Sleep(uint32_t milliseconds) {
    struct timespec wait = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal does not shorten the sleep.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// German conventions: day-month-year with ".", 24-hour clock with ":",
// decimal comma.
const CountryInfo& Country() {
    static const CountryInfo german = {1, '.', ':', ',', '.', true};
    return german;
}

// ---- processes --------------------------------------------------------------------

namespace {

// Ctrl-C and Ctrl-\ go to the child while ORVELL waits; restored after.
class IgnoreTerminalSignals {
public:
    IgnoreTerminalSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &oldInt_);
        sigaction(SIGQUIT, &ignore, &oldQuit_);
    }
    ~IgnoreTerminalSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGQUIT, &oldQuit_, nullptr);
    }
    IgnoreTerminalSignals(const IgnoreTerminalSignals&) = delete;
    IgnoreTerminalSignals& operator=(const IgnoreTerminalSignals&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldQuit_ {};
};

// In the child, before exec: default signal handling, no blocked signals,
// the working directory; reports a failure through the pipe.
[[noreturn]] void StartChild(int directoryFd, const char* program, char* const* argv, int reportFd) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP, SIGCONT, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM, SIGCHLD,
                    SIGWINCH}) {
        sigaction(sig, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int failure = 0;
    if (fchdir(directoryFd) != 0) {
        failure = errno;
    } else {
        execvp(program, argv);
        failure = errno;
    }
    ssize_t ignored = write(reportFd, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

// Makes group the terminal's foreground process group. SIGTTOU is held
// back meanwhile: a process group in the background may take the terminal
// back without being stopped for it.
void SetForeground(pid_t group) {
    if (isatty(STDIN_FILENO) != 1 || tcgetpgrp(STDIN_FILENO) == group) return;
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGTTOU);
    sigprocmask(SIG_BLOCK, &set, &old);
    tcsetpgrp(STDIN_FILENO, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Waits until the child has ended. A child that stops (SIGSTOP, SIGTSTP, or
// SIGTTIN/SIGTTOU in a process group of its own) is continued in the
// terminal's foreground: ORVELL is no job-control shell that could take it
// up later, and a child left stopped would keep ORVELL waiting for ever.
int WaitForChild(pid_t child) {
    int status = 0;
    for (;;) {
        if (waitpid(child, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (!WIFSTOPPED(status)) return status;
        pid_t group = getpgid(child);
        if (group > 0 && group != getpgrp()) {
            if (WSTOPSIG(status) == SIGTTIN || WSTOPSIG(status) == SIGTTOU) SetForeground(group);
            kill(-group, SIGCONT);
        } else {
            kill(child, SIGCONT);
        }
    }
}

}  // namespace

Error RunChildProcess(const std::string& program, const std::vector<std::string>& arguments, int& exitStatus) {
    if (program.empty()) return err::FileNotFound;

    // The child starts in the current drive's current directory.
    DriveTable& drives = ReadyDrives();
    const Drive& drive = drives.drives[drives.current];
    if (!drive.mapped) return err::InvalidDrive;
    Fd directory(OpenBeneath(drive.rootFd, JoinNames(drive.current), O_PATH | O_DIRECTORY));
    if (!directory.Valid()) return err::PathNotFound;

    std::vector<std::string> strings;
    strings.push_back(program);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return FromErrno(errno);
    Fd reader(report[0]), writer(report[1]);

    RestoreTerminal();
    const bool foreground = isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp();
    Error result = err::None;
    {
        IgnoreTerminalSignals ignore;
        pid_t child = fork();
        if (child < 0) {
            result = FromErrno(errno);
        } else {
            if (child == 0) StartChild(directory.Get(), program.c_str(), argv.data(), writer.Get());
            writer = Fd();
            int failure = 0;
            ssize_t n;
            do {
                n = read(reader.Get(), &failure, sizeof failure);
            } while (n < 0 && errno == EINTR);
            int status = WaitForChild(child);
            // A child that took the terminal for a process group of its own
            // gives it back here.
            if (foreground) SetForeground(getpgrp());
            if (n == static_cast<ssize_t>(sizeof failure)) {
                result = FromErrno(failure);
                if (result == err::None) result = err::GeneralFailure;
            } else if (WIFEXITED(status)) {
                exitStatus = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                exitStatus = 128 + WTERMSIG(status);
            }
        }
    }
    EnterRawMode();
    return result;
}

}  // namespace orvell::host
