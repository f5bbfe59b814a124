// The call log of a running program (TRACE) and the stops before BDOS
// functions, on the resident image and a real program.
#include <stdlib.h>

#include <string>

#include "bdos/call_watch.h"
#include "tests/bdos/bdos_harness.h"

namespace orvell::test {
namespace {

class CallWatchTest : public BdosTest {
protected:
    void TearDown() override {
        unsetenv(TraceVariable);
        BdosTest::TearDown();
    }
    // Loads the program as the loader does and begins watching it.
    void Load(const std::string& name, const std::string& arguments = "") {
        LoadProgram(AsmProgram(name), arguments);
        BeginCallWatch((name + ".COM").c_str());
    }
    TempDrives drives;
};

TEST_F(CallWatchTest, TheLogHasALinePerCallAndRunAndIsAppended) {
    WriteHostFile(drives.A("DATA.TXT"), std::string(200, 'd'));
    const std::string log = drives.root.Join("calls.log");
    setenv(TraceVariable, log.c_str(), 1);
    Load("TRACE_CALLS", "DATA.TXT");
    ASSERT_EQ(Run(), RunOutcome::Ended);
    EXPECT_EQ(terminal.output, "Hellook");
    const std::string text = ReadHostFile(log);
    // The results of function 9 are whatever the dispatcher leaves: only the
    // start of that line is fixed.
    const std::string lines[] = {
        "# TRACE_CALLS.COM\n",
        "     1 0108 F9 PRINT       0131 \"Hello\" -> A=",
        "     2 0117 F2 CONOUT      x2 \"ok\"\n",
        "     4 0124 F15 OPEN       005C DATA.TXT EX=00 CR=00 R=000000 -> A=00 ",
        "     5 012C F20 READ       005C DATA.TXT EX=00 CR=00 R=000000 DMA=0080 -> A=00 ",
        "     6 0131 F0 RESET\n",
    };
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\nin\n" << text;
        at = found + line.size();
    }
    EXPECT_NE(text.find(" CR=01", text.find("F20 READ")), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');

    // The next program appends to the same file, numbering from 1 again.
    Load("TRACE_CALLS", "DATA.TXT");
    ASSERT_EQ(Run(), RunOutcome::Ended);
    const std::string twice = ReadHostFile(log);
    EXPECT_EQ(twice.substr(0, text.size()), text);
    EXPECT_EQ(twice.substr(text.size()), text);
}

TEST_F(CallWatchTest, ABadPathIsReportedOnceAndTheProgramRunsWithoutALog) {
    WriteHostFile(drives.A("DATA.TXT"), "x");
    for (const std::string& path : {drives.root.Join("no/such/dir/calls.log"), drives.root.Path()}) {
        SCOPED_TRACE(path);
        terminal.output.clear();
        setenv(TraceVariable, path.c_str(), 1);
        Load("TRACE_CALLS", "DATA.TXT");
        ASSERT_EQ(Run(), RunOutcome::Ended);
        // The host's message naming the path, then the program's own output.
        EXPECT_EQ(terminal.output.substr(0, 3), "SYS") << terminal.output;
        EXPECT_NE(terminal.output.find("(" + path + ")"), std::string::npos) << terminal.output;
        EXPECT_EQ(terminal.output.substr(terminal.output.size() - 7), "Hellook");
        EXPECT_EQ(terminal.output.find("SYS", 3), std::string::npos) << terminal.output;
    }
    EXPECT_FALSE(HostFileExists(drives.root.Join("no")));
}

TEST_F(CallWatchTest, WithoutAnythingWatchedThePlainHandlersServe) {
    const TrapHandler plain = M().trapTable[trap::Bdos];
    Load("TRACE_CALLS", "DATA.TXT");
    EXPECT_EQ(M().trapTable[trap::Bdos], plain);
    SetFunctionStop(15, true);
    EXPECT_NE(M().trapTable[trap::Bdos], plain);
    SetFunctionStop(15, false);
    EXPECT_EQ(M().trapTable[trap::Bdos], plain);
}

TEST_F(CallWatchTest, AFunctionStopComesBeforeTheCallAndGoingOnCarriesItOut) {
    WriteHostFile(drives.A("DATA.TXT"), std::string(200, 'd'));
    Load("TRACE_CALLS", "DATA.TXT");
    SetFunctionStop(15, true);
    SetFunctionStop(0, true);
    ASSERT_EQ(Run(), RunOutcome::CallStop);
    // On the BDOS entry's trap, with the registers of the call: the file is
    // not open yet.
    const CpuRegisters& r = M().cpuRegisters;
    EXPECT_EQ(r.PC, 0xFE00);
    EXPECT_EQ(r.C, 15);
    EXPECT_EQ(r.DE(), 0x005C);
    EXPECT_EQ(Byte(r.SP) | Byte(uint16_t(r.SP + 1)) << 8, 0x0124);
    EXPECT_EQ(B().openFileList, nullptr);
    char text[200];
    DescribeCallStop(text, sizeof text);
    EXPECT_STREQ(text, "Aufruf aus 0124: F15 OPEN       005C DATA.TXT EX=00 CR=00 R=000000");
    EXPECT_EQ(terminal.output, "Hellook");

    // Going on from the trap opens the file; the read runs; the stop before
    // function 0 follows.
    ASSERT_EQ(Run(), RunOutcome::CallStop);
    EXPECT_EQ(M().cpuRegisters.C, 0);
    EXPECT_NE(B().openFileList, nullptr);
    EXPECT_EQ(Byte(0x0080), 'd');
    // Going on from elsewhere does not pass the stop: the next call of the
    // function stops again.
    M().cpuRegisters.PC = 0x012A;   // LD C,0; CALL 5
    ASSERT_EQ(Run(), RunOutcome::CallStop);
    EXPECT_EQ(M().cpuRegisters.PC, 0xFE00);
    ASSERT_EQ(Run(), RunOutcome::Ended);
}

TEST_F(CallWatchTest, TheStopOnUnservedFunctionsFindsCallsThatOnlyReturn) {
    for (int n : {28, 37, 38, 41, 107, 255}) EXPECT_TRUE(IsUnservedFunction(uint8_t(n))) << n;
    for (int n : {0, 1, 2, 9, 10, 11, 12, 15, 20, 26, 32, 36, 40, 108}) EXPECT_FALSE(IsUnservedFunction(uint8_t(n))) << n;

    // The program calls function 28 (write protect disk) and then 12.
    LoadProgram(std::string("\x0E\x1C\xCD\x05\x00\x0E\x0C\xCD\x05\x00\xC3\x00\x00", 13));
    BeginCallWatch("IOBYTE.COM");
    SetUnservedFunctionStop(true);
    ASSERT_EQ(Run(), RunOutcome::CallStop);
    EXPECT_EQ(M().cpuRegisters.C, 28);
    EXPECT_EQ(Byte(M().cpuRegisters.SP), 0x05);
    ASSERT_EQ(Run(), RunOutcome::Ended);
}

TEST_F(CallWatchTest, AZ80KeepsItsWholeRegisterSetAtAFunctionStop) {
    if (!M().memoryMirrored) GTEST_SKIP() << "the Z80 needs the mirrored memory";
    // LD IX,1234h; EXX with BC' = 5678h; LD C,12; CALL 5; JP 0.
    LoadProgram(std::string("\xDD\x21\x34\x12\x01\x78\x56\xD9\x0E\x0C\xCD\x05\x00\xC3\x00\x00", 16));
    M().cpuMode = CpuMode::Z80;
    BeginCallWatch("Z80.COM");
    SetFunctionStop(12, true);
    ASSERT_EQ(Run(), RunOutcome::CallStop);
    const CpuRegisters& r = M().cpuRegisters;
    EXPECT_EQ(r.PC, 0xFE00);
    EXPECT_EQ(r.C, 12);
    EXPECT_EQ(r.IX, 0x1234);
    EXPECT_EQ(r.BC2, 0x5678);
    ASSERT_EQ(Run(), RunOutcome::Ended);
}

}  // namespace
}  // namespace orvell::test
