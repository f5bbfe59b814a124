// Fcb name mapping, attributes, the open file list and the record upkeep.
#include <cstring>

#include "bdos/fcb.h"
#include "bdos/functions.h"
#include "tests/bdos/bdos_harness.h"

namespace orvell::test {
namespace {

class FcbMapping : public BdosTest {
protected:
    static constexpr uint16_t F = 0x1000;

    // An Fcb from raw drive, 8 name and 3 type bytes.
    static void RawFcb(uint16_t at, uint8_t drive, const char* name8, const char* type3) {
        std::memset(M().memory + at, 0, 36);
        M().memory[at] = drive;
        std::memcpy(M().memory + at + 1, name8, 8);
        std::memcpy(M().memory + at + 9, type3, 3);
    }
    static std::string HostName(uint16_t at) {
        char out[HostFileNameSize];
        std::memset(out, 0x7E, sizeof out);
        MakeHostFileName(M(), at, out);
        return out;
    }
};

TEST_F(FcbMapping, HostFileNames) {
    struct Case { uint8_t drive; const char* name; const char* type; const char* host; };
    const Case cases[] = {
        {2, "TEST    ", "COM", "B:TEST.COM"},
        {0, "TEST    ", "   ", "TEST."},
        {0, "FOO     ", "   ", "FOO."},
        {0, "A BCDEFG", "TXT", "A.TXT"},           // bytes after a blank are not used
        {0, "ABCDEFGH", "T X", "ABCDEFGH.T"},
        {1, "abc     ", "txt", "A:abc.txt"},       // case kept
        {0, "????????", "???", "????????.???"},
        {26, "ZZZZZZZZ", "ZZZ", "Z:ZZZZZZZZ.ZZZ"},  // the longest: 14 characters
    };
    for (const Case& c : cases) {
        RawFcb(F, c.drive, c.name, c.type);
        EXPECT_EQ(HostName(F), c.host) << c.name << "." << c.type;
    }
}

TEST_F(FcbMapping, AttributeBitsDoNotChangeTheName) {
    RawFcb(F, 0, "DATA    ", "TXT");
    std::string plain = HostName(F);
    for (int i = 1; i <= 11; ++i) M().memory[F + i] |= 0x80;
    EXPECT_EQ(HostName(F), plain);
    EXPECT_EQ(HostName(F), "DATA.TXT");
}

TEST_F(FcbMapping, RenameBlockAtOffset16) {
    RawFcb(F, 0, "OLD     ", "TXT");
    M().memory[F + 16] = 2;
    std::memcpy(M().memory + F + 17, "NEW     DAT", 11);
    EXPECT_EQ(HostName(F + 16), "B:NEW.DAT");
}

TEST_F(FcbMapping, NamesThatCannotBeFilesOfTheirDrive) {
    struct Case { uint8_t drive; const char* name; const char* type; bool usable; };
    const Case cases[] = {
        {0, "GOOD    ", "TXT", true},
        {26, "GOOD    ", "TXT", true},
        {0, "????????", "???", true},
        {0, "NAME    ", "   ", true},
        {27, "GOOD    ", "TXT", false},        // no drive letter
        {0x3F, "GOOD    ", "TXT", false},
        {0, "        ", "TXT", false},         // no name: ".TXT" or "." would be left
        {0, "..      ", "   ", false},
        {0, "A/B     ", "TXT", false},
        {0, "..\\X    ", "TXT", false},
        {0, "X       ", "/  ", false},
        {0, "C:FOO   ", "TXT", false},
        {0, "A.B     ", "TXT", false},
        {0, "A\tB     ", "TXT", false},
        {0, "A B/    ", "TXT", true},          // after the first blank nothing is used
    };
    for (const Case& c : cases) {
        RawFcb(F, c.drive, c.name, c.type);
        EXPECT_EQ(HostFileNameIsUsable(M(), F), c.usable) << int(c.drive) << " " << c.name << "." << c.type;
    }
    // Bit 7 is not part of the name: a '/' with bit 7 set (0xAF) is still '/'.
    RawFcb(F, 0, "A\xAF      ", "TXT");
    EXPECT_FALSE(HostFileNameIsUsable(M(), F));
}

TEST_F(FcbMapping, AttributesFromTypeBits) {
    struct Case { uint8_t t1, t2, t3; uint16_t attributes; };
    const Case cases[] = {
        {'T', 'X', 'T', 0x00},
        {'T' | 0x80, 'X', 'T', 0x01},
        {'T', 'X' | 0x80, 'T', 0x02},
        {'T', 'X', 'T' | 0x80, 0x20},
        {'T' | 0x80, 'X' | 0x80, 'T' | 0x80, 0x23},
    };
    for (const Case& c : cases) {
        RawFcb(F, 0, "NAME    ", "TXT");
        for (int i = 1; i <= 8; ++i) M().memory[F + i] |= 0x80;   // name bits take no part
        Poke(F + 9, {c.t1, c.t2, c.t3});
        EXPECT_EQ(FcbAttributes(M(), F), c.attributes);
    }
}

TEST_F(FcbMapping, OpenFileListNewestFirstKeyedByDriveNameAndType) {
    RawFcb(0x1000, 1, "ONE     ", "TXT");
    RawFcb(0x1100, 2, "TWO     ", "TXT");
    RawFcb(0x1200, 0, "ONE     ", "TXT");     // the same file through the current drive, A:
    RawFcb(0x1300, 0, "O\xCE" "E     ", "T\xD8T");   // bit 7 set: still ONE.TXT
    RawFcb(0x1400, 0, "ONE     ", "TXX");
    RawFcb(0x1500, 2, "ONE     ", "TXT");     // B:ONE.TXT is another file

    ASSERT_TRUE(AddOpenFile(M(), 0x1000, 11));
    ASSERT_TRUE(AddOpenFile(M(), 0x1100, 12));
    EXPECT_EQ(B().openFileList->handle, 12);   // the newest is the head
    EXPECT_EQ(B().openFileList->next->handle, 11);

    FoundOpenFile one = FindOpenFile(M(), 0x1200);
    ASSERT_TRUE(one);
    EXPECT_EQ(one.record->handle, 11);
    EXPECT_EQ(one.previous, B().openFileList);
    FoundOpenFile bits = FindOpenFile(M(), 0x1300);
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits.record, one.record);
    EXPECT_EQ(0, std::memcmp(one.record->key, "ONE     TXT", 11));
    EXPECT_FALSE(FindOpenFile(M(), 0x1400));
    EXPECT_FALSE(FindOpenFile(M(), 0x1500));

    // The handle check wants the handle and the key of one record.
    M().memory[0x1200 + 16] = 11;
    M().memory[0x1200 + 17] = 0;
    EXPECT_TRUE(FindOpenHandle(M(), 0x1200));
    M().memory[0x1200 + 16] = 12;   // TWO.TXT's handle with ONE.TXT's name
    EXPECT_FALSE(FindOpenHandle(M(), 0x1200));
    M().memory[0x1200 + 16] = 99;
    EXPECT_FALSE(FindOpenHandle(M(), 0x1200));

    RemoveOpenFile(one);   // not the head: the predecessor is relinked
    EXPECT_FALSE(FindOpenFile(M(), 0x1000));
    ASSERT_NE(B().openFileList, nullptr);
    EXPECT_EQ(B().openFileList->handle, 12);
    EXPECT_EQ(B().openFileList->next, nullptr);
    RemoveOpenFile(FindOpenFile(M(), 0x1100));   // the head
    EXPECT_EQ(B().openFileList, nullptr);
}

// The record upkeep after each sequential read or write: ex runs 0 to 31
// and carries into s2; rc is the records of the new extent in a file of
// the given length.
TEST_F(FcbMapping, RecordUpkeep) {
    struct Case {
        uint8_t ex, s2, cr;    // before
        uint32_t records;      // the file's length
        uint8_t ex2, s2_2, cr2, rc2;
    };
    const Case cases[] = {
        {0, 0, 0, 3, /**/ 0, 0, 1, 3},             // inside the last extent
        {0, 0, 3, 3, /**/ 0, 0, 4, 3},             // past the end (a read would have ended)
        {0, 0, 5, 300, /**/ 0, 0, 6, 128},         // an earlier extent: rc = 128
        {0, 0, 127, 128, /**/ 1, 0, 0, 0},         // into a new, empty extent
        {0, 0, 127, 129, /**/ 1, 0, 0, 1},
        {30, 0, 127, 8192, /**/ 31, 0, 0, 128},
        {31, 0, 127, 8192, /**/ 0, 1, 0, 128},     // the carry into s2: record 4,096
        {31, 1, 127, 8192, /**/ 0, 2, 0, 0},       // record 8,192 of a 1 MiB file
        {31, 63, 127, 262144, /**/ 0, 64, 0, 0},   // past the 32 MiB reach
        {7, 0, 200, 2000, /**/ 7, 0, 0x49, 128},   // bit 7 of cr takes no part
        {2, 0x80, 0, 300, /**/ 2, 0, 1, 44},       // nor bit 7 of s2
    };
    for (const Case& c : cases) {
        std::memset(M().memory + F, 0, 36);
        M().memory[F + 12] = c.ex;
        M().memory[F + 14] = c.s2;
        M().memory[F + 32] = c.cr;
        AdvanceRecord(M(), F, c.records);
        SCOPED_TRACE(testing::Message() << "ex " << int(c.ex) << " s2 " << int(c.s2) << " cr " << int(c.cr));
        EXPECT_EQ(Byte(F + 12), c.ex2);
        EXPECT_EQ(Byte(F + 14), c.s2_2);
        EXPECT_EQ(Byte(F + 32), c.cr2);
        EXPECT_EQ(Byte(F + 15), c.rc2);
        EXPECT_EQ(Peek(F + 16, 16), std::string(16, '\0')) << "the map bytes are the program's";
    }
}

TEST_F(FcbMapping, FcbNearTheTopWrapsInsideMemory) {
    // An Fcb at 0xFFF0: its bytes 16 .. 35 are at 0x0000 .. 0x0013.
    Poke(0xFFF0, std::string("\0NAME    TXT\0\0\0\0", 16));
    M().memory[0x0010] = 127;       // cr (byte 32)
    M().memory[0xFFFC] = 0;         // ex
    AdvanceRecord(M(), 0xFFF0, 1000);
    EXPECT_EQ(Byte(0xFFFC), 1);
    EXPECT_EQ(Byte(0x0010), 0);
    EXPECT_EQ(HostName(0xFFF0), "NAME.TXT");
    EXPECT_TRUE(AddOpenFile(M(), 0xFFF0, 7));
    EXPECT_TRUE(FindOpenFile(M(), 0xFFF0));
}

}  // namespace
}  // namespace orvell::test
