// 8080 test programs that call the BDOS and BIOS through the resident image
// and check their results themselves ("FAIL id=value" lines); the tests
// here check the output and what the programs left on the host.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "bdos/fcb.h"
#include "bdos/functions.h"
#include "host/drives.h"
#include "host/files.h"
#include "machine/image.h"
#include "tests/bdos/bdos_harness.h"

namespace orvell::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Fixture for programs that judge themselves: a test loads one, runs it to its end, then checks
// the terminal text and the machine state it leaves.
class BdosPrograms : public BdosTest {
protected:
    // A missing "FAIL" alone would also hold for a program that died before its first check, so
    // the closing "END" line is required too. Only for runs that end normally.
    void ExpectClean() {
        EXPECT_THAT(terminal.output, Not(HasSubstr("FAIL"))) << Printable(terminal.output);
        EXPECT_THAT(terminal.output, EndsWith("END\r\n")) << Printable(terminal.output);
        EXPECT_EQ(B().openFileList, nullptr) << "EndProgram leaves no file open";
        EXPECT_FALSE(M().Test(RunFlag::Running));
        EXPECT_FALSE(M().Test(RunFlag::InTrap));
    }
    static std::string Printable(const std::string& s) {
        std::string out;
        // The loop variable is unsigned so that 0xE1 stays 225 and prints as <E1>. As a negative
        // char it would be widened to FFFFFFE1.
        for (unsigned char c : s) {
            if (c >= 0x20 && c < 0x7F) {
                out += char(c);
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "<%02X>", c);
                out += buf;
            }
        }
        return out;
    }
};

TEST_F(BdosPrograms, ConsoleFunctions) {
    // The script is consumed in the order the program polls, and the notes name the function that
    // takes each entry. Adding or moving a console call in the program means changing this list to
    // match.
    terminal.NoKeyForOnePoll();   // 6 with E = 0xFF
    terminal.NoKeyForOnePoll();   // 11
    terminal.Type("k");           // 11, 11, 1
    terminal.Type("x");           // 6
    terminal.NoKeyForOnePoll();   // 6
    terminal.Type("abc\r");       // 10, mx 5
    terminal.Type("abc\r");       // 10, mx 3
    terminal.Type("\r");          // 10, mx 0
    terminal.Type("\r");          // 1
    LoadProgram(AsmProgram("BDOS_CONSOLE"));
    M().consoleMask = 0x7F;
    ASSERT_EQ(Run(), RunOutcome::Ended);
    ExpectClean();
    // 2: 0xC1 as 0x41; 9: "ab", 0xE1 -> 'a', 0xA4 -> '$', "d"; 9 on "$": nothing;
    // 6: 0xFE -> '~'; 1 echoes "k".
    EXPECT_THAT(terminal.output, StartsWith("Aaba$d[]~k")) << Printable(terminal.output);
    EXPECT_THAT(terminal.output, EndsWith("<\r>END\r\n")) << Printable(terminal.output);
    // A key left over would mean that some function read fewer keys than the script gave it.
    EXPECT_TRUE(terminal.input.empty());
    // Function 10 keeps the last line as its recall template.
    EXPECT_STREQ(B().lineBuffer, "");
}

TEST_F(BdosPrograms, BiosEntriesAndTraps) {
    terminal.NoKeyForOnePoll();
    terminal.Type("q");
    terminal.Type("\x1b[A");   // cursor up: an extended key
    LoadProgram(AsmProgram("BDOS_BIOS"));
    M().consoleMask = 0x7F;

    // The bad-trap message goes to standard output through QUENTA.
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    // Descriptor 1 itself is redirected, and the copy is the only way back to the real standard
    // output. Nothing between the two dup2 calls may leave the test, so the outcome is stored and
    // asserted only afterwards.
    int saved = dup(1);
    dup2(fileno(capture), 1);
    RunOutcome outcome = Run();
    dup2(saved, 1);
    close(saved);
    // Descriptor 1 shared its file offset with the capture file, so the position now stands behind
    // the message.
    std::rewind(capture);
    char text[200] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, capture);
    std::fclose(capture);

    ASSERT_EQ(outcome, RunOutcome::Stopped);
    EXPECT_EQ(M().cpuRegisters.PC, 0xFF50) << "SELDSK stops at its HLT";
    EXPECT_EQ(std::string(text, n), "falscher Software-Interrrupt \"int xx\"\r\n");
    EXPECT_THAT(terminal.output, StartsWith("A"));   // CONOUT 0xC1 masked
    // ExpectClean does not fit here, since this run finishes at a HLT after its END line.
    EXPECT_THAT(terminal.output, Not(HasSubstr("FAIL"))) << Printable(terminal.output);
    EXPECT_THAT(terminal.output, EndsWith("END\r\n"));
    // An extended key reads as the prefix 0xE0 and then its scan code, 0x48 for cursor up.
    EXPECT_EQ(Byte(0x0040), 0xE0);
    EXPECT_EQ(Byte(0x0041), 0x48);
    EXPECT_FALSE(M().Test(RunFlag::InTrap));
    EXPECT_EQ(M().trapPc, 0xFE00) << "the last trap was the BDOS call of function 9";
}

TEST_F(BdosPrograms, DiskFunctions) {
    TempDrives drives;
    WriteHostFile(drives.A("DMA.DAT"), std::string(128, 'D') + std::string(128, 'E'));
    // Fixes the starting drive, which gives the CurrentDrive check after the run a known value.
    ASSERT_EQ(host::SelectDrive(0), host::err::None);
    ASSERT_EQ(RunAsm("BDOS_DISK"), RunOutcome::Ended);
    ExpectClean();
    EXPECT_EQ(host::CurrentDrive(), 0);

    // The block from the host's figures for A:.
    host::FsInfo info{};
    ASSERT_EQ(host::QueryFsInfo(0, info), host::err::None);
    // The expected values are computed from the same host figures, so the test does not depend on
    // the size of the disk it runs on.
    DiskParameters p = ComputeDiskParameters(info);
    const uint8_t* dpb = M().memory + DiskParameterBlockAddress;
    EXPECT_EQ(dpb[2], p.bsh);
    EXPECT_EQ(dpb[3], p.blm);
    EXPECT_EQ(dpb[4], p.exm);
    // Words in the block are stored low byte first: bytes 0x34, 0x12 give 0x1234.
    EXPECT_EQ(dpb[5] | dpb[6] << 8, p.dsm);
    EXPECT_EQ(dpb[7] | dpb[8] << 8, p.drm);
    EXPECT_EQ(dpb[9], p.al0);
    EXPECT_EQ(dpb[11] | dpb[12] << 8, p.cks);
    // The vector: a run of used blocks, then free ones.
    const uint8_t* vector = M().memory + AllocationVectorAddress;
    // Block 0 is the top bit of byte 0, so block 9 is mask 0x40 in byte 1. The 2016 blocks take
    // 252 bytes.
    int bit = 0;
    while (bit < 2016 && (vector[bit / 8] & (0x80 >> bit % 8))) ++bit;
    // The first loop stops at the first clear bit, whose index is the number of used blocks: a
    // vector starting 0xE0 gives 3.
    int used = bit;
    while (bit < 2016 && !(vector[bit / 8] & (0x80 >> bit % 8))) ++bit;
    EXPECT_EQ(bit, 2016) << "set bits after a clear one";
    // DSM is the highest block number, not the count, hence the + 1.
    EXPECT_LE(used, p.dsm + 1);
}

TEST_F(BdosPrograms, SequentialAndRandomAccess) {
    TempDrives drives;
    ASSERT_EQ(RunAsm("BDOS_SEQ"), RunOutcome::Ended);
    ExpectClean();
    EXPECT_FALSE(HostFileExists(drives.A("NOFILE.DAT"))) << "a failed open creates nothing";
    std::string data = ReadHostFile(drives.A("SEQ.DAT"));
    // The highest record is 65536 = 0x010000, one more than 16 bits can number, and the file ends
    // right after it.
    ASSERT_EQ(data.size(), 65537u * 128);
    for (int r : {0, 1, 127, 128}) EXPECT_EQ(data.substr(r * 128, 128), std::string(128, char(r))) << r;
    // Records 129 and 131 lie in gaps and must read as zeros.
    EXPECT_EQ(data.substr(129 * 128, 128), std::string(128, '\0'));
    // By the pattern of the records above, record 130 would hold 0x82; 0x83 shows the second
    // write.
    EXPECT_EQ(data.substr(130 * 128, 128), std::string(128, '\x83')) << "rewritten sequentially";
    EXPECT_EQ(data.substr(131 * 128, 128), std::string(128, '\0'));
    EXPECT_EQ(data.substr(65536u * 128, 128), std::string(128, '\xAB'));
}

TEST_F(BdosPrograms, OpenSetsTheRecordCounts) {
    TempDrives drives;
    // 300 bytes are two full records and 44 bytes of a third. 16384 bytes are exactly 128 records,
    // one full extent, and the empty file has none.
    WriteHostFile(drives.A("F300.DAT"), std::string(300, 'x'));
    WriteHostFile(drives.A("F16K.DAT"), std::string(16384, 'y'));
    WriteHostFile(drives.A("EMPTY.DAT"), "");
    ASSERT_EQ(RunAsm("BDOS_OPEN"), RunOutcome::Ended);
    ExpectClean();
    EXPECT_EQ(ReadHostFile(drives.A("F300.DAT")), std::string(300, 'x')) << "the fill is only in memory";
}

TEST_F(BdosPrograms, NamesHandlesAndAttributes) {
    TempDrives drives;
    WriteHostFile(drives.A("SHARE.DAT"), std::string(256, 's'));
    WriteHostFile(drives.A("KEEP.DAT"), std::string(128, 'k'));
    WriteHostFile(drives.A("TRUNC.DAT"), std::string(500, 't'));
    WriteHostFile(drives.A("OLD.DAT"), std::string(128, 'o'));
    WriteHostFile(drives.A("DEL.DAT"), "d");
    WriteHostFile(drives.A("ATTR.DAT"), "a");
    WriteHostFile(drives.B("MOVE.DAT"), "m");
    ASSERT_EQ(RunAsm("BDOS_NAMES"), RunOutcome::Ended);
    ExpectClean();

    EXPECT_EQ(ReadHostFile(drives.A("KEEP.DAT")), std::string(128, 'k'));
    EXPECT_EQ(ReadHostFile(drives.A("TRUNC.DAT")), "");
    // The contents of OLD.DAT under the new name show a rename and not a fresh file.
    EXPECT_EQ(ReadHostFile(drives.A("NEW.DAT")), std::string(128, 'o'));
    EXPECT_EQ(ReadHostFile(drives.A("SHARE.DAT")), "") << "made anew while open";
    EXPECT_EQ(ReadHostFile(drives.B("MOVED.DAT")), "m");
    uint16_t attributes = 0;
    ASSERT_EQ(host::QueryFileMode("A:ATTR.DAT", attributes), host::err::None);
    EXPECT_EQ(attributes & host::attr::ReadOnly, host::attr::ReadOnly);
    // Nothing else was made, on the drives or beside them.
    EXPECT_EQ(ListHostDirectory(drives.A()),
              (std::vector<std::string>{"ATTR.DAT", "KEEP.DAT", "NEW.DAT", "SHARE.DAT", "TRUNC.DAT"}));
    // The test wrote no KEEP.DAT on B:, so this one comes from the program, while the one on A:
    // keeps its bytes.
    EXPECT_EQ(ListHostDirectory(drives.B()), (std::vector<std::string>{"KEEP.DAT", "MOVED.DAT"}));
    EXPECT_EQ(ListHostDirectory(drives.root.Path()), (std::vector<std::string>{"a", "b"}));
    chmod(drives.A("ATTR.DAT").c_str(), 0644);
}

TEST_F(BdosPrograms, SearchAndFileSize) {
    TempDrives drives;
    // The sizes exercise rounding up: 20000 bytes are 157 records, which is more than one extent,
    // and 129 bytes are 2.
    WriteHostFile(drives.A("ALPHA.TXT"), std::string(20000, 'a'));
    WriteHostFile(drives.A("BETA.TXT"), "");
    WriteHostFile(drives.A("GAMMA.DAT"), std::string(129, 'g'));
    WriteHostFile(drives.A("RDONLY.DAT"), "r");
    chmod(drives.A("RDONLY.DAT").c_str(), 0444);
    // Host names that no Fcb can name again are passed over.
    for (const char* odd : {".profile", "a.b.c", "my file.txt", "x?y.dat", "\xC3\xA9.txt", "b*.txt"})
        WriteHostFile(drives.A(odd), "odd");
    ASSERT_EQ(RunAsm("BDOS_SEARCH"), RunOutcome::Ended);
    ExpectClean();
    chmod(drives.A("RDONLY.DAT").c_str(), 0644);
}

// A program that walks a file's extents by opening them one after another:
// 40,000 bytes are three extents of 128, 128 and 57 records, whatever EXM
// the block has.
TEST_F(BdosPrograms, ExtentsOpenedOneAfterAnother) {
    TempDrives drives;
    std::string data;
    // Each record is filled with its number modulo 256, so record 256 holds 0x00 again. Cutting at
    // 40,000 bytes leaves record 312 half full, and it still counts.
    for (int r = 0; r < 313; ++r) data += std::string(128, char(r));
    WriteHostFile(drives.A("LIB.REL"), data.substr(0, 40000));
    for (uint8_t exm : {0, 1, 3}) {
        SCOPED_TRACE(int(exm));
        // Byte 4 of the parameter block is EXM, set anew before each run.
        M().memory[0xFF5A + 4] = exm;
        ASSERT_EQ(RunAsm("BDOS_EXTENTS", "LIB.REL"), RunOutcome::Ended);
        ExpectClean();
        EXPECT_EQ(Byte(0x0040), 3);
        // 128 + 128 + 57 = 313 = 0x0139, stored as 0x39, 0x01.
        EXPECT_EQ(Byte(0x0041) | Byte(0x0042) << 8, 313);
        EXPECT_EQ(Peek(0x0050, 3), std::string("\x00\x80\x00", 3));   // records 0, 128, 256
        // Otherwise the END line of this round could satisfy ExpectClean in the next.
        terminal.output.clear();
    }
}

}  // namespace
}  // namespace orvell::test
