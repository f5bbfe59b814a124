// Register display and the R command's argument form.
#include "debugger/registers.h"

#include "console/console.h"
#include "console/messages.h"
#include "debugger/commands.h"
#include "debugger/symbols.h"
#include "machine/cpu.h"
#include "text/convert.h"

namespace orvell {

namespace {

// The numbers match positions in the argument arrays below, so a field added here needs its
// argument at the same place and a higher count in the call. The closing blank separates SP from
// the IFF field of InterruptTemplate, which continues the same display line.
constexpr char RegisterTemplate[] = "F=%1 A=%2 BC=%3 DE=%4 HL=%5 PC=%6 SP=%7 ";
constexpr char InterruptTemplate[] = "IFF=%1\r\n";
constexpr char Z80Template[] = "IX=%1 IY=%2 AF'=%3 BC'=%4 DE'=%5 HL'=%6 I=%7 R=%8 IM=%9\r\n";

// Flag letters in display order and their bits in F.
struct FlagLetter {
    char letter;
    uint8_t mask;
};
// The table's order is the display order, and SetFlags searches the same table for the letters it
// accepts. The flags buffer in FormatRegisterLine is sized for these five entries.
constexpr FlagLetter FlagLetters[] = {
    {'S', Flag::S}, {'Z', Flag::Z}, {'A', Flag::AC}, {'P', Flag::P}, {'C', Flag::CY},
};

// z80: only in Z80 mode.
struct ByteRegister {
    const char* name;
    // A pointer to member, so one table serves whatever CpuRegisters object SetRegister applies it
    // to.
    uint8_t CpuRegisters::*field;
    bool z80 = false;
};
constexpr ByteRegister ByteRegisters[] = {
    {"A", &CpuRegisters::A}, {"B", &CpuRegisters::B}, {"C", &CpuRegisters::C}, {"D", &CpuRegisters::D},
    {"E", &CpuRegisters::E}, {"H", &CpuRegisters::H}, {"L", &CpuRegisters::L},
    {"I", &CpuRegisters::I, true}, {"R", &CpuRegisters::R, true},
};

// Setters of one signature, so that WordRegisters can treat pairs written through a method and
// plain 16-bit fields alike.
void SetPc(CpuRegisters& r, uint16_t v) { r.PC = v; }
void SetSp(CpuRegisters& r, uint16_t v) { r.SP = v; }
void SetPairBc(CpuRegisters& r, uint16_t v) { r.SetBC(v); }
void SetPairDe(CpuRegisters& r, uint16_t v) { r.SetDE(v); }
void SetPairHl(CpuRegisters& r, uint16_t v) { r.SetHL(v); }

void SetIx(CpuRegisters& r, uint16_t v) { r.IX = v; }
void SetIy(CpuRegisters& r, uint16_t v) { r.IY = v; }
void SetAf2(CpuRegisters& r, uint16_t v) { r.AF2 = v; }
void SetBc2(CpuRegisters& r, uint16_t v) { r.BC2 = v; }
void SetDe2(CpuRegisters& r, uint16_t v) { r.DE2 = v; }
void SetHl2(CpuRegisters& r, uint16_t v) { r.HL2 = v; }

struct WordRegister {
    const char* name;
    void (*set)(CpuRegisters&, uint16_t);
    bool z80 = false;
};
// Names must be in upper case, because MatchName converts only the typed text. F has no entry in
// either table: SetRegister sends it to SetFlags first.
constexpr WordRegister WordRegisters[] = {
    {"BC", SetPairBc}, {"DE", SetPairDe}, {"HL", SetPairHl}, {"PC", SetPc}, {"SP", SetSp},
    {"IX", SetIx, true}, {"IY", SetIy, true}, {"AF'", SetAf2, true}, {"BC'", SetBc2, true},
    {"DE'", SetDe2, true}, {"HL'", SetHl2, true},
};

// The end test keeps a short name from matching the start of a longer one: "BC=12" does not match
// B, because C follows it, and so reaches BC in the word table.
bool EndsName(char c) { return c == '\0' || c == '=' || c == ' ' || c == '\t'; }

// Length of name when text starts with it (any case) and the name ends
// there; else 0.
size_t MatchName(const char* text, const char* name) {
    // Typed text shorter than the name stops at its terminating zero, which differs from the
    // name's character, so nothing is read beyond it.
    size_t n = 0;
    for (; name[n]; ++n)
        if (UpperCase(text[n]) != name[n]) return 0;
    return EndsName(text[n]) ? n : 0;
}

// Accepts any run of blanks, TABs and equal signs, also an empty one.
const char* SkipAssignment(const char* p) {
    while (*p == '=' || *p == ' ' || *p == '\t') ++p;
    return p;
}

const char* SkipBlanks(const char* p) { return SkipDelimiters(p, BlankDelimiters); }

// Reads letter and digit pairs into a copy of F. Flags not named keep their value, and of a flag
// named twice the last setting holds: "F S1 S0" leaves S clear.
DebuggerResult SetFlags(const char* p, CpuRegisters& r) {
    p = SkipAssignment(p + 1);
    if (*p == '\0') return DebuggerResult::SyntaxError;
    uint8_t f = r.F;
    while (*p != '\0') {
        const char letter = UpperCase(*p++);
        const FlagLetter* found = nullptr;
        for (const FlagLetter& fl : FlagLetters)
            if (fl.letter == letter) found = &fl;
        if (!found) return DebuggerResult::SyntaxError;
        p = SkipBlanks(p);
        // Blanks may stand between letter and digit. A letter at the end of the text finds the
        // terminating zero here and is a syntax error, so p + 1 below never steps past the end.
        if (*p == '0')
            f = uint8_t(f & ~found->mask);
        else if (*p == '1')
            f = uint8_t(f | found->mask);
        else
            return DebuggerResult::SyntaxError;
        p = SkipBlanks(p + 1);
    }
    // Reached only when the whole text was valid; an error in a later pair discards the earlier
    // ones.
    r.F = f;
    return DebuggerResult::Done;
}

}  // namespace

std::string FormatRegisterLine() {
    const CpuRegisters& r = TheMachine().cpuRegisters;
    // Five flags of two characters each and the terminating zero.
    char flags[11];
    char* f = flags;
    for (const FlagLetter& fl : FlagLetters) {
        *f++ = fl.letter;
        *f++ = (r.F & fl.mask) ? '1' : '0';
    }
    *f = '\0';
    // Two or four hexadecimal digits each, with room for a terminating zero.
    char a[3] = {}, bc[5] = {}, de[5] = {}, hl[5] = {}, pc[5] = {}, sp[5] = {};
    FormatHex8(r.A, a);
    FormatHex16(r.BC(), bc);
    FormatHex16(r.DE(), de);
    FormatHex16(r.HL(), hl);
    FormatHex16(r.PC, pc);
    FormatHex16(r.SP, sp);
    const char* const registerArguments[] = {flags, a, bc, de, hl, pc, sp};
    char output[MessageBufferSize];
    std::string line;
    // The returned length decides what is appended. The output buffer is then used again for the
    // interrupt field.
    size_t n = InsertMessageArguments(RegisterTemplate, registerArguments, 7, output, sizeof output);
    line.append(output, n);
    // Only bit 0 of IFF is shown; other bits do not affect the digit.
    const char* const interruptArguments[] = {(r.IFF & 0x01) ? "1" : "0"};
    n = InsertMessageArguments(InterruptTemplate, interruptArguments, 1, output, sizeof output);
    line.append(output, n);
    return line;
}

std::string FormatZ80RegisterLine() {
    const CpuRegisters& r = TheMachine().cpuRegisters;
    char ix[5] = {}, iy[5] = {}, af2[5] = {}, bc2[5] = {}, de2[5] = {}, hl2[5] = {}, i[3] = {}, rr[3] = {};
    FormatHex16(r.IX, ix);
    FormatHex16(r.IY, iy);
    FormatHex16(r.AF2, af2);
    FormatHex16(r.BC2, bc2);
    FormatHex16(r.DE2, de2);
    FormatHex16(r.HL2, hl2);
    FormatHex8(r.I, i);
    FormatHex8(r.R, rr);
    // The mask keeps the value in 0 to 3, so it is always a single digit.
    const char im[2] = {char('0' + (r.IM & 3)), '\0'};
    const char* const arguments[] = {ix, iy, af2, bc2, de2, hl2, i, rr, im};
    char output[MessageBufferSize];
    const size_t n = InsertMessageArguments(Z80Template, arguments, 9, output, sizeof output);
    return std::string(output, n);
}

// Both register lines bring their own CR LF, while the listing line gets its line end here.
std::string FormatRegisterDisplay() {
    std::string text = FormatRegisterLine();
    if (TheMachine().cpuMode == CpuMode::Z80) text += FormatZ80RegisterLine();
    std::string listing;
    MachineListingLine(TheMachine().cpuRegisters.PC, listing, nullptr);
    text += listing;
    text += "\r\n";
    return text;
}

void ShowRegisters() {
    const std::string text = FormatRegisterDisplay();
    ConsoleWrite(text.data(), text.size());
}

// Finds the name, reads the value and checks it completely before the single write at the end. For
// "BC=1F" the byte table gives no match, the word table gives nameLength 2, and the value is read
// from "1F".
DebuggerResult SetRegister(const char* argument) {
    CpuRegisters& r = TheMachine().cpuRegisters;
    // The first letter alone selects the flag form, so no register whose name starts with F could
    // be reached through the tables.
    if (UpperCase(argument[0]) == 'F') return SetFlags(argument, r);
    const bool z80 = TheMachine().cpuMode == CpuMode::Z80;

    const ByteRegister* byteRegister = nullptr;
    const WordRegister* wordRegister = nullptr;
    size_t nameLength = 0;
    for (const ByteRegister& b : ByteRegisters) {
        // Outside Z80 mode the marked entries are passed over, so their names end as a syntax
        // error like unknown ones. The assignment inside the condition keeps the matched length
        // for the step past the name.
        if ((!b.z80 || z80) && (nameLength = MatchName(argument, b.name)) != 0) {
            byteRegister = &b;
            break;
        }
    }
    if (!byteRegister) {
        for (const WordRegister& w : WordRegisters) {
            if ((!w.z80 || z80) && (nameLength = MatchName(argument, w.name)) != 0) {
                wordRegister = &w;
                break;
            }
        }
    }
    if (!byteRegister && !wordRegister) return DebuggerResult::SyntaxError;

    const char* p = SkipAssignment(argument + nameLength);
    if (*p == '\0') return DebuggerResult::SyntaxError;
    // A number, .NAME or a sum of them.
    uint16_t value = 0;
    const char* end = nullptr;
    if (!ReadExpression(p, BlankDelimiters, value, end)) return DebuggerResult::BadNumber;
    // The value is read as 16 bits for both kinds, so this limit matters for byte registers: FF
    // fits A, 100 is refused instead of being cut to 00.
    const uint32_t limit = byteRegister ? 0xFF : 0xFFFF;
    if (value > limit) return DebuggerResult::BadNumber;
    // Blanks may follow the value; anything else refuses the whole command.
    if (*SkipBlanks(end) != '\0') return DebuggerResult::BadNumber;

    if (byteRegister)
        r.*(byteRegister->field) = uint8_t(value);
    else
        wordRegister->set(r, value);
    return DebuggerResult::Done;
}

}  // namespace orvell
