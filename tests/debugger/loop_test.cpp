// The debugger's entry and command loop in-process: a scripted terminal
// types the commands, the machine runs small programs in memory, and trap
// handlers stand in for the end of a program and for a Ctrl-C.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bdos/bdos.h"
#include "console/console.h"
#include "debugger/debugger.h"
#include "debugger/registers.h"
#include "debugger_fixture.h"
#include "host/terminal.h"
#include "machine/cpu.h"
#include "tests/console/console_test_terminal.h"

namespace orvell {
namespace {

// A Ctrl-C in the script reaches the break handler as the real signal would.
class BreakingTerminal : public test::ScriptedTerminal {
public:
    int ReadByte(int timeoutMs) override {
        int b = ScriptedTerminal::ReadByte(timeoutMs);
        if (b == -2) BreakHandler();
        return b;
    }
};

void ResetBdos() {
    BdosState& bdos = TheBdos();
    bdos.debugSetting = 0;
    bdos.breakSetting = 0;
    bdos.abortRequested = false;
}

class DebuggerSession : public test::DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        ::unsetenv("DEB-PROMPT");
        TheDebugger().Reset();
        TheConsole().Reset();
        ResetBdos();
        SetBreakDuringWaitHook(BreakDuringWait);
        host::SetTerminal(&term);
        Registers().SP = 0xF000;
    }
    void TearDown() override {
        host::SetTerminal(nullptr);
        SetBreakDuringWaitHook(nullptr);
        TheMachine().trapTable.fill(nullptr);
        ResetBdos();
        TheConsole().Reset();
        TheDebugger().Reset();
        DebuggerTest::TearDown();
    }
    // Enters the debugger for a stop at pc and runs the typed lines (the
    // last one should quit).
    void Session(uint16_t pc, const std::string& typed) {
        Registers().PC = pc;
        term.Type(typed);
        EnterDebugger(ProgramStop::Stopped);
        EXPECT_EQ(term.Pending(), 0u) << "not all input was read";
        EXPECT_FALSE(TheDebugger().active);
    }
    static std::string Display() { return FormatRegisterDisplay(); }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    BreakingTerminal term;
};

const std::string Interruption = "\r\nProgrammunterbrechung!\r\nKurzanleitung mit 'H'\r\n";

TEST_F(DebuggerSession, StopAtAHaltShowsTheMessageAndTheRegisters) {
    Put(0x0100, {0x76});
    TheDebugger().dumpAddress = 0x0500;
    TheDebugger().listAddress = 0x0600;
    Registers().PC = 0x0100;
    const std::string display = Display();
    EXPECT_EQ(display.substr(display.find("\r\n") + 2), "0100 76             HALT    \r\n");
    Session(0x0100, "q\r");
    EXPECT_EQ(term.output, Interruption + display + "->q\r\n");
    EXPECT_EQ(TheDebugger().dumpAddress, 0x0000);
    EXPECT_EQ(TheDebugger().listAddress, 0x0100);
}

TEST_F(DebuggerSession, StopAtAPlantedStartBreakpointShowsNoMessage) {
    Put(0x0100, {0x3C});   // INC A
    PlantBreakpoint(TemporaryBreakpoint0, 0x0100);
    ASSERT_EQ(Memory()[0x0100], HaltOpcode);
    Registers().PC = 0x0100;
    Memory()[0x0100] = 0x3C;   // the display is built from the program's bytes
    const std::string display = Display();
    Memory()[0x0100] = HaltOpcode;
    Session(0x0100, "Q\r");
    EXPECT_EQ(term.output, display + "->Q\r\n");
    EXPECT_EQ(Memory()[0x0100], 0x3C);
    EXPECT_EQ(Breakpoints().table[TemporaryBreakpoint0].flags, 0);   // cleared by the pass
}

TEST_F(DebuggerSession, ErrorsAndEmptyLines) {
    Put(0x0100, {0x76});
    Session(0x0100, "X\r\rd 0 1 2\r? x\rQ\r");
    const std::string after = term.output.substr(term.output.find("->"));
    EXPECT_EQ(after,
              "->X\r\nSyntax - Fehler\r\n"
              "->\r\n"
              "->d 0 1 2\r\nSyntax - Fehler\r\n"
              "->? x\r\nSyntax - Fehler\r\n"
              "->Q\r\n");
}

TEST_F(DebuggerSession, TraceProceedAndGoRunTheProgram) {
    // 0100 CALL 0110, 0103 HALT; 0110 INC A, 0111 RET
    Put(0x0100, {0xCD, 0x10, 0x01, 0x76});
    Put(0x0110, {0x3C, 0xC9});
    Session(0x0100, "T 3\rR PC 100\rP\rbp 111\rR PC 100\rG\rQ\r");
    const std::string& out = term.output;
    // T 3: three displays without a prompt between them, then the prompt.
    const size_t t3 = out.find("->T 3\r\n");
    ASSERT_NE(t3, std::string::npos) << out;
    const size_t s1 = out.find("PC=0110", t3), s2 = out.find("PC=0111", t3), s3 = out.find("PC=0103", t3);
    ASSERT_TRUE(s1 != std::string::npos && s2 != std::string::npos && s3 != std::string::npos) << out;
    EXPECT_LT(s1, s2);
    EXPECT_LT(s2, s3);
    EXPECT_EQ(out.find("->", t3 + 2), out.find("->R PC 100", t3)) << out;
    EXPECT_EQ(Count(out.substr(t3, out.find("->R PC 100", t3) - t3), "Programmunterbrechung"), 0u);
    // P: the routine runs through; A was incremented twice by now.
    const size_t p = out.find("->P\r\n");
    ASSERT_NE(p, std::string::npos);
    EXPECT_NE(out.find(" A=02 BC=0000 DE=0000 HL=0000 PC=0103", p), std::string::npos) << out;
    // G to breakpoint 0 at 0111: no message, the marker on the listing line.
    const size_t g = out.find("->G\r\n");
    ASSERT_NE(g, std::string::npos);
    EXPECT_EQ(out.substr(g + 5, 2), "F=") << out;
    EXPECT_EQ(out.substr(g + 17, 24), " A=03 BC=0000 DE=0000 HL") << out;
    EXPECT_NE(out.find("0111 C9             RET     ", g), std::string::npos) << out;
    EXPECT_NE(out.find(";Br 0 (e)\r\n->Q", g), std::string::npos) << out;
    EXPECT_EQ(Memory()[0x0111], 0xC9);
    EXPECT_EQ(Memory()[0x0103], 0x76);
    EXPECT_EQ(Registers().PC, 0x0111);
    EXPECT_FALSE(AnyBreakpointPlanted());
}

TEST_F(DebuggerSession, GoFromABreakpointInALoopStopsOncePerRound) {
    // 0100 INC A, 0101 JP 0100: A counts the rounds.
    Put(0x0100, {0x3C, 0xC3, 0x00, 0x01});
    Session(0x0100, "BP 100\rG\rG\rG\rQ\r");
    const std::string& out = term.output;
    size_t at = out.find("->BP 100\r\n");
    ASSERT_NE(at, std::string::npos) << out;
    for (const char* a : {" A=01 ", " A=02 ", " A=03 "}) {
        at = out.find("->G\r\n", at);
        ASSERT_NE(at, std::string::npos) << out;
        const std::string stop = out.substr(at + 5, out.find("->", at + 5) - at - 5);
        EXPECT_NE(stop.find(a), std::string::npos) << a << " in " << stop;
        EXPECT_NE(stop.find("PC=0100"), std::string::npos) << stop;
        EXPECT_NE(stop.find(";Br 0 (e)"), std::string::npos) << stop;
        at += 5;
    }
    EXPECT_EQ(Count(out.substr(out.find("->BP")), "Programmunterbrechung"), 0u);
    EXPECT_EQ(Memory()[0x0100], 0x3C);
    EXPECT_FALSE(AnyBreakpointPlanted());
}

TEST_F(DebuggerSession, GoFromABreakpointInZ80Mode) {
    TheMachine().cpuMode = CpuMode::Z80;
    // 0100 LD B,3; 0102 INC A; 0103 DJNZ 0102; 0105 LD HL,0200; LD DE,0300;
    // LD BC,4; 010E LDIR; 0110 HALT
    Put(0x0100, {0x06, 0x03, 0x3C, 0x10, 0xFD, 0x21, 0x00, 0x02, 0x11, 0x00, 0x03, 0x01, 0x04, 0x00,
                 0xED, 0xB0, 0x76});
    Put(0x0200, {1, 2, 3, 4});
    Session(0x0100, "BP 102\rBP 10E\rG\rG\rG\rG\rG\rQ\r");
    const std::string& out = term.output;
    size_t at = out.find("->BP 10E\r\n");
    ASSERT_NE(at, std::string::npos) << out;
    // Once per round of the DJNZ loop, then at the LDIR, which G runs through.
    for (const char* stop : {" A=00 BC=0300", " A=01 BC=0200", " A=02 BC=0100", " A=03 BC=0004"}) {
        at = out.find("->G\r\n", at);
        ASSERT_NE(at, std::string::npos) << out;
        at += 5;
        EXPECT_EQ(out.substr(at + 12, 13), stop) << out.substr(at, 80);
    }
    EXPECT_NE(out.find("PC=010E", at), std::string::npos) << out.substr(at);
    // The last G runs the whole LDIR and stops at the HALT.
    at = out.find("->G\r\n", at);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find(" A=03 BC=0000 DE=0304 HL=0204 PC=0110", at), std::string::npos) << out.substr(at);
    EXPECT_EQ(Memory()[0x0303], 4);
    EXPECT_EQ(Registers().BC(), 0x0000);
    EXPECT_FALSE(AnyBreakpointPlanted());
}

TEST_F(DebuggerSession, GoFromABreakpointOnAnUndocumentedZ80Instruction) {
    TheMachine().cpuMode = CpuMode::Z80;
    // 0100 LD B,3; 0102 INC IXH (DD 24); 0104 DJNZ 0102; 0106 HALT
    Put(0x0100, {0x06, 0x03, 0xDD, 0x24, 0x10, 0xFC, 0x76});
    Session(0x0100, "BP 102\rG\rG\rG\rG\rQ\r");
    const std::string& out = term.output;
    size_t at = out.find("->BP 102\r\n");
    ASSERT_NE(at, std::string::npos) << out;
    // Once per round at the breakpoint, then the HALT after the loop.
    for (const char* stop : {" BC=0300 DE=0000 HL=0000 PC=0102", " BC=0200 DE=0000 HL=0000 PC=0102",
                             " BC=0100 DE=0000 HL=0000 PC=0102", " BC=0000 DE=0000 HL=0000 PC=0106"}) {
        at = out.find("->G\r\n", at);
        ASSERT_NE(at, std::string::npos) << out;
        at += 5;
        const std::string reply = out.substr(at, out.find("->", at) - at);
        EXPECT_NE(reply.find(stop), std::string::npos) << reply;
    }
    EXPECT_EQ(Registers().IX, 0x0300);
    EXPECT_EQ(Memory()[0x0103], 0x24);
    EXPECT_FALSE(AnyBreakpointPlanted());
}

TEST_F(DebuggerSession, ProceedAndGoFromABreakpointOnACall) {
    // 0100 CALL 0110, 0103 NOP, 0104 HALT; 0110 INC A, 0111 RET
    Put(0x0100, {0xCD, 0x10, 0x01, 0x00, 0x76});
    Put(0x0110, {0x3C, 0xC9});
    // P runs the call through; G with a stop address keeps that address
    // after the step off the breakpoint; G from a breakpoint on a HALT
    // stops at the HALT again (the instruction cannot run).
    Session(0x0100, "BP 100\rP\rR PC 100\rG ,104\rBP 104\rG\rQ\r");
    const std::string& out = term.output;
    const size_t p = out.find("->P\r\n");
    ASSERT_NE(p, std::string::npos) << out;
    EXPECT_NE(out.find(" A=01 BC=0000 DE=0000 HL=0000 PC=0103 SP=F000", p), std::string::npos) << out;
    const size_t g = out.find("->G ,104\r\n");
    ASSERT_NE(g, std::string::npos) << out;
    EXPECT_EQ(out.substr(g + 10, 3), "F=S") << out;
    EXPECT_NE(out.find(" A=02 BC=0000 DE=0000 HL=0000 PC=0104 SP=F000", g), std::string::npos) << out;
    const size_t h = out.find("->G\r\n", g);
    ASSERT_NE(h, std::string::npos) << out;
    EXPECT_NE(out.find("PC=0104", h), std::string::npos) << out;
    EXPECT_EQ(Count(out.substr(p), "Programmunterbrechung"), 0u);
    EXPECT_EQ(Memory()[0x0100], 0xCD);
    EXPECT_EQ(Memory()[0x0104], 0x76);
    EXPECT_FALSE(AnyBreakpointPlanted());
}

TEST_F(DebuggerSession, TraceFromABreakpointStillStepsOneInstruction) {
    Put(0x0100, {0x3C, 0x3C, 0x76});
    Session(0x0100, "BP 100\rT\rQ\r");
    const std::string& out = term.output;
    const size_t t = out.find("->T\r\n");
    ASSERT_NE(t, std::string::npos) << out;
    EXPECT_NE(out.find(" A=01 BC=0000 DE=0000 HL=0000 PC=0101", t), std::string::npos) << out;
}

// The program ends through the warm boot while the debugger holds control.
int warmBoots = 0;
void WarmBootTrap(Machine&, CpuRegisters&) {
    ++warmBoots;
    WarmBoot();
}

TEST_F(DebuggerSession, ProgramEndInsideTheDebuggerReturnsToItsPrompt) {
    TheMachine().trapTable.fill(WarmBootTrap);
    warmBoots = 0;
    Put(0x0100, {0x00, 0xED, 0xED, 0x00});
    Put(0x0200, {0x12});
    Session(0x0100, "BP 200\rG\rR PC 100\rT 5\rQ\r");
    const std::string& out = term.output;
    // G: the program ends; one line says so, then the prompt, no register display.
    EXPECT_NE(out.find("->G\r\nProgramm beendet\r\n->R PC 100\r\n"), std::string::npos) << out;
    // T 5: the first step stops after the NOP, the second ends the program;
    // the remaining steps are dropped.
    const size_t t = out.find("->T 5\r\n");
    ASSERT_NE(t, std::string::npos);
    EXPECT_EQ(Count(out.substr(t), "F=S"), 1u) << out;
    EXPECT_NE(out.find("0101 ED ED 00       int     00\r\nProgramm beendet\r\n->Q\r\n", t), std::string::npos)
        << out;
    EXPECT_EQ(Memory()[0x0200], 0x12);   // the planted breakpoint went back
    EXPECT_EQ(warmBoots, 2);   // the ended program is not stepped again
    EXPECT_EQ(Breakpoints().stepCount, 0);
    EXPECT_FALSE(AnyBreakpointPlanted());
}

TEST_F(DebuggerSession, CtrlCAtThePromptShowsThePromptAgain) {
    Put(0x0100, {0x76});
    Registers().PC = 0x0100;
    term.Type("E 100\r").Interrupt().Interrupt().Type("Q\r");
    EnterDebugger(ProgramStop::Stopped);
    const std::string& out = term.output;
    EXPECT_NE(out.find("->E 100\r\n0100 76:^C\r\n->^C\r\n->Q\r\n"), std::string::npos) << out;
    EXPECT_FALSE(TheMachine().Test(RunFlag::BreakPending));
    EXPECT_FALSE(TheBdos().abortRequested.load());
}

// A Ctrl-C while the program runs, with DEBUG ON.
void BreakTrap(Machine&, CpuRegisters&) { BreakHandler(); }

TEST_F(DebuggerSession, BreakWithDebugOnStopsAtTheNextInstructionAndEndsSteps) {
    TheBdos().debugSetting = 1;
    TheMachine().trapTable.fill(BreakTrap);
    // 0100 trap, 0103 NOP, 0104 JP 0104
    Put(0x0100, {0xED, 0xED, 0x00, 0x00, 0xC3, 0x04, 0x01});
    Put(0x0200, {0x12});
    Session(0x0100, "G\rR PC 100\rT 5\rR PC 100\rG ,200\rQ\r");
    const std::string& out = term.output;
    const size_t g = out.find("->G\r\n");
    ASSERT_NE(g, std::string::npos);
    EXPECT_EQ(out.substr(g + 5, 3), "F=S") << out;   // no interruption message
    EXPECT_NE(out.find("PC=0103", g), std::string::npos);
    const size_t t = out.find("->T 5\r\n");
    ASSERT_NE(t, std::string::npos);
    const std::string steps = out.substr(t, out.find("->R PC 100", t) - t);
    EXPECT_EQ(Count(steps, "F=S"), 1u) << out;   // the break ended the steps
    EXPECT_NE(out.find("PC=0103", t), std::string::npos);
    EXPECT_EQ(Count(out.substr(g), "Programmunterbrechung"), 0u);
    EXPECT_EQ(Count(out, "^C"), 0u);
    // G ,200 and the break before 0200: the stop point went back.
    EXPECT_NE(out.find("PC=0103", out.find("->G ,200\r\n")), std::string::npos) << out;
    EXPECT_EQ(Memory()[0x0200], 0x12);
    EXPECT_FALSE(TheMachine().Test(RunFlag::BreakPending));
    EXPECT_FALSE(AnyBreakpointPlanted());
    EXPECT_EQ(Memory()[0x0103], 0x00);
}

TEST_F(DebuggerSession, BreakDuringStepsWithDebugOffEndsThemWithTheBreakText) {
    TheMachine().trapTable.fill(BreakTrap);   // DEBUG and BREAK OFF: the break only stays pending
    Put(0x0100, {0x00, 0xED, 0xED, 0x00, 0x00, 0x00, 0x00, 0x00});
    Session(0x0100, "T 6\rQ\r");
    const std::string& out = term.output;
    const size_t t = out.find("->T 6\r\n");
    ASSERT_NE(t, std::string::npos);
    // The NOP, then the trap where the break came; then no further step.
    EXPECT_EQ(Count(out.substr(t), "F=S"), 2u) << out;
    EXPECT_NE(out.find("PC=0104", t), std::string::npos) << out;
    EXPECT_NE(out.find("\r\n^C\r\n->Q\r\n", t), std::string::npos) << out;
    EXPECT_EQ(Breakpoints().stepCount, 0);
    EXPECT_FALSE(TheMachine().Test(RunFlag::BreakPending));
}

}  // namespace
}  // namespace orvell
