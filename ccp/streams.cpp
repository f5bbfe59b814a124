// /B: standard streams as they are.
#include "ccp/streams.h"

#include "bdos/bdos.h"
#include "ccp/commands.h"
#include "ccp/exit_status.h"
#include "console/console.h"
#include "console/prompt.h"
#include "host/system.h"
#include "host/terminal.h"
#include "machine/cpu.h"
#include "text/convert.h"

namespace orvell {

// Lets the command processor run on redirected standard streams: the switch is cut off the
// arguments, the console record is marked, and a hook decides what the end of input ends.
const char* TakeStreamSwitch(const char* arguments, bool& streams) {
    const char* p = SkipDelimiters(arguments, WordDelimiters);
    if (p[0] != '/' || UpperCase(p[1]) != 'B') return arguments;
    const char after = p[2];
    // "/B/Cdir" passes too and leaves "/Cdir" for TakeStartArguments.
    if (after != '/' && !IsDelimiter(after, WordDelimiters)) return arguments;   // /BX is no /B
    streams = true;
    return p + 2;
}

void UseStandardStreams() {
    host::UseStandardStreams();
    TheConsole().streams = true;
    // Stays false under /B while standard input is still a terminal.
    TheConsole().pipedInput = !host::StandardInputIsTerminal();
    SetEndOfInputHook(EndOfStandardInput);
}

void HideStatusLines() {
    PromptState& state = ThePrompt();
    state.emulatorStatusLine[0] = '\0';
    state.debuggerStatusLine[0] = '\0';
}

void EndOfStandardInput(bool endOfTextGiven) {
    if (!TheMachine().Test(RunFlag::Running)) host::Exit(EndingStatus());
    // With endOfTextGiven false, the running program simply goes on.
    if (endOfTextGiven) WarmBoot();
}

}  // namespace orvell
