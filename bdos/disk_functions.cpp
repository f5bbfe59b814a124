// BDOS disk and system functions 13, 14, 24 to 27, 29, 31 and 32.
#include <algorithm>
#include <cstring>

#include "bdos/bdos.h"
#include "bdos/functions.h"
#include "bdos/memory.h"
#include "console/messages.h"
#include "host/drives.h"
#include "machine/image.h"
#include "text/convert.h"

namespace orvell {

namespace {

constexpr uint32_t MaxBlocks = 2016;   // the bits of the 252-byte allocation vector
// What a drive shows at most: 2,016 blocks of 4 KiB, so that the record
// count (DSM + 1) x (BLM + 1) that programs compute fits 16 bits.
constexpr uint64_t MaxCapacityKiB = MaxBlocks * 4;

// units x unitBytes, held at the largest 64-bit value when the product does
// not fit: the host's figures can multiply beyond 64 bits, and both uses of
// the product (the capacity cut, free blocks compared with at most 2,016)
// come out the same with the held value.
uint64_t SaturatedBytes(uint64_t unitBytes, uint32_t units) {
    uint64_t bytes;
    return __builtin_mul_overflow(unitBytes, uint64_t(units), &bytes) ? UINT64_MAX : bytes;
}

// The directory of a drive with blocks of 1 << bsh records: entries and
// blocks (the first bits of AL0 and AL1).
struct DirectorySize {
    uint16_t drm;
    uint32_t blocks;
};
constexpr DirectorySize DirectoryFor(uint8_t bsh) {
    return bsh == 3 ? DirectorySize{63, 2} : bsh == 4 ? DirectorySize{255, 4} : DirectorySize{511, 4};
}

}  // namespace

void BdosResetDiskSystem(Machine&, CpuRegisters&) {
    TheBdos().dmaAddress = 0x0080;
}

void BdosSelectDisk(Machine& m, CpuRegisters& live) {
    if (host::SelectDrive(live.E) == host::err::None) {
        live.A = live.L = 0;
        live.H = 0;
        return;
    }
    // CP/M 2.2 programs never look at the result: going on would put their
    // files on the drive that stays current. As on CP/M 2.2 the select of a
    // missing drive ends the program, with the drive named.
    char name[FormatUnsignedSize + 1] = {};
    if (live.E < 26) {
        name[0] = host::DriveLetter(live.E);
        name[1] = ':';
    } else {
        FormatUnsigned(live.E, name);
    }
    ShowSystemMessageAbout(host::err::InvalidDrive, name);
    AbortProgram(m);
}

void BdosLoginVector(Machine&, CpuRegisters& live) {
    BdosState& bdos = TheBdos();
    if (uint32_t map = host::DriveMap(); map != 0) bdos.lastDriveMap = map;
    live.SetHL(uint16_t(bdos.lastDriveMap));
    live.A = live.L;
}

void BdosCurrentDisk(Machine&, CpuRegisters& live) {
    BdosState& bdos = TheBdos();
    if (int drive = host::CurrentDrive(); drive >= 0 && drive < 26) bdos.lastCurrentDrive = uint8_t(drive);
    live.A = live.L = bdos.lastCurrentDrive;
    live.H = 0;
}

void BdosSetDmaAddress(Machine&, CpuRegisters& live) {
    TheBdos().dmaAddress = live.DE();
}

void BdosAllocationVector(Machine&, CpuRegisters& live) {
    live.SetHL(AllocationVectorAddress);
    live.A = live.L;
}

void BdosReadOnlyVector(Machine&, CpuRegisters& live) {
    live.SetHL(0x0000);
    live.A = 0;
}

// There is only user area 0: getting the user code (E = 0xFF) returns it,
// setting one changes nothing and returns 0 as well.
void BdosUserCode(Machine&, CpuRegisters& live) {
    live.A = 0;
}

// A block as CP/M 2.2 can have it: the smallest block size (1 KiB only up
// to 256 blocks) that covers the drive's capacity, cut at 8,064 KiB, in at
// most 2,016 blocks; EXM after DRI's table for the block size and DSM; the
// directory blocks in AL0/AL1; CKS 0, a fixed disk.
DiskParameters ComputeDiskParameters(const host::FsInfo& info) {
    DiskParameters p;
    uint64_t unitBytes = uint64_t(info.sectorsPerUnit) * info.bytesPerSector;
    uint64_t capacityKiB = std::min(SaturatedBytes(unitBytes, info.units) / 1024, MaxCapacityKiB);
    uint32_t blocks = uint32_t(capacityKiB);
    p.bsh = 3;
    p.blockSize = 1024;
    while (blocks > (p.bsh == 3 ? 256u : MaxBlocks)) {
        p.bsh += 1;
        p.blockSize *= 2;
        blocks = uint32_t(capacityKiB * 1024 / p.blockSize);
    }
    p.blm = uint8_t((1u << p.bsh) - 1);
    p.dsm = uint16_t(blocks - 1);   // 0xFFFF for a drive of no blocks
    // Each directory entry maps 16 blocks (DSM < 256) or 8: EXM + 1 logical
    // extents of 16 KiB.
    const uint32_t entryKiB = (blocks <= 256 ? 16 : 8) * p.blockSize / 1024;
    p.exm = uint8_t(entryKiB / 16 - 1);
    const DirectorySize directory = DirectoryFor(p.bsh);
    p.drm = directory.drm;
    const uint16_t al = uint16_t(0xFFFF0000u >> directory.blocks);
    p.al0 = uint8_t(al >> 8);
    p.al1 = uint8_t(al);
    p.cks = 0;
    // Free space cut the same way; the directory blocks are always in use.
    uint64_t freeBlocks = SaturatedBytes(unitBytes, info.unitsAvailable) / p.blockSize;
    const uint32_t reserved = std::min(directory.blocks, blocks);
    freeBlocks = std::min<uint64_t>(freeBlocks, blocks - reserved);
    p.usedBlocks = blocks - uint32_t(freeBlocks);
    return p;
}

void StoreDiskParameters(Machine& m, const DiskParameters& p) {
    const uint32_t a = DiskParameterBlockAddress;
    SetMemoryWord(m, a + dpb::Spt, p.spt);
    m.memory[a + dpb::Bsh] = p.bsh;
    m.memory[a + dpb::Blm] = p.blm;
    m.memory[a + dpb::Exm] = p.exm;
    SetMemoryWord(m, a + dpb::Dsm, p.dsm);
    SetMemoryWord(m, a + dpb::Drm, p.drm);
    m.memory[a + dpb::Al0] = p.al0;
    m.memory[a + dpb::Al1] = p.al1;
    SetMemoryWord(m, a + dpb::Cks, p.cks);
    SetMemoryWord(m, a + dpb::Off, p.off);

    uint8_t* vector = m.memory + AllocationVectorAddress;
    uint32_t used = std::min(p.usedBlocks, MaxBlocks);
    std::memset(vector, 0, AllocationVectorSize);
    std::memset(vector, 0xFF, used / 8);
    if (used % 8) vector[used / 8] = uint8_t(0xFF00 >> (used % 8));
}

void BdosDiskParameters(Machine& m, CpuRegisters& live) {
    BdosState& bdos = TheBdos();
    host::FsInfo info{};
    if (host::QueryFsInfo(-1, info) == host::err::None) bdos.lastFsInfo = info;
    StoreDiskParameters(m, ComputeDiskParameters(bdos.lastFsInfo));
    live.SetHL(DiskParameterBlockAddress);
    live.A = live.L;
}

void BdosProgramReturnCode(Machine&, CpuRegisters& live) {
    BdosState& bdos = TheBdos();
    if (live.DE() != 0xFFFF) {
        bdos.programReturnCode = live.DE();
        live.SetHL(0x0000);
        return;
    }
    live.SetHL(bdos.programReturnCode);
}

}  // namespace orvell
