// The BDOS functions, one handler per entry of BdosFunctionTable. Each works
// on the live registers: C = function number, E or DE = parameter.
//
// Adding a BDOS function:
//  1. Write its handler, void BdosName(Machine& m, CpuRegisters& live), in
//     the *_functions.cpp file of its kind (console, file, disk and system)
//     and declare it below with its number. Read the parameter from live.E
//     or live.DE(), memory through m (bdos/memory.h), and answer in the
//     registers: A 0 for success, 0xFF for failure, 1 for end of file; HL
//     for a 16-bit result.
//  2. Put it into BdosFunctionTable in bdos/dispatch.cpp at its number, with
//     where it leaves its result (none, A, HL; the dispatcher passes it on
//     in HL, A and B), its name in the call log and whether DE addresses an
//     Fcb. A number past the table's end also means raising
//     BdosFunctionCount (a function of the later CP/M versions goes into
//     LaterBdosFunctionTable instead).
//  3. A console function calls CheckBreak(m) first, as 1, 2, 6, 9, 10 and 11
//     do. Host calls go through host/ only.
//  4. Test it in tests/bdos/functions_test.cpp through Call(c, de), and with
//     an 8080 program under tests/asm/ where the program's view matters.
#pragma once

#include <cstdint>

#include "host/drives.h"
#include "host/search.h"
#include "machine/cpu.h"

namespace orvell {

// Functions without effect (28, 37 to 39): the dispatcher returns HL = 0.
void BdosNoEffect(Machine& m, CpuRegisters& live);

// 0: ends the program (WarmBoot).
[[noreturn]] void BdosSystemReset(Machine& m, CpuRegisters& live);

// ---- console (1, 2, 6, 9, 10, 11, 12) -------------------------------------
void BdosConsoleInput(Machine& m, CpuRegisters& live);        // 1: A = key, echoed
void BdosConsoleOutput(Machine& m, CpuRegisters& live);       // 2: E masked and written
void BdosDirectConsoleIo(Machine& m, CpuRegisters& live);     // 6: E = 0xFF input, else output
void BdosPrintString(Machine& m, CpuRegisters& live);         // 9: text at DE up to "$"
void BdosReadConsoleBuffer(Machine& m, CpuRegisters& live);   // 10: line into the buffer at DE
void BdosConsoleStatus(Machine& m, CpuRegisters& live);       // 11: A = 0xFF key waiting, else 0
void BdosVersionNumber(Machine& m, CpuRegisters& live);       // 12: A = L = 0x22, H = 0

// ---- files (15 .. 23, 30, 33 .. 36, 40) -----------------------------------------

// The line a program's first open of a host file beyond 32 MiB writes, after
// "Datei NAME".
inline constexpr char LargeFileText[] = " ist größer als 32 MiB: CP/M-Programme sehen nur ihre ersten 32 MiB.\r\n";
void BdosOpenFile(Machine& m, CpuRegisters& live);            // 15
void BdosCloseFile(Machine& m, CpuRegisters& live);           // 16
void BdosSearchFirst(Machine& m, CpuRegisters& live);         // 17
void BdosSearchNext(Machine& m, CpuRegisters& live);          // 18
void BdosDeleteFile(Machine& m, CpuRegisters& live);          // 19
void BdosReadSequential(Machine& m, CpuRegisters& live);      // 20
void BdosWriteSequential(Machine& m, CpuRegisters& live);     // 21
void BdosMakeFile(Machine& m, CpuRegisters& live);            // 22
void BdosRenameFile(Machine& m, CpuRegisters& live);          // 23
void BdosSetFileAttributes(Machine& m, CpuRegisters& live);   // 30
void BdosReadRandom(Machine& m, CpuRegisters& live);          // 33
void BdosWriteRandom(Machine& m, CpuRegisters& live);         // 34
void BdosComputeFileSize(Machine& m, CpuRegisters& live);     // 35
void BdosSetRandomRecord(Machine& m, CpuRegisters& live);     // 36
void BdosWriteRandomZeroFill(Machine& m, CpuRegisters& live); // 40: as 34, a gap reads as zeros

// Record upkeep after a record was read or written sequentially: cr, ex and
// s2 of the Fcb at fcbAddress name the next record (ex 0 .. 31, the carry
// into s2), rc the records of its extent in a file of fileRecords records.
void AdvanceRecord(Machine& m, uint16_t fcbAddress, uint32_t fileRecords);

// After a random read or write of record: ex, s2 and cr name that record (cr
// is not advanced, so sequential access goes on with that very record) and
// rc is the record count of its extent. A record past the 32 MiB reach
// leaves them past the last record sequential access reaches.
void PositionAtRandomRecord(Machine& m, uint16_t fcbAddress, uint32_t record, uint32_t fileRecords);

// The search entry written by functions 17 and 18: 36 bytes at address.
void WriteSearchEntry(Machine& m, uint16_t address, const host::FindEntry& entry);

// ---- disks and system (13, 14, 24 .. 27, 29, 31, 32) --------------------------
void BdosResetDiskSystem(Machine& m, CpuRegisters& live);     // 13: DmaAddress = 0x0080
void BdosSelectDisk(Machine& m, CpuRegisters& live);          // 14
void BdosLoginVector(Machine& m, CpuRegisters& live);         // 24
void BdosCurrentDisk(Machine& m, CpuRegisters& live);         // 25
void BdosSetDmaAddress(Machine& m, CpuRegisters& live);       // 26
void BdosAllocationVector(Machine& m, CpuRegisters& live);    // 27: HL = 0xFE04
void BdosReadOnlyVector(Machine& m, CpuRegisters& live);      // 29: HL = 0, A = 0
void BdosDiskParameters(Machine& m, CpuRegisters& live);      // 31: builds the block, HL = 0xFF5A
void BdosUserCode(Machine& m, CpuRegisters& live);            // 32: A = 0, user 0
// 108, get/set program return code: DE = 0xFFFF gets it in HL, any other DE
// sets it (HL = 0). 0xFF00 to 0xFFFE mean failure (ccp/exit_status.h).
void BdosProgramReturnCode(Machine& m, CpuRegisters& live);

// The disk parameter block and the used-block count that function 31 makes
// from the host's allocation figures.
struct DiskParameters {
    uint16_t spt = 80;
    uint8_t bsh = 3, blm = 7, exm = 0;
    uint16_t dsm = 0;
    uint16_t drm = 63;
    uint8_t al0 = 0xC0, al1 = 0x00;
    uint16_t cks = 0;
    uint16_t off = 1;
    uint32_t blockSize = 1024;
    uint32_t usedBlocks = 0;
};
DiskParameters ComputeDiskParameters(const host::FsInfo& info);

// Offsets of the fields in the 15-byte disk parameter block.
namespace dpb {
constexpr uint16_t Spt = 0;    // word: records per track
constexpr uint16_t Bsh = 2;    // block shift
constexpr uint16_t Blm = 3;    // block mask
constexpr uint16_t Exm = 4;    // extent mask
constexpr uint16_t Dsm = 5;    // word: highest block number
constexpr uint16_t Drm = 7;    // word: highest directory entry number
constexpr uint16_t Al0 = 9;    // directory allocation bits
constexpr uint16_t Al1 = 10;
constexpr uint16_t Cks = 11;   // word: check vector size
constexpr uint16_t Off = 13;   // word: reserved tracks
constexpr uint16_t Size = 15;
}  // namespace dpb

// Writes the 15-byte DiskParameterBlock at 0xFF5A and fills AllocationVector
// (the first usedBlocks bits set, the rest of the 252 bytes cleared).
void StoreDiskParameters(Machine& m, const DiskParameters& parameters);

}  // namespace orvell
