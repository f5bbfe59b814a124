// RUN and SAVE: files into and out of MachineMemory.
#include "bdos/bdos.h"
#include "ccp/builtin_commands.h"
#include "ccp/loader.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "console/messages.h"
#include "host/files.h"
#include "machine/cpu.h"
#include "text/convert.h"

namespace orvell {

namespace {

constexpr uint16_t RunStackPointer = 0xFFFF;
constexpr uint16_t SaveStart = 0x0100;
constexpr unsigned MaxSavePages = 255;
constexpr uint32_t PageSize = 256;

// A hexadecimal address word of RUN; scan moves to the next word.
bool ReadAddress(const char*& scan, uint16_t& address) {
    NumberScan16<const char> number = ParseNumber16(scan, 16);
    if (number.error) return false;
    address = number.value;
    scan = SkipDelimiters(number.end, WordDelimiters);
    return true;
}

}  // namespace

CommandResult RunCommand(const char* arguments) {
    CommandState& state = TheCommandProcessor();
    PathArgument& file = state.firstPath;
    const char* scan = arguments;
    if (uint16_t error = ParsePathArgument(scan, file)) return CommandResult::Failed(error);

    uint16_t load = ProgramStart;
    if (*scan != '\0' && !ReadAddress(scan, load)) return CommandResult::FailedText(BadNumberText);
    uint16_t start = load;
    if (*scan != '\0' && !ReadAddress(scan, start)) return CommandResult::FailedText(BadNumberText);
    if (*scan != '\0') return CommandResult::Failed(msg::SyntaxError);

    if (uint16_t error = CompleteWithOwnName(file)) return CommandResult::Failed(error);

    host::Handle handle = 0;
    if (host::Error error = host::OpenForReading(file.path, handle)) return CommandResult::Failed(error);
    HeldFile held(TheCommandProcessor().fileSlot1, handle);

    // One read of everything from the load address up to 0xFFFE.
    Machine& m = TheMachine();
    uint32_t bytesRead = 0;
    host::Error error = host::Read(handle, m.memory + load, uint32_t{0xFFFF} - load, bytesRead);
    held.Close();
    if (error != 0) return CommandResult::Failed(error);

    // Only PC and SP change; the zero page, the resident image and the DMA
    // address stay as an earlier program left them.
    m.cpuRegisters.PC = start;
    m.cpuRegisters.SP = RunStackPointer;
    // As any program start: with DEBUG ON the debugger takes control before
    // the first instruction.
    BeginProgram(file.path, start);
}

CommandResult SaveCommand(const char* arguments) {
    NumberScan16<const char> number = ParseNumber16(arguments, 10);
    if (number.error || number.value > MaxSavePages) return CommandResult::FailedText(BadNumberText);
    const uint32_t pages = number.value;

    CommandState& state = TheCommandProcessor();
    PathArgument& file = state.firstPath;
    const char* scan = SkipDelimiters(number.end, WordDelimiters);
    if (uint16_t error = ParseSingleFile(scan, file)) return CommandResult::Failed(error);

    host::Handle handle = 0;
    uint16_t action = 0;
    if (host::Error error = host::Open(file.path, handle, action, 0, 0,
                                       host::openflag::ReplaceIfExists | host::openflag::CreateIfNew,
                                       host::openmode::WriteOnly | host::openmode::DenyReadWrite |
                                           host::openmode::NoInherit)) {
        return CommandResult::Failed(error);
    }
    HeldFile held(state.fileSlot1, handle);
    uint32_t written = 0;
    host::Error error = host::Write(handle, TheMachine().memory + SaveStart, pages * PageSize, written);
    held.Close();
    if (error != 0) {
        // Cut short by a full disk or the size limit: the truncated file
        // goes, as a failed copy does.
        host::Delete(file.path);
        return CommandResult::Failed(error);
    }
    return CommandResult::Done();
}

}  // namespace orvell
