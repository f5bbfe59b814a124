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
