// The command loop.
#include "ccp/loop.h"

#include <cstring>
#include <string>

#include "bdos/batch_answers.h"
#include "bdos/bdos.h"
#include "bdos/resume.h"
#include "ccp/batch.h"
#include "ccp/commands.h"
#include "ccp/debugging.h"
#include "ccp/exit_status.h"
#include "ccp/loader.h"
#include "ccp/state.h"
#include "ccp/submit.h"
#include "ccp/words.h"
#include "console/console.h"
#include "console/messages.h"
#include "console/prompt.h"
#include "host/drives.h"
#include "host/files.h"
#include "host/system.h"
#include "host/terminal.h"
#include "machine/cpu.h"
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

// The end of a job of A:$$$.SUB: the echo state of its start returns.
void EndSubmitJob() {
    CommandState& state = TheCommandProcessor();
    if (!state.submitJob) return;
    state.submitJob = false;
    state.SetEcho(EchoFlag::EchoOff, state.submitSavedEchoOff);
}

// At the prompt: the next line of a job of A:$$$.SUB into BatchLine. False
// when there is none (the job, if one ran, has ended) or it could not be
// taken (its message shown).
bool TakeJobLine() {
    CommandState& state = TheCommandProcessor();
    const SubmitResult result = TakeSubmitLine(state.batchLine, BatchLineSize);
    if (result.status == SubmitStatus::Error) ShowSystemMessage(result.error);
    if (result.status != SubmitStatus::Line) {
        EndSubmitJob();
        return false;
    }
    if (!state.submitJob) {
        state.submitJob = true;
        state.submitSavedEchoOff = state.Echo(EchoFlag::EchoOff);
    }
    return true;
}

// A command that could not run: its message, and the status that says so.
void CommandFailed(uint16_t message) {
    ShowSystemMessage(message);
    NoteCommandEnd(CommandEnd::Failed);
}

}  // namespace

void ShowCommandPrompt() {
    CommandState& state = TheCommandProcessor();
    if (state.Echo(EchoFlag::EchoOff)) return;
    if (state.Echo(EchoFlag::OutputPending)) PrintText("\r\n");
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
        state.SetEcho(EchoFlag::OutputPending, true);   // its output, then a blank line
        ExecuteCommand(state.commandLine);
        return;
    }
    if (m.Test(RunFlag::BreakPending)) {
        if (state.batchFile != 0 || state.submitJob) {
            Answer answer;
            do {
                PrintText(AbandonBatchQuestion);
                answer = AskYesNo();
            } while (answer == Answer::Invalid);
            if (answer == Answer::Yes) {
                if (state.batchFile != 0) {
                    CloseBatchFile();
                    RestoreEchoState();
                }
                if (state.submitJob) {
                    DeleteSubmitFile();
                    EndSubmitJob();
                }
            }
        }
        m.Clear(RunFlag::BreakPending);
    }
    host::SelectDrive(state.currentDrive - 1);   // a program may have changed it
}

void NextCommand() {
    CommandState& state = TheCommandProcessor();
    ServiceBreak();   // a Ctrl-C since the last safe point abandons what follows
    DropBatchAnswers();   // answers that the last command did not read
    const char* line = state.commandLine;
    if (state.batchFile == 0 && TakeJobLine()) {
        // A line of A:$$$.SUB, echoed as a batch line.
        line = state.batchLine;
        if (line[0] != '@') {
            ShowCommandPrompt();
            if (!state.Echo(EchoFlag::EchoOff)) PrintLine(line);
        }
    } else if (state.batchFile == 0) {
        if (state.startFlags & StartFlag::ExitWhenIdle) host::Exit(EndingStatus());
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
        // An answer line that no program has read: dropped.
        if (line[0] == BatchAnswerMark) return;
        // With /B, ":" runs the rest of the line only after a command that
        // ended with status 0 (a build stops at its first failing step).
        if (line[0] == ':' && host::UsingStandardStreams()) {
            if (!ConditionalLineRuns(TheExitStatus().last)) return;
            ++line;
        }
        if (line[0] != '@') {
            ShowCommandPrompt();
            if (!state.Echo(EchoFlag::EchoOff)) PrintLine(line);
        }
        // The answer lines after it are for the program it starts.
        SetBatchAnswers(ReadBatchAnswers());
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
        const CommandResult result = command->operation(SkipWord(scan, WordDelimiters));
        NoteCommandEnd(result.kind == CommandResult::Kind::Error ? CommandEnd::Failed : CommandEnd::Done);
        FinishCommand(result);
        return;
    }

    PathArgument& arg = state.firstPath;
    if (uint16_t error = ParsePathArgument(scan, arg)) {
        CommandFailed(error);
        return;
    }
    state.argumentPosition = scan;

    if (arg.name[0] == '\0') {
        if (std::strlen(arg.path) == 2 && arg.path[1] == ':') {
            // A drive change: the drive was checked against DriveMap.
            if (*scan != '\0') {
                CommandFailed(msg::SyntaxError);
                return;
            }
            uint16_t drive = static_cast<uint16_t>(host::DriveCode(arg.path[0]));
            if (host::Error error = host::SelectDrive(drive - 1)) {
                CommandFailed(error);
                return;
            }
            state.currentDrive = drive;
            NoteCommandEnd(CommandEnd::Done);
            return;
        }
        if (uint16_t error = DirectoryAsCommandName(arg)) {
            CommandFailed(error);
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
        CommandFailed(error);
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
            if (transfer.programEnded)
                NoteCommandEnd(CommandEnd::ProgramEnded, TheBdos().programReturnCode);
            else
                NoteCommandEnd(CommandEnd::ProgramStopped);
        }
    }
}

}  // namespace orvell
