// The resident BDOS and BIOS image at the top of MachineMemory, and the trap
// gateway: the escape ED ED n through which 8080 code calls the host.
#pragma once

#include <array>
#include <cstdint>

#include "machine/cpu.h"

namespace orvell {

// ---- the resident image ---------------------------------------------------

constexpr uint16_t ResidentImageAddress = 0xFE00;
constexpr uint16_t ResidentImageSize = 346;        // 0xFE00 .. 0xFF59

// Addresses the image fixes.
constexpr uint16_t BdosEntry = 0xFE00;             // ED ED 00 C9
constexpr uint16_t AllocationVectorAddress = 0xFE04;
constexpr uint16_t AllocationVectorSize = 252;     // up to 0xFF00
constexpr uint16_t BiosJumpTable = 0xFF00;         // 17 jumps, 3 bytes each
constexpr uint16_t BiosWarmBootEntry = 0xFF03;     // WBOOT
constexpr uint16_t DiskParameterBlockAddress = 0xFF5A;   // 15 bytes, written by BDOS function 31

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

// ---- the trap gateway -------------------------------------------------------

// Trap numbers n of ED ED n.
namespace trap {
constexpr uint8_t Bdos = 0, Extension = 1, Boot = 2, WarmBoot = 3, ConsoleStatus = 4,
                  ConsoleInput = 5, ConsoleOutput = 6, ListOutput = 7, PunchOutput = 8,
                  ReaderInput = 9;
constexpr int Count = 10;
}  // namespace trap

// A trap handler works on the live registers; it may change every one but PC.
using TrapHandler = void (*)(Machine& m, CpuRegisters& live);

// TrapTable, indexed by n. Entries 0, 2 and 3 reach the services that the
// BDOS registers with SetSystemServices.
extern const std::array<TrapHandler, trap::Count> TrapTable;

// The BDOS dispatcher (trap 0) and the warm boot (traps 2 and 3) live in the
// BDOS, which registers them here. Until then those traps do nothing.
void SetSystemServices(TrapHandler bdosCall, TrapHandler warmBoot);

// The gateway, run by the interpreter for every ED ED n (live.PC = address of
// the first ED byte): n above 9 writes the bad-trap message; otherwise TrapPc
// = PC, InTrap is set, TrapTable[n] runs, and InTrap is cleared again.
void TrapGateway(Machine& m, CpuRegisters& live);

// Installs TrapGateway as the interpreter's trap entry.
void InstallTrapGateway();

// ---- the services of this image (TrapTable entries 1 and 4 to 9) ------------

void ExtensionCall(Machine& m, CpuRegisters& live);       // n = 1
void BiosConsoleStatus(Machine& m, CpuRegisters& live);   // n = 4
void BiosConsoleInput(Machine& m, CpuRegisters& live);    // n = 5
void BiosConsoleOutput(Machine& m, CpuRegisters& live);   // n = 6
void BiosNoOperation(Machine& m, CpuRegisters& live);     // n = 7, 8, 9

// The text written for a trap number above 9 (a CR LF follows).
inline constexpr const char BadTrapMessage[] = "falscher Software-Interrrupt \"int xx\"";

}  // namespace orvell
