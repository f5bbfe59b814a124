// The screens and keys of the terminals CP/M programs were installed for,
// on a terminal that speaks ANSI/xterm. ScreenTranslator turns what a
// program writes for an ADM-3A (with the Kaypro and TeleVideo additions) or
// a VT52 (with the H19 additions) into ANSI sequences; ProgramKeyBytes gives
// the bytes such a program expects for the cursor and editing keys. Both are
// pure: bytes in, bytes out, no terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/keywords.h"

namespace orvell {

// The setting TERMINAL: the terminal the program writes for. VT100 passes
// the bytes as ANSI does; it differs in the screen held (console/screen_hold.h).
enum class ScreenType : uint8_t { Ansi = 0, Adm3a = 1, Vt52 = 2, Vt100 = 3 };
inline constexpr Keyword TerminalKeywords[] = {{"ANSI", 0}, {"ADM3A", 1}, {"VT52", 2}, {"VT100", 3}};
inline constexpr KeywordTable TerminalTable{TerminalKeywords};

// The setting KEYS: the bytes the program gets for the extended keys.
enum class KeyMap : uint8_t { Pc = 0, WordStar = 1, Adm3a = 2, Vt52 = 3, Ansi = 4 };
inline constexpr Keyword KeysKeywords[] = {{"PC", 0}, {"WORDSTAR", 1}, {"ADM3A", 2}, {"VT52", 3}, {"ANSI", 4}};
inline constexpr KeywordTable KeysTable{KeysKeywords};

class ScreenTranslator {
public:
    // The screen of the emulated terminals; cursor addresses are clamped to it.
    static constexpr int Rows = 24;
    static constexpr int Columns = 80;

    // A new type forgets an unfinished sequence.
    void SetType(ScreenType type);
    ScreenType Type() const { return type_; }

    // Appends to out what the host terminal is to get for the program's
    // bytes. A sequence split across calls is held back until it is
    // complete; an unknown one passes as it came. ANSI and VT100 pass
    // everything.
    void Translate(const uint8_t* data, size_t length, std::string& out);

    // Bytes of an unfinished sequence are held back.
    bool Partial() const { return !pending_.empty(); }

private:
    void Feed(uint8_t byte, std::string& out);
    void FeedAdm3a(std::string& out);
    void FeedVt52(std::string& out);
    void PassPending(std::string& out);

    ScreenType type_ = ScreenType::Ansi;
    std::string pending_;   // starts with ESC when not empty
};

// ANSI cursor position for a 0-based row and column as the emulated
// terminals send them (offset 32 already taken off), clamped to the screen.
std::string AnsiCursorAddress(int row, int column);

// The bytes a program gets under map for the extended key prefix, scan code
// (0xE0 or 0x00 and the PC scan code); empty when the key keeps its PC form.
// WORDSTAR, ADM3A and VT52 map keys of the cursor block only; ANSI maps the
// cursor block and F1 to F12 to their VT100 sequences, with Shift, Ctrl or
// Alt as without (a VT100 keyboard sends the same), and Shift-Tab to ESC [ Z.
std::string_view ProgramKeyBytes(KeyMap map, uint8_t prefix, uint8_t scanCode);

}  // namespace orvell
