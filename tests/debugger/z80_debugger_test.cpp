// The debugger in Z80 mode: the second register line, the R command for the
// Z80 registers, T and P over Z80 code (exactly one instruction per T, one
// iteration of a repeating block instruction, P running calls and block
// instructions to their end), and the hint after a stop on a Z80-only
// instruction in 8080 mode.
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

namespace orvell {
namespace {

class Z80Debugger : public test::DebuggerCommandTest {
protected:
    void SetUp() override {
        DebuggerCommandTest::SetUp();
        ::unsetenv("DEB-PROMPT");
        BdosState& bdos = TheBdos();
        bdos.debugSetting = 0;
        bdos.breakSetting = 0;
        bdos.abortRequested = false;
        TheMachine().cpuMode = CpuMode::Z80;
        Registers().SP = 0xF000;
    }
    void TearDown() override {
        TheMachine().trapTable.fill(nullptr);
        DebuggerCommandTest::TearDown();
    }
    // Enters the debugger for a stop at pc and runs the typed lines.
    void Session(uint16_t pc, const std::string& typed) {
        Registers().PC = pc;
        term.Type(typed);
        EnterDebugger(ProgramStop::Stopped);
        EXPECT_EQ(term.Pending(), 0u) << "not all input was read";
    }
    // The PC values of the register displays in the output, in order.
    std::string Pcs() const {
        std::string pcs;
        for (size_t at = term.output.find("PC="); at != std::string::npos; at = term.output.find("PC=", at + 1))
            pcs += term.output.substr(at + 3, 4) + " ";
        return pcs;
    }
};

const std::string Interruption = "\r\nProgrammunterbrechung!\r\nKurzanleitung mit 'H'\r\n";

TEST_F(Z80Debugger, DisplayHasASecondLineOnlyInZ80Mode) {
    CpuRegisters& r = Registers();
    r.PC = 0x0100;
    r.IX = 0x1234;
    r.IY = 0xABCD;
    r.AF2 = 0x00FF;
    r.BC2 = 0x0B0C;
    r.DE2 = 0x0D0E;
    r.HL2 = 0xF00F;
    r.I = 0x3F;
    r.R = 0x8A;
    r.IM = 2;
    Put(0x0100, {0xDD, 0xE9});
    const std::string first = FormatRegisterLine();
    EXPECT_EQ(FormatRegisterDisplay(), first +
                                           "IX=1234 IY=ABCD AF'=00FF BC'=0B0C DE'=0D0E HL'=F00F I=3F R=8A IM=2\r\n"
                                           "0100 DD E9          JP      (IX)\r\n");
    TheMachine().cpuMode = CpuMode::I8080;
    EXPECT_EQ(FormatRegisterDisplay(), first + "0100 DD E9          JP      (IX)\r\n");
}

TEST_F(Z80Debugger, TheDisplayShowsTheInterruptModeTheProgramSet) {
    Put(0x0100, {0xED, 0x56, 0xED, 0x7E, 0xED, 0x46});   // IM 1, IM 2 (ED 7E), IM 0
    Session(0x0100, "T\rT\rT\rQ\r");
    std::string modes;
    for (size_t at = term.output.find(" IM="); at != std::string::npos; at = term.output.find(" IM=", at + 1))
        modes += term.output.substr(at + 4, 1);
    EXPECT_EQ(modes, "0120") << term.output;
}

TEST_F(Z80Debugger, SetRegisterTakesTheZ80NamesOnlyInZ80Mode) {
    struct Case {
        const char* line;
        DebuggerResult result;
    };
    const Case cases[] = {
        {"RIX=1234", DebuggerResult::Done}, {"r iy 5678", DebuggerResult::Done}, {"RI=3F", DebuggerResult::Done},
        {"RR 81", DebuggerResult::Done},    {"RAF'=A5C3", DebuggerResult::Done}, {"rbc'=1", DebuggerResult::Done},
        {"RDE' 2", DebuggerResult::Done},   {"Rhl'=FFFF", DebuggerResult::Done}, {"RI=100", DebuggerResult::BadNumber},
        {"RIX=10000", DebuggerResult::BadNumber}, {"RAF=1", DebuggerResult::SyntaxError}, {"RIZ=1", DebuggerResult::SyntaxError},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.line), c.result) << c.line;
    const CpuRegisters& r = Registers();
    EXPECT_EQ(r.IX, 0x1234);
    EXPECT_EQ(r.IY, 0x5678);
    EXPECT_EQ(r.I, 0x3F);
    EXPECT_EQ(r.R, 0x81);
    EXPECT_EQ(r.AF2, 0xA5C3);
    EXPECT_EQ(r.BC2, 0x0001);
    EXPECT_EQ(r.DE2, 0x0002);
    EXPECT_EQ(r.HL2, 0xFFFF);

    TheMachine().cpuMode = CpuMode::I8080;
    for (const char* line : {"RIX=1", "RI=1", "RR=1", "RHL'=1"}) EXPECT_EQ(Run(line), DebuggerResult::SyntaxError) << line;
    EXPECT_EQ(r.IX, 0x1234);
    EXPECT_EQ(Run("RH=12"), DebuggerResult::Done);
}

TEST_F(Z80Debugger, TraceStepsEveryKindOfZ80Instruction) {
    // 0100 LD B,2 / 0102 DJNZ 0102 (to itself) / 0104 JR 0108 / 0106 HALT
    // 0108 LD IX,0110 / 010C LD B,IXH (undocumented) / 010E JP (IX)
    // 0110 LD HL,0200 / 0113 PUSH HL / 0114 RETI -> 0200
    // 0200 LD HL,0300 / LD DE,0400 / LD BC,3 / 0209 LDIR / 020B HALT
    Put(0x0100, {0x06, 0x02, 0x10, 0xFE, 0x18, 0x02, 0x76, 0x00, 0xDD, 0x21, 0x10, 0x01, 0xDD, 0x44, 0xDD, 0xE9});
    Put(0x0110, {0x21, 0x00, 0x02, 0xE5, 0xED, 0x4D});
    Put(0x0200, {0x21, 0x00, 0x03, 0x11, 0x00, 0x04, 0x01, 0x03, 0x00, 0xED, 0xB0, 0x76});
    Put(0x0300, {0xA1, 0xA2, 0xA3});
    Session(0x0100, "T D\rT 3\rQ\r");   // counts are hex
    EXPECT_EQ(Pcs(),
              "0100 0102 0102 0104 0108 010C 010E 0110 0113 0114 0200 0203 "
              "0206 0209 0209 0209 020B ")
        << term.output;
    EXPECT_EQ(term.output.find(Interruption), term.output.rfind(Interruption)) << "only the entry's stop";
    EXPECT_EQ(Registers().BC(), 0x0000);
    EXPECT_EQ(Registers().PC, 0x020B);
    EXPECT_EQ(Memory()[0x0402], 0xA3);
    EXPECT_EQ(Memory()[0x0209], 0xED) << "nothing planted left behind";
    EXPECT_FALSE(AnyBreakpointPlanted());
}

TEST_F(Z80Debugger, ProceedRunsCallsAndBlockInstructionsToTheirEnd) {
    // 0100 LD BC,5 / 0103 LDIR / 0105 CALL 0110 / 0108 HALT; 0110 INC A / RET
    Put(0x0100, {0x01, 0x05, 0x00, 0xED, 0xB0, 0xCD, 0x10, 0x01, 0x76});
    Put(0x0110, {0x3C, 0xC9});
    Registers().SetHL(0x0300);
    Registers().SetDE(0x0400);
    Session(0x0100, "P 3\rQ\r");
    EXPECT_EQ(Pcs(), "0100 0103 0105 0108 ") << term.output;
    EXPECT_EQ(Registers().BC(), 0x0000);
    EXPECT_EQ(Registers().A, 0x01);
    EXPECT_FALSE(AnyBreakpointPlanted());
}

TEST_F(Z80Debugger, TraceOntoAStopOpcodeReportsTheInterruption) {
    Put(0x0100, {0x00, 0xED, 0x78});   // NOP / IN A,(C)
    Session(0x0100, "T\rT\rQ\r");
    EXPECT_EQ(Pcs(), "0100 0101 0101 ") << term.output;
    const std::string& out = term.output;
    const size_t t1 = out.find("->T\r\n"), t2 = out.find("->T\r\n", t1 + 1);
    ASSERT_NE(t2, std::string::npos) << out;
    EXPECT_EQ(out.find(Interruption, t1), out.find(Interruption, t2)) << "the NOP steps, the IN stops: " << out;
    EXPECT_NE(out.find(Interruption, t2), std::string::npos) << out;
    EXPECT_EQ(term.output.find("SET CPU"), std::string::npos);
}

TEST_F(Z80Debugger, StopOnAZ80OnlyInstructionIn8080ModeAddsTheHint) {
    TheMachine().cpuMode = CpuMode::I8080;
    struct Case {
        std::initializer_list<uint8_t> bytes;
        bool hint;
    };
    const Case cases[] = {
        {{0x18, 0x00}, true},  {{0x10, 0x00}, true},  {{0x08}, true},       {{0xD9}, true},
        {{0xDD, 0x21}, true},  {{0xCB, 0x00}, true},  {{0xED, 0x42}, true}, {{0x76}, false},
        {{0xDB, 0x00}, false}, {{0xD3, 0x00}, false},
    };
    for (const Case& c : cases) {
        term.output.clear();
        Put(0x0100, c.bytes);
        Session(0x0100, "Q\r");
        const std::string hint = Interruption + Z80HintText;
        EXPECT_EQ(term.output.substr(0, hint.size()) == hint, c.hint) << term.output;
        EXPECT_EQ(term.output.substr(0, Interruption.size()), Interruption);
    }
    // In Z80 mode the same stop has no hint.
    TheMachine().cpuMode = CpuMode::Z80;
    term.output.clear();
    Put(0x0100, {0xED, 0x70});
    Session(0x0100, "Q\r");
    EXPECT_EQ(term.output.find("SET CPU"), std::string::npos);
}

}  // namespace
}  // namespace orvell
