// The services behind the resident image's trap stubs other than the BDOS
// call and the warm boot: the BIOS character devices, the extension call and
// the answer to a trap number the image does not use. InstallBdos puts them
// into the machine's trap table.
#pragma once

#include "machine/cpu.h"

namespace orvell {

void ExtensionCall(Machine& m, CpuRegisters& live);       // n = 1: sub-function C
void BiosConsoleStatus(Machine& m, CpuRegisters& live);   // n = 4: A = 0xFF key waiting, else 0
void BiosConsoleInput(Machine& m, CpuRegisters& live);    // n = 5: A = key, not echoed
void BiosConsoleOutput(Machine& m, CpuRegisters& live);   // n = 6: C masked and written
// n = 7, 8, 9: the printer, punch and reader (bdos/devices.h).
// n from 10 up: writes BadTrapMessage and CR LF, changes nothing else.
void BadTrap(Machine& m, CpuRegisters& live);

// The text written for a trap number above 9 (a CR LF follows).
inline constexpr const char BadTrapMessage[] = "falscher Software-Interrrupt \"int xx\"";

}  // namespace orvell
