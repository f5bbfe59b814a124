// The call log's names, decoding and folding (bdos/call_log.h). Formatted by
// hand into fixed buffers: a traced program makes a call every few hundred
// instructions, and the log may cost it little.
#include "bdos/call_log.h"

#include <cstring>
#include <iterator>

#include "bdos/bdos.h"
#include "bdos/fcb.h"
#include "text/convert.h"

namespace orvell {

namespace {

// By trap number; 0 and 1 are the BDOS call and the extension call.
constexpr const char* BiosNames[] = {
    nullptr, nullptr, "BOOT", "WBOOT", "CONST", "CONIN", "CONOUT", "LIST", "PUNCH", "READER",
};

// Appends to a fixed buffer; what does not fit is cut off.
class Text {
public:
    // One byte of the capacity is held back, so p_ never passes end_ and Finish has room for the
    // NUL even when the text was cut. The capacity must be at least 1, or end_ would lie before
    // the buffer.
    Text(char* out, size_t capacity) : begin_(out), p_(out), end_(out + capacity - 1) {}
    void Put(char c) {
        if (p_ < end_) *p_++ = c;
    }
    void Put(const char* s) { Raw(s, std::strlen(s)); }
    // n bytes of s, as many as fit.
    void Raw(const char* s, size_t n) {
        // Clamping the length here cuts a long piece in the middle and keeps what fits. At end_ it
        // copies zero bytes, so later calls change nothing.
        if (n > size_t(end_ - p_)) n = size_t(end_ - p_);
        std::memcpy(p_, s, n);
        p_ += n;
    }
    void Hex2(uint8_t v) {
        // Room for the two digits and no NUL: the length comes from the returned pointer, so
        // nothing here may treat digits as a C string.
        char digits[2];
        Raw(digits, size_t(FormatHex8(v, digits) - digits));
    }
    void Hex4(uint16_t v) {
        char digits[4];
        Raw(digits, size_t(FormatHex16(v, digits) - digits));
    }
    // v in decimal, right-aligned in width columns (at least).
    void Decimal(uint64_t v, size_t width = 0) {
        // The number is built backwards from the end of the array. A 64-bit value has at most 20
        // digits, so 24 bytes hold it, and a width above 24 pads to 24.
        char digits[24];
        char* d = digits + sizeof digits;
        // 64-bit division is used just until the rest fits 32 bits. 4294967296 gives its last
        // digit 6 here, and the loop below makes 429496729 from the rest.
        while (v > 0xFFFFFFFFu) {
            *--d = char('0' + v % 10);
            v /= 10;
        }
        uint32_t small = uint32_t(v);
        // The test comes after the first digit so that zero prints as "0" and not as an empty
        // text.
        do {
            *--d = char('0' + small % 10);
            small /= 10;
        } while (small != 0);
        while (size_t(digits + sizeof digits - d) < width && d > digits) *--d = ' ';
        Raw(d, size_t(digits + sizeof digits - d));
    }
    // Pads with blanks up to column (counted from the buffer's start).
    void PadTo(size_t column) {
        while (size_t(p_ - begin_) < column && p_ < end_) *p_++ = ' ';
    }
    // One character of a quoted text: printable ASCII as it is, the usual
    // control characters as \r \n \t, anything else as \xNN.
    void Escaped(uint8_t c, char quote) {
        if (c == '\r') return Put("\\r");
        if (c == '\n') return Put("\\n");
        if (c == '\t') return Put("\\t");
        // Just the quote that encloses the text is escaped: a double quote stays plain in
        // Character, a single quote stays plain in Quoted.
        if (c == '\\' || c == uint8_t(quote)) {
            Put('\\');
            Put(char(c));
            return;
        }
        if (c >= 0x20 && c < 0x7F) return Put(char(c));
        // A byte such as 0x07 comes out as \x07, with two digits in all cases, so that a digit
        // following in the text is not taken for part of the code.
        Put("\\x");
        Hex2(c);
    }
    void Quoted(const uint8_t* bytes, size_t count, bool more) {
        Put('"');
        for (size_t i = 0; i < count; ++i) Escaped(bytes[i], '"');
        Put('"');
        // The dots stand outside the quotes, which keeps them apart from dots that the program
        // itself printed.
        if (more) Put("...");
    }
    void Character(uint8_t c) {
        Put('\'');
        Escaped(c, '\'');
        Put('\'');
    }
    // Drops the blanks at the end (a call without arguments).
    void TrimBlanks() {
        while (p_ > begin_ && p_[-1] == ' ') --p_;
    }
    size_t Finish() {
        *p_ = '\0';
        // The NUL is not part of the returned length.
        return size_t(p_ - begin_);
    }

private:
    char* begin_;
    char* p_;
    char* end_;
};

// The mask makes an address past the top wrap to 0, as 16-bit addressing does: 0xFFFF + 1 reads
// byte 0. Callers can add offsets in 32 bits without checking the range themselves.
uint8_t At(const uint8_t* memory, uint32_t address) { return memory[address & 0xFFFF]; }
uint16_t WordAt(const uint8_t* memory, uint32_t address) {
    // Low byte first, as the 8080 stores words. A word at 0xFFFF takes its high byte from address
    // 0.
    return uint16_t(At(memory, address) | At(memory, address + 1) << 8);
}

// The drive and name of the 8.3 name at name (11 bytes, attribute bits
// masked): "B:SIEVE.C"; drive code 0 (the current drive) shows no drive.
void FileName(Text& t, uint8_t drive, const uint8_t* name) {
    // Tested before the numeric cases, since '?' is 63 and would otherwise show as a hex drive
    // code.
    if (drive == '?') {
        t.Put("?:");
    } else if (drive >= 1 && drive <= 16) {
        t.Put(char('A' + drive - 1));
        t.Put(':');
    } else if (drive != 0) {
        // A code above 16 names no drive letter, so its value is shown: 17 gives "11:".
        t.Hex2(drive);
        t.Put(':');
    }
    auto put = [&t](uint8_t c) {
        c &= 0x7F;
        // A blank counts as unprintable here. Trailing blanks are trimmed below, so a blank that
        // gets this far is inside the name and shows as '~': "A B" becomes "A~B".
        t.Put(c > 0x20 && c < 0x7F ? char(c) : '~');
    };
    // Name and type are trimmed separately, because both are padded with blanks in their own 8 and
    // 3 bytes.
    int nameEnd = 8, typeEnd = 11;
    while (nameEnd > 0 && (name[nameEnd - 1] & 0x7F) == ' ') --nameEnd;
    while (typeEnd > 8 && (name[typeEnd - 1] & 0x7F) == ' ') --typeEnd;
    for (int i = 0; i < nameEnd; ++i) put(name[i]);
    if (typeEnd > 8) t.Put('.');
    for (int i = 8; i < typeEnd; ++i) put(name[i]);
    // The attribute bits: t1' read-only, t2' system, t3' archive; f1'-f4'.
    static constexpr struct {
        int index;
        const char* text;
    } Attributes[] = {{8, "RO"}, {9, "SYS"}, {10, "ARC"}, {0, "F1"}, {1, "F2"}, {2, "F3"}, {3, "F4"}};
    bool any = false;
    for (const auto& a : Attributes) {
        if (!(name[a.index] & 0x80)) continue;
        // The first attribute found opens the bracket and later ones add a comma, as in
        // "[RO,SYS]". The order shown is that of the table, and a name without these bits gets no
        // brackets.
        t.Put(any ? ',' : '[');
        t.Put(a.text);
        any = true;
    }
    if (any) t.Put(']');
}

uint32_t RandomRecordOf(const uint8_t* f) {
    // A 24-bit number, low byte first: the bytes 34 12 00 give 001234.
    return uint32_t(f[fcb::RandomRecord]) | uint32_t(f[fcb::RandomRecord + 1]) << 8 |
           uint32_t(f[fcb::RandomRecord + 2]) << 16;
}

void Hex6(Text& t, uint32_t v) {
    t.Hex2(uint8_t(v >> 16));
    t.Hex4(uint16_t(v));
}

// "005C B:SIEVE.C EX=00 CR=00 R=000000"; rename adds " > NEW.TXT".
void FcbArguments(Text& t, uint8_t function, uint16_t address, const uint8_t* f) {
    t.Hex4(address);
    t.Put(' ');
    FileName(t, f[fcb::Drive], f + fcb::Name);
    if (function == 23) {
        t.Put(" > ");
        // The new name lies in the second half of the same FCB. Drive 0 is passed so that no drive
        // is shown for it, and the record fields are left out because a rename does not use them.
        FileName(t, 0, f + fcb::RenameBlock + fcb::Name);
        return;
    }
    t.Put(" EX=");
    t.Hex2(f[fcb::Extent]);
    t.Put(" CR=");
    t.Hex2(f[fcb::CurrentRecord]);
    t.Put(" R=");
    Hex6(t, RandomRecordOf(f));
}

// The call's name padded to the arguments' column ("F15 OPEN       "),
// made once for every BDOS function and trap number.
constexpr size_t NameField = 15;
// The fields are not NUL-terminated and must be copied by length, as CallName does. They are
// filled while gNames is initialized, so the function table behind BdosFunctionName has to be
// readable by then.
struct NameFields {
    char bdos[256][NameField];
    char bios[trap::Count][NameField];
    NameFields() {
        for (int n = 0; n < 256; ++n) {
            char line[32];
            Text t(line, sizeof line);
            t.Put('F');
            t.Decimal(unsigned(n));
            t.Put(' ');
            t.Put(BdosFunctionName(uint8_t(n)));
            // Besides lining up the columns, the padding guarantees that the first NameField bytes
            // of line are set before they are copied.
            t.PadTo(NameField);
            std::memcpy(bdos[n], line, NameField);
        }
        for (int n = 0; n < trap::Count; ++n) {
            char line[32];
            Text t(line, sizeof line);
            t.Put("BIOS ");
            const char* name = BiosEntryName(uint8_t(n));
            // Traps 0 and 1 have no BIOS name and get "?".
            t.Put(name != nullptr ? name : "?");
            t.PadTo(NameField);
            std::memcpy(bios[n], line, NameField);
        }
    }
};
const NameFields gNames;
const NameFields& Names() { return gNames; }

// The name field; a longer name ("F255 UNDEFINED") keeps one blank after it.
void CallName(Text& t, CallKind kind, uint8_t number) {
    // A trap number past the table borrows field 0, which reads "BIOS ?". A BDOS number needs no
    // check, since eight bits cannot pass 255.
    const char* field = kind == CallKind::Bdos ? Names().bdos[number] : Names().bios[number < trap::Count ? number : 0];
    t.Raw(field, NameField);
}

// The text of function 9 at address: up to 40 characters before the "$".
void PrintArgument(Text& t, const uint8_t* memory, uint16_t address) {
    // One byte more than is shown: a 41st character tells that the text goes on. Exactly 40
    // characters before the "$" therefore print without dots.
    uint8_t text[41];
    size_t n = 0;
    // The scan stops at the top of memory and does not wrap, so a text without a "$" still ends.
    for (uint32_t a = address; a < MemorySize && n < 41 && memory[a] != '$'; ++a) text[n++] = memory[a];
    t.Hex4(address);
    t.Put(' ');
    t.Quoted(text, n < 41 ? n : 40, n == 41);
}

// Appends the arguments from the registers at entry. fcbBytes is read for FCB functions alone and
// may be null for the others; memory is needed for functions 9 and 10.
void Arguments(Text& t, CallKind kind, uint8_t number, const CpuRegisters& r, const uint8_t* memory,
               const uint8_t* fcbBytes, uint16_t dma) {
    if (kind == CallKind::Bios) {
        if (number == trap::ConsoleOutput || number == trap::ListOutput || number == trap::PunchOutput)
            t.Character(r.C);
        return;
    }
    if (IsFcbFunction(number)) {
        FcbArguments(t, number, r.DE(), fcbBytes);
        // These reads and writes move a record through the DMA buffer, so its address belongs to
        // their arguments.
        if (number == 20 || number == 21 || number == 33 || number == 34) {
            t.Put(" DMA=");
            t.Hex4(dma);
        }
        return;
    }
    switch (number) {
    case 2:
    case 4:
    case 5:
        t.Character(r.E);
        return;
    case 6:
        // For function 6, 0xFF in E asks for input; other values are taken as the character to
        // write.
        if (r.E == 0xFF)
            t.Put("input");
        else
            t.Character(r.E);
        return;
    case 8:
    case 32:
        t.Put("E=");
        t.Hex2(r.E);
        return;
    case 9:
        PrintArgument(t, memory, r.DE());
        return;
    case 10:
        t.Hex4(r.DE());
        t.Put(" max=");
        // The first byte of the line buffer holds the most characters it can take.
        t.Hex2(At(memory, r.DE()));
        return;
    case 14:
        t.Put("E=");
        t.Hex2(r.E);
        // Drives count from 0 here, while an FCB counts them from 1: E=01 is shown with "B:".
        if (r.E < 16) {
            t.Put(' ');
            t.Put(char('A' + r.E));
            t.Put(':');
        }
        return;
    case 26:
        t.Hex4(r.DE());
        return;
    // Listed so that they do not reach the default, which would print a DE that means nothing to
    // them.
    case 0: case 1: case 3: case 7: case 11: case 12: case 13: case 18:
    case 24: case 25: case 27: case 28: case 29: case 31:
        return;
    default:   // 37 and the numbers without a function
        t.Put("DE=");
        t.Hex4(r.DE());
        return;
    }
}

// The line's start: number, caller, call, padded to the arguments' column.
void LineStart(Text& t, uint64_t number, uint16_t caller, CallKind kind, uint8_t call) {
    // Numbers from 1000000 on take more than six columns and push the rest of the line to the
    // right.
    t.Decimal(number, 6);
    t.Put(' ');
    t.Hex4(caller);
    t.Put(' ');
    CallName(t, kind, call);
}

// The result part of a call that came back, after " -> ".
void Result(Text& t, const CallRecord& c) {
    const CpuRegisters& r = c.exit;
    if (c.kind == CallKind::Bdos && c.number == 10) {
        // The buffer address comes from the registers at entry, since the call may have changed
        // DE.
        const uint16_t buffer = c.entry.DE();
        uint8_t line[256];
        // The count follows the size byte and the text follows the count. A count is at most 255,
        // so line holds it, and At wraps a buffer that crosses the top of memory.
        const uint8_t count = At(c.memory, buffer + 1u);
        for (unsigned i = 0; i < count; ++i) line[i] = At(c.memory, buffer + 2u + i);
        t.Quoted(line, count, false);
        return;
    }
    t.Put("A=");
    t.Hex2(r.A);
    t.Put(" HL=");
    t.Hex4(r.HL());
    if (c.kind != CallKind::Bdos) return;
    // A search that finds a file returns in A which of the four 32-byte directory entries in the
    // DMA buffer matches; other values name no entry. With DMA 0080 and A=2 the entry is at 00C0
    // and its name at 00C1.
    if ((c.number == 17 || c.number == 18) && r.A <= 3) {
        const uint16_t entry = uint16_t(c.dmaAddress + 32u * r.A);
        uint8_t name[11];
        for (int i = 0; i < 11; ++i) name[i] = At(c.memory, entry + 1u + unsigned(i));
        t.Put(' ');
        // Byte 0 of a directory entry is the user number and not a drive, so it is not passed on.
        FileName(t, 0, name);
        return;
    }
    // Without the bytes from before the call there is nothing to compare with, and no changes are
    // shown.
    if (!IsFcbFunction(c.number) || c.fcbBefore == nullptr) return;
    // The FCB fields the call changed.
    const uint16_t f = c.entry.DE();
    static constexpr struct {
        uint16_t offset;
        const char* name;
    } Fields[] = {{fcb::Extent, " EX="}, {fcb::S1, " S1="}, {fcb::S2, " S2="}, {fcb::RecordCount, " RC="},
                  {fcb::CurrentRecord, " CR="}};
    for (const auto& field : Fields) {
        const uint8_t now = At(c.memory, f + field.offset);
        if (now == c.fcbBefore[field.offset]) continue;
        t.Put(field.name);
        t.Hex2(now);
    }
    uint8_t after[3];
    for (int i = 0; i < 3; ++i) after[i] = At(c.memory, f + fcb::RandomRecord + unsigned(i));
    const uint32_t record = uint32_t(after[0]) | uint32_t(after[1]) << 8 | uint32_t(after[2]) << 16;
    // Compared as one number, so a change in a single byte still shows the whole record number.
    if (record != RandomRecordOf(c.fcbBefore)) {
        t.Put(" R=");
        Hex6(t, record);
    }
}

}  // namespace

const char* BdosFunctionName(uint8_t function) {
    const BdosFunctionEntry* entry = FindBdosFunction(function);
    return entry != nullptr ? entry->name : "UNDEFINED";
}

const char* BiosEntryName(uint8_t trapNumber) {
    // The result is nullptr both past the table and for the two unnamed traps at its start, so
    // callers must test it.
    return trapNumber < std::size(BiosNames) ? BiosNames[trapNumber] : nullptr;
}

bool IsFcbFunction(uint8_t function) {
    const BdosFunctionEntry* entry = FindBdosFunction(function);
    return entry != nullptr && entry->fcb;
}

size_t FormatCallText(char* out, size_t capacity, CallKind kind, uint8_t number, const CpuRegisters& entry,
                      const uint8_t* memory, uint16_t dmaAddress) {
    Text t(out, capacity);
    CallName(t, kind, number);
    uint8_t fcbBytes[FcbBytes];
    // Copied for any call, whether or not DE addresses an FCB; Arguments ignores the bytes for the
    // others. Going through At keeps an FCB near the top of memory within the image.
    for (size_t i = 0; i < FcbBytes; ++i) fcbBytes[i] = At(memory, entry.DE() + uint32_t(i));
    Arguments(t, kind, number, entry, memory, fcbBytes, dmaAddress);
    t.TrimBlanks();
    return t.Finish();
}

void CallLogFormatter::Add(const CallRecord& c) {
    // Folded calls are counted too: after a run of five that began at 10, the next line is number
    // 15.
    const uint64_t number = ++count_;
    // SP at entry points to the return address that the CALL pushed.
    const uint16_t caller = WordAt(c.memory, c.entry.SP);

    // Which run the call belongs to, if any.
    RunKind kind = RunKind::None;
    uint8_t selector = 0, status = 0, character = 0;
    // A call that did not come back has no result to fold, so it keeps RunKind::None and gets a
    // line of its own.
    if (c.returned) {
        if (c.kind == CallKind::Bdos) {
            switch (c.number) {
            case 1: kind = RunKind::Input; character = c.exit.A; break;
            case 2: kind = RunKind::Output; character = c.entry.E; break;
            case 6:
                // Reduced to input or output. With E itself as the selector, two different
                // characters written in a row would not share a run.
                selector = c.entry.E == 0xFF ? 0xFF : 0;
                if (selector == 0xFF) {
                    // Function 6 input counts as a status poll because a program may repeat it
                    // while no key waits. Polls giving 00 fold together, and a key changes A and
                    // so starts a new run.
                    kind = RunKind::Status;
                    status = c.exit.A;
                } else {
                    kind = RunKind::Output;
                    character = c.entry.E;
                }
                break;
            case 11: kind = RunKind::Status; status = c.exit.A; break;
            default: break;
            }
        } else {
            switch (c.number) {
            case trap::ConsoleStatus: kind = RunKind::Status; status = c.exit.A; break;
            case trap::ConsoleInput: kind = RunKind::Input; character = c.exit.A; break;
            case trap::ConsoleOutput:
            case trap::ListOutput:
            case trap::PunchOutput: kind = RunKind::Output; character = c.entry.C; break;
            default: break;
            }
        }
    }

    if (kind != RunKind::None) {
        // Status runs also need the same result, because their line shows one value for the whole
        // run. Characters may differ, as they are collected.
        const bool same = run_.kind == kind && run_.callKind == c.kind && run_.number == c.number &&
                          run_.caller == caller && run_.selector == selector &&
                          (kind != RunKind::Status || run_.status == status);
        if (!same) {
            // The old run must be written before run_ is overwritten, or its calls would be
            // missing from the log.
            WriteRun();
            run_ = Run{};
            run_.kind = kind;
            run_.callKind = c.kind;
            run_.number = c.number;
            run_.caller = caller;
            run_.selector = selector;
            run_.status = status;
            run_.first = number;
        }
        // Counts on after the character buffer is full, so "xCOUNT" gives the true length of a
        // long run.
        ++run_.calls;
        if (kind != RunKind::Status && run_.characterCount <= RunCharacters)
            run_.characters[run_.characterCount++] = character;
        // Nothing is written yet; the run appears when a different call comes or Flush is called.
        return;
    }

    // The open run is older than this call and has to come first to keep the lines in order.
    WriteRun();
    char line[LineCapacity];
    Text t(line, sizeof line);
    LineStart(t, number, caller, c.kind, c.number);
    uint8_t fcbBytes[FcbBytes];
    const uint8_t* f = c.fcbBefore;
    // When the caller supplied no earlier bytes, the FCB is read as the call left it. The
    // arguments then show that state, and Result lists no changes since c.fcbBefore is still null.
    if (f == nullptr && c.kind == CallKind::Bdos && IsFcbFunction(c.number)) {
        for (size_t i = 0; i < FcbBytes; ++i) fcbBytes[i] = At(c.memory, c.entry.DE() + uint32_t(i));
        f = fcbBytes;
    }
    Arguments(t, c.kind, c.number, c.entry, c.memory, f, c.dmaAddress);
    // These calls end the program by their nature, so a missing return needs no remark.
    const bool ends = (c.kind == CallKind::Bdos && c.number == 0) ||
                      (c.kind == CallKind::Bios && (c.number == trap::Boot || c.number == trap::WarmBoot));
    if (c.returned) {
        t.Put(" -> ");
        Result(t, c);
    } else if (c.interrupted) {
        t.Put(" -> interrupted, to the debugger");
    } else if (!ends) {
        t.Put(" -> program ended");
    }
    // Must come before the newline, which would hide the blanks left by a name field without
    // arguments.
    t.TrimBlanks();
    t.Put('\n');
    const size_t length = t.Finish();
    // The text is in a local buffer, so the sink must use or copy it before it returns.
    Emit(line, length);
}

void CallLogFormatter::WriteRun() {
    // With no open run this does nothing, so a repeated Flush writes no second line.
    if (run_.kind == RunKind::None) return;
    char line[LineCapacity];
    Text t(line, sizeof line);
    LineStart(t, run_.first, run_.caller, run_.callKind, run_.number);
    if (run_.callKind == CallKind::Bdos && run_.number == 6) t.Put(run_.selector == 0xFF ? "input " : "");
    // A single call shows no count and looks like an ordinary line.
    if (run_.calls > 1) {
        t.Put('x');
        t.Decimal(run_.calls);
        t.Put(' ');
    }
    const size_t shown = run_.characterCount <= RunCharacters ? run_.characterCount : RunCharacters;
    // The count stops at RunCharacters + 1, and that extra character is never shown: it just sets
    // the dots. A run of 45 characters shows 40 and "...".
    const bool more = run_.characterCount > RunCharacters;
    switch (run_.kind) {
    case RunKind::Output:
        t.Quoted(run_.characters, shown, more);
        break;
    case RunKind::Input:
        t.Put("-> ");
        t.Quoted(run_.characters, shown, more);
        break;
    case RunKind::Status:
        t.Put("-> A=");
        t.Hex2(run_.status);
        break;
    case RunKind::None:
        break;
    }
    t.Put('\n');
    const size_t length = t.Finish();
    // The run is closed before the sink is called, so a Flush from inside the sink would find
    // nothing to write.
    run_.kind = RunKind::None;
    Emit(line, length);
}

// Leaves the call count alone; Restart sets it to 0 after this.
void CallLogFormatter::Flush() { WriteRun(); }

}  // namespace orvell
