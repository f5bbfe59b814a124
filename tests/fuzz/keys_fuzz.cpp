// The key decoder and the line editor on random key bytes: the line never
// holds more bytes than its capacity, the cursor stays inside it, the
// screen (a model of one terminal row fed with the editor's output) shows
// the line with the cursor where it is, a line ended with Enter holds no CR, and an unfinished escape sequence is given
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
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_terminal.h"

using namespace orvell;
using orvell::fuzz::FuzzInput;

namespace {

fuzz::FuzzTerminal terminal;

char32_t DecodeUtf8(const std::string& u) {
    const auto b = [&](size_t i) { return char32_t(static_cast<unsigned char>(u[i])); };
    switch (u.size()) {
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default: return b(0);
    }
}

// One row of a terminal: what each column shows, written by the bytes the
// editor sends (a wide character fills two columns, a combining mark joins
// the column before it, BS steps back one column).
struct Screen {
    std::vector<std::string> cells;
    int column = 0;

    void Put(const std::string& unit, int width) {
        if (width == 0) {
            // At the start of the line it joins the prompt's last column.
            if (column > 0) cells[size_t(column - 1)] += unit;
            return;
        }
        if (cells.size() < size_t(column + width)) cells.resize(size_t(column + width));
        cells[size_t(column)] = unit;
        if (width == 2) cells[size_t(column + 1)] = "";
        column += width;
    }
    void Write(const std::string& out) {
        for (size_t i = 0; i < out.size();) {
            const unsigned char b = static_cast<unsigned char>(out[i]);
            if (b == 0x08) {
                FUZZ_CHECK(column > 0);   // never back past the start of the line
                --column;
                ++i;
                continue;
            }
            if (b == 0x07) {
                ++i;
                continue;
            }
            FUZZ_CHECK(b >= 0x20 && b != 0x7F);   // control bytes are shown as ^X
            const size_t n = Utf8UnitLength(out, i);
            const std::string unit = out.substr(i, n);
            Put(unit, n == 1 ? 1 : CodePointWidth(DecodeUtf8(unit)));
            i += n;
        }
    }
};

// How the editor shows the unit that starts at text[i]: ^X for a control
// character, ? for a byte that is no UTF-8 character and for C1 controls.
std::string Shown(const std::string& unit, int& width) {
    width = 1;
    if (unit.size() == 1) {
        const unsigned char b = static_cast<unsigned char>(unit[0]);
        if (b < 0x20 || b == 0x7F) {
            width = 2;
            return {'^', char(b ^ 0x40)};
        }
        return b < 0x80 ? unit : "?";
    }
    const char32_t cp = DecodeUtf8(unit);
    if (cp < 0xA0) return "?";
    width = CodePointWidth(cp);
    return unit;
}

void CheckEditor(const LineEditor& editor, size_t maxBytes) {
    const std::string text = editor.Text();
    FUZZ_CHECK(text.size() <= maxBytes);
    FUZZ_CHECK(editor.Cursor() <= editor.Length());
    FUZZ_CHECK(editor.Length() <= text.size());
}

// The screen shows the line and its cursor. (Only when the text splits
// into the editor's characters again: bytes typed one at a time that
// happen to form a UTF-8 character stay separate characters.)
void CheckScreen(const LineEditor& editor, const Screen& screen) {
    const std::string text = editor.Text();
    Screen expected;
    size_t units = 0;
    int cursorColumn = 0;
    for (size_t i = 0; i < text.size(); ++units) {
        if (units == editor.Cursor()) cursorColumn = expected.column;
        const size_t n = Utf8UnitLength(text, i);
        int width = 1;
        const std::string shown = Shown(text.substr(i, n), width);
        if (width == 2 && shown.size() == 2) {   // ^X: two characters of one column each
            expected.Put(shown.substr(0, 1), 1);
            expected.Put(shown.substr(1), 1);
        } else {
            expected.Put(shown, width);
        }
        i += n;
    }
    if (units != editor.Length()) return;
    if (units == editor.Cursor()) cursorColumn = expected.column;
    FUZZ_CHECK(screen.column == cursorColumn);
    for (size_t c = 0; c < screen.cells.size(); ++c) {
        if (c < expected.cells.size()) {
            FUZZ_CHECK(screen.cells[c] == expected.cells[c]);
        } else {
            FUZZ_CHECK(screen.cells[c] == " " || screen.cells[c].empty());
        }
    }
    FUZZ_CHECK(screen.cells.size() >= expected.cells.size());
}

void EditorCase(FuzzInput& in) {
    const uint8_t late = in.Byte();
    const size_t maxBytes = in.Byte();
    std::string recall = in.Counted(64);
    recall.resize(std::min(recall.find_first_of(std::string("\r\0", 2)), recall.size()));   // as ConsoleReadLine takes it
    const std::string keys = in.Rest();

    KeyDecoder decoder;
    auto editor = std::make_unique<LineEditor>(recall, maxBytes);
    auto screen = std::make_unique<Screen>();
    CheckEditor(*editor, maxBytes);
    auto drain = [&] {
        while (decoder.HasKey()) {
            const Key key = decoder.Pop();
            if (key.extended) FUZZ_CHECK(key.character == 0x00 || key.character == 0xE0);
            const LineEditor::Result r = editor->Apply(key);
            std::string out = editor->TakeOutput();
            CheckEditor(*editor, maxBytes);
            if (r == LineEditor::Result::Done) {
                FUZZ_CHECK(!out.empty() && out.back() == '\r');
                out.pop_back();
                screen->Write(out);
                recall = editor->Text();
                FUZZ_CHECK(recall.find('\r') == std::string::npos);
                editor = std::make_unique<LineEditor>(recall, maxBytes);   // the next line, this one as template
                screen = std::make_unique<Screen>();
                continue;
            }
            screen->Write(out);
            CheckScreen(*editor, *screen);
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
    TheConsole().Reset();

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
