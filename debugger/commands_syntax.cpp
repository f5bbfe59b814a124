// The argument syntax of the debugger's commands.
#include "debugger/commands.h"

#include <string>
#include <string_view>

#include "debugger/symbols.h"
#include "text/convert.h"

namespace orvell {

// Turns command text into numbers, ranges and byte strings. Terms, either hex digits or symbols,
// are joined into expressions; ReadNumber puts an expression behind every base 16 number, and the
// range and string readers build on ReadNumber. The end pointer handed back tells the caller where
// to read on.
bool ReadSymbolValue(const char* name, const char* enders, uint16_t& value, const char*& end) {
    const size_t length = WordLength(name, enders);
    end = name + length;
    return TheSymbols().Find(std::string_view(name, length), value);
}

namespace {

// One term of an expression at text: hexadecimal digits, or .NAME up to a
// character of enders, '+' or '-'. No digits read as 0 (empty tells).
bool ReadTerm(const char* text, const char* enders, uint16_t& value, const char*& end, bool& empty) {
    empty = false;
    if (*text == '.') {
        // Plus and minus must end a name here, or .NAME+10 would be looked up as one long symbol.
        const std::string nameEnders = std::string(enders) + "+-";
        return ReadSymbolValue(text + 1, nameEnders.c_str(), value, end);
    }
    const NumberScan<const char> number = ParseNumber(text, 16);
    end = number.end;
    empty = number.end == text;
    if (number.overflow || number.value > 0xFFFF) return false;
    value = uint16_t(number.value);
    return true;
}

}  // namespace

bool ReadExpression(const char* text, const char* enders, uint16_t& value, const char*& end) {
    bool empty = false;
    if (!ReadTerm(text, enders, value, end, empty)) return false;
    // An empty first term counts as 0, so callers that need a number must test for empty text
    // themselves. A leading sign is refused.
    if (empty) return *end != '+' && *end != '-';
    while (*end == '+' || *end == '-') {
        const bool add = *end == '+';
        uint16_t term = 0;
        if (!ReadTerm(end + 1, enders, term, end, empty) || empty) return false;
        // Worked out from left to right and cut to 16 bits: FFFF+2 gives 0001.
        value = uint16_t(add ? value + term : value - term);
    }
    return true;
}

bool ReadNumber(const char* text, unsigned base, uint16_t& value, const char*& end) {
    if (base == 16) {
        if (!ReadExpression(text, WordDelimiters, value, end)) return false;
        // A hex number must end at a separator or the end of the text, so 12G fails as a whole.
        // The other bases leave that check to the caller.
        return *end == '\0' || IsDelimiter(*end, WordDelimiters);
    }
    NumberScan16<const char> number = ParseNumber16(text, base);
    end = number.end;
    value = number.value;
    return !number.error;
}

DebuggerResult ReadRange(const char* text, uint16_t currentAddress, uint16_t defaultLength,
                         RangeArgument& range) {
    range = RangeArgument{};
    const char* p = text;
    if (*p == '\0') {
        range.start = currentAddress;
        range.startDefaulted = true;
    } else {
        if (!ReadNumber(p, 16, range.start, p)) return DebuggerResult::BadNumber;
        p = SkipDelimiters(p, WordDelimiters);
    }
    if (*p == 'L' || *p == 'l') {
        p = SkipDelimiters(p + 1, BlankDelimiters);
        // Without this test, a bare L would read as length 0.
        if (*p == '\0') return DebuggerResult::SyntaxError;
        if (!ReadNumber(p, 16, range.length, p)) return DebuggerResult::BadNumber;
        p = SkipDelimiters(p, WordDelimiters);
    } else if (*p != '\0') {
        uint16_t end = 0;
        if (!ReadNumber(p, 16, end, p)) return DebuggerResult::BadNumber;
        // The end address is included: 0100 to 010F is 0010 bytes. An end below the start wraps,
        // so FFF0 to 000F is 0020 bytes.
        range.length = uint16_t(end - range.start + 1);
        p = SkipDelimiters(p, WordDelimiters);
    } else {
        range.length = defaultLength;
        range.lengthDefaulted = true;
    }
    range.rest = p;
    return DebuggerResult::Done;
}

// Returns false for a bad item, an open quote or too many bytes; result then holds the bytes read
// so far and is not to be used.
bool ReadByteString(const char* text, ByteString& result) {
    result.count = 0;
    const char* p = text;
    auto add = [&result](uint8_t byte) {
        if (result.count >= ByteStringCapacity) return false;
        result.bytes[result.count++] = byte;
        return true;
    };
    for (;;) {
        p = SkipDelimiters(p, WordDelimiters);
        if (*p == '\0') return true;
        if (*p == '\'' || *p == '"') {
            const char quote = *p++;
            while (*p != quote) {
                if (*p == '\0') return false;   // no closing quote
                if (!add(uint8_t(*p++))) return false;
            }
            ++p;   // the next item may follow at once
            continue;
        }
        uint16_t value = 0;
        if (!ReadNumber(p, 16, value, p)) return false;
        if (!add(uint8_t(value))) return false;
        // The value, not the count of digits, decides the size: 1234 is stored as 34 12, low byte
        // first, but 0012 as the single byte 12.
        if (value > 0xFF && !add(uint8_t(value >> 8))) return false;
    }
}

}  // namespace orvell
