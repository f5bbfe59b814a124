// Numbered system messages: the message catalogue (German, UTF-8), showing a
// message, reporting an operation's result, and inserting strings into
// message templates (%1 ... %9).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvell {

using MessageNumber = uint16_t;

// Message numbers that ORVELL names itself; every other message shown is a
// host error code (host/errors.h) used as the number.
namespace msg {
constexpr MessageNumber YesNoLetters = 0;      // text: yes letter, '/', no letter ("J/N")
constexpr MessageNumber SyntaxError = 1003;
constexpr MessageNumber NoComspec = 1034;
constexpr MessageNumber UnknownCommand = 1041;
constexpr MessageNumber DeleteAllQuestion = 1084;   // a question: no line end
constexpr MessageNumber EnvironmentNotFound = 203;  // status of QNTENVCLR/QNTENVSET
constexpr MessageNumber StringTooLong = 384;        // status of QNTENVSET
}  // namespace msg

inline constexpr size_t MessageBufferSize = 256;

// The process's message buffer: ShowSystemMessage fetches into it.
struct MessageState {
    char buffer[MessageBufferSize] = {};
    uint16_t length = 0;
};
MessageState& TheMessages();

// Fetches message number into buffer as the screen shows it: errors as
// "SYSnnnn: text" CR LF, the question 1084 as "SYS1084: text" without a line
// end, message 0 as its bare text. An unknown number gives a "SYSnnnn: "
// line saying that there is no text for it. At most capacity bytes are
// stored (a longer message is cut); a NUL follows when there is room.
// Returns the number of bytes stored.
uint16_t GetSystemMessage(MessageNumber number, char* buffer, uint16_t capacity);

// Fetches message number into TheMessages() and writes it with one
// ConsoleWrite.
void ShowSystemMessage(MessageNumber number);

// Shows a line message with what it is about after its text, in
// parentheses: «SYS0015: Das angegebene Laufwerk ist ungültig. (B:)».
void ShowSystemMessageAbout(MessageNumber number, const char* subject);

// code 0: writes text with QNTPRTSTR (no line end added); otherwise
// ShowSystemMessage(code).
void ReportResult(uint16_t code, const char* text);

// Copies templateText to output, replacing each %1 ... %9 by arguments[n-1]
// (a %n without an argument, and any other %, stay as they are). At most
// capacity - 1 bytes are stored, then a NUL (capacity 0 stores nothing).
// Returns the number of bytes stored, not counting the NUL.
size_t InsertMessageArguments(const char* templateText, const char* const* arguments, size_t argumentCount,
                              char* output, size_t capacity);

}  // namespace orvell
