// Test harness for the BDOS: a scripted terminal, temporary drives, and a
// program loader that prepares memory the way the command processor does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bdos/bdos.h"
#include "host/terminal.h"
#include "machine/cpu.h"
#include "tests/support/host_files.h"
#include "tests/support/pty_session.h"

namespace orvell::test {

// A terminal that plays a script of input bytes and keeps all output.
// Interrupt in the script raises SIGINT and reports the wait as interrupted,
// as a Ctrl-C typed while the program waits. NoKey makes one poll find no
// key. An empty script reports no key to a poll; a wait on an empty script
// throws ScriptExhausted (the real terminal would end the process).
struct ScriptExhausted {};
class ScriptTerminal : public host::Terminal {
public:
    static constexpr int Interrupt = -2;
    static constexpr int NoKey = -1;   // one poll finds no key; waits skip it
    int ReadByte(int timeoutMs) override;
    void Write(const void* data, size_t length) override;

    void Type(const std::string& bytes);
    void TypeInterrupt() { input.push_back(Interrupt); }
    void NoKeyForOnePoll() { input.push_back(NoKey); }

    std::deque<int> input;
    std::string output;
    // Called after each write with the bytes written (inside the trap that
    // wrote them).
    std::function<void(const std::string&)> onWrite;
    int waits = 0;   // reads that waited without limit
};

// Drives A: and B: mapped to the fresh directories a and b below one
// temporary directory (so that a test sees anything written beside them).
class TempDrives {
public:
    TempDrives();
    ~TempDrives();
    std::string A(const std::string& name = "") const { return root.Join("a") + (name.empty() ? "" : "/" + name); }
    std::string B(const std::string& name = "") const { return root.Join("b") + (name.empty() ? "" : "/" + name); }
    TempDir root;
};

// Host file helpers for the tests.
void WriteHostFile(const std::string& path, const std::string& content);
std::string ReadHostFile(const std::string& path);
bool HostFileExists(const std::string& path);

// The outcome of running a loaded program.
enum class RunOutcome { Ended, Stopped, DebugBreak, CallStop };
const char* Describe(RunOutcome outcome);

// A clean machine and BDOS per test, the BDOS wired to the trap gateway, the
// scripted terminal in place of the real one.
class BdosTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static Machine& M() { return TheMachine(); }
    static BdosState& B() { return TheBdos(); }

    // Loads program bytes at 0x0100 and prepares the zero page, the default
    // Fcbs and the command tail from arguments, SP and PC, as the loader does.
    static void LoadProgram(const std::string& bytes, const std::string& arguments = "");
    // Runs the machine until the program ends (ResumeTransfer) or stops.
    static RunOutcome Run();
    // Loads ORVELL_ASM_DIR/NAME.COM, runs it, and returns the outcome.
    RunOutcome RunAsm(const std::string& name, const std::string& arguments = "");

    // Calls BDOS function c with DE on a register set whose other registers
    // hold recognisable values; returns the registers afterwards.
    static CpuRegisters Call(uint8_t c, uint16_t de = 0);
    static CpuRegisters Sentinel(uint8_t c, uint16_t de);

    // Memory helpers.
    static void Poke(uint16_t address, const std::string& bytes);
    static void Poke(uint16_t address, std::initializer_list<uint8_t> bytes);
    static std::string Peek(uint16_t address, size_t length);
    static uint8_t Byte(uint16_t address) { return TheMachine().memory[address]; }

    // Writes an Fcb at address for "NAME.TYP" (upper-cased, drive 0 unless
    // given as "B:NAME.TYP"), all other bytes 0.
    static void MakeFcb(uint16_t address, const std::string& name);

    ScriptTerminal terminal;
};

// Fills the 36-byte Fcb at address from a command word, as the command
// processor's FillFcb does: "X:" drive prefix, name and type upper-cased,
// "*" filling with "?", blanks as padding, bytes 12 to 35 zero.
void FillTestFcb(uint16_t address, const std::string& word);

}  // namespace orvell::test
