// The machine of a test, benchmark or fuzz harness process: made on the
// first call on a memory block mapped through host/, as the start-up makes
// it, and TheMachine() from then on.
#pragma once

#include "host/memory.h"
#include "machine/cpu.h"

namespace orvell::test {

inline Machine& MirroredMachine() {
    static Machine& machine = []() -> Machine& {
        const host::MemoryBlock memory = host::MapMemoryBlock(MemorySize, MemoryMirrorBytes);
        return MakeTheMachine(memory.bytes, memory.mirrored);
    }();
    return machine;
}

}  // namespace orvell::test
