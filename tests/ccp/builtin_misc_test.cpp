// SAVE, RUN, CLS, ECHO, SET and SHELL without COMSPEC.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bdos/bdos.h"
#include "bdos/resume.h"
#include "ccp/builtin_commands.h"
#include "ccp/commands.h"
#include "ccp/loop.h"
#include "console/messages.h"
#include "ccp_test.h"
#include "machine/cpu.h"
#include "tests/support/file_size_limit.h"

namespace orvell {
namespace {

using test::DriveTest;
using test::OutputCapture;
using test::ScriptedTerminal;
using namespace std::string_literals;

const std::string Syntax = "SYS1003: Die Syntax des Befehls ist nicht korrekt.\r\n";

class BuiltinTest : public DriveTest {
protected:
    void TearDown() override {
        for (const char* name : {"ORVELL_CMDS_ONE", "ORVELL_CMDS_TWO"}) unsetenv(name);
        DriveTest::TearDown();
    }
    std::string Run(const std::string& line) {
        ScriptedTerminal terminal("");
        OutputCapture capture;
        ExecuteCommand(line.c_str());
        return capture.Text();
    }
    std::string Content(char drive, const std::string& name) const { return test::ReadFileBytes(OnDrive(drive, name)); }
};

TEST_F(BuiltinTest, SaveWritesPagesFrom0100) {
    Machine& m = TheMachine();
    for (uint32_t a = 0; a < MemorySize; ++a) m.memory[a] = static_cast<uint8_t>(a ^ (a >> 8));
    const std::string memory(reinterpret_cast<const char*>(m.memory), MemorySize);

    EXPECT_EQ(Run("save 2 x.com"), "");
    EXPECT_EQ(Content('A', "x.com"), memory.substr(0x100, 512));
    EXPECT_EQ(Run("save 255 b:all"), "");
    EXPECT_EQ(Content('B', "all"), memory.substr(0x100));
    // A count of 0 replaces the file with an empty one.
    EXPECT_EQ(Run("save 0 x.com"), "");
    EXPECT_EQ(Content('A', "x.com"), "");
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);

    for (const char* line : {"save 256 x", "save 2x y", "save 99999999999 y", "save x.com", "save -1 y"}) {
        EXPECT_EQ(Run(line), BadNumberText) << line;
    }
    EXPECT_EQ(Run("save 1 a b"), Syntax);
    WriteFile('A', "RO.COM", "old");
    ASSERT_EQ(chmod(OnDrive('A', "RO.COM").c_str(), 0444), 0);
    EXPECT_NE(Run("save 1 ro.com").find("SYS0005"), std::string::npos);
    EXPECT_EQ(Content('A', "RO.COM"), "old");
}

// A save that the size limit cuts short reports the write error and leaves
// no truncated file; one that fits is unharmed by the limit.
TEST_F(BuiltinTest, SaveCutShortByTheSizeLimitLeavesNoFile) {
    struct Case {
        // Bytes: inside a page, at a page's start, inside the first page (the
        // captured output is a file too: the limit leaves room for the message).
        rlim_t limit;
    } cases[] = {{1000}, {1024}, {100}};
    std::string diskFull;   // the message of a write that fills the disk, as COPY shows it
    {
        ScriptedTerminal terminal("");
        OutputCapture capture;
        ShowSystemMessage(host::err::DiskFull);
        diskFull = capture.Text();
    }
    ASSERT_EQ(diskFull.rfind("SYS0112", 0), 0u) << diskFull;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        WriteFile('A', "OLD.COM", "an older file");
        std::string cut, fits;
        {
            test::FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.Set());
            cut = Run("save 8 old.com");
            fits = c.limit >= 512 ? Run("save 2 fits.com") : "";
        }
        EXPECT_EQ(cut, diskFull);
        struct stat st;
        EXPECT_NE(stat(OnDrive('A', "OLD.COM").c_str(), &st), 0) << "no truncated file is left";
        EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);
        if (c.limit >= 512) {
            EXPECT_EQ(fits, "");
            EXPECT_EQ(Content('A', "fits.com").size(), 512u);
        }
    }
}

TEST_F(BuiltinTest, RunRefusesBadArguments) {
    WriteFile('A', "X.BIN", "\x76");
    TheMachine().cpuRegisters.PC = 0x1234;
    for (const char* line : {"run x.bin 10000", "run x.bin 100 1G3", "run x.bin 8000x", "run x.bin -1"}) {
        EXPECT_EQ(Run(line), BadNumberText) << line;
    }
    EXPECT_EQ(Run("run x.bin 100 103 0"), Syntax);
    EXPECT_NE(Run("run none.bin").find("SYS0110"), std::string::npos);
    // No extension is added to the name.
    WriteFile('A', "PROG.COM", "\x76");
    EXPECT_NE(Run("run prog").find("SYS0110"), std::string::npos);
    EXPECT_NE(Run("run nosuch\\x.bin").find("SYS0003"), std::string::npos);
    EXPECT_EQ(TheMachine().cpuRegisters.PC, 0x1234);
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);
}

// RUN loads the file alone: no resident image, zero page, Fcbs, tail or DMA
// address. The programs here store what they see and end with the warm-boot
// trap, which leaves through the resume transfer.
TEST_F(BuiltinTest, RunLoadsOnlyTheFileAndStartsWithSpFFFF) {
    InstallBdos();
    // HLT everywhere else: a wrong start stops instead of running on.
    constexpr uint8_t Unset = 0x76;
    Machine& m = TheMachine();
    BdosState& bdos = TheBdos();
    std::memset(m.memory, Unset, MemorySize);
    bdos.dmaAddress = 0x1234;
    m.cpuRegisters.SetBC(0x1357);
    // At 8000h: MVI A,'L' / STA 9000h / warm boot. At 8008h: LXI H,0 / DAD SP /
    // SHLD 9002h / MOV A,B / STA 9004h / MOV A,C / STA 9005h / MVI A,'S' /
    // STA 9000h / warm boot.
    const std::string program =
        "\x3E\x4C\x32\x00\x90\xED\xED\x03"
        "\x21\x00\x00\x39\x22\x02\x90\x78\x32\x04\x90\x79\x32\x05\x90\x3E\x53\x32\x00\x90\xED\xED\x03"s;
    WriteFile('A', "X.BIN", program);
    ScriptedTerminal terminal("");
    {
        OutputCapture capture;
        EXPECT_THROW(ExecuteCommand("run x.bin 8000 8008"), ResumeTransfer);
        EXPECT_EQ(capture.Text(), "");
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.memory + 0x8000), program.size()), program);
    EXPECT_EQ(m.memory[0x8000 + program.size()], Unset);
    EXPECT_EQ(m.memory[0x9000], 'S');                    // started at the start address
    EXPECT_EQ(m.memory[0x9002] | m.memory[0x9003] << 8, 0xFFFF);   // SP at entry
    EXPECT_EQ(m.memory[0x9004] << 8 | m.memory[0x9005], 0x1357);   // BC kept
    for (uint32_t a : {0x0000u, 0x0005u, 0x005Cu, 0x0080u, 0x00FFu, 0x0100u, 0xFE00u, 0xFF00u, 0xFF03u}) {
        EXPECT_EQ(m.memory[a], Unset) << std::hex << a;   // nothing else prepared
    }
    EXPECT_EQ(bdos.dmaAddress, 0x1234);
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);

    // The load address alone is also the start; a file reaches at most 0xFFFE.
    std::memset(m.memory, Unset, MemorySize);
    WriteFile('A', "TOP.BIN", std::string("\xED\xED\x03", 3) + std::string(29, '\x11'));
    EXPECT_THROW(ExecuteCommand("run top.bin fff0"), ResumeTransfer);
    EXPECT_EQ(m.memory[0xFFF0], 0xED);
    EXPECT_EQ(m.memory[0xFFFE], 0x11);
    EXPECT_EQ(m.memory[0xFFFF], Unset);
    EXPECT_EQ(m.memory[0x0000], Unset);   // no wrap to the bottom
    // Without addresses: loaded and started at 0x0100.
    WriteFile('A', "LOW.BIN", "\x3E\x4C\x32\x00\x90\xED\xED\x03"s);
    EXPECT_THROW(ExecuteCommand("run low.bin"), ResumeTransfer);
    EXPECT_EQ(m.memory[0x0100], 0x3E);
    EXPECT_EQ(m.memory[0x9000], 'L');
    EXPECT_FALSE(m.Test(RunFlag::Running));
}

TEST_F(BuiltinTest, ClearScreenAndEcho) {
    EXPECT_EQ(Run("cls"), "\x1b[H\x1b[J");
    EXPECT_EQ(Run("cls x"), Syntax);

    CommandState& state = TheCommandProcessor();
    EXPECT_EQ(Run("echo"), "Status für ECHO ist ON\r\n");
    EXPECT_EQ(Run("echo off"), "");
    EXPECT_TRUE(state.Echo(EchoFlag::EchoOff));
    EXPECT_EQ(Run("ECHO"), "Status für ECHO ist OFF\r\n");
    // Text is written under ECHO OFF as well, as typed.
    EXPECT_EQ(Run("echo hallo  Welt, ONE "), "hallo  Welt, ONE \r\n");
    EXPECT_EQ(Run("echo On extra words"), "");
    EXPECT_FALSE(state.Echo(EchoFlag::EchoOff));
    EXPECT_EQ(Run("echo Off extra"), "");
    EXPECT_TRUE(state.Echo(EchoFlag::EchoOff));
    EXPECT_EQ(Run("echo ONE"), "ONE\r\n");
    EXPECT_TRUE(state.Echo(EchoFlag::EchoOff));
}

TEST_F(BuiltinTest, SetListsChangesAndRemoves) {
    EXPECT_EQ(Run("set ORVELL_CMDS_ONE=first value"), "");
    EXPECT_STREQ(std::getenv("ORVELL_CMDS_ONE"), "first value");
    EXPECT_EQ(Run("set orvell_cmds_two=2"), "");
    EXPECT_STREQ(std::getenv("ORVELL_CMDS_TWO"), "2");
    // The listing is the environment in its order, a changed variable last.
    EXPECT_EQ(Run("set ORVELL_CMDS_ONE=again"), "");
    std::string listing = Run("set");
    const std::string tail = "ORVELL_CMDS_TWO=2\r\nORVELL_CMDS_ONE=again\r\n";
    ASSERT_GE(listing.size(), tail.size());
    EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail);
    EXPECT_NE(listing.find("ORVELL_DRIVE_A="), std::string::npos);

    EXPECT_EQ(Run("set orvell_cmds_one="), "");
    EXPECT_EQ(std::getenv("ORVELL_CMDS_ONE"), nullptr);
    EXPECT_NE(Run("set orvell_cmds_one=").find("SYS0203"), std::string::npos);
    EXPECT_EQ(Run("set a"), Syntax);
    EXPECT_EQ(Run("set =x"), Syntax);
    EXPECT_NE(Run("set ORVELL_CMDS_ONE=" + std::string(120, 'v')).find("SYS0384"), std::string::npos);
    EXPECT_EQ(std::getenv("ORVELL_CMDS_ONE"), nullptr);
}

TEST_F(BuiltinTest, ShellNeedsComspec) {
    const char* saved = std::getenv("COMSPEC");
    std::string keep = saved ? saved : "";
    unsetenv("COMSPEC");
    EXPECT_NE(Run("shell").find("SYS1034"), std::string::npos);
    EXPECT_NE(Run("shell echo hi").find("SYS1034"), std::string::npos);
    if (saved) setenv("COMSPEC", keep.c_str(), 1);
}

}  // namespace
}  // namespace orvell
