// The program's side of the console: screen translation and key maps.
#include "console/program_console.h"

#include "console/console.h"
#include "console/keys.h"
#include "host/terminal.h"

namespace orvell {

namespace {

// After ConsoleReadChar or ConsolePeekChar gave the prefix of an extended
// key: its mapped bytes, or empty for the PC form.
std::string_view MappedKey() {
    const ConsoleState& c = TheConsole();
    const ProgramConsoleState& p = TheProgramConsole();
    if (p.keyMap == KeyMap::Pc) return {};
    return ProgramKeyBytes(p.keyMap, c.keyInfo.character, c.keyInfo.scanCode);
}

}  // namespace

ProgramConsoleState& TheProgramConsole() {
    static ProgramConsoleState state;
    return state;
}

void SetProgramConsole(ScreenType screen, KeyMap keys) {
    ProgramConsoleState& p = TheProgramConsole();
    p.screen.SetType(screen);
    p.hold.Start(screen);
    p.keyMap = keys;
    p.keyBytes.clear();
}

namespace {

std::optional<WindowSize> TerminalWindow() {
    WindowSize w;
    if (!host::TheTerminal().WindowSize(w.rows, w.columns)) return std::nullopt;
    return w;
}

// Once a reset is owed, a stop or an exit during the program writes it too.
void OweReset(const ScreenHold& hold) {
    if (hold.Owed()) host::OweDisplayReset(DisplayResetText, sizeof DisplayResetText - 1);
}

}  // namespace

void ProgramWrite(const void* data, size_t length) {
    ProgramConsoleState& p = TheProgramConsole();
    const auto* bytes = static_cast<const uint8_t*>(data);
    const bool owed = p.hold.Owed();
    // A change before the screen was taken is no matter: the first fit
    // looks at the window anyway.
    if (p.hold.Taken() && host::TheTerminal().TakeWindowChange()) p.hold.Refit();
    std::string out;
    if (p.hold.Note(bytes, length)) out = p.hold.Fit(TerminalWindow());
    if (!owed) OweReset(p.hold);
    if (out.empty() && p.screen.Type() == ScreenType::Ansi) {
        ConsoleWrite(data, length);
        return;
    }
    p.screen.Translate(bytes, length, out);
    if (!out.empty()) ConsoleWrite(out.data(), out.size());
}

void EndProgramScreen() {
    const std::string reset = TheProgramConsole().hold.End();
    host::OweDisplayReset(nullptr, 0);
    if (!reset.empty()) ConsoleWrite(reset.data(), reset.size());
}

void PauseProgramScreen() {
    const std::string reset = TheProgramConsole().hold.Pause();
    if (!reset.empty()) ConsoleWrite(reset.data(), reset.size());
}

namespace {

// A read of the program: the rest of a mapped key first, then read() (one
// of the console's reads) with the map applied to an extended key.
template <class Read>
std::optional<uint8_t> ReadMapped(bool* fromExtendedKey, Read read) {
    ProgramConsoleState& p = TheProgramConsole();
    ConsoleState& c = TheConsole();
    if (!p.keyBytes.empty()) {
        const uint8_t byte = uint8_t(p.keyBytes.front());
        p.keyBytes.erase(0, 1);
        if (fromExtendedKey) *fromExtendedKey = true;
        return byte;
    }
    const bool scanCode = c.keyLookahead != 0;   // the second byte of a PC key comes now
    const std::optional<uint8_t> byte = read();
    if (!byte) return std::nullopt;
    const bool prefix = c.keyLookahead != 0;     // byte starts a PC key
    if (prefix) {
        if (const std::string_view mapped = MappedKey(); !mapped.empty()) {
            c.keyLookahead = 0;   // the scan code is not delivered
            p.keyBytes.assign(mapped.substr(1));
            if (fromExtendedKey) *fromExtendedKey = true;
            return uint8_t(mapped.front());
        }
    }
    if (fromExtendedKey) *fromExtendedKey = scanCode || prefix;
    return byte;
}

}  // namespace

std::optional<uint8_t> ProgramReadCharOrBreak(bool* fromExtendedKey) {
    return ReadMapped(fromExtendedKey, [] { return ConsoleReadCharOrBreak(); });
}

uint8_t ProgramReadChar(bool* fromExtendedKey) {
    return *ReadMapped(fromExtendedKey, [] { return std::optional<uint8_t>(ConsoleReadChar()); });
}

bool ProgramPeekChar(uint8_t& character, const ProgramWork* work) {
    const ProgramConsoleState& p = TheProgramConsole();
    if (!p.keyBytes.empty()) {
        character = uint8_t(p.keyBytes.front());
        return true;
    }
    const bool scanCode = TheConsole().keyLookahead != 0;
    if (!ConsolePeekChar(character, work)) return false;
    if (!scanCode) {
        if (const std::string_view mapped = MappedKey(); !mapped.empty()) character = uint8_t(mapped.front());
    }
    return true;
}

}  // namespace orvell
