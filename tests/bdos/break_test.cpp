// The break (Ctrl-C) with real signals: BreakHandler installed as the SIGINT
// handler, signals raised inside a trap or sent by a timer while the 8080
// program computes.
#include <signal.h>
#include <time.h>

#include <csignal>
#include <cstring>

#include "bdos/call_watch.h"
#include "bdos/fcb.h"
#include "bdos/resume.h"
#include "console/console.h"
#include "host/files.h"
#include "host/system.h"
#include "tests/bdos/bdos_harness.h"

namespace orvell::test {
namespace {

// SIGINT to the process after the given time (and again, if asked).
class SigintTimer {
public:
    SigintTimer() {
        sigevent sev{};
        sev.sigev_notify = SIGEV_SIGNAL;
        sev.sigev_signo = SIGINT;
        created_ = timer_create(CLOCK_MONOTONIC, &sev, &id_) == 0;
        EXPECT_TRUE(created_);
    }
    ~SigintTimer() {
        if (created_) timer_delete(id_);
    }
    // A signal after ms, then every intervalMs (0: once); Arm(0, 0) disarms.
    void Arm(int ms, int intervalMs = 0) {
        itimerspec its{};
        its.it_value.tv_sec = ms / 1000;
        its.it_value.tv_nsec = long(ms % 1000) * 1000000;
        its.it_interval.tv_sec = intervalMs / 1000;
        its.it_interval.tv_nsec = long(intervalMs % 1000) * 1000000;
        timer_settime(id_, 0, &its, nullptr);
    }

private:
    timer_t id_{};
    bool created_ = false;
};

class BreakTest : public BdosTest {
protected:
    void SetUp() override {
        BdosTest::SetUp();
        host::InstallBreakHandler(BreakHandler);
    }
    // Loads BDOS_LOOP with outer x middle x 65,536 iterations.
    void LoadLoop(uint8_t outer, uint8_t middle) {
        LoadProgram(AsmProgram("BDOS_LOOP"));
        M().memory[0x0041] = outer;
        M().memory[0x0040] = middle;
    }
    // Raises SIGINT when the program writes text (inside that trap).
    void RaiseOnWrite(const std::string& text) {
        terminal.onWrite = [text](const std::string& written) {
            if (written == text) std::raise(SIGINT);
        };
    }
    // Arms the timer when the program writes text, so that the signal comes
    // while the program runs, not before.
    void ArmOnWrite(const std::string& text, int ms) {
        terminal.onWrite = [this, text, ms](const std::string& written) {
            if (written == text) timer.Arm(ms);
        };
    }
    TempDrives drives;
    SigintTimer timer;
};

TEST_F(BreakTest, BreakOnEndsAComputingLoopAtOnce) {
    LoadLoop(16, 0);   // about a thousand million instructions
    B().breakSetting = 1;
    ArmOnWrite("S", 20);
    ASSERT_EQ(Run(), RunOutcome::Ended);
    EXPECT_EQ(terminal.output, "S^C\r\n");
    EXPECT_EQ(B().openFileList, nullptr) << "EndProgram closed LOOP.TMP";
    EXPECT_TRUE(M().Test(RunFlag::BreakPending)) << "left for the command loop";
    EXPECT_FALSE(M().Test(RunFlag::Running));
    EXPECT_FALSE(B().abortRequested.load());
}

TEST_F(BreakTest, BreakOnDuringATrapEndsAtTheNextInstruction) {
    LoadLoop(16, 0);
    B().breakSetting = 1;
    RaiseOnWrite("S");
    ASSERT_EQ(Run(), RunOutcome::Ended);
    EXPECT_EQ(terminal.output, "S^C\r\n");
    EXPECT_EQ(B().openFileList, nullptr);
}

TEST_F(BreakTest, BreakOffWaitsForTheNextBdosConsoleCall) {
    // The loop runs to its end; BIOS output does not look for the break,
    // BDOS function 2 ends the program instead of writing "X".
    for (bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "signal while computing" : "signal inside a trap");
        terminal.output.clear();
        LoadLoop(1, 0);   // some 67 million instructions
        B().breakSetting = 0;
        if (timed)
            ArmOnWrite("S", 5);
        else
            RaiseOnWrite("S");
        ASSERT_EQ(Run(), RunOutcome::Ended);
        EXPECT_EQ(terminal.output, "SLATE^C\r\n");
        EXPECT_EQ(B().openFileList, nullptr);
        EXPECT_TRUE(M().Test(RunFlag::BreakPending));
        M().Clear(RunFlag::BreakPending);
    }
}

TEST_F(BreakTest, DebugSettingStopsTheProgramAndKeepsItsFiles) {
    LoadLoop(16, 0);
    B().debugSetting = 1;
    B().breakSetting = 1;   // DEBUG wins
    ArmOnWrite("S", 20);
    ASSERT_EQ(Run(), RunOutcome::DebugBreak);
    EXPECT_EQ(terminal.output, "S");
    EXPECT_NE(B().openFileList, nullptr) << "the stopped program keeps LOOP.TMP open";
    EXPECT_GE(M().cpuRegisters.PC, 0x0100);
    EXPECT_LT(M().cpuRegisters.PC, 0x0140) << "stopped inside the loop";
    EXPECT_TRUE(M().Test(RunFlag::BreakPending));
    EXPECT_FALSE(M().Test(RunFlag::Running));
    EXPECT_FALSE(B().abortRequested.load());
}

TEST_F(BreakTest, BiosConsoleHandsThePendingBreakToAPollingProgram) {
    for (bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "signal from a timer" : "signal during a poll");
        terminal.output.clear();
        terminal.input.clear();
        terminal.onWrite = nullptr;
        if (timed) {
            ArmOnWrite("P", 5);
        } else {
            terminal.NoKeyForOnePoll();
            terminal.NoKeyForOnePoll();
            terminal.TypeInterrupt();   // the third poll is interrupted
        }
        LoadProgram(AsmProgram("BDOS_POLL"));
        ASSERT_EQ(Run(), RunOutcome::Ended);
        EXPECT_EQ(terminal.output, "PEND\r\n");
        EXPECT_EQ(Byte(0x0040), 0x03);
        EXPECT_FALSE(M().Test(RunFlag::BreakPending)) << "console input took it";
    }
}

TEST_F(BreakTest, BreakWhileWaitingForAKey) {
    // Keys typed before the Ctrl-C, then the break, then more keys.
    struct Case {
        const char* name;
        const char* program;
        uint16_t breakSetting, debugSetting;
        const char* before;
        const char* after;
        RunOutcome outcome;
        const char* output;
        const char* keysLeft;
        std::vector<uint8_t> read;   // what the BIOS program read (0040h, or A at a stop)
    };
    const Case cases[] = {
        {"function 1, BREAK ON", "BDOS_WAIT", 1, 0, "", "k", RunOutcome::Ended, "S^C\r\n", "k", {}},
        {"function 1, BREAK OFF: ends at once too", "BDOS_WAIT", 0, 0, "", "k", RunOutcome::Ended, "S^C\r\n", "k", {}},
        {"function 10, BREAK OFF", "BDOS_WAITLINE", 0, 0, "ab", "c\r", RunOutcome::Ended, "Sab^C\r\n", "c\r", {}},
        {"function 10, BREAK ON", "BDOS_WAITLINE", 1, 0, "ab", "c\r", RunOutcome::Ended, "Sab^C\r\n", "c\r", {}},
        {"BIOS input, BREAK OFF: Ctrl-C at once, then the key", "BDOS_BIOSWAIT", 0, 0, "", "k", RunOutcome::Ended,
         "S", "", {0x03, 'k'}},
        // DEBUG ON: the wait ends at once in a stop before the call, which
        // carries the call out when the program goes on.
        {"function 1, DEBUG ON", "BDOS_WAIT", 0, 1, "", "k", RunOutcome::CallStop, "S", "k", {'k'}},
        {"function 10, DEBUG ON: the line typed so far is dropped", "BDOS_WAITLINE", 0, 1, "ab", "c\r",
         RunOutcome::CallStop, "Sab", "c\r", {8, 1, 'c'}},
        {"BIOS input, DEBUG ON", "BDOS_BIOSWAIT", 0, 1, "", "k", RunOutcome::CallStop, "S", "k", {'k', 'm'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal.output.clear();
        terminal.input.clear();
        terminal.Type(c.before);
        terminal.TypeInterrupt();
        terminal.Type(c.after);
        M().Clear(RunFlag::BreakPending);
        LoadProgram(AsmProgram(c.program));
        M().memory[0x0040] = M().memory[0x0041] = 0xEE;
        B().breakSetting = c.breakSetting;
        B().debugSetting = c.debugSetting;
        BeginCallWatch(c.program);   // as at a program start: DEBUG ON watches the calls
        const CpuRegisters start = M().cpuRegisters;
        ASSERT_EQ(Run(), c.outcome);
        EXPECT_EQ(terminal.output, c.output);
        std::string left;
        for (int b : terminal.input) left += char(b);
        EXPECT_EQ(left, c.keysLeft);
        if (c.outcome == RunOutcome::CallStop) {
            // On the trap of the waiting call, with the registers of the
            // call (the program set only C and the buffer before it).
            const CpuRegisters& r = M().cpuRegisters;
            EXPECT_EQ(Byte(r.PC), 0xED);
            EXPECT_EQ(Byte(uint16_t(r.PC + 1)), 0xED);
            const bool bios = c.program == std::string("BDOS_BIOSWAIT");
            EXPECT_EQ(Byte(uint16_t(r.PC + 2)), bios ? trap::ConsoleInput : trap::Bdos);
            if (!bios) {
                EXPECT_EQ(r.C, c.program == std::string("BDOS_WAIT") ? 1 : 10);
            }
            EXPECT_EQ(r.SP, uint16_t(start.SP - 2));
            // Going on from there carries the call out.
            M().Clear(RunFlag::BreakPending);
            terminal.Type("m");
            ASSERT_EQ(Run(), RunOutcome::Ended);
            EXPECT_EQ(terminal.output.substr(terminal.output.size() - 1), bios ? "S" : "X");
            for (size_t i = 0; i < c.read.size(); ++i) EXPECT_EQ(Byte(uint16_t(0x0040 + i)), c.read[i]) << i;
        } else {
            for (size_t i = 0; i < c.read.size(); ++i) EXPECT_EQ(Byte(uint16_t(0x0040 + i)), c.read[i]) << i;
        }
        if (c.program == std::string("BDOS_BIOSWAIT") && c.debugSetting == 0) {
            EXPECT_FALSE(M().Test(RunFlag::BreakPending)) << "the BIOS input took it";
        }
    }
    B().debugSetting = 0;
    M().Clear(RunFlag::BreakPending);
}

TEST_F(BreakTest, ASecondCtrlCEndsAComputingProgramWithBreakOff) {
    LoadLoop(16, 0);   // seconds of computing without a console call
    B().breakSetting = 0;
    terminal.onWrite = [this](const std::string& written) {
        if (written == "S") timer.Arm(5, 20);   // Ctrl-C every 20 ms from 5 ms on
    };
    ASSERT_EQ(Run(), RunOutcome::Ended);
    timer.Arm(0, 0);
    EXPECT_EQ(terminal.output, "S^C\r\n") << "ended before the loop ran out";
    EXPECT_EQ(B().openFileList, nullptr);
    M().Clear(RunFlag::BreakPending);
}

TEST_F(BreakTest, BreakOutsideAProgramAbandonsTheWorkAtTheNextSafePoint) {
    ServiceBreak();   // nothing requested: returns
    EXPECT_EQ(terminal.output, "");

    std::raise(SIGINT);
    EXPECT_TRUE(M().Test(RunFlag::BreakPending));
    EXPECT_TRUE(B().abortRequested.load());
    EXPECT_THROW(ServiceBreak(), ResumeTransfer);
    EXPECT_EQ(terminal.output, "^C\r\n");
    EXPECT_FALSE(B().abortRequested.load());
    EXPECT_NO_THROW(ServiceBreak());
}

TEST_F(BreakTest, BreakDuringAConsoleWaitOutsideAProgram) {
    // The command processor waits for a line: the wait hook abandons it.
    terminal.TypeInterrupt();
    terminal.Type("never read\r");
    char line[32] = {};
    EXPECT_THROW(ConsoleReadLine(line, sizeof line), ResumeTransfer);
    EXPECT_EQ(terminal.output, "^C\r\n");
    EXPECT_EQ(terminal.input.front(), 'n');
}

TEST_F(BreakTest, ABreakBeforeTheStartAbandonsTheStart) {
    LoadLoop(1, 1);
    std::raise(SIGINT);   // while the loader prepares
    ASSERT_EQ(Run(), RunOutcome::Ended);
    EXPECT_EQ(terminal.output, "^C\r\n");
    EXPECT_EQ(M().cpuRegisters.PC, 0x0100) << "nothing ran";
}

TEST_F(BreakTest, ABreakWhileTheProgramEndsIsShownAndConsumed) {
    // Ctrl-C while the warm boot ends the program (the machine no longer
    // running, so the break asks for an abort): the end goes on and the break
    // text follows, with no abort left over for the next safe point.
    TempDrives drives;
    MakeFcb(0x1000, "ENDING.DAT");
    ASSERT_EQ(Call(22, 0x1000).A, 0);
    ASSERT_NE(B().openFileList, nullptr);
    std::raise(SIGINT);
    ASSERT_TRUE(B().abortRequested.load());
    bool ended = false;
    try {
        WarmBoot();
    } catch (const ResumeTransfer& transfer) {
        ended = transfer.endProgramRan;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(B().openFileList, nullptr);
    EXPECT_EQ(terminal.output, "^C\r\n");
    EXPECT_FALSE(B().abortRequested.load());
    M().Clear(RunFlag::BreakPending);
}

}  // namespace
}  // namespace orvell::test
