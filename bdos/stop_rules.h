// Stops of the machine that the system carries out itself instead of
// handing them to the monitor: port instructions under PORTS=IGNORE (as on a
// machine with nothing at its ports), and the first Z80-only instruction of
// a program under CPU=AUTO (the program goes on as a Z80 program).
#pragma once

#include <cstdint>

#include "machine/cpu.h"

namespace orvell {

enum class PortRule : uint8_t { Stop, Ignore };

// The rules of the running program, read from the settings at its start.
struct StopRules {
    PortRule ports = PortRule::Stop;   // PORTS
    bool autoZ80 = false;              // CPU=AUTO: 8080 until the first Z80-only instruction
};
StopRules& TheStopRules();

// What CarryOutStop made of a stop.
enum class StopOutcome : uint8_t {
    NotMine,    // no rule covers it: the monitor takes the stop
    Executed,   // the instruction ran (PC after it, or on a repeating block form that goes on)
    Switched,   // the machine is a Z80 now; the instruction at PC has not run yet
};

// The machine stopped with PC on a stop opcode (registers in CpuRegisters).
// IN and OUT under PortRule::Ignore: IN gives 0xFF, OUT does nothing, PC
// moves on; in Z80 mode also IN r,(C), OUT (C),r and the block forms with
// their register and flag effects (R and WZ included). A repeating block
// form runs to its end, or with oneIteration set one iteration only (PC
// staying on it while it repeats), as a single step of the interpreter
// does. A Z80-only opcode in 8080 mode under autoZ80 (with mirrored memory)
// switches the machine to Z80 mode.
StopOutcome CarryOutStop(Machine& m, const StopRules& rules, bool oneIteration);

// True when the bytes at address are an instruction that only a Z80 has
// (in 8080 mode they stop the machine): 08, 10, 18, 20, 28, 30, 38, CB, D9,
// DD, FD, and ED not followed by ED.
bool IsZ80OnlyInstruction(const Machine& m, uint16_t address);
bool IsZ80OnlyInstruction(uint16_t address);   // on TheMachine()

}  // namespace orvell
