// CD, MD and RD: one operation with a code for the action.
#include <string>

#include "ccp/builtin_commands.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "console/messages.h"
#include "host/drives.h"
#include "text/convert.h"

namespace orvell {

namespace {

// Carries out CD, MD and RD through one shared routine, which the three entry points call with
// their action code. The argument is checked first (drive, length, no second word); a path then
// goes to the matching host call with its drive prefix still on it. Without a path only CD goes
// on, to show the directory of the named or current drive.
enum class DirectoryAction { Change, Make, Remove };

CommandResult DirectoryCommand(const char* arguments, DirectoryAction action) {
    DriveCheck check = CheckDrivePrefix(arguments);
    if (check.error != 0) return CommandResult::Failed(check.error);

    size_t length = WordLength(arguments, WordDelimiters);
    if (length >= MaxDirectoryArgument) return CommandResult::Failed(msg::SyntaxError);
    std::string word(arguments, length);
    if (*SkipDelimiters(arguments + length, WordDelimiters) != '\0') return CommandResult::Failed(msg::SyntaxError);

    // The prefix counts as two characters, so "B:" (length 2) holds no path and goes on to the
    // display, while "B:\WORK" (length 7) reaches the host call.
    const size_t prefixLength = check.drive != 0 ? 2 : 0;
    if (length > prefixLength) {
        host::Error error = host::err::None;
        switch (action) {
            case DirectoryAction::Change: error = host::ChangeDirectory(word); break;
            case DirectoryAction::Make: error = host::MakeDirectory(word); break;
            case DirectoryAction::Remove: error = host::RemoveDirectory(word); break;
        }
        return error != 0 ? CommandResult::Failed(error) : CommandResult::Done();
    }

    // Nothing but a drive prefix, or nothing at all.
    if (action != DirectoryAction::Change) return CommandResult::Failed(msg::SyntaxError);
    // Drive codes start at 1 for A:, the host query's numbers at 0: B: is 2 here and 1 in the
    // call.
    const uint16_t drive = check.drive != 0 ? check.drive : TheCommandProcessor().currentDrive;
    std::string directory;
    if (host::Error error = host::CurrentDirectory(drive - 1, directory)) return CommandResult::Failed(error);
    // One place is kept beyond the text: 93 characters pass, 94 give the error.
    if (directory.size() + 1 > CurrentDirectoryRoom) return CommandResult::Failed(host::err::BufferOverflow);
    std::string line;
    line += host::DriveCodeLetter(drive);
    line += ":\\";
    line += directory;
    return CommandResult::Line(std::move(line));
}

}  // namespace

CommandResult ChangeDirectoryCommand(const char* arguments) {
    return DirectoryCommand(arguments, DirectoryAction::Change);
}

CommandResult MakeDirectoryCommand(const char* arguments) { return DirectoryCommand(arguments, DirectoryAction::Make); }

CommandResult RemoveDirectoryCommand(const char* arguments) {
    return DirectoryCommand(arguments, DirectoryAction::Remove);
}

}  // namespace orvell
