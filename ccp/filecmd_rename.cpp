// REN: renaming the files a pattern matches.
#include <cstring>

#include "bdos/bdos.h"
#include "ccp/filecmd_commands.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "console/messages.h"

namespace orvell {

// Parses the old pattern into firstPath and the new one into secondPath, then moves the matches
// one by one. The name in secondPath stays the pattern throughout, while its path is rebuilt for
// each file.
CommandResult RenameCommand(const char* arguments) {
    CommandState& state = TheCommandProcessor();
    PathArgument& from = state.firstPath;
    PathArgument& to = state.secondPath;
    const char* scan = arguments;
    if (uint16_t error = ParseSourcePattern(scan, from)) return CommandResult::Failed(error);
    if (*scan == '\0') return CommandResult::Failed(msg::SyntaxError);
    if (uint16_t error = ParsePathArgument(scan, to)) return CommandResult::Failed(error);
    if (uint16_t error = DefaultToAllFiles(to)) return CommandResult::Failed(error);
    if (*scan != '\0') return CommandResult::Failed(msg::SyntaxError);

    // New names without a directory stay in the old names' directory.
    if (to.path[0] == '\0') {
        // Copies up to dirEnd, so the old pattern itself stays behind; dirEnd goes along because
        // the target name is written at that offset.
        std::memcpy(to.path, from.path, from.dirEnd);
        to.path[from.dirEnd] = '\0';
        to.dirEnd = from.dirEnd;
    }

    if (uint16_t error = CompleteWithOwnName(from)) return CommandResult::Failed(error);
    uint16_t search = 0;
    host::FindEntry entry;
    if (uint16_t error = FindFirstFile(from, search, entry)) return CommandResult::Failed(error);
    do {
        ServiceBreak();
        if (uint16_t error = CompletePath(from, entry.name.c_str())) return CommandResult::Failed(error);
        // Overwrites the target name of the pass before; the room passed includes the NUL. With
        // *.BAK as to.name, ONE.TXT becomes ONE.BAK: the star copies ONE, the rest comes from the
        // pattern.
        if (uint16_t error = MakeTargetName(to.name, entry.name.c_str(), to.path + to.dirEnd, PathSize - to.dirEnd)) {
            return CommandResult::Failed(error);
        }
        // The first failure ends the command; later files keep their names.
        if (host::Error error = host::Move(from.path, to.path)) return CommandResult::Failed(error);
    } while (host::FindNext(search, entry) == 0);
    return CommandResult::Done();
}

}  // namespace orvell
