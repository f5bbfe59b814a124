// ERA (DEL): deleting the files a pattern matches.
#include <cstring>

#include "bdos/bdos.h"
#include "ccp/filecmd_commands.h"
#include "ccp/loop.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "console/messages.h"
#include "text/convert.h"

namespace orvell {

// Deletes the files that match a pattern, one at a time, while the search that finds them is still
// open. EraseCommand checks the whole argument and gets any confirmation before it starts the
// search. FindFirstFile also serves COPY, so both commands report an empty search the same way.
uint16_t FindFirstFile(const PathArgument& pattern, uint16_t& search, host::FindEntry& entry) {
    search = host::SystemSearch;
    host::Error error = host::FindFirst(pattern.path, search, FileSearch, entry);
    return error == host::err::NoMoreFiles ? host::err::FileNotFound : error;
}

CommandResult EraseCommand(const char* arguments) {
    PathArgument& pattern = TheCommandProcessor().firstPath;
    const char* scan = arguments;
    if (uint16_t error = ParsePathArgument(scan, pattern)) return CommandResult::Failed(error);
    if (uint16_t error = RequireName(pattern)) return CommandResult::Failed(error);
    if (uint16_t error = DefaultToAllFiles(pattern)) return CommandResult::Failed(error);
    if (*scan != '\0') return CommandResult::Failed(msg::SyntaxError);

    // Every file of a directory: only after a yes.
    if (std::strcmp(pattern.name, "*.*") == 0) {
        Answer answer;
        do {
            ShowSystemMessage(msg::DeleteAllQuestion);
            answer = AskYesNo();
        } while (answer == Answer::Invalid);
        // A refusal is a normal end, not a failure; no search has started yet.
        if (answer == Answer::No) return CommandResult::Done();
    }

    if (uint16_t error = CompleteWithOwnName(pattern)) return CommandResult::Failed(error);
    uint16_t search = 0;
    host::FindEntry entry;
    if (uint16_t error = FindFirstFile(pattern, search, entry)) return CommandResult::Failed(error);
    uint32_t count = 0;
    do {
        // A break here leaves the files already deleted gone and skips the count line.
        ServiceBreak();
        // Replaces the wildcard path in pattern.path with the found file's own. The loop can do so
        // because FindNext continues from the search handle and does not read the pattern again.
        if (uint16_t error = CompletePath(pattern, entry.name.c_str())) return CommandResult::Failed(error);
        // A file that cannot be deleted is reported; the others still go.
        if (host::Error error = host::Delete(pattern.path)) {
            ShowSystemMessage(error);
        } else {
            ++count;
        }
    } while (host::FindNext(search, entry) == 0);
    return CommandResult::Counted(count, FilesDeletedText);
}

}  // namespace orvell
