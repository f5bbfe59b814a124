// The command loop.
#include "ccp/loop.h"

#include <cstring>
#include <string>

#include "bdos/bdos.h"
#include "bdos/resume.h"
#include "ccp/batch.h"
#include "ccp/commands.h"
#include "ccp/debugging.h"
#include "ccp/loader.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "console/console.h"
#include "console/messages.h"
#include "console/prompt.h"
#include "host/drives.h"
#include "host/files.h"
#include "host/system.h"
#include "machine/cpu.h"
#include "quenta.h"
#include "text/convert.h"

namespace orvell {

namespace {

constexpr uint16_t PathNotFound = 3;

// One try of the search: Name with extension (SUB or COM) completed into
// Path and opened for reading. Returns 0 and the handle, or the message
// number of the failure.
uint16_t OpenCommandFile(PathArgument& arg, const char* extension, host::Handle& handle) {
    std::string name = arg.name;
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        std::string typed = name.substr(dot + 1);
        for (char& c : typed) c = UpperCase(c);
        if (typed != extension) return msg::UnknownCommand;
    } else {
        name += '.';
        name += extension;
    }
    if (CompletePath(arg, name.c_str()) != 0) return PathNotFound;
    host::Error error = host::OpenForReading(arg.path, handle);
    if (error == host::err::OpenFailed) return msg::UnknownCommand;
    if (error != 0) return error;
    return 0;
}

// A word that names a directory: its last component becomes the command
// name, looked for in the directory that contains it. Returns 0 or the
// message to show.
uint16_t DirectoryAsCommandName(PathArgument& arg) {
    size_t length = std::strlen(arg.path);
    for (size_t i = length >= 3 ? length - 3 : 0; i < length; ++i) {
        if (arg.path[i] == '.') return msg::UnknownCommand;
    }
    size_t end = length;
    if (end > 0 && arg.path[end - 1] == '\\') --end;
    size_t start = end;
    while (start > 0 && arg.path[start - 1] != '\\' && arg.path[start - 1] != ':') --start;
    if (start == end) return msg::UnknownCommand;   // a root names no command
    if (end - start >= NameSize) return PathNotFound;
    std::memcpy(arg.name, arg.path + start, end - start);
    arg.name[end - start] = '\0';
    arg.path[start] = '\0';
    arg.dirEnd = start;
    return 0;
}

}  // namespace

void ShowCommandPrompt() {
    CommandState& state = TheCommandProcessor();
    if (state.Echo(EchoFlag::EchoOff)) return;
    if (state.Echo(EchoFlag::OutputPending)) QNTPRTSTR("\r\n");
    ExpandPrompt(CommandPromptVariable, CommandPromptDefault);
}

Answer AskYesNo() {
    char letters[MessageBufferSize] = {};
    GetSystemMessage(msg::YesNoLetters, letters, sizeof letters - 1);
    char answer[2] = {};
    ConsoleReadLine(answer, sizeof answer);
    char c = UpperCase(answer[0]);
    if (c == letters[2]) return Answer::No;
    if (c == letters[0]) return Answer::Yes;
    return Answer::Invalid;
}

void EnterCommandLoop() {
    CommandState& state = TheCommandProcessor();
    Machine& m = TheMachine();
    // A start abandoned before its first instruction (Ctrl-C during the
    // load with DEBUG ON) leaves the debugger's HALT in memory: put the
    // program's byte back.
    RestoreProgramBytes();
    if (state.startFlags & StartFlag::StartCommandPending) {
        state.startFlags &= uint8_t(~StartFlag::StartCommandPending);
        ExecuteCommand(state.commandLine);
        return;
    }
    if (m.Test(RunFlag::BreakPending)) {
        if (state.batchFile != 0) {
            Answer answer;
            do {
                QNTPRTSTR(AbandonBatchQuestion);
                answer = AskYesNo();
            } while (answer == Answer::Invalid);
            if (answer == Answer::Yes) {
                CloseBatchFile();
                RestoreEchoState();
            }
        }
        m.Clear(RunFlag::BreakPending);
    }
    host::SelectDrive(state.currentDrive - 1);   // a program may have changed it
}

void NextCommand() {
    CommandState& state = TheCommandProcessor();
    ServiceBreak();   // a Ctrl-C since the last safe point abandons what follows
    const char* line = state.commandLine;
    if (state.batchFile == 0) {
        if (state.startFlags & StartFlag::ExitWhenIdle) host::Exit(ExitCommandStatus);
        ShowCommandPrompt();
        ServiceBreak();   // a Ctrl-C while the prompt was written
        ConsoleReadLine(state.commandLine, CommandLineSize);
    } else {
        BatchResult result = ReadBatchLine();
        if (result.status == BatchStatus::Error) ShowSystemMessage(result.error);
        if (result.status != BatchStatus::Line) {
            RestoreEchoState();
            return;
        }
        line = state.batchLine;
        if (line[0] != '@') {
            ShowCommandPrompt();
            if (!state.Echo(EchoFlag::EchoOff)) QNTPRTLN(line);
        }
    }
    state.SetEcho(EchoFlag::OutputPending, true);
    const char* scan = SkipDelimiters(line, LineStartCharacters);
    if (*scan == '\0') {
        state.SetEcho(EchoFlag::OutputPending, false);
        return;
    }
    ExecuteCommand(scan);
}

void ExecuteCommand(const char* scan) {
    CommandState& state = TheCommandProcessor();
    if (const CommandEntry* command = FindCommand(scan)) {
        FinishCommand(command->operation(SkipWord(scan, WordDelimiters)));
        return;
    }

    PathArgument& arg = state.firstPath;
    if (uint16_t error = ParsePathArgument(scan, arg)) {
        ShowSystemMessage(error);
        return;
    }
    state.argumentPosition = scan;

    if (arg.name[0] == '\0') {
        if (std::strlen(arg.path) == 2 && arg.path[1] == ':') {
            // A drive change: the drive was checked against DriveMap.
            if (*scan != '\0') {
                ShowSystemMessage(msg::SyntaxError);
                return;
            }
            uint16_t drive = static_cast<uint16_t>(host::DriveCode(arg.path[0]));
            if (host::Error error = host::SelectDrive(drive - 1)) {
                ShowSystemMessage(error);
                return;
            }
            state.currentDrive = drive;
            return;
        }
        if (uint16_t error = DirectoryAsCommandName(arg)) {
            ShowSystemMessage(error);
            return;
        }
    }

    // NAME.SUB before NAME.COM; the second try's error is the one shown.
    host::Handle handle = 0;
    bool batch = true;
    uint16_t error = OpenCommandFile(arg, "SUB", handle);
    if (error != 0) {
        batch = false;
        error = OpenCommandFile(arg, "COM", handle);
    }
    if (error != 0) {
        ShowSystemMessage(error);
        return;
    }
    if (batch) {
        StartBatchFile(handle);
        return;
    }
    LoadAndRunProgram(handle, arg, state.argumentPosition);
}

void CommandLoop() {
    for (;;) {
        try {
            EnterCommandLoop();
            for (;;) NextCommand();
        } catch (const ResumeTransfer& transfer) {
            // The resume point: start over at the entry.
            AfterResumeTransfer(transfer);
        }
    }
}

}  // namespace orvell
