// CLS and ECHO.
#include <cstring>
#include <string>

#include "ccp/builtin_commands.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "console/console.h"
#include "console/messages.h"
#include "console/prompt.h"

namespace orvell {

CommandResult ClearScreenCommand(const char* arguments) {
    if (*arguments != '\0') return CommandResult::Failed(msg::SyntaxError);
    ConsoleWrite(ClearScreenText, std::strlen(ClearScreenText));
    return CommandResult::Done();
}

CommandResult EchoCommand(const char* arguments) {
    CommandState& state = TheCommandProcessor();
    if (*arguments == '\0') {
        std::string line = EchoStatusText;
        line += state.Echo(EchoFlag::EchoOff) ? "OFF" : "ON";
        return CommandResult::Line(std::move(line));
    }
    // ON or OFF as the first word switches; the rest of the line is ignored.
    if (std::optional<uint16_t> on = LookupWord(arguments, OnOffTable, WordDelimiters)) {
        state.SetEcho(EchoFlag::EchoOff, *on == 0);
        return CommandResult::Done();
    }
    // Any other text is written as typed, whatever the echo state.
    return CommandResult::Line(arguments);
}

}  // namespace orvell
