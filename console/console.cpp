#include "console/console.h"

#include <chrono>
#include <cstring>
#include <string>

#include "console/line_editor.h"
#include "host/system.h"
#include "host/terminal.h"

namespace orvell {

namespace {

// How long the rest of an escape sequence may take after its first bytes.
constexpr int SequenceMs = 50;
// Exit status when the terminal is gone (end of input: nobody can type).
constexpr int TerminalGoneStatus = 1;

constexpr uint8_t CompleteCharacter = 0x40;   // KeyInfo status bit

BreakDuringWaitHook breakHook = nullptr;

int64_t Now() {
    auto& c = TheConsole();
    if (c.clock) return c.clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Fill(KeyInfo& info, const Key& k) {
    info.character = k.character;
    info.scanCode = k.scanCode;
    info.status = CompleteCharacter;
}

// Makes sure a decoded key is queued. wait: blocks until there is one;
// otherwise takes only what the terminal already holds and reports whether
// a key is queued. A break during the wait goes to the hook, which may throw;
// the queue is consistent whenever that happens.
bool FillKeys(bool wait) {
    ConsoleState& c = TheConsole();
    for (;;) {
        if (c.keys.HasKey()) return true;
        bool idleTimed = false;
        int timeout;
        if (c.keys.Partial()) {
            timeout = SequenceMs;
        } else if (wait) {
            timeout = -1;
        } else {
            timeout = c.idle.Timeout(Now());
            idleTimed = true;
        }
        int b = host::TheTerminal().ReadByte(timeout);
        if (idleTimed) c.idle.Polled(Now(), b >= 0, timeout);
        if (b >= 0) {
            c.keys.Feed(uint8_t(b));
            continue;
        }
        switch (b) {
        case -1:   // timeout
            if (c.keys.Partial()) {
                c.keys.EndOfSequence();
                continue;
            }
            if (!wait) return false;
            continue;
        case -2:   // Ctrl-C interrupted the wait
            c.keys.DiscardPartial();
            if (breakHook) breakHook();
            if (!wait) return c.keys.HasKey();
            continue;
        default:   // end of input: the terminal is gone for good
            host::Exit(TerminalGoneStatus);
        }
    }
}

Key NextKey() {
    ConsoleState& c = TheConsole();
    c.idle.Reset();
    FillKeys(true);
    return c.keys.Pop();
}

}  // namespace

ConsoleState& TheConsole() {
    static ConsoleState state;
    return state;
}

void SetBreakDuringWaitHook(BreakDuringWaitHook hook) { breakHook = hook; }

uint8_t ConsoleReadChar() {
    ConsoleState& c = TheConsole();
    if (c.keyLookahead != 0) {
        c.keyLookahead = 0;
        return c.keyInfo.scanCode;
    }
    Key k = NextKey();
    Fill(c.keyInfo, k);
    if (k.character == 0x00 || k.character == 0xE0) c.keyLookahead = 1;
    return k.character;
}

bool ConsolePeekChar(uint8_t& character) {
    ConsoleState& c = TheConsole();
    if (c.keyLookahead != 0) {
        character = c.keyInfo.scanCode;
        return true;
    }
    if (FillKeys(false)) {
        Fill(c.keyInfo, c.keys.Front());
        character = c.keyInfo.character;
        return true;
    }
    c.keyInfo.status = 0;
    return false;
}

uint16_t ConsoleReadLine(char* buffer, uint16_t capacity, LineEnd end) {
    // The old text up to CR or NUL is the template, unless it fills the
    // buffer; the scan never reads past the capacity.
    size_t count = 0;
    while (count < capacity && buffer[count] != '\r' && buffer[count] != '\0') ++count;
    if (count >= capacity) count = 0;
    if (count != 0) buffer[count] = '\r';

    LineEditor editor(std::string_view(buffer, count), capacity > 0 ? capacity - 1u : 0u);
    for (;;) {
        LineEditor::Result r = editor.Apply(NextKey());
        std::string out = editor.TakeOutput();
        if (!out.empty()) ConsoleWrite(out.data(), out.size());
        if (r == LineEditor::Result::Done) break;
    }
    if (end == LineEnd::CrLf) ConsoleWrite("\n", 1);
    std::string text = editor.Text();
    if (capacity == 0) return 0;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return uint16_t(text.size());
}

void ConsoleWrite(const void* data, size_t length) {
    if (length != 0) {
        const uint8_t last = static_cast<const uint8_t*>(data)[length - 1];
        TheConsole().atLineStart = last == '\r' || last == '\n';
    }
    host::TheTerminal().Write(data, length);
}

void ConsoleStartLine() {
    if (!TheConsole().atLineStart) ConsoleWrite("\r\n", 2);
}

void ConsoleWrite(const char* text) { ConsoleWrite(text, std::strlen(text)); }

}  // namespace orvell
