#include "console/console.h"

#include <chrono>
#include <cstring>
#include <string>

#include "console/line_editor.h"
#include "host/ascii.h"
#include "host/system.h"
#include "host/terminal.h"
#include "quenta.h"

namespace orvell {

namespace {

// How long the rest of an escape sequence may take after its first bytes.
constexpr int SequenceMs = 50;
// Exit status when the terminal is gone (end of input: nobody can type).
constexpr int TerminalGoneStatus = 1;

// The one way out when the terminal is gone for good: at the end of input,
// and at a write that finds it hung up or closed (a program that only
// writes would otherwise run on for ever with nobody to see it).
[[noreturn]] void TerminalGone() { host::Exit(TerminalGoneStatus); }

constexpr uint8_t CompleteCharacter = 0x40;   // KeyInfo status bit

BreakDuringWaitHook gBreakHook = nullptr;
EndOfInputHook gEndOfInputHook = nullptr;

int64_t Now() {
    const auto& c = TheConsole();
    if (c.clock) return c.clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Fill(KeyInfo& info, const Key& k) {
    info.character = k.character;
    info.scanCode = k.scanCode;
    info.status = CompleteCharacter;
}

// What FillKeys found.
enum class Filled { Key, None, EndOfInput, Break };

// /B: a byte of standard input is a key of its own, never part of an escape
// sequence, and DEL becomes BS as from the Backspace key; LF is Enter (CR),
// and the LF of CR LF belongs to the CR's Enter.
void FeedStreamByte(ConsoleState& c, uint8_t byte) {
    const bool lineFeed = byte == '\n';
    if (lineFeed && c.afterCr) {
        c.afterCr = false;
        return;
    }
    c.afterCr = byte == '\r';
    c.keys.FeedPlain(lineFeed ? uint8_t('\r') : byte);
}

// /B after the end of input: nothing more is read. A wait gets the end at
// once. A peek finds no key while the program works between its polls, as
// at an idle keyboard; once it does nothing but poll (it waits for a key,
// which would never come, as the idle rule sees it), the end of text is there.
Filled PollAfterEnd(bool wait, const ProgramWork* work) {
    ConsoleState& c = TheConsole();
    if (wait) return Filled::EndOfInput;
    if (work != nullptr && c.idle.Timeout(*work, Now) > 0) return Filled::EndOfInput;
    int b = host::TheTerminal().ReadByte(0);
    if (b == host::Terminal::Interrupted && gBreakHook) gBreakHook();
    return Filled::None;
}

// Makes sure a decoded key is queued. wait: blocks until there is one;
// otherwise takes only what the terminal already holds and reports whether
// a key is queued. A break during the wait goes to the hook, which may throw;
// the queue is consistent whenever that happens. breakEndsWait: a break the
// hook leaves to the program ends the wait too (Break). In /B the end of
// input is reported; without /B it ends the process. work: a program's
// status poll, which the idle rule may let wait for input.
Filled FillKeys(bool wait, bool breakEndsWait = false, const ProgramWork* work = nullptr) {
    ConsoleState& c = TheConsole();
    for (;;) {
        if (c.keys.HasKey()) return Filled::Key;
        if (c.inputEnded) return PollAfterEnd(wait, work);
        bool idleTimed = false;
        int timeout;
        if (c.keys.Partial()) {
            timeout = SequenceMs;
        } else if (wait) {
            timeout = -1;
        } else {
            timeout = work != nullptr && c.idleWaits ? c.idle.Timeout(*work, Now) : 0;
            idleTimed = work != nullptr;
        }
        int b = host::TheTerminal().ReadByte(timeout);
        if (idleTimed) c.idle.Polled(b >= 0);
        if (b >= 0) {
            if (c.streams)
                FeedStreamByte(c, uint8_t(b));
            else
                c.keys.Feed(uint8_t(b));
            continue;
        }
        switch (b) {
        case host::Terminal::TimedOut:
            if (c.keys.Partial()) {
                c.keys.EndOfSequence();
                continue;
            }
            if (!wait) return Filled::None;
            continue;
        case host::Terminal::Interrupted: {   // Ctrl-C
            c.keys.DiscardPartial();
            bool programsBreak = gBreakHook && gBreakHook();
            if (!wait) return c.keys.HasKey() ? Filled::Key : Filled::None;
            if (programsBreak && breakEndsWait) return Filled::Break;
            continue;
        }
        default:   // host::Terminal::EndOfInput
            if (!c.streams) TerminalGone();   // the terminal is gone for good
            c.keys.EndOfSequence();
            c.inputEnded = true;
            continue;
        }
    }
}

// The next key, waiting for it: Key (taken into key), EndOfInput (/B) or
// Break (breakEndsWait).
Filled NextKey(Key& key, bool breakEndsWait) {
    ConsoleState& c = TheConsole();
    c.idle.Reset();
    Filled f = FillKeys(true, breakEndsWait);
    if (f == Filled::Key) key = c.keys.Pop();
    return f;
}

// A program's status poll with piped input (ConsoleState::pipedInput): what
// has come is queued as usual, but shown only as AnswerPipedPoll decides.
Filled PollPiped(const ProgramWork& work) {
    ConsoleState& c = TheConsole();
    const bool waiting = c.idle.Step(work);
    Filled f = FillKeys(false);
    bool longWait = false;
    if (f != Filled::Key && waiting) {
        const int timeout = c.idle.WaitMs(Now);
        longWait = timeout > 0;
        if (longWait && c.idleWaits && !c.inputEnded) {
            const int b = host::TheTerminal().ReadByte(timeout);
            c.idle.Polled(b >= 0);
            if (b >= 0)
                FeedStreamByte(c, uint8_t(b));
            else if (b == host::Terminal::Interrupted && gBreakHook)
                gBreakHook();
            else if (b == host::Terminal::EndOfInput)
                c.inputEnded = true;
            if (c.keys.HasKey()) f = Filled::Key;
        }
    }
    std::optional<uint8_t> next;
    if (f == Filled::Key) next = c.keys.Front().character;
    switch (AnswerPipedPoll(waiting, next, c.inputEnded, longWait)) {
    case PipedPoll::Key: return Filled::Key;
    case PipedPoll::EndOfText: return Filled::EndOfInput;
    default: return Filled::None;
    }
}

// A read at the end of input gives the end of text, unless the hook ends
// the work first.
void GiveEndOfText() {
    ConsoleState& c = TheConsole();
    if (gEndOfInputHook) gEndOfInputHook(c.endOfTextGiven);
    c.endOfTextGiven = true;
}

std::optional<uint8_t> ReadChar(bool breakEndsWait) {
    ConsoleState& c = TheConsole();
    if (c.keyLookahead != 0) {
        c.keyLookahead = 0;
        return c.keyInfo.scanCode;
    }
    Key k;
    switch (NextKey(k, breakEndsWait)) {
    case Filled::Break: return std::nullopt;
    case Filled::Key: break;
    default:
        GiveEndOfText();
        k = TypedKey(CtrlZ);
        break;
    }
    Fill(c.keyInfo, k);
    // In /B every byte is one key: no NUL or ExtendedPrefix starts a two-byte key.
    if (!c.streams && (k.character == 0x00 || k.character == ExtendedPrefix)) c.keyLookahead = 1;
    return k.character;
}

// /B: the rest of a line that no longer fits is dropped as it comes (read
// ahead in blocks, no key decoding, no echo), up to its Enter, which stays
// queued. A break goes to the hook as in a wait; the end of input stops it.
void DropRestOfLine() {
    ConsoleState& c = TheConsole();
    while (c.keys.HasKey()) {
        if (c.keys.Front().character == '\r') return;
        c.keys.Pop();
    }
    for (;;) {
        const int b = host::TheTerminal().ReadByte(-1);
        if (b == '\r' || b == '\n') {
            FeedStreamByte(c, uint8_t(b));
            return;
        }
        if (b >= 0) {
            c.afterCr = false;
            continue;
        }
        if (b == host::Terminal::Interrupted) {
            if (gBreakHook) gBreakHook();
            return;
        }
        if (b == host::Terminal::EndOfInput) c.inputEnded = true;
        return;
    }
}

std::optional<uint16_t> ReadLine(char* buffer, uint16_t capacity, LineEnd end, bool breakEndsWait) {
    // The old text up to CR or NUL is the template, unless it fills the
    // buffer; the scan never reads past the capacity.
    size_t count = 0;
    while (count < capacity && buffer[count] != '\r' && buffer[count] != '\0') ++count;
    if (count >= capacity) count = 0;
    if (count != 0) buffer[count] = '\r';

    LineEditor editor(std::string_view(buffer, count), capacity > 0 ? capacity - 1u : 0u);
    bool belled = false;
    for (;;) {
        Key k;
        switch (NextKey(k, breakEndsWait)) {
        case Filled::Break: return std::nullopt;
        case Filled::Key: break;
        default:
            // The end of input ends a line that has text; an empty line is
            // the end of text.
            if (editor.Text().empty()) GiveEndOfText();
            k = TypedKey('\r');
            break;
        }
        LineEditor::Result r = editor.Apply(k);
        std::string out = editor.TakeOutput();
        // /B: a printable byte the full line refused; one BEL for the line,
        // and the rest of it goes unread by the editor.
        const bool refused = TheConsole().streams && out == "\a" && k.character >= 0x20 && k.character != 0x7F;
        if (refused && belled) out.clear();
        if (!out.empty()) ConsoleWrite(out.data(), out.size());
        if (refused) {
            belled = true;
            DropRestOfLine();
        }
        if (r == LineEditor::Result::Done) break;
    }
    if (end == LineEnd::CrLf) ConsoleWrite("\n", 1);
    std::string text = editor.Text();
    if (capacity == 0) return 0;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return uint16_t(text.size());
}

}  // namespace

ConsoleState& TheConsole() {
    static ConsoleState state;
    return state;
}

void SetBreakDuringWaitHook(BreakDuringWaitHook hook) { gBreakHook = hook; }

void SetEndOfInputHook(EndOfInputHook hook) { gEndOfInputHook = hook; }

uint8_t ConsoleReadChar() { return *ReadChar(false); }

std::optional<uint8_t> ConsoleReadCharOrBreak() { return ReadChar(true); }

bool ConsolePeekChar(uint8_t& character, const ProgramWork* work) {
    ConsoleState& c = TheConsole();
    if (c.keyLookahead != 0) {
        character = c.keyInfo.scanCode;
        return true;
    }
    const Filled f = work != nullptr && c.pipedInput ? PollPiped(*work) : FillKeys(false, false, work);
    switch (f) {
    case Filled::Key:
        Fill(c.keyInfo, c.keys.Front());
        break;
    case Filled::EndOfInput:
        Fill(c.keyInfo, TypedKey(CtrlZ));
        break;
    default:
        c.keyInfo.status = 0;
        return false;
    }
    character = c.keyInfo.character;
    return true;
}

uint16_t ConsoleReadLine(char* buffer, uint16_t capacity, LineEnd end) {
    return *ReadLine(buffer, capacity, end, false);
}

std::optional<uint16_t> ConsoleReadLineOrBreak(char* buffer, uint16_t capacity, LineEnd end) {
    return ReadLine(buffer, capacity, end, true);
}

void ConsoleWrite(const void* data, size_t length) {
    if (length != 0) {
        const uint8_t last = static_cast<const uint8_t*>(data)[length - 1];
        TheConsole().atLineStart = last == '\r' || last == '\n';
    }
    host::Terminal& terminal = host::TheTerminal();
    terminal.Write(data, length);
    if (terminal.Gone()) TerminalGone();
}

void ConsoleStartLine() {
    if (!TheConsole().atLineStart) ConsoleWrite("\r\n", 2);
}

void ConsoleWrite(const char* text) { ConsoleWrite(text, std::strlen(text)); }

void ConsoleWriteText(const char* text) {
    if (!TheConsole().streams) {
        ConsoleWrite(text);
        return;
    }
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    ConsoleWrite(out.data(), out.size());
}

void PrintText(const char* text) { host::EndIfOutputFailed(QNTPRTSTR(text)); }

void PrintLine(const char* text) { host::EndIfOutputFailed(QNTPRTLN(text)); }

}  // namespace orvell
