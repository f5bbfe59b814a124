// The symbol commands: Y name loads a symbol file, Y lists the symbols, Y-
// forgets them.
#include <string>

#include "bdos/bdos.h"
#include "console/messages.h"
#include "debugger/commands.h"
#include "debugger/symbols.h"
#include "text/convert.h"

namespace orvell {

namespace {

DebuggerResult ListSymbols() {
    std::string line;
    for (const Symbol& s : TheSymbols().All()) {
        char value[4];
        FormatHex16(s.value, value);
        line.assign(value, 4);
        line += ' ';
        line += s.name;
        WriteDebuggerLine(line.data(), uint16_t(line.size()));
        ServiceBreak();
    }
    return DebuggerResult::Done;
}

}  // namespace

DebuggerResult SymbolCommand(const char* argument) {
    if (*argument == '\0') return ListSymbols();
    if (*argument == '-') {
        if (*SkipDelimiters(argument + 1, WordDelimiters) != '\0') return DebuggerResult::SyntaxError;
        TheSymbols().Clear();
        return DebuggerResult::Done;
    }
    const char* end = argument + WordLength(argument, WordDelimiters);
    if (*SkipDelimiters(end, WordDelimiters) != '\0') return DebuggerResult::SyntaxError;
    // A file that cannot be opened is reported as the host reports it; one
    // that holds no symbols loads none, without a message.
    if (uint16_t error = LoadSymbolFile(std::string(argument, end))) ShowSystemMessage(error);
    return DebuggerResult::Done;
}

}  // namespace orvell
