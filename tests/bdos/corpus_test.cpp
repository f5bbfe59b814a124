// Real CP/M programs on the real BDOS and BIOS through the resident image:
// the CPU exercisers, and the CP/M 2.2 tools that lean on the file functions.
#include <gmock/gmock.h>

#include "tests/bdos/bdos_harness.h"

namespace orvell::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class Exercisers : public BdosTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Exercisers, OutputIsByteForByteTheExpectedOne) {
    ORVELL_REQUIRE_CORPUS();
    std::string name = GetParam();
    LoadProgram(ReadFileBytes(CorpusPath("exercisers/" + name + ".COM")));
    ASSERT_EQ(Run(), RunOutcome::Ended) << "pc " << std::hex << M().cpuRegisters.PC;
    EXPECT_EQ(terminal.output, ReadFileBytes(CorpusPath("exercisers/expected/" + name + ".out")));
    EXPECT_EQ(B().openFileList, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Exercisers, ::testing::Values("TST8080", "8080PRE", "CPUTEST"));

// The CP/M tools run from drive A:, which holds copies of them and their
// input files.
class CpmTools : public BdosTest {
protected:
    void SetUp() override {
        BdosTest::SetUp();
        ORVELL_REQUIRE_CORPUS();
    }
    void Install(const std::string& relative, const std::string& as) {
        WriteHostFile(drives.A(as), ReadFileBytes(CorpusPath(relative)));
    }
    // Runs A:PROGRAM.COM with the command tail; returns its output.
    std::string RunTool(const std::string& program, const std::string& arguments) {
        terminal.output.clear();
        LoadProgram(ReadHostFile(drives.A(program + ".COM")), arguments);
        RunOutcome outcome = Run();
        EXPECT_EQ(outcome, RunOutcome::Ended) << program << " " << arguments << ": " << Describe(outcome)
                                              << " at pc " << std::hex << M().cpuRegisters.PC;
        EXPECT_EQ(B().openFileList, nullptr);
        return terminal.output;
    }
    TempDrives drives;
};

TEST_F(CpmTools, AsmThenLoadMakeAWorkingDump) {
    Install("cpm22/ASM.COM", "ASM.COM");
    Install("cpm22/LOAD.COM", "LOAD.COM");
    Install("cpm22/DUMP.ASM", "DUMP.ASM");
    Install("cpm22/DUMP.COM", "REFDUMP.COM");

    std::string asmOutput = RunTool("ASM", "DUMP");
    EXPECT_THAT(asmOutput, HasSubstr("END OF ASSEMBLY"));
    ASSERT_TRUE(HostFileExists(drives.A("DUMP.HEX")));
    ASSERT_TRUE(HostFileExists(drives.A("DUMP.PRN")));
    EXPECT_THAT(ReadHostFile(drives.A("DUMP.PRN")), HasSubstr("FILE DUMP PROGRAM"));

    std::string loadOutput = RunTool("LOAD", "DUMP");
    EXPECT_THAT(loadOutput, HasSubstr("FIRST ADDRESS 0100"));
    ASSERT_TRUE(HostFileExists(drives.A("DUMP.COM")));
    std::string built = ReadHostFile(drives.A("DUMP.COM"));
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built.size() % 128, 0u);

    // The new DUMP dumps a file as the distributed one does.
    std::string sample;
    for (int i = 0; i < 300; ++i) sample += char(i * 7);
    WriteHostFile(drives.A("SAMPLE.BIN"), sample);
    std::string dumped = RunTool("DUMP", "SAMPLE.BIN");
    EXPECT_EQ(dumped, RunTool("REFDUMP", "SAMPLE.BIN"));
    EXPECT_THAT(dumped, HasSubstr("0000 00 07 0E 15 1C 23 2A 31"));
    EXPECT_THAT(dumped, HasSubstr("0120 "));   // the third record, 0x1A-filled
}

TEST_F(CpmTools, PipCopiesAFile) {
    Install("cpm22/PIP.COM", "PIP.COM");
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the source\r\n";
    text += '\x1A';
    WriteHostFile(drives.A("SOURCE.TXT"), text);
    RunTool("PIP", "COPY.TXT=SOURCE.TXT");
    ASSERT_TRUE(HostFileExists(drives.A("COPY.TXT")));
    std::string copy = ReadHostFile(drives.A("COPY.TXT"));
    // A text copy ends at the first 0x1A and is padded to whole records.
    EXPECT_EQ(copy.substr(0, text.size()), text);
    EXPECT_EQ(copy.size() % 128, 0u);
    EXPECT_FALSE(HostFileExists(drives.A("COPY.$$$")));

    // And onto drive B:, binary, keeping the name.
    WriteHostFile(drives.A("DATA.BIN"), std::string(1000, '\x1A') + "tail");
    RunTool("PIP", "B:=A:DATA.BIN[O]");
    std::string binary = ReadHostFile(drives.B("DATA.BIN"));
    EXPECT_EQ(binary.substr(0, 1004), std::string(1000, '\x1A') + "tail");
}

// [V] writes a buffer, reads it back with random reads and then rewrites
// the last record sequentially: the random reads must leave the sequential
// position at the record they read.
TEST_F(CpmTools, PipVerifiedCopyKeepsTheBytes) {
    Install("cpm22/PIP.COM", "PIP.COM");
    const std::string shortText = "Hello world\r\n\x1A";
    std::string longText;
    for (int i = 0; i < 2000; ++i) longText += "line " + std::to_string(i) + " of a long text\r\n";
    longText += '\x1A';
    WriteHostFile(drives.A("SHORT.TXT"), shortText);
    WriteHostFile(drives.A("LONG.TXT"), longText);
    for (const std::string& name : {std::string("SHORT.TXT"), std::string("LONG.TXT")}) {
        std::string output = RunTool("PIP", "B:=" + name + "[V]");
        EXPECT_THAT(output, Not(HasSubstr("VERIFY"))) << name;
        std::string source = ReadHostFile(drives.A(name)), copy = ReadHostFile(drives.B(name));
        EXPECT_EQ(copy.size(), (source.size() + 127) / 128 * 128) << name;
        EXPECT_EQ(copy.substr(0, source.size()), source) << name;
    }
}

TEST_F(CpmTools, StatShowsFilesAndTheDisk) {
    Install("cpm22/STAT.COM", "STAT.COM");
    WriteHostFile(drives.A("TWENTY.DAT"), std::string(20000, 'x'));
    std::string files = RunTool("STAT", "*.*");
    EXPECT_THAT(files, HasSubstr("TWENTY.DAT"));
    EXPECT_THAT(files, HasSubstr("157"));   // records of TWENTY.DAT
    EXPECT_THAT(files, HasSubstr("STAT.COM"));
    std::string disk = RunTool("STAT", "");
    EXPECT_THAT(disk, HasSubstr("A: R/W, Space:"));
}

TEST_F(CpmTools, MacAssemblesDumpToTheSameHex) {
    Install("programs/MAC.COM", "MAC.COM");
    Install("cpm22/ASM.COM", "ASM.COM");
    Install("cpm22/DUMP.ASM", "DUMP.ASM");
    RunTool("ASM", "DUMP");
    std::string fromAsm = ReadHostFile(drives.A("DUMP.HEX"));
    ASSERT_FALSE(fromAsm.empty());
    std::string macOutput = RunTool("MAC", "DUMP");
    EXPECT_THAT(macOutput, HasSubstr("END OF ASSEMBLY"));
    std::string fromMac = ReadHostFile(drives.A("DUMP.HEX"));
    // Both end the data at the same record; MAC may close with another
    // end record.
    EXPECT_EQ(fromMac.substr(0, fromMac.find(":0000")), fromAsm.substr(0, fromAsm.find(":0000")));
}

TEST_F(CpmTools, EdEditsAFileAndKeepsTheBackup) {
    // ED writes NOTE.$$$, deletes an old NOTE.BAK, renames NOTE.TXT to
    // NOTE.BAK and NOTE.$$$ to NOTE.TXT.
    Install("cpm22/ED.COM", "ED.COM");
    const std::string original = "first line\r\nsecond line\r\n\x1A";
    WriteHostFile(drives.A("NOTE.TXT"), original);
    WriteHostFile(drives.A("NOTE.BAK"), "an old backup");
    terminal.Type("#A\rB\rK\rE\r");   // append all, to the start, kill a line, end
    RunTool("ED", "NOTE.TXT");
    EXPECT_EQ(ListHostDirectory(drives.A()), (std::vector<std::string>{"ED.COM", "NOTE.BAK", "NOTE.TXT"}));
    EXPECT_EQ(ReadHostFile(drives.A("NOTE.BAK")), original);
    std::string edited = ReadHostFile(drives.A("NOTE.TXT"));
    EXPECT_EQ(edited.substr(0, edited.find('\x1A')), "second line\r\n");
    EXPECT_EQ(edited.size() % 128, 0u);
}

TEST_F(CpmTools, EdKeepsItsFileBesideAnotherSpelling) {
    // NOTE.TXT is renamed to NOTE.BAK, then NOTE.$$$ onto NOTE.TXT while
    // note.txt, another file, stays as it is.
    Install("cpm22/ED.COM", "ED.COM");
    const std::string original = "first line\r\nsecond line\r\n\x1A";
    WriteHostFile(drives.A("NOTE.TXT"), original);
    WriteHostFile(drives.A("note.txt"), "another file");
    terminal.Type("#A\rB\rK\rE\r");
    RunTool("ED", "NOTE.TXT");
    EXPECT_EQ(ListHostDirectory(drives.A()),
              (std::vector<std::string>{"ED.COM", "NOTE.BAK", "NOTE.TXT", "note.txt"}));
    EXPECT_EQ(ReadHostFile(drives.A("NOTE.BAK")), original);
    const std::string edited = ReadHostFile(drives.A("NOTE.TXT"));
    EXPECT_EQ(edited.substr(0, edited.find('\x1A')), "second line\r\n");
    EXPECT_EQ(ReadHostFile(drives.A("note.txt")), "another file");
}

}  // namespace
}  // namespace orvell::test
