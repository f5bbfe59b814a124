// The key decoder and the line editor on random key bytes: the line never
// holds more bytes than its capacity, the cursor stays inside it, a line
// ended with Enter holds no CR, and an unfinished escape sequence is given
// up when the rest does not come. ConsoleReadLine, the same path that BDOS
// function 10 and the debugger take, leaves a NUL-terminated line inside
// its buffer whatever the buffer held before.
//
// Input: a selector byte; then for the editor: the byte that stands for
// "the rest of the sequence did not come in time", the capacity, the recall
// template (a count and its bytes), the key bytes; for ConsoleReadLine: the
// capacity, the old buffer contents (a count and its bytes), the key bytes.
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_terminal.h"

using namespace orvell;
using orvell::fuzz::FuzzInput;

namespace {

fuzz::FuzzTerminal terminal;

void CheckEditor(const LineEditor& editor, size_t maxBytes) {
    const std::string text = editor.Text();
    FUZZ_CHECK(text.size() <= maxBytes);
    FUZZ_CHECK(editor.Cursor() <= editor.Length());
    FUZZ_CHECK(editor.Length() <= text.size());
}

void EditorCase(FuzzInput& in) {
    const uint8_t late = in.Byte();
    const size_t maxBytes = in.Byte();
    std::string recall = in.Counted(64);
    recall.resize(std::min(recall.find_first_of(std::string("\r\0", 2)), recall.size()));   // as ConsoleReadLine takes it
    const std::string keys = in.Rest();

    KeyDecoder decoder;
    auto editor = std::make_unique<LineEditor>(recall, maxBytes);
    CheckEditor(*editor, maxBytes);
    auto drain = [&] {
        while (decoder.HasKey()) {
            const Key key = decoder.Pop();
            if (key.extended) FUZZ_CHECK(key.character == 0x00 || key.character == 0xE0);
            const LineEditor::Result r = editor->Apply(key);
            (void)editor->TakeOutput();
            CheckEditor(*editor, maxBytes);
            if (r == LineEditor::Result::Done) {
                recall = editor->Text();
                FUZZ_CHECK(recall.find('\r') == std::string::npos);
                editor = std::make_unique<LineEditor>(recall, maxBytes);   // the next line, this one as template
            }
        }
    };
    for (unsigned char b : keys) {
        if (b == late) {
            decoder.EndOfSequence();
            FUZZ_CHECK(!decoder.Partial());
        } else {
            decoder.Feed(b);
        }
        drain();
    }
    decoder.EndOfSequence();
    FUZZ_CHECK(!decoder.Partial());
    drain();
}

void ReadLineCase(FuzzInput& in) {
    const uint16_t capacity = uint16_t(1 + in.Byte());
    const std::string old = in.Counted(255);
    terminal.Clear();
    terminal.Type(in.Rest());
    terminal.trailer = "\r";
    ConsoleState& c = TheConsole();
    c.keys.Clear();
    c.keyLookahead = 0;

    auto buffer = std::make_unique<char[]>(capacity);
    std::memset(buffer.get(), 'x', capacity);
    std::memcpy(buffer.get(), old.data(), std::min<size_t>(old.size(), capacity));
    // Every line typed, up to the end of the keys (Enter ends the last one).
    for (int lines = 0; lines < 64; ++lines) {
        uint16_t n = 0;
        try {
            n = ConsoleReadLine(buffer.get(), capacity);
        } catch (const fuzz::ScriptEnded&) {
            break;
        }
        FUZZ_CHECK(n < capacity);
        FUZZ_CHECK(buffer[n] == '\0');
        FUZZ_CHECK(std::memchr(buffer.get(), '\r', n) == nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    host::SetTerminal(&terminal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    if (in.Byte() % 2 == 0) {
        EditorCase(in);
    } else {
        ReadLineCase(in);
    }
    return 0;
}
