// The program's side of the console: reads through the KEYS map, writes
// through the TERMINAL translator, on a scripted terminal.
#include <gtest/gtest.h>

#include <string>

#include "console/program_console.h"
#include "tests/console/console_test_terminal.h"

namespace orvell {
namespace {

class ProgramConsole : public test::ConsoleFixture {
protected:
    void TearDown() override {
        SetProgramConsole(ScreenType::Ansi, KeyMap::Pc);
        ConsoleFixture::TearDown();
    }
    // Reads while keys are waiting; each byte with "x" when it came from an
    // extended key.
    std::string ReadAll() {
        std::string s;
        uint8_t peeked = 0;
        while (ProgramPeekChar(peeked)) {
            bool extended = false;
            const uint8_t c = ProgramReadChar(&extended);
            EXPECT_EQ(c, peeked) << "the peek shows the byte the read gives";
            char text[8];
            std::snprintf(text, sizeof text, "%02X%s ", c, extended ? "x" : "");
            s += text;
        }
        return s;
    }
};

TEST_F(ProgramConsole, KeyMapsGiveTheirBytesOnePerRead) {
    struct Case {
        KeyMap map;
        const char* typed;
        const char* read;
    };
    const Case cases[] = {
        {KeyMap::Pc, "\x1b[A", "E0x 48x "},
        {KeyMap::Pc, "a\x1b[6~", "61 E0x 51x "},
        {KeyMap::WordStar, "\x1b[A", "05x "},
        {KeyMap::WordStar, "\x1b[B\x1b[D\x1b[C", "18x 13x 04x "},
        {KeyMap::WordStar, "\x1b[H", "11x 53x "},          // Home: Ctrl-Q S
        {KeyMap::WordStar, "\x1b[F", "11x 44x "},          // End: Ctrl-Q D
        {KeyMap::WordStar, "\x1b[1;5D\x1b[1;5C", "01x 06x "},
        {KeyMap::WordStar, "\x1b[5~\x1b[6~", "12x 03x "},
        {KeyMap::WordStar, "\x1b[3~\x1b[2~", "07x 16x "},
        {KeyMap::WordStar, "\x1bOP", "00x 3Bx "},          // F1 keeps the PC form
        {KeyMap::WordStar, "x\x05", "78 05 "},             // typed bytes as they are
        {KeyMap::Adm3a, "\x1b[A\x1b[B\x1b[D\x1b[C", "0Bx 0Ax 08x 0Cx "},
        {KeyMap::Adm3a, "\x1b[H", "E0x 47x "},
        {KeyMap::Vt52, "\x1b[A\x1b[D", "1Bx 41x 1Bx 44x "},
        // ANSI: one form whatever the terminal sent (normal and application
        // cursor keys, the Linux console's and xterm's Home, End and F1-F5,
        // modified keys); typed bytes as they are.
        {KeyMap::Ansi, "\x1b[A\x1bOA\x1b[1;5A", "1Bx 5Bx 41x 1Bx 5Bx 41x 1Bx 5Bx 41x "},
        {KeyMap::Ansi, "\x1bOD\x1b[1;3C", "1Bx 5Bx 44x 1Bx 5Bx 43x "},
        {KeyMap::Ansi, "\x1b[1~\x1b[7~\x1bOH", "1Bx 5Bx 48x 1Bx 5Bx 48x 1Bx 5Bx 48x "},
        {KeyMap::Ansi, "\x1b[4~\x1b[8~\x1b[F", "1Bx 5Bx 46x 1Bx 5Bx 46x 1Bx 5Bx 46x "},
        {KeyMap::Ansi, "\x1b[3~\x1b[2~", "1Bx 5Bx 33x 7Ex 1Bx 5Bx 32x 7Ex "},
        {KeyMap::Ansi, "\x1b[5;2~\x1b[6~", "1Bx 5Bx 35x 7Ex 1Bx 5Bx 36x 7Ex "},
        {KeyMap::Ansi, "\x1bOP\x1b[11~\x1b[[A", "1Bx 4Fx 50x 1Bx 4Fx 50x 1Bx 4Fx 50x "},
        {KeyMap::Ansi, "\x1b[[E\x1b[15~", "1Bx 5Bx 31x 35x 7Ex 1Bx 5Bx 31x 35x 7Ex "},
        {KeyMap::Ansi, "\x1b[24;5~\x1bOS", "1Bx 5Bx 32x 34x 7Ex 1Bx 4Fx 53x "},
        {KeyMap::Ansi, "\x1b[Z", "1Bx 5Bx 5Ax "},
        {KeyMap::Ansi, "x\x7f\x05", "78 08 05 "},
    };
    for (const Case& c : cases) {
        TheConsole().Reset();
        SetProgramConsole(ScreenType::Ansi, c.map);
        term.Type(c.typed);
        EXPECT_EQ(ReadAll(), c.read) << testing::PrintToString(std::string(c.typed)) << " map " << int(c.map);
    }
}

TEST_F(ProgramConsole, OwnReadsKeepThePcForm) {
    SetProgramConsole(ScreenType::Ansi, KeyMap::WordStar);
    term.Type("\x1b[A");
    EXPECT_EQ(ConsoleReadChar(), 0xE0);
    EXPECT_EQ(ConsoleReadChar(), 0x48);
}

TEST_F(ProgramConsole, AProgramStartForgetsTheRestOfAMappedKey) {
    SetProgramConsole(ScreenType::Ansi, KeyMap::WordStar);
    term.Type("\x1b[Hz");
    EXPECT_EQ(ProgramReadChar(), 0x11);
    SetProgramConsole(ScreenType::Ansi, KeyMap::WordStar);
    EXPECT_EQ(ProgramReadChar(), 'z');
}

TEST_F(ProgramConsole, WritesGoThroughTheTranslatorInOneWriteEach) {
    SetProgramConsole(ScreenType::Adm3a, KeyMap::Pc);
    const std::string first = "A\x1b=", second = "%*\x1a";
    ProgramWrite(first.data(), first.size());
    ProgramWrite(second.data(), second.size());
    ASSERT_EQ(term.writes.size(), 2u);
    EXPECT_EQ(term.writes[0], "A");
    EXPECT_EQ(term.writes[1], "\x1b[6;11H\x1b[H\x1b[2J");
    // ORVELL's own texts are never translated.
    ConsoleWrite("\x1a");
    EXPECT_EQ(term.writes.back(), "\x1a");
    // A held-back sequence writes nothing.
    ProgramWrite("\x1b", 1);
    EXPECT_EQ(term.writes.size(), 3u);
    // ANSI: the bytes as they are.
    SetProgramConsole(ScreenType::Ansi, KeyMap::Pc);
    ProgramWrite(second.data(), second.size());
    EXPECT_EQ(term.writes.back(), second);
}

}  // namespace
}  // namespace orvell
