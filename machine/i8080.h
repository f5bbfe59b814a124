// The 8080 interpreter, used by RunCpu and StepCpu in 8080 mode. Internal to
// machine/.
#pragma once

#include "machine/cpu.h"

namespace orvell {

// Runs 8080 code from CpuRegisters.PC as RunCpu does. With step set, exactly
// one instruction runs and the call returns CpuStop::BreakStop after it,
// unless it stopped.
CpuStop Run8080(Machine& m, bool step);

// Points the 8080 dispatch table at its break operation (RequestBreakStop).
void Arm8080BreakStop() noexcept;

}  // namespace orvell
