// The decoder against both interpreters. For every instruction form (all
// 256 opcodes; in Z80 mode also every CB, ED, DD, FD, DD CB and FD CB form)
// the decoder's length is how far StepCpu moves PC when nothing jumps, and
// its flow (jump, call, return, conditional) is where StepCpu goes, with the
// condition holding and not holding: F all clear and all set flips every
// condition, B of 00 and 01 flips DJNZ.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/disasm.h"
#include "debugger_fixture.h"

namespace orvell {
namespace {

using test::DebuggerTest;

constexpr uint16_t Code = 0x1000;
constexpr uint16_t Stack = 0x8000;
constexpr uint16_t ReturnAddress = 0x4321;   // the word at SP
// The bytes after a form: an address 3005 for nn, a displacement or an
// immediate of 05, the trap number 05 of ED ED n.
constexpr uint8_t Operands[] = {0x05, 0x30, 0x06, 0x07, 0x08};

constexpr auto MachineBytes = [](uint16_t address) -> uint8_t { return TheMachine().memory[address]; };

struct Variant {
    uint8_t f;
    uint16_t bc;
};
// B = 00: DJNZ jumps, BC = 0001: a block instruction ends. B = 01: DJNZ
// falls through.
constexpr Variant Variants[] = {{0x00, 0x0001}, {0xFF, 0x0101}};

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        s += b;
    }
    return s;
}

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Whether the condition named in the listing holds for F (8080 and Z80 keep
// S, Z, P/V and C in the same bits). False with ok clear for a name that is
// no condition.
bool ConditionHolds(const std::string& name, uint8_t f, bool& ok) {
    ok = true;
    if (name == "NZ") return !(f & 0x40);
    if (name == "Z") return f & 0x40;
    if (name == "NC") return !(f & 0x01);
    if (name == "C") return f & 0x01;
    if (name == "PO") return !(f & 0x04);
    if (name == "PE") return f & 0x04;
    if (name == "P") return !(f & 0x80);
    if (name == "M") return f & 0x80;
    ok = false;
    return false;
}

class DecoderAgainstCpu : public DebuggerTest {
protected:
    // Counts of the forms the interpreter ran and of those it stopped on.
    int executed = 0;
    int stopped = 0;

    void Place(const std::vector<uint8_t>& form) {
        std::memset(Memory(), 0, MemorySize);
        uint16_t a = Code;
        for (uint8_t b : form) Memory()[a++] = b;
        for (uint8_t b : Operands) Memory()[a++] = b;
        Put(Stack, {uint8_t(ReturnAddress), uint8_t(ReturnAddress >> 8)});
    }

    void Check(CpuMode mode, const std::vector<uint8_t>& form) {
        const std::string what = Hex(form);
        Place(form);
        std::string line;
        const uint16_t length = FormatInstruction(MachineBytes, mode, Code, line);
        const FlowResult flow = AnalyseFlow(MachineBytes, mode, Code);
        const bool decoded = line.substr(20) != "???";
        if (mode == CpuMode::Z80) {
            EXPECT_TRUE(decoded) << what;
        }
        EXPECT_EQ(flow.next, uint16_t(Code + length)) << line;

        const std::string mnemonic = Trim(line.substr(20, 8));
        const std::string operands = line.size() > 28 ? line.substr(28) : "";
        bool named = false;
        ConditionHolds(operands.substr(0, operands.find(',')), 0, named);
        const bool transfer = mnemonic == "JP" || mnemonic == "JR" || mnemonic == "CALL" || mnemonic == "RET" ||
                              mnemonic == "RETI" || mnemonic == "RETN" || mnemonic == "RST" || mnemonic == "DJNZ";
        const bool conditional = mnemonic == "DJNZ" || (transfer && mnemonic != "RST" && named);
        EXPECT_EQ((flow.flags & FlowFlags::Branches) != 0, transfer) << line;
        EXPECT_EQ((flow.flags & FlowFlags::Conditional) != 0, conditional) << line;
        EXPECT_EQ((flow.flags & FlowFlags::Call) != 0, mnemonic == "CALL" || mnemonic == "RST") << line;

        bool taken[2] = {false, false};
        bool ran = false;
        for (const Variant& v : Variants) {
            Place(form);
            Machine& m = TheMachine();
            m.cpuMode = mode;
            CpuRegisters& r = m.cpuRegisters;
            r = CpuRegisters{};
            r.F = v.f;
            r.SetBC(v.bc);
            r.SetDE(0x2000);
            r.SetHL(0x5000);
            r.IX = 0x6000;
            r.IY = 0x7000;
            r.SP = Stack;
            r.PC = Code;
            const CpuRegisters before = r;
            if (StepCpu(m) == CpuStop::Stopped) {
                ++stopped;
                EXPECT_EQ(r.PC, Code) << line;
                break;
            }
            ++executed;
            ran = true;
            EXPECT_TRUE(decoded) << what;
            uint16_t expected = flow.next;
            if (transfer) {
                bool holds = true;
                if (mnemonic == "DJNZ") {
                    holds = uint8_t(before.B - 1) != 0;
                } else if (conditional) {
                    bool ok = false;
                    holds = ConditionHolds(operands.substr(0, operands.find(',')), before.F, ok);
                }
                taken[holds] = true;
                if (holds) {
                    expected = BranchTarget(flow, MachineBytes, before.HL(), before.SP, before.IX, before.IY);
                    // A call leaves the decoder's next instruction on the stack.
                    if (flow.flags & FlowFlags::Call) {
                        EXPECT_EQ(r.SP, uint16_t(Stack - 2)) << line;
                        EXPECT_EQ(Memory()[r.SP] | Memory()[uint16_t(r.SP + 1)] << 8, flow.next) << line;
                    }
                }
            } else if (r.PC != expected && (mnemonic == "LDIR" || mnemonic == "LDDR" || mnemonic == "CPIR" ||
                                            mnemonic == "CPDR")) {
                // Repeating: PC stays on the instruction, unless BC ran out.
                EXPECT_NE(r.BC(), 0) << line;
                expected = Code;
            }
            EXPECT_EQ(r.PC, expected) << line << " (F=" << int(v.f) << " BC=" << v.bc << ")";
        }
        if (conditional && ran) {
            EXPECT_TRUE(taken[0] && taken[1]) << line;
        }
    }

    void SetUp() override {
        DebuggerTest::SetUp();
        // ED ED n runs as a host call that does nothing.
        for (int n = 0; n < trap::TableSize; ++n) TheMachine().SetTrapHandler(uint8_t(n), [](Machine&, CpuRegisters&) {});
    }
};

TEST_F(DecoderAgainstCpu, EveryOpcodeOfThe8080) {
    for (int op = 0; op < 256; ++op) Check(CpuMode::I8080, {uint8_t(op)});
    Check(CpuMode::I8080, {0xED, 0xED});   // a host call
    // All but the stop opcodes: HLT, IN, OUT and the twelve Z80-only bytes
    // (ED ED n runs).
    EXPECT_EQ(executed, 2 * (256 - 3 - 12 + 1));
}

TEST_F(DecoderAgainstCpu, EveryFormOfTheZ80) {
    ASSERT_TRUE(TheMachine().memoryMirrored);
    const std::vector<std::vector<uint8_t>> prefixes = {{}, {0xCB}, {0xED}, {0xDD}, {0xFD}, {0xDD, 0xCB, 0x05},
                                                        {0xFD, 0xCB, 0x05}};
    for (const auto& prefix : prefixes) {
        for (int op = 0; op < 256; ++op) {
            std::vector<uint8_t> form = prefix;
            form.push_back(uint8_t(op));
            Check(CpuMode::Z80, form);
        }
    }
    // All but the stops: HALT, IN A,(n) and OUT (n),A, also after DD and FD
    // (9), and on the ED page the 24 port instructions.
    EXPECT_EQ(stopped, 9 + 24);
    EXPECT_EQ(executed, 2 * (7 * 256 - 9 - 24));
}

}  // namespace
}  // namespace orvell
