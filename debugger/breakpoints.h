// Breakpoints planted as HALT opcodes, the flow analysis that finds where an
// instruction can continue, and the preparation of trace and proceed steps.
#pragma once

#include <cstdint>

#include "debugger/disasm.h"
#include "machine/image.h"

namespace orvell {

// The result of a debugger command or step.
enum class DebuggerResult : uint8_t {
    Done = 0,
    // The errors, with the numbers the debugger shows for them.
    SyntaxError = 1,          // "Syntax - Fehler"
    BadNumber = 2,            // "zu große oder falsche Zahl"
    TooManyBreakpoints = 3,   // "zu viele Breakpoints definiert"
    BreakpointDefined = 4,    // "Breakpoint bereits definiert"
    BreakpointNotFound = 5,   // "Breakpoint nicht gefunden"
    Quit,
    Resume,
};

// ---- the breakpoint table ----------------------------------------------------

namespace BreakpointFlag {
constexpr uint8_t Enabled = 0x01;   // planted on resume
constexpr uint8_t Defined = 0x02;   // the entry is in use
constexpr uint8_t Active = Defined | Enabled;
}  // namespace BreakpointFlag

// The byte planted at a breakpoint.
constexpr uint8_t HaltOpcode = opcode::Hlt;

struct BreakpointEntry {
    uint16_t address = 0;
    uint8_t savedByte = 0;   // the program's byte under the HALT, valid while planted
    uint8_t flags = 0;       // BreakpointFlag
};

// Table positions: two temporary breakpoints, then user breakpoints 0 to 9.
constexpr int TemporaryBreakpoint0 = 0;   // the next instruction, the stop address of G
constexpr int TemporaryBreakpoint1 = 1;   // the branch target
constexpr int FirstUserBreakpoint = 2;
constexpr int UserBreakpointCount = 10;
constexpr int BreakpointCount = FirstUserBreakpoint + UserBreakpointCount;

// How the breakpoints are planted on the coming resume.
enum class StepMode : uint8_t { Go, Trace, Proceed };

struct BreakpointState {
    BreakpointEntry table[BreakpointCount];   // BreakpointTable, in planting order
    // Which entries hold a HALT in memory since the last removal. Kept apart
    // from the flags: the end of a program clears the temporary breakpoints'
    // flags while their HALTs are still in memory.
    bool planted[BreakpointCount] = {};
    uint16_t stepCount = 0;              // StepCount: steps still to be done
    StepMode stepMode = StepMode::Go;    // StepMode
    // The coming resume runs one instruction by StepCpu instead of planting
    // (Z80 mode: a trace step, and a proceed step over anything but a call
    // or a repeating block instruction).
    bool singleStep = false;

    // No breakpoint defined or planted, no steps (a process that has just
    // started).
    void Reset() { *this = BreakpointState{}; }
};
// The debugger's breakpoint record.
BreakpointState& TheBreakpoints();

// Every entry becomes free and none counts as planted. Memory is not
// touched (called after a program has been read into it).
void ClearBreakpoints();

// The temporary breakpoints become free (flags only; memory untouched), and
// a single step still to come is void.
void ForgetTemporaryBreakpoints();

// StepCount := 0 (a break ends a step sequence).
void ClearStepCount();

// Sets entry index to address, Defined and Enabled; it is planted on resume.
void DefineBreakpoint(int index, uint16_t address);

// Sets entry index to address, Defined and Enabled, and plants it now: an
// entry planted elsewhere is first taken back; an address that already
// holds a planted HALT of another entry is not planted a second time.
void PlantBreakpoint(int index, uint16_t address);

// The entries searched by FindBreakpoint.
enum class BreakpointRange : uint8_t { All, User };

// The first defined entry (enabled or not) at address: its table index, or
// -1. For the user range the breakpoint's number is index - FirstUserBreakpoint.
int FindBreakpoint(uint16_t address, BreakpointRange range);

// True when the first defined entry at address (FindBreakpoint) is active.
bool ActiveBreakpointAt(uint16_t address, BreakpointRange range);

// True while some entry holds a HALT in memory.
bool AnyBreakpointPlanted();

// ---- flow analysis -----------------------------------------------------------

// The decoder's flow analysis (debugger/disasm.h) on m's memory, for m's
// processor.

// The decoder's byte source over m's memory.
struct MachineBytes {
    const Machine& m;
    uint8_t operator()(uint16_t address) const { return m.memory[address]; }
};

// Flow analysis of the instruction at address.
FlowResult AnalyseFlow(const Machine& m, uint16_t address) noexcept;

// Where a branch of the analysed instruction leads, given HL and SP (and IX
// and IY for JP (IX) and JP (IY)).
uint16_t BranchTarget(const Machine& m, const FlowResult& flow, uint16_t hl, uint16_t sp, uint16_t ix = 0,
                      uint16_t iy = 0) noexcept;

// True for LDIR, LDDR, CPIR and CPDR (ED B0, B8, B1, B9) at address: PC stays
// on them while they repeat.
bool IsRepeatingBlockInstruction(const Machine& m, uint16_t address) noexcept;

// ---- stepping and planting ----------------------------------------------------------

// The stop points of one step over the analysed instruction at m's PC:
// temporary breakpoint 0 after it and, when it branches and followBranch,
// temporary breakpoint 1 where the branch leads.
void DefineStepStops(const Machine& m, const FlowResult& flow, bool followBranch);

// One step's preparation from m's registers: Done when StepCount is 0, else
// the temporary breakpoints are set for the step (or, in Z80 mode, the
// single step chosen), StepCount is lowered and the result is Resume.
DebuggerResult PrepareStep(const Machine& m);

// Plants the entries for the coming resume according to StepMode.
void InstallBreakpoints();

// Puts back the program's byte of every entry planted since the last
// removal, whatever the entries' flags are now.
void RemoveBreakpoints();

}  // namespace orvell
