// The console as CP/M programs meet it, through the orvell binary under a
// pseudo-terminal: Ctrl-C typed as the terminal's interrupt character while
// a program waits for a key or computes.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char CtrlC[] = "\x03";

class ConsoleSession : public OrvellTest {
protected:
    void SetUp() override {
        Install("WAIT.COM", "CON_WAIT");
        Install("SPIN.COM", "CCP_SPIN");
    }
    // orvell started and at its first prompt.
    std::unique_ptr<PtySession> Start() {
        auto s = OrvellTest::Start();
        EXPECT_TRUE(s->Expect(Prompt)) << s->Output();
        return s;
    }
    // Starts WAIT in a mode and waits until it has begun waiting.
    static void StartWait(PtySession& s, const std::string& mode) {
        s.Type("wait " + mode + "\r");
        ASSERT_TRUE(s.Expect("warte\r\n")) << s.Output();
        s.Drain(100ms);   // well inside its wait for a key now
    }
    // Types bytes and returns how long it took until text appeared (or a
    // failure after a second).
    static ::testing::AssertionResult TypeAndTime(PtySession& s, const std::string& bytes, const std::string& text,
                                                  std::chrono::milliseconds& took) {
        auto start = Clock::now();
        s.Type(bytes);
        if (!s.Expect(text, 1s)) return ::testing::AssertionFailure() << "no " << ::testing::PrintToString(text)
                                                                       << " in " << ::testing::PrintToString(s.Output());
        took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        return ::testing::AssertionSuccess();
    }
};

// CPU time (user and system) the process has used so far.
std::chrono::milliseconds CpuTime(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) user = std::stoll(field);
        if (i == 15) {
            system = std::stoll(field);
            break;
        }
    }
    return std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
}

TEST_F(ConsoleSession, CtrlCDuringABiosInputWaitIsReadAtOnceInTheOrderTyped) {
    auto s = Start();
    StartWait(*s, "B");
    std::chrono::milliseconds took{};
    ASSERT_TRUE(TypeAndTime(*s, CtrlC, "03\r\n", took));
    EXPECT_LT(took, 100ms);
    s->Type("x");
    ASSERT_TRUE(s->Expect("78\r\n")) << s->Output();
    s->Type("q");
    ASSERT_TRUE(s->Expect("71\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    EXPECT_EQ(s->Output().find("^C"), std::string::npos) << "the program took the break as a key";
    Exit(*s);
}

TEST_F(ConsoleSession, CtrlCDuringABdosInputWaitEndsTheProgramAtOnce) {
    for (const char* mode : {"1", "L"}) {
        SCOPED_TRACE(mode);
        auto s = Start();
        StartWait(*s, mode);
        if (mode[0] == 'L') {   // a line begun
            s->Type("ab");
            ASSERT_TRUE(s->Expect("ab")) << s->Output();
        }
        std::chrono::milliseconds took{};
        ASSERT_TRUE(TypeAndTime(*s, CtrlC, "^C\r\n", took));
        EXPECT_LT(took, 100ms);
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        Exit(*s);
    }
}

TEST_F(ConsoleSession, AComputingProgramThatPollsTheBiosStatusSeesCtrlCAsAKey) {
    auto s = Start();
    StartWait(*s, "S");
    s->Type(CtrlC);
    ASSERT_TRUE(s->Expect("03\r\n")) << s->Output();
    s->Type("q");
    ASSERT_TRUE(s->Expect("71\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    EXPECT_EQ(s->Output().find("^C"), std::string::npos);
    Exit(*s);
}

TEST_F(ConsoleSession, ASecondCtrlCStopsARunawayProgram) {
    auto s = Start();
    s->Type("spin\r");
    ASSERT_TRUE(s->Expect("rechne\r\n")) << s->Output();
    s->Drain(100ms);
    s->Type(CtrlC);
    s->Drain(200ms);
    EXPECT_EQ(s->Recent().find("^C"), std::string::npos) << "one Ctrl-C stays pending for the next console call";
    std::chrono::milliseconds took{};
    ASSERT_TRUE(TypeAndTime(*s, CtrlC, "^C\r\n\r\n" + Prompt, took));
    EXPECT_LT(took, 500ms);
    Exit(*s);
}

// A program that waits for a key by polling in a tight loop (BDOS 11, BDOS 6
// with E = FFh, the BIOS status entry) sleeps in the poll: it uses next to
// no CPU, and a key still reaches it at once. The three run side by side.
TEST_F(ConsoleSession, PollingLoopsUseNextToNoCpuAndStillSeeAKeyAtOnce) {
    const std::vector<std::string> modes = {"C", "D", "T"};
    std::vector<std::unique_ptr<PtySession>> sessions;
    for (const std::string& mode : modes) {
        sessions.push_back(Start());
        StartWait(*sessions.back(), mode);
    }
    std::vector<std::chrono::milliseconds> before;
    for (auto& s : sessions) before.push_back(CpuTime(s->Pid()));
    auto start = Clock::now();
    std::this_thread::sleep_for(1500ms);
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    for (size_t i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE(modes[i]);
        PtySession& s = *sessions[i];
        auto used = CpuTime(s.Pid()) - before[i];
        EXPECT_LT(double(used.count()) / double(wall.count()), 0.05) << used.count() << " ms of CPU in " << wall.count();
        std::chrono::milliseconds took{};
        ASSERT_TRUE(TypeAndTime(s, "x", "78\r\n", took));
        EXPECT_LT(took, 100ms);
        s.Type("q");
        ASSERT_TRUE(s.Expect("71\r\n")) << s.Output();
        ASSERT_TRUE(s.Expect(Prompt)) << s.Output();
        Exit(s);
    }
}

}  // namespace
}  // namespace orvell::test
