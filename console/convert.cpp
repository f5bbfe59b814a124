// Number formatting and parsing, delimiter sets and text scanning.
#include "console/convert.h"

#include <iterator>

namespace orvell {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// The value of a digit character in bases up to 36, or 36 for a non-digit.
unsigned DigitValue(char c) {
    unsigned char u = static_cast<unsigned char>(UpperCase(c));
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'Z') return u - 'A' + 10;
    // 36 is not below any base up to 36, so the digit >= base test in ScanNumber ends the number
    // here without a separate check.
    return 36;
}

// Reads digits up to the first character that is none in this base, the NUL included. Text without
// a digit gives value 0 and no overflow, so only end == text tells it from a real 0.
template <class Char>
NumberScan<Char> ScanNumber(Char* text, unsigned base) {
    uint32_t value = 0;
    Char* position = text;
    for (;;) {
        unsigned digit = DigitValue(*position);
        if (digit >= base) return {value, position, false};
        Product32 product = Multiply32(value, base);
        // On overflow end points at the digit that did not fit, not past the whole number.
        if (product.overflow) return {0, position, true};
        uint32_t sum = product.value + digit;
        // Unsigned addition wraps, so a sum below product.value means overflow: in base 10 the
        // last step of 4294967295 is 4294967290 + 5 and fits, while 4294967296 adds 6 and wraps to
        // 0.
        if (sum < product.value) return {0, position, true};
        value = sum;
        ++position;
    }
}

template <class Char>
NumberScan16<Char> ScanNumber16(Char* text, unsigned base) {
    NumberScan<Char> scan = ScanNumber(text, base);
    // The number must fill the whole word: in base 10 "12X" is an error, and so is "65536". Empty
    // text passes as 0, because its NUL counts as a delimiter.
    bool error = scan.overflow || scan.value > 0xFFFF || !IsDelimiter(*scan.end, WordDelimiters);
    return {error ? uint16_t{0} : static_cast<uint16_t>(scan.value), scan.end, error};
}

// The NUL test is needed because IsDelimiter accepts NUL in every set; without it the loop would
// run past the end of the text.
template <class Char>
Char* SkipSet(Char* text, const char* set) {
    while (*text != '\0' && IsDelimiter(*text, set)) ++text;
    return text;
}

// Needs no NUL test of its own, since NUL ends the word. Text that starts with a delimiter has an
// empty word, so only the delimiters are skipped.
template <class Char>
Char* SkipOneWord(Char* text, const char* set) {
    while (!IsDelimiter(*text, set)) ++text;
    return SkipSet(text, set);
}

}  // namespace

// The output needs room for 11 bytes: ten digits for the largest value and the NUL. The result
// points at that NUL, so a caller can append there.
char* FormatUnsigned(uint32_t value, char* output) {
    // Remainders come out least significant first; reverse them afterwards.
    char* end = output;
    // The test comes after the first digit so that 0 is written as "0" and not as an empty string.
    do {
        *end++ = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    *end = '\0';
    for (char *low = output, *high = end - 1; low < high; ++low, --high) {
        char swap = *low;
        *low = *high;
        *high = swap;
    }
    return end;
}

char* FormatDecimal16(uint16_t value, char* output) {
    return FormatUnsigned(value, output);
}

// Writes exactly two digits and, unlike FormatUnsigned, no NUL; a caller that needs a string ends
// it at the returned position.
char* FormatHex8(uint8_t value, char* output) {
    output[0] = HexDigits[value >> 4];
    output[1] = HexDigits[value & 0x0F];
    return output + 2;
}

char* FormatHex16(uint16_t value, char* output) {
    output = FormatHex8(static_cast<uint8_t>(value >> 8), output);
    return FormatHex8(static_cast<uint8_t>(value & 0xFF), output);
}

NumberScan<const char> ParseNumber(const char* text, unsigned base) { return ScanNumber(text, base); }
NumberScan<char> ParseNumber(char* text, unsigned base) { return ScanNumber(text, base); }

NumberScan16<const char> ParseNumber16(const char* text, unsigned base) { return ScanNumber16(text, base); }
NumberScan16<char> ParseNumber16(char* text, unsigned base) { return ScanNumber16(text, base); }

// The 64-bit product of two 32-bit values cannot overflow itself, so comparing it with the 32-bit
// maximum is exact.
Product32 Multiply32(uint32_t a, uint32_t b) {
    uint64_t product = static_cast<uint64_t>(a) * b;
    if (product > 0xFFFFFFFFu) return {0, true};
    return {static_cast<uint32_t>(product), false};
}

// NUL is a delimiter in every set, even an empty one; the word loops here rely on that to stop at
// the end of the text.
bool IsDelimiter(char c, const char* set) {
    if (c == '\0') return true;
    for (; *set != '\0'; ++set)
        if (*set == c) return true;
    return false;
}

const char* SkipDelimiters(const char* text, const char* set) { return SkipSet(text, set); }
char* SkipDelimiters(char* text, const char* set) { return SkipSet(text, set); }

const char* SkipWord(const char* text, const char* set) { return SkipOneWord(text, set); }
char* SkipWord(char* text, const char* set) { return SkipOneWord(text, set); }

size_t WordLength(const char* text, const char* set) {
    size_t length = 0;
    while (!IsDelimiter(text[length], set)) ++length;
    return length;
}

// Changes ASCII letters only and ignores the locale, so bytes of UTF-8 characters pass through
// unchanged.
char UpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

namespace {

// Both ends belong to the range.
struct CodeRange {
    uint32_t first, last;
};

// Combining marks and zero-width characters: no column of their own.
constexpr CodeRange ZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};
// Wide characters: two columns.
constexpr CodeRange Wide[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x2E80, 0x303E},
    {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xA960, 0xA97F},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

bool InRanges(uint32_t code, const CodeRange* ranges, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (code >= ranges[i].first && code <= ranges[i].last) return true;
    return false;
}

// The character at text (length bytes left): its code and its byte count,
// or false for a byte that starts no valid character (bytes then says how
// long the character its lead byte announces would be, 1 for no lead byte).
bool DecodeUtf8(const unsigned char* text, size_t length, uint32_t& code, size_t& bytes) {
    // Reads the lead byte before any length check, so length must be at least 1.
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        code = lead;
        bytes = 1;
        return true;
    }
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the last branch as no
    // lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        bytes = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        bytes = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        bytes = 4;
        code = lead & 0x07;
    } else {
        bytes = 1;
        return false;
    }
    // bytes keeps the announced length on failure; DisplayWidth uses it to limit how many
    // continuation bytes it skips.
    if (bytes > length) return false;
    for (size_t i = 1; i < bytes; ++i) {
        if ((text[i] & 0xC0) != 0x80) return false;
        code = code << 6 | (text[i] & 0x3F);
    }
    // Overlong forms, surrogates and codes beyond Unicode are no characters.
    static constexpr uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Smallest is indexed by the byte count. E0 80 80 decodes to 0, below 0x800, and is refused as
    // overlong; ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    return code >= Smallest[bytes] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

}  // namespace

// Goes by length alone, so a NUL does not end the text; it counts one column, as other control
// characters do. The letter e, U+0301 and U+4E2D together give 1 + 0 + 2 = 3.
size_t DisplayWidth(const char* text, size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t width = 0;
    for (size_t at = 0; at < length;) {
        uint32_t code = 0;
        size_t bytes = 0;
        if (!DecodeUtf8(p + at, length - at, code, bytes)) {
            // One replacement for a lead byte and the continuation bytes of
            // its cut-short character.
            size_t end = at + 1;
            while (end < length && end < at + bytes && (p[end] & 0xC0) == 0x80) ++end;
            // E2 82 followed by A gives two columns in all, one for the cut-short pair and one for
            // the letter. Since end starts at at + 1, the loop moves on even after a stray byte.
            ++width;
            at = end;
            continue;
        }
        at += bytes;
        if (InRanges(code, ZeroWidth, std::size(ZeroWidth))) continue;
        width += InRanges(code, Wide, std::size(Wide)) ? 2 : 1;
    }
    return width;
}

}  // namespace orvell
