// SET and SHELL: the process environment and the host's command interpreter.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ccp/builtin_commands.h"
#include "ccp/state.h"
#include "text/convert.h"
#include "console/console.h"
#include "console/messages.h"
#include "host/drives.h"
#include "host/system.h"
#include "host/terminal.h"
#include "quenta.h"

namespace orvell {

namespace {

// The drive of a variable ORVELL_DRIVE_A .. ORVELL_DRIVE_Z (any case), or -1.
int DriveOfVariable(const char* name, size_t length) {
    constexpr size_t PrefixLength = sizeof host::DriveVariablePrefix - 1;
    if (length != PrefixLength + 1) return -1;
    for (size_t i = 0; i < PrefixLength; ++i)
        if (UpperCase(name[i]) != host::DriveVariablePrefix[i]) return -1;
    const char letter = UpperCase(name[PrefixLength]);
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

// SET of a drive variable maps the drive (or unmaps it) for the commands
// that follow, with the check and message of the start. Returns false
// when the value names no directory (the message is shown).
bool RemapDriveOf(int drive, const char* assignment, const char* value) {
    if (host::Error error = host::RemapDrive(drive, value)) {
        ShowSystemMessageAbout(error, assignment);
        return false;
    }
    CommandState& state = TheCommandProcessor();
    state.driveMap = host::DriveMap();
    // The current drive unmapped: A: (always mapped) takes its place.
    if (!(state.driveMap & (1u << (state.currentDrive - 1)))) state.currentDrive = 1;
    host::SelectDrive(state.currentDrive - 1);
    return true;
}

}  // namespace

CommandResult SetCommand(const char* arguments) {
    if (*arguments == '\0') {
        // The environment in its own order, one variable per line.
        for (const std::string& variable : host::Environment()) {
            if (variable.empty()) break;
            PrintLine(variable.c_str());
        }
        return CommandResult::Done();
    }
    // The rest of the line, as typed, is the assignment.
    const char* equals = std::strchr(arguments, '=');
    if (equals == nullptr || equals == arguments) return CommandResult::Failed(msg::SyntaxError);
    const int drive = DriveOfVariable(arguments, size_t(equals - arguments));
    if (drive >= 0 && !RemapDriveOf(drive, arguments, equals + 1)) return CommandResult::FailedText("");
    if (uint16_t status = QNTENVSET(arguments)) return CommandResult::Failed(status);
    return CommandResult::Done();
}

CommandResult ShellCommand(const char* arguments) {
    std::optional<std::string> interpreter = host::GetEnv(CommandInterpreterVariable);
    if (!interpreter || interpreter->empty()) return CommandResult::Failed(msg::NoComspec);

    // A bare SHELL starts the interpreter for the user; with a command it
    // runs that command and ends (the host interpreter's "-c").
    std::vector<std::string> childArguments;
    if (*arguments != '\0') {
        childArguments.emplace_back(ShellCommandSwitch);
        childArguments.emplace_back(arguments, strnlen(arguments, MaxShellCommand));
    }
    int exitStatus = 0;
    host::Error error = host::RunChildProcess(*interpreter, childArguments, exitStatus);
    if (error != 0) {
        // The program that could not be started, in single quotes.
        std::string name = "'" + *interpreter + "'";
        PrintLine(name.c_str());
        return CommandResult::Failed(error);
    }
    // The child's exit status is the interpreter's business.
    return CommandResult::Done();
}

}  // namespace orvell
