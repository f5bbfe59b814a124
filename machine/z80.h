// The Z80 interpreter, used by RunCpu and StepCpu in Z80 mode. Internal to
// machine/.
#pragma once

#include "machine/cpu.h"

namespace orvell {

// Runs Z80 code from CpuRegisters.PC as RunCpu does. With step set, exactly
// one instruction runs (one iteration of a repeating block instruction) and
// the call returns CpuStop::BreakStop after it, unless it stopped.
CpuStop RunZ80(Machine& m, bool step);

// Points the Z80 dispatch table at its break operation (RequestBreakStop).
void ArmZ80BreakStop() noexcept;

}  // namespace orvell
