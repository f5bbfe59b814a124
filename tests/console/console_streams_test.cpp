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

// Piped input: the text is all there while the program computes. A program
// that works between its polls (an interpreter checking for Ctrl-C between
// statements) finds no key, so the next line stays for its next read; one
// that waits by polling gets the key at its second poll; a Ctrl-C shows at
// once. With the same script on a terminal every poll finds the key.
TEST_F(ConsoleStreams, WithPipedInputOnlyAWaitingProgramOrACtrlCSeesAKey) {
    struct Step {
        uint64_t transfers;   // since the previous poll (the poll's own trap counts alone)
        bool key;             // the poll reports a key
    };
    struct Case {
        const char* name;
        std::string input;
        bool piped;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"working", "RUN\n", true, {{200, false}, {200, false}, {200, false}}},
        {"working, then waiting", "RUN\n", true, {{200, false}, {4, true}, {4, true}}},
        {"waiting from the start", "x", true, {{0, false}, {4, true}}},
        {"Ctrl-C while working", "\x03", true, {{200, true}}},
        {"nothing piped yet", "", true, {{4, false}, {4, false}}},
        {"on a terminal", "RUN\n", false, {{200, true}, {200, true}}},
    };
    for (const Case& c : cases) {
        TheConsole().Reset();
        TheConsole().streams = true;
        TheConsole().pipedInput = c.piped;
        test::ScriptedTerminal script;
        script.Type(c.input);
        host::SetTerminal(&script);
        ProgramWork work;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            work.transfers += c.steps[i].transfers;
            ++work.traps;
            uint8_t ch = 0;
            EXPECT_EQ(ConsolePeekChar(ch, &work), c.steps[i].key) << c.name << ", poll " << i;
            if (c.steps[i].key) {
                EXPECT_EQ(ch, uint8_t(c.input[0])) << c.name;
            }
        }
        // Whatever the polls saw, nothing was taken: the next read gets it all.
        if (!c.input.empty()) {
            EXPECT_EQ(ConsoleReadChar(), uint8_t(c.input[0])) << c.name;
        }
        host::SetTerminal(&term);
    }
}

TEST_F(ConsoleStreams, WithoutSwitchBTheEndOfInputStillEndsTheProcess) {
    TheConsole().streams = false;
    term.End();
    EXPECT_EXIT(ConsoleReadChar(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace orvell
