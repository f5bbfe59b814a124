// The commands that move PC, resume or step the program, show and set the
// registers, show the help and quit: O, G, T, P, R, H, ? and Q.
#include "console/console.h"
#include "debugger/commands.h"
#include "debugger/debugger.h"
#include "debugger/registers.h"
#include "machine/cpu.h"
#include "text/convert.h"

namespace orvell {

namespace {

// A number that only separators may follow; absent when the text is empty.
// Done (value set, present tells whether there was one), or BadNumber for a
// bad number, SyntaxError for text after it.
DebuggerResult ReadOptionalNumber(const char* argument, unsigned base, uint16_t& value, bool& present) {
    present = false;
    if (*argument == '\0') return DebuggerResult::Done;
    const char* end = nullptr;
    if (!ReadNumber(argument, base, value, end)) return DebuggerResult::BadNumber;
    if (*SkipDelimiters(end, WordDelimiters) != '\0') return DebuggerResult::SyntaxError;
    present = true;
    return DebuggerResult::Done;
}

DebuggerResult Step(const char* argument, StepMode mode) {
    uint16_t count = 1;
    bool present = false;
    if (DebuggerResult r = ReadOptionalNumber(argument, 16, count, present); r != DebuggerResult::Done) return r;
    BreakpointState& s = TheBreakpoints();
    s.stepCount = count;
    s.stepMode = mode;
    return PrepareStep(TheMachine());
}

}  // namespace

DebuggerResult SkipCommand(const char* argument) {
    Machine& m = TheMachine();
    CpuRegisters& r = m.cpuRegisters;
    uint16_t count = 0;
    bool present = false;
    if (DebuggerResult result = ReadOptionalNumber(argument, 16, count, present); result != DebuggerResult::Done)
        return result;
    r.PC = present ? uint16_t(r.PC + count) : AnalyseFlow(m, r.PC).next;
    return DebuggerResult::Done;
}

DebuggerResult GoCommand(const char* argument) {
    bool haveStart = false, haveStop = false, comma = false;
    uint16_t start = 0, stop = 0;
    const char* p = argument;
    for (;;) {
        // Blanks, and the other separators except the comma, part the items.
        while (*p != '\0' && *p != ',' && IsDelimiter(*p, WordDelimiters)) ++p;
        if (*p == '\0') break;
        if (*p == ',') {
            if (comma) return DebuggerResult::SyntaxError;
            comma = true;
            ++p;
            continue;
        }
        uint16_t value = 0;
        if (!ReadNumber(p, 16, value, p)) return DebuggerResult::BadNumber;
        bool& have = comma ? haveStop : haveStart;
        if (have) return DebuggerResult::SyntaxError;
        have = true;
        (comma ? stop : start) = value;
    }
    if (haveStart) TheMachine().cpuRegisters.PC = start;
    if (haveStop) DefineBreakpoint(TemporaryBreakpoint0, stop);
    return DebuggerResult::Resume;
}

DebuggerResult TraceCommand(const char* argument) { return Step(argument, StepMode::Trace); }

DebuggerResult ProceedCommand(const char* argument) { return Step(argument, StepMode::Proceed); }

DebuggerResult RegistersCommand(const char* argument) {
    if (*argument != '\0') return SetRegister(argument);
    ShowRegisters();
    TheDebugger().listAddress = TheMachine().cpuRegisters.PC;
    return DebuggerResult::Done;
}

DebuggerResult QuitCommand(const char* argument) {
    return *argument == '\0' ? DebuggerResult::Quit : DebuggerResult::SyntaxError;
}

DebuggerResult HelpCommand(const char* argument) {
    if (*argument != '\0') return DebuggerResult::SyntaxError;
    ConsoleWriteText(DebuggerHelpText);
    return DebuggerResult::Done;
}

}  // namespace orvell
