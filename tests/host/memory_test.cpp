// Mirrored memory blocks, made either way.
#include "host/memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvell::test {
namespace {

using namespace host;

class MirroredBlock : public testing::TestWithParam<MirrorMethod> {};

TEST_P(MirroredBlock, EachEndAppearsBeyondTheOtherForReadsAndWrites) {
    const size_t page = MirroredBytes();
    const size_t size = 4 * page;
    // volatile: the compiler takes p[k] and p[size + k] for different bytes.
    volatile uint8_t* p = MapMirroredBlock(size, GetParam());
    ASSERT_NE(p, nullptr);
    // Written inside, seen beyond the ends.
    p[0] = 0x11;
    p[page - 1] = 0x22;
    p[size - 1] = 0x33;
    p[size - page] = 0x44;
    EXPECT_EQ(p[size], 0x11);
    EXPECT_EQ(p[size + page - 1], 0x22);
    EXPECT_EQ(p[-1], 0x33);
    EXPECT_EQ(p[-std::ptrdiff_t(page)], 0x44);
    // Written beyond the ends, seen inside.
    p[size + 5] = 0x55;
    p[-7] = 0x66;
    EXPECT_EQ(p[5], 0x55);
    EXPECT_EQ(p[size - 7], 0x66);
    // The middle has no mirror of its own.
    p[page] = 0x77;
    EXPECT_EQ(p[size + page - 1], 0x22);
    EXPECT_EQ(p[-1], 0x33);
}

TEST_P(MirroredBlock, RefusesSizesThatAreNoWholePages) {
    EXPECT_EQ(MapMirroredBlock(0, GetParam()), nullptr);
    EXPECT_EQ(MapMirroredBlock(MirroredBytes() + 1, GetParam()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Methods, MirroredBlock, testing::Values(MirrorMethod::SharedPages, MirrorMethod::MemoryFile));

// Under a file size limit below the block the memory file is not tried (its
// size would raise SIGXFSZ), and the block still comes from shared pages.
TEST(MirroredBlockLimit, AFileSizeLimitBelowTheBlockLeavesTheSharedPages) {
    const size_t size = 16 * MirroredBytes();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {size / 2, size / 2};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        if (MapMirroredBlock(size, MirrorMethod::MemoryFile) != nullptr) _exit(4);
        uint8_t* p = MapMirroredBlock(size);
        _exit(p == nullptr ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The machine's block: mirrored where the mirrors reach far enough, else a
// zeroed plain block with room either side.
TEST(MemoryBlock, MirroredWhenThePagesReachElsePlainWithRoomBesideIt) {
    const size_t page = MirroredBytes();
    const size_t size = 4 * page;
    const MemoryBlock mirrored = MapMemoryBlock(size, page);
    ASSERT_NE(mirrored.bytes, nullptr);
    EXPECT_TRUE(mirrored.mirrored);
    volatile uint8_t* m = mirrored.bytes;
    m[size - 1] = 0x5A;
    EXPECT_EQ(m[-1], 0x5A);

    const MemoryBlock plain = MapMemoryBlock(size, 2 * page);
    ASSERT_NE(plain.bytes, nullptr);
    EXPECT_FALSE(plain.mirrored);
    volatile uint8_t* p = plain.bytes;
    for (std::ptrdiff_t i = -std::ptrdiff_t(2 * page); i < std::ptrdiff_t(size + 2 * page); ++i)
        ASSERT_EQ(p[i], 0) << i;
    p[size - 1] = 0x5A;
    p[-1] = 0x11;
    p[size + 2 * page - 1] = 0x22;
    EXPECT_EQ(p[size - 1], 0x5A);
    EXPECT_EQ(p[0], 0);
}

}  // namespace
}  // namespace orvell::test
