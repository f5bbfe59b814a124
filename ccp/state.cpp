// The command processor's state record.
#include "ccp/state.h"

#include <cstring>

namespace orvell {

static_assert(EmulatorStatusLineText[StatusLineColourOffset] == '4' && EmulatorStatusLineText[StatusLineColourOffset + 1] == '2');
static_assert(DebuggerStatusLineText[StatusLineColourOffset] == '4' && DebuggerStatusLineText[StatusLineColourOffset + 1] == '1');

CommandState::CommandState() {
    std::memcpy(emulatorStatusLine, EmulatorStatusLineText, sizeof EmulatorStatusLineText);
    std::memcpy(debuggerStatusLine, DebuggerStatusLineText, sizeof DebuggerStatusLineText);
}

void CommandState::Reset() {
    *this = CommandState();
    argumentPosition = commandLine;   // not into the temporary
}

CommandState& TheCommandProcessor() {
    static CommandState state;
    return state;
}

}  // namespace orvell
