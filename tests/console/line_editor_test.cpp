// ConsoleReadLine and its line editor on byte scripts: the recall template,
// the capacity, UTF-8 characters, editing keys, breaks, and the screen.
#include <gtest/gtest.h>

#include <cstring>

#include "bdos/resume.h"
#include "console/line_editor.h"
#include "tests/console/console_test_terminal.h"

namespace orvell {
namespace {

// What a terminal sends for these keys. They are std::string objects so that scripts can be put
// together with +, as in F3 + "\r"; two plain literals could not be added that way.
const std::string F1 = "\x1bOP", F3 = "\x1bOR", F5 = "\x1b[15~", Up = "\x1b[A", Right = "\x1b[C", Left = "\x1b[D";
const std::string Home = "\x1b[H", End = "\x1b[F", Ins = "\x1b[2~", Del = "\x1b[3~", PgUp = "\x1b[5~";

// Runs ConsoleReadLine against the scripted terminal. One buffer plays both parts: what it holds
// before the call is the recall template, and what it holds afterwards is the line.
class LineInput : public test::ConsoleFixture {
protected:
    // Reads a line into a buffer that held `before`.
    std::string Read(const std::string& before, uint16_t capacity, const std::string& typed, uint16_t* count = nullptr) {
        // The '#' filling keeps stray NULs out of the test. An old text given without its own NUL
        // really has no end within the capacity, and the NUL expected after the line must have
        // been written by the call. 300 bytes exceed the largest capacity used, 255.
        buffer_.assign(300, '#');
        // Copies exactly size() bytes, so a case that wants its old text terminated has to carry
        // the NUL inside `before`.
        std::memcpy(buffer_.data(), before.data(), before.size());
        term.Type(typed);
        uint16_t n = ConsoleReadLine(buffer_.data(), capacity);
        if (count) *count = n;
        EXPECT_EQ(buffer_[n], '\0') << "NUL after the characters";
        // Bytes left over would be read as the start of the next case's line.
        EXPECT_EQ(term.Pending(), 0u) << "the line ended before its script";
        return std::string(buffer_.data(), n);
    }
    std::vector<char> buffer_;
};

TEST_F(LineInput, EditingCases) {
    // Built by count because a string made from the literal "\0" would be empty. As old content it
    // puts a NUL at index 0, which means there is nothing to recall.
    const std::string nul(1, '\0');
    struct Case {
        const char* name;
        std::string before;   // old buffer content
        // Counts the terminating NUL: capacity 4 takes three bytes of text, so "abcde" ends as
        // "abc".
        uint16_t capacity;
        std::string typed;
        std::string line;
    };
    // The template advances by characters, the capacity by bytes. With capacity 7 and template
    // "abcdef", two ä fill 4 of the 6 usable bytes but take the places of a and b, so F3 goes on
    // at c and only "cd" fits. Left at the end of the line deletes: "abc", BS, "d", DEL, "e", Left
    // runs abc, ab, abd, ab, abe, ab. Literals are split before letters such as b, d or e because
    // a hex escape would swallow them as further digits.
    const Case cases[] = {
        {"plain line", nul, 255, "dir a:\r", "dir a:"},
        {"empty line", nul, 255, "\r", ""},
        {"capacity 2 accepts one character", nul, 2, "ab\r", "a"},
        {"capacity 1 accepts only Enter", nul, 1, "x\r", ""},
        {"full line refuses more", nul, 4, "abcde\r", "abc"},
        {"F3 recalls the old line", "dir a:" + nul, 255, F3 + "\r", "dir a:"},
        {"Up recalls the old line", "type x.txt" + nul, 255, Up + "\r", "type x.txt"},
        {"template ends at CR", "ab\rzz" + nul, 255, F3 + "\r", "ab"},
        {"F1 and Right copy one character each", "copy" + nul, 255, F1 + Right + "\r", "co"},
        {"typing takes a template character's place", "copy" + nul, 255, F1 + F1 + "x" + F3 + "\r", "coxy"},
        {"old text as long as the capacity offers nothing", "abcd", 4, F3 + "\r", ""},
        {"old text one shorter than the capacity is offered", "abc" + nul, 4, F3 + "\r", "abc"},
        {"F3 stops at the capacity, counting bytes", "abcdef" + nul, 7, "\xc3\xa4\xc3\xa4" + F3 + "\r",
         "\xc3\xa4\xc3\xa4" "cd"},
        {"F1 at the end of the template does nothing", "ab" + nul, 255, F3 + F1 + F1 + "\r", "ab"},
        {"ESC clears the line", nul, 255, "abc\x1bxy\r", "xy"},
        {"ESC clears the recalled line", "old" + nul, 255, F3 + "\x1b" "new\r", "new"},
        {"Backspace, DEL and Left delete backwards", nul, 255, "abc\x08" "d\x7f" "e" + Left + "\r", "ab"},
        {"Backspace at the start does nothing", nul, 255, "\x08\x7f" "a\r", "a"},
        {"UTF-8 character deleted as one", nul, 255, "a\xc3\xa4\x08\r", "a"},
        {"wide character deleted as one", nul, 255, "a\xe6\xbc\xa2" + Left + "\r", "a"},
        {"UTF-8 counts its bytes", nul, 3, "\xc3\xa4" "b\r", "\xc3\xa4"},
        {"UTF-8 character that does not fit is refused whole", nul, 3, "a\xe6\xbc\xa2" "b\r", "ab"},
        {"Ctrl-Z is stored", nul, 255, "x\x1a\r", "x\x1a"},
        {"other control characters are stored", nul, 255, "\x01\x09\x13\r", "\x01\x09\x13"},
        {"bytes that are not UTF-8 are stored", nul, 255, "\xff\xc3x\x80\r", "\xff\xc3x\x80"},
        {"Home and insert", nul, 255, "bc" + Home + "a\r", "abc"},
        {"Insert toggles overwrite", nul, 255, "abc" + Home + Ins + "X" + Ins + "Y\r", "XYbc"},
        {"overwrite respects the capacity", nul, 4, "abc" + Home + Ins + "\xc3\xa4" "\r", "abc"},
        {"Delete takes the character under the cursor", nul, 255, "abc" + Home + Del + Right + Del + Del + "\r", "b"},
        {"Right moves inside the line, End to its end", nul, 255, "ac" + Home + Right + "b" + End + "d\r", "abcd"},
        {"other keys and unknown sequences are ignored", nul, 255, "a" + PgUp + F5 + "\x1b[200~" "b\r", "ab"},
        {"NUL in the middle of the line", nul, 255, std::string("a\0b\r", 4), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        // The cases share one console, so each starts from a reset one and does not depend on how
        // the case before it ended.
        TheConsole().Reset();
        term.output.clear();
        uint16_t n = 0;
        EXPECT_EQ(Read(c.before, c.capacity, c.typed, &n), c.line) << c.name;
        EXPECT_EQ(n, c.line.size()) << c.name;
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(term.writes.empty());
        // The line feed is a write of its own, after the CR that the editor echoes for Enter.
        EXPECT_EQ(term.writes.back(), "\n") << c.name;
    }
}

TEST_F(LineInput, EchoEndsWithCrAndTheLineFeed) {
    EXPECT_EQ(Read(std::string(1, '\0'), 255, "dir\r"), "dir");
    EXPECT_EQ(term.output, "dir\r\n");
    term.output.clear();
    // Capacity 3 is full after "ab", so both c and Ctrl-Z are refused, with one beep each. Neither
    // leaves anything on the screen.
    EXPECT_EQ(Read(std::string(1, '\0'), 3, "abc\x1a\r"), "ab");
    EXPECT_EQ(term.output, "ab\a\a\r\n");   // refused characters beep
    term.output.clear();
    // Ctrl-Z is one byte in the buffer but two characters on the screen.
    EXPECT_EQ(Read(std::string(1, '\0'), 255, "x\x1a\r"), "x\x1a");
    EXPECT_EQ(term.output, "x^Z\r\n");
}

TEST_F(LineInput, CapacityZeroTouchesNothing) {
    // Neither byte is NUL, so even a lone terminator written to the buffer would show. With
    // capacity 0 there is no room for one.
    char guard[2] = {'g', 'h'};
    term.Type("ab\r");
    EXPECT_EQ(ConsoleReadLine(guard, 0), 0);
    EXPECT_EQ(guard[0], 'g');
    EXPECT_EQ(guard[1], 'h');
}

// The hooks take no arguments, so they report through this counter; each break test sets it to 0
// first.
int breaks = 0;
// Returning false means the break is dealt with and the input continues.
bool CountBreak() {
    ++breaks;
    return false;
}
// Leaves the line input by exception, so control never returns to the wait that called the hook.
bool AbandonOnBreak() {
    ++breaks;
    throw ResumeTransfer{};
}
// Returning true hands the break to the caller: ConsoleReadLineOrBreak then gives nullopt, while
// ConsoleReadLine goes on waiting.
bool LeaveToTheProgram() {
    ++breaks;
    return true;
}

TEST_F(LineInput, BreakThatReturnsLetsTheLineGoOn) {
    breaks = 0;
    SetBreakDuringWaitHook(CountBreak);
    buffer_.assign(16, '\0');
    // The break falls between two characters, so the result shows that the "a" typed before it is
    // kept.
    term.Type("a").Interrupt().Type("b\r");
    EXPECT_EQ(ConsoleReadLine(buffer_.data(), 16), 2);
    EXPECT_STREQ(buffer_.data(), "ab");
    EXPECT_EQ(breaks, 1);
}

// Typed text must not reach the buffer before the line is finished. Had "xy" been stored as it was
// typed, the second read would recall it in place of "DIR".
TEST_F(LineInput, BreakThatAbandonsKeepsTheOldLineForRecall) {
    breaks = 0;
    SetBreakDuringWaitHook(AbandonOnBreak);
    buffer_.assign(16, '\0');
    // Copies no terminator; the zero filling behind the three letters ends the template.
    std::memcpy(buffer_.data(), "DIR", 3);
    term.Type("xy").Interrupt();
    EXPECT_THROW(ConsoleReadLine(buffer_.data(), 16), ResumeTransfer);
    EXPECT_EQ(breaks, 1);
    SetBreakDuringWaitHook(nullptr);
    term.Type(F3 + "\r");
    EXPECT_EQ(ConsoleReadLine(buffer_.data(), 16), 3);
    EXPECT_STREQ(buffer_.data(), "DIR");
}

TEST_F(LineInput, BreakLeftToTheProgramEndsOnlyItsLineInput) {
    breaks = 0;
    SetBreakDuringWaitHook(LeaveToTheProgram);
    buffer_.assign(16, '\0');
    std::memcpy(buffer_.data(), "OLD", 3);
    term.Type("xy").Interrupt();
    EXPECT_EQ(ConsoleReadLineOrBreak(buffer_.data(), 16, LineEnd::CrOnly), std::nullopt);
    EXPECT_EQ(breaks, 1);
    // No CR or LF follows: the abandoned line stays as it was typed.
    EXPECT_EQ(term.output, "xy");
    // The old line is still the template; the command processor's input
    // waits on through such a break.
    term.output.clear();
    // The same hook returns true again, yet this read does not end. The count goes to 2 and F3
    // still recalls the old line.
    term.Interrupt().Type(F3 + "\r");
    EXPECT_EQ(ConsoleReadLine(buffer_.data(), 16), 3);
    EXPECT_EQ(breaks, 2);
    EXPECT_STREQ(buffer_.data(), "OLD");
    EXPECT_EQ(term.output, "OLD\r\n");
}

// ESC is also the first byte of the cursor and function key sequences, so the decoder can't tell
// at once which is meant. The pause settles it, and "abc" is gone before the d arrives.
TEST_F(LineInput, EscapeFollowedByAPauseIsTheClearKey) {
    buffer_.assign(16, '\0');
    term.Type("abc\x1b").Pause().Type("d\r");
    EXPECT_EQ(ConsoleReadLine(buffer_.data(), 16), 1);
    EXPECT_STREQ(buffer_.data(), "d");
}

// ---- the screen --------------------------------------------------------------

// One terminal row as the editor's output leaves it: BS and CR move the
// cursor, printable characters fill cells (the test's characters: ASCII, ä,
// a wide 漢 and the combining acute accent).
struct Row {
    // One entry per column. A wide character fills its first cell and leaves the second empty, and
    // a combining mark is appended to the cell on its left, so joining the cells gives the text
    // while the index remains the column.
    std::vector<std::string> cells;
    size_t col = 0;
    int bells = 0;

    // Makes one cell per byte, so the prompt has to be ASCII.
    explicit Row(const std::string& prompt) {
        for (char c : prompt) cells.emplace_back(1, c);
        col = cells.size();
    }
    // Writes at the cursor and replaces what is there, as a terminal does; nothing shifts to the
    // right. An editor that inserts a character must therefore write the rest of the line again.
    void Put(const std::string& ch, int width) {
        if (width == 0) {
            ASSERT_GT(col, 0u);
            cells[col - 1] += ch;
            return;
        }
        if (cells.size() < col + size_t(width)) cells.resize(col + size_t(width), " ");
        cells[col] = ch;
        if (width == 2) cells[col + 1] = "";
        col += size_t(width);
    }
    void Apply(const std::string& out) {
        for (size_t i = 0; i < out.size();) {
            unsigned char b = static_cast<unsigned char>(out[i]);
            // BS only moves the cursor. Removing a character takes a blank written over it.
            if (b == 0x08) {
                if (col > 0) --col;
                ++i;
            } else if (b == 0x0D) {
                col = 0;
                ++i;
            } else if (b == 0x07) {
                ++bells;
                // Everything else below 0x20 fails, ESC and LF included: the editor has to manage
                // with BS, CR, BEL and printable text.
                ++i;
            } else if (b < 0x20 || b == 0x7F) {
                ADD_FAILURE() << "control byte written raw: " << int(b);
                ++i;
            } else {
                // The lead byte gives the length, for example 0xC3 two and 0xE6 three. This relies
                // on well-formed UTF-8, so screen cases can't use broken bytes.
                size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                std::string ch = out.substr(i, n);
                Put(ch, Width(ch));
                i += n;
            }
        }
    }
    // Knows only the characters used here. A test character of another width must be added, or the
    // expected columns will be wrong.
    static int Width(const std::string& ch) {
        if (ch == "\xe6\xbc\xa2") return 2;
        if (ch == "\xcc\x81") return 0;
        return 1;
    }
    // Cells blanked by the editor look like cells never written, so trailing blanks are dropped. A
    // screen case must therefore not pass through a line that ends in a space, which Expected
    // would keep.
    std::string Text() const {
        std::string s;
        for (const auto& c : cells) s += c;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};

// What the line should look like, and the cursor's column in it.
void Expected(const std::string& line, size_t cursorUnits, std::string& shown, size_t& column) {
    shown.clear();
    column = 0;
    size_t unit = 0;
    for (size_t i = 0; i < line.size(); ++unit) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        std::string ch = line.substr(i, n);
        int width;
        if (b < 0x20) {
            // 0x1A + 0x40 is 0x5A, the letter Z.
            ch = std::string{'^', char(b + 0x40)};
            width = 2;
        } else {
            width = Row::Width(ch);
        }
        shown += ch;
        if (unit < cursorUnits) column += size_t(width);
        i += n;
    }
}

TEST(LineEditorScreen, ScreenMatchesTheLineAfterEveryKey) {
    struct Case {
        const char* name;
        std::string recall;
        std::string typed;
        std::string line;
    };
    const std::string a = "\xc3\xa4", wide = "\xe6\xbc\xa2", acute = "\xcc\x81";
    // Marks are separate units for the keys: "e", mark, "x", Left, Left removes the x and then the
    // mark. With two marks, Home and two Rights put the cursor between them, where the z goes in.
    const Case cases[] = {
        {"insert in the middle", "", "hello" + Home + "X" + Right + Right + "Y" + End + "!", "XheYllo!"},
        {"delete in the middle", "", "abcdef" + Left + Left + Home + Del + Right + "\x7f", "cd"},
        {"overwrite a wide character with a narrow one", "", "a" + wide + "b" + Home + Right + Ins + "x", "axb"},
        {"overwrite a narrow character with a wide one", "", "ab" + Home + Ins + wide, wide + "b"},
        {"delete a combining mark", "", "e" + acute + "x" + Left + Left, "e"},
        {"insert before a combining mark", "", "e" + acute + Home + "z", "ze" + acute},
        {"move over a character and its mark", "", "e" + acute + "x" + Home + Right + Right + Right, "e" + acute + "x"},
        {"type between a character and its mark", "", "e" + acute + acute + Home + Right + Right + "z" + End, "e" + acute + "z" + acute},
        {"clear and type again", "", "abc" + Home + "\x1b" + "z", "z"},
        {"recall and edit", "dir *.com", F1 + F1 + F1 + F3 + Home + Del + "D", "Dir *.com"},
        {"control characters shown as ^X", "", "a\x1a\x01" "b" + Home + Right + Del, "a\x01" "b"},
        {"UTF-8 in the middle", "", "ab" + Home + Right + a + a + Left, "a" + a + "b"},
    };
    for (const Case& c : cases) {
        LineEditor editor(c.recall, 200);
        // The editor is never told of the prompt, so it has to move relative to its own start. A
        // CR used for going back would land on column 0 and fail the column check, which adds the
        // prompt's 2.
        Row row("A>");
        KeyDecoder keys;
        for (unsigned char byte : c.typed) {
            keys.Feed(byte);
            // A byte inside a sequence completes no key, and one byte may release several.
            while (keys.HasKey()) {
                // No script holds Enter, so a different result means a key was misread.
                ASSERT_EQ(editor.Apply(keys.Pop()), LineEditor::Result::Editing) << c.name;
                row.Apply(editor.TakeOutput());
                std::string shown;
                size_t column;
                Expected(editor.Text(), editor.Cursor(), shown, column);
                ASSERT_EQ(row.Text(), "A>" + shown) << c.name << " after byte " << int(byte);
                ASSERT_EQ(row.col, 2 + column) << c.name << " after byte " << int(byte);
            }
        }
        // Closes a sequence the script broke off. A key that came out of this would not have been
        // applied, hence the check that none is left.
        if (keys.Partial()) keys.EndOfSequence();
        ASSERT_FALSE(keys.HasKey()) << c.name;
        EXPECT_EQ(editor.Text(), c.line) << c.name;
    }
}

TEST(LineEditorScreen, InsertModeIsTheStartAndEnterEchoesCr) {
    LineEditor editor("", 10);
    EXPECT_TRUE(editor.InsertMode());
    editor.Apply(TypedKey('a'));
    EXPECT_EQ(editor.Apply(TypedKey('\r')), LineEditor::Result::Done);
    // Output gathers until it is taken, so one call returns the echo of both keys. The line feed
    // is missing because ConsoleReadLine adds it.
    EXPECT_EQ(editor.TakeOutput(), "a\r");
    EXPECT_EQ(editor.Text(), "a");
}

TEST(Utf8Units, LengthsAndWidths) {
    EXPECT_EQ(Utf8UnitLength("a", 0), 1u);
    EXPECT_EQ(Utf8UnitLength("\xc3\xa4", 0), 2u);
    EXPECT_EQ(Utf8UnitLength("\xe6\xbc\xa2", 0), 3u);
    EXPECT_EQ(Utf8UnitLength("\xf0\x9f\x98\x80", 0), 4u);
    // A malformed start counts as one byte, so stepping through text always advances and the bytes
    // behind it are judged afresh.
    EXPECT_EQ(Utf8UnitLength("\xc3", 0), 1u);           // cut short
    EXPECT_EQ(Utf8UnitLength("\xc0\x80", 0), 1u);       // overlong
    EXPECT_EQ(Utf8UnitLength("\xed\xa0\x80", 0), 1u);   // surrogate
    EXPECT_EQ(Utf8UnitLength("\xe6\x41\xa2", 0), 1u);   // broken
    EXPECT_EQ(CodePointWidth(U'a'), 1);
    EXPECT_EQ(CodePointWidth(0x0301), 0);
    EXPECT_EQ(CodePointWidth(0x6F22), 2);
    EXPECT_EQ(CodePointWidth(0xFF21), 2);
    EXPECT_EQ(CodePointWidth(0x00E4), 1);
}

// Columns a UTF-8 text takes on the terminal: wide East Asian characters two,
// combining marks none, a byte that starts no character one (the terminal
// shows a replacement for each).
TEST(DisplayWidth, CountsColumnsOfUtf8Text) {
    // For "\xe2\x82" and "x" the three-byte character is incomplete, so both bytes count one
    // column each and the x makes three. The two CJK characters give 2 + 2, and ".txt" adds 4.
    struct Case {
        std::string text;
        size_t width;
    } cases[] = {
        {"", 0},
        {"CMakeLists.txt", 14},
        {"\xc3\xa4" "bc.txt", 7},                  // ä: two bytes, one column
        {"a\xcc\x88" "b", 2},                      // a and a combining diaeresis
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", 8},    // two CJK characters, two columns each
        {"\xf0\x9f\x98\x80", 2},                  // an emoji
        {"\xe2\x82\xac", 1},                       // the euro sign
        {"\xe4" "x", 2},                            // a Latin-1 byte is no UTF-8
        {"\xc3", 1},                                // a character cut short
        {"\xe2\x82" "x", 3},                       // each of its bytes
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

}  // namespace
}  // namespace orvell
