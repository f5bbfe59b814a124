// The console with /B: keys are the bytes of standard input as they come,
// LF and CR LF are one Enter, and the end of input is an empty keyboard that
// sends end of text once. The scripted terminal throws when a read would
// wait with nothing left, so every test here also shows that nothing waits
// on the ended input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bdos/resume.h"
#include "tests/console/console_test_terminal.h"

namespace orvell {
namespace {

std::vector<bool> hookCalls;   // endOfTextGiven of every call
bool hookEndsTheWork = false;

void RecordingHook(bool endOfTextGiven) {
    hookCalls.push_back(endOfTextGiven);
    if (hookEndsTheWork && endOfTextGiven) throw ResumeTransfer{};
}

int64_t fakeNow = 0;
int64_t FakeClock() { return fakeNow; }

class ConsoleStreams : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        TheConsole().streams = true;
        hookCalls.clear();
        hookEndsTheWork = false;
        SetEndOfInputHook(RecordingHook);
    }
    void TearDown() override {
        SetEndOfInputHook(nullptr);
        ConsoleFixture::TearDown();
    }
    std::string ReadChars(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += char(ConsoleReadChar());
        return s;
    }
    std::string ReadLine() {
        char buffer[128] = {};
        uint16_t n = ConsoleReadLine(buffer, sizeof buffer);
        return std::string(buffer, n);
    }
};

TEST_F(ConsoleStreams, BytesAreKeysAsTheyAreAndLineEndsAreOneEnter) {
    struct Case {
        std::string input, keys;
    };
    const Case cases[] = {
        {"a\nb", "a\rb"},
        {"a\r\nb", "a\rb"},
        {"a\rb", "a\rb"},
        {"\n\n", "\r\r"},
        {"\r\r\n", "\r\r"},
        {"\n\r\n", "\r\r"},
        {"\r\n\n", "\r\r"},
        // Escape sequences are no keys of their own: each byte comes as it is.
        {"\x1b[A\x1bOP", "\x1b[A\x1bOP"},
        {std::string("\0\xe0\xff", 3), std::string("\0\xe0\xff", 3)},
    };
    for (const Case& c : cases) {
        TheConsole().Reset();
        TheConsole().streams = true;
        term.Type(c.input + ".");   // the dot: the input before it was taken up completely
        EXPECT_EQ(ReadChars(c.keys.size() + 1), c.keys + ".") << ::testing::PrintToString(c.input);
        EXPECT_EQ(term.Pending(), 0u) << ::testing::PrintToString(c.input);
        EXPECT_EQ(TheConsole().keyLookahead, 0) << "a NUL byte is no extended key";
    }
    // Nothing waited for the rest of a sequence.
    for (int t : term.timeouts) EXPECT_EQ(t, -1);
}

TEST_F(ConsoleStreams, LinesAreReadAndEchoedAsOnATerminal) {
    term.Type("echo hallo\ndir *.com\r\n");
    EXPECT_EQ(ReadLine(), "echo hallo");
    EXPECT_EQ(ReadLine(), "dir *.com");
    EXPECT_EQ(term.output, "echo hallo\r\ndir *.com\r\n");
}

TEST_F(ConsoleStreams, ACharacterReadAtTheEndGetsCtrlZOnceThenTheHookEndsTheWork) {
    term.Type("x").End();
    EXPECT_EQ(ConsoleReadChar(), 'x');
    EXPECT_EQ(ConsoleReadChar(), CtrlZ);
    EXPECT_EQ(hookCalls, std::vector<bool>{false});
    hookEndsTheWork = true;
    EXPECT_THROW(ConsoleReadChar(), ResumeTransfer);
    EXPECT_EQ(hookCalls, (std::vector<bool>{false, true}));
    // The next program gets its own end of text (EndProgram clears the mark).
    TheConsole().endOfTextGiven = false;
    EXPECT_EQ(ConsoleReadChar(), CtrlZ);
    EXPECT_EQ(term.timeouts.size(), 2u) << "the ended input is not read again";
}

TEST_F(ConsoleStreams, ALineReadAtTheEndIsEmptyAndALastLineWithoutLfIsStillALine) {
    term.Type("dir").End();
    EXPECT_EQ(ReadLine(), "dir");
    EXPECT_TRUE(hookCalls.empty()) << "a line with text is no end of text";
    EXPECT_EQ(ReadLine(), "");
    EXPECT_EQ(hookCalls, std::vector<bool>{false});
    hookEndsTheWork = true;
    EXPECT_THROW(ReadLine(), ResumeTransfer);
    EXPECT_EQ(term.output, "dir\r\n\r\n");
}

TEST_F(ConsoleStreams, WithoutAHookEveryReadAtTheEndGivesTheEndOfText) {
    SetEndOfInputHook(nullptr);
    term.End();
    EXPECT_EQ(ReadChars(3), "\x1a\x1a\x1a");
    EXPECT_EQ(ReadLine(), "");
}

// A peek after the end: a program that works between its polls finds no key
// (it would only be checking for one); a program that does nothing but poll
// waits for a key and gets the end of text.
TEST_F(ConsoleStreams, APeekAfterTheEndFindsCtrlZOnlyForAProgramThatWaitsForAKey) {
    fakeNow = 1'000'000;
    TheConsole().clock = FakeClock;
    term.End();
    uint8_t c = 0;
    ProgramWork work;
    for (int i = 0; i < 5000; ++i) {
        work.transfers += 600;   // the program's own work between polls
        ++work.traps;
        fakeNow += 50'000;
        ASSERT_FALSE(ConsolePeekChar(c, &work)) << "poll " << i;
    }
    int polls = 0;
    for (;;) {
        work.transfers += 4;   // now it only polls
        ++work.traps;
        fakeNow += 10'000;
        if (ConsolePeekChar(c, &work)) break;
        ASSERT_LT(++polls, 5000) << "a program that only polls never got the end of text";
    }
    EXPECT_EQ(c, CtrlZ);
    EXPECT_EQ(ConsoleReadChar(), CtrlZ);
    EXPECT_EQ(hookCalls, std::vector<bool>{false});
    for (int t : term.timeouts) EXPECT_EQ(t, 0) << "a peek after the end never waits";
}

TEST_F(ConsoleStreams, WithoutSwitchBTheEndOfInputStillEndsTheProcess) {
    TheConsole().streams = false;
    term.End();
    EXPECT_EXIT(ConsoleReadChar(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace orvell
