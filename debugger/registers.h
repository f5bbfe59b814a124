// The register display of the debugger and the R command's argument form.
#pragma once

#include <string>

#include "debugger/breakpoints.h"

namespace orvell {

// The first display line from CpuRegisters, with its CR LF:
// "F=S0Z1A0P1C0 A=00 BC=0000 DE=0000 HL=0000 PC=0100 SP=FDFE IFF=0" CR LF.
std::string FormatRegisterLine();

// The second line, shown in Z80 mode only, with its CR LF:
// "IX=0000 IY=0000 AF'=0000 BC'=0000 DE'=0000 HL'=0000 I=00 R=00 IM=0" CR LF.
std::string FormatZ80RegisterLine();

// The whole display: the register line (in Z80 mode both lines), then the
// listing line of the instruction at PC and CR LF.
std::string FormatRegisterDisplay();

// Writes the display to the console.
void ShowRegisters();

// The R command with an argument (the text after R and the blanks after it):
// the flag form "F [=] S1 Z0 ..." or the name form "reg [=] value" (in Z80
// mode also IX, IY, I, R, AF', BC', DE' and HL'). Done,
// SyntaxError (syntax, unknown name, missing value) or BadNumber (bad or too large
// value, text after the value). An error leaves CpuRegisters unchanged.
DebuggerResult SetRegister(const char* argument);

}  // namespace orvell
