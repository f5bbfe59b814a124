// ERA (DEL) and REN: deleting and renaming the files a pattern matches.
#include <cstring>

#include "bdos/bdos.h"
#include "ccp/filecmd_commands.h"
#include "ccp/loop.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "console/convert.h"
#include "console/messages.h"

namespace orvell {

namespace {

// The first entry of a search for normal files; error 2 when none matches.
uint16_t FindFirstFile(const PathArgument& pattern, uint16_t& search, host::FindEntry& entry) {
    search = host::SystemSearch;
    host::Error error = host::FindFirst(pattern.path, search, FileSearch, entry);
    return error == host::err::NoMoreFiles ? host::err::FileNotFound : error;
}

}  // namespace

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
        if (answer == Answer::No) return CommandResult::Done();
    }

    if (uint16_t error = CompleteWithOwnName(pattern)) return CommandResult::Failed(error);
    uint16_t search = 0;
    host::FindEntry entry;
    if (uint16_t error = FindFirstFile(pattern, search, entry)) return CommandResult::Failed(error);
    uint32_t count = 0;
    do {
        ServiceBreak();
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
        if (uint16_t error = MakeTargetName(to.name, entry.name.c_str(), to.path + to.dirEnd, PathSize - to.dirEnd)) {
            return CommandResult::Failed(error);
        }
        // The first failure ends the command; later files keep their names.
        if (host::Error error = host::Move(from.path, to.path)) return CommandResult::Failed(error);
    } while (host::FindNext(search, entry) == 0);
    return CommandResult::Done();
}

}  // namespace orvell
