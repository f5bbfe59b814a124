// BDOS functions called directly on a live register set: the registers each
// one returns and leaves, the break check, the top of memory, untrusted
// handles, files of 4 MiB and more, and EndProgram.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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

bool Same(const CpuRegisters& x, const CpuRegisters& y) {
    return x.A == y.A && x.F == y.F && x.B == y.B && x.C == y.C && x.D == y.D && x.E == y.E && x.H == y.H &&
           x.L == y.L && x.SP == y.SP && x.PC == y.PC;
}

class BdosFunctions : public BdosTest {};

TEST_F(BdosFunctions, FunctionsWithoutEffectChangeNoRegister) {
    std::vector<int> numbers = {3, 4, 5, 7, 8, 28, 32, 37};
    for (int c = 38; c <= 255; ++c) numbers.push_back(c);
    for (int c : numbers) {
        for (uint16_t de : {0x0000, 0x00FF, 0x1234}) {
            if (c == 32 && de == 0x00FF) continue;   // get user code answers
            CpuRegisters before = Sentinel(uint8_t(c), de);
            CpuRegisters after = Call(uint8_t(c), de);
            EXPECT_TRUE(Same(before, after)) << "function " << c << " DE " << de;
        }
    }
    EXPECT_EQ(terminal.output, "");
    EXPECT_EQ(B().dmaAddress, 0x0080);
}

TEST_F(BdosFunctions, ResultRegistersOfTheSystemFunctions) {
    struct Case { uint8_t c; uint8_t a; uint16_t hl; };
    const Case cases[] = {
        {12, 0x22, 0x0022},
        {27, 0x04, 0xFE04},
        {29, 0x00, 0x0000},
    };
    for (const Case& c : cases) {
        CpuRegisters before = Sentinel(c.c, 0x1234);
        CpuRegisters after = Call(c.c, 0x1234);
        EXPECT_EQ(after.A, c.a) << int(c.c);
        EXPECT_EQ(after.HL(), c.hl) << int(c.c);
        after.A = before.A;
        after.SetHL(before.HL());
        EXPECT_TRUE(Same(before, after)) << "function " << int(c.c) << " changed more";
    }
}

// There is one user area, 0: get user code (E = 0xFF) says so, whatever A
// held; setting a user code changes nothing.
TEST_F(BdosFunctions, GetUserCodeReturnsUserZero) {
    for (uint16_t de : {0x00FF, 0x12FF}) {
        CpuRegisters before = Sentinel(32, de);
        CpuRegisters after = Call(32, de);
        EXPECT_EQ(after.A, 0) << de;
        EXPECT_EQ(after.L, 0) << de;
        after.A = before.A;
        after.L = before.L;
        EXPECT_TRUE(Same(before, after)) << "function 32 changed more";
    }
}

TEST_F(BdosFunctions, DmaAddress) {
    CpuRegisters after = Call(26, 0x2000);
    EXPECT_EQ(B().dmaAddress, 0x2000);
    EXPECT_EQ(after.A, 0x5A);
    Call(26, 0xFFF0);
    EXPECT_EQ(B().dmaAddress, 0xFFF0);   // any address is taken
    after = Call(13);
    EXPECT_EQ(B().dmaAddress, 0x0080);
    EXPECT_EQ(after.A, 0x5A);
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
            EXPECT_EQ(after.A, 0x5A);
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

TEST_F(BdosFunctions, FileFunctionsSetAAndLAndKeepOrClearH) {
    TempDrives drives;
    WriteHostFile(drives.A("REG.DAT"), std::string(256, 'r'));
    MakeFcb(0x1000, "REG.DAT");
    MakeFcb(0x1100, "NONE.DAT");
    struct Case { uint8_t c; uint16_t fcb; uint8_t result; bool clearsH; };
    const Case cases[] = {
        {15, 0x1100, 0xFF, false}, {15, 0x1000, 0x00, false}, {20, 0x1000, 0x00, false},
        {21, 0x1000, 0x00, false}, {33, 0x1000, 0x00, false}, {34, 0x1000, 0x00, false},
        {36, 0x1000, 0x00, false}, {35, 0x1000, 0x00, false}, {35, 0x1100, 0xFF, false},
        {17, 0x1000, 0x00, false}, {18, 0x0000, 0xFF, false}, {16, 0x1000, 0x00, false},
        {16, 0x1000, 0x00, false}, {16, 0x1200, 0xFF, false}, {22, 0x1100, 0x00, false},
        {16, 0x1100, 0x00, false},
        {30, 0x1100, 0x00, true},  {30, 0x1200, 0xFF, true},  {19, 0x1100, 0x00, true},
        {19, 0x1100, 0xFF, true},
    };
    MakeFcb(0x1200, "MISSING.DAT");
    for (const Case& c : cases) {
        CpuRegisters before = Sentinel(c.c, c.fcb);
        CpuRegisters after = Call(c.c, c.fcb);
        SCOPED_TRACE(testing::Message() << "function " << int(c.c) << " Fcb " << std::hex << c.fcb);
        EXPECT_EQ(after.A, c.result);
        EXPECT_EQ(after.L, c.result);
        EXPECT_EQ(after.H, c.clearsH ? 0 : before.H);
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

TEST_F(LargeFiles, OpenReportsWhatTheFieldsCanHold) {
    struct Case { off_t size; uint8_t d2, d3, rc; };
    const Case cases[] = {
        {4194176, 255, 127, 128},        // 32,767 records: still fits
        {4194177, 255, 128, 128},        // 4 MiB and more: extent 255 full
        {5 * 1024 * 1024, 255, 128, 128},
        {3LL << 30, 255, 128, 128},      // 3 GiB
    };
    for (const Case& c : cases) {
        MakeSparse("BIG.DAT", c.size);
        MakeFcb(0x1000, "BIG.DAT");
        ASSERT_EQ(Call(15, 0x1000).A, 0) << c.size;
        EXPECT_EQ(Byte(0x1000 + 18), c.d2) << c.size;
        EXPECT_EQ(Byte(0x1000 + 19), c.d3) << c.size;
        EXPECT_EQ(Byte(0x1000 + 15), c.rc) << c.size;
        EXPECT_EQ(Call(16, 0x1000).A, 0);
    }
}

TEST_F(LargeFiles, SequentialAccessEndsAtTheLastExtentInsteadOfWrapping) {
    MakeSparse("BIG.DAT", 5 * 1024 * 1024);
    MakeFcb(0x1000, "BIG.DAT");
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    M().memory[0x1000 + 12] = 255;   // ex
    M().memory[0x1000 + 32] = 127;   // cr: record 32,767
    EXPECT_EQ(Call(20, 0x1000).A, 0);
    EXPECT_EQ(Byte(0x1000 + 12), 255);
    EXPECT_EQ(Byte(0x1000 + 32), 0x80);
    EXPECT_EQ(Byte(0x1000 + 15), 128);
    EXPECT_EQ(Call(20, 0x1000).A, 1) << "the end of what sequential access reaches";
    EXPECT_EQ(Call(21, 0x1000).A, 0xFF) << "no write wraps to the start of the file";
    EXPECT_EQ(Call(36, 0x1000).A, 0);
    EXPECT_EQ(Byte(0x1000 + 33), 0x00);
    EXPECT_EQ(Byte(0x1000 + 34), 0x80);   // 32,768
    EXPECT_EQ(Byte(0x1000 + 35), 0x00);
    // Random access goes on past 4 MiB.
    M().memory[0x1000 + 33] = 0x00;
    M().memory[0x1000 + 34] = 0x90;
    std::memset(M().memory + 0x80, 'R', 128);
    EXPECT_EQ(Call(34, 0x1000).A, 0);
    EXPECT_EQ(Call(35, 0x1000).A, 0);
    EXPECT_EQ(Byte(0x1000 + 33), 0x00);
    EXPECT_EQ(Byte(0x1000 + 34), 0xA0);   // 40,960 records: 5 MiB
    EXPECT_EQ(Byte(0x1000 + 35), 0x00);
}

TEST_F(LargeFiles, WritingExactly4MiBSequentially) {
    MakeFcb(0x1000, "FULL.DAT");
    ASSERT_EQ(Call(22, 0x1000).A, 0);
    // The last record of the last extent, as 32,767 writes would leave it.
    M().memory[0x1000 + 12] = 255;
    M().memory[0x1000 + 32] = 127;
    std::memset(M().memory + 0x80, 'L', 128);
    EXPECT_EQ(Call(21, 0x1000).A, 0);
    EXPECT_EQ(Call(21, 0x1000).A, 0xFF);
    std::string data = ReadHostFile(drives.A("FULL.DAT"));
    ASSERT_EQ(data.size(), 4194304u);
    EXPECT_EQ(data.substr(4194304 - 128), std::string(128, 'L'));
    EXPECT_EQ(data.substr(0, 128), std::string(128, '\0')) << "record 0 not overwritten";
}

TEST_F(LargeFiles, SizeOfHugeFilesIsCut) {
    MakeSparse("HUGE.DAT", 3LL << 30);   // 25,165,824 records: more than 24 bits
    MakeFcb(0x1000, "HUGE.DAT");
    ASSERT_EQ(Call(35, 0x1000).A, 0);
    EXPECT_EQ(Peek(0x1000 + 33, 3), "\xFF\xFF\xFF");
    ASSERT_EQ(Call(17, 0x1000).A, 0);
    EXPECT_EQ(Byte(0x80 + 12), 255);
    EXPECT_EQ(Byte(0x80 + 15), 128);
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
    struct Case { uint8_t c; uint32_t record; char fill; uint8_t result, ex, cr, rc, d3; };
    const Case cases[] = {
        {21, 0, 'a', 0x00, 0, 1, 1, 1},
        {21, 0, 'b', 0x00, 0, 2, 2, 2},
        {21, 0, 'c', 0xFF, 0, 2, 2, 2},   // 44 of its bytes fit
        {21, 0, 'c', 0xFF, 0, 2, 2, 2},   // nothing fits
        {34, 1, 'B', 0x00, 0, 1, 2, 2},   // below the limit: written
        {34, 2, 'C', 0xFF, 0, 2, 2, 2},   // cut short: the end stays
        {34, 200, 'D', 0xFF, 1, 72, 0, 2},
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
            EXPECT_EQ(Byte(0x1000 + 18), 0);
            EXPECT_EQ(Byte(0x1000 + 19), c.d3);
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
    WriteHostFile(drives.A("RAND.DAT"), data);   // d2 = 2, d3 = 44
    MakeFcb(0x1000, "RAND.DAT");
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    struct Case { uint8_t c; uint32_t record; uint8_t result, ex, cr, rc, d2, d3; };
    const Case cases[] = {
        {33, 5, 0, 0, 5, 128, 2, 44},
        {33, 299, 0, 2, 43, 44, 2, 44},
        {33, 300, 1, 2, 44, 44, 2, 44},       // the end: positioned all the same
        {33, 400, 1, 3, 16, 0, 2, 44},        // an extent past the end holds nothing
        {33, 40000, 1, 255, 0x80, 0, 2, 44},  // beyond ex and cr: past the last record
        {34, 310, 0, 2, 54, 55, 2, 55},       // the end moves
        {34, 383, 0, 2, 127, 128, 3, 0},
        {34, 100, 0, 0, 100, 128, 3, 0},      // before the end: d2, d3 stay
        {34, 40000, 0, 255, 0x80, 128, 255, 128},
        {33, 7, 0, 0, 7, 128, 255, 128},
    };
    std::memset(M().memory + 0x80, 'W', 128);
    for (const Case& c : cases) {
        M().memory[0x1000 + 33] = uint8_t(c.record);
        M().memory[0x1000 + 34] = uint8_t(c.record >> 8);
        M().memory[0x1000 + 35] = uint8_t(c.record >> 16);
        SCOPED_TRACE(testing::Message() << "function " << int(c.c) << " record " << c.record);
        EXPECT_EQ(Call(c.c, 0x1000).A, c.result);
        EXPECT_EQ(Byte(0x1000 + 12), c.ex);
        EXPECT_EQ(Byte(0x1000 + 32), c.cr);
        EXPECT_EQ(Byte(0x1000 + 15), c.rc);
        EXPECT_EQ(Byte(0x1000 + 18), c.d2);
        EXPECT_EQ(Byte(0x1000 + 19), c.d3);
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

}  // namespace
}  // namespace orvell::test
