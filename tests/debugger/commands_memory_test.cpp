// The memory commands D, L, E, M, F and S, driven through the command line
// with a scripted terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "debugger/debugger.h"
#include "debugger_fixture.h"
#include "host/terminal.h"
#include "tests/console/console_test_terminal.h"

namespace orvell {
namespace {

// Runs whole command lines and checks three things: the result code, the terminal output, and the
// memory or the addresses where the next D or L goes on.
class MemoryCommand : public test::DebuggerCommandTest {
protected:
    std::vector<uint8_t> Bytes(uint16_t address, int count) {
        std::vector<uint8_t> v;
        // The cast wraps the address, so three bytes from FFFE come from FFFE, FFFF and 0000.
        for (int i = 0; i < count; ++i) v.push_back(Memory()[uint16_t(address + i)]);
        return v;
    }
    // Splits the output collected so far at CR LF. Text after the last line end is not returned
    // but reported as a failure, so a missing line end cannot go unnoticed.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        size_t begin = 0;
        for (size_t end; (end = term.output.find("\r\n", begin)) != std::string::npos; begin = end + 2)
            lines.push_back(term.output.substr(begin, end - begin));
        EXPECT_EQ(begin, term.output.size()) << "output does not end with CR LF";
        return lines;
    }
};

constexpr DebuggerResult Done = DebuggerResult::Done;
constexpr DebuggerResult E1 = DebuggerResult::SyntaxError;
constexpr DebuggerResult E2 = DebuggerResult::BadNumber;

// ---- D ---------------------------------------------------------------------

TEST_F(MemoryCommand, DumpLineOfAFullBlock) {
    for (int i = 0; i < 16; ++i) Memory()[0x0100 + i] = uint8_t(0x30 + i);
    ASSERT_EQ(Run("d 100 L 10"), Done);
    const std::string expected = "0100\t30 31 32 33 34 35 36 37-38 39 3A 3B 3C 3D 3E 3F 0123456789:;<=>?";
    // 4 for the address, 1 tab, 47 for sixteen bytes with separators, 1 space and 16 characters
    // make 69.
    ASSERT_EQ(expected.size(), 69u);
    EXPECT_EQ(term.output, expected + "\r\n");
    // The dump address moves on to the first byte not shown: 0100 + 10 = 0110.
    EXPECT_EQ(TheDebugger().dumpAddress, 0x0110);
}

TEST_F(MemoryCommand, DumpLineStartingInsideABlock) {
    Put(0x0105, {0x41, 0x1F, 0xC1});
    ASSERT_EQ(Run("D 105 L 3"), Done);
    // The line starts at the block address 0100, and each byte keeps its column. Hex for offset n
    // stands at 5 + 3n, its character at 53 + n; the last byte has offset 7, so the line ends
    // after column 60.
    std::string expected(61, ' ');   // ends after the character of the last byte
    expected.replace(0, 4, "0100");
    expected[4] = '\t';
    expected.replace(20, 2, "41");
    expected.replace(23, 2, "1F");
    expected.replace(26, 2, "C1");
    // The dash follows offset 7 even when nothing comes after it.
    expected[28] = '-';
    expected.replace(58, 3, "A.A");   // bit 7 cleared, control characters as "."
    EXPECT_EQ(term.output, expected + "\r\n");
}

TEST_F(MemoryCommand, DumpDefaultsContinueAndWrap) {
    // D without arguments shows 80h bytes, eight lines of sixteen. FF80 + 80 wraps to 0000, where
    // the second D goes on and ends at 0080.
    TheDebugger().dumpAddress = 0xFF80;
    ASSERT_EQ(Run("D"), Done);
    ASSERT_EQ(Run("D"), Done);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].substr(0, 5), "FF80\t");
    EXPECT_EQ(lines[7].substr(0, 5), "FFF0\t");
    EXPECT_EQ(lines[8].substr(0, 5), "0000\t");   // the second stretch wraps to 0000
    EXPECT_EQ(lines[15].substr(0, 5), "0070\t");
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 69u);
    EXPECT_EQ(TheDebugger().dumpAddress, 0x0080);
}

TEST_F(MemoryCommand, DumpAcrossFfffSplitsAtTheBlock) {
    ASSERT_EQ(Run("D FFF8 L 10"), Done);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 5), "FFF0\t");
    // Eight bytes of two digits with seven separators between them take 8 * 2 + 7 = 23 columns.
    EXPECT_EQ(lines[0].substr(5, 23), std::string(23, ' '));   // offsets 0-7 stay blank
    EXPECT_EQ(lines[0].size(), 69u);
    EXPECT_EQ(lines[1].substr(0, 5), "0000\t");
    // Only the character column is cut short: 53 + 8 = 61.
    EXPECT_EQ(lines[1].size(), 61u);   // offsets 0-7 only
    EXPECT_EQ(TheDebugger().dumpAddress, 0x0008);
}

TEST_F(MemoryCommand, DumpOfLengthZeroIsOneBlankLine) {
    // The end is inclusive, so the length is FFFF - 0 + 1 = 10000, which is 0 in 16 bits. The
    // whole memory thus counts as an empty range and the dump address does not move.
    ASSERT_EQ(Run("D 0 FFFF"), Done);
    EXPECT_EQ(term.output, std::string(69, ' ') + "\r\n");
    EXPECT_EQ(TheDebugger().dumpAddress, 0x0000);
}

TEST_F(MemoryCommand, DumpArgumentErrors) {
    TheDebugger().dumpAddress = 0x0200;
    EXPECT_EQ(Run("D 100 200 300"), E1);
    EXPECT_EQ(Run("D 100 L"), E1);
    EXPECT_EQ(Run("D x"), E2);
    EXPECT_EQ(Run("D 100 L 1000g"), E2);
    EXPECT_EQ(term.output, "");
    // The arguments are checked before the address is stored, so a failed D does not disturb where
    // the next one starts.
    EXPECT_EQ(TheDebugger().dumpAddress, 0x0200);
}

// ---- L ---------------------------------------------------------------------

TEST_F(MemoryCommand, ListByBytesListsEveryInstructionStartingInTheRange) {
    // The JP begins at 0101, inside the range, and is listed whole although its last byte lies at
    // 0103, behind the end. The list address therefore becomes 0104 and not 0103.
    Put(0x0100, {0x00, 0xC3, 0x00, 0x02});
    ASSERT_EQ(Run("L 100 102"), Done);
    EXPECT_EQ(term.output,
              "0100 00             NOP     \r\n"
              "0101 C3 00 02       JP      0200\r\n");
    EXPECT_EQ(TheDebugger().listAddress, 0x0104);

    term.output.clear();
    Put(0x0100, {0x00, 0x00, 0x00, 0x00});
    ASSERT_EQ(Run("L 100 102"), Done);
    EXPECT_EQ(Lines().size(), 3u);
    EXPECT_EQ(TheDebugger().listAddress, 0x0103);
}

TEST_F(MemoryCommand, ListCountsInstructionsWhenTheLengthIsDefaulted) {
    // Two-byte instructions make counting instructions differ from counting bytes: fifteen of them
    // take 30 bytes, 1E in hex, so L from 0200 ends at 021E.
    for (int i = 0; i < 64; i += 2) Put(uint16_t(0x0200 + i), {0x3E, uint8_t(i)});   // LD A,n
    TheDebugger().listAddress = 0x0200;
    ASSERT_EQ(Run("L"), Done);
    EXPECT_EQ(Lines().size(), 15u);
    EXPECT_EQ(TheDebugger().listAddress, 0x021E);
    term.output.clear();
    // A start without a length still uses the default of fifteen instructions: 0202 + 1E = 0220.
    ASSERT_EQ(Run("L 202"), Done);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "0202 3E 02          LD      A,02");
    EXPECT_EQ(TheDebugger().listAddress, 0x0220);
    term.output.clear();
    ASSERT_EQ(Run("L 200 L 0"), Done);   // at least one instruction
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Run("L 200 L 2 x"), E1);
}

// ---- E ---------------------------------------------------------------------

TEST_F(MemoryCommand, EnterWithAByteString) {
    // A number above FF is stored as a word, low byte first, so 1234 becomes 34 12. The sixth byte
    // read back is still 00: no terminator is stored after the text.
    ASSERT_EQ(Run("E 100 41 1234 'xy'"), Done);
    EXPECT_EQ(Bytes(0x0100, 6), (std::vector<uint8_t>{0x41, 0x34, 0x12, 0x78, 0x79, 0x00}));
    ASSERT_EQ(Run("e fffe 'abc'"), Done);   // wraps to 0000
    EXPECT_EQ(Bytes(0xFFFE, 3), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(term.output, "");
}

TEST_F(MemoryCommand, EnterValidatesTheWholeStringFirst) {
    // The valid bytes before the open quote must not be written either, as the memory check at the
    // end shows. Faults in the string give E1, a faulty start address gives E2.
    EXPECT_EQ(Run("E 100 41 42 'x"), E1);
    EXPECT_EQ(Run("E 100 41 10000"), E1);
    EXPECT_EQ(Run("E 1x 41"), E2);
    EXPECT_EQ(Run("E 10000"), E2);
    EXPECT_EQ(Bytes(0x0100, 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(MemoryCommand, EnterByteByByte) {
    Put(0x0100, {0x11, 0x22, 0x33, 0x44});
    // The answers in turn: store 12, keep 22, two refusals at 0102, then 7 with the rest of the
    // line ignored, and a dot, leading blank allowed, to finish.
    term.Type("12\r").Type("\r").Type("zz\r").Type("100\r").Type("7 junk\r").Type(" .\r");
    ASSERT_EQ(Run("E 100"), Done);
    EXPECT_EQ(Bytes(0x0100, 4), (std::vector<uint8_t>{0x12, 0x22, 0x07, 0x44}));
    EXPECT_EQ(term.output,
              "0100 11:12\r\n"
              "0101 22:\r\n"
              "0102 33:zz\r\n"   // not a number: the same address again
              "0102 33:100\r\n"  // above FF: again
              "0102 33:7 junk\r\n"
              "0103 44: .\r\n");
}

TEST_F(MemoryCommand, EnterWithoutANumberStartsAtZeroAndWraps) {
    Memory()[0x0000] = 0xAA;
    Memory()[0xFFFF] = 0xBB;
    term.Type(".\r");
    ASSERT_EQ(Run("E"), Done);
    EXPECT_EQ(term.output, "0000 AA:.\r\n");
    term.output.clear();
    // Storing at FFFF and then keeping the byte at 0000 shows the address wrapping instead of the
    // input ending there.
    term.Type("1\r").Type("\r").Type(".\r");
    ASSERT_EQ(Run("E FFFF"), Done);
    EXPECT_EQ(term.output, "FFFF BB:1\r\n0000 AA:\r\n0001 00:.\r\n");
    EXPECT_EQ(Memory()[0xFFFF], 0x01);
}

// ---- M ---------------------------------------------------------------------

TEST_F(MemoryCommand, MoveCopiesOverlappingRangesAsTheyStood) {
    Put(0x0100, {1, 2, 3, 4, 5, 6});
    // Copying in rising order would read bytes already overwritten and give 1 2 1 2 1 2.
    ASSERT_EQ(Run("M 100 L 4 102"), Done);   // upwards
    EXPECT_EQ(Bytes(0x0100, 6), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4}));
    Put(0x0100, {1, 2, 3, 4, 5, 6});
    // The opposite overlap: copying in falling order would give 5 6 5 6 5 6.
    ASSERT_EQ(Run("M 102 105 100"), Done);   // downwards
    EXPECT_EQ(Bytes(0x0100, 6), (std::vector<uint8_t>{3, 4, 5, 6, 5, 6}));
    // Source FFFE..0001 onto 0000..0003: overlapping across FFFF.
    Put(0xFFFE, {0xA1, 0xA2, 0xA3, 0xA4});
    // The source has the higher start address, yet the target lies two bytes above it once
    // addresses wrap. Choosing the order by comparing plain addresses would overwrite A3 at 0000
    // before it is read.
    ASSERT_EQ(Run("M FFFE L 4 0"), Done);
    EXPECT_EQ(Bytes(0x0000, 4), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
    EXPECT_EQ(Bytes(0xFFFE, 2), (std::vector<uint8_t>{0xA1, 0xA2}));
}

TEST_F(MemoryCommand, MoveArgumentErrorsChangeNothing) {
    Put(0x0100, {1, 2, 3, 4});
    for (const char* line : {"M", "M 100", "M 100 L 4", "M 100 103", "M 100 L 4 x", "M 100 L 4 200 300",
                             "M 1x L 4 200", "M 100 L 4 10000", "M 100 L"}) {
        // M reports each argument fault as E1, including bad numbers such as 1x and 10000, for
        // which D returns E2.
        EXPECT_EQ(Run(line), E1) << line;
    }
    // Length 0 moves nothing; it does not stand for the full 64K.
    ASSERT_EQ(Run("M 100 L 0 200"), Done);
    ASSERT_EQ(Run("M 100 L 4 100"), Done);
    EXPECT_EQ(Bytes(0x0100, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(Bytes(0x0200, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// ---- F ---------------------------------------------------------------------

TEST_F(MemoryCommand, FillRepeatsTheStringAndCutsTheLastCopy) {
    // Five bytes take two full copies and the first byte of a third; the sixth byte stays 0.
    ASSERT_EQ(Run("F 100 L 5 'ab'"), Done);
    EXPECT_EQ(Bytes(0x0100, 6), (std::vector<uint8_t>{'a', 'b', 'a', 'b', 'a', 0}));
    // Only 41 and 42 fit into the two bytes at FFFF and 0000. The unused 43 must not spill over to
    // 0001.
    ASSERT_EQ(Run("F FFFF L 2 41 42 43"), Done);   // wraps
    EXPECT_EQ(Memory()[0xFFFF], 0x41);
    EXPECT_EQ(Memory()[0x0000], 0x42);
    EXPECT_EQ(Memory()[0x0001], 0x00);
    ASSERT_EQ(Run("F 200 L 0 41"), Done);
    EXPECT_EQ(Memory()[0x0200], 0x00);
}

TEST_F(MemoryCommand, FillArgumentErrorsChangeNothing) {
    // An empty string is refused because there is nothing to repeat. "41 zz" has a valid first
    // byte, but the whole string is read before filling starts.
    for (const char* line : {"F", "F 100", "F 100 L 5", "F 100 41", "F 100 L 5 'ab", "F 100 L 5 ''",
                             "F 1x L 5 41", "F 100 L 5 41 zz"}) {
        EXPECT_EQ(Run(line), E1) << line;
    }
    EXPECT_EQ(Bytes(0x0100, 5), (std::vector<uint8_t>(5, 0)));
}

// ---- S ---------------------------------------------------------------------

TEST_F(MemoryCommand, SearchReportsOverlappingMatchesInsideTheRange) {
    Put(0x0100, {0x41, 0x41, 0x41});
    // After a match the search moves on by one byte, not by the length of the string, so 0101 is
    // found too. 0102 is not, as its second byte would lie outside the range.
    ASSERT_EQ(Run("S 100 L 3 41 41"), Done);
    EXPECT_EQ(term.output, "0100\r\n0101\r\n");
    term.output.clear();
    ASSERT_EQ(Run("S 100 L 2 41 41 41"), Done);   // longer than the range
    EXPECT_EQ(term.output, "");
    Put(0x0200, {'a', 'b', 'c', 'd'});
    // The end address belongs to the range: "cd" occupies 0202 and 0203 and just fits.
    ASSERT_EQ(Run("S 200 203 'cd'"), Done);   // ends exactly at the range's end
    EXPECT_EQ(term.output, "0202\r\n");
    term.output.clear();
    ASSERT_EQ(Run("S 200 202 'cd'"), Done);   // would reach past it
    EXPECT_EQ(term.output, "");
    Put(0xFFFF, {'x', 'y'});
    // The range runs from FFF0 to 000F. The match begins at FFFF and has its second byte at 0000,
    // so both the range and the comparison wrap.
    ASSERT_EQ(Run("S FFF0 L 20 'xy'"), Done);   // across FFFF
    EXPECT_EQ(term.output, "FFFF\r\n");
}

TEST_F(MemoryCommand, SearchArgumentErrors) {
    // As with F and M, bad digits in the string give E1 and an empty string is an error, not a
    // match at each address.
    for (const char* line : {"S", "S 100", "S 100 L 3", "S 100 L 3 'x", "S 100 L 3 ''", "S 100 L 3 4g"})
        EXPECT_EQ(Run(line), E1) << line;
    EXPECT_EQ(term.output, "");
}

}  // namespace
}  // namespace orvell
