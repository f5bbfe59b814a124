// TYPE: a text file on the console, up to its first Ctrl-Z.
#include "ccp/filecmd_commands.h"
#include "ccp/state.h"
#include "ccp/words.h"

namespace orvell {

CommandResult TypeCommand(const char* arguments) {
    PathArgument& file = TheCommandProcessor().firstPath;
    const char* scan = arguments;
    if (uint16_t error = ParseSingleFile(scan, file)) return CommandResult::Failed(error);

    host::Handle handle = 0;
    if (host::Error error = host::OpenForReading(file.path, handle)) {
        return CommandResult::Failed(error == host::err::OpenFailed ? host::err::FileNotFound : error);
    }
    HeldFile held(TheCommandProcessor().fileSlot1, handle);
    CopyFileData(handle, ConsoleDestination, true);
    held.Close();
    return CommandResult::Done();
}

}  // namespace orvell
