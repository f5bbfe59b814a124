// Where the command processor meets the debugger.
#include "ccp/debugging.h"

#include "bdos/call_watch.h"
#include "debugger/breakpoints.h"
#include "debugger/debugger.h"
#include "debugger/symbols.h"

namespace orvell {

void ForgetAllBreakpoints() {
    ClearBreakpoints();
    ClearFunctionStops();
}

void RestoreProgramBytes() {
    if (AnyBreakpointPlanted()) RemoveBreakpoints();
}

void LoadProgramSymbols(const char* programPath) {
    // No symbol file, or one that cannot be read: the program has no symbols.
    (void)LoadSymbolFile(SymbolFileBeside(programPath));
}

void PlantStartBreakpoint(uint16_t address) { PlantBreakpoint(TemporaryBreakpoint0, address); }

void TakeMachineStop(ProgramStop stop) { EnterDebugger(stop); }

void AfterResumeTransfer(const ResumeTransfer& transfer) {
    if (transfer.endProgramRan) ForgetTemporaryBreakpoints();
}

}  // namespace orvell
