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

constexpr uint64_t MaxCapacityKiB = 64511;
constexpr uint32_t MaxBlocks = 2016;   // the bits of the 252-byte allocation vector

// units x unitBytes, held at the largest 64-bit value when the product does
// not fit: the host's figures can multiply beyond 64 bits, and both uses of
// the product (the capacity cut at 64,511 KiB, free blocks compared with at
// most 2,016) come out the same with the held value.
uint64_t SaturatedBytes(uint64_t unitBytes, uint32_t units) {
    uint64_t bytes;
    return __builtin_mul_overflow(unitBytes, uint64_t(units), &bytes) ? UINT64_MAX : bytes;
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

// There is only user area 0: getting the user code returns it, setting one
// changes nothing.
void BdosUserCode(Machine&, CpuRegisters& live) {
    constexpr uint8_t GetUserCode = 0xFF;
    if (live.E == GetUserCode) live.A = live.L = 0;
}

DiskParameters ComputeDiskParameters(const host::FsInfo& info) {
    DiskParameters p;
    uint64_t unitBytes = uint64_t(info.sectorsPerUnit) * info.bytesPerSector;
    uint64_t capacityKiB = std::min(SaturatedBytes(unitBytes, info.units) / 1024, MaxCapacityKiB);
    uint32_t blocks = uint32_t(capacityKiB);
    if (capacityKiB > 256) {
        for (;;) {
            blocks /= 2;
            p.blockSize *= 2;
            p.drm = uint16_t(2 * p.drm + 1);
            p.blm = uint8_t(2 * p.blm + 1);
            p.bsh += 1;
            if (blocks <= MaxBlocks) break;
            p.cks = uint16_t(2 * p.cks + 1);
            p.exm = uint8_t(2 * p.exm + 1);
        }
    }
    p.dsm = uint16_t(blocks - 1);   // 0xFFFF for a drive of no blocks
    uint64_t freeBlocks = SaturatedBytes(unitBytes, info.unitsAvailable) / p.blockSize;
    p.usedBlocks = freeBlocks >= blocks ? 0 : blocks - uint32_t(freeBlocks);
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

}  // namespace orvell
