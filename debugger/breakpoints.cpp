// Breakpoints, flow analysis and step preparation.
#include "debugger/breakpoints.h"

#include "debugger/disasm.h"
#include "machine/cpu.h"

namespace orvell {

namespace {

constinit BreakpointState theBreakpoints;

uint8_t* Memory() { return TheMachine().memory; }

bool IsActive(const BreakpointEntry& e) {
    return (e.flags & BreakpointFlag::Active) == BreakpointFlag::Active;
}

// The entry whose HALT is planted at address, or -1.
int PlantedAt(uint16_t address) {
    const BreakpointState& s = theBreakpoints;
    for (int i = 0; i < BreakpointCount; ++i)
        if (s.planted[i] && s.table[i].address == address) return i;
    return -1;
}

// Takes the HALT of entry index back. When the other temporary breakpoint
// waits at the same address (left unplanted because this one held it), it
// takes the HALT over instead, so that it still stops there.
void Unplant(int index) {
    BreakpointState& s = theBreakpoints;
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
    BreakpointState& s = theBreakpoints;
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

uint16_t ReadWord(uint16_t address) {
    const uint8_t* memory = Memory();
    return uint16_t(memory[address] | memory[uint16_t(address + 1)] << 8);
}

}  // namespace

BreakpointState& TheBreakpoints() { return theBreakpoints; }

void ClearBreakpoints() {
    for (BreakpointEntry& e : theBreakpoints.table) e.flags = 0;
    // A HALT still on record belongs to a start that was abandoned before
    // it ran; the program loaded now owns memory, so its byte is not put
    // back over the new program later.
    for (bool& planted : theBreakpoints.planted) planted = false;
}

void ForgetTemporaryBreakpoints() {
    theBreakpoints.singleStep = false;
    theBreakpoints.table[TemporaryBreakpoint0].flags = 0;
    theBreakpoints.table[TemporaryBreakpoint1].flags = 0;
}

void ClearStepCount() { theBreakpoints.stepCount = 0; }

void DefineBreakpoint(int index, uint16_t address) {
    BreakpointEntry& e = theBreakpoints.table[index];
    e.address = address;
    e.flags = BreakpointFlag::Active;
}

void PlantBreakpoint(int index, uint16_t address) { PlantAt(index, address); }

int FindBreakpoint(uint16_t address, BreakpointRange range) {
    const int first = range == BreakpointRange::User ? FirstUserBreakpoint : 0;
    for (int i = first; i < BreakpointCount; ++i) {
        const BreakpointEntry& e = theBreakpoints.table[i];
        if ((e.flags & BreakpointFlag::Defined) && e.address == address) return i;
    }
    return -1;
}

bool ActiveBreakpointAt(uint16_t address, BreakpointRange range) {
    const int index = FindBreakpoint(address, range);
    return index >= 0 && IsActive(theBreakpoints.table[index]);
}

bool AnyBreakpointPlanted() {
    for (bool planted : theBreakpoints.planted)
        if (planted) return true;
    return false;
}

// ---- flow analysis -----------------------------------------------------------

const uint8_t FlowTable[] = {
    0x28, 0x00, 4, 0x00, 0x45, 0x4D, 0xC0, 0xC9,               // RETN, RETI, RET cc, RET
    0x30, 0x00, 3, 0x00, 0xC4, 0xCD, 0xC7,                     // CALL cc, CALL, RST
    0x20, 0x00, 6, 0x00, 0xC2, 0xE9, 0xC3, 0x20, 0x18, 0x10,   // JP cc, JP (HL), JP, JR cc, JR, DJNZ
    0x00, 0x00,
};

namespace {

// The flag word of the flow table row that lists opcode, or 0.
uint16_t FlowTableFlags(uint8_t opcode) {
    const uint8_t* p = FlowTable;
    for (;;) {
        const uint16_t flags = uint16_t(p[0] | p[1] << 8);
        if (flags == 0) return 0;
        const uint16_t count = uint16_t(p[2] | p[3] << 8);
        p += 4;
        for (uint16_t i = 0; i < count; ++i)
            if (p[i] == opcode) return flags;
        p += count;
    }
}

}  // namespace

FlowResult AnalyseFlow(uint16_t address) noexcept {
    FlowResult flow;
    DecodedInstruction d;
    if (!DecodeInstruction(address, d)) {
        flow.next = uint16_t(address + 1);
        return flow;
    }
    const uint8_t* memory = Memory();
    uint16_t p = uint16_t(d.opcodeAddress + 1);
    // The last descriptor's operand first, then the first one's.
    for (int k = d.descriptorCount - 1; k >= 0; --k) {
        const DecodedOperand& operand = d.operands[k];
        if (operand.operandClass == OperandClass::None) continue;
        if (operand.operandClass == OperandClass::IndirectHl) {
            if (d.prefixFlags & PrefixFlags::IX)
                flow.flags |= FlowFlags::TargetIx;
            else if (d.prefixFlags & PrefixFlags::IY)
                flow.flags |= FlowFlags::TargetIy;
            else
                flow.flags |= FlowFlags::TargetHl;
            continue;
        }
        if (operand.operandClass == OperandClass::Restart) {
            flow.target = uint16_t(d.mainOpcode & 0x38);
            continue;
        }
        for (const uint8_t* c = operand.pattern;; ++c) {
            switch (*c & 0x7F) {
            case '#':
                p = uint16_t(p + 1);
                break;
            case '$':
                flow.target = ReadWord(p);
                p = uint16_t(p + 2);
                break;
            case '%':
                flow.target = uint16_t(p + 1 + int8_t(memory[p]));
                p = uint16_t(p + 1);
                break;
            default:
                break;
            }
            if (*c & 0x80) break;
        }
    }
    // DD/FD CB d op: the displacement stood before the opcode.
    if (d.IndexedCbForm()) p = uint16_t(p - 1);
    flow.next = p;
    if (!d.NeedsCb()) flow.flags |= uint8_t(FlowTableFlags(d.opcode));
    return flow;
}

uint16_t BranchTarget(const FlowResult& flow, uint16_t hl, uint16_t sp, uint16_t ix, uint16_t iy) noexcept {
    uint16_t target = 0;
    if (flow.flags & FlowFlags::Transfer) target = uint16_t(target + flow.target);
    if (flow.flags & FlowFlags::TargetHl) target = uint16_t(target + hl);
    if (flow.flags & FlowFlags::TargetIx) target = uint16_t(target + ix);
    if (flow.flags & FlowFlags::TargetIy) target = uint16_t(target + iy);
    if (flow.flags & FlowFlags::TargetStack) target = uint16_t(target + ReadWord(sp));
    return target;
}

bool IsRepeatingBlockInstruction(uint16_t address) noexcept {
    const uint8_t* memory = Memory();
    const uint8_t op = memory[uint16_t(address + 1)];
    return memory[address] == 0xED && (op & 0xF6) == 0xB0;
}

// ---- stepping and planting ----------------------------------------------------------

DebuggerResult PrepareStep() {
    BreakpointState& s = theBreakpoints;
    if (s.stepCount == 0) return DebuggerResult::Done;
    const Machine& m = TheMachine();
    const CpuRegisters& r = m.cpuRegisters;
    const FlowResult flow = AnalyseFlow(r.PC);
    const bool stepOverCall = (flow.flags & FlowFlags::Call) && s.stepMode == StepMode::Proceed;
    --s.stepCount;
    // Z80 mode: one instruction exactly, unless a proceed step runs a call
    // or a repeating block instruction to its end.
    if (m.cpuMode == CpuMode::Z80 &&
        !(s.stepMode == StepMode::Proceed && (stepOverCall || IsRepeatingBlockInstruction(r.PC)))) {
        s.singleStep = true;
        return DebuggerResult::Resume;
    }
    DefineStepStops(flow, r, !stepOverCall);
    return DebuggerResult::Resume;
}

void DefineStepStops(const FlowResult& flow, const CpuRegisters& r, bool followBranch) {
    DefineBreakpoint(TemporaryBreakpoint0, flow.next);
    if ((flow.flags & FlowFlags::Branches) && followBranch)
        DefineBreakpoint(TemporaryBreakpoint1, BranchTarget(flow, r.HL(), r.SP, r.IX, r.IY));
}

void InstallBreakpoints() {
    BreakpointState& s = theBreakpoints;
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
    BreakpointState& s = theBreakpoints;
    uint8_t* memory = Memory();
    for (int i = 0; i < BreakpointCount; ++i) {
        if (!s.planted[i]) continue;
        memory[s.table[i].address] = s.table[i].savedByte;
        s.planted[i] = false;
    }
}

}  // namespace orvell
