// The command table of the command processor and the result convention that
// every built-in command shares.
//
// Adding a built-in command:
//  1. Write its operation, CommandResult Name(const char* arguments), in a
//     file of its own in ccp/ and declare it in that file's header. It is
//     called with arguments on the first argument word (or on the NUL that
//     ends the line); the line is CommandLine or BatchLine and stays valid
//     while the operation runs.
//  2. Add {"NAME", Name} to CommandTable in ccp/commands.cpp, at its place
//     in the table order (the order is listed there).
//  3. End every path of the operation with a CommandResult: the command
//     loop's common ending (FinishCommand) shows it and empties both file
//     slots. An operation that opens a file holds it in a HeldFile on
//     TheCommandProcessor().fileSlot1 (COPY its destination on fileSlot2,
//     ccp/state.h): the guard closes it when the operation ends or a break
//     abandons it.
//  4. Long-running loops call ServiceBreak() (bdos/bdos.h) now and then: a
//     Ctrl-C then abandons the command through the resume transfer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvell {

// What a built-in command's operation ends with.
struct CommandResult {
    enum class Kind : uint8_t { Error, Success };
    Kind kind = Kind::Success;
    // Error: the system message to show; 0 means "write text instead".
    uint16_t message = 0;
    // Success: written in decimal (no line end), before the text; in full,
    // however many files a command went through.
    std::optional<uint32_t> count;
    // Error with message 0: written without a line end (the next prompt's
    // CR LF ends the line). Success: written as one line.
    std::optional<std::string> text;

    // Success with nothing to show.
    static CommandResult Done() { return {}; }
    // Success showing one line.
    static CommandResult Line(std::string line) { return {Kind::Success, 0, std::nullopt, std::move(line)}; }
    // Success showing a count and the rest of its line, as «3 Datei(en)».
    static CommandResult Counted(uint32_t count, std::string rest) { return {Kind::Success, 0, count, std::move(rest)}; }
    // Error shown as system message number.
    static CommandResult Failed(uint16_t number) { return {Kind::Error, number, std::nullopt, std::nullopt}; }
    // Error shown as a text of the command's own.
    static CommandResult FailedText(std::string message) { return {Kind::Error, 0, std::nullopt, std::move(message)}; }
};

// The error text of RUN and SAVE for a bad number.
inline constexpr char BadNumberText[] = "zu große oder falsche Zahl";

using CommandOperation = CommandResult (*)(const char* arguments);

struct CommandEntry {
    const char* name;   // upper case
    CommandOperation operation;
};

// The command table, in its order.
extern const std::span<const CommandEntry> CommandTable;

// The entry whose name is the command word at scan (any case, ended by a
// word separator or the end of the line), or nullptr.
const CommandEntry* FindCommand(const char* scan);

// The common ending of every built-in command: shows the result and sets
// FileSlot1 and FileSlot2 to 0.
void FinishCommand(const CommandResult& result);

// ---- the operations built here ---------------------------------------------

// The status ORVELL exits with after EXIT, at the end of /C and at the end
// of its input (without /B; with /B see ccp/exit_status.h).
inline constexpr int ExitCommandStatus = 1;
// EXIT: ends the process with ExitCommandStatus; arguments are ignored.
// With /B: "EXIT n" ends with n (0 to 255), EXIT alone with the last
// command's status; anything else is message 1003.
CommandResult ExitCommand(const char* arguments);

}  // namespace orvell
