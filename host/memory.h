// Memory blocks with mirrored ends, for the machine's 64 KiB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvell::host {

// Maps a block of size bytes (a multiple of the page size) whose last page
// is mapped a second time just before it and whose first page a second time
// just after it: p[-k] is p[size - k] and p[size + k - 1] is p[k - 1] for k
// up to MirroredBytes(), for reads and writes alike, so that an address
// running a little past either end needs no reduction. The block lives as
// long as the process. It is shared memory: a child between fork and exec
// sees it too. nullptr when the system cannot map it.
uint8_t* MapMirroredBlock(size_t size);

// The two ways MapMirroredBlock tries, in this order: shared anonymous
// pages mapped once more, or a memory file mapped three times (which needs
// a file size limit of at least size).
enum class MirrorMethod { SharedPages, MemoryFile };
uint8_t* MapMirroredBlock(size_t size, MirrorMethod method);

// How many bytes before and after such a block mirror its other end (the
// page size).
size_t MirroredBytes();

// A block for a machine's memory, and whether its ends are mirrored.
struct MemoryBlock {
    uint8_t* bytes = nullptr;
    bool mirrored = false;
};

// A block of size bytes (a multiple of the page size), zeroed: mirrored at
// both ends (MapMirroredBlock) when the mirrors reach at least reach bytes
// and the system can map them, else a plain block with reach bytes of room
// before and after it, which repeat nothing. It lives as long as the
// process.
MemoryBlock MapMemoryBlock(size_t size, size_t reach);

}  // namespace orvell::host
