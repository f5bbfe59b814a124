// Test fixtures for the debugger: a clean machine and breakpoint table per
// test with a helper that places bytes in memory, and on top of it the
// command-line fixture with a scripted terminal.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "console/console.h"
#include "debugger/breakpoints.h"
#include "debugger/debugger.h"
#include "host/terminal.h"
#include "machine/cpu.h"
#include "tests/console/console_test_terminal.h"
#include "tests/support/machine.h"

namespace orvell::test {

class DebuggerTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        MirroredMachine().Reset();
        TheBreakpoints().Reset();
    }

    static Machine& M() { return TheMachine(); }
    static uint8_t* Memory() { return TheMachine().memory; }
    static CpuRegisters& Registers() { return TheMachine().cpuRegisters; }
    static BreakpointState& Breakpoints() { return TheBreakpoints(); }

    // Places bytes from address on (wrapping at FFFF).
    static void Put(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) Memory()[address++] = b;
    }
};

// Fresh debugger and console state, no break hook, and a scripted terminal;
// Run executes one command line as the loop would (without the error text).
class DebuggerCommandTest : public DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        TheDebugger().Reset();
        TheConsole().Reset();
        SetBreakDuringWaitHook(nullptr);
        host::SetTerminal(&term);
    }
    void TearDown() override {
        host::SetTerminal(nullptr);
        TheConsole().Reset();
        TheDebugger().Reset();
        DebuggerTest::TearDown();
    }
    DebuggerResult Run(const char* line) {
        std::strcpy(TheDebugger().commandLine, line);
        return ExecuteDebuggerLine(TheDebugger().commandLine);
    }
    ScriptedTerminal term;
};

}  // namespace orvell::test
