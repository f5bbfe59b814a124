// The BIOS console services, the extension call and the bad-trap message.
#include "bdos/bios.h"

#include <iterator>
#include <optional>

#include "bdos/bdos.h"
#include "bdos/devices.h"
#include "console/console.h"
#include "console/program_console.h"
#include "host/system.h"
#include "host/terminal.h"
#include "library/quenta.h"

namespace orvell {

namespace {

// Sub-function 0 of the extension call: sleep DE milliseconds. A break ends
// the sleep: with BREAK ON or DEBUG ON it then acts at once (the machine
// stops after the trap), with BREAK OFF it stays pending for the program's
// next console call.
void ExtensionSleep(Machine&, CpuRegisters& live) {
    host::SleepUnlessBreak(live.DE());
    live.SetHL(0);
}

// ExtensionTable: one entry. Sub-functions 1 to 255 change nothing.
constexpr TrapHandler ExtensionTable[] = {ExtensionSleep};

}  // namespace

void ExtensionCall(Machine& m, CpuRegisters& live) {
    if (live.C < std::size(ExtensionTable)) ExtensionTable[live.C](m, live);
}

void BiosConsoleStatus(Machine& m, CpuRegisters& live) {
    FlushDueDevices();
    if (m.Test(RunFlag::BreakPending)) {
        live.A = 0xFF;
        return;
    }
    uint8_t c;
    const ProgramWork work = ProgramWorkOf(m);
    live.A = ProgramPeekChar(c, &work) ? 0xFF : 0x00;
}

void BiosConsoleInput(Machine& m, CpuRegisters& live) {
    // A pending break reaches the program as a typed Ctrl-C.
    if (m.TestAndClear(RunFlag::BreakPending)) {
        live.A = 0x03;
        return;
    }
    FlushDevices();
    // A break during the wait is that Ctrl-C, at once and in the order typed:
    // the wait ends without a key only on a pending break.
    std::optional<uint8_t> key = ProgramReadCharOrBreak();
    if (!key) {
        m.Clear(RunFlag::BreakPending);
        key = 0x03;
    }
    live.A = *key;
}

void BiosConsoleOutput(Machine& m, CpuRegisters& live) {
    live.C &= m.consoleMask;
    ProgramWrite(&live.C, 1);
}

void BadTrap(Machine&, CpuRegisters&) { PrintLine(BadTrapMessage); }

}  // namespace orvell
