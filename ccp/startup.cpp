// Start-up.
#include "ccp/startup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bdos/bdos.h"
#include "ccp/exit_status.h"
#include "ccp/loop.h"
#include "ccp/state.h"
#include "ccp/streams.h"
#include "ccp/usage.h"
#include "console/console.h"
#include "console/messages.h"
#include "console/prompt.h"
#include "debugger/breakpoints.h"
#include "debugger/debugger.h"
#include "host/drives.h"
#include "host/memory.h"
#include "host/system.h"
#include "host/terminal.h"
#include "machine/cpu.h"
#include "quenta.h"
#include "text/convert.h"

namespace orvell {

namespace {

// The exit status of a refused start: the low byte of 0xFFFF.
constexpr int RefusedStartStatus = 0xFF;

// The records of the process at their start values, reset here in one
// place (the debugger's symbol table starts empty and is replaced at every
// program start).
void ResetRecords() {
    TheMachine().Reset();
    TheBdos().Reset();
    TheConsole().Reset();
    ThePrompt().Reset();
    TheCommandProcessor().Reset();
    TheExitStatus().Reset();
    TheDebugger().Reset();
    TheBreakpoints().Reset();
}

}  // namespace

void TakeStartArguments(const char* arguments) {
    CommandState& state = TheCommandProcessor();
    size_t length = std::min(std::strlen(arguments), CommandLineSize - 1);
    std::memcpy(state.commandLine, arguments, length);
    state.commandLine[length] = '\0';

    char* p = SkipDelimiters(state.commandLine, WordDelimiters);
    if (*p == '\0') return;
    char letter = p[0] == '/' ? UpperCase(p[1]) : '\0';
    if (letter != 'K' && letter != 'C') {
        ShowSystemMessage(msg::SyntaxError);
        return;
    }
    if (letter == 'C') state.startFlags |= StartFlag::ExitWhenIdle;
    p = SkipDelimiters(p + 2, WordDelimiters);
    if (*p != '\0') {
        state.startFlags |= StartFlag::StartCommandPending;
        std::memmove(state.commandLine, p, std::strlen(p) + 1);
    }
}

void StartUp(int argc, char** argv) {
    const host::MemoryBlock memory = host::MapMemoryBlock(MemorySize, MemoryMirrorBytes);
    MakeTheMachine(memory.bytes, memory.mirrored);
    ResetRecords();
    // --help and --version answer on standard output, whatever it is.
    if (argc > 1) {
        InfoRequest request = InfoRequestOf(argv[1]);
        if (request != InfoRequest::None) {
            std::string text = request == InfoRequest::Help ? std::string(UsageText) : VersionLine();
            host::TheTerminal().Write(text.data(), text.size());
            host::Exit(0);
        }
    }
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) arguments += ' ';
        arguments += argv[i];
    }
    bool streams = false;
    const char* startArguments = TakeStreamSwitch(arguments.c_str(), streams);

    // Whatever the parent left: no blocked signals, SIGXFSZ and SIGPIPE
    // ignored (write errors are reported instead), job control followed.
    host::InstallFatalSignalHandlers();
    // Without /B standard input and output must both be the terminal. The
    // refusal goes to the terminal itself, never into a redirected file.
    if (!streams && !host::StandardStreamsAreTerminal()) {
        const std::string refusal = std::string(RedirectionRefusedText) + RedirectionHintText;
        host::WriteToControllingTerminal(refusal.data(), refusal.size());
        host::Exit(RefusedStartStatus);
    }
    if (streams) UseStandardStreams();
    host::EnterRawMode();

    // The banner; with /B none: the log begins with the first command.
    if (!streams) QNTPRTLN((std::string("\r\n") + VersionText + "\n").c_str());

    SetStatusLineColours(host::TerminalHasColours());
    if (streams) HideStatusLines();

    TakeStartArguments(startArguments);

    CommandState& state = TheCommandProcessor();
    // No banner in /B, and so no empty line before the first prompt.
    if (streams) state.SetEcho(EchoFlag::OutputPending, false);
    // A drive variable that names no directory: the message says which.
    std::string failure;
    if (host::Error error = host::InitDrives(&failure)) {
        ShowSystemMessageAbout(error, failure.c_str());
        host::Exit(RefusedStartStatus);
    }
    state.currentDrive = static_cast<uint16_t>(host::CurrentDrive() + 1);
    state.driveMap = host::DriveMap();

    InstallBdos();
    host::InstallBreakHandler(BreakHandler);
    CommandLoop();
}

}  // namespace orvell
