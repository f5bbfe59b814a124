// The command table and the common ending of the built-in commands.
#include "ccp/commands.h"

#include "bdos/bdos.h"
#include "ccp/builtin_commands.h"
#include "ccp/exit_status.h"
#include "ccp/filecmd_commands.h"
#include "ccp/words.h"
#include "console/console.h"
#include "console/messages.h"
#include "host/system.h"
#include "host/terminal.h"
#include "text/convert.h"

namespace orvell {

namespace {

// The table order: DIR, TYPE, ERA, REN, COPY, EXIT, CD, MD, RD, RUN, SAVE,
// CLS, SET, ECHO, SHELL, DEL, CHDIR, MKDIR, RMDIR. Each command's entry
// stands at its place in that order; a word that is not in the table goes
// on to the search for a .SUB or .COM file.
constexpr CommandEntry Commands[] = {
    {"DIR", DirCommand},
    {"TYPE", TypeCommand},
    {"ERA", EraseCommand},
    {"REN", RenameCommand},
    {"COPY", CopyCommand},
    {"EXIT", ExitCommand},
    {"CD", ChangeDirectoryCommand},
    {"MD", MakeDirectoryCommand},
    {"RD", RemoveDirectoryCommand},
    {"RUN", RunCommand},
    {"SAVE", SaveCommand},
    {"CLS", ClearScreenCommand},
    {"SET", SetCommand},
    {"ECHO", EchoCommand},
    {"SHELL", ShellCommand},
    {"DEL", EraseCommand},
    {"CHDIR", ChangeDirectoryCommand},
    {"MKDIR", MakeDirectoryCommand},
    {"RMDIR", RemoveDirectoryCommand},
};

}  // namespace

const std::span<const CommandEntry> CommandTable{Commands};

const CommandEntry* FindCommand(const char* scan) {
    for (const CommandEntry& entry : CommandTable) {
        if (WordMatches(scan, entry.name, WordDelimiters)) return &entry;
    }
    return nullptr;
}

void FinishCommand(const CommandResult& result) {
    if (result.kind == CommandResult::Kind::Error) {
        ReportResult(result.message, result.text ? result.text->c_str() : "");
    } else {
        if (result.count) {
            char digits[FormatUnsignedSize];
            FormatUnsigned(*result.count, digits);
            PrintText(digits);
        }
        if (result.text) PrintLine(result.text->c_str());
    }
    CommandState& state = TheCommandProcessor();
    state.fileSlot1 = 0;
    state.fileSlot2 = 0;
}

CommandResult ExitCommand(const char* arguments) {
    if (!host::UsingStandardStreams()) host::Exit(ExitCommandStatus);
    std::optional<int> status;
    if (!ParseExitArgument(arguments, status)) return CommandResult::Failed(msg::SyntaxError);
    host::Exit(status ? *status : EndingStatus());
}

}  // namespace orvell
