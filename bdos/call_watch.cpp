// The watching trap handlers, the call log file and the stops before a call
// (bdos/call_watch.h).
#include "bdos/call_watch.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <optional>
#include <string>

#include "bdos/bdos.h"
#include "bdos/functions.h"
#include "bdos/memory.h"
#include "console/messages.h"
#include "host/log_file.h"
#include "host/system.h"
#include "text/convert.h"

namespace orvell {

namespace {

// Thrown through the console's wait into the watching handler: the wait of
// the call is abandoned for a stop before it.
struct WaitInterrupted {};

// The context is the log whose address the formatter was given when it was built, so the cast
// holds only for that pairing.
void WriteToLog(void* context, const char* text, size_t length) {
    static_cast<host::LogFile*>(context)->Write(text, length);
}

struct CallWatch {
    host::LogFile log;
    // Declared after log, whose address it takes. The watch therefore has to stay where it is and
    // is handed out by reference.
    CallLogFormatter formatter{WriteToLog, &log};
    bool closeAfterCall = false;   // the program ended inside the call being watched
    // Raised just before the plain handler runs and lowered on each way out of it. EndCallWatch
    // and InterruptWatchedWait rely on it to know that WatchedCall is still on the stack.
    int depth = 0;                 // watched calls in progress

    // One bit for each value of a uint8_t, so a function number needs no range check.
    std::bitset<256> functionStops;
    bool unservedStop = false;

    // A stop asked for by the call now coming back, and where it was.
    bool stopRequested = false;
    bool stopInWait = false;
    CallKind stopKind = CallKind::Bdos;
    // The function number from C for a BDOS call, the trap number for a BIOS entry.
    uint8_t stopNumber = 0;
    // The PC as the handler found it. TakeCallStop puts it back and PrepareCallResume compares
    // against it.
    uint16_t stopTrapPc = 0;
    bool stopTaken = false;        // the machine stands on that trap now
    bool passNextCall = false;     // the coming resume carries that call out

    // The handlers the watching ones stand in for, by trap number.
    TrapHandler plain[trap::Count] = {};
};

// Initialised at compile time, so the watch is usable whatever order other static objects are
// built in.
constinit CallWatch gWatch;
CallWatch& Watch() { return gWatch; }

// The traps that are watched: the BDOS call and the BIOS entries.
constexpr uint8_t WatchedTraps[] = {trap::Bdos,          trap::Boot,          trap::WarmBoot,
                                    trap::ConsoleStatus, trap::ConsoleInput,  trap::ConsoleOutput,
                                    trap::ListOutput,    trap::PunchOutput,   trap::ReaderInput};

bool StopsBefore(const CallWatch& w, uint8_t function) {
    return w.functionStops.test(function) || (w.unservedStop && IsUnservedFunction(function));
}

// Only notes the call and asks the machine to stop. The stop takes effect when TakeCallStop
// collects these fields, after the trap has come back.
void RequestStop(CallWatch& w, CallKind kind, uint8_t number, uint16_t trapPc, bool inWait) {
    w.stopRequested = true;
    w.stopInWait = inWait;
    w.stopKind = kind;
    w.stopNumber = number;
    w.stopTrapPc = trapPc;
    RequestBreakStop();
}

void WatchedCall(uint8_t n, Machine& m, CpuRegisters& live) {
    CallWatch& w = Watch();
    const TrapHandler plain = w.plain[n];
    const CallKind kind = n == trap::Bdos ? CallKind::Bdos : CallKind::Bios;
    const uint8_t number = kind == CallKind::Bdos ? live.C : n;
    const bool pass = w.passNextCall;
    // Used up by the first watched call after a resume, before anything can return or throw. A
    // loop that makes the same call again therefore stops the next time round.
    w.passNextCall = false;
    // BIOS entries have no stop of this kind; they stop only in a wait. The early return writes no
    // log line, because the call gets its line when it is carried out.
    if (kind == CallKind::Bdos && !pass && StopsBefore(w, number)) {
        RequestStop(w, kind, number, live.PC, false);   // nothing carried out
        return;
    }

    CallRecord call;
    call.kind = kind;
    call.number = number;
    call.entry = live;
    const bool logging = w.log.IsOpen();
    uint8_t fcbBefore[FcbBytes];
    // Copied before the call, since the function may change the FCB in memory. The copy lives in
    // this stack frame, long enough for each record() below.
    if (logging && kind == CallKind::Bdos && IsFcbFunction(number)) {
        CopyFromMemory(m, live.DE(), fcbBefore, FcbBytes);
        call.fcbBefore = fcbBefore;
    }
    // Memory and DMA address are taken when the record is written, after the handler has run.
    // Function 26 with DE = 0200, for instance, is logged with 0200 as the DMA address, not the
    // one before it.
    auto record = [&] {
        if (!w.log.IsOpen()) return;
        call.memory = m.memory;
        call.dmaAddress = TheBdos().dmaAddress;
        w.formatter.Add(call);
    };
    // Carries out the close that EndCallWatch put off. An inner call leaves it to the outermost
    // one, whose line would otherwise find the log closed.
    auto closeIfEnded = [&w] {
        if (w.depth > 0 || !w.closeAfterCall) return;
        w.closeAfterCall = false;
        w.formatter.Flush();
        w.log.Close();
    };

    ++w.depth;
    try {
        plain(m, live);
    } catch (const WaitInterrupted&) {
        --w.depth;
        // The handler may have changed registers before it waited. The entry values go back so
        // that resuming makes the whole call again from its trap.
        live = call.entry;
        call.returned = false;
        call.interrupted = true;
        record();
        RequestStop(w, kind, number, call.entry.PC, true);
        return;
    } catch (...) {
        // Other exceptions, such as one that ends the program, only pass through. The depth drops
        // first so that closeIfEnded can see zero, and the line is written before the log closes.
        --w.depth;
        call.returned = false;
        record();
        closeIfEnded();
        throw;
    }
    --w.depth;
    if (logging) {
        call.exit = live;
        record();
    }
}

// A TrapHandler receives only the machine and the registers, so the trap number has to be built
// into a function of its own for each trap.
template <uint8_t N>
void Watched(Machine& m, CpuRegisters& live) {
    WatchedCall(N, m, live);
}

// Indexed by trap number, so the order must stay 0, 1, 2 and so on. UpdateHandlers installs only
// those listed in WatchedTraps.
constexpr TrapHandler WatchingHandlers[trap::Count] = {
    Watched<0>, Watched<1>, Watched<2>, Watched<3>, Watched<4>,
    Watched<5>, Watched<6>, Watched<7>, Watched<8>, Watched<9>,
};

// Puts the watching handlers in when anything is watched, the plain ones
// back otherwise. A handler installed since (InstallBdos after a reset) is
// taken as the plain one.
void UpdateHandlers() {
    CallWatch& w = Watch();
    Machine& m = TheMachine();
    // DEBUG counts even without a log or stops: InterruptWatchedWait needs a watched call on the
    // stack to catch what it throws.
    const bool watching = w.log.IsOpen() || w.functionStops.any() || w.unservedStop ||
                          TheBdos().debugSetting.load() != 0;
    for (uint8_t n : WatchedTraps) {
        const TrapHandler current = m.trapTable[n];
        if (current == nullptr) continue;
        // The comparison keeps a watching handler from being saved as the plain one, which would
        // make WatchedCall call itself without end.
        if (watching && current != WatchingHandlers[n]) {
            w.plain[n] = current;
            m.SetTrapHandler(n, WatchingHandlers[n]);
        } else if (!watching && current == WatchingHandlers[n]) {
            m.SetTrapHandler(n, w.plain[n]);
        }
    }
}

}  // namespace

void BeginCallWatch(const char* programPath) {
    CallWatch& w = Watch();
    w.formatter.Restart();
    w.log.Close();
    w.closeAfterCall = false;
    // Leftovers of the previous program's stop go, but the function stops stay, so those set
    // before the start apply to this program.
    w.stopRequested = w.stopTaken = w.passNextCall = false;
    const std::optional<std::string> path = host::GetEnv(TraceVariable);
    if (path && !path->empty()) {
        if (const host::Error error = w.log.Open(path->c_str()); error != host::err::None) {
            ShowSystemMessageAbout(error, path->c_str());
        } else {
            const std::string header = std::string("# ") + programPath + "\n";
            w.log.Write(header.data(), header.size());
        }
    }
    // Comes last because the choice of handlers depends on whether the log was opened.
    UpdateHandlers();
}

void EndCallWatch() {
    CallWatch& w = Watch();
    if (!w.log.IsOpen()) return;
    if (w.depth > 0) {
        w.closeAfterCall = true;   // the call's own line comes first
        return;
    }
    w.formatter.Flush();
    w.log.Close();
}

void FlushCallLog() {
    CallWatch& w = Watch();
    if (!w.log.IsOpen()) return;
    // The formatter writes into the log, so it must be emptied before the log itself is flushed.
    w.formatter.Flush();
    w.log.Flush();
}

void SetFunctionStop(uint8_t function, bool stop) {
    Watch().functionStops.set(function, stop);
    UpdateHandlers();
}

void SetUnservedFunctionStop(bool stop) {
    Watch().unservedStop = stop;
    UpdateHandlers();
}

void ClearFunctionStops() {
    Watch().functionStops.reset();
    Watch().unservedStop = false;
    UpdateHandlers();
}

bool FunctionStopSet(uint8_t function) { return Watch().functionStops.test(function); }

bool UnservedFunctionStopSet() { return Watch().unservedStop; }

bool IsUnservedFunction(uint8_t function) {
    const BdosFunctionEntry* entry = FindBdosFunction(function);
    return entry == nullptr || entry->function == BdosNoEffect;
}

void PrepareCallResume(const Machine& m) {
    CallWatch& w = Watch();
    // The pass holds only if the PC still stands on the trap. Stopped at E406 and resumed there,
    // the call runs; with the PC moved to 0100 in between, the next call is checked as usual.
    w.passNextCall = w.stopTaken && m.cpuRegisters.PC == w.stopTrapPc;
    w.stopTaken = false;
    w.stopRequested = false;
}

bool TakeCallStop(Machine& m) {
    CallWatch& w = Watch();
    // Without a request the break stop has another cause, and the PC is left alone.
    if (!w.stopRequested) return false;
    w.stopRequested = false;
    w.stopTaken = true;
    m.cpuRegisters.PC = w.stopTrapPc;
    FlushCallLog();
    return true;
}

void InterruptWatchedWait() {
    const CallWatch& w = Watch();
    const Machine& m = TheMachine();
    // A depth above zero guarantees that WatchedCall is there to catch the exception; thrown
    // elsewhere it would have no handler here.
    if (w.depth > 0 && m.Test(RunFlag::Running) && m.Test(RunFlag::BreakPending) &&
        TheBdos().debugSetting.load() != 0)
        throw WaitInterrupted{};
}

size_t DescribeCallStop(char* out, size_t capacity) {
    if (capacity == 0) return 0;
    const CallWatch& w = Watch();
    Machine& m = TheMachine();
    const CpuRegisters& r = m.cpuRegisters;
    // "Aufruf aus hhhh: " and the call as the log shows it.
    char text[32 + CallLogFormatter::LineCapacity];
    char* p = text;
    const char* lead = w.stopInWait ? "wartet, Aufruf aus " : "Aufruf aus ";
    p = std::copy(lead, lead + std::strlen(lead), p);
    // The word on the stack is the return address, not that of the CALL: a three-byte CALL at 0100
    // shows as 0103.
    p = FormatHex16(MemoryWord(m, r.SP), p);
    *p++ = ':';
    *p++ = ' ';
    // The longer lead takes 19 characters, the address 4 and ": " 2, so 25 of the extra 32 are
    // used and a full log line still fits.
    p += FormatCallText(p, size_t(text + sizeof text - p), w.stopKind, w.stopNumber, r, m.memory,
                        TheBdos().dmaAddress);
    // A longer text is cut to leave room for the NUL, which the returned length does not count.
    const size_t n = std::min(size_t(p - text), capacity - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
    return n;
}

void ResetCallWatch() {
    CallWatch& w = Watch();
    w.formatter.Restart();
    w.log.Close();
    w.closeAfterCall = false;
    w.depth = 0;
    w.functionStops.reset();
    w.unservedStop = false;
    w.stopRequested = w.stopTaken = w.passNextCall = false;
    // Runs after the log and stops are cleared. The plain handlers come back only if the debug
    // setting is 0 by then.
    UpdateHandlers();
}

}  // namespace orvell
