// The resident BDOS and BIOS image at the top of MachineMemory: the BDOS
// entry, the BIOS jump table and the ED ED n stubs behind it.
#pragma once

#include <array>
#include <cstdint>

#include "machine/cpu.h"

namespace orvell {

constexpr uint16_t ResidentImageAddress = 0xFE00;
constexpr uint16_t ResidentImageSize = 346;        // 0xFE00 .. 0xFF59

// Addresses the image fixes.
constexpr uint16_t BdosEntry = 0xFE00;             // ED ED 00 C9
constexpr uint16_t AllocationVectorAddress = 0xFE04;
constexpr uint16_t AllocationVectorSize = 252;     // up to 0xFF00
constexpr uint16_t BiosJumpTable = 0xFF00;         // 17 jumps, 3 bytes each
constexpr uint16_t BiosWarmBootEntry = 0xFF03;     // WBOOT
constexpr uint16_t DiskParameterBlockAddress = 0xFF5A;   // 15 bytes, written by BDOS function 31

// The 8080 opcodes that the image and the program loader write.
namespace opcode {
constexpr uint8_t Jmp = 0xC3;          // JMP a16
constexpr uint8_t Ret = 0xC9;          // RET
constexpr uint8_t Hlt = 0x76;          // HLT
constexpr uint8_t MviA = 0x3E;         // MVI A,d8
constexpr uint8_t TrapEscape = 0xED;   // ED ED n: the trap into the host
}  // namespace opcode

// Zero-page addresses the loader fills: JMP BiosWarmBootEntry at 0x0000 and
// JMP BdosEntry at 0x0005, the CALL 5 that programs make.
constexpr uint16_t WarmBootJump = 0x0000;
constexpr uint16_t BdosJump = 0x0005;

// BIOS jump table entries, in their standard order.
namespace bios {
constexpr int Boot = 0, WarmBoot = 1, ConsoleStatus = 2, ConsoleInput = 3, ConsoleOutput = 4,
              List = 5, Punch = 6, Reader = 7, Home = 8, SelectDisk = 9, SetTrack = 10,
              SetSector = 11, SetDma = 12, Read = 13, Write = 14, ListStatus = 15, SectorTranslate = 16;
constexpr int EntryCount = 17;
constexpr uint16_t Entry(int k) { return uint16_t(BiosJumpTable + 3 * k); }
}  // namespace bios

// The 346 bytes that the program loader copies to 0xFE00.
extern const std::array<uint8_t, ResidentImageSize> ResidentImage;

// Copies ResidentImage to 0xFE00 (the loader does this before every program).
void CopyResidentImage(Machine& m);

}  // namespace orvell
