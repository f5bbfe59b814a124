// The exit status with /B.
#include "ccp/exit_status.h"

#include "ccp/commands.h"
#include "text/convert.h"
#include "host/terminal.h"

namespace orvell {

// Reduces the way a command ended to a small number and keeps only the latest one in a state
// shared by the whole process. NoteCommandEnd overwrites that value, so a later success hides an
// earlier failure, and EndingStatus reads it when standard streams are in use.
int StatusOfCommandEnd(CommandEnd end, uint16_t programCode) {
    switch (end) {
    case CommandEnd::Done: return ExitStatus::Success;
    case CommandEnd::Failed: return ExitStatus::CommandFailed;
    case CommandEnd::ProgramEnded:
        return IsFailureReturnCode(programCode) ? ExitStatus::ProgramFailed : ExitStatus::Success;
    case CommandEnd::ProgramStopped: return ExitStatus::NotEnded;
    }
    return ExitStatus::NotEnded;
}

bool ParseExitArgument(const char* arguments, std::optional<int>& status) {
    const char* p = SkipDelimiters(arguments, WordDelimiters);
    status.reset();
    if (*p == '\0') return true;
    int value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so value stays at 2559 or below and cannot overflow: 256 fails
        // at its third digit, while 007 passes as 7.
        if (value > 255) return false;
    }
    if (digits == 0 || *SkipDelimiters(p, WordDelimiters) != '\0') return false;
    status = value;
    return true;
}

ExitStatusState& TheExitStatus() {
    static ExitStatusState state;
    return state;
}

void NoteCommandEnd(CommandEnd end, uint16_t programCode) {
    TheExitStatus().last = StatusOfCommandEnd(end, programCode);
}

int EndingStatus() { return host::UsingStandardStreams() ? TheExitStatus().last : ExitCommandStatus; }

bool ConditionalLineRuns(int lastStatus) { return lastStatus == ExitStatus::Success; }

}  // namespace orvell
