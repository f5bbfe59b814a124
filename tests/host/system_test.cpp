// Environment, clock, country conventions, sleep and child processes.
#include "host/system.h"

#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <ctime>

#include "tests/host/drives_fixture.h"

// Declared outside the namespaces, since inside one it would name a different variable from the
// one in the C library.
extern char** environ;

namespace orvell::test {
namespace {

using namespace host;

TEST(Environment, IsTheProcessEnvironmentInItsOrder) {
    setenv("ORVELL_TEST_VALUE", "a=b c", 1);
    // Only the first equals sign separates name and value, so the value may contain others.
    EXPECT_EQ(GetEnv("ORVELL_TEST_VALUE"), std::optional<std::string>("a=b c"));
    unsetenv("ORVELL_TEST_MISSING");
    EXPECT_EQ(GetEnv("ORVELL_TEST_MISSING"), std::nullopt);

    std::vector<std::string> expected;
    for (char** e = environ; *e; ++e) expected.emplace_back(*e);
    EXPECT_EQ(Environment(), expected);
    unsetenv("ORVELL_TEST_VALUE");
    // rfind with position 0 tests for a prefix: it returns 0 only if the entry starts with the
    // name.
    for (const std::string& entry : Environment()) EXPECT_NE(entry.rfind("ORVELL_TEST_VALUE=", 0), 0u);
}

TEST(Clock, NowIsTheLocalTime) {
    time_t before = time(nullptr);
    DateTime now = Now();
    // time() reads a coarse clock that may lag the precise one by a tick.
    time_t after = time(nullptr) + 1;
    bool matched = false;
    // The clock may pass into a new second during the test, so each second from before to after is
    // accepted, but all fields must agree with the same one.
    for (time_t t = before; t <= after && !matched; ++t) {
        struct tm local;
        localtime_r(&t, &local);
        matched = now.year == local.tm_year + 1900 && now.month == local.tm_mon + 1 && now.day == local.tm_mday &&
                  now.hours == local.tm_hour && now.minutes == local.tm_min && now.seconds == local.tm_sec &&
                  now.weekday == local.tm_wday;
    }
    EXPECT_TRUE(matched);
    EXPECT_LT(now.hundredths, 100);
}

TEST(Clock, SleepLastsAtLeastItsTimeEvenWhenASignalArrives) {
    struct sigaction quiet {}, old {};
    // The handler does nothing, but its running interrupts a blocking sleep. A Sleep that did not
    // wait out the rest would return after about 10 ms instead of 60.
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &quiet, &old), 0);
    struct itimerval timer {};
    timer.it_value.tv_usec = 10000;   // a signal 10 ms into the sleep
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
    auto start = std::chrono::steady_clock::now();
    Sleep(60);
    auto slept = std::chrono::steady_clock::now() - start;
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(60));
}

TEST(Country, GermanConventions) {
    const CountryInfo& country = Country();
    EXPECT_EQ(country.dateFormat, 1);
    EXPECT_EQ(country.dateSeparator, '.');
    EXPECT_EQ(country.timeSeparator, ':');
    EXPECT_EQ(country.decimalSeparator, ',');
    EXPECT_EQ(country.thousandsSeparator, '.');
    EXPECT_TRUE(country.clock24);
    // The same object comes back each time, so callers may keep the reference.
    EXPECT_EQ(&Country(), &country);
}

class Programs : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        MakeDir(a.Join("WORK"));
        StartOnA();
    }
    Error Shell(const std::string& script, int& status) { return RunChildProcess("/bin/sh", {"-c", script}, status); }
};

TEST_F(Programs, ExitStatusComesBack) {
    int status = -1;
    ASSERT_EQ(Shell("exit 7", status), err::None);
    EXPECT_EQ(status, 7);
    ASSERT_EQ(RunChildProcess("true", {}, status), err::None);   // found through PATH
    EXPECT_EQ(status, 0);
    ASSERT_EQ(Shell("kill -TERM $$", status), err::None);
    // A child ended by a signal reports 128 plus its number: SIGTERM is 15, which gives 143.
    EXPECT_EQ(status, 128 + SIGTERM);
}

TEST_F(Programs, RunsInTheCurrentDirectoryWithTheCurrentEnvironment) {
    ASSERT_EQ(ChangeDirectory("WORK"), err::None);
    setenv("ORVELL_CHILD_VALUE", "from parent", 1);
    int status = -1;
    // No arguments follow the script here, so args.txt gets a single bar; the second run below
    // overwrites it.
    ASSERT_EQ(Shell("pwd -P > where.txt; printf %s \"$ORVELL_CHILD_VALUE\" > env.txt; printf '%s|' \"$@\" > args.txt",
                    status),
              err::None);
    unsetenv("ORVELL_CHILD_VALUE");
    EXPECT_EQ(status, 0);
    char real[PATH_MAX];
    // pwd -P prints the path with symbolic links resolved, so the expected path must be resolved
    // too.
    ASSERT_NE(realpath(a.Join("WORK").c_str(), real), nullptr);
    EXPECT_EQ(a.Read("WORK/where.txt"), std::string(real) + "\n");
    EXPECT_EQ(a.Read("WORK/env.txt"), "from parent");

    // The shell takes CMD as $0, which "$@" leaves out. The remaining two arguments print as "/C
    // dir|" and "|": the space does not split the first, and the empty one is not lost.
    ASSERT_EQ(RunChildProcess("/bin/sh", {"-c", "printf '%s|' \"$@\" > args.txt", "CMD", "/C dir", ""}, status), err::None);
    EXPECT_EQ(a.Read("WORK/args.txt"), "/C dir||");
}

TEST_F(Programs, ErrorsThatKeepAProgramFromStarting) {
    a.Write("NOEXEC", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod(a.Join("NOEXEC").c_str(), 0644), 0);
    int status = -1;
    EXPECT_EQ(RunChildProcess("/nonexistent/program", {}, status), err::FileNotFound);
    EXPECT_EQ(RunChildProcess("orvell-no-such-program-here", {}, status), err::FileNotFound);
    EXPECT_EQ(RunChildProcess("", {}, status), err::FileNotFound);
    // The file exists but nobody may execute it, which is reported differently from a program that
    // is not found.
    EXPECT_EQ(RunChildProcess(a.Join("NOEXEC"), {}, status), err::AccessDenied);
    EXPECT_EQ(RunChildProcess(a.Join("WORK"), {}, status), err::AccessDenied);
    // None of the failed starts may touch the caller's status.
    EXPECT_EQ(status, -1);
}

TEST_F(Programs, CtrlCBelongsToTheChildWhileItRuns) {
    // Static, because a lambda used as a signal handler cannot capture a local variable.
    static volatile sig_atomic_t interrupted = 0;
    struct sigaction handler {}, old {};
    handler.sa_handler = [](int) { interrupted = 1; };
    sigemptyset(&handler.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &handler, &old), 0);
    interrupted = 0;

    int status = -1;
    // The child interrupts its parent (ignored meanwhile), then itself (default: it ends).
    Error e = Shell("kill -INT $PPID; kill -INT $$; exit 0", status);
    struct sigaction after {};
    // The handler in force is read before the old one is put back, and that happens before the
    // assertions, so that a failed one does not leave the test's handler installed.
    sigaction(SIGINT, nullptr, &after);
    sigaction(SIGINT, &old, nullptr);
    ASSERT_EQ(e, err::None);
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_EQ(interrupted, 0);
    EXPECT_EQ(after.sa_handler, handler.sa_handler);   // the handler is back
}

}  // namespace
}  // namespace orvell::test
