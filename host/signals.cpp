// Signals: the dispositions ORVELL relies on, the break signal (Ctrl-C), the
// signals that end or stop the process, and the exit. Every way out of the
// process, and every stop, gives the terminal back in the mode it had at
// start; a continue after a stop sets raw mode again.
#include "host/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/system.h"
#include "host/terminal.h"

namespace orvell::host {

namespace {

volatile BreakSignalHandler gBreakHandler = nullptr;
volatile sig_atomic_t gBreakInstalled = 0;
int gWakePipe[2] = {-1, -1};

// Signals that end the process by default: the terminal is restored first.
// Installed only where the disposition is still the default, so that an
// ignored signal stays ignored and a handler somebody else set stays.
// (SIGPIPE and SIGXFSZ are ignored instead: see SetSignalDispositions.)
constexpr int Terminating[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGALRM,
                               SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM};
// Faults: fatal whatever happens; a handler that was there (a sanitizer's)
// is called after the terminal has been restored.
constexpr int Faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

struct sigaction previous[NSIG];
volatile sig_atomic_t gFatalInstalled[NSIG];

// Something may wait on standard input or in the wake-up pipe. Starts set:
// nothing has been looked at yet.
volatile sig_atomic_t gInputEvent = 1;
volatile sig_atomic_t gInputHandlerInstalled = 0;

void InputSignal(int) { gInputEvent = 1; }

volatile sig_atomic_t windowChanged = 0;
volatile sig_atomic_t windowHandlerInstalled = 0;

void WindowSignal(int) { windowChanged = 1; }

void BreakTrampoline(int) {
    int savedErrno = errno;
    gInputEvent = 1;
    if (gWakePipe[1] >= 0) {
        char byte = 0;
        ssize_t ignored = write(gWakePipe[1], &byte, 1);   // a full pipe already signals
        (void)ignored;
    }
    BreakSignalHandler handler = gBreakHandler;
    if (handler) handler();
    errno = savedErrno;
}

void FatalSignal(int sig) {
    RestoreTerminal();
    // Hand the signal to what was there before (the default action, which
    // ends the process, or a sanitizer's report), then make sure it ends.
    sigaction(sig, &previous[sig], nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// SIGTSTP: the terminal's mode goes back first, then the process stops as by
// default; when it is continued, raw mode is set again if it was on.
void StopSignal(int sig) {
    int savedErrno = errno;
    bool wasRaw = RestoreTerminalForStop();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine {};
    sigaction(sig, &dfl, &mine);
    raise(sig);   // pending while the handler runs
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);   // stops here until SIGCONT
    sigaction(sig, &mine, nullptr);
    if (wasRaw) ResumeRawMode();
    errno = savedErrno;
}

// SIGCONT, also after a SIGSTOP that nobody could catch: the shell that
// continues the process may have set its own mode meanwhile.
void ContinueSignal(int) {
    int savedErrno = errno;
    ResumeRawMode();
    windowChanged = 1;   // the shell had the terminal, and the window may have changed
    errno = savedErrno;
}

void InstallHandler(int sig, void (*handler)(int)) {
    struct sigaction act {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(sig, &act, nullptr);
}

void InstallFatal(int sig, bool overHandlers) {
    if (gFatalInstalled[sig]) return;
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    bool isDefault = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
    bool isIgnored = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
    if (isIgnored || (!isDefault && !overHandlers)) return;
    previous[sig] = old;
    struct sigaction act {};
    act.sa_handler = FatalSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;
    gFatalInstalled[sig] = 1;
    sigaction(sig, &act, nullptr);
}

}  // namespace

int BreakWakeupFd() { return gWakePipe[0]; }

bool TakeInputEvent() {
    if (!gInputEvent) return false;
    gInputEvent = 0;
    return true;
}

void NoteInputEvent() { gInputEvent = 1; }

void InstallInputSignalHandler() {
    if (gInputHandlerInstalled) return;
    InstallHandler(SIGIO, InputSignal);   // SA_RESTART: reads and writes go on
    gInputHandlerInstalled = 1;
}

void InstallWindowChangeHandler() {
    if (windowHandlerInstalled) return;
    InstallHandler(SIGWINCH, WindowSignal);   // SA_RESTART: reads and writes go on
    windowHandlerInstalled = 1;
}

bool TakeWindowChange() {
    if (!windowChanged) return false;
    windowChanged = 0;
    return true;
}

bool TakeBreakWakeups() {
    if (gWakePipe[0] < 0) return false;
    bool any = false;
    char buffer[64];
    for (;;) {
        ssize_t n = read(gWakePipe[0], buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return any;
    }
}

int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool SleepUnlessBreak(uint32_t milliseconds) {
    if (gWakePipe[0] < 0) {
        Sleep(milliseconds);
        return false;
    }
    const int64_t deadline = MonotonicMs() + milliseconds;
    for (;;) {
        int64_t left = deadline - MonotonicMs();
        if (left <= 0) return false;
        pollfd wake{gWakePipe[0], POLLIN, 0};
        int r = poll(&wake, 1, int(left));
        if (r > 0) {
            TakeBreakWakeups();
            return true;
        }
        if (r < 0 && errno != EINTR) {
            Sleep(uint32_t(left));
            return false;
        }
    }
}

void InstallBreakHandler(BreakSignalHandler handler) {
    if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        gWakePipe[0] = gWakePipe[1] = -1;   // waits then see only the interrupted poll
    }
    gBreakHandler = handler;
    struct sigaction act {};
    act.sa_handler = BreakTrampoline;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;   // no SA_RESTART: a blocking read returns on Ctrl-C
    gBreakInstalled = 1;
    gFatalInstalled[SIGINT] = 1;   // SIGINT is the break now, not an end
    sigaction(SIGINT, &act, nullptr);
}

void SetSignalDispositions() {
    // A parent may hand over blocked signals; none stays blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction act {};
    sigemptyset(&act.sa_mask);
    // A write past the file size limit fails with EFBIG, one to a closed
    // pipe or socket with EPIPE: both are reported like any write error
    // instead of ending the process.
    act.sa_handler = SIG_IGN;
    for (int sig : {SIGXFSZ, SIGPIPE}) sigaction(sig, &act, nullptr);
    // Children are waited for (SIGCHLD ignored would reap them unseen); the
    // others are harmless at their defaults.
    act.sa_handler = SIG_DFL;
    for (int sig : {SIGCHLD, SIGWINCH, SIGURG, SIGTTIN, SIGTTOU}) sigaction(sig, &act, nullptr);
}

void InstallFatalSignalHandlers() {
    static volatile sig_atomic_t dispositionsSet = 0;
    if (!dispositionsSet) {
        dispositionsSet = 1;
        SetSignalDispositions();
        // A stop gives the terminal back; an ignored SIGTSTP stays ignored.
        struct sigaction old {};
        if (sigaction(SIGTSTP, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_IGN) {
            InstallHandler(SIGTSTP, StopSignal);
        }
        InstallHandler(SIGCONT, ContinueSignal);
    }
    for (int sig : Terminating) {
        if (sig == SIGINT && gBreakInstalled) continue;
        InstallFatal(sig, false);
    }
    for (int sig : Faults) InstallFatal(sig, true);
}

void Exit(int status) {
    RestoreTerminal();
    std::exit(status);
}

}  // namespace orvell::host
