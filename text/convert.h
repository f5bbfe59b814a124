// Number formatting and parsing, and the text scanning with delimiter sets
// that the command processor and the debugger share to take lines apart.
//
// Positions are plain character pointers into NUL-terminated texts. Every
// scanning helper has a const and a non-const form, so that callers keep the
// kind of pointer they passed in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/ascii.h"

namespace orvell {

// ---- delimiter sets ------------------------------------------------------
// Each set is a NUL-terminated list of characters; the NUL that ends a text
// always counts as a delimiter as well. The sets overlap: each is a tail of
// PathDelimiters.
inline constexpr char PathDelimiters[] = "\\,;\n \t";
inline constexpr const char* WordDelimiters = PathDelimiters + 1;    // , ; LF blank TAB
inline constexpr const char* BlankDelimiters = PathDelimiters + 4;   // blank TAB
inline constexpr const char* NoDelimiters = PathDelimiters + 6;      // only the end of the text

// ---- formatting ----------------------------------------------------------
// Buffer sizes the formatters need (digits and, where written, the NUL).
inline constexpr size_t FormatUnsignedSize = 11;
inline constexpr size_t FormatDecimal16Size = 6;

// Decimal digits of value (no sign, no leading zeros, no separators) and a
// NUL at output. Returns the position of the NUL.
char* FormatUnsigned(uint32_t value, char* output);
// The same for a 16-bit value; the returned position (the NUL) is where the
// caller appends.
char* FormatDecimal16(uint16_t value, char* output);
// Two upper-case hex digits, no NUL. Returns output + 2.
char* FormatHex8(uint8_t value, char* output);
// Four upper-case hex digits (high byte first), no NUL. Returns output + 4.
char* FormatHex16(uint16_t value, char* output);

// ---- parsing -------------------------------------------------------------
template <class Char>
struct NumberScan {
    uint32_t value;   // not defined when overflow is set
    Char* end;        // the first character that is not a digit of the base
    bool overflow;
};

template <class Char>
struct NumberScan16 {
    uint16_t value;   // 0 when error is set
    Char* end;        // as for NumberScan
    bool error;       // overflow, above 0xFFFF, or not followed by a WordDelimiter/end
};

// Reads digits 0-9 and letters A-Z/a-z (values 10-35) below base (10 or 16).
// No digit: value 0 and the position does not move.
NumberScan<const char> ParseNumber(const char* text, unsigned base);
NumberScan<char> ParseNumber(char* text, unsigned base);

// ParseNumber, then the value must fit 16 bits and the number must be
// followed by one of WordDelimiters or the end of the text.
NumberScan16<const char> ParseNumber16(const char* text, unsigned base);
NumberScan16<char> ParseNumber16(char* text, unsigned base);

struct Product32 {
    uint32_t value;   // not defined when overflow is set
    bool overflow;    // the exact product is 2^32 or more
};
Product32 Multiply32(uint32_t a, uint32_t b);

// ---- text scanning -------------------------------------------------------
// True when c is NUL or one of the characters of set.
bool IsDelimiter(char c, const char* set);

// The first character at or after text that is not in set (or the NUL).
const char* SkipDelimiters(const char* text, const char* set);
char* SkipDelimiters(char* text, const char* set);

// Skips the word at text (up to a character of set or the NUL), then the
// delimiters after it: the start of the next word, or the end of the text.
const char* SkipWord(const char* text, const char* set);
char* SkipWord(char* text, const char* set);

// Number of characters from text up to, not including, the first character
// of set or the NUL. With NoDelimiters: the length of the rest of the text.
size_t WordLength(const char* text, const char* set);

}  // namespace orvell
