// The resident image byte for byte, the disk parameter block and allocation
// vector of function 31, and the search entry layout.
#include <algorithm>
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

// The block of function 31 for drives of many sizes and fill levels, against
// DRI's rules for CP/M 2.2: BSH 3 to 7, 1 KiB blocks only below 256 blocks,
// EXM from the block size and DSM, the record count (DSM + 1) x (BLM + 1)
// within 16 bits, the smallest block that fits, the directory blocks in
// AL0/AL1 and in use, CKS 0.
TEST(DiskParameterBlock, BlocksFollowDrisRulesForEveryDriveSize) {
    const uint64_t sizesKiB[] = {1, 2, 100, 255, 256, 257, 354, 1000, 2048, 4032, 4033, 8000, 8064, 8065,
                                 10000, 100 * 1024, 4000000000u / 1024, 1ull << 32};
    for (uint64_t kib : sizesKiB) {
        for (int fill : {0, 1, 2, 3}) {   // free: all, two thirds, one third, none
            const uint32_t units = uint32_t(std::min<uint64_t>(kib, 0xFFFFFFFF));
            const uint32_t available = uint32_t(uint64_t(units) * (3 - fill) / 3);
            const DiskParameters p = ComputeDiskParameters(host::FsInfo{2, units, available, 512});
            SCOPED_TRACE(testing::Message() << kib << " KiB, fill " << fill);
            ASSERT_GE(p.bsh, 3);
            ASSERT_LE(p.bsh, 7);
            EXPECT_EQ(p.blm, (1u << p.bsh) - 1);
            EXPECT_EQ(p.blockSize, 128u << p.bsh);
            const uint32_t blocks = uint32_t(p.dsm) + 1;
            EXPECT_LE(blocks, 2016u) << "the allocation vector's bits";
            if (p.bsh == 3) {
                EXPECT_LE(blocks, 256u) << "no 1 KiB blocks with DSM above 255";
            }
            EXPECT_LE(blocks * (p.blm + 1u), 65535u) << "STAT's record capacity fits 16 bits";
            // DRI's table: EXM by block size, for DSM < 256 and above.
            const uint8_t exmSmall[] = {0, 1, 3, 7, 15}, exmLarge[] = {0, 0, 1, 3, 7};
            EXPECT_EQ(p.exm, (p.dsm < 256 ? exmSmall : exmLarge)[p.bsh - 3]);
            // What the drive shows: its capacity in whole blocks, cut at 8,064 KiB.
            const uint64_t shown = std::min<uint64_t>(kib, 8064);
            EXPECT_EQ(blocks, shown * 1024 / p.blockSize);
            if (p.bsh > 3) {
                const uint64_t smaller = shown * 1024 / (p.blockSize / 2);
                EXPECT_GT(smaller, p.bsh == 4 ? 256u : 2016u) << "a smaller block would have done";
            }
            // The directory: its blocks leading in AL0/AL1, large enough for DRM + 1 entries.
            const uint16_t al = uint16_t(p.al0 << 8 | p.al1);
            const int dirBlocks = __builtin_popcount(al);
            EXPECT_EQ(al, uint16_t(0xFFFF0000u >> dirBlocks));
            EXPECT_GE(uint32_t(dirBlocks) * p.blockSize, (p.drm + 1u) * 32);
            EXPECT_EQ(p.cks, 0);
            EXPECT_EQ(p.spt, 80);
            EXPECT_EQ(p.off, 1);
            // Used: what is not free, the directory always, at most every block.
            const uint64_t freeBlocks = uint64_t(available) * 1024 / p.blockSize;
            const uint32_t expectedUsed =
                blocks - uint32_t(std::min<uint64_t>(freeBlocks, blocks - std::min<uint32_t>(dirBlocks, blocks)));
            EXPECT_EQ(p.usedBlocks, expectedUsed);
        }
    }
}

TEST(DiskParameterBlock, ParametersForSomeCapacities) {
    struct Case {
        uint32_t kib;
        uint32_t blockSize;
        uint8_t bsh, blm, exm;
        uint16_t dsm, drm;
        uint8_t al0;
    };
    const Case cases[] = {
        {1, 1024, 3, 7, 0, 0, 63, 0xC0},
        {256, 1024, 3, 7, 0, 255, 63, 0xC0},
        {257, 2048, 4, 15, 1, 127, 255, 0xF0},
        {354, 2048, 4, 15, 1, 176, 255, 0xF0},
        {4032, 2048, 4, 15, 0, 2015, 255, 0xF0},
        {10000, 4096, 5, 31, 1, 2015, 511, 0xF0},
        {100 * 1024, 4096, 5, 31, 1, 2015, 511, 0xF0},   // 100 MiB: cut at 8,064 KiB
    };
    for (const Case& c : cases) {
        DiskParameters p = ComputeDiskParameters(host::FsInfo{2, c.kib, 0, 512});
        SCOPED_TRACE(c.kib);
        EXPECT_EQ(p.blockSize, c.blockSize);
        EXPECT_EQ(p.bsh, c.bsh);
        EXPECT_EQ(p.blm, c.blm);
        EXPECT_EQ(p.exm, c.exm);
        EXPECT_EQ(p.dsm, c.dsm);
        EXPECT_EQ(p.drm, c.drm);
        EXPECT_EQ(p.al0, c.al0);
        EXPECT_EQ(p.al1, 0x00);
        EXPECT_EQ(p.usedBlocks, uint32_t(c.dsm) + 1);   // nothing available: all used
    }
}

TEST(DiskParameterBlock, LargeFiguresDoNotOverflow) {
    struct Case { host::FsInfo info; uint32_t used; };
    const Case cases[] = {
        {{128, 0xFFFFFFFF, 0x80000000, 512}, 4},                  // 4 G units of 64 KiB: beyond 32 bits
        // Units of 2^34 bytes: 2^30 of them are exactly 2^64 bytes.
        {{1u << 20, 1u << 30, 1u << 30, 1u << 14}, 4},
        {{1u << 20, 1u << 30, 0, 1u << 14}, 2016},
        {{1u << 20, 0xFFFFFFFF, 1u << 30, 1u << 14}, 4},         // only the free bytes pass 2^64
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF}, 4},        // the largest figures
    };
    for (const Case& c : cases) {
        DiskParameters p = ComputeDiskParameters(c.info);
        SCOPED_TRACE(testing::Message() << c.info.sectorsPerUnit << " x " << c.info.units);
        EXPECT_EQ(p.dsm, 2015);
        EXPECT_EQ(p.blockSize, 4096u);
        EXPECT_EQ(p.usedBlocks, c.used);   // the directory's 4 blocks at least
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
    const uint8_t dpb[15] = {80, 0, 4, 15, 1, 176, 0, 255, 0, 0xF0, 0x00, 0, 0, 1, 0};
    EXPECT_EQ(0, std::memcmp(m.memory + 0xFF5A, dpb, 15));
    EXPECT_EQ(m.memory[0xFF69], 0x55);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m.memory[0xFE04 + i], 0xFF) << i;
    EXPECT_EQ(m.memory[0xFE04 + 12], 0xFC);
    for (int i = 13; i < 252; ++i) EXPECT_EQ(m.memory[0xFE04 + i], 0x00) << i;
    EXPECT_EQ(m.memory[0xFE03], 0x55);
    EXPECT_EQ(m.memory[0xFF00], 0x55);

    // A drive used up: all 2,016 bits set, nothing at or above 0xFF00 written.
    StoreDiskParameters(m, ComputeDiskParameters(host::FsInfo{2, 200000, 0, 512}));
    for (int i = 0; i < 252; ++i) EXPECT_EQ(m.memory[0xFE04 + i], 0xFF) << i;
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
    static void SetBlockShift(uint8_t bsh, uint8_t blm, uint8_t exm = 0, uint16_t dsm = 255) {
        M().memory[0xFF5C] = bsh;
        M().memory[0xFF5D] = blm;
        M().memory[0xFF5E] = exm;
        M().memory[0xFF5F] = uint8_t(dsm);
        M().memory[0xFF60] = uint8_t(dsm >> 8);
    }
};

TEST_F(SearchEntry, LayoutOfA20000ByteFile) {
    SetBlockShift(3, 7);
    std::memset(M().memory + 0x80, 0x77, 128);
    WriteSearchEntry(M(), 0x80, Entry("report.txt", 20000, host::attr::Archive));
    std::string expected = std::string("\0REPORT  TX\xD4\x01\0\0\x1D", 16);   // R = 157: ex 1, rc 29
    expected += std::string("\xFF\xFF\xFF\xFF", 4) + std::string(12, '\0');   // 4 blocks in extent 1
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

// The entry of a file's last extent, as CP/M keeps it: ex and s2 of that
// logical extent, rc its records, one block number for each block of its
// directory entry (bytes for DSM below 256, words above).
TEST_F(SearchEntry, SizesAndAllocationMap) {
    struct Case { uint64_t size; uint8_t bsh, blm, exm; uint16_t dsm; uint8_t ex, s2, rc; int mapBytes; };
    const Case cases[] = {
        {0, 3, 7, 0, 255, 0, 0, 0, 0},
        {1, 3, 7, 0, 255, 0, 0, 1, 1},
        {16384, 3, 7, 0, 255, 0, 0, 128, 16},      // one full extent: 16 blocks of 1 KiB
        {16385, 3, 7, 0, 255, 1, 0, 1, 1},
        {8192, 4, 15, 1, 176, 0, 0, 64, 4},        // 2 KiB blocks: 4 of them
        {40000, 4, 15, 1, 176, 2, 0, 57, 4},       // extent 2 opens the second entry
        {40000, 5, 31, 1, 2015, 2, 0, 57, 4},      // 4 KiB blocks, DSM above 255: 2 words
        {32768, 5, 31, 1, 2015, 1, 0, 128, 16},    // the entry's 8 words
        {6000000, 5, 31, 1, 2015, 14, 11, 27, 2},  // extent 366: module 11, extent 14
        {3ull << 30, 5, 31, 1, 2015, 31, 63, 128, 16},   // beyond 32 MiB: its first 32 MiB
        {1000, 200, 7, 0, 255, 0, 0, 8, 0},        // a shift beyond any size: no blocks
    };
    for (const Case& c : cases) {
        SetBlockShift(c.bsh, c.blm, c.exm, c.dsm);
        WriteSearchEntry(M(), 0x80, Entry("F.DAT", 0));
        host::FindEntry e = Entry("F.DAT", 0);
        e.size = c.size;
        WriteSearchEntry(M(), 0x80, e);
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Byte(0x80 + 12), c.ex);
        EXPECT_EQ(Byte(0x80 + 14), c.s2);
        EXPECT_EQ(Byte(0x80 + 15), c.rc);
        EXPECT_EQ(Peek(0x80 + 16, 16), std::string(c.mapBytes, '\xFF') + std::string(16 - c.mapBytes, '\0'));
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
