// SET and SHELL: the process environment and the host's command interpreter.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ccp/builtin_commands.h"
#include "console/messages.h"
#include "host/system.h"
#include "quenta.h"

namespace orvell {

CommandResult SetCommand(const char* arguments) {
    if (*arguments == '\0') {
        // The environment in its own order, one variable per line.
        for (const std::string& variable : host::Environment()) {
            if (variable.empty()) break;
            QNTPRTLN(variable.c_str());
        }
        return CommandResult::Done();
    }
    // The rest of the line, as typed, is the assignment.
    const char* equals = std::strchr(arguments, '=');
    if (equals == nullptr || equals == arguments) return CommandResult::Failed(msg::SyntaxError);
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
        QNTPRTLN(name.c_str());
        return CommandResult::Failed(error);
    }
    // The child's exit status is the interpreter's business.
    return CommandResult::Done();
}

}  // namespace orvell
