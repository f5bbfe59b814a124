// Test fixture for the 8080 core: a clean machine per test and helpers to
// place code and compare register sets.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>

#include "machine/cpu.h"
#include "tests/machine/ref_memory.h"
#include "tests/machine/registers_compare.h"
#include "tests/support/machine.h"

namespace orvell::test {

// Checks that machine memory holds a reference model's background with the
// bytes the model wrote on top, then puts the background back.
inline void ExpectMemoryAndRestore(Machine& m, const RefMemory& expected) {
    for (auto [address, v] : expected.written) {
        EXPECT_EQ(m.memory[address], v) << "memory at " << std::hex << address;
        m.memory[address] = (*expected.background)[address];
    }
    if (std::memcmp(m.memory, expected.background->data(), MemorySize) != 0) {
        for (unsigned i = 0; i < MemorySize; ++i) {
            if (m.memory[i] != (*expected.background)[i]) {
                ADD_FAILURE() << "stray write at " << std::hex << i;
                m.memory[i] = (*expected.background)[i];
            }
        }
    }
}

// Stops runs that go on too long (a broken instruction easily turns a test
// program into an endless loop): once the process has used the given CPU
// time, it requests a break stop every further second, so that RunCpu
// returns CpuStop::BreakStop and the test fails instead of hanging. Uses
// SIGVTALRM, so that tests may use SIGALRM themselves.
class Watchdog {
public:
    explicit Watchdog(int cpuSeconds) {
        struct sigaction sa = {};
        sa.sa_handler = [](int) { RequestBreakStop(); };
        sigemptyset(&sa.sa_mask);
        sigaction(SIGVTALRM, &sa, &old_);
        itimerval t = {};
        t.it_value.tv_sec = cpuSeconds;
        t.it_interval.tv_sec = 1;
        setitimer(ITIMER_VIRTUAL, &t, nullptr);
    }
    ~Watchdog() {
        itimerval t = {};
        setitimer(ITIMER_VIRTUAL, &t, nullptr);
        sigaction(SIGVTALRM, &old_, nullptr);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct sigaction old_ = {};
};

// Every test starts from an idle machine with zeroed registers and memory
// and an empty trap table, under a watchdog.
class CpuTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { TheMachine().trapTable.fill(nullptr); }

    static void Reset() {
        MirroredMachine().Reset();
    }

    static Machine& M() { return TheMachine(); }
    static CpuRegisters& Regs() { return TheMachine().cpuRegisters; }

    static void Poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) TheMachine().memory[address++] = b;
    }
    static void Load(uint16_t address, const std::string& bytes) {
        for (char c : bytes) TheMachine().memory[address++] = uint8_t(c);
    }
    static uint8_t Peek(uint16_t address) { return TheMachine().memory[address]; }
    static uint16_t PeekWord(uint16_t address) {
        return uint16_t(Peek(address) | Peek(uint16_t(address + 1)) << 8);
    }

private:
    Watchdog watchdog_{10};
};

}  // namespace orvell::test
