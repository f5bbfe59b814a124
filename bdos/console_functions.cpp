// BDOS console functions 1 to 12.
#include "bdos/bdos.h"
#include "bdos/functions.h"
#include "bdos/memory.h"
#include "console/console.h"

namespace orvell {

void BdosNoEffect(Machine&, CpuRegisters&) {}

void BdosConsoleInput(Machine&, CpuRegisters& live) {
    CheckBreak();
    uint8_t c = ConsoleReadChar();
    ConsoleWrite(&c, 1);   // echo, unmasked, whatever it is
    live.A = c;
}

void BdosConsoleOutput(Machine& m, CpuRegisters& live) {
    CheckBreak();
    live.E &= m.consoleMask;
    ConsoleWrite(&live.E, 1);
}

void BdosDirectConsoleIo(Machine& m, CpuRegisters& live) {
    CheckBreak();
    if (live.E != 0xFF) {
        live.E &= m.consoleMask;
        ConsoleWrite(&live.E, 1);
        return;
    }
    uint8_t c;
    live.A = ConsolePeekChar(c) ? ConsoleReadChar() : 0x00;
}

void BdosPrintString(Machine& m, CpuRegisters& live) {
    CheckBreak();
    // The text ends at the first "$", or at the top of memory without one.
    uint32_t start = live.DE();
    uint32_t end = start;
    while (end < MemorySize && m.memory[end] != '$') ++end;
    for (uint32_t a = start; a < end; ++a) m.memory[a] &= m.consoleMask;
    if (end > start) ConsoleWrite(m.memory + start, end - start);
}

void BdosReadConsoleBuffer(Machine& m, CpuRegisters& live) {
    CheckBreak();
    BdosState& bdos = TheBdos();
    uint16_t buffer = live.DE();
    uint8_t mx = MemoryByte(m, buffer);
    // Enter shows as CR only: the program writes its own line feed.
    uint16_t n = ConsoleReadLine(bdos.lineBuffer, uint16_t(mx + 1), LineEnd::CrOnly);
    if (n > mx) n = mx;
    MemoryByte(m, buffer + 1u) = uint8_t(n);
    CopyToMemory(m, buffer + 2u, bdos.lineBuffer, n);
    if (n < mx) MemoryByte(m, buffer + 2u + n) = 0x00;
}

void BdosConsoleStatus(Machine&, CpuRegisters& live) {
    CheckBreak();
    uint8_t c;
    live.A = ConsolePeekChar(c) ? 0xFF : 0x00;
}

void BdosVersionNumber(Machine&, CpuRegisters& live) {
    live.A = 0x22;
    live.SetHL(0x0022);
}

}  // namespace orvell
