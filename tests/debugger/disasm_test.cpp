// The disassembler: exact listing lines for byte sequences, the columns, the
// index, CB, ED and escape forms, undecodable bytes, address wrap and the
// breakpoint marker.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "debugger/commands.h"
#include "debugger/disasm.h"
#include "debugger_fixture.h"

namespace orvell {
namespace {

using test::DebuggerTest;

// The decoder's byte source: the test machine's memory.
constexpr auto MachineBytes = [](uint16_t address) -> uint8_t { return TheMachine().memory[address]; };

// Decodes from the test machine's memory, in 8080 mode unless the caller passes another. The
// qualified name reaches the decoder's own function, which takes the byte source and the mode
// first; line is rewritten and the return value is the instruction's length in bytes.
uint16_t FormatInstruction(uint16_t address, std::string& line, CpuMode mode = CpuMode::I8080) {
    return orvell::FormatInstruction(MachineBytes, mode, address, line);
}

// Same byte source and default mode as the wrapper above, but it fills the decoded record instead
// of text and returns false when the bytes form no instruction.
bool DecodeInstruction(uint16_t address, DecodedInstruction& d, CpuMode mode = CpuMode::I8080) {
    return orvell::DecodeInstruction(MachineBytes, mode, address, d);
}

// Goes through the machine's listing function, so markers come from the fixture's breakpoint
// table, which the marker tests fill by hand.
uint16_t ListingLine(uint16_t address, std::string& line) { return MachineListingLine(address, line, nullptr); }

// Adds nothing to the base fixture. Memory and breakpoints are cleared before every test, and the
// table-driven tests also call Reset for each case so that bytes of a longer case cannot linger
// behind a shorter one.
class Disassembler : public DebuggerTest {};

// One table row: the bytes go to 0100, and the decoder must give this text and length.
struct Case {
    std::vector<uint8_t> bytes;
    const char* text;   // the line from column 20 on
    // Bytes the decoder consumes, which may be fewer than the row places: DD 26 05 in 8080 mode
    // has length 1.
    uint16_t length;
};

// The line's first 20 columns: address and bytes.
std::string Prefix(uint16_t address, const std::vector<uint8_t>& bytes, uint16_t length) {
    // Big enough for four hex digits and the terminator.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", address);
    std::string s = buf;
    // Pads with blanks up to column 20, where the mnemonic starts, so the loop below can overwrite
    // single positions in place.
    s.resize(20, ' ');
    // Stops at four bytes because the column holds no more: the five-byte DD DD 21 34 12 is
    // expected to show DD DD 21 34. The size check keeps the index inside the row's bytes if its
    // length is given too large.
    for (uint16_t i = 0; i < length && i < bytes.size() && i < 4; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        // Byte i starts at column 5 + 3i, so the first is at 5 and the fourth at 14 and 15, which
        // leaves four blanks before column 20.
        s[5 + 3 * i] = buf[0];
        s[6 + 3 * i] = buf[1];
    }
    return s;
}

// Expected lines in 8080 mode. Three tests read this table: the exact format check, the comparison
// with Z80 mode, and the coverage check, which needs at least one row per mnemonic. Relative jumps
// depend on the load address 0100: 38 80 ends at 0102, and 80 is -128, so the target is 0082.
const std::vector<Case> kCases = {
    // Unprefixed, first match wins.
    {{0x00}, "NOP     ", 1},
    {{0x76}, "HALT    ", 1},
    {{0x08}, "EX      AF,AF'", 1},
    {{0xEB}, "EX      DE,HL", 1},
    {{0xE3}, "EX      (SP),HL", 1},
    {{0xFB}, "EI      ", 1},
    {{0xF3}, "DI      ", 1},
    {{0x02}, "LD      (BC),A", 1},
    {{0x1A}, "LD      A,(DE)", 1},
    {{0x41}, "LD      B,C", 1},
    {{0x7E}, "LD      A,(HL)", 1},
    {{0x70}, "LD      (HL),B", 1},
    {{0xF9}, "LD      SP,HL", 1},
    {{0x2A, 0x34, 0x12}, "LD      HL,(1234)", 3},
    {{0x22, 0x34, 0x12}, "LD      (1234),HL", 3},
    {{0x3A, 0x34, 0x12}, "LD      A,(1234)", 3},
    {{0x32, 0xCD, 0xAB}, "LD      (ABCD),A", 3},
    {{0x3E, 0x99}, "LD      A,99", 2},
    {{0x36, 0x99}, "LD      (HL),99", 2},
    {{0x21, 0x34, 0x12}, "LD      HL,1234", 3},
    {{0x31, 0x00, 0xFE}, "LD      SP,FE00", 3},
    {{0x80}, "ADD     A,B", 1},
    {{0x09}, "ADD     HL,BC", 1},
    {{0x39}, "ADD     HL,SP", 1},
    {{0xC6, 0x01}, "ADD     A,01", 2},
    {{0x8F}, "ADC     A,A", 1},
    {{0xCE, 0xFF}, "ADC     A,FF", 2},
    {{0x96}, "SUB     (HL)", 1},
    {{0xD6, 0x10}, "SUB     10", 2},
    {{0x9B}, "SBC     A,E", 1},
    {{0xDE, 0x01}, "SBC     A,01", 2},
    {{0xA4}, "AND     H", 1},
    {{0xE6, 0x0F}, "AND     0F", 2},
    {{0xAF}, "XOR     A", 1},
    {{0xEE, 0x80}, "XOR     80", 2},
    {{0xB1}, "OR      C", 1},
    {{0xF6, 0x01}, "OR      01", 2},
    {{0xBE}, "CP      (HL)", 1},
    {{0xFE, 0x1A}, "CP      1A", 2},
    {{0x3C}, "INC     A", 1},
    {{0x23}, "INC     HL", 1},
    {{0x0D}, "DEC     C", 1},
    {{0x3B}, "DEC     SP", 1},
    {{0xF5}, "PUSH    AF", 1},
    {{0xC1}, "POP     BC", 1},
    {{0xC3, 0x00, 0x02}, "JP      0200", 3},
    {{0xCA, 0x34, 0x12}, "JP      Z,1234", 3},
    {{0xE9}, "JP      (HL)", 1},
    {{0xCD, 0x34, 0x12}, "CALL    1234", 3},
    {{0xFC, 0x34, 0x12}, "CALL    M,1234", 3},
    {{0x18, 0xFE}, "JR      0100", 2},
    {{0x20, 0x05}, "JR      NZ,0107", 2},
    {{0x38, 0x80}, "JR      C,0082", 2},
    {{0x10, 0xFE}, "DJNZ    0100", 2},
    {{0xC9}, "RET     ", 1},
    {{0xD0}, "RET     NC", 1},
    {{0xEC, 0, 0}, "CALL    PE,0000", 3},
    {{0xE2, 0, 0}, "JP      PO,0000", 3},
    {{0xF0}, "RET     P", 1},
    {{0xC7}, "RST     0H", 1},
    {{0xD7}, "RST     10H", 1},
    {{0xFF}, "RST     38H", 1},
    {{0xDB, 0x10}, "IN      A,(10)", 2},
    {{0xD3, 0x20}, "OUT     (20),A", 2},
    {{0x3F}, "CCF     ", 1},
    {{0x2F}, "CPL     ", 1},
    {{0x27}, "DAA     ", 1},
    {{0xD9}, "EXX     ", 1},
    {{0x17}, "RLA     ", 1},
    {{0x07}, "RLCA    ", 1},
    {{0x1F}, "RRA     ", 1},
    {{0x0F}, "RRCA    ", 1},
    {{0x37}, "SCF     ", 1},
    // ED forms.
    {{0xED, 0x5F}, "LD      A,R", 2},
    {{0xED, 0x4F}, "LD      R,A", 2},
    {{0xED, 0x57}, "LD      A,I", 2},
    {{0xED, 0x47}, "LD      I,A", 2},
    {{0xED, 0x4B, 0x34, 0x12}, "LD      BC,(1234)", 4},
    {{0xED, 0x73, 0x34, 0x12}, "LD      (1234),SP", 4},
    {{0xED, 0x5A}, "ADC     HL,DE", 2},
    {{0xED, 0x72}, "SBC     HL,SP", 2},
    {{0xED, 0x78}, "IN      A,(C)", 2},
    {{0xED, 0x41}, "OUT     (C),B", 2},
    {{0xED, 0x46}, "IM      0", 2},
    {{0xED, 0x56}, "IM      1", 2},
    {{0xED, 0x5E}, "IM      2", 2},
    {{0xED, 0xA9}, "CPD     ", 2},
    {{0xED, 0xB9}, "CPDR    ", 2},
    {{0xED, 0xA1}, "CPI     ", 2},
    {{0xED, 0xB1}, "CPIR    ", 2},
    {{0xED, 0xAA}, "IND     ", 2},
    {{0xED, 0xBA}, "INDR    ", 2},
    {{0xED, 0xA2}, "INI     ", 2},
    {{0xED, 0xB2}, "INIR    ", 2},
    {{0xED, 0xA8}, "LDD     ", 2},
    {{0xED, 0xB8}, "LDDR    ", 2},
    {{0xED, 0xA0}, "LDI     ", 2},
    {{0xED, 0xB0}, "LDIR    ", 2},
    {{0xED, 0x44}, "NEG     ", 2},
    {{0xED, 0xBB}, "OTDR    ", 2},
    {{0xED, 0xB3}, "OTIR    ", 2},
    {{0xED, 0xAB}, "OUTD    ", 2},
    {{0xED, 0xA3}, "OUTI    ", 2},
    {{0xED, 0x4D}, "RETI    ", 2},
    {{0xED, 0x45}, "RETN    ", 2},
    {{0xED, 0x6F}, "RLD     ", 2},
    {{0xED, 0x67}, "RRD     ", 2},
    // The host-call escape.
    {{0xED, 0xED, 0x05}, "int     05", 3},
    {{0xED, 0xED, 0x00}, "int     00", 3},
    // CB forms.
    {{0xCB, 0x46}, "BIT     0,(HL)", 2},
    {{0xCB, 0x7F}, "BIT     7,A", 2},
    {{0xCB, 0xC1}, "SET     0,C", 2},
    {{0xCB, 0xBE}, "RES     7,(HL)", 2},
    {{0xCB, 0x00}, "RLC     B", 2},
    {{0xCB, 0x11}, "RL      C", 2},
    {{0xCB, 0x0A}, "RRC     D", 2},
    {{0xCB, 0x1B}, "RR      E", 2},
    {{0xCB, 0x24}, "SLA     H", 2},
    {{0xCB, 0x2D}, "SRA     L", 2},
    {{0xCB, 0x3F}, "SRL     A", 2},
    // Index forms.
    {{0xDD, 0x21, 0x34, 0x12}, "LD      IX,1234", 4},
    {{0xFD, 0x21, 0x34, 0x12}, "LD      IY,1234", 4},
    {{0xDD, 0x7E, 0xFE}, "LD      A,(IX+FE)", 3},
    {{0xDD, 0x36, 0x05, 0x99}, "LD      (IX+05),99", 4},
    {{0xFD, 0x77, 0x10}, "LD      (IY+10),A", 3},
    {{0xDD, 0x66, 0x05}, "LD      H,(IX+05)", 3},
    {{0xDD, 0x2A, 0x34, 0x12}, "LD      IX,(1234)", 4},
    {{0xFD, 0x22, 0x34, 0x12}, "LD      (1234),IY", 4},
    {{0xDD, 0xF9}, "LD      SP,IX", 2},
    {{0xDD, 0xE3}, "EX      (SP),IX", 2},
    {{0xDD, 0x09}, "ADD     IX,BC", 2},
    {{0xDD, 0x29}, "ADD     IX,IX", 2},
    {{0xFD, 0x39}, "ADD     IY,SP", 2},
    {{0xDD, 0x86, 0x03}, "ADD     A,(IX+03)", 3},
    {{0xDD, 0x34, 0x05}, "INC     (IX+05)", 3},
    {{0xDD, 0x23}, "INC     IX", 2},
    {{0xDD, 0xE5}, "PUSH    IX", 2},
    {{0xFD, 0xE1}, "POP     IY", 2},
    {{0xDD, 0xE9}, "JP      (IX)", 2},
    {{0xFD, 0xE9}, "JP      (IY)", 2},
    {{0xDD, 0xCB, 0x05, 0x46}, "BIT     0,(IX+05)", 4},
    {{0xFD, 0xCB, 0xFE, 0xC6}, "SET     0,(IY+FE)", 4},
    {{0xDD, 0xCB, 0x01, 0x06}, "RLC     (IX+01)", 4},
    // No instruction: one byte.
    {{0xDD, 0x26, 0x05}, "???", 1},   // LD H,n does not use the index
    {{0xDD, 0x00}, "???", 1},
    {{0xDD, 0x64}, "???", 1},         // LD H,H
    {{0xDD, 0x76}, "???", 1},
    {{0xDD, 0xEB}, "???", 1},
    {{0xDD, 0xDD, 0x21}, "???", 1},   // one index prefix only
    {{0xFD, 0xC7}, "???", 1},
    {{0xDD, 0xCB, 0x05, 0x00}, "???", 1},   // RLC B does not use the index
    {{0xED, 0x70}, "???", 1},
    {{0xED, 0x00}, "???", 1},
    {{0xCB, 0x30}, "???", 1},
};

// Builds the expected line from the row itself, address and byte columns from Prefix and the rest
// from text, so a failure can lie in either half of the line.
TEST_F(Disassembler, FormatsEveryCaseWithItsBytesAndLength) {
    for (const Case& c : kCases) {
        // Zeroes memory left by the previous row, so a decoder reading past the row's bytes sees
        // zeros and not stale operands.
        Reset();
        for (size_t i = 0; i < c.bytes.size(); ++i) Memory()[0x0100 + i] = c.bytes[i];
        std::string line;
        const uint16_t length = FormatInstruction(0x0100, line);
        EXPECT_EQ(length, c.length) << c.text;
        EXPECT_EQ(line, Prefix(0x0100, c.bytes, c.length) + c.text);
        // The marker column is 40, so a line of 38 still leaves two blanks in front of it. The
        // longest rows reach the limit: "LD      (IX+05),99" is 18 characters after column 20.
        EXPECT_LE(line.size(), 38u);
    }
}

// Z80 mode: what the Z80 executes beyond the documented set.
const std::vector<Case> kZ80Cases = {
    {{0xCB, 0x30}, "SLL     B", 2},
    {{0xCB, 0x36}, "SLL     (HL)", 2},
    {{0xCB, 0x37}, "SLL     A", 2},
    // The halves of IX and IY.
    {{0xDD, 0x24}, "INC     IXH", 2},
    {{0xFD, 0x2D}, "DEC     IYL", 2},
    {{0xDD, 0x26, 0x12}, "LD      IXH,12", 3},
    {{0xFD, 0x2E, 0x34}, "LD      IYL,34", 3},
    {{0xDD, 0x44}, "LD      B,IXH", 2},
    {{0xDD, 0x65}, "LD      IXH,IXL", 2},
    {{0xFD, 0x6C}, "LD      IYL,IYH", 2},
    {{0xFD, 0x7C}, "LD      A,IYH", 2},
    {{0xDD, 0x84}, "ADD     A,IXH", 2},
    {{0xDD, 0x8D}, "ADC     A,IXL", 2},
    {{0xFD, 0x95}, "SUB     IYL", 2},
    {{0xDD, 0x9C}, "SBC     A,IXH", 2},
    {{0xFD, 0xBD}, "CP      IYL", 2},
    // H and L next to (IX+d) stay H and L.
    {{0xDD, 0x66, 0x05}, "LD      H,(IX+05)", 3},
    {{0xFD, 0x75, 0x05}, "LD      (IY+05),L", 3},
    // DD CB / FD CB: SLL, the copies into a register, BIT on any code.
    {{0xDD, 0xCB, 0x05, 0x00}, "RLC     (IX+05),B", 4},
    {{0xDD, 0xCB, 0x05, 0x36}, "SLL     (IX+05)", 4},
    {{0xFD, 0xCB, 0x05, 0x31}, "SLL     (IY+05),C", 4},
    {{0xDD, 0xCB, 0xFE, 0x3F}, "SRL     (IX+FE),A", 4},
    {{0xDD, 0xCB, 0x05, 0x41}, "BIT     0,(IX+05)", 4},
    {{0xFD, 0xCB, 0x05, 0x7F}, "BIT     7,(IY+05)", 4},
    {{0xDD, 0xCB, 0x05, 0x8A}, "RES     1,(IX+05),D", 4},
    {{0xFD, 0xCB, 0xFE, 0xC7}, "SET     0,(IY+FE),A", 4},
    // ED: the port forms, the repeated codes, the rest as NOP*.
    {{0xED, 0x70}, "IN      F,(C)", 2},
    {{0xED, 0x71}, "OUT     (C),0", 2},
    {{0xED, 0x4C}, "NEG     ", 2},
    {{0xED, 0x7C}, "NEG     ", 2},
    {{0xED, 0x55}, "RETN    ", 2},
    {{0xED, 0x7D}, "RETN    ", 2},
    {{0xED, 0x4E}, "IM      0", 2},
    {{0xED, 0x6E}, "IM      0", 2},
    {{0xED, 0x76}, "IM      1", 2},
    {{0xED, 0x7E}, "IM      2", 2},
    {{0xED, 0x00}, "NOP*    ", 2},
    {{0xED, 0x77}, "NOP*    ", 2},
    {{0xED, 0xFF}, "NOP*    ", 2},
    // Prefixes that change nothing belong to the instruction they precede.
    {{0xDD, 0x00}, "NOP     ", 2},
    {{0xFD, 0xEB}, "EX      DE,HL", 2},
    {{0xDD, 0xC3, 0x00, 0x02}, "JP      0200", 4},
    {{0xDD, 0xDD, 0x21, 0x34, 0x12}, "LD      IX,1234", 5},
    {{0xDD, 0xFD, 0x21, 0x34, 0x12}, "LD      IY,1234", 5},
    {{0xFD, 0xED, 0x4B, 0x34, 0x12}, "LD      BC,(1234)", 5},
    {{0xDD, 0xFD, 0xCB, 0x05, 0x46}, "BIT     0,(IY+05)", 5},
};

TEST_F(Disassembler, Z80ModeDecodesTheUndocumentedForms) {
    for (const Case& c : kZ80Cases) {
        Reset();
        for (size_t i = 0; i < c.bytes.size(); ++i) Memory()[0x0100 + i] = c.bytes[i];
        std::string line;
        // For chained prefixes the length includes the ignored ones: DD FD 21 34 12 counts as 5,
        // although the line shows four bytes.
        EXPECT_EQ(FormatInstruction(0x0100, line, CpuMode::Z80), c.length) << c.text;
        EXPECT_EQ(line, Prefix(0x0100, c.bytes, c.length) + c.text);
        // 8080 mode shows them as before (documented ones aside).
        std::string line8080;
        FormatInstruction(0x0100, line8080);
        if (line8080 != line) {
            EXPECT_EQ(line8080.substr(20), "???") << c.text;
        }
    }
}

// Rows that decode in 8080 mode must keep their text and length in Z80 mode, so an addition for
// the Z80 cannot change a documented form unnoticed.
TEST_F(Disassembler, Z80ModeShowsTheDocumentedFormsAs8080ModeDoes) {
    for (const Case& c : kCases) {
        if (std::string(c.text) == "???") continue;
        Reset();
        for (size_t i = 0; i < c.bytes.size(); ++i) Memory()[0x0100 + i] = c.bytes[i];
        std::string line;
        EXPECT_EQ(FormatInstruction(0x0100, line, CpuMode::Z80), c.length) << c.text;
        EXPECT_EQ(line, Prefix(0x0100, c.bytes, c.length) + c.text);
    }
}

// Every record of the mnemonic table is reached by at least one case.
TEST_F(Disassembler, CasesCoverEveryMnemonicRecord) {
    // Collects the mnemonics from the 8080 rows, then walks the raw mnemonic table and looks each
    // name up. Rows of the Z80 table do not count towards coverage.
    std::set<std::string> shown;
    for (const Case& c : kCases) {
        std::string text = c.text;
        shown.insert(text.substr(0, text.find(' ')));
    }
    std::vector<std::string> missing;
    int records = 0;
    // A zero byte where a record would start ends the table. The loop header has no step of its
    // own; the body must leave p exactly at the next record.
    for (const uint8_t* p = MnemonicTable; *p != 0;) {
        std::string name;
        for (;; ++p) {
            // Bit 7 marks the last character of a name and is masked off before the character is
            // stored. JP, for example, would be stored as 4A D0.
            name += char(*p & 0x7F);
            if (*p & 0x80) break;
        }
        // Steps from the last character to the first entry. An entry is two bytes long if its
        // first byte has bit 7 set and three otherwise. FF also has bit 7 set, so it must be
        // tested as the end of the list before a size is chosen.
        ++p;
        while (*p != 0xFF) p += (*p & 0x80) ? 2 : 3;
        // Skips the FF, so p is at the next name or at the closing zero.
        ++p;
        ++records;
        if (!shown.count(name)) missing.push_back(name);
    }
    // A new mnemonic in the table needs this count raised and a row in kCases. The count also
    // catches a walk that got out of step with the record format, which the list of missing names
    // might not show clearly.
    EXPECT_EQ(records, 68);
    EXPECT_TRUE(missing.empty()) << "not covered: " << ::testing::PrintToString(missing);
}

// Spells the lines out in full, without Prefix, so an error shared by Prefix and the formatter
// would still show.
TEST_F(Disassembler, ColumnsOfTheLineAreExact) {
    Put(0x0100, {0xC3, 0x00, 0x02});
    std::string line;
    FormatInstruction(0x0100, line);
    EXPECT_EQ(line, "0100 C3 00 02       JP      0200");
    EXPECT_EQ(line.find("JP"), 20u);
    EXPECT_EQ(line.find("0200"), 28u);

    // The same string is passed again without clearing; the exact comparison shows that nothing of
    // the longer previous line remains.
    Put(0x0200, {0x00});
    FormatInstruction(0x0200, line);
    EXPECT_EQ(line, "0200 00             NOP     ");

    Put(0x0300, {0xDD, 0xCB, 0x05, 0x46});
    EXPECT_EQ(FormatInstruction(0x0300, line), 4);
    EXPECT_EQ(line, "0300 DD CB 05 46    BIT     0,(IX+05)");
}

// A length of 1 lets a listing go on directly behind the byte it could not decode. Here the 70
// that followed ED is then read as an instruction of its own.
TEST_F(Disassembler, UndecodableByteIsOneByteAndTheNextLineStartsAfterIt) {
    Put(0x0100, {0xED, 0x70});
    std::string line;
    EXPECT_EQ(FormatInstruction(0x0100, line), 1);
    EXPECT_EQ(line, "0100 ED             ???");
    EXPECT_EQ(FormatInstruction(0x0101, line), 1);
    EXPECT_EQ(line, "0101 70             LD      (HL),B");
}

// Addresses are 16 bits wide, so operand bytes and jump targets continue at 0000 after FFFF.
TEST_F(Disassembler, InstructionsAtTheTopOfMemoryWrapToZero) {
    Put(0xFFFE, {0xC3, 0x34});
    // The high byte of the jump address, the third byte of the instruction that starts at FFFE.
    Memory()[0x0000] = 0x12;
    std::string line;
    EXPECT_EQ(FormatInstruction(0xFFFE, line), 3);
    EXPECT_EQ(line, "FFFE C3 34 12       JP      1234");

    Memory()[0xFFFF] = 0x18;   // JR +0 at FFFF: the target is 0001
    Memory()[0x0000] = 0x00;
    EXPECT_EQ(FormatInstruction(0xFFFF, line), 2);
    EXPECT_EQ(line, "FFFF 18 00          JR      0001");

    // Put wraps as well: DD lands at FFFF and CB 02 4E at 0000 to 0002, so the displacement and
    // the final opcode are both read from beyond the wrap.
    Put(0xFFFF, {0xDD, 0xCB, 0x02, 0x4E});   // BIT 1,(IX+02) across the wrap
    EXPECT_EQ(FormatInstruction(0xFFFF, line), 4);
    EXPECT_EQ(line, "FFFF DD CB 02 4E    BIT     1,(IX+02)");
}

TEST_F(Disassembler, DecodeReportsEntryOperandsAndOpcodePosition) {
    Put(0x0100, {0xFD, 0xCB, 0x07, 0x5E});   // BIT 3,(IY+07)
    DecodedInstruction d;
    ASSERT_TRUE(DecodeInstruction(0x0100, d));
    // In the indexed CB form the displacement comes before the opcode, so the opcode is the fourth
    // byte, at 0103.
    EXPECT_EQ(d.opcodeAddress, 0x0103);
    EXPECT_EQ(d.mainOpcode, 0x5E);
    // mainOpcode is the byte as it stands in memory, while opcode has the bit number and register
    // fields cleared: 5E is 01 011 110, and its top two bits alone give 40.
    EXPECT_EQ(d.opcode, 0x40);
    EXPECT_EQ(d.descriptorCount, 2);
    EXPECT_EQ(d.operands[0].operandClass, 24);
    EXPECT_EQ(d.operands[1].operandClass, 2);
    EXPECT_TRUE(d.NeedsCb());
    EXPECT_TRUE(d.IndexedCbForm());
    // Masks the flags first, so all three must be set while other bits may have any value; the
    // next check requires the opposite prefixes to be clear.
    EXPECT_EQ(d.prefixFlags & (PrefixFlags::IY | PrefixFlags::CB | PrefixFlags::IndexUsed),
              PrefixFlags::IY | PrefixFlags::CB | PrefixFlags::IndexUsed);
    EXPECT_EQ(d.prefixFlags & (PrefixFlags::IX | PrefixFlags::ED | PrefixFlags::Single), 0);

    // The record is reused from the indexed form above, so these checks also depend on the decoder
    // replacing its fields. The second ED counts as the opcode, hence 0201, and the number follows
    // as the single operand.
    Put(0x0200, {0xED, 0xED, 0x09});
    ASSERT_TRUE(DecodeInstruction(0x0200, d));
    EXPECT_EQ(d.opcodeAddress, 0x0201);
    EXPECT_EQ(d.descriptorCount, 1);
    EXPECT_EQ(d.operands[0].operandClass, 19);
    EXPECT_NE(d.prefixFlags & PrefixFlags::Single, 0);

    Put(0x0300, {0xDD, 0x26, 0x05});
    // On failure just the result is checked; the contents of d are not relied on.
    EXPECT_FALSE(DecodeInstruction(0x0300, d));
}

// Starts every test with an empty breakpoint table, so the markers seen are those of entries the
// test itself sets.
class ListingMarker : public DebuggerTest {};

TEST_F(ListingMarker, UserBreakpointAtTheAddressIsMarkedAtColumn40) {
    Put(0x0100, {0x00, 0xC3, 0x00, 0x02});
    // The marker shows the index relative to FirstUserBreakpoint, so this entry appears as 3.
    Breakpoints().table[FirstUserBreakpoint + 3] = {0x0100, 0, BreakpointFlag::Defined};
    std::string line;
    EXPECT_EQ(ListingLine(0x0100, line), 1);
    // The text ends at column 28 because NOP is padded to eight, and twelve more blanks reach
    // column 40.
    EXPECT_EQ(line, std::string("0100 00             NOP     ") + std::string(12, ' ') + ";Br 3 (d)");
    EXPECT_EQ(line.find(";Br"), 40u);

    // The letter follows the flags: Defined gave (d), Active gives (e).
    Breakpoints().table[FirstUserBreakpoint + 3].flags = BreakpointFlag::Active;
    ListingLine(0x0100, line);
    EXPECT_EQ(line.substr(40), ";Br 3 (e)");

    // No marker elsewhere, none for a freed entry, none for a temporary breakpoint.
    EXPECT_EQ(ListingLine(0x0101, line), 3);
    EXPECT_EQ(line, "0101 C3 00 02       JP      0200");
    // The address stays 0100 and just the flags are cleared, so it is the flags that make an entry
    // count as free.
    Breakpoints().table[FirstUserBreakpoint + 3].flags = 0;
    // Same address and active, but outside the user range, so the line must stay bare and without
    // padding.
    Breakpoints().table[TemporaryBreakpoint0] = {0x0100, 0, BreakpointFlag::Active};
    ListingLine(0x0100, line);
    EXPECT_EQ(line, "0100 00             NOP     ");
}

// Calls the listing function with its own lookups instead of the breakpoint table, which lets
// marker and symbol be switched separately.
TEST_F(ListingMarker, MarkerAndSymbolStandSideBySide) {
    Put(0x0100, {0xC3, 0x03, 0x01});
    const std::string loop = "LOOP";
    // An empty string means no marker at that address.
    const auto marker = [](uint16_t a) { return a == 0x0100 ? std::string("Br 0 (e)") : std::string(); };
    const auto noMarker = [](uint16_t) { return std::string(); };
    // The symbol is known at 0103, the jump target, and not at 0100, so it can appear only if the
    // lookup is made with the operand's address. The lambda hands out a pointer to loop, which
    // must therefore outlive the calls.
    const auto symbol = [&loop](uint16_t a) -> const std::string* { return a == 0x0103 ? &loop : nullptr; };
    const std::string plain = "0100 C3 03 01       JP      0103";
    // Pads the 32-character line to column 40, where the first remark starts, whether it is a
    // marker or a symbol.
    const std::string padded = plain + std::string(40 - plain.size(), ' ');
    struct Case {
        bool withMarker, withSymbol;
        std::string line;
    };
    // With both present the marker comes first, and a blank and a second semicolon separate the
    // symbol from it.
    const Case cases[] = {
        {false, false, plain},
        {true, false, padded + ";Br 0 (e)"},
        {false, true, padded + ";LOOP"},
        {true, true, padded + ";Br 0 (e) ;LOOP"},
    };
    for (const Case& c : cases) {
        ListingLookups lookups;
        // A missing marker is expressed by a lookup that returns an empty string, a missing symbol
        // by leaving symbolAt at its default. Both must add neither padding nor a semicolon.
        if (c.withMarker) lookups.markerAt = marker;
        else lookups.markerAt = noMarker;
        if (c.withSymbol) lookups.symbolAt = symbol;
        std::string line;
        EXPECT_EQ(orvell::ListingLine(MachineBytes, CpuMode::I8080, 0x0100, line, lookups), 3);
        EXPECT_EQ(line, c.line);
    }
}

// Two entries share the address. Number 7 is written first and is active, number 2 is merely
// defined, yet 2 is shown: neither the order of setting nor the state matters, just the position
// in the table.
TEST_F(ListingMarker, TheLowestNumberedUserBreakpointIsShown) {
    // Chosen for its length: the text fills 38 columns, so the marker follows after the two
    // remaining blanks.
    Put(0x0100, {0xDD, 0x36, 0x05, 0x99});
    Breakpoints().table[FirstUserBreakpoint + 7] = {0x0100, 0, BreakpointFlag::Active};
    Breakpoints().table[FirstUserBreakpoint + 2] = {0x0100, 0, BreakpointFlag::Defined};
    std::string line;
    ListingLine(0x0100, line);
    EXPECT_EQ(line, "0100 DD 36 05 99    LD      (IX+05),99  ;Br 2 (d)");
}

}  // namespace
}  // namespace orvell
