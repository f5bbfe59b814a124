// Test fixture for the debugger's tables: a clean machine and breakpoint
// table per test, and a helper that places bytes in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "debugger/breakpoints.h"
#include "machine/cpu.h"

namespace orvell::test {

class DebuggerTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        Machine& m = TheMachine();
        m.cpuRegisters = CpuRegisters{};
        m.runFlags.store(0);
        std::memset(m.memory, 0, sizeof m.memory);
        TheBreakpoints() = BreakpointState{};
    }

    static uint8_t* Memory() { return TheMachine().memory; }
    static CpuRegisters& Registers() { return TheMachine().cpuRegisters; }
    static BreakpointState& Breakpoints() { return TheBreakpoints(); }

    // Places bytes from address on (wrapping at FFFF).
    static void Put(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) Memory()[address++] = b;
    }
};

}  // namespace orvell::test
