// BF: the stops before BDOS functions. «BF n[,m...]» adds stops (function
// numbers in decimal, as the call log names them: F15 OPEN), «BF *» stops
// before every function ORVELL does not carry out, «BF» lists the stops,
// «BF-» clears them (or, with numbers or "*", only those).
#include <cstring>

#include "bdos/call_log.h"
#include "bdos/call_watch.h"
#include "debugger/commands.h"
#include "text/convert.h"

namespace orvell {

namespace {

constexpr char UnservedListText[] = "*  Funktionen ohne Wirkung";

struct FunctionList {
    bool functions[256] = {};
    bool unserved = false;
    bool any = false;
};

// Items "*" and decimal numbers 0 to 255, separators before and between
// them. Done, BadNumber or SyntaxError.
DebuggerResult ReadFunctionList(const char* p, FunctionList& list) {
    for (;;) {
        p = SkipDelimiters(p, WordDelimiters);
        if (*p == '\0') return DebuggerResult::Done;
        if (*p == '*') {
            ++p;
            if (*p != '\0' && !IsDelimiter(*p, WordDelimiters)) return DebuggerResult::SyntaxError;
            list.unserved = list.any = true;
            continue;
        }
        uint16_t value = 0;
        const char* end = nullptr;
        if (!ReadNumber(p, 10, value, end) || value > 255) return DebuggerResult::BadNumber;
        list.functions[value] = list.any = true;
        p = end;
    }
}

void ListFunctionStops() {
    for (int n = 0; n < 256; ++n) {
        if (!FunctionStopSet(uint8_t(n))) continue;
        char line[32];
        line[0] = 'F';
        char* p = FormatUnsigned(unsigned(n), line + 1);
        *p++ = ' ';
        const char* name = BdosFunctionName(uint8_t(n));
        std::memcpy(p, name, std::strlen(name));
        p += std::strlen(name);
        WriteDebuggerLine(line, uint16_t(p - line));
    }
    if (UnservedFunctionStopSet()) WriteDebuggerLine(UnservedListText, uint16_t(sizeof UnservedListText - 1));
}

}  // namespace

DebuggerResult BreakpointFunctionCommand(const char* argument) {
    const bool clear = *argument == '-';
    if (clear) ++argument;
    FunctionList list;
    if (DebuggerResult r = ReadFunctionList(argument, list); r != DebuggerResult::Done) return r;
    if (clear && !list.any) {
        ClearFunctionStops();
        return DebuggerResult::Done;
    }
    if (!list.any) {
        ListFunctionStops();
        return DebuggerResult::Done;
    }
    for (int n = 0; n < 256; ++n)
        if (list.functions[n]) SetFunctionStop(uint8_t(n), !clear);
    if (list.unserved) SetUnservedFunctionStop(!clear);
    return DebuggerResult::Done;
}

}  // namespace orvell
