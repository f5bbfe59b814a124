// The trap gateway and the BIOS console services called on a live register
// set: what a pending break and a held scan code make of console status and
// input, the registers each service leaves, and the gateway's own state.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "machine/cpu.h"
#include "tests/bdos/bdos_harness.h"

namespace orvell::test {
namespace {

// Calls single traps without running a program. Each result is compared with a fresh Sentinel
// whose PC is set to 0x0200, the address Trap uses.
class BiosServices : public BdosTest {
protected:
    // Runs ED ED n at 0x0200 through the gateway on a sentinel register set.
    CpuRegisters Trap(uint8_t n, uint8_t c = 0x42) {
        Poke(0x0200, {0xED, 0xED, n});
        CpuRegisters live = Sentinel(c, 0x1234);
        live.PC = 0x0200;
        M().Set(RunFlag::Running);
        // PC is on the trap instruction, and the tests expect it there afterwards too: the gateway
        // does not step over the three bytes.
        TrapGateway(M(), live);
        M().Clear(RunFlag::Running);
        return live;
    }
    // Leaves A out, because that is where a service returns its result; the tests check it
    // separately.
    static bool SameExceptA(CpuRegisters x, const CpuRegisters& y) {
        x.A = y.A;
        return x.F == y.F && x.BC() == y.BC() && x.DE() == y.DE() && x.HL() == y.HL() && x.SP == y.SP &&
               x.PC == y.PC;
    }
};

TEST_F(BiosServices, APendingBreakIsAKeyForStatusAndCtrlCForInput) {
    terminal.Type("k");
    M().Set(RunFlag::BreakPending);
    CpuRegisters before = Sentinel(0x42, 0x1234);
    before.PC = 0x0200;
    for (int i = 0; i < 2; ++i) {
        CpuRegisters after = Trap(trap::ConsoleStatus);
        EXPECT_EQ(after.A, 0xFF);
        EXPECT_TRUE(SameExceptA(after, before)) << "F and the rest unchanged";
        // The queued 'k' could also explain the 0xFF, so the flag itself is checked.
        EXPECT_TRUE(M().Test(RunFlag::BreakPending)) << "status leaves the break pending";
    }
    CpuRegisters after = Trap(trap::ConsoleInput);
    EXPECT_EQ(after.A, 0x03);
    EXPECT_TRUE(SameExceptA(after, before));
    EXPECT_FALSE(M().Test(RunFlag::BreakPending));
    // The one entry left also shows that the two status calls fetched nothing from the terminal.
    EXPECT_EQ(terminal.input.size(), 1u) << "the keyboard was not read";
    EXPECT_EQ(Trap(trap::ConsoleInput).A, 'k');
    EXPECT_EQ(Trap(trap::ConsoleStatus).A, 0x00);
    EXPECT_EQ(terminal.output, "") << "console input does not echo";
}

TEST_F(BiosServices, AHeldScanCodeCountsAsWaiting) {
    // The script is empty, so 0xFF and 0x48 can come only from the held code; a wait on the
    // terminal would throw ScriptExhausted.
    TheConsole().keyInfo.scanCode = 0x48;
    TheConsole().keyLookahead = 1;
    EXPECT_EQ(Trap(trap::ConsoleStatus).A, 0xFF);
    EXPECT_EQ(Trap(trap::ConsoleStatus).A, 0xFF) << "status takes nothing";
    EXPECT_EQ(Trap(trap::ConsoleInput).A, 0x48);
    EXPECT_EQ(TheConsole().keyLookahead, 0);
    EXPECT_EQ(Trap(trap::ConsoleStatus).A, 0x00);
}

TEST_F(BiosServices, DevicesAndExtensionCallsLeaveTheRegisters) {
    struct Case { uint8_t n, c; };
    const Case cases[] = {
        {trap::ListOutput, 0x41}, {trap::PunchOutput, 0x41}, {trap::ReaderInput, 0x00},
        {trap::Extension, 1}, {trap::Extension, 2}, {trap::Extension, 0xFF},
    };
    for (const Case& k : cases) {
        CpuRegisters before = Sentinel(k.c, 0x1234);
        before.PC = 0x0200;
        CpuRegisters after = Trap(k.n, k.c);
        EXPECT_TRUE(SameExceptA(after, before)) << int(k.n) << " C " << int(k.c);
        // A must survive here too: even ReaderInput leaves the sentinel 0x5A.
        EXPECT_EQ(after.A, before.A) << int(k.n) << " C " << int(k.c);
    }
    EXPECT_EQ(terminal.output, "");
}

TEST_F(BiosServices, GatewayMarksTheTrapAndABadNumberOnlyWritesItsMessage) {
    // Static variables need no capture, so the lambda stays convertible to a plain function
    // pointer.
    static uint16_t seenTrapPc;
    static bool seenInTrap;
    M().SetTrapHandler(trap::Bdos, [](Machine& m, CpuRegisters&) {
        seenTrapPc = m.trapPc;
        seenInTrap = m.Test(RunFlag::InTrap);
    });
    seenTrapPc = 0;
    seenInTrap = false;
    Trap(trap::Bdos);
    // Puts the BDOS handler back in place of the probe before anything is checked.
    InstallBdos();
    EXPECT_EQ(seenTrapPc, 0x0200);
    EXPECT_TRUE(seenInTrap);
    EXPECT_FALSE(M().Test(RunFlag::InTrap));

    // Numbers above 9: the message and CR LF on standard output, nothing else.
    M().trapPc = 0x4444;
    // Text still buffered would otherwise be flushed into the capture file.
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    int saved = dup(1);
    dup2(fileno(capture), 1);
    // Results are gathered in a flag, since a failing EXPECT inside the loop would print into the
    // captured output.
    bool same = true;
    for (uint8_t n : {10, 11, 0x7F, 0xFF}) {
        CpuRegisters before = Sentinel(0x42, 0x1234);
        before.PC = 0x0200;
        // Trap sets and clears Running itself, so the flags must come back equal. The 0x4444 in
        // trapPc differs from the trap's address 0x0200, so a gateway that stored PC for a bad
        // number would be noticed.
        uint8_t flags = M().runFlags.load();
        CpuRegisters after = Trap(n);
        same = same && after.BC() == before.BC() && after.DE() == before.DE() && after.HL() == before.HL() &&
               after.SP == before.SP && after.PC == before.PC && M().runFlags.load() == flags &&
               M().trapPc == 0x4444;
    }
    // stdout is not flushed before the switch back, so the messages must have reached descriptor 1
    // by now to be counted.
    dup2(saved, 1);
    close(saved);
    // Descriptor 1 shared its file position with capture, which therefore stands behind the
    // messages.
    std::rewind(capture);
    char text[400] = {};
    size_t length = std::fread(text, 1, sizeof text - 1, capture);
    std::fclose(capture);
    EXPECT_TRUE(same) << "a bad trap changed registers, RunFlags or TrapPc";
    std::string line = "falscher Software-Interrrupt \"int xx\"\r\n";
    // One line for each of the four numbers, compared byte for byte: 4 times 39 is 156 bytes, well
    // inside the buffer.
    EXPECT_EQ(std::string(text, length), line + line + line + line);
    EXPECT_EQ(terminal.output, "");
}

}  // namespace
}  // namespace orvell::test
