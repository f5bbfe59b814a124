// Mirrored blocks: the block's pages mapped a second time beside it, into a
// range reserved for the three parts (last page, block, first page).
#include "host/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace orvell::host {

namespace {

constexpr int ReadWrite = PROT_READ | PROT_WRITE;

// Shared anonymous memory, its end pages mapped again by mremap with an old
// size of 0 (which maps the same pages once more). Not under every
// instrumentation (valgrind refuses it).
bool MirrorSharedPages(uint8_t* base, size_t size, size_t page) {
    uint8_t* block = base + page;
    if (mmap(block, size, ReadWrite, MAP_SHARED | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != block) return false;
    return mremap(block + size - page, 0, page, MREMAP_MAYMOVE | MREMAP_FIXED, base) == base &&
           mremap(block, 0, page, MREMAP_MAYMOVE | MREMAP_FIXED, block + size) == block + size;
}

// An anonymous memory file mapped three times. Its size counts against the
// file size limit, which is checked first: going past it would raise
// SIGXFSZ.
bool MirrorMemoryFile(uint8_t* base, size_t size, size_t page) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size))
        return false;
    const int fd = memfd_create("orvell-memory", MFD_CLOEXEC);
    if (fd < 0) return false;
    const auto place = [&](uint8_t* at, size_t length, size_t offset) {
        return mmap(at, length, ReadWrite, MAP_SHARED | MAP_FIXED, fd, off_t(offset)) == at;
    };
    const bool placed = ftruncate(fd, off_t(size)) == 0 && place(base, page, size - page) &&
                        place(base + page, size, 0) && place(base + page + size, page, 0);
    close(fd);
    return placed;
}

}  // namespace

size_t MirroredBytes() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

uint8_t* MapMirroredBlock(size_t size, MirrorMethod method) {
    const size_t page = MirroredBytes();
    if (size == 0 || size % page != 0) return nullptr;
    const size_t total = size + 2 * page;
    void* range = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return nullptr;
    auto* base = static_cast<uint8_t*>(range);
    const bool mirrored = method == MirrorMethod::SharedPages ? MirrorSharedPages(base, size, page)
                                                              : MirrorMemoryFile(base, size, page);
    if (mirrored) return base + page;
    munmap(range, total);
    return nullptr;
}

uint8_t* MapMirroredBlock(size_t size) {
    if (uint8_t* block = MapMirroredBlock(size, MirrorMethod::SharedPages)) return block;
    return MapMirroredBlock(size, MirrorMethod::MemoryFile);
}

MemoryBlock MapMemoryBlock(size_t size, size_t reach) {
    if (MirroredBytes() >= reach) {
        if (uint8_t* block = MapMirroredBlock(size)) return {block, true};
    }
    // Never freed, as a mapped block is never unmapped; listed here so that
    // it stays reachable.
    static auto& plainBlocks = *new std::vector<std::unique_ptr<uint8_t[]>>;
    plainBlocks.emplace_back(new uint8_t[reach + size + reach]());
    return {plainBlocks.back().get() + reach, false};
}

}  // namespace orvell::host
