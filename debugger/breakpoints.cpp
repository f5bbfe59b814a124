// Breakpoints, flow analysis and step preparation.
#include "debugger/breakpoints.h"

#include "machine/cpu.h"

namespace orvell {

namespace {

constinit BreakpointState gBreakpoints;

uint8_t* Memory() { return TheMachine().memory; }

bool IsActive(const BreakpointEntry& e) {
    return (e.flags & BreakpointFlag::Active) == BreakpointFlag::Active;
}

// The entry whose HALT is planted at address, or -1.
int PlantedAt(uint16_t address) {
    const BreakpointState& s = gBreakpoints;
    for (int i = 0; i < BreakpointCount; ++i)
        if (s.planted[i] && s.table[i].address == address) return i;
    return -1;
}

// Takes the HALT of entry index back. When the other temporary breakpoint
// waits at the same address (left unplanted because this one held it), it
// takes the HALT over instead, so that it still stops there.
void Unplant(int index) {
    BreakpointState& s = gBreakpoints;
    BreakpointEntry& e = s.table[index];
    if (!s.planted[index]) return;
    s.planted[index] = false;
    if (index == TemporaryBreakpoint0 || index == TemporaryBreakpoint1) {
        const int other = index == TemporaryBreakpoint0 ? TemporaryBreakpoint1 : TemporaryBreakpoint0;
        BreakpointEntry& o = s.table[other];
        if (!s.planted[other] && IsActive(o) && o.address == e.address) {
            o.savedByte = e.savedByte;
            s.planted[other] = true;
            return;
        }
    }
    Memory()[e.address] = e.savedByte;
}

// Plants entry index at address: at most one HALT per address, and an entry
// moved from another address gives that address its byte back first.
void PlantAt(int index, uint16_t address) {
    BreakpointState& s = gBreakpoints;
    BreakpointEntry& e = s.table[index];
    if (s.planted[index]) {
        if (e.address == address) {
            e.flags = BreakpointFlag::Active;
            return;
        }
        Unplant(index);
    }
    e.address = address;
    e.flags = BreakpointFlag::Active;
    if (PlantedAt(address) >= 0) return;   // another entry's HALT stops there already
    uint8_t* memory = Memory();
    e.savedByte = memory[address];
    memory[address] = HaltOpcode;
    s.planted[index] = true;
}

}  // namespace

BreakpointState& TheBreakpoints() { return gBreakpoints; }

void ClearBreakpoints() {
    for (BreakpointEntry& e : gBreakpoints.table) e.flags = 0;
    // A HALT still on record belongs to a start that was abandoned before
    // it ran; the program loaded now owns memory, so its byte is not put
    // back over the new program later.
    for (bool& planted : gBreakpoints.planted) planted = false;
}

void ForgetTemporaryBreakpoints() {
    gBreakpoints.singleStep = false;
    gBreakpoints.table[TemporaryBreakpoint0].flags = 0;
    gBreakpoints.table[TemporaryBreakpoint1].flags = 0;
}

void ClearStepCount() { gBreakpoints.stepCount = 0; }

void DefineBreakpoint(int index, uint16_t address) {
    BreakpointEntry& e = gBreakpoints.table[index];
    e.address = address;
    e.flags = BreakpointFlag::Active;
}

void PlantBreakpoint(int index, uint16_t address) { PlantAt(index, address); }

int FindBreakpoint(uint16_t address, BreakpointRange range) {
    const int first = range == BreakpointRange::User ? FirstUserBreakpoint : 0;
    for (int i = first; i < BreakpointCount; ++i) {
        const BreakpointEntry& e = gBreakpoints.table[i];
        if ((e.flags & BreakpointFlag::Defined) && e.address == address) return i;
    }
    return -1;
}

bool ActiveBreakpointAt(uint16_t address, BreakpointRange range) {
    const int index = FindBreakpoint(address, range);
    return index >= 0 && IsActive(gBreakpoints.table[index]);
}

bool AnyBreakpointPlanted() {
    for (bool planted : gBreakpoints.planted)
        if (planted) return true;
    return false;
}

// ---- flow analysis -----------------------------------------------------------

FlowResult AnalyseFlow(const Machine& m, uint16_t address) noexcept {
    return AnalyseFlow(MachineBytes{m}, m.cpuMode, address);
}

uint16_t BranchTarget(const Machine& m, const FlowResult& flow, uint16_t hl, uint16_t sp, uint16_t ix,
                      uint16_t iy) noexcept {
    return BranchTarget(flow, MachineBytes{m}, hl, sp, ix, iy);
}

bool IsRepeatingBlockInstruction(const Machine& m, uint16_t address) noexcept {
    return IsRepeatingBlockInstruction(MachineBytes{m}, address);
}

// ---- stepping and planting ----------------------------------------------------------

DebuggerResult PrepareStep(const Machine& m) {
    BreakpointState& s = gBreakpoints;
    if (s.stepCount == 0) return DebuggerResult::Done;
    const CpuRegisters& r = m.cpuRegisters;
    const FlowResult flow = AnalyseFlow(m, r.PC);
    const bool stepOverCall = (flow.flags & FlowFlags::Call) && s.stepMode == StepMode::Proceed;
    --s.stepCount;
    // Z80 mode: one instruction exactly, unless a proceed step runs a call
    // or a repeating block instruction to its end.
    if (m.cpuMode == CpuMode::Z80 &&
        !(s.stepMode == StepMode::Proceed && (stepOverCall || IsRepeatingBlockInstruction(m, r.PC)))) {
        s.singleStep = true;
        return DebuggerResult::Resume;
    }
    DefineStepStops(m, flow, !stepOverCall);
    return DebuggerResult::Resume;
}

void DefineStepStops(const Machine& m, const FlowResult& flow, bool followBranch) {
    const CpuRegisters& r = m.cpuRegisters;
    DefineBreakpoint(TemporaryBreakpoint0, flow.next);
    if ((flow.flags & FlowFlags::Branches) && followBranch)
        DefineBreakpoint(TemporaryBreakpoint1, BranchTarget(m, flow, r.HL(), r.SP, r.IX, r.IY));
}

void InstallBreakpoints() {
    BreakpointState& s = gBreakpoints;
    if (s.stepMode == StepMode::Trace) {
        // A trace step runs the instruction at PC even under a user breakpoint.
        for (int i = TemporaryBreakpoint0; i <= TemporaryBreakpoint1; ++i)
            if (IsActive(s.table[i])) PlantAt(i, s.table[i].address);
        return;
    }
    // A temporary breakpoint gives way to an active user breakpoint at its address.
    for (int i = TemporaryBreakpoint0; i <= TemporaryBreakpoint1; ++i) {
        BreakpointEntry& t = s.table[i];
        if (!IsActive(t)) continue;
        for (int u = FirstUserBreakpoint; u < BreakpointCount; ++u) {
            if (IsActive(s.table[u]) && s.table[u].address == t.address) {
                t.flags = 0;
                break;
            }
        }
    }
    for (int i = 0; i < BreakpointCount; ++i)
        if (IsActive(s.table[i])) PlantAt(i, s.table[i].address);
}

void RemoveBreakpoints() {
    BreakpointState& s = gBreakpoints;
    uint8_t* memory = Memory();
    for (int i = 0; i < BreakpointCount; ++i) {
        if (!s.planted[i]) continue;
        memory[s.table[i].address] = s.table[i].savedByte;
        s.planted[i] = false;
    }
}

}  // namespace orvell
