// The call log's text: the names of the BDOS functions and BIOS entries,
// the decoding of a call's arguments and result, and the folding of runs of
// console calls. Pure: it reads a memory image and registers and hands its
// lines to a sink; bdos/call_watch.* feeds it and writes the lines out.
//
// One line per call (or per folded run):
//
//     <n> <caller> <call> <arguments> -> <result>
//
// n counts the program's calls from 1 (a folded run shows its first call's
// number and "xCOUNT"); caller is the return address on the stack; call is
// "F15 OPEN" for a BDOS function, "BIOS CONIN" for a BIOS entry. A call that
// did not come back (function 0, the warm boot, a break that ended the
// program) has no result, or "-> program ended".
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/cpu.h"

namespace orvell {

// The short name of BDOS function c ("OPEN") from its table entry,
// "UNDEFINED" for a number without one.
const char* BdosFunctionName(uint8_t function);
// The short name of the BIOS entry behind trap n ("CONIN"), nullptr for the
// BDOS call, the extension call and numbers past the BIOS entries.
const char* BiosEntryName(uint8_t trapNumber);

// True for the functions whose DE addresses an FCB.
bool IsFcbFunction(uint8_t function);

enum class CallKind : uint8_t { Bdos, Bios };

constexpr size_t FcbBytes = 36;

// One call as the log sees it.
struct CallRecord {
    CallKind kind = CallKind::Bdos;
    uint8_t number = 0;          // BDOS function (C at entry) or trap number
    CpuRegisters entry;          // at the call
    CpuRegisters exit;           // as the call left them (unused when !returned)
    const uint8_t* memory = nullptr;   // MachineMemory after the call (64 KiB)
    // For FCB functions: the 36 bytes at DE before the call.
    const uint8_t* fcbBefore = nullptr;
    uint16_t dmaAddress = 0x0080;
    bool returned = true;        // false: the call ended the program or was abandoned
    bool interrupted = false;    // abandoned for a stop in the debugger (with !returned)
};

// The call's name and its arguments as the log shows them
// ("F15 OPEN       005C B:SIEVE.C EX=00 CR=00 R=000000"), for a call
// about to be carried out: memory as it is now, the FCB read from it.
// NUL-terminated in out (capacity at least 1); returns its length.
size_t FormatCallText(char* out, size_t capacity, CallKind kind, uint8_t number, const CpuRegisters& entry,
                      const uint8_t* memory, uint16_t dmaAddress);

// The lines of one program's calls.
class CallLogFormatter {
public:
    using Sink = void (*)(void* context, const char* text, size_t length);
    static constexpr size_t LineCapacity = 320;

    constexpr CallLogFormatter(Sink sink, void* context) : sink_(sink), context_(context) {}

    // The next call. A console character call (functions 1, 2, 6, 11 and
    // the BIOS console, list and punch entries) that repeats the one before
    // it from the same caller joins its run; any other call ends the run
    // first.
    void Add(const CallRecord& call);
    // Writes the run that is still open (before a stop, at the end).
    void Flush();
    // A new program: numbering from 1 again, no open run.
    void Restart() {
        Flush();
        count_ = 0;
    }
    uint64_t Count() const { return count_; }

private:
    enum class RunKind : uint8_t { None, Output, Input, Status };
    static constexpr size_t RunCharacters = 40;

    struct Run {
        RunKind kind = RunKind::None;
        CallKind callKind = CallKind::Bdos;
        uint8_t number = 0;
        uint16_t caller = 0;
        uint8_t status = 0;          // Status runs: the result every call gave
        uint8_t selector = 0;        // function 6: E
        uint64_t first = 0;          // number of the run's first call
        uint64_t calls = 0;
        uint8_t characters[RunCharacters + 1] = {};
        size_t characterCount = 0;   // up to RunCharacters + 1 (more than shown)
    };

    void Emit(const char* text, size_t length) { sink_(context_, text, length); }
    void WriteRun();

    Sink sink_;
    void* context_;
    uint64_t count_ = 0;
    Run run_;
};

}  // namespace orvell
