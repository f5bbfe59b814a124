// The command processor's state record.
#include "ccp/state.h"

namespace orvell {

void CommandState::Reset() {
    *this = CommandState();
    argumentPosition = commandLine;   // not into the temporary
}

CommandState& TheCommandProcessor() {
    static CommandState state;
    return state;
}

}  // namespace orvell
