// The stops the system carries out itself: port instructions under
// PORTS=IGNORE and the switch to the Z80 under CPU=AUTO, one instruction at
// a time against the Z80's rules, and whole programs through RunProgram.
#include <initializer_list>
#include <string>

#include "bdos/stop_rules.h"
#include "tests/bdos/bdos_harness.h"

namespace orvell::test {
namespace {

class StopRulesTest : public BdosTest {
protected:
    void SetUp() override {
        BdosTest::SetUp();
        TheStopRules() = StopRules{};
    }
    void TearDown() override {
        TheStopRules() = StopRules{};
        M().cpuMode = CpuMode::I8080;
        BdosTest::TearDown();
    }
};

// Registers before and after one instruction at 0x0100; fields left at
// their defaults (-1) are not compared.
struct Regs {
    int A = -1, F = -1, B = -1, C = -1, H = -1, L = -1, PC = -1, R = -1, WZ = -1;
};

struct Case {
    const char* what;
    CpuMode mode;
    PortRule ports;
    bool autoZ80;
    std::initializer_list<uint8_t> bytes;
    Regs before;
    bool oneIteration;
    StopOutcome outcome;
    Regs after;
    CpuMode modeAfter;
};

void Apply(CpuRegisters& r, const Regs& v) {
    if (v.A >= 0) r.A = uint8_t(v.A);
    if (v.F >= 0) r.F = uint8_t(v.F);
    if (v.B >= 0) r.B = uint8_t(v.B);
    if (v.C >= 0) r.C = uint8_t(v.C);
    if (v.H >= 0) r.H = uint8_t(v.H);
    if (v.L >= 0) r.L = uint8_t(v.L);
    if (v.R >= 0) r.R = uint8_t(v.R);
    if (v.WZ >= 0) r.WZ = uint16_t(v.WZ);
}

void Expect(const CpuRegisters& r, const Regs& v, const char* what) {
    if (v.A >= 0) {
        EXPECT_EQ(r.A, v.A) << what;
    }
    if (v.F >= 0) {
        EXPECT_EQ(r.F, v.F) << what;
    }
    if (v.B >= 0) {
        EXPECT_EQ(r.B, v.B) << what;
    }
    if (v.C >= 0) {
        EXPECT_EQ(r.C, v.C) << what;
    }
    if (v.H >= 0) {
        EXPECT_EQ(r.H, v.H) << what;
    }
    if (v.L >= 0) {
        EXPECT_EQ(r.L, v.L) << what;
    }
    if (v.PC >= 0) {
        EXPECT_EQ(r.PC, v.PC) << what;
    }
    if (v.R >= 0) {
        EXPECT_EQ(r.R, v.R) << what;
    }
    if (v.WZ >= 0) {
        EXPECT_EQ(r.WZ, v.WZ) << what;
    }
}

constexpr CpuMode I8080 = CpuMode::I8080, Z80 = CpuMode::Z80;
constexpr PortRule Stop = PortRule::Stop, Ignore = PortRule::Ignore;
constexpr StopOutcome NotMine = StopOutcome::NotMine, Executed = StopOutcome::Executed,
                      Switched = StopOutcome::Switched;

TEST_F(StopRulesTest, EachInstructionAsTheRulesSay) {
    const Case cases[] = {
        // 8080 mode: IN A,(n) and OUT (n),A only, no flag changed.
        {"8080 IN", I8080, Ignore, false, {0xDB, 0x20}, {.A = 0x12, .F = 0x02}, false, Executed,
         {.A = 0xFF, .F = 0x02, .PC = 0x0102}, I8080},
        {"8080 OUT", I8080, Ignore, false, {0xD3, 0x10}, {.A = 0x12, .F = 0x47}, false, Executed,
         {.A = 0x12, .F = 0x47, .PC = 0x0102}, I8080},
        {"8080 IN under STOP", I8080, Stop, false, {0xDB, 0x20}, {.A = 0x12}, false, NotMine,
         {.A = 0x12, .PC = 0x0100}, I8080},
        {"8080 HLT", I8080, Ignore, true, {0x76}, {}, false, NotMine, {.PC = 0x0100}, I8080},
        {"8080 ED B2 is no port instruction there", I8080, Ignore, false, {0xED, 0xB2}, {}, false, NotMine,
         {.PC = 0x0100}, I8080},
        // AUTO: the first Z80-only instruction makes the machine a Z80; the
        // 8080's constant flag bit 1 does not become N.
        {"AUTO DJNZ", I8080, Stop, true, {0x10, 0xFE}, {.F = 0x57}, false, Switched, {.F = 0x55, .PC = 0x0100}, Z80},
        {"AUTO LDIR", I8080, Stop, true, {0xED, 0xB0}, {}, false, Switched, {.PC = 0x0100}, Z80},
        {"AUTO trap number without a handler", I8080, Stop, true, {0xED, 0xED, 0x30}, {}, false, NotMine,
         {.PC = 0x0100}, I8080},
        {"AUTO OUT stays a port stop", I8080, Stop, true, {0xD3, 0x10}, {}, false, NotMine, {.PC = 0x0100}, I8080},
        {"8080 DJNZ without AUTO", I8080, Ignore, false, {0x10, 0xFE}, {}, false, NotMine, {.PC = 0x0100}, I8080},
        // Z80 mode.
        {"Z80 IN A,(n)", Z80, Ignore, false, {0xDB, 0x20}, {.A = 0x12, .F = 0x00, .R = 0x05}, false, Executed,
         {.A = 0xFF, .F = 0x00, .PC = 0x0102, .R = 0x06, .WZ = 0x1221}, Z80},
        {"Z80 OUT (n),A", Z80, Ignore, false, {0xD3, 0xFF}, {.A = 0x12, .R = 0x7F}, false, Executed,
         {.A = 0x12, .PC = 0x0102, .R = 0x00, .WZ = 0x1200}, Z80},
        {"Z80 DD FD IN A,(n)", Z80, Ignore, false, {0xDD, 0xFD, 0xDB, 0x20}, {.A = 0x00, .R = 0x80}, false,
         Executed, {.A = 0xFF, .PC = 0x0104, .R = 0x83}, Z80},
        {"Z80 IN A,(C) keeps C", Z80, Ignore, false, {0xED, 0x78}, {.A = 0, .F = 0x01, .B = 0x12, .C = 0x34, .R = 0xFF},
         false, Executed, {.A = 0xFF, .F = 0xAD, .PC = 0x0102, .R = 0x81, .WZ = 0x1235}, Z80},
        {"Z80 IN L,(C)", Z80, Ignore, false, {0xED, 0x68}, {.F = 0x52, .L = 0x00}, false, Executed,
         {.F = 0xAC, .L = 0xFF, .PC = 0x0102}, Z80},
        {"Z80 IN (C) sets only flags", Z80, Ignore, false, {0xED, 0x70}, {.A = 0x11, .F = 0x00, .H = 0x22, .L = 0x33},
         false, Executed, {.A = 0x11, .F = 0xAC, .H = 0x22, .L = 0x33, .PC = 0x0102}, Z80},
        {"Z80 OUT (C),B", Z80, Ignore, false, {0xED, 0x41}, {.F = 0x00, .B = 0x01, .C = 0xFF, .R = 0x10}, false,
         Executed, {.F = 0x00, .B = 0x01, .PC = 0x0102, .R = 0x12, .WZ = 0x0200}, Z80},
        {"Z80 IN under STOP", Z80, Stop, true, {0xED, 0x78}, {}, false, NotMine, {.PC = 0x0100}, Z80},
        {"Z80 HLT", Z80, Ignore, false, {0x76}, {}, false, NotMine, {.PC = 0x0100}, Z80},
        // Block forms: N from bit 7 of the byte, H and C from the carry of
        // the byte plus C+-1 or L, P/V the parity of (sum & 7) ^ B, S Z 5 3
        // from B.
        {"INI", Z80, Ignore, false, {0xED, 0xA2}, {.F = 0x00, .B = 2, .C = 0x10, .H = 0x40, .L = 0x00, .R = 0}, false,
         Executed, {.F = 0x13, .B = 1, .C = 0x10, .H = 0x40, .L = 0x01, .PC = 0x0102, .R = 2, .WZ = 0x0211}, Z80},
        {"INIR to its end", Z80, Ignore, false, {0xED, 0xB2}, {.B = 3, .C = 0x10, .H = 0x40, .L = 0x00, .R = 0},
         false, Executed, {.F = 0x57, .B = 0, .H = 0x40, .L = 0x03, .PC = 0x0102, .R = 6, .WZ = 0x0111}, Z80},
        {"INDR one iteration", Z80, Ignore, false, {0xED, 0xBA}, {.B = 2, .C = 0x00, .H = 0x40, .L = 0x05, .R = 0},
         true, Executed, {.F = 0x13, .B = 1, .H = 0x40, .L = 0x04, .PC = 0x0100, .R = 2, .WZ = 0x0101}, Z80},
        {"OTIR to its end", Z80, Ignore, false, {0xED, 0xB3}, {.B = 2, .C = 0x33, .H = 0x40, .L = 0x10, .R = 0}, false,
         Executed, {.F = 0x40, .B = 0, .H = 0x40, .L = 0x12, .PC = 0x0102, .R = 4, .WZ = 0x0034}, Z80},
        {"OUTD", Z80, Ignore, false, {0xED, 0xAB}, {.B = 1, .C = 0x05, .H = 0x40, .L = 0x21}, false, Executed,
         {.F = 0x57, .B = 0, .H = 0x40, .L = 0x20, .PC = 0x0102, .WZ = 0x0004}, Z80},
    };
    for (const Case& c : cases) {
        Machine& m = M();
        m.cpuMode = c.mode;
        m.cpuRegisters = CpuRegisters{};
        Apply(m.cpuRegisters, c.before);
        m.cpuRegisters.PC = 0x0100;
        Poke(0x0100, c.bytes);
        Poke(0x4000, {0x11, 0x22, 0x33, 0x44});
        Poke(0x4010, {0x80, 0x7F});
        Poke(0x4021, {0xF0});
        const StopOutcome outcome = CarryOutStop(m, StopRules{c.ports, c.autoZ80}, c.oneIteration);
        EXPECT_EQ(int(outcome), int(c.outcome)) << c.what;
        Expect(m.cpuRegisters, c.after, c.what);
        EXPECT_EQ(m.cpuMode, c.modeAfter) << c.what;
    }
}

// What the input block forms store: 0xFF from every port, nowhere else.
TEST_F(StopRulesTest, InputBlockFormsFillMemoryWithWhatNoDeviceGives) {
    M().cpuMode = Z80;
    Poke(0x3FFF, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    CpuRegisters& r = M().cpuRegisters;
    r = CpuRegisters{};
    r.PC = 0x0100;
    r.B = 3;
    r.SetHL(0x4002);
    Poke(0x0100, {0xED, 0xBA});   // INDR
    ASSERT_EQ(int(CarryOutStop(M(), StopRules{Ignore, false}, false)), int(Executed));
    EXPECT_EQ(Peek(0x3FFF, 6), std::string("\x00\xFF\xFF\xFF\x44\x55", 6));
    EXPECT_EQ(r.HL(), 0x3FFF);
    // B = 0 repeats 256 times.
    r.PC = 0x0100;
    r.B = 0;
    r.SetHL(0x5000);
    Poke(0x5100, {0x77});
    Poke(0x0100, {0xED, 0xB2});   // INIR
    ASSERT_EQ(int(CarryOutStop(M(), StopRules{Ignore, false}, false)), int(Executed));
    EXPECT_EQ(r.HL(), 0x5100);
    EXPECT_EQ(Byte(0x50FF), 0xFF);
    EXPECT_EQ(Byte(0x5100), 0x77);
}

TEST_F(StopRulesTest, PortProgramStopsUnderStopAndRunsUnderIgnore) {
    ASSERT_EQ(RunAsm("STOP_PORTS"), RunOutcome::Stopped);
    EXPECT_EQ(Byte(M().cpuRegisters.PC), 0xD3) << "stopped on the OUT";
    EXPECT_EQ(terminal.output, "");

    TheStopRules().ports = Ignore;
    M().cpuRegisters.A = 0;
    ASSERT_EQ(RunAsm("STOP_PORTS"), RunOutcome::Ended);
    EXPECT_EQ(terminal.output, "FF!");
}

TEST_F(StopRulesTest, AutoRunsTheProgramOnTheZ80FromItsFirstZ80Instruction) {
    ASSERT_EQ(RunAsm("STOP_AUTO"), RunOutcome::Stopped);
    EXPECT_EQ(Byte(M().cpuRegisters.PC), 0x10) << "8080 mode stops on DJNZ";
    EXPECT_EQ(M().cpuRegisters.A, 0x37 + 5) << "the 8080 part and the first ADD ran";

    TheStopRules().autoZ80 = true;
    ASSERT_EQ(RunAsm("STOP_AUTO"), RunOutcome::Ended);
    EXPECT_EQ(terminal.output, "46");
    EXPECT_EQ(M().cpuMode, Z80);
}

// After a port instruction the Z80 run goes on in single steps for a while
// and then at full speed again: a polling loop, then a block move longer
// than such a burst, then a loop of port writes, all to the HALT.
TEST_F(StopRulesTest, Z80RunGoesOnThroughPortInstructionsAndTheWorkAfterThem) {
    TheStopRules().ports = Ignore;
    M().cpuMode = Z80;
    Poke(0x0100, {
                     0x06, 0x00,              // LD B,0
                     0xED, 0x78,              // IN A,(C)
                     0x10, 0xFC,              // DJNZ -4: 256 reads
                     0x21, 0x00, 0x40,        // LD HL,4000h
                     0x11, 0x01, 0x40,        // LD DE,4001h
                     0x01, 0x00, 0x30,        // LD BC,3000h
                     0x36, 0x5A,              // LD (HL),5Ah
                     0xED, 0xB0,              // LDIR
                     0x06, 0x03,              // LD B,3
                     0xD3, 0x10,              // OUT (10h),A
                     0x10, 0xFC,              // DJNZ -4
                     0x76,                    // HALT
                 });
    Poke(0x7001, {0x00});
    CpuRegisters& r = M().cpuRegisters;
    r.PC = 0x0100;
    EXPECT_EQ(RunProgram(), ProgramStop::Stopped);
    EXPECT_EQ(r.PC, 0x0119);
    EXPECT_EQ(r.A, 0xFF);
    EXPECT_EQ(r.BC(), 0x0000);
    EXPECT_EQ(Byte(0x4000), 0x5A);
    EXPECT_EQ(Byte(0x7000), 0x5A);
    EXPECT_EQ(Byte(0x7001), 0x00);
    EXPECT_FALSE(M().Test(RunFlag::Running));
}

// A single step over an ignored port instruction is a step; over the first
// Z80 instruction under AUTO it runs that instruction on the Z80.
TEST_F(StopRulesTest, SingleStepsCarryOutTheStop) {
    TheStopRules() = StopRules{Ignore, true};
    Poke(0x0100, {0xDB, 0x20, 0x06, 0x02, 0x10, 0xFE, 0x76});   // IN A,(20h); LD B,2; DJNZ $; HALT
    CpuRegisters& r = M().cpuRegisters;
    r.PC = 0x0100;
    EXPECT_EQ(StepProgram(), ProgramStop::Stepped);
    EXPECT_EQ(r.PC, 0x0102);
    EXPECT_EQ(r.A, 0xFF);
    EXPECT_EQ(StepProgram(), ProgramStop::Stepped);
    EXPECT_EQ(StepProgram(), ProgramStop::Stepped);
    EXPECT_EQ(M().cpuMode, Z80);
    EXPECT_EQ(r.B, 1);
    EXPECT_EQ(r.PC, 0x0104);
    EXPECT_EQ(RunProgram(), ProgramStop::Stopped);
    EXPECT_EQ(r.PC, 0x0106);
    EXPECT_FALSE(M().Test(RunFlag::Running));
}

}  // namespace
}  // namespace orvell
