// Assembled Z80 programs run in Z80 mode to their HALT: IX and IY with
// displacements and halves, the block instructions, and the alternate set.
// The expected results are worked out here from the programs' data.
#include "tests/machine/cpu_fixture.h"
#include "tests/support/pty_session.h"

namespace orvell::test {
namespace {

class Z80ProgramTest : public CpuTest {
protected:
    // Loads the program at 0x0100 in Z80 mode, PC on it; RunToHalt runs it.
    void LoadProgram(const std::string& name) {
        M().cpuMode = CpuMode::Z80;
        Load(0x0100, AsmProgram(name));
        Regs().PC = 0x0100;
        Regs().SP = 0xF000;
    }
    void RunToHalt() {
        ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
        ASSERT_EQ(Peek(Regs().PC), 0x76) << "did not end at its HALT: " << Describe(Regs());
    }
};

TEST_F(Z80ProgramTest, IndexRegistersWalkATableAndUseTheirHalves) {
    LoadProgram("Z80_INDEX");
    uint8_t fields[8][3];
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 3; ++j) fields[k][j] = Peek(uint16_t(0x0200 + 4 * k + j));
    RunToHalt();
    for (int k = 0; k < 8; ++k) {
        const uint8_t expected = uint8_t(fields[k][0] + fields[k][1] - fields[k][2]);
        EXPECT_EQ(Peek(uint16_t(0x0203 + 4 * k)), expected) << "record " << k;
        EXPECT_EQ(Peek(uint16_t(0x0280 + k)), expected) << "result " << k;
    }
    EXPECT_EQ(PeekWord(0x0288), 0x0220) << "IX after eight records";
    EXPECT_EQ(PeekWord(0x028A), 0x3412) << "IY from the swapped halves of IX";
    EXPECT_EQ(Peek(0x028C), 0xFE);
    EXPECT_EQ(Peek(0x028D), 0x08);
    EXPECT_EQ(Peek(0x028F), 0x01) << "BIT 7 of 80h is set";
}

TEST_F(Z80ProgramTest, BlockInstructionsMoveAndSearch) {
    LoadProgram("Z80_BLOCK");
    RunToHalt();
    for (int k = 0; k < 16; ++k) EXPECT_EQ(Peek(uint16_t(0x0200 + k)), 0x5A) << k;
    EXPECT_EQ(Peek(0x0210), 0xEE) << "LDIR stopped at its count";
    EXPECT_EQ(PeekWord(0x0280), 0x020F);
    EXPECT_EQ(PeekWord(0x0282), 0x0210);
    EXPECT_EQ(PeekWord(0x0284), 0x0000);

    const char text[] = "ABCABCDEFGZ";
    for (int k = 0; k < 11; ++k) EXPECT_EQ(Peek(uint16_t(0x0211 + k)), uint8_t(text[k])) << k;
    EXPECT_EQ(PeekWord(0x0286), 0x0210) << "LDDR: HL below the source";
    EXPECT_EQ(PeekWord(0x0288), 0x0213) << "LDDR: DE below the destination";

    EXPECT_EQ(Peek(0x021C), 'A');
    EXPECT_EQ(Peek(0x021D), 'B');
    EXPECT_EQ(Peek(0x028A) & Flag::P, Flag::P) << "LDI with one byte left";
    EXPECT_EQ(Peek(0x028C) & Flag::P, 0) << "LDI with none left";

    EXPECT_EQ(PeekWord(0x028E), 0x021C) << "CPIR: HL after the Z";
    EXPECT_EQ(PeekWord(0x0290), 9) << "CPIR: 20 - 11 compares";
    EXPECT_EQ(Peek(0x0292) & (Flag::Z | Flag::P), Flag::Z | Flag::P);
    EXPECT_EQ(PeekWord(0x0294), 0x0210) << "CPDR ran out below the text";
    EXPECT_EQ(PeekWord(0x0296), 0);
    EXPECT_EQ(Peek(0x0298) & (Flag::Z | Flag::P), 0);
}

TEST_F(Z80ProgramTest, AlternateSetParksValues) {
    LoadProgram("Z80_ALTERNATE");
    RunToHalt();
    EXPECT_EQ(PeekWord(0x0200), 0x7000);
    EXPECT_EQ(PeekWord(0x0202), 0x1111);
    EXPECT_EQ(PeekWord(0x0204), 0x2222);
    EXPECT_EQ(PeekWord(0x0206), 0x5556) << "ADC with the carry parked by EX AF,AF'";
    EXPECT_EQ(Peek(0x0208), 0x44);
    EXPECT_EQ(PeekWord(0x0209), 0xA000);
    EXPECT_EQ(Peek(0x020B), 0x55);
    // The registers at the stop: main BC back, the alternate set holds 1111.
    EXPECT_EQ(Regs().BC(), 0xA000);
    EXPECT_EQ(Regs().BC2, 0x1111);
}

}  // namespace
}  // namespace orvell::test
