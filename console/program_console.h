// The console as the 8080 program meets it: what the program writes goes
// through the screen translator of the setting TERMINAL, what it reads
// through the key map of the setting KEYS. This is the one place where both
// happen; ORVELL's own texts and its line editor use the primitives of
// console.h directly and are never translated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/console_idle.h"
#include "console/screen_codes.h"
#include "console/screen_hold.h"

namespace orvell {

struct ProgramConsoleState {
    ScreenTranslator screen;
    ScreenHold hold;        // the 24x80 screen and the reset owed at the end
    KeyMap keyMap = KeyMap::Pc;
    std::string keyBytes;   // the rest of a mapped key, still to be read
};
ProgramConsoleState& TheProgramConsole();

// At every program start, from the settings TERMINAL and KEYS: forgets an
// unfinished sequence and the rest of a mapped key.
void SetProgramConsole(ScreenType screen, KeyMap keys);

// The program's output (BDOS functions 2, 6 and 9, the BIOS output entry),
// after ConsoleMask: translated, then one ConsoleWrite (none when all bytes
// are held back as an unfinished sequence). The scroll region of a held
// screen (console/screen_hold.h) goes in front when it is due.
void ProgramWrite(const void* data, size_t length);

// The program ends (EndProgram): the reset of its display modes when it
// owes one (it wrote an ESC, or its screen was held); nothing otherwise.
void EndProgramScreen();
// The machine stopped for the debugger: the same reset, and the held screen
// is set again when the program writes after it was resumed.
void PauseProgramScreen();

// ConsoleReadCharOrBreak for the program: a mapped extended key reads as
// its bytes, one per call; nothing when a break left to the program ended
// the wait. fromExtendedKey, when given, says whether the byte belongs to an
// extended key (mapped or in its PC form).
std::optional<uint8_t> ProgramReadCharOrBreak(bool* fromExtendedKey = nullptr);
// The same on ConsoleReadChar (a wait that no break ends; for a key that a
// peek has found waiting).
uint8_t ProgramReadChar(bool* fromExtendedKey = nullptr);

// ConsolePeekChar for the program: the byte ProgramReadChar would give.
// work: the program's status poll, for the idle rule (see ConsolePeekChar).
bool ProgramPeekChar(uint8_t& character, const ProgramWork* work = nullptr);

}  // namespace orvell
