// BDOS console functions 1 to 12.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "bdos/batch_answers.h"
#include "bdos/bdos.h"
#include "bdos/devices.h"
#include "bdos/functions.h"
#include "bdos/memory.h"
#include "console/console.h"
#include "console/program_console.h"
#include "host/ascii.h"

namespace orvell {

void BdosNoEffect(Machine&, CpuRegisters&) {}

namespace {

// What function 1 writes back of a key: printable characters, CR, LF, TAB
// and Backspace, as CP/M 2.2 does; other control characters (an ESC would
// start an escape sequence in the user's terminal) and both bytes of an
// extended key are returned to the program but not shown.
bool EchoedByFunction1(uint8_t c, bool partOfExtendedKey) {
    if (partOfExtendedKey) return false;
    if (c == '\r' || c == '\n' || c == '\t' || c == '\b') return true;
    return c >= 0x20 && c != Del;
}

}  // namespace

void BdosConsoleInput(Machine& m, CpuRegisters& live) {
    CheckBreak(m);
    FlushDevices();
    bool extended = false;   // the byte belongs to an extended key
    // A break during the wait ends the program at once, as one pending at the
    // call: the wait ends without a key only on a pending break, and
    // CheckBreak then does not return.
    const std::optional<uint8_t> key = ProgramReadCharOrBreak(&extended);
    if (!key) CheckBreak(m);
    uint8_t c = *key;
    if (EchoedByFunction1(c, extended)) ConsoleWrite(&c, 1);   // unmasked
    live.A = c;
}

void BdosConsoleOutput(Machine& m, CpuRegisters& live) {
    CheckBreak(m);
    live.E &= m.consoleMask;
    ProgramWrite(&live.E, 1);
}

void BdosDirectConsoleIo(Machine& m, CpuRegisters& live) {
    CheckBreak(m);
    if (live.E != 0xFF) {
        live.E &= m.consoleMask;
        ProgramWrite(&live.E, 1);
        live.A = 0;
        return;
    }
    FlushDueDevices();
    uint8_t c;
    const ProgramWork work = ProgramWorkOf(m);
    live.A = ProgramPeekChar(c, &work) ? ProgramReadChar() : 0x00;
}

void BdosPrintString(Machine& m, CpuRegisters& live) {
    CheckBreak(m);
    // The text ends at the first "$", or at the top of memory without one.
    uint32_t start = live.DE();
    uint32_t end = start;
    while (end < MemorySize && m.memory[end] != '$') ++end;
    for (uint32_t a = start; a < end; ++a) m.memory[a] &= m.consoleMask;
    if (end > start) ProgramWrite(m.memory + start, end - start);
}

namespace {

// A batch file's answer to function 10: shown as if typed (control
// characters as ^X), ended with the CR of Enter; it becomes the recall
// template as a typed line does. Returns its length, at most mx.
uint16_t AnswerFromBatch(const std::string& answer, uint8_t mx, char* lineBuffer) {
    const size_t n = std::min<size_t>(answer.size(), mx);
    std::string shown;
    for (size_t i = 0; i < n; ++i) {
        const char c = answer[i];
        if (uint8_t(c) < 0x20) {
            shown += '^';
            shown += char(c + 0x40);
        } else {
            shown += c;
        }
    }
    shown += '\r';
    ConsoleWrite(shown.data(), shown.size());
    std::memcpy(lineBuffer, answer.data(), n);
    lineBuffer[n] = '\0';
    return uint16_t(n);
}

}  // namespace

void BdosReadConsoleBuffer(Machine& m, CpuRegisters& live) {
    CheckBreak(m);
    FlushDevices();
    BdosState& bdos = TheBdos();
    uint16_t buffer = live.DE();
    uint8_t mx = MemoryByte(m, buffer);
    if (const std::optional<std::string> answer = TakeBatchAnswer()) {
        const uint16_t n = AnswerFromBatch(*answer, mx, bdos.lineBuffer);
        MemoryByte(m, buffer + 1u) = uint8_t(n);
        CopyToMemory(m, buffer + 2u, bdos.lineBuffer, n);
        if (n < mx) MemoryByte(m, buffer + 2u + n) = 0x00;
        return;
    }
    // Enter shows as CR only: the program writes its own line feed.
    // A break during the wait ends the program as in function 1.
    const std::optional<uint16_t> read = ConsoleReadLineOrBreak(bdos.lineBuffer, uint16_t(mx + 1), LineEnd::CrOnly);
    if (!read) CheckBreak(m);
    uint16_t n = *read;
    if (n > mx) n = mx;
    MemoryByte(m, buffer + 1u) = uint8_t(n);
    CopyToMemory(m, buffer + 2u, bdos.lineBuffer, n);
    if (n < mx) MemoryByte(m, buffer + 2u + n) = 0x00;
}

void BdosConsoleStatus(Machine& m, CpuRegisters& live) {
    CheckBreak(m);
    FlushDueDevices();
    uint8_t c;
    const ProgramWork work = ProgramWorkOf(m);
    live.A = ProgramPeekChar(c, &work) ? 0xFF : 0x00;
}

void BdosVersionNumber(Machine&, CpuRegisters& live) {
    live.A = 0x22;
    live.SetHL(0x0022);
}

}  // namespace orvell
