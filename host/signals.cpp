// Signals: the break signal (Ctrl-C), the signals that end the process, and
// the exit. Every way out of the process gives the terminal back in the mode
// it had at start.
#include "host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/system.h"
#include "host/terminal.h"

namespace orvell::host {

namespace {

volatile BreakSignalHandler breakHandler = nullptr;
volatile sig_atomic_t breakInstalled = 0;
int wakePipe[2] = {-1, -1};

// Signals that end the process by default: the terminal is restored first.
// Installed only where the disposition is still the default, so that an
// ignored signal stays ignored and a handler somebody else set stays.
constexpr int Terminating[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGPIPE, SIGALRM,
                               SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM};
// Faults: fatal whatever happens; a handler that was there (a sanitizer's)
// is called after the terminal has been restored.
constexpr int Faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

struct sigaction previous[NSIG];
volatile sig_atomic_t fatalInstalled[NSIG];

void BreakTrampoline(int) {
    int savedErrno = errno;
    if (wakePipe[1] >= 0) {
        char byte = 0;
        ssize_t ignored = write(wakePipe[1], &byte, 1);   // a full pipe already signals
        (void)ignored;
    }
    BreakSignalHandler handler = breakHandler;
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

void InstallFatal(int sig, bool overHandlers) {
    if (fatalInstalled[sig]) return;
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
    fatalInstalled[sig] = 1;
    sigaction(sig, &act, nullptr);
}

}  // namespace

int BreakWakeupFd() { return wakePipe[0]; }

bool TakeBreakWakeups() {
    if (wakePipe[0] < 0) return false;
    bool any = false;
    char buffer[64];
    for (;;) {
        ssize_t n = read(wakePipe[0], buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return any;
    }
}

void InstallBreakHandler(BreakSignalHandler handler) {
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        wakePipe[0] = wakePipe[1] = -1;   // waits then see only the interrupted poll
    }
    breakHandler = handler;
    struct sigaction act {};
    act.sa_handler = BreakTrampoline;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;   // no SA_RESTART: a blocking read returns on Ctrl-C
    breakInstalled = 1;
    fatalInstalled[SIGINT] = 1;   // SIGINT is the break now, not an end
    sigaction(SIGINT, &act, nullptr);
}

void InstallFatalSignalHandlers() {
    for (int sig : Terminating) {
        if (sig == SIGINT && breakInstalled) continue;
        InstallFatal(sig, false);
    }
    for (int sig : Faults) InstallFatal(sig, true);
}

void Exit(int status) {
    RestoreTerminal();
    std::exit(status);
}

}  // namespace orvell::host
