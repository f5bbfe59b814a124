// The resident image byte for byte, the disk parameter block and allocation
// vector of function 31, and the search entry layout.
#include <cstring>

#include "bdos/fcb.h"
#include "bdos/functions.h"
#include "machine/image.h"
#include "tests/bdos/bdos_harness.h"
#include "tests/support/machine.h"

namespace orvell::test {
namespace {

TEST(ResidentImageLayout, ByteForByte) {
    // 0xFF00 .. 0xFF59, written out independently of the builder.
    const uint8_t bios[] = {
        0xC3, 0x33, 0xFF, 0xC3, 0x33, 0xFF, 0xC3, 0x37, 0xFF, 0xC3, 0x3B, 0xFF, 0xC3, 0x3F, 0xFF,
        0xC3, 0x43, 0xFF, 0xC3, 0x47, 0xFF, 0xC3, 0x4B, 0xFF, 0xC3, 0x4F, 0xFF, 0xC3, 0x50, 0xFF,
        0xC3, 0x51, 0xFF, 0xC3, 0x52, 0xFF, 0xC3, 0x53, 0xFF, 0xC3, 0x54, 0xFF, 0xC3, 0x55, 0xFF,
        0xC3, 0x56, 0xFF, 0xC3, 0x59, 0xFF,
        0xED, 0xED, 0x03, 0xC9,   // FF33 warm boot
        0xED, 0xED, 0x04, 0xC9,   // FF37 console status
        0xED, 0xED, 0x05, 0xC9,   // FF3B console input
        0xED, 0xED, 0x06, 0xC9,   // FF3F console output
        0xED, 0xED, 0x07, 0xC9,   // FF43 list
        0xED, 0xED, 0x08, 0xC9,   // FF47 punch
        0xED, 0xED, 0x09, 0xC9,   // FF4B reader
        0x76, 0x76, 0x76, 0x76, 0x76, 0x76, 0x76,   // FF4F .. FF55
        0x3E, 0xFF, 0xC9,         // FF56 LISTST
        0x76,                     // FF59 SECTRAN
    };
    static_assert(sizeof bios == 0x5A);
    ASSERT_EQ(ResidentImage.size(), 346u);
    const uint8_t bdosEntry[] = {0xED, 0xED, 0x00, 0xC9};
    EXPECT_EQ(0, std::memcmp(ResidentImage.data(), bdosEntry, 4));
    for (int i = 4; i < 256; ++i) EXPECT_EQ(ResidentImage[i], 0) << i;
    for (size_t i = 0; i < sizeof bios; ++i) EXPECT_EQ(ResidentImage[256 + i], bios[i]) << std::hex << 0xFF00 + i;
}

TEST(ResidentImageLayout, CopyTouchesOnly0xFE00To0xFF59) {
    Machine& m = MirroredMachine();
    std::memset(m.memory, 0x55, MemorySize);
    CopyResidentImage(m);
    EXPECT_EQ(m.memory[0xFDFF], 0x55);
    EXPECT_EQ(m.memory[0xFF5A], 0x55);
    EXPECT_EQ(0, std::memcmp(m.memory + 0xFE00, ResidentImage.data(), 346));
    std::memset(m.memory, 0, MemorySize);
}

// Capacities and their parameters, the table of function 31.
TEST(DiskParameterBlock, ParametersForCapacities) {
    struct Case {
        uint32_t kib;
        uint32_t blockSize;
        uint8_t bsh, blm, exm;
        uint16_t dsm, drm, cks;
    };
    const Case cases[] = {
        {1, 1024, 3, 7, 0, 0, 63, 63},
        {256, 1024, 3, 7, 0, 255, 63, 63},
        {257, 2048, 4, 15, 0, 127, 127, 63},
        {354, 2048, 4, 15, 0, 176, 127, 63},
        {10000, 8192, 6, 63, 3, 1249, 511, 255},
        {32640, 32768, 8, 255, 15, 1019, 2047, 1023},
        {64511, 32768, 8, 255, 15, 2014, 2047, 1023},
        {100 * 1024, 32768, 8, 255, 15, 2014, 2047, 1023},      // 100 MiB: cut at 64,511 KiB
        {4000000000u / 1024, 32768, 8, 255, 15, 2014, 2047, 1023},
    };
    for (const Case& c : cases) {
        // Expressed as 512-byte sectors, 2 per unit: capacity = units KiB.
        host::FsInfo info{2, c.kib, 0, 512};
        DiskParameters p = ComputeDiskParameters(info);
        SCOPED_TRACE(c.kib);
        EXPECT_EQ(p.blockSize, c.blockSize);
        EXPECT_EQ(p.bsh, c.bsh);
        EXPECT_EQ(p.blm, c.blm);
        EXPECT_EQ(p.exm, c.exm);
        EXPECT_EQ(p.dsm, c.dsm);
        EXPECT_EQ(p.drm, c.drm);
        EXPECT_EQ(p.cks, c.cks);
        EXPECT_EQ(p.spt, 80);
        EXPECT_EQ(p.al0, 0xC0);
        EXPECT_EQ(p.al1, 0x00);
        EXPECT_EQ(p.off, 1);
        EXPECT_EQ(p.usedBlocks, uint32_t(c.dsm) + 1);   // nothing available: all used
    }
}

TEST(DiskParameterBlock, LargeFiguresDoNotOverflow) {
    struct Case { host::FsInfo info; uint32_t used; };
    const Case cases[] = {
        {{128, 0xFFFFFFFF, 0x80000000, 512}, 0},                  // 4 G units of 64 KiB: beyond 32 bits
        // Units of 2^34 bytes: 2^30 of them are exactly 2^64 bytes.
        {{1u << 20, 1u << 30, 1u << 30, 1u << 14}, 0},
        {{1u << 20, 1u << 30, 0, 1u << 14}, 2015},
        {{1u << 20, 0xFFFFFFFF, 1u << 30, 1u << 14}, 0},         // only the free bytes pass 2^64
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF}, 0},        // the largest figures
    };
    for (const Case& c : cases) {
        DiskParameters p = ComputeDiskParameters(c.info);
        SCOPED_TRACE(testing::Message() << c.info.sectorsPerUnit << " x " << c.info.units);
        EXPECT_EQ(p.dsm, 2014);
        EXPECT_EQ(p.blockSize, 32768u);
        EXPECT_EQ(p.usedBlocks, c.used);
    }
}

TEST(DiskParameterBlock, EmptyFiguresGiveNoBlocks) {
    DiskParameters p = ComputeDiskParameters(host::FsInfo{0, 0, 0, 0});
    EXPECT_EQ(p.dsm, 0xFFFF);
    EXPECT_EQ(p.usedBlocks, 0u);
    EXPECT_EQ(p.bsh, 3);
}

TEST(DiskParameterBlock, StoredBlockAndAllocationVector) {
    Machine& m = MirroredMachine();
    std::memset(m.memory, 0x55, MemorySize);
    // 354 KiB with 150 KiB free: U = 177 - 75 = 102.
    DiskParameters p = ComputeDiskParameters(host::FsInfo{2, 354, 150, 512});
    EXPECT_EQ(p.usedBlocks, 102u);
    StoreDiskParameters(m, p);
    const uint8_t dpb[15] = {80, 0, 4, 15, 0, 176, 0, 127, 0, 0xC0, 0x00, 63, 0, 1, 0};
    EXPECT_EQ(0, std::memcmp(m.memory + 0xFF5A, dpb, 15));
    EXPECT_EQ(m.memory[0xFF69], 0x55);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m.memory[0xFE04 + i], 0xFF) << i;
    EXPECT_EQ(m.memory[0xFE04 + 12], 0xFC);
    for (int i = 13; i < 252; ++i) EXPECT_EQ(m.memory[0xFE04 + i], 0x00) << i;
    EXPECT_EQ(m.memory[0xFE03], 0x55);
    EXPECT_EQ(m.memory[0xFF00], 0x55);

    // A drive used up: 2,015 bits set, nothing at or above 0xFF00 written.
    StoreDiskParameters(m, ComputeDiskParameters(host::FsInfo{2, 200000, 0, 512}));
    for (int i = 0; i < 251; ++i) EXPECT_EQ(m.memory[0xFE04 + i], 0xFF) << i;
    EXPECT_EQ(m.memory[0xFE04 + 251], 0xFE);   // 2015 = 251 * 8 + 7
    EXPECT_EQ(m.memory[0xFF00], 0x55);
    std::memset(m.memory, 0, MemorySize);
}

class SearchEntry : public BdosTest {
protected:
    static host::FindEntry Entry(const std::string& name, uint32_t size, uint16_t attributes = 0) {
        host::FindEntry e{};
        e.name = name;
        e.size = size;
        e.attributes = attributes;
        return e;
    }
    static void SetBlockShift(uint8_t bsh, uint8_t blm) {
        M().memory[0xFF5C] = bsh;
        M().memory[0xFF5D] = blm;
    }
};

TEST_F(SearchEntry, LayoutOfA20000ByteFile) {
    SetBlockShift(3, 7);
    std::memset(M().memory + 0x80, 0x77, 128);
    WriteSearchEntry(M(), 0x80, Entry("report.txt", 20000, host::attr::Archive));
    std::string expected = std::string("\0REPORT  TX\xD4\x01\0\0\x1D", 16);   // R = 157: ex 1, rc 29
    expected += std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + std::string(8, '\0');   // B = 20: k = 4
    expected += std::string(4, '\0');
    EXPECT_EQ(Peek(0x80, 36), expected);
    EXPECT_EQ(Peek(0x80 + 36, 92), std::string(92, '\x77'));   // the rest of the buffer is left
}

TEST_F(SearchEntry, NamesAndAttributes) {
    struct Case { const char* host; uint16_t attributes; const char* field; };
    const Case cases[] = {
        {"A.B", 0, "A       B  "},
        {"NOTYPE", 0, "NOTYPE     "},
        {"longername.text", 0, "LONGERNATEX"},      // each part cut
        {"a.b.c", 0, "A       B.C"},               // a further dot belongs to the type
        {"MiXeD.CoM", host::attr::ReadOnly, "MIXED   \xC3OM"},
        {"h.sys", host::attr::Hidden | host::attr::ReadOnly, "H       \xD3\xD9S"},
        {"ÄB.X", 0, "\xC3\x84" "B     X  "},      // bytes outside a..z kept as they are
    };
    SetBlockShift(3, 7);
    for (const Case& c : cases) {
        WriteSearchEntry(M(), 0x80, Entry(c.host, 0, c.attributes));
        EXPECT_EQ(Peek(0x81, 11), c.field) << c.host;
        EXPECT_EQ(Byte(0x80), 0);
    }
}

TEST_F(SearchEntry, SizesAndAllocationMap) {
    struct Case { uint32_t size; uint8_t bsh, blm; uint8_t ex, rc; int words; };
    const Case cases[] = {
        {0, 3, 7, 0, 0, 0},
        {1, 3, 7, 0, 1, 1},
        {16384, 3, 7, 1, 0, 8},           // 16 blocks: the last extent holds 8
        {16385, 3, 7, 1, 1, 1},
        {8192, 4, 15, 0, 64, 4},          // 2 KiB blocks: 4 of them
        {20000, 8, 255, 1, 29, 1},
        {4194176, 3, 7, 255, 127, 8},     // 32,767 records: the largest that fits
        {4194177, 3, 7, 255, 128, 8},     // 4 MiB and more: extent 255, full
        {0xFFFFFFFF, 3, 7, 255, 128, 8},
        {1000, 200, 7, 0, 8, 0},          // a shift beyond any size: no blocks
    };
    for (const Case& c : cases) {
        SetBlockShift(c.bsh, c.blm);
        WriteSearchEntry(M(), 0x80, Entry("F.DAT", c.size));
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Byte(0x80 + 12), c.ex);
        EXPECT_EQ(Byte(0x80 + 15), c.rc);
        for (int w = 0; w < 8; ++w) {
            uint16_t word = uint16_t(Byte(0x80 + 16 + 2 * w) | Byte(0x80 + 17 + 2 * w) << 8);
            EXPECT_EQ(word, w < c.words ? 0xFFFF : 0) << w;
        }
    }
}

TEST_F(SearchEntry, RecordBufferAtTheTopWraps) {
    SetBlockShift(3, 7);
    M().memory[0x0010] = 0x99;
    WriteSearchEntry(M(), 0xFFF0, Entry("TOP.TXT", 128));
    EXPECT_EQ(Peek(0xFFF1, 11), "TOP     TXT");
    EXPECT_EQ(Byte(0x0000), 0xFF);    // byte 16: first map word
    EXPECT_EQ(Byte(0x0002), 0x00);
    EXPECT_EQ(Byte(0x0013), 0x00);    // byte 35
    EXPECT_EQ(Byte(0x0014), 0x00);
    EXPECT_EQ(Byte(0x0010), 0x00);    // byte 32 cleared
}

}  // namespace
}  // namespace orvell::test
