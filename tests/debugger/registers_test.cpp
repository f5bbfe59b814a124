// The register display and the R command's flag and name forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/registers.h"
#include "debugger_fixture.h"
#include "host/terminal.h"

namespace orvell {
namespace {

using test::DebuggerTest;

class RecordingTerminal : public host::Terminal {
public:
    std::vector<std::string> writes;
    int ReadByte(int) override { return -3; }
    void Write(const void* data, size_t length) override {
        // The length is passed on because the data need not end in a zero byte; the string copy
        // outlives the caller's buffer.
        writes.emplace_back(static_cast<const char*>(data), length);
    }
};

class RegisterDisplay : public DebuggerTest {};

TEST_F(RegisterDisplay, LineAfterAProgramStartShowsTheExampleText) {
    Registers().F = Flag::Z | Flag::P | Flag::One;   // bit 1 is not shown
    Registers().PC = 0x0100;
    Registers().SP = 0xFDFE;
    EXPECT_EQ(FormatRegisterLine(), "F=S0Z1A0P1C0 A=00 BC=0000 DE=0000 HL=0000 PC=0100 SP=FDFE IFF=0\r\n");
}

// Each register gets its own digits, so two fields that change places, or a pair printed low byte
// first, show up in the comparison.
TEST_F(RegisterDisplay, EveryFieldIsShownInItsPlace) {
    CpuRegisters& r = Registers();
    r.F = 0xFF;
    r.A = 0xAB;
    r.SetBC(0x1234);
    r.SetDE(0x5678);
    r.SetHL(0x9ABC);
    r.PC = 0xDEF0;
    r.SP = 0x0FED;
    r.IFF = 0x01;
    EXPECT_EQ(FormatRegisterLine(), "F=S1Z1A1P1C1 A=AB BC=1234 DE=5678 HL=9ABC PC=DEF0 SP=0FED IFF=1\r\n");
    r.F = Flag::S | Flag::AC | Flag::CY;
    r.IFF = 0x04;   // only bit 0 is shown
    EXPECT_EQ(FormatRegisterLine(), "F=S1Z0A1P0C1 A=AB BC=1234 DE=5678 HL=9ABC PC=DEF0 SP=0FED IFF=0\r\n");
}

TEST_F(RegisterDisplay, ShowRegistersWritesTheLineAndTheListingLineOfPc) {
    Registers().PC = 0x0100;
    Registers().SP = 0xFDFE;
    Put(0x0100, {0xC3, 0x00, 0x02});
    // The entry goes into the second user slot directly, without the BP command. The listing
    // numbers user breakpoints from the first user slot, hence "Br 1", and the Active flag shows
    // as "(e)".
    Breakpoints().table[FirstUserBreakpoint + 1] = {0x0100, 0, BreakpointFlag::Active};
    RecordingTerminal terminal;
    host::SetTerminal(&terminal);
    ShowRegisters();
    // The terminal is a local object, so it must be unregistered before the test returns, or the
    // host would keep a dangling pointer.
    host::SetTerminal(nullptr);
    std::string all;
    // Joining the pieces keeps the test independent of how many Write calls the display is split
    // into.
    for (const std::string& w : terminal.writes) all += w;
    EXPECT_EQ(all,
              "F=S0Z0A0P0C0 A=00 BC=0000 DE=0000 HL=0000 PC=0100 SP=FDFE IFF=0\r\n"
              "0100 C3 00 02       JP      0200        ;Br 1 (e)\r\n");
}

class SetRegisterForms : public DebuggerTest {};

struct SetCase {
    const char* argument;
    DebuggerResult result;
    void (*change)(CpuRegisters&);   // what Done changes; null: nothing
};

TEST_F(SetRegisterForms, FlagAndNameFormsWithTheirErrors) {
    using R = DebuggerResult;
    // An unknown name, a missing value or a missing separator gives SyntaxError. A value with a
    // bad digit, trailing text or too many bits gives BadNumber: "A5" is a syntax error, "A=5X" a
    // bad number.
    const std::vector<SetCase> cases = {
        // Flag form.
        {"F", R::SyntaxError, nullptr},
        {"F=", R::SyntaxError, nullptr},
        {"f = \t", R::SyntaxError, nullptr},
        {"F S1", R::Done, [](CpuRegisters& r) { r.F = 0xC3; }},
        {"FS1Z0", R::Done, [](CpuRegisters& r) { r.F = 0x83; }},
        {"F=S 1 Z 0", R::Done, [](CpuRegisters& r) { r.F = 0x83; }},
        {"f s1 a1 p1", R::Done, [](CpuRegisters& r) { r.F = 0xD7; }},
        {"F Z0 C0", R::Done, [](CpuRegisters& r) { r.F = 0x02; }},   // bit 1 stays
        {"FC0C1Z0Z1", R::Done, [](CpuRegisters& r) { r.F = 0x43; }},  // the last one wins
        {"F S1 Q0", R::SyntaxError, nullptr},
        {"F S2", R::SyntaxError, nullptr},
        {"F S", R::SyntaxError, nullptr},
        {"F S1 Z", R::SyntaxError, nullptr},
        // Name form.
        {"A=FF", R::Done, [](CpuRegisters& r) { r.A = 0xFF; }},
        {"a ff", R::Done, [](CpuRegisters& r) { r.A = 0xFF; }},
        {"A\t=\t5  ", R::Done, [](CpuRegisters& r) { r.A = 0x05; }},
        {"A==7", R::Done, [](CpuRegisters& r) { r.A = 0x07; }},
        {"B=7", R::Done, [](CpuRegisters& r) { r.B = 0x07; }},
        {"C 8", R::Done, [](CpuRegisters& r) { r.C = 0x08; }},
        {"d=9", R::Done, [](CpuRegisters& r) { r.D = 0x09; }},
        {"E=a", R::Done, [](CpuRegisters& r) { r.E = 0x0A; }},
        {"H=b", R::Done, [](CpuRegisters& r) { r.H = 0x0B; }},
        {"L=0C", R::Done, [](CpuRegisters& r) { r.L = 0x0C; }},
        {"BC=1234", R::Done, [](CpuRegisters& r) { r.SetBC(0x1234); }},
        {"de 4000", R::Done, [](CpuRegisters& r) { r.SetDE(0x4000); }},
        {"HL=1", R::Done, [](CpuRegisters& r) { r.SetHL(0x0001); }},
        {"PC 100", R::Done, [](CpuRegisters& r) { r.PC = 0x0100; }},
        {"SP=FFFF", R::Done, [](CpuRegisters& r) { r.SP = 0xFFFF; }},
        {"A=100", R::BadNumber, nullptr},
        {"BC=12345", R::BadNumber, nullptr},
        {"HL=FFFFFFFFFF", R::BadNumber, nullptr},
        {"A=5X", R::BadNumber, nullptr},
        {"A=5 6", R::BadNumber, nullptr},
        {"A=Q", R::BadNumber, nullptr},
        {"A=", R::SyntaxError, nullptr},
        {"A", R::SyntaxError, nullptr},
        {"AF=1234", R::SyntaxError, nullptr},
        {"IX=0", R::SyntaxError, nullptr},
        {"A5", R::SyntaxError, nullptr},
        {"Q=1", R::SyntaxError, nullptr},
        {"", R::SyntaxError, nullptr},
    };
    // The values differ from register to register, so a write to the wrong one is noticed. From
    // F=43, S1 sets bit 7 and gives C3; adding Z0 clears bit 6 and gives 83.
    CpuRegisters start;
    start.A = 0x11;
    start.F = 0x43;   // Z, bit 1, C
    start.SetBC(0x2233);
    start.SetDE(0x4455);
    start.SetHL(0x6677);
    start.SP = 0x8899;
    start.PC = 0xAABB;
    for (const SetCase& c : cases) {
        // Every case starts afresh; otherwise a flag set by one case would change the F expected
        // by the next.
        Registers() = start;
        CpuRegisters expected = start;
        // With no change function the start state itself is expected. "F S1 Z" therefore must not
        // set S, although S1 was well formed before the error.
        if (c.change) c.change(expected);
        EXPECT_EQ(SetRegister(c.argument), c.result) << c.argument;
        const CpuRegisters& r = Registers();
        EXPECT_TRUE(r.A == expected.A && r.F == expected.F && r.BC() == expected.BC() &&
                    r.DE() == expected.DE() && r.HL() == expected.HL() && r.SP == expected.SP &&
                    r.PC == expected.PC && r.IFF == expected.IFF)
            << c.argument;
    }
}

}  // namespace
}  // namespace orvell
