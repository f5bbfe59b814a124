// The exit status with /B: what the last command left, so that a script can
// test it. Without /B, /C, EXIT and the end of input end with
// ExitCommandStatus (1) as before.
#pragma once

#include <cstdint>
#include <optional>

namespace orvell {

namespace ExitStatus {
constexpr int Success = 0;        // the last command ran and ended normally
constexpr int ProgramFailed = 1;  // the program set a failure code with BDOS function 108
constexpr int NotEnded = 2;       // the program did not end by itself: a stop in the monitor, a break, a fatal message
constexpr int CommandFailed = 3;  // no such command, or a built-in command failed
}  // namespace ExitStatus

// How a command ended, as the command loop sees it.
enum class CommandEnd {
    Done,            // a built-in command that succeeded, a drive change
    Failed,          // a built-in command that failed, an unknown name, a program that could not be loaded
    ProgramEnded,    // a program ended by itself (warm boot, function 0, its last RET)
    ProgramStopped,  // a program stopped in the monitor, or a break or a fatal message ended it
};

// A program return code of function 108 that means failure (0xFF00 to 0xFFFE).
constexpr bool IsFailureReturnCode(uint16_t code) { return code >= 0xFF00 && code != 0xFFFF; }

// The status for a command's end; programCode counts for ProgramEnded only.
int StatusOfCommandEnd(CommandEnd end, uint16_t programCode);

// The argument of EXIT with /B: nothing (nullopt in *status: the last
// command's status), or a number 0 to 255. False for anything else.
bool ParseExitArgument(const char* arguments, std::optional<int>& status);

// The last command's status, kept for the process.
struct ExitStatusState {
    int last = ExitStatus::Success;
    void Reset() { *this = ExitStatusState{}; }
};
ExitStatusState& TheExitStatus();

// Records the end of a command.
void NoteCommandEnd(CommandEnd end, uint16_t programCode = 0);
// The status the process ends with at /C, EXIT without a number and the end
// of input: the last command's with /B, ExitCommandStatus without.
int EndingStatus();

// A batch line that starts with ":" runs only after a command that ended
// with status 0 (with /B).
bool ConditionalLineRuns(int lastStatus);

}  // namespace orvell
