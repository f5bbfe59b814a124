// A plain reference model of the 8080 as this machine runs it, written from
// the rules of each instruction rather than for speed: the reference test
// and the differential fuzzer compare the interpreter with it.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/cpu.h"
#include "tests/machine/ref_memory.h"

namespace orvell::test {

// The register file of the model, on its memory.
struct RefCpu : RefMemory {
    uint8_t a = 0, f = 0, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0;
    uint16_t sp = 0, pc = 0;
    uint8_t iff = 0;

    uint16_t Hl() const { return uint16_t(h << 8 | l); }

    uint8_t Get(int code) const {
        switch (code) {
        case 0: return b;
        case 1: return c;
        case 2: return d;
        case 3: return e;
        case 4: return h;
        case 5: return l;
        case 6: return Read(Hl());
        default: return a;
        }
    }
    void Set(int code, uint8_t v) {
        switch (code) {
        case 0: b = v; break;
        case 1: c = v; break;
        case 2: d = v; break;
        case 3: e = v; break;
        case 4: h = v; break;
        case 5: l = v; break;
        case 6: Write(Hl(), v); break;
        default: a = v; break;
        }
    }
    uint16_t Pair(int code) const {
        switch (code) {
        case 0: return uint16_t(b << 8 | c);
        case 1: return uint16_t(d << 8 | e);
        case 2: return Hl();
        default: return sp;
        }
    }
    void SetPair(int code, uint16_t v) {
        uint8_t hi = uint8_t(v >> 8), lo = uint8_t(v & 0xFF);
        switch (code) {
        case 0: b = hi; c = lo; break;
        case 1: d = hi; e = lo; break;
        case 2: h = hi; l = lo; break;
        default: sp = v; break;
        }
    }
    bool Flag(uint8_t bit) const { return (f & bit) != 0; }
    bool Condition(int code) const {
        switch (code) {
        case 0: return !Flag(0x40);
        case 1: return Flag(0x40);
        case 2: return !Flag(0x01);
        case 3: return Flag(0x01);
        case 4: return !Flag(0x04);
        case 5: return Flag(0x04);
        case 6: return !Flag(0x80);
        default: return Flag(0x80);
        }
    }
    void Push(uint16_t v) {
        sp = uint16_t(sp - 2);
        Write16(sp, v);
    }
    uint16_t Pop() {
        uint16_t v = Read16(sp);
        sp = uint16_t(sp + 2);
        return v;
    }
};

// A whole flag byte for result: S, Z and P from it, bits 5 and 3 clear,
// bit 1 set.
uint8_t Flags(uint8_t result, bool ac, bool cy);

// The ALU group (ADD ADC SUB SBB ANA XRA ORA CMP by op) on A and v.
void Alu(RefCpu& s, int op, uint8_t v);

// HLT, IN, OUT and the opcodes the 8080 lacks: they stop the machine.
bool IsStopOpcode(uint8_t op);

// Executes the instruction at PC; false (and no change) when it stops the
// machine. No trap handler is assumed, so ED always stops.
bool RefStep(RefCpu& s);

// The model's registers and written bytes into the machine.
void ToMachine(const RefCpu& s, Machine& m);
CpuRegisters RegistersOf(const RefCpu& s);

}  // namespace orvell::test
