// Single instructions with known results: the flag rules of this machine
// (which differ from an Intel 8080 in AC after subtractions, ANA and DAA and
// in the bits PUSH PSW stores), control transfers and the wrap at 0xFFFF.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "tests/machine/cpu_fixture.h"

namespace orvell::test {
namespace {

using Settings = std::vector<std::pair<std::string, int>>;
using Bytes = std::vector<std::pair<uint16_t, uint8_t>>;

// One row of the table: a short piece of code, the state it starts from and the state it must
// leave. The members from poke on have defaults, so a row may stop early, but initialization goes
// by position: a row that sets origin must also give poke and expect, if need be as {}.
struct InstructionCase {
    // Also becomes part of the test's name through CaseName, so it must differ from the other
    // rows' names even after spaces and punctuation have turned into underscores.
    const char* name;
    std::vector<uint8_t> code;   // at 0x0100; an HLT follows it
    // Applied in order, so a later entry wins where two overlap, such as BC and then B. Registers
    // not listed start at zero. A PC entry would have no effect, because origin is assigned
    // afterwards.
    Settings before;             // registers set before the run (SP defaults to 0x8000)
    // A flag result has to be listed like any other register. CMP B lists only F, which thereby
    // also demands that A keeps 0x10.
    Settings after;              // expected changes; every other register must keep its value,
                                 // PC defaults to the HLT after the code
    Bytes poke = {};             // memory set before the run
    // Only the listed addresses are compared. A row that must show that nothing was written
    // therefore lists the untouched bytes: the CNZ that is not taken expects 00 at 0x7FFE and
    // 0x7FFF, the two bytes a push from SP 0x8000 would fill.
    Bytes expect = {};           // memory expected after the run
    // Both the load address and the starting PC. With 0xFFFF, a three-byte instruction lies at
    // 0xFFFF, 0x0000 and 0x0001 and its HLT at 0x0002, which is the PC that row expects.
    uint16_t origin = 0x0100;
};

// Serves both the start state and the expected state, so one spelling of the names holds for
// before and after. Values are cut to the register's width. An unknown name records a failure
// without ending the test, so a misspelt register can't pass unnoticed as a setting that does
// nothing.
void SetRegister(CpuRegisters& r, const std::string& name, int v) {
    if (name == "A") r.A = uint8_t(v);
    else if (name == "F") r.F = uint8_t(v);
    else if (name == "B") r.B = uint8_t(v);
    else if (name == "C") r.C = uint8_t(v);
    else if (name == "D") r.D = uint8_t(v);
    else if (name == "E") r.E = uint8_t(v);
    else if (name == "H") r.H = uint8_t(v);
    else if (name == "L") r.L = uint8_t(v);
    else if (name == "BC") r.SetBC(uint16_t(v));
    else if (name == "DE") r.SetDE(uint16_t(v));
    else if (name == "HL") r.SetHL(uint16_t(v));
    else if (name == "SP") r.SP = uint16_t(v);
    else if (name == "PC") r.PC = uint16_t(v);
    else if (name == "IFF") r.IFF = uint8_t(v);
    else ADD_FAILURE() << "unknown register " << name;
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid for whoever asks. To read an F value, add up S 80, Z 40, AC 10, P 04, bit 1 02 and CY 01.
// SUI 1 from 0 gives FF: negative, borrow from the low nibble, even parity, borrow out, hence
// 80+10+04+02+01 = 97. Here AC is set when a subtraction borrows from the low nibble: 10 minus 01
// sets it, 11 minus 01 does not.
const std::vector<InstructionCase>& Cases() {
    // Two groups need care. DAA tests the high nibble after correcting the low one: 9A becomes A0
    // and then 00 with CY, while 99 with AC becomes 9F and stops there, and FA wraps to 00 without
    // setting CY. PUSH PSW stores bit 1 of the flag byte from IFF bit 2, not from F, and POP PSW
    // copies the popped bit 1 into IFF bit 2. So F 12 is stored as 10 while IFF is 0, and popping
    // FF sets IFF to 04.
    static const std::vector<InstructionCase> cases = {
        // Arithmetic and logic.
        {"SUB A clears all but Z, P and bit 1", {0x97}, {{"A", 0x5A}, {"F", 0xFF}}, {{"A", 0x00}, {"F", 0x46}}},
        {"CMP B borrows from the low nibble", {0xB8}, {{"A", 0x10}, {"B", 0x01}}, {{"F", 0x16}}},
        {"SUI 1 from 0 sets S, AC, P, CY", {0xD6, 0x01}, {{"A", 0x00}}, {{"A", 0xFF}, {"F", 0x97}}},
        {"ADI 1 to 0F carries out of bit 3", {0xC6, 0x01}, {{"A", 0x0F}}, {{"A", 0x10}, {"F", 0x12}}},
        {"ADD M with carry out of bit 7", {0x86}, {{"A", 0x80}, {"HL", 0x9000}}, {{"A", 0x00}, {"F", 0x47}},
         {{0x9000, 0x80}}},
        {"ADC adds the carry", {0x88}, {{"A", 0xFF}, {"B", 0x00}, {"F", 0x01}}, {{"A", 0x00}, {"F", 0x57}}},
        {"ACI without carry in", {0xCE, 0x70}, {{"A", 0x10}, {"F", 0x00}}, {{"A", 0x80}, {"F", 0x82}}},
        {"SBB subtracts the carry", {0x98}, {{"A", 0x00}, {"B", 0x00}, {"F", 0x01}}, {{"A", 0xFF}, {"F", 0x97}}},
        {"SBB borrow from the low nibble through the carry", {0x98}, {{"A", 0x10}, {"B", 0x0F}, {"F", 0x01}},
         {{"A", 0x00}, {"F", 0x56}}},
        {"SBI without borrow", {0xDE, 0x01}, {{"A", 0x12}, {"F", 0x00}}, {{"A", 0x11}, {"F", 0x06}}},
        {"CPI below A's value leaves A", {0xFE, 0x06}, {{"A", 0x05}}, {{"F", 0x97}}},
        {"CMP M equal", {0xBE}, {{"A", 0x42}, {"HL", 0x9000}}, {{"F", 0x46}}, {{0x9000, 0x42}}},
        {"ANA gives AC 1 and CY 0", {0xA0}, {{"A", 0xF0}, {"B", 0x0F}, {"F", 0x01}}, {{"A", 0x00}, {"F", 0x56}}},
        {"ANI keeps the common bits", {0xE6, 0x01}, {{"A", 0xFF}}, {{"A", 0x01}, {"F", 0x12}}},
        {"ORA A clears AC and CY", {0xB7}, {{"A", 0x80}, {"F", 0xFF}}, {{"F", 0x82}}},
        {"ORI 0 of 0", {0xF6, 0x00}, {{"A", 0x00}, {"F", 0x11}}, {{"F", 0x46}}},
        {"XRA A", {0xAF}, {{"A", 0x37}, {"F", 0x91}}, {{"A", 0x00}, {"F", 0x46}}},
        {"XRI", {0xEE, 0x0F}, {{"A", 0xFF}}, {{"A", 0xF0}, {"F", 0x86}}},

        // Increments and decrements.
        {"DCR of 10 sets AC, keeps CY", {0x05}, {{"B", 0x10}, {"F", 0x01}}, {{"B", 0x0F}, {"F", 0x17}}},
        {"DCR of 11 clears AC", {0x05}, {{"B", 0x11}, {"F", 0x00}}, {{"B", 0x10}, {"F", 0x02}}},
        {"DCR M of 00", {0x35}, {{"HL", 0x9000}, {"F", 0x01}}, {{"F", 0x97}}, {}, {{0x9000, 0xFF}}},
        {"INR of FF", {0x0C}, {{"C", 0xFF}, {"F", 0x01}}, {{"C", 0x00}, {"F", 0x57}}},
        {"INR M of 0F", {0x34}, {{"HL", 0x9000}, {"F", 0x00}}, {{"F", 0x12}}, {{0x9000, 0x0F}}, {{0x9000, 0x10}}},
        {"INR A of 7F", {0x3C}, {{"A", 0x7F}, {"F", 0x28}}, {{"A", 0x80}, {"F", 0x92}}},
        {"INX and DCX change no flags", {0x03, 0x1B}, {{"BC", 0xFFFF}, {"DE", 0x0000}, {"F", 0xAB}},
         {{"BC", 0x0000}, {"DE", 0xFFFF}}},

        // DAA: always the correction after an addition.
        {"ADI 9 to 9 then DAA", {0xC6, 0x09, 0x27}, {{"A", 0x09}}, {{"A", 0x18}, {"F", 0x16}}},
        {"DAA of 9A", {0x27}, {{"A", 0x9A}, {"F", 0x02}}, {{"A", 0x00}, {"F", 0x57}}},
        {"DAA of 99 with AC", {0x27}, {{"A", 0x99}, {"F", 0x12}}, {{"A", 0x9F}, {"F", 0x96}}},
        {"DAA of FA corrects the low nibble only", {0x27}, {{"A", 0xFA}, {"F", 0x02}}, {{"A", 0x00}, {"F", 0x56}}},
        {"DAA of A0 corrects the high nibble", {0x27}, {{"A", 0xA0}, {"F", 0x00}}, {{"A", 0x00}, {"F", 0x47}}},
        {"DAA with CY", {0x27}, {{"A", 0x12}, {"F", 0x01}}, {{"A", 0x72}, {"F", 0x07}}},

        // Rotates, DAD and the carry instructions.
        {"RLC of 80 keeps S Z AC P, clears bits 5 and 3", {0x07}, {{"A", 0x80}, {"F", 0xFC}}, {{"A", 0x01}, {"F", 0xD7}}},
        {"RRC of 01", {0x0F}, {{"A", 0x01}, {"F", 0x00}}, {{"A", 0x80}, {"F", 0x03}}},
        {"RAL shifts the carry in", {0x17}, {{"A", 0x41}, {"F", 0x01}}, {{"A", 0x83}, {"F", 0x02}}},
        {"RAL of 80", {0x17}, {{"A", 0x80}, {"F", 0x00}}, {{"A", 0x00}, {"F", 0x03}}},
        {"RAR shifts the carry in", {0x1F}, {{"A", 0x00}, {"F", 0x01}}, {{"A", 0x80}, {"F", 0x02}}},
        {"RAR of 01", {0x1F}, {{"A", 0x01}, {"F", 0x00}}, {{"A", 0x00}, {"F", 0x03}}},
        {"DAD H of 8000 sets only CY", {0x29}, {{"HL", 0x8000}, {"F", 0xFE}}, {{"HL", 0x0000}, {"F", 0xFF}}},
        {"DAD B clears CY only", {0x09}, {{"HL", 0x1234}, {"BC", 0x1111}, {"F", 0xFF}}, {{"HL", 0x2345}, {"F", 0xFE}}},
        {"DAD SP", {0x39}, {{"HL", 0x0001}, {"SP", 0xFFFF}, {"F", 0x00}}, {{"HL", 0x0000}, {"F", 0x01}}},
        {"STC changes no other bit", {0x37}, {{"F", 0x28}}, {{"F", 0x29}}},
        {"CMC", {0x3F}, {{"F", 0xFF}}, {{"F", 0xFE}}},
        {"CMA changes no flag", {0x2F}, {{"A", 0x5A}, {"F", 0x28}}, {{"A", 0xA5}}},

        // PUSH PSW and POP PSW with the IFF byte.
        {"PUSH PSW stores bit 1 from IFF", {0xC6, 0x01, 0xF5}, {{"A", 0x0F}, {"IFF", 0x00}},
         {{"A", 0x10}, {"F", 0x12}, {"SP", 0x7FFE}}, {}, {{0x7FFE, 0x10}, {0x7FFF, 0x10}}},
        {"POP PSW FF, PUSH PSW, INR B, PUSH PSW", {0xF1, 0xF5, 0x04, 0xF5}, {{"IFF", 0x00}},
         {{"A", 0x42}, {"F", 0x03}, {"B", 0x01}, {"SP", 0x7FFE}, {"IFF", 0x04}}, {{0x8000, 0xFF}, {0x8001, 0x42}},
         {{0x8000, 0xFF}, {0x8001, 0x42}, {0x7FFE, 0x03}, {0x7FFF, 0x42}}},
        {"POP PSW of 00 clears IFF bit 2 only", {0xF1}, {{"IFF", 0x05}}, {{"A", 0x00}, {"F", 0x00}, {"SP", 0x8002}, {"IFF", 0x01}}},
        {"PUSH PSW keeps bits 5 and 3", {0xF5}, {{"A", 0x99}, {"F", 0x2A}, {"IFF", 0x00}}, {{"SP", 0x7FFE}}, {},
         {{0x7FFE, 0x28}, {0x7FFF, 0x99}}},
        {"EI and DI change nothing", {0xFB, 0xF3}, {{"IFF", 0x00}, {"F", 0x00}}, {}},

        // Data moves.
        {"MOV through memory", {0x7E, 0x47, 0x70, 0x4F}, {{"HL", 0x9000}, {"A", 0x00}},
         {{"A", 0x5C}, {"B", 0x5C}, {"C", 0x5C}}, {{0x9000, 0x5C}}, {{0x9000, 0x5C}}},
        {"XCHG", {0xEB}, {{"DE", 0x1234}, {"HL", 0xABCD}}, {{"DE", 0xABCD}, {"HL", 0x1234}}},
        {"XTHL", {0xE3}, {{"HL", 0x1234}}, {{"HL", 0xBEEF}}, {{0x8000, 0xEF}, {0x8001, 0xBE}},
         {{0x8000, 0x34}, {0x8001, 0x12}}},
        {"SPHL", {0xF9}, {{"HL", 0x4321}}, {{"SP", 0x4321}}},
        {"LDA and STA", {0x3A, 0x00, 0x90, 0x32, 0x01, 0x90}, {}, {{"A", 0x77}}, {{0x9000, 0x77}}, {{0x9001, 0x77}}},
        {"LDAX D and STAX B", {0x1A, 0x02}, {{"DE", 0x9000}, {"BC", 0x9100}}, {{"A", 0x66}}, {{0x9000, 0x66}},
         {{0x9100, 0x66}}},
        {"LHLD and SHLD", {0x2A, 0x00, 0x90, 0x22, 0x10, 0x90}, {}, {{"HL", 0x5678}}, {{0x9000, 0x78}, {0x9001, 0x56}},
         {{0x9010, 0x78}, {0x9011, 0x56}}},
        {"LXI of every pair", {0x01, 0x01, 0x02, 0x11, 0x03, 0x04, 0x21, 0x05, 0x06, 0x31, 0x07, 0x08}, {},
         {{"BC", 0x0201}, {"DE", 0x0403}, {"HL", 0x0605}, {"SP", 0x0807}}},
        {"MVI M", {0x36, 0xA5}, {{"HL", 0x9000}}, {}, {}, {{0x9000, 0xA5}}},

        // Control transfers. An HLT waits at every target.
        {"JNZ not taken advances by 3", {0xC2, 0x00, 0x90}, {{"F", 0x42}}, {}},
        {"JNZ taken", {0xC2, 0x00, 0x90}, {{"F", 0x02}}, {{"PC", 0x9000}}, {{0x9000, 0x76}}},
        {"JPE taken", {0xEA, 0x00, 0x90}, {{"F", 0x06}}, {{"PC", 0x9000}}, {{0x9000, 0x76}}},
        {"JM not taken", {0xFA, 0x00, 0x90}, {{"F", 0x02}}, {}},
        {"RNZ not taken advances by 1, SP unchanged", {0xC0}, {{"F", 0x42}}, {}},
        {"RZ taken", {0xC8}, {{"F", 0x42}}, {{"PC", 0x9000}, {"SP", 0x8002}}, {{0x8000, 0x00}, {0x8001, 0x90}, {0x9000, 0x76}}},
        {"CNZ not taken pushes nothing", {0xC4, 0x00, 0x90}, {{"F", 0x42}}, {}, {}, {{0x7FFE, 0x00}, {0x7FFF, 0x00}}},
        {"CC taken", {0xDC, 0x00, 0x90}, {{"F", 0x03}}, {{"PC", 0x9000}, {"SP", 0x7FFE}}, {{0x9000, 0x76}},
         {{0x7FFE, 0x03}, {0x7FFF, 0x01}}},
        {"RST 7 pushes the next address", {0xFF}, {}, {{"PC", 0x0038}, {"SP", 0x7FFE}}, {{0x0038, 0x76}},
         {{0x7FFE, 0x01}, {0x7FFF, 0x01}}},
        {"CALL with SP 0 stores at FFFE", {0xCD, 0x00, 0x90}, {{"SP", 0x0000}}, {{"PC", 0x9000}, {"SP", 0xFFFE}},
         {{0x9000, 0x76}}, {{0xFFFE, 0x03}, {0xFFFF, 0x01}}},
        {"CALL then RET", {0xCD, 0x00, 0x90}, {}, {{"A", 0x01}, {"F", 0x02}}, {{0x9000, 0x3C}, {0x9001, 0xC9}}},
        {"PCHL", {0xE9}, {{"HL", 0xFF06}}, {{"PC", 0xFF06}}, {{0xFF06, 0x76}}},

        // Multi-byte accesses past 0xFFFF take the next byte from 0x0000.
        {"operand after an opcode at FFFF", {0x21, 0x34, 0x12}, {}, {{"HL", 0x1234}, {"PC", 0x0002}},
         {{0x0002, 0x76}}, {}, 0xFFFF},
        {"16-bit operand starting at FFFF", {0x01, 0xCD, 0xAB}, {}, {{"BC", 0xABCD}, {"PC", 0x0001}}, {{0x0001, 0x76}},
         {}, 0xFFFE},
        {"POP with SP FFFF", {0xC1}, {{"SP", 0xFFFF}}, {{"BC", 0x1234}, {"SP", 0x0001}}, {{0xFFFF, 0x34}, {0x0000, 0x12}}},
        {"RET with SP FFFF", {0xC9}, {{"SP", 0xFFFF}}, {{"PC", 0x9000}, {"SP", 0x0001}},
         {{0xFFFF, 0x00}, {0x0000, 0x90}, {0x9000, 0x76}}},
        {"POP PSW with SP FFFF", {0xF1}, {{"SP", 0xFFFF}}, {{"F", 0xD7}, {"A", 0x5A}, {"SP", 0x0001}, {"IFF", 0x04}},
         {{0xFFFF, 0xD7}, {0x0000, 0x5A}}},
        {"PUSH with SP 0001", {0xD5}, {{"SP", 0x0001}, {"DE", 0xBEEF}}, {{"SP", 0xFFFF}}, {},
         {{0xFFFF, 0xEF}, {0x0000, 0xBE}}},
        {"PUSH PSW with SP 0001", {0xF5}, {{"SP", 0x0001}, {"A", 0x12}, {"F", 0x83}}, {{"SP", 0xFFFF}}, {},
         {{0xFFFF, 0x81}, {0x0000, 0x12}}},
        {"CALL with SP 0001", {0xCD, 0x00, 0x90}, {{"SP", 0x0001}}, {{"PC", 0x9000}, {"SP", 0xFFFF}}, {{0x9000, 0x76}},
         {{0xFFFF, 0x03}, {0x0000, 0x01}}},
        {"RST with SP 0001", {0xCF}, {{"SP", 0x0001}}, {{"PC", 0x0008}, {"SP", 0xFFFF}}, {{0x0008, 0x76}},
         {{0xFFFF, 0x01}, {0x0000, 0x01}}},
        {"LHLD FFFF", {0x2A, 0xFF, 0xFF}, {}, {{"HL", 0x2211}}, {{0xFFFF, 0x11}, {0x0000, 0x22}}},
        {"SHLD FFFF", {0x22, 0xFF, 0xFF}, {{"HL", 0x6655}}, {}, {}, {{0xFFFF, 0x55}, {0x0000, 0x66}}},
        {"XTHL with SP FFFF", {0xE3}, {{"SP", 0xFFFF}, {"HL", 0x1234}}, {{"HL", 0xBBAA}}, {{0xFFFF, 0xAA}, {0x0000, 0xBB}},
         {{0xFFFF, 0x34}, {0x0000, 0x12}}},
        {"INX SP and DAD wrap", {0x33, 0x23, 0x19}, {{"SP", 0xFFFF}, {"HL", 0xFFFF}, {"DE", 0x0002}, {"F", 0x00}},
         {{"SP", 0x0000}, {"HL", 0x0002}}},
    };
    return cases;
}

// Each row runs as a test of its own with a new fixture, so memory and registers are cleared and
// the watchdog is started again before every row.
class InstructionTest : public CpuTest, public ::testing::WithParamInterface<InstructionCase> {};

// Builds the start state in the machine, derives the expected registers from it, runs to an HLT
// and compares. For CALL then RET, the code fills 0x0100 to 0x0102 and the HLT goes to 0x0103. The
// poked INR A and RET at 0x9000 run and return there, so PC keeps its default, SP is back at
// 0x8000, and only A 01 and F 02 need listing.
TEST_P(InstructionTest, GivesTheExpectedState) {
    const InstructionCase& c = GetParam();
    CpuRegisters& r = Regs();
    // Must come before the loop, so that a row can replace it with its own SP, as the rows that
    // wrap at 0xFFFF do.
    r.SP = 0x8000;
    for (auto& [name, v] : c.before) SetRegister(r, name, v);
    r.PC = c.origin;
    // Being 16 bits wide, the address wraps from 0xFFFF to 0x0000, which the rows with an origin
    // near the top rely on.
    uint16_t at = c.origin;
    for (uint8_t b : c.code) M().memory[at++] = b;
    // The HLT ends the run right after the code. The address is not advanced here, because it is
    // needed below as the expected PC: the interpreter stops with PC on the HLT, not behind it.
    M().memory[at] = 0x76;
    // Comes after the code and its HLT, so a poked byte wins at a shared address. Rows that jump
    // away place the HLT for their target here.
    for (auto [address, v] : c.poke) M().memory[address] = v;

    // The copy has to be taken before the run, since r refers to the machine's own registers,
    // which RunCpu updates when it stops.
    CpuRegisters expected = r;
    // Only a default, so it must precede the loop: a taken jump replaces it with its target, such
    // as 0x9000.
    expected.PC = at;
    for (auto& [name, v] : c.after) SetRegister(expected, name, v);

    // Any other result ends the test here, as the state would not be that of a finished program. A
    // row that loops forever arrives here as a BreakStop from the watchdog.
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_TRUE(SameRegisters(r, expected)) << "got      " << Describe(r) << "\nexpected " << Describe(expected);
    for (auto [address, v] : c.expect)
        EXPECT_EQ(Peek(address), v) << "memory at " << std::hex << address;
    EXPECT_FALSE(M().Test(RunFlag::Running));
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique.
std::string CaseName(const ::testing::TestParamInfo<InstructionCase>& info) {
    std::string name;
    // Replaces character by character without merging, so "S, AC" becomes "S__AC". The cast is
    // needed because isalnum is undefined for negative char values.
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cpu, InstructionTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace orvell::test
