// Number formatting and parsing, delimiter sets and text scanning.
#include "text/convert.h"

namespace orvell {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// The value of a digit character in bases up to 36, or 36 for a non-digit.
unsigned DigitValue(char c) {
    unsigned char u = static_cast<unsigned char>(UpperCase(c));
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'Z') return u - 'A' + 10;
    return 36;
}

template <class Char>
NumberScan<Char> ScanNumber(Char* text, unsigned base) {
    uint32_t value = 0;
    Char* position = text;
    for (;;) {
        unsigned digit = DigitValue(*position);
        if (digit >= base) return {value, position, false};
        Product32 product = Multiply32(value, base);
        if (product.overflow) return {0, position, true};
        uint32_t sum = product.value + digit;
        if (sum < product.value) return {0, position, true};
        value = sum;
        ++position;
    }
}

template <class Char>
NumberScan16<Char> ScanNumber16(Char* text, unsigned base) {
    NumberScan<Char> scan = ScanNumber(text, base);
    bool error = scan.overflow || scan.value > 0xFFFF || !IsDelimiter(*scan.end, WordDelimiters);
    return {error ? uint16_t{0} : static_cast<uint16_t>(scan.value), scan.end, error};
}

template <class Char>
Char* SkipSet(Char* text, const char* set) {
    while (*text != '\0' && IsDelimiter(*text, set)) ++text;
    return text;
}

template <class Char>
Char* SkipOneWord(Char* text, const char* set) {
    while (!IsDelimiter(*text, set)) ++text;
    return SkipSet(text, set);
}

}  // namespace

char* FormatUnsigned(uint32_t value, char* output) {
    // Remainders come out least significant first; reverse them afterwards.
    char* end = output;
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

Product32 Multiply32(uint32_t a, uint32_t b) {
    uint64_t product = static_cast<uint64_t>(a) * b;
    if (product > 0xFFFFFFFFu) return {0, true};
    return {static_cast<uint32_t>(product), false};
}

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


}  // namespace orvell
