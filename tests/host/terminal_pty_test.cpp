// Raw mode on a real pseudo-terminal: a child process with the pty as its
// controlling terminal enters raw mode and ends in different ways; the test
// keeps the pty's slave side open and reads its mode with tcgetattr.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/system.h"
#include "host/terminal.h"

namespace orvell::host {
namespace {

int reportFd = -1;   // in the child: where it reports to the test

void Report(const std::string& text) {
    std::string line = text + "\n";
    ssize_t ignored = write(reportFd, line.data(), line.size());
    (void)ignored;
}

class PtyChild {
public:
    // Runs body in a child whose controlling terminal is a new pty; the child
    // ends with exit(0) when body returns.
    explicit PtyChild(const std::function<void()>& body) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        tcgetattr(slave_, &initial_);
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            close(fds[0]);
            reportFd = fds[1];
            if (login_tty(slave_) != 0) _exit(120);
            body();
            std::exit(0);
        }
        close(fds[1]);
        report_ = fds[0];
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyChild() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        close(slave_);
        close(report_);
    }

    // The next report line of the child, or "" after the timeout.
    std::string NextReport(int timeoutMs = 5000) {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t nl = pending_.find('\n');
            if (nl != std::string::npos) {
                line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return line;
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                               .count());
            if (left <= 0) return "";
            pollfd p{report_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) return "";
            char buf[256];
            ssize_t n = read(report_, buf, sizeof buf);
            if (n <= 0) return "";
            pending_.append(buf, size_t(n));
        }
    }
    void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // What the child wrote to the terminal so far.
    std::string Screen() {
        char buf[512];
        for (;;) {
            if (master_ < 0) break;
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            screen_.append(buf, size_t(n));
        }
        return screen_;
    }
    // Waits for the child; its wait status, or -1 after the timeout.
    int Wait(int timeoutMs = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            Screen();   // keep the pty from filling up
            if (std::chrono::steady_clock::now() > deadline) return -1;
            usleep(2000);
        }
        waited_ = true;
        return status;
    }
    termios Mode() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    // Sets the terminal's mode as a shell would while the child is stopped.
    void SetMode(const termios& t) { tcsetattr(slave_, TCSANOW, &t); }
    // Closes the master side: the terminal is gone (hung up) for the child.
    void CloseTerminal() {
        close(master_);
        master_ = -1;
    }
    // Polls until the mode satisfies check, at most timeoutMs.
    template <class Check>
    bool ModeBecomes(Check check, int timeoutMs = 5000) {
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            if (check(Mode())) return true;
            usleep(5000);
        }
        return check(Mode());
    }
    const termios& Initial() const { return initial_; }
    pid_t Pid() const { return pid_; }

private:
    int master_ = -1, slave_ = -1, report_ = -1;
    pid_t pid_ = -1;
    bool waited_ = false;
    termios initial_{};
    std::string pending_, screen_;
};

::testing::AssertionResult IsRaw(const termios& t) {
    std::string wrong;
    if (t.c_lflag & ICANON) wrong += " ICANON";
    if (t.c_lflag & ECHO) wrong += " ECHO";
    if (t.c_lflag & IEXTEN) wrong += " IEXTEN";
    if (!(t.c_lflag & ISIG)) wrong += " no-ISIG";
    if (t.c_iflag & ICRNL) wrong += " ICRNL";
    if (t.c_iflag & IXON) wrong += " IXON";
    if (t.c_oflag & OPOST) wrong += " OPOST";
    if (t.c_cc[VINTR] != 0x03) wrong += " VINTR";
    if (t.c_cc[VQUIT] != _POSIX_VDISABLE) wrong += " VQUIT";
    if (t.c_cc[VSUSP] != _POSIX_VDISABLE) wrong += " VSUSP";
    if (t.c_cc[VLNEXT] != _POSIX_VDISABLE) wrong += " VLNEXT";
    if (t.c_cc[VMIN] != 0 || t.c_cc[VTIME] != 0) wrong += " VMIN/VTIME";   // reads never block
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not raw:" << wrong;
}

::testing::AssertionResult SameMode(const termios& a, const termios& b) {
    if (a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
        std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "mode differs: lflag " << std::hex << a.c_lflag << " vs " << b.c_lflag
                                         << ", iflag " << a.c_iflag << " vs " << b.c_iflag << ", oflag " << a.c_oflag
                                         << " vs " << b.c_oflag;
}

std::string Hex(int v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", v);
    return buf;
}

// Reads bytes until the wait is interrupted or the test types 'q'.
void WaitForQuit() {
    for (;;) {
        int b = TheTerminal().ReadByte(-1);
        if (b == 'q' || b == -3) return;
    }
}

TEST(TerminalPty, RawModeDeliversKeysAndOutputUnchangedAndNormalExitRestores) {
    PtyChild child([] {
        EnterRawMode();
        Report("raw");
        std::string got;
        for (int i = 0; i < 8; ++i) got += Hex(TheTerminal().ReadByte(-1)) + " ";
        Report(got);
        TheTerminal().Write("a\nb", 3);
        Report("wrote");
        WaitForQuit();
    });
    ASSERT_TRUE(child.Initial().c_lflag & ICANON) << "the pty should start in its normal mode";
    ASSERT_EQ(child.NextReport(), "raw");
    EXPECT_TRUE(IsRaw(child.Mode()));
    // CR, Ctrl-S, Ctrl-Q, Ctrl-Z, Ctrl-V, Ctrl-\, Ctrl-O, DEL: all arrive as bytes.
    child.Type("\r\x13\x11\x1a\x16\x1c\x0f\x7f");
    EXPECT_EQ(child.NextReport(), "13 19 17 26 22 28 15 127 ");
    ASSERT_EQ(child.NextReport(), "wrote");
    usleep(20000);
    EXPECT_EQ(child.Screen(), "a\nb") << "no echo, LF not turned into CR LF";
    child.Type("q");
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(SameMode(child.Mode(), child.Initial()));
}

TEST(TerminalPty, ExitRestoresTheMode) {
    PtyChild child([] {
        EnterRawMode();
        Report("raw");
        WaitForQuit();
        Exit(7);
    });
    ASSERT_EQ(child.NextReport(), "raw");
    EXPECT_TRUE(IsRaw(child.Mode()));
    child.Type("q");
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(SameMode(child.Mode(), child.Initial()));
}

TEST(TerminalPty, FatalSignalsRestoreTheModeAndStillEndTheProcess) {
    struct Case {
        int sig;
        bool typed;   // Ctrl-C typed on the terminal instead of kill
    };
    const Case cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGABRT, false}, {SIGINT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        PtyChild child([] {
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            EnterRawMode();   // no break handler: Ctrl-C ends the process
            Report("raw");
            WaitForQuit();
        });
        ASSERT_EQ(child.NextReport(), "raw");
        EXPECT_TRUE(IsRaw(child.Mode()));
        if (c.typed)
            child.Type("\x03");
        else
            kill(child.Pid(), c.sig);
        int status = child.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.sig);
        EXPECT_TRUE(SameMode(child.Mode(), child.Initial()));
    }
}

volatile sig_atomic_t breaks = 0;
void OnBreak() { breaks = breaks + 1; }

TEST(TerminalPty, CtrlCInterruptsTheWaitAndTheTerminalStaysRawUntilExit) {
    PtyChild child([] {
        EnterRawMode();
        InstallBreakHandler(OnBreak);
        Report("raw");
        int r = TheTerminal().ReadByte(-1);
        Report(Hex(r) + " " + Hex(breaks));
        Report(Hex(TheTerminal().ReadByte(-1)));
    });
    ASSERT_EQ(child.NextReport(), "raw");
    child.Type("\x03");
    EXPECT_EQ(child.NextReport(), "-2 1");
    EXPECT_TRUE(IsRaw(child.Mode()));
    child.Type("z");
    EXPECT_EQ(child.NextReport(), "122");
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(SameMode(child.Mode(), child.Initial()));
}

void Nothing(int) {}

TEST(TerminalPty, ReadByteTimeoutsAndWhatCountsAsABreak) {
    PtyChild child([] {
        EnterRawMode();
        InstallBreakHandler(OnBreak);
        int first = TheTerminal().ReadByte(0);
        int second = TheTerminal().ReadByte(30);
        Report(Hex(first) + " " + Hex(second));
        // A Ctrl-C that comes just before the wait still ends it.
        raise(SIGINT);
        first = TheTerminal().ReadByte(3000);
        second = TheTerminal().ReadByte(0);
        Report(Hex(first) + " " + Hex(second));
        // Another signal that interrupts the wait is no break.
        struct sigaction act {};
        act.sa_handler = Nothing;
        sigaction(SIGUSR1, &act, nullptr);
        Report("usr1");
        Report(Hex(TheTerminal().ReadByte(-1)));
    });
    EXPECT_EQ(child.NextReport(), "-1 -1");
    EXPECT_EQ(child.NextReport(), "-2 -1");
    ASSERT_EQ(child.NextReport(), "usr1");
    usleep(50000);
    kill(child.Pid(), SIGUSR1);
    usleep(50000);
    child.Type("k");
    EXPECT_EQ(child.NextReport(), "107");
    int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status));
}

TEST(TerminalPty, ChildProcessRunsInTheNormalModeAndOwnsCtrlC) {
    PtyChild child([] {
        EnterRawMode();
        InstallBreakHandler(OnBreak);
        Report("raw");
        int status = -1;
        // The child reports its start on the terminal, then waits for a line.
        Error e = RunChildProcess("/bin/sh", {"-c", "echo child-up; read line; exit 3"}, status);
        Report(Hex(e) + " " + Hex(status) + " " + Hex(breaks));
        if (TheTerminal().ReadByte(-1) != 'n') return;   // the test has looked at the mode
        status = -1;
        e = RunChildProcess("/bin/sh", {"-c", "echo child-up; sleep 5; exit 4"}, status);
        Report(Hex(e) + " " + Hex(status) + " " + Hex(breaks));
        WaitForQuit();
    });
    ASSERT_EQ(child.NextReport(), "raw");
    // Waits until the screen shows the n-th start of a child.
    auto waitForChild = [&](size_t n) {
        auto starts = [&] {
            std::string screen = child.Screen();
            size_t count = 0;
            for (size_t at = 0; (at = screen.find("child-up", at)) != std::string::npos; ++at) ++count;
            return count;
        };
        for (int i = 0; i < 250 && starts() < n; ++i) usleep(20000);
        return starts() >= n;
    };
    ASSERT_TRUE(waitForChild(1));
    EXPECT_TRUE(SameMode(child.Mode(), child.Initial())) << "the child gets the terminal as it was found";
    child.Type("line\n");
    EXPECT_EQ(child.NextReport(), "0 3 0");
    EXPECT_TRUE(IsRaw(child.Mode())) << "raw again after the child";

    child.Type("n");
    ASSERT_TRUE(waitForChild(2));
    usleep(50000);
    EXPECT_TRUE(SameMode(child.Mode(), child.Initial()));
    child.Type("\x03");   // ends the child, is no break of ours
    EXPECT_EQ(child.NextReport(), "0 130 0");
    EXPECT_TRUE(IsRaw(child.Mode()));
    child.Type("q");
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(SameMode(child.Mode(), child.Initial()));
}

bool Raw(const termios& t) { return !(t.c_lflag & ICANON) && !(t.c_iflag & ICRNL); }
bool Cooked(const termios& t) { return (t.c_lflag & ICANON) && (t.c_iflag & ICRNL); }

// Reports every byte read until 'q' (or the end of input).
void ReportBytesUntilQuit() {
    for (;;) {
        int b = TheTerminal().ReadByte(-1);
        Report(Hex(b));
        if (b == 'q' || b == -3) return;
    }
}

TEST(TerminalPty, ContinueAfterAStopSetsRawModeAgain) {
    PtyChild child([] {
        EnterRawMode();
        InstallBreakHandler(OnBreak);   // other signals do not end the wait then
        Report("raw");
        ReportBytesUntilQuit();
    });
    ASSERT_EQ(child.NextReport(), "raw");
    // SIGSTOP cannot be caught; the shell that continues the process has
    // put its own mode on the terminal meanwhile.
    kill(child.Pid(), SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(child.Pid(), &status, WUNTRACED), child.Pid());
    ASSERT_TRUE(WIFSTOPPED(status));
    child.SetMode(child.Initial());
    kill(child.Pid(), SIGCONT);
    EXPECT_TRUE(child.ModeBecomes(Raw)) << "raw mode again after SIGCONT";
    child.Type("\r");
    EXPECT_EQ(child.NextReport(), "13") << "Enter arrives as CR";
    child.Type("q");
    EXPECT_EQ(child.NextReport(), "113");
    status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(SameMode(child.Mode(), child.Initial()));
}

// A stop by SIGTSTP as under a job-control shell: ORVELL runs in a process
// group of its own below a parent of the same session (a process group
// without one is orphaned, and the kernel never stops it for SIGTSTP).
TEST(TerminalPty, TerminalStopGivesTheModeBackAndContinueTakesRawAgain) {
    PtyChild child([] {
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            sigset_t set, old;
            sigemptyset(&set);
            sigaddset(&set, SIGTTOU);
            sigprocmask(SIG_BLOCK, &set, &old);
            tcsetpgrp(STDIN_FILENO, getpgrp());
            sigprocmask(SIG_SETMASK, &old, nullptr);
            EnterRawMode();
            InstallBreakHandler(OnBreak);
            Report("raw " + Hex(getpid()));
            ReportBytesUntilQuit();
            std::exit(0);
        }
        // The shell's part: report a stop, continue on request, wait for the end.
        for (;;) {
            int status = 0;
            if (waitpid(job, &status, WUNTRACED) != job) return;
            if (!WIFSTOPPED(status)) {
                Report("ended");
                return;
            }
            Report("stopped " + Hex(WSTOPSIG(status)));
        }
    });
    std::string raw = child.NextReport();
    ASSERT_EQ(raw.rfind("raw ", 0), 0u) << raw;
    pid_t job = pid_t(std::atoi(raw.c_str() + 4));
    EXPECT_TRUE(Raw(child.Mode()));
    kill(job, SIGTSTP);
    EXPECT_EQ(child.NextReport(), "stopped " + Hex(SIGTSTP));
    EXPECT_TRUE(SameMode(child.Mode(), child.Initial())) << "the shell gets the terminal as it was found";
    kill(job, SIGCONT);
    EXPECT_TRUE(child.ModeBecomes(Raw));
    child.Type("\r");
    EXPECT_EQ(child.NextReport(), "13");
    child.Type("q");
    EXPECT_EQ(child.NextReport(), "113");
    EXPECT_EQ(child.NextReport(), "ended");
    child.Wait();
    EXPECT_TRUE(SameMode(child.Mode(), child.Initial()));
}

TEST(TerminalPty, EnterTypedBeforeRawModeIsReadAsEnter) {
    PtyChild child([] {
        Report("cooked");
        // Waits until a whole line has been typed in the normal mode.
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 5000) != 1) return;
        usleep(100000);   // the rest of what was typed with it
        EnterRawMode();
        std::string got;
        for (int i = 0; i < 5; ++i) got += Hex(TheTerminal().ReadByte(-1)) + " ";
        Report(got);
        // After the type-ahead a Ctrl-J is a Ctrl-J.
        Report(Hex(TheTerminal().ReadByte(-1)));
    });
    ASSERT_EQ(child.NextReport(), "cooked");
    ASSERT_TRUE(Cooked(child.Mode()));
    child.Type("ab\rc\r");
    EXPECT_EQ(child.NextReport(), "97 98 13 99 13 ");
    child.Type("\n");
    EXPECT_EQ(child.NextReport(), "10");
    EXPECT_TRUE(WIFEXITED(child.Wait()));
}

TEST(TerminalPty, AWriteToATerminalThatIsGoneIsNoticed) {
    PtyChild child([] {
        signal(SIGHUP, SIG_IGN);   // as under nohup: the hang-up itself ends nothing
        EnterRawMode();
        TheTerminal().Write("x", 1);
        Report(TheTerminal().Gone() ? "gone" : "here");
        for (int i = 0; i < 500 && !TheTerminal().Gone(); ++i) {
            TheTerminal().Write("y", 1);
            usleep(10000);
        }
        Report(TheTerminal().Gone() ? "gone" : "here");
    });
    EXPECT_EQ(child.NextReport(), "here");
    child.CloseTerminal();
    EXPECT_EQ(child.NextReport(), "gone");
    EXPECT_TRUE(WIFEXITED(child.Wait()));
}

TEST(TerminalPty, ChildThatStopsIsContinuedAndOneWithAGroupOfItsOwnGetsTheTerminal) {
    PtyChild child([] {
        EnterRawMode();
        int status = -1;
        Error e = RunChildProcess("/bin/sh", {"-c", "kill -STOP $$; echo back; exit 5"}, status);
        Report(Hex(e) + " " + Hex(status));
        // A process group of its own reading the terminal stops with SIGTTIN
        // until it is the terminal's foreground.
        status = -1;
        e = RunChildProcess("/usr/bin/perl", {"-e", "setpgrp(0,0); $l = <STDIN>; print \"got $l\"; exit 6"}, status);
        Report(Hex(e) + " " + Hex(status) + (tcgetpgrp(STDIN_FILENO) == getpgrp() ? " fg" : " bg"));
    });
    EXPECT_EQ(child.NextReport(), "0 5");
    usleep(200000);
    child.Type("line\n");
    EXPECT_EQ(child.NextReport(), "0 6 fg");
    EXPECT_NE(child.Screen().find("got line"), std::string::npos) << child.Screen();
    EXPECT_TRUE(WIFEXITED(child.Wait()));
}

// Whatever the parent handed over, the dispositions ORVELL relies on are
// set; the ignores a user may choose (nohup) stay.
TEST(TerminalPty, DispositionsAreSetWhateverTheParentLeft) {
    PtyChild child([] {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        for (int sig : {SIGXFSZ, SIGPIPE}) signal(sig, SIG_DFL);
        for (int sig : {SIGCHLD, SIGWINCH, SIGTTOU, SIGTTIN, SIGHUP, SIGTERM}) signal(sig, SIG_IGN);
        InstallFatalSignalHandlers();
        sigset_t blocked;
        sigprocmask(SIG_SETMASK, nullptr, &blocked);
        int count = 0;
        for (int sig = 1; sig < NSIG; ++sig) count += sigismember(&blocked, sig) == 1;
        Report("blocked " + Hex(count));
        auto disposition = [](int sig) {
            struct sigaction act {};
            sigaction(sig, nullptr, &act);
            return act.sa_handler == SIG_IGN ? "ignored" : act.sa_handler == SIG_DFL ? "default" : "handled";
        };
        std::string line;
        for (int sig : {SIGXFSZ, SIGPIPE, SIGCHLD, SIGWINCH, SIGTTOU, SIGTTIN, SIGHUP, SIGTERM, SIGQUIT, SIGTSTP, SIGCONT})
            line += std::string(disposition(sig)) + " ";
        Report(line);
    });
    EXPECT_EQ(child.NextReport(), "blocked 0");
    EXPECT_EQ(child.NextReport(),
              "ignored ignored default default default default ignored ignored handled handled handled ");
    EXPECT_TRUE(WIFEXITED(child.Wait()));
}

TEST(TerminalPty, StreamsAndTheControllingTerminal) {
    PtyChild child([] {
        Report(StandardStreamsAreTerminal() ? "both" : "not both");
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        Report(StandardStreamsAreTerminal() ? "both" : "not both");
        WriteToControllingTerminal("refused\r\n", 9);
        int nullIn = open("/dev/null", O_RDONLY);
        dup2(nullIn, STDIN_FILENO);
        EnterRawMode();   // not a terminal: nothing happens
        Report("done");
    });
    EXPECT_EQ(child.NextReport(), "both");
    EXPECT_EQ(child.NextReport(), "not both");
    EXPECT_EQ(child.NextReport(), "done");
    int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(child.Screen().find("refused"), std::string::npos);
    EXPECT_TRUE(SameMode(child.Mode(), child.Initial()));
}

}  // namespace
}  // namespace orvell::host
