// The program's side of the console: screen translation and key maps.
#include "console/program_console.h"

#include "console/console.h"
#include "console/keys.h"

namespace orvell {

namespace {

// After ConsoleReadChar or ConsolePeekChar gave the prefix of an extended
// key: its mapped bytes, or empty for the PC form.
std::string_view MappedKey() {
    const ConsoleState& c = TheConsole();
    const ProgramConsoleState& p = TheProgramConsole();
    if (p.keyMap == KeyMap::Pc || c.keyInfo.character != ExtendedPrefix) return {};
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
    p.keyMap = keys;
    p.keyBytes.clear();
}

void ProgramWrite(const void* data, size_t length) {
    ScreenTranslator& screen = TheProgramConsole().screen;
    if (screen.Type() == ScreenType::Ansi) {
        ConsoleWrite(data, length);
        return;
    }
    std::string out;
    screen.Translate(static_cast<const uint8_t*>(data), length, out);
    if (!out.empty()) ConsoleWrite(out.data(), out.size());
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
