// The debugger on random command lines against a random memory image and
// random registers: the whole command loop (every command, the line editor,
// resuming and stepping the program), and ReadRange, ReadByteString and
// ReadNumber on their own. The program runs without the BDOS (ED stops the
// machine), and a timer stops every run within a millisecond or so, as a
// Ctrl-C with DEBUG ON would. After Q no HALT of a breakpoint is left in
// memory and the machine is not running.
//
// Input: a selector byte. Loop: a seed byte pair for the memory image
// (zero when both are 0), A F B C D E H L, SP, PC, then the typed keys.
// Syntax: the current address and the default length (words), then the
// text to parse.
#include <signal.h>
#include <time.h>

#include <cstring>
#include <memory>

#include "bdos/bdos.h"
#include "console/console.h"
#include "debugger/breakpoints.h"
#include "debugger/commands.h"
#include "debugger/debugger.h"
#include "machine/cpu.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_terminal.h"
#include "tests/support/machine.h"

using namespace orvell;
using orvell::fuzz::FuzzInput;

namespace {

fuzz::FuzzTerminal terminal;
constexpr size_t MaxKeys = 512;

// Every millisecond a break stop, while the input runs.
timer_t breakTimer;

void ArmBreakTimer(bool on) {
    itimerspec t = {};
    if (on) t.it_value.tv_nsec = t.it_interval.tv_nsec = 1000000;
    timer_settime(breakTimer, 0, &t, nullptr);
}

// The machine, breakpoints, debugger and console of a process that has
// just started (the trap table empty, so ED stops the machine), then the
// memory image and registers of the input.
void Reset(FuzzInput& in) {
    Machine& m = TheMachine();
    m.Reset();
    TheBreakpoints().Reset();
    TheDebugger().Reset();
    TheConsole().Reset();
    terminal.Clear();
    const uint16_t seed = in.Word();
    if (seed != 0) fuzz::FillRandom(m.memory, MemorySize, seed);
    CpuRegisters& r = m.cpuRegisters;
    r.A = in.Byte(); r.F = in.Byte(); r.B = in.Byte(); r.C = in.Byte();
    r.D = in.Byte(); r.E = in.Byte(); r.H = in.Byte(); r.L = in.Byte();
    r.SP = in.Word();
    r.PC = in.Word();
}

void LoopCase(FuzzInput& in) {
    Reset(in);
    // A few dozen command lines at most: long step sequences take their time.
    terminal.Type(in.Rest().substr(0, MaxKeys));
    // Ends an E in progress, then the session.
    terminal.trailer = "\x1b.\r\x1bQ\r";
    bool quit = false;
    ArmBreakTimer(true);
    try {
        EnterDebugger(ProgramStop::Stopped);
        quit = true;
    } catch (const fuzz::ScriptEnded&) {
        // A command still asked for input: the session ends here.
    }
    ArmBreakTimer(false);
    Machine& m = TheMachine();
    if (quit) {
        FUZZ_CHECK(!AnyBreakpointPlanted());
        FUZZ_CHECK(!TheDebugger().active);
    } else {
        TheDebugger().active = false;
        if (AnyBreakpointPlanted()) RemoveBreakpoints();
    }
    FUZZ_CHECK(!m.Test(RunFlag::Running | RunFlag::InTrap));
    m.runFlags.store(0);
}

void SyntaxCase(FuzzInput& in) {
    const uint16_t current = in.Word();
    const uint16_t defaultLength = in.Word();
    const std::string text = in.Rest().substr(0, DebuggerLineCapacity - 1);
    auto line = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(line.get(), text.c_str(), text.size() + 1);
    const char* end = line.get() + std::strlen(line.get());

    RangeArgument range;
    const DebuggerResult r = ReadRange(line.get(), current, defaultLength, range);
    FUZZ_CHECK(r == DebuggerResult::Done || r == DebuggerResult::SyntaxError || r == DebuggerResult::BadNumber);
    if (r == DebuggerResult::Done) {
        FUZZ_CHECK(range.rest >= line.get() && range.rest <= end);
        if (range.startDefaulted) FUZZ_CHECK(range.start == current);
        if (range.lengthDefaulted) FUZZ_CHECK(range.length == defaultLength);
    }

    auto bytes = std::make_unique<ByteString>();
    if (ReadByteString(line.get(), *bytes)) FUZZ_CHECK(bytes->count <= ByteStringCapacity);

    uint16_t value = 0;
    const char* after = nullptr;
    if (ReadNumber(line.get(), 16, value, after)) FUZZ_CHECK(after >= line.get() && after <= end);
    if (ReadNumber(line.get(), 10, value, after)) FUZZ_CHECK(after >= line.get() && after <= end);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    host::SetTerminal(&terminal);
    test::MirroredMachine();
    struct sigaction sa = {};
    sa.sa_handler = [](int) { RequestBreakStop(); };
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGVTALRM, &sa, nullptr);
    sigevent ev = {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGVTALRM;
    if (timer_create(CLOCK_MONOTONIC, &ev, &breakTimer) != 0) fuzz::Fail("timer_create");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    if (in.Byte() % 2 == 0) {
        LoopCase(in);
    } else {
        SyntaxCase(in);
    }
    return 0;
}
