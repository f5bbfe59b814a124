// The program loader.
#include "ccp/loader.h"

#include "bdos/bdos.h"
#include "bdos/call_watch.h"
#include "bdos/devices.h"
#include "bdos/memory.h"
#include "bdos/resume.h"
#include "bdos/stop_rules.h"
#include "ccp/debugging.h"
#include "ccp/exit_status.h"
#include "ccp/words.h"
#include "console/console.h"
#include "console/messages.h"
#include "console/program_console.h"
#include "console/prompt.h"
#include "host/drives.h"
#include "host/terminal.h"
#include "machine/cpu.h"
#include "machine/image.h"
#include "text/convert.h"
#include "text/settings.h"

namespace orvell {

void ReadProgramSettings(uint16_t startAddress) {
    Machine& m = TheMachine();
    BdosState& bdos = TheBdos();
    m.consoleMask = 0xFF;
    if (uint16_t mask = ReadSetting("ASCII_SIZE", AsciiSizeTable)) m.consoleMask = static_cast<uint8_t>(mask);
    ReadBreakSettings();
    ReadDeviceSettings();
    if (bdos.debugSetting != 0) PlantStartBreakpoint(startAddress);
    const uint16_t cpu = ReadSetting("CPU", CpuTable);
    m.cpuMode = cpu == 1 ? CpuMode::Z80 : CpuMode::I8080;
    // The Z80 interpreter relies on the mirrored ends of memory.
    if (m.cpuMode == CpuMode::Z80 && !m.memoryMirrored) {
        PrintLine(Z80UnavailableText);
        m.cpuMode = CpuMode::I8080;
    }
    StopRules& rules = TheStopRules();
    rules.autoZ80 = cpu == 2;   // AUTO starts on the 8080
    rules.ports = ReadSetting("PORTS", PortsTable) == 1 ? PortRule::Ignore : PortRule::Stop;
    SetProgramConsole(static_cast<ScreenType>(ReadSetting("TERMINAL", TerminalTable)),
                      static_cast<KeyMap>(ReadSetting("KEYS", KeysTable)));
}

void PrepareProgram(Machine& m, const PathArgument& program, const char* arguments) {
    CopyResidentImage(m);

    // JMP 0xFF03 (warm boot) and JMP 0xFE00 (BDOS entry).
    m.memory[WarmBootJump] = opcode::Jmp;
    SetMemoryWord(m, WarmBootJump + 1, BiosWarmBootEntry);
    m.memory[BdosJump] = opcode::Jmp;
    SetMemoryWord(m, BdosJump + 1, BdosEntry);

    // Fcb 2 is written after Fcb 1 and replaces its bytes 16 to 35.
    const char* scan = arguments;
    FillFcb(scan, DefaultFcb1);
    scan = SkipWord(scan, WordDelimiters);
    FillFcb(scan, DefaultFcb2);

    // The tail is the rest of the line from the end of the command word, its
    // blanks included, as CP/M 2.2 stores it (programs skip its first byte);
    // upper-cased, at most 126 characters, NUL after it; written over Fcb 2's
    // bytes from 20 on. No argument gives length 0.
    const char* tail = arguments;
    if (*arguments != '\0' && program.wordEnd != nullptr && program.wordEnd < arguments &&
        arguments - program.wordEnd < ptrdiff_t(CommandLineSize)) {
        tail = program.wordEnd;
        for (const char* p = tail; p < arguments; ++p)
            if (!IsDelimiter(*p, WordDelimiters)) tail = arguments;   // not the word's own line
    }
    size_t length = 0;
    for (const char* p = tail; *p != '\0' && length < MaxCommandTail; ++p) {
        m.memory[CommandTailAddress + 1 + length++] = static_cast<uint8_t>(UpperCase(*p));
    }
    m.memory[CommandTailAddress + 1 + length] = 0;
    m.memory[CommandTailAddress] = static_cast<uint8_t>(length);

    bool prefixed = program.path[0] != '\0' && program.path[1] == ':';
    m.memory[DriveByteAddress] = prefixed ? static_cast<uint8_t>(host::DriveCode(program.path[0])) : 0;

    // The outermost RET goes to 0x0000 and so to the warm boot.
    m.cpuRegisters.SP = ProgramStackTop;
    SetMemoryWord(m, ProgramStackTop, 0x0000);
    m.cpuRegisters.PC = ProgramStart;
    TheBdos().dmaAddress = DefaultDmaAddress;
}

void LoadAndRunProgram(host::Handle file, const PathArgument& program, const char* arguments) {
    Machine& m = TheMachine();
    HeldFile held(TheCommandProcessor().fileSlot1, file);
    // One read of one byte more than fits: a file that delivers all of them
    // is too large.
    uint32_t bytesRead = 0;
    host::Error error = host::Read(file, m.memory + ProgramStart, MaxProgramSize + 1, bytesRead);
    held.Close();
    if (error != 0) {
        ShowSystemMessage(error);
        NoteCommandEnd(CommandEnd::Failed);
        return;
    }
    if (bytesRead == MaxProgramSize + 1) {
        PrintText(ProgramTooLargeText);
        NoteCommandEnd(CommandEnd::Failed);
        return;
    }
    PrepareProgram(m, program, arguments);
    BeginProgram(program.path, ProgramStart);
}

void BeginProgram(const char* path, uint16_t startAddress) {
    TheBdos().programReturnCode = 0;
    ForgetAllBreakpoints();
    LoadProgramSymbols(path);
    ReadProgramSettings(startAddress);
    BeginCallWatch(path);
    StartProgram();
}

void StartProgram() {
    ProgramStop stop = RunProgram();   // a Ctrl-C during the preparation abandons the start
    // Stopped in the monitor: the program has not ended by itself, also when
    // the end of input then ends the monitor.
    NoteCommandEnd(CommandEnd::ProgramStopped);
    TakeMachineStop(stop);
    // The debugger has given control back: the command loop starts over.
    throw ResumeTransfer{};
}

}  // namespace orvell
