// The program loader: a .COM file into MachineMemory at 0x0100 with the
// zero page, the default Fcbs and the command tail, then the program runs.
#pragma once

#include <cstdint>

#include "ccp/state.h"
#include "host/files.h"
#include "machine/cpu.h"

namespace orvell {

constexpr uint16_t ProgramStart = 0x0100;
constexpr uint32_t MaxProgramSize = 0xFD00;   // 64,768 bytes
constexpr uint16_t ProgramStackTop = 0xFDFE;
constexpr uint16_t DriveByteAddress = 0x0050;
constexpr uint16_t DefaultFcb1 = 0x005C;
constexpr uint16_t DefaultFcb2 = 0x006C;
constexpr uint16_t CommandTailAddress = 0x0080;
constexpr uint16_t DefaultDmaAddress = 0x0080;
constexpr size_t MaxCommandTail = 126;

inline constexpr char ProgramTooLargeText[] = "Programm zu groß";
// CPU=Z80 on a system that could not map the machine's mirrored memory: the
// program runs as an 8080 program.
inline constexpr char Z80UnavailableText[] = "Z80 nicht verfügbar (Speicher), das Programm läuft als 8080-Programm";

// Reads the settings that hold for one program run, in this order:
// ConsoleMask from ASCII_SIZE (0xFF unless 7_BIT), DebugSetting from DEBUG
// (ON also plants the debugger's start breakpoint at startAddress), and
// BreakSetting from BREAK, the processor mode from CPU (Z80, any case;
// 8080 for every other value; AUTO starts on the 8080 and goes on as a Z80
// at the first Z80-only instruction), the port rule from PORTS (IGNORE, or
// STOP for every other value), and the program's screen translator and key
// map from TERMINAL and KEYS (ANSI and PC unless set). The loader and RUN
// call it before every start.
void ReadProgramSettings(uint16_t startAddress);

// Builds the zero page, both default Fcbs (from arguments), the command tail
// (from program.wordEnd, the end of the command word in the same line, when
// only separators lie between it and arguments) and the drive byte (from
// program's drive prefix) in m's memory; sets SP, PC and the DMA address.
// Memory at 0x0100 already holds the program.
void PrepareProgram(Machine& m, const PathArgument& program, const char* arguments);

// The loader proper: reads the open file (held in FileSlot1 meanwhile) to
// 0x0100, closes it, and either shows why it cannot run (read error, "Programm zu
// groß") and returns, or prepares and runs the program. A run ends through
// the resume transfer; only a stop of the machine returns here, and then the
// debugger takes over.
void LoadAndRunProgram(host::Handle file, const PathArgument& program, const char* arguments);

// What every program start does once memory and registers are ready (the
// loader and RUN): forgets the breakpoints of the last program, loads the
// symbols beside path, reads the settings (ReadProgramSettings) and starts.
[[noreturn]] void BeginProgram(const char* path, uint16_t startAddress);

// Runs the machine as CpuRegisters stand; a stop of the machine goes to the
// debugger, and control then goes back to the command loop's entry.
[[noreturn]] void StartProgram();

}  // namespace orvell
