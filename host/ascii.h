// Character facts that every layer shares: the ASCII upper case that names
// and commands are compared in, the line-end bytes, Ctrl-Z, where a CP/M
// text ends, and BS, ESC and DEL.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvell {

// a-z become A-Z; every other byte (code-page letters included) is unchanged.
constexpr char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The same text but for the case of a-z.
constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperCase(a[i]) != UpperCase(b[i])) return false;
    return true;
}

// CR LF ends a CP/M text line; a lone LF ends a line of a Linux text file.
inline constexpr uint8_t CarriageReturn = 0x0D, LineFeed = 0x0A;

// Ctrl-Z: the end of a text file (TYPE, batch files, symbol files), the fill
// of a short last record, and the key a read gets at the end of input.
inline constexpr uint8_t CtrlZ = 0x1A;

// BS moves back one column; ESC starts a terminal's escape sequences; DEL is
// what a Linux terminal's Backspace key sends.
inline constexpr uint8_t Backspace = 0x08, Esc = 0x1B, Del = 0x7F;

}  // namespace orvell
