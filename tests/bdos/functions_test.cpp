// BDOS functions called directly on a live register set: the registers each
// one returns and leaves, the break check, the top of memory, untrusted
// handles, files of 4 MiB and more, and EndProgram.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "bdos/batch_answers.h"
#include "bdos/fcb.h"
#include "bdos/functions.h"
#include "bdos/resume.h"
#include "console/console.h"
#include "host/files.h"
#include "machine/image.h"
#include "tests/bdos/bdos_harness.h"
#include "tests/support/file_size_limit.h"

namespace orvell::test {
namespace {

class BdosFunctions : public BdosTest {};

// Every function leaves its result in HL, A = L and B = H, as CP/M 2.2
// does: byte results with H = 0, HL = 0 from a function without a result.
// Without READER, reader input leaves A as it was (here 5Ah).
TEST_F(BdosFunctions, EveryFunctionReturnsItsResultInHLAAndB) {
    TempDrives drives;
    MakeFcb(0x1100, "NONE.DAT");
    MakeFcb(0x1200, "NEW.DAT");
    Poke(0x1300, "$");
    Poke(0x1400, {0, 0});   // a console buffer of mx = 0
    M().memory[0x0003] = 0x95;   // the I/O byte
    struct Case { uint8_t c; uint16_t de; uint16_t hl; };
    const Case cases[] = {
        {1, 0, 'k'},        {2, 'x', 0},         {3, 0, 0x5A},        {4, 'x', 0},
        {5, 'x', 0},        {6, 0xFF, 0},        {6, 'y', 0},         {7, 0, 0x95},
        {8, 0x12, 0},       {9, 0x1300, 0},      {10, 0x1400, 0},     {11, 0, 0},
        {12, 0, 0x0022},    {13, 0, 0},          {14, 0, 0},          {15, 0x1100, 0xFF},
        {16, 0x1100, 0xFF}, {17, 0x1100, 0xFF},  {18, 0, 0xFF},       {19, 0x1100, 0xFF},
        {20, 0x1100, 0xFF}, {21, 0x1100, 0xFF},  {22, 0x1200, 0},     {23, 0x1100, 0xFF},
        {24, 0, 0x0003},    {25, 0, 0},          {26, 0x0080, 0},     {27, 0, 0xFE04},
        {28, 0, 0},         {29, 0, 0},          {30, 0x1100, 0xFF},  {31, 0, 0xFF5A},
        {32, 0xFF, 0},      {32, 0x07, 0},       {33, 0x1100, 0xFF},  {34, 0x1100, 0xFF},
        {35, 0x1100, 0xFF}, {36, 0x1200, 0},     {37, 0xFFFF, 0},     {38, 0, 0},
        {39, 0, 0},         {40, 0x1100, 0xFF},  {41, 0, 0},          {200, 0x1234, 0},
    };
    terminal.Type("k");
    for (const Case& c : cases) {
        if (c.c == 10) terminal.Type("\r");
        CpuRegisters before = Sentinel(c.c, c.de);
        CpuRegisters after = Call(c.c, c.de);
        SCOPED_TRACE(testing::Message() << "function " << int(c.c) << " DE " << std::hex << c.de);
        EXPECT_EQ(after.HL(), c.hl);
        EXPECT_EQ(after.A, after.L);
        EXPECT_EQ(after.B, after.H);
        EXPECT_EQ(after.SP, before.SP);
        EXPECT_EQ(after.PC, before.PC);
    }
    EXPECT_TRUE(terminal.input.empty()) << "functions 1 and 10 took their keys";
    EXPECT_EQ(B().dmaAddress, 0x0080);
    EXPECT_EQ(Call(16, 0x1200).A, 0);
    // 0 does not return: the program ends.
    EXPECT_THROW(Call(0, 0), ResumeTransfer);
}

TEST_F(BdosFunctions, DmaAddress) {
    CpuRegisters after = Call(26, 0x2000);
    EXPECT_EQ(B().dmaAddress, 0x2000);
    EXPECT_EQ(after.HL(), 0);
    Call(26, 0xFFF0);
    EXPECT_EQ(B().dmaAddress, 0xFFF0);   // any address is taken
    after = Call(13);
    EXPECT_EQ(B().dmaAddress, 0x0080);
    EXPECT_EQ(after.HL(), 0);
}

TEST_F(BdosFunctions, ConsoleOutputMasks) {
    struct Case { uint8_t mask, e, written; };
    const Case cases[] = {{0x7F, 0xC1, 0x41}, {0xFF, 0xC1, 0xC1}, {0x7F, 0x41, 0x41}};
    for (uint8_t c : {2, 6}) {
        for (const Case& k : cases) {
            terminal.output.clear();
            M().consoleMask = k.mask;
            CpuRegisters after = Call(c, k.e);
            EXPECT_EQ(terminal.output, std::string(1, char(k.written)));
            EXPECT_EQ(after.E, k.written);
            EXPECT_EQ(after.HL(), 0);
        }
    }
    terminal.output.clear();
    M().consoleMask = 0x7F;
    Call(6, 0x00FE);
    EXPECT_EQ(terminal.output, "\x7E");
}

TEST_F(BdosFunctions, PrintStringStopsAtTheTopOfMemory) {
    // No "$" from 0xFFF8 to 0xFFFF: the eight bytes are written, nothing
    // from 0x0000 on, though a "$" is there.
    Poke(0xFFF8, "ABCDEFG\xC8");
    M().memory[0x0000] = 'Z';
    M().memory[0x0001] = '$';
    M().consoleMask = 0x7F;
    Call(9, 0xFFF8);
    EXPECT_EQ(terminal.output, "ABCDEFGH");
    EXPECT_EQ(Byte(0xFFFF), 'H') << "masked in memory";
    EXPECT_EQ(Byte(0x0000), 'Z');
    terminal.output.clear();
    Poke(0x3000, "\xA4$");   // 0xA4 is not "$", its masked form is
    Call(9, 0x3000);
    EXPECT_EQ(terminal.output, "$");
    EXPECT_EQ(Byte(0x3000), 0x24);
}

TEST_F(BdosFunctions, ReadConsoleBufferAtTheTopWrapsInsideMemory) {
    terminal.Type("xyz\r");
    M().memory[0xFFFE] = 4;     // mx
    M().memory[0x0003] = 0xEE;
    M().memory[0x0004] = 0xEE;
    Call(10, 0xFFFE);
    EXPECT_EQ(Byte(0xFFFF), 3);   // n
    EXPECT_EQ(Peek(0x0000, 3), "xyz");
    EXPECT_EQ(Byte(0x0003), 0x00);
    EXPECT_EQ(Byte(0x0004), 0xEE);
    EXPECT_STREQ(B().lineBuffer, "xyz") << "kept for recall";
}

TEST_F(BdosFunctions, ReadConsoleBufferEchoesEnterAsCarriageReturnOnly) {
    // The program writes its own line feed after the line, as under CP/M.
    terminal.Type("ab\r\r");
    Poke(0x3000, {8});
    Call(10, 0x3000);
    EXPECT_EQ(terminal.output, "ab\r");
    Call(10, 0x3000);   // an empty line: the recall template is not shown
    EXPECT_EQ(terminal.output, "ab\r\r");
    EXPECT_EQ(Byte(0x3001), 0);
}

// A batch file's answers take the place of typed lines, one per call,
// shown as typed (control characters as ^X) with the CR of Enter; cut to
// the buffer; the keyboard again when none is left; gone after the end of
// the program.
TEST_F(BdosFunctions, ReadConsoleBufferTakesTheBatchFilesAnswersFirst) {
    terminal.Type("typed\r");
    SetBatchAnswers({"d100,10f", "abc\x01" "defgh", ""});
    Poke(0x3000, {20});
    Call(10, 0x3000);
    EXPECT_EQ(Byte(0x3001), 8);
    EXPECT_EQ(Peek(0x3002, 9), std::string("d100,10f\0", 9));
    EXPECT_STREQ(B().lineBuffer, "d100,10f") << "kept for recall";
    Poke(0x3000, {5});
    Call(10, 0x3000);
    EXPECT_EQ(Byte(0x3001), 5);
    EXPECT_EQ(Peek(0x3002, 5), "abc\x01" "d");
    Poke(0x3000, {20});
    Call(10, 0x3000);
    EXPECT_EQ(Byte(0x3001), 0);
    EXPECT_EQ(terminal.output, "d100,10f\rabc^Ad\r\r");
    Call(10, 0x3000);
    EXPECT_EQ(Peek(0x3001, 6), "\x05typed");

    SetBatchAnswers({"never read"});
    EndProgram();
    EXPECT_FALSE(TakeBatchAnswer().has_value());
}

TEST_F(BdosFunctions, ConsoleInputEchoesOnlyWhatCpmEchoes) {
    struct Case {
        const char* name;
        std::string typed;
        std::vector<uint8_t> returned;
        std::string echoed;
    };
    const Case cases[] = {
        {"ESC, Ctrl-Z, cursor up, x, TAB, CR", "\x1b\x1a\x1b[Ax\t\r", {0x1B, 0x1A, 0xE0, 0x48, 'x', '\t', '\r'},
         "x\t\r"},
        {"F1 (its scan code is the printable ';')", "\x1bOP", {0x00, 0x3B}, ""},
        {"LF and Backspace", "\n\b", {'\n', '\b'}, "\n\b"},
        {"other control characters", "\x01\x07", {0x01, 0x07}, ""},
        // The Backspace key sends DEL on Linux terminals; programs get BS, as on a PC.
        {"the Backspace key", "\x7f", {0x08}, "\b"},
        {"the bytes of a UTF-8 letter", "\xc3\xa4", {0xC3, 0xA4}, "\xc3\xa4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal.output.clear();
        terminal.Type(c.typed);
        std::vector<uint8_t> returned;
        for (size_t i = 0; i < c.returned.size(); ++i) returned.push_back(Call(1).A);
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(terminal.output, c.echoed);
        EXPECT_TRUE(terminal.input.empty());
    }
}

TEST_F(BdosFunctions, ConsoleFunctionsEndTheProgramOnAPendingBreak) {
    for (uint8_t c : {1, 2, 6, 9, 10, 11}) {
        terminal.output.clear();
        M().Set(RunFlag::BreakPending);
        M().Set(RunFlag::Running | RunFlag::InTrap);
        Poke(0x3000, "text$");
        CpuRegisters live = Sentinel(c, 0x3000);
        bool ended = false;
        try {
            BdosCall(M(), live);
        } catch (const ResumeTransfer& transfer) {
            ended = transfer.endProgramRan;
        }
        EXPECT_TRUE(ended) << int(c) << ": the transfer reports the end of the program";
        EXPECT_EQ(terminal.output, "^C\r\n") << int(c);
        EXPECT_FALSE(M().Test(RunFlag::Running));
        EXPECT_FALSE(M().Test(RunFlag::InTrap));
        EXPECT_TRUE(M().Test(RunFlag::BreakPending)) << "left for the command loop";
    }
    // The others do not look.
    for (uint8_t c : {3, 4, 5, 7, 8, 12, 13, 25, 26}) {
        terminal.output.clear();
        M().Set(RunFlag::BreakPending);
        EXPECT_NO_THROW(Call(c, 0x0080)) << int(c);
        EXPECT_EQ(terminal.output, "");
    }
    M().Clear(RunFlag::BreakPending);
}

TEST_F(BdosFunctions, EndProgramClosesEverythingNewestFirst) {
    TempDrives drives;
    WriteHostFile(drives.A("ONE.DAT"), "1");
    WriteHostFile(drives.A("TWO.DAT"), "2");
    MakeFcb(0x1000, "ONE.DAT");
    MakeFcb(0x1100, "TWO.DAT");
    EXPECT_EQ(Call(15, 0x1000).A, 0);
    EXPECT_EQ(Call(15, 0x1100).A, 0);
    host::Handle one = FcbHandle(M(), 0x1000), two = FcbHandle(M(), 0x1100);
    ASSERT_TRUE(host::IsOpen(one));
    ASSERT_TRUE(host::IsOpen(two));
    TheConsole().keyLookahead = 1;
    M().Set(RunFlag::Running | RunFlag::InTrap | RunFlag::BreakPending);
    EndProgram();
    EXPECT_EQ(TheConsole().keyLookahead, 0);
    EXPECT_FALSE(M().Test(RunFlag::Running));
    EXPECT_FALSE(M().Test(RunFlag::InTrap));
    EXPECT_TRUE(M().Test(RunFlag::BreakPending));
    EXPECT_EQ(B().openFileList, nullptr);
    EXPECT_FALSE(host::IsOpen(one));
    EXPECT_FALSE(host::IsOpen(two));
    M().Clear(RunFlag::BreakPending);
}

TEST_F(BdosFunctions, FileFunctionsSetHLAAndB) {
    TempDrives drives;
    WriteHostFile(drives.A("REG.DAT"), std::string(256, 'r'));
    MakeFcb(0x1000, "REG.DAT");
    MakeFcb(0x1100, "NONE.DAT");
    struct Case { uint8_t c; uint16_t fcb; uint8_t result; };
    const Case cases[] = {
        {15, 0x1100, 0xFF}, {15, 0x1000, 0x00}, {20, 0x1000, 0x00}, {21, 0x1000, 0x00},
        {33, 0x1000, 0x00}, {34, 0x1000, 0x00}, {40, 0x1000, 0x00}, {36, 0x1000, 0x00},
        {35, 0x1000, 0x00}, {35, 0x1100, 0xFF}, {17, 0x1000, 0x00}, {18, 0x0000, 0xFF},
        {16, 0x1000, 0x00}, {16, 0x1000, 0x00}, {16, 0x1200, 0xFF}, {22, 0x1100, 0x00},
        {16, 0x1100, 0x00}, {30, 0x1100, 0x00}, {30, 0x1200, 0xFF}, {19, 0x1100, 0x00},
        {19, 0x1100, 0xFF},
    };
    MakeFcb(0x1200, "MISSING.DAT");
    for (const Case& c : cases) {
        CpuRegisters before = Sentinel(c.c, c.fcb);
        CpuRegisters after = Call(c.c, c.fcb);
        SCOPED_TRACE(testing::Message() << "function " << int(c.c) << " Fcb " << std::hex << c.fcb);
        EXPECT_EQ(after.HL(), c.result);
        EXPECT_EQ(after.A, c.result);
        EXPECT_EQ(after.B, 0);
        EXPECT_EQ(after.SP, before.SP);
    }
    // Rename: the new name block at offset 16.
    for (uint8_t result : {0x00, 0xFF}) {
        MakeFcb(0x1000, "REG.DAT");
        MakeFcb(0x1010, "MOVED.DAT");
        CpuRegisters after = Call(23, 0x1000);
        EXPECT_EQ(after.A, result);
        EXPECT_EQ(after.L, result);
        EXPECT_EQ(after.H, 0);
    }
    EXPECT_TRUE(HostFileExists(drives.A("MOVED.DAT")));
    EXPECT_FALSE(HostFileExists(drives.A("REG.DAT")));
}

TEST_F(BdosFunctions, EveryWriteReachesTheHostFileAtOnce) {
    TempDrives drives;
    MakeFcb(0x1000, "NOW.DAT");
    ASSERT_EQ(Call(22, 0x1000).A, 0);
    std::memset(M().memory + 0x80, 'w', 128);
    ASSERT_EQ(Call(21, 0x1000).A, 0);
    EXPECT_EQ(ReadHostFile(drives.A("NOW.DAT")), std::string(128, 'w'));
    M().memory[0x1000 + 33] = 5;
    std::memset(M().memory + 0x80, 'v', 128);
    ASSERT_EQ(Call(34, 0x1000).A, 0);
    EXPECT_EQ(ReadHostFile(drives.A("NOW.DAT")).size(), 6u * 128);
}

TEST_F(BdosFunctions, RecordBufferAtTheTopWrapsInsideMemory) {
    TempDrives drives;
    std::string data;
    for (int i = 0; i < 128; ++i) data += char(i);
    WriteHostFile(drives.A("TOP.DAT"), data + std::string(128, 'b'));
    MakeFcb(0x1000, "TOP.DAT");
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    Call(26, 0xFFC0);
    M().memory[0x0040] = 0x99;
    ASSERT_EQ(Call(20, 0x1000).A, 0);
    EXPECT_EQ(Peek(0xFFC0, 64), data.substr(0, 64));
    EXPECT_EQ(Peek(0x0000, 64), data.substr(64, 64));
    EXPECT_EQ(Byte(0x0040), 0x99);
    // A write from there takes the same 128 bytes.
    M().memory[0x1000 + 33] = 2;
    ASSERT_EQ(Call(34, 0x1000).A, 0);
    EXPECT_EQ(ReadHostFile(drives.A("TOP.DAT")).substr(256), data);
}

TEST_F(BdosFunctions, HandlesInFcbsAreNeverTrusted) {
    TempDrives drives;
    WriteHostFile(drives.A("MINE.DAT"), std::string(128, 'm'));
    WriteHostFile(drives.A("OTHER.DAT"), std::string(128, 'o'));
    // A host file of ORVELL's own, open in the same layer.
    host::Handle own;
    uint16_t action;
    ASSERT_EQ(host::Open("A:OTHER.DAT", own, action, 0, 0, 0x01, 0x42), host::err::None);
    MakeFcb(0x1000, "MINE.DAT");
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    host::Handle mine = FcbHandle(M(), 0x1000);

    // Fcbs that carry ORVELL's handle, the program's handle under another
    // name, or numbers that are no handle at all.
    struct Case { const char* name; host::Handle handle; };
    const Case cases[] = {{"OTHER.DAT", own}, {"MINE.DAT", own}, {"OTHER.DAT", mine},
                          {"MINE.DAT", 0}, {"MINE.DAT", 0xFFFF}, {"X.DAT", 1}};
    std::memset(M().memory + 0x80, 'X', 128);
    for (const Case& c : cases) {
        MakeFcb(0x2000, c.name);
        M().memory[0x2010] = uint8_t(c.handle);
        M().memory[0x2011] = uint8_t(c.handle >> 8);
        for (uint8_t fn : {20, 21, 33, 34}) {
            EXPECT_EQ(Call(fn, 0x2000).A, 0xFF) << c.name << " handle " << c.handle << " function " << int(fn);
        }
        // Close uses no handle either: it only says whether the file exists.
        EXPECT_EQ(Call(16, 0x2000).A, std::string(c.name) == "X.DAT" ? 0xFF : 0x00) << c.name;
    }
    EXPECT_TRUE(host::IsOpen(own));
    EXPECT_TRUE(host::IsOpen(mine));
    EXPECT_EQ(ReadHostFile(drives.A("OTHER.DAT")), std::string(128, 'o'));
    EXPECT_EQ(ReadHostFile(drives.A("MINE.DAT")), std::string(128, 'm'));
    EXPECT_EQ(Call(20, 0x1000).A, 0);   // the real Fcb goes on working
    host::Close(own);
}

TEST_F(BdosFunctions, AReusedHandleNumberDoesNotReviveAStaleFcb) {
    TempDrives drives;
    WriteHostFile(drives.A("FIRST.DAT"), std::string(128, '1'));
    WriteHostFile(drives.A("SECOND.DAT"), std::string(128, '2'));
    MakeFcb(0x1000, "FIRST.DAT");
    MakeFcb(0x1100, "FIRST.DAT");   // a second Fcb of the same file
    MakeFcb(0x1200, "SECOND.DAT");
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    ASSERT_EQ(Call(15, 0x1100).A, 0);
    ASSERT_EQ(Call(16, 0x1000).A, 0);   // closes the host file of both
    ASSERT_EQ(Call(15, 0x1200).A, 0);   // may get the same handle number
    std::memset(M().memory + 0x80, 'X', 128);
    EXPECT_EQ(Call(21, 0x1100).A, 0xFF);
    EXPECT_EQ(Call(16, 0x1100).A, 0x00);   // FIRST.DAT exists; SECOND.DAT's handle stays open
    EXPECT_EQ(Call(20, 0x1200).A, 0x00);
    EXPECT_EQ(Peek(0x80, 128), std::string(128, '2'));
    EXPECT_EQ(ReadHostFile(drives.A("SECOND.DAT")), std::string(128, '2'));
    EXPECT_EQ(ReadHostFile(drives.A("FIRST.DAT")), std::string(128, '1'));
}

class LargeFiles : public BdosTest {
protected:
    void MakeSparse(const std::string& name, off_t size) {
        WriteHostFile(drives.A(name), "");
        ASSERT_EQ(truncate(drives.A(name).c_str(), size), 0);
    }
    TempDrives drives;
};

// Open opens the extent the Fcb names, as CP/M 2.2 does: 40,000 bytes are
// 313 records, extents of 128, 128 and 57; extent 3 shares the last
// directory entry only when EXM is 1 or more.
TEST_F(LargeFiles, OpenOpensTheExtentTheFcbNames) {
    std::string data;
    for (int r = 0; r < 313; ++r) data += std::string(128, char(r));
    WriteHostFile(drives.A("LIB.REL"), data.substr(0, 40000));
    struct Case { uint8_t exm, ex, result, rc; };
    const Case cases[] = {
        {0, 0, 0, 128}, {0, 1, 0, 128}, {0, 2, 0, 57}, {0, 3, 0xFF, 0}, {0, 4, 0xFF, 0},
        {1, 2, 0, 57},  {1, 3, 0, 0},   {1, 4, 0xFF, 0}, {3, 3, 0, 0},  {3, 4, 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "EXM " << int(c.exm) << " ex " << int(c.ex));
        M().memory[0xFF5A + 4] = c.exm;
        MakeFcb(0x1000, "LIB.REL");
        M().memory[0x1000 + 12] = c.ex;
        M().memory[0x1000 + 14] = 5;      // s2: cleared by open
        M().memory[0x1000 + 32] = 3;      // cr: not touched
        ASSERT_EQ(Call(15, 0x1000).A, c.result);
        if (c.result != 0) {
            EXPECT_EQ(B().openFileList, nullptr) << "nothing stays open";
            continue;
        }
        EXPECT_EQ(Byte(0x1000 + 12), c.ex);
        EXPECT_EQ(Byte(0x1000 + 14), 0);
        EXPECT_EQ(Byte(0x1000 + 15), c.rc);
        EXPECT_EQ(Byte(0x1000 + 32), 3);
        // A sequential read goes on from that extent.
        const uint8_t read = Call(20, 0x1000).A;
        const int record = c.ex * 128 + 3;
        EXPECT_EQ(read, record < 313 ? 0 : 1);
        if (record < 313) {
            EXPECT_EQ(Byte(0x80), uint8_t(record));
        }
        EXPECT_EQ(Call(16, 0x1000).A, 0);
    }
    M().memory[0xFF5A + 4] = 0;
}

// Past 4 MiB sequential access carries ex into s2: a 9 MB file is read to
// its end, and 1 MiB read gives record 8,192.
TEST_F(LargeFiles, SequentialAccessCarriesIntoTheModuleByte) {
    MakeSparse("BIG.DAT", 9000000);   // 70,313 records
    {
        FILE* f = std::fopen(drives.A("BIG.DAT").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 4096 * 128, SEEK_SET);
        std::fputs("module one", f);
        std::fseek(f, 70312 * 128, SEEK_SET);
        std::fputs("last", f);
        std::fclose(f);
    }
    MakeFcb(0x1000, "BIG.DAT");
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    EXPECT_EQ(Byte(0x1000 + 15), 128);
    uint32_t read = 0;
    for (; read < 8192; ++read) ASSERT_EQ(Call(20, 0x1000).A, 0) << read;
    ASSERT_EQ(Call(36, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x1000 + 33, 3), std::string("\x00\x20\x00", 3));   // 8,192
    EXPECT_EQ(Byte(0x1000 + 12), 0);    // ex
    EXPECT_EQ(Byte(0x1000 + 14), 2);    // s2
    // Record 4,096 is module 1, extent 0.
    M().memory[0x1000 + 12] = 0;
    M().memory[0x1000 + 14] = 1;
    M().memory[0x1000 + 32] = 0;
    ASSERT_EQ(Call(20, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x80, 10), "module one");
    for (read = 4097; read < 70313; ++read) ASSERT_EQ(Call(20, 0x1000).A, 0) << read;
    EXPECT_EQ(Peek(0x80, 4), "last");
    EXPECT_EQ(Byte(0x80 + 64), 0x1A) << "the short last record is filled";
    EXPECT_EQ(Call(20, 0x1000).A, 1);
    EXPECT_EQ(Call(36, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x1000 + 33, 3), std::string("\xA9\x12\x01", 3));   // the record after the last
    EXPECT_EQ(Call(35, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x1000 + 33, 3), std::string("\xA9\x12\x01", 3));   // 70,313
    EXPECT_EQ(Call(16, 0x1000).A, 0);
}

// Beyond 32 MiB a file ends for programs, with one line said at its first
// open in a program.
TEST_F(LargeFiles, FilesBeyond32MiBShowTheirFirst32MiBWithAWarning) {
    MakeSparse("HUGE.DAT", 3LL << 30);
    MakeFcb(0x1000, "HUGE.DAT");
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    EXPECT_EQ(terminal.output, std::string("\r\nDatei HUGE.DAT") + LargeFileText);
    ASSERT_EQ(Call(16, 0x1000).A, 0);
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    EXPECT_EQ(terminal.output, std::string("\r\nDatei HUGE.DAT") + LargeFileText) << "once per program";
    // The last record reached, then the end.
    M().memory[0x1000 + 12] = 31;
    M().memory[0x1000 + 14] = 63;
    M().memory[0x1000 + 32] = 127;
    EXPECT_EQ(Call(20, 0x1000).A, 0);
    EXPECT_EQ(Byte(0x1000 + 14), 64);
    EXPECT_EQ(Call(20, 0x1000).A, 1);
    std::memset(M().memory + 0x80, 'R', 128);
    EXPECT_EQ(Call(21, 0x1000).A, 0xFF);
    Poke(0x1000 + 33, {0x00, 0x00, 0x04});   // record 262,144
    EXPECT_EQ(Call(33, 0x1000).A, 1);
    EXPECT_EQ(Call(34, 0x1000).A, 0xFF);
    EXPECT_EQ(Call(35, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x1000 + 33, 3), std::string("\x00\x00\x04", 3));
    ASSERT_EQ(Call(17, 0x1000).A, 0);
    EXPECT_EQ(Byte(0x80 + 12), 31);
    EXPECT_EQ(Byte(0x80 + 14), 63);
    EXPECT_EQ(Byte(0x80 + 15), 128);
    EndProgram();
    terminal.output.clear();
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    EXPECT_NE(terminal.output, "") << "the next program is told again";
}

// Function 40 writes as 34 does; the records before it read as zeros.
TEST_F(LargeFiles, WriteRandomWithZeroFill) {
    MakeFcb(0x1000, "ZERO.DAT");
    ASSERT_EQ(Call(22, 0x1000).A, 0);
    std::memset(M().memory + 0x80, 'a', 128);
    ASSERT_EQ(Call(21, 0x1000).A, 0);
    Poke(0x1000 + 33, {10, 0, 0});
    std::memset(M().memory + 0x80, 'z', 128);
    ASSERT_EQ(Call(40, 0x1000).A, 0);
    EXPECT_EQ(Byte(0x1000 + 32), 10) << "positioned at its record";
    std::string data = ReadHostFile(drives.A("ZERO.DAT"));
    EXPECT_EQ(data, std::string(128, 'a') + std::string(9 * 128, '\0') + std::string(128, 'z'));
    Poke(0x1000 + 33, {5, 0, 0});
    ASSERT_EQ(Call(33, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x80, 128), std::string(128, '\0'));
}

TEST_F(BdosFunctions, AFileWithoutWritePermissionOpensForReadingOnly) {
    TempDrives drives;
    WriteHostFile(drives.A("RO.DAT"), std::string(128, 'q'));
    ASSERT_EQ(chmod(drives.A("RO.DAT").c_str(), 0444), 0);
    MakeFcb(0x1000, "RO.DAT");
    ASSERT_EQ(Call(15, 0x1000).A, 0x00);
    EXPECT_EQ(Byte(0x1000 + 15), 1);   // rc: one record
    ASSERT_EQ(Call(20, 0x1000).A, 0x00);
    EXPECT_EQ(Peek(0x0080, 128), std::string(128, 'q'));
    // Writing fails and leaves the file as it was.
    M().memory[0x1000 + 32] = 0;
    EXPECT_EQ(Call(21, 0x1000).A, 0xFF);
    M().memory[0x1000 + 33] = 0;
    EXPECT_EQ(Call(34, 0x1000).A, 0xFF);
    EXPECT_EQ(ReadHostFile(drives.A("RO.DAT")), std::string(128, 'q'));
    EXPECT_EQ(Call(16, 0x1000).A, 0x00);
}

// Under a size limit of 300 bytes the third record fits only in part: a
// write cut short fails as a failed write does and leaves the position on
// that record; every write that returned 0 is on disk.
TEST_F(BdosFunctions, ARecordCutShortByTheSizeLimitIsNotWritten) {
    TempDrives drives;
    MakeFcb(0x1000, "FULL.DAT");
    ASSERT_EQ(Call(22, 0x1000).A, 0);
    struct Case { uint8_t c; uint32_t record; char fill; uint8_t result, ex, cr, rc; };
    const Case cases[] = {
        {21, 0, 'a', 0x00, 0, 1, 1},
        {21, 0, 'b', 0x00, 0, 2, 2},
        {21, 0, 'c', 0xFF, 0, 2, 2},   // 44 of its bytes fit
        {21, 0, 'c', 0xFF, 0, 2, 2},   // nothing fits
        {34, 1, 'B', 0x00, 0, 1, 2},   // below the limit: written
        {34, 2, 'C', 0xFF, 0, 2, 2},   // cut short: the end stays
        {34, 200, 'D', 0xFF, 1, 72, 0},
    };
    {
        FileSizeLimit limit(300);
        ASSERT_TRUE(limit.Set());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "function " << int(c.c) << " fill " << c.fill);
            M().memory[0x1000 + 33] = uint8_t(c.record);
            M().memory[0x1000 + 34] = uint8_t(c.record >> 8);
            std::memset(M().memory + 0x80, c.fill, 128);
            EXPECT_EQ(Call(c.c, 0x1000).A, c.result);
            EXPECT_EQ(Byte(0x1000 + 12), c.ex);
            EXPECT_EQ(Byte(0x1000 + 32), c.cr);
            EXPECT_EQ(Byte(0x1000 + 15), c.rc);
        }
    }
    EXPECT_EQ(ReadHostFile(drives.A("FULL.DAT")).substr(0, 256), std::string(128, 'a') + std::string(128, 'B'));
    EXPECT_EQ(Call(16, 0x1000).A, 0);
}

// Random access moves the sequential position to its record, as CP/M does:
// PIP's verify reads back with random reads and then rewrites the last
// record sequentially.
TEST_F(BdosFunctions, RandomAccessMovesTheSequentialPosition) {
    TempDrives drives;
    std::string data;
    for (int r = 0; r < 300; ++r) data += std::string(128, char(r));
    WriteHostFile(drives.A("RAND.DAT"), data);   // extent 2 holds 44 records
    MakeFcb(0x1000, "RAND.DAT");
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    struct Case { uint8_t c; uint32_t record; uint8_t result, ex, s2, cr, rc; };
    const Case cases[] = {
        {33, 5, 0, 0, 0, 5, 128},
        {33, 299, 0, 2, 0, 43, 44},
        {33, 300, 1, 2, 0, 44, 44},        // the end: positioned all the same
        {33, 400, 1, 3, 0, 16, 0},         // an extent past the end holds nothing
        {33, 40000, 1, 24, 9, 64, 0},      // extent 312: module 9, extent 24
        {33, 262144, 1, 0, 64, 0, 0},      // past the 32 MiB reach
        {34, 310, 0, 2, 0, 54, 55},        // the end moves
        {34, 383, 0, 2, 0, 127, 128},
        {34, 100, 0, 0, 0, 100, 128},      // before the end
        {34, 40000, 0, 24, 9, 64, 65},
        {34, 262144, 0xFF, 0, 64, 0, 0},   // no write past 32 MiB
        {33, 7, 0, 0, 0, 7, 128},
    };
    std::memset(M().memory + 0x80, 'W', 128);
    for (const Case& c : cases) {
        M().memory[0x1000 + 33] = uint8_t(c.record);
        M().memory[0x1000 + 34] = uint8_t(c.record >> 8);
        M().memory[0x1000 + 35] = uint8_t(c.record >> 16);
        SCOPED_TRACE(testing::Message() << "function " << int(c.c) << " record " << c.record);
        EXPECT_EQ(Call(c.c, 0x1000).A, c.result);
        EXPECT_EQ(Byte(0x1000 + 12), c.ex);
        EXPECT_EQ(Byte(0x1000 + 14), c.s2);
        EXPECT_EQ(Byte(0x1000 + 32), c.cr);
        EXPECT_EQ(Byte(0x1000 + 15), c.rc);
    }
    // After the random read of record 7 a sequential read reads record 7
    // again, and set random record names the record after it.
    ASSERT_EQ(Call(20, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x80, 128), std::string(128, char(7)));
    ASSERT_EQ(Call(36, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x1000 + 33, 3), std::string("\x08\x00\x00", 3));
    EXPECT_EQ(Call(16, 0x1000).A, 0);
}

// Question marks in the name of a delete remove every file a search would
// list, as on CP/M, without disturbing a search in progress.
TEST_F(BdosFunctions, SearchWithDriveQuestionMarkListsTheCurrentDrive) {
    TempDrives drives;
    WriteHostFile(drives.A("ONE.DAT"), "1");
    WriteHostFile(drives.A("TWO.DAT"), "2");
    FillTestFcb(0x1000, "????????.???");
    M().memory[0x1000] = '?';
    ASSERT_EQ(Call(17, 0x1000).A, 0);
    EXPECT_EQ(Byte(0x80), 0);   // user 0
    EXPECT_EQ(Peek(0x80 + 1, 11), "ONE     DAT");
    ASSERT_EQ(Call(18).A, 0);
    EXPECT_EQ(Peek(0x80 + 1, 11), "TWO     DAT");
    EXPECT_EQ(Call(18).A, 0xFF);
    EXPECT_EQ(Byte(0x1000), '?');   // the program's Fcb is left as it was
}

TEST_F(BdosFunctions, DeleteWithQuestionMarks) {
    TempDrives drives;
    for (const char* name : {"ONE.$$$", "TWO.$$$", "KEEP.TXT", "LAST.TXT", "my x.$$$"})
        WriteHostFile(drives.A(name), "a");
    WriteHostFile(drives.B("THREE.$$$"), "b");
    FillTestFcb(0x1000, "????????.TXT");
    ASSERT_EQ(Call(17, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x80 + 1, 11), "KEEP    TXT");

    FillTestFcb(0x1100, "*.$$$");
    CpuRegisters before = Sentinel(19, 0x1100);
    CpuRegisters after = Call(19, 0x1100);
    EXPECT_EQ(after.A, 0x00);
    EXPECT_EQ(after.L, 0x00);
    EXPECT_EQ(after.H, 0x00);
    EXPECT_EQ(after.SP, before.SP);
    // A name no Fcb can hold is no CP/M file: it stays.
    EXPECT_EQ(ListHostDirectory(drives.A()), (std::vector<std::string>{"KEEP.TXT", "LAST.TXT", "my x.$$$"}));
    EXPECT_EQ(ListHostDirectory(drives.B()), (std::vector<std::string>{"THREE.$$$"}));
    ASSERT_EQ(Call(18).A, 0) << "the search of function 17 goes on";
    EXPECT_EQ(Peek(0x80 + 1, 11), "LAST    TXT");
    EXPECT_EQ(Call(19, 0x1100).A, 0xFF) << "nothing matches now";

    FillTestFcb(0x1100, "B:*.$$$");
    EXPECT_EQ(Call(19, 0x1100).A, 0x00);
    EXPECT_EQ(ListHostDirectory(drives.B()), std::vector<std::string>{});

    // A read-only file does not go, and the delete reports the failure.
    WriteHostFile(drives.A("RO.$$$"), "r");
    WriteHostFile(drives.A("RW.$$$"), "w");
    ASSERT_EQ(chmod(drives.A("RO.$$$").c_str(), 0444), 0);
    FillTestFcb(0x1100, "R?.$$$");
    EXPECT_EQ(Call(19, 0x1100).A, 0xFF);
    EXPECT_TRUE(HostFileExists(drives.A("RO.$$$")));
    EXPECT_FALSE(HostFileExists(drives.A("RW.$$$")));
    chmod(drives.A("RO.$$$").c_str(), 0644);
}

// CP/M has no open files: a program deletes a file it never closed and makes
// it again, or makes one that a program before it in a chain left open.
// Nothing goes through a stale handle.
TEST_F(BdosFunctions, MakeAfterDeleteOfAnOpenFileStartsAfresh) {
    TempDrives drives;
    MakeFcb(0x1000, "$CTMP1.$$$");
    MakeFcb(0x1100, "$CTMP1.$$$");   // the chain's earlier program
    ASSERT_EQ(Call(22, 0x1100).A, 0);
    std::memset(M().memory + 0x80, 'o', 128);
    ASSERT_EQ(Call(21, 0x1100).A, 0);
    ASSERT_EQ(Call(19, 0x1000).A, 0);      // delete, never closed
    EXPECT_EQ(B().openFileList, nullptr) << "the delete dropped its record";
    EXPECT_EQ(Call(21, 0x1100).A, 0xFF) << "no write through the deleted file's handle";
    ASSERT_EQ(Call(22, 0x1000).A, 0);      // made again
    std::memset(M().memory + 0x80, 'n', 128);
    ASSERT_EQ(Call(21, 0x1000).A, 0);
    // A make of a name still open closes that record and empties the file.
    MakeFcb(0x1200, "$CTMP1.$$$");
    ASSERT_EQ(Call(22, 0x1200).A, 0);
    std::memset(M().memory + 0x80, 'm', 128);
    ASSERT_EQ(Call(21, 0x1200).A, 0);
    EXPECT_EQ(Call(21, 0x1000).A, 0xFF) << "the remade file's old handle is gone";
    ASSERT_EQ(Call(16, 0x1200).A, 0);
    EXPECT_EQ(ReadHostFile(drives.A("$CTMP1.$$$")), std::string(128, 'm'));
    // A wildcard delete drops the records of what it deletes.
    MakeFcb(0x1300, "WILD.TMP");
    ASSERT_EQ(Call(22, 0x1300).A, 0);
    FillTestFcb(0x1400, "*.TMP");
    ASSERT_EQ(Call(19, 0x1400).A, 0);
    EXPECT_EQ(B().openFileList, nullptr);
}

// Bytes 16 to 31 are the program's: after it writes into them, read, write
// and close of the open file go on.
TEST_F(BdosFunctions, ProgramWritesIntoTheMapBytesDoNotLoseTheFile) {
    TempDrives drives;
    MakeFcb(0x1000, "OUT.DAT");
    ASSERT_EQ(Call(22, 0x1000).A, 0);
    Poke(0x1000 + 15, std::string("DE\0\0\0", 5));   // text in bytes 15 to 19, handle zeroed
    std::memset(M().memory + 0x80, 'w', 128);
    ASSERT_EQ(Call(21, 0x1000).A, 0);
    std::memset(M().memory + 0x1000 + 16, 0xFF, 16);     // the whole map
    ASSERT_EQ(Call(21, 0x1000).A, 0);
    Poke(0x1000 + 33, {0, 0, 0});
    ASSERT_EQ(Call(33, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x80, 128), std::string(128, 'w'));
    ASSERT_EQ(Call(16, 0x1000).A, 0);
    EXPECT_EQ(B().openFileList, nullptr) << "the close closed it";
    EXPECT_EQ(ReadHostFile(drives.A("OUT.DAT")), std::string(256, 'w'));
    // Another Fcb of the same name that never opened it is not taken for it.
    MakeFcb(0x1000, "OUT.DAT");
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    MakeFcb(0x1100, "OUT.DAT");
    EXPECT_EQ(Call(20, 0x1100).A, 0xFF);
    EXPECT_EQ(Call(16, 0x1000).A, 0);
}

// Rename keeps the file on the drive of byte 0, whatever byte 16 says.
TEST_F(BdosFunctions, RenameIgnoresTheDriveOfTheNewName) {
    TempDrives drives;
    struct Case { const char* old; uint8_t newDrive; const char* newName; const char* on; };
    const Case cases[] = {
        {"SIEVE.SRC", 0x2A, "SIEVE.BAK", "a"},
        {"SIEVE.BAK", 2, "SIEVE.OLD", "a"},          // B: named, A:'s file renamed on A:
        {"B:ONE.DAT", 1, "TWO.DAT", "b"},
        {"B:TWO.DAT", 0, "THREE.DAT", "b"},
    };
    WriteHostFile(drives.A("SIEVE.SRC"), "src");
    WriteHostFile(drives.B("ONE.DAT"), "one");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old);
        MakeFcb(0x1000, c.old);
        MakeFcb(0x1010, c.newName);
        M().memory[0x1010] = c.newDrive;
        EXPECT_EQ(Call(23, 0x1000).A, 0);
        const std::string dir = c.on[0] == 'a' ? drives.A() : drives.B();
        EXPECT_TRUE(HostFileExists(dir + "/" + c.newName));
    }
    EXPECT_EQ(ListHostDirectory(drives.A()), std::vector<std::string>{"SIEVE.OLD"});
    EXPECT_EQ(ListHostDirectory(drives.B()), std::vector<std::string>{"THREE.DAT"});
}

}  // namespace
}  // namespace orvell::test
