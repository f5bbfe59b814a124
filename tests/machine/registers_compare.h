// Comparing and describing register sets, for the tests of the CPU cores and
// the fuzz harnesses (which do without GoogleTest).
#pragma once

#include <cstdio>
#include <string>

#include "machine/cpu.h"

namespace orvell::test {

// The 8080's registers and the interrupt flip-flops.
inline bool SameRegisters(const CpuRegisters& x, const CpuRegisters& y) {
    return x.A == y.A && x.F == y.F && x.B == y.B && x.C == y.C && x.D == y.D && x.E == y.E &&
           x.H == y.H && x.L == y.L && x.SP == y.SP && x.PC == y.PC && x.IFF == y.IFF;
}

inline std::string Describe(const CpuRegisters& r) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "A=%02X F=%02X BC=%04X DE=%04X HL=%04X SP=%04X PC=%04X IFF=%02X", r.A, r.F,
                  r.BC(), r.DE(), r.HL(), r.SP, r.PC, r.IFF);
    return buf;
}

// Those and the Z80's own registers (not the internal address latch WZ).
inline bool SameZ80Registers(const CpuRegisters& x, const CpuRegisters& y) {
    return SameRegisters(x, y) && x.IX == y.IX && x.IY == y.IY && x.AF2 == y.AF2 && x.BC2 == y.BC2 &&
           x.DE2 == y.DE2 && x.HL2 == y.HL2 && x.I == y.I && x.R == y.R && x.IM == y.IM;
}

inline std::string DescribeZ80(const CpuRegisters& r) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s IX=%04X IY=%04X AF'=%04X BC'=%04X DE'=%04X HL'=%04X I=%02X R=%02X IM=%d",
                  Describe(r).c_str(), r.IX, r.IY, r.AF2, r.BC2, r.DE2, r.HL2, r.I, r.R, r.IM);
    return buf;
}

}  // namespace orvell::test
