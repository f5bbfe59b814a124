// ConsoleReadChar, ConsolePeekChar and ConsoleWrite on a scripted terminal:
// extended keys and KeyLookahead, breaks during a wait, the idle wait of
// polling programs.
#include <gtest/gtest.h>

#include "bdos/resume.h"
#include "tests/console/console_test_terminal.h"

namespace orvell {
namespace {

using test::ConsoleFixture;

class ConsolePrimitives : public ConsoleFixture {};

// Takes bytes until the script, the key decoder and the held scan code are all used up. The last
// condition matters: after the sequence for Delete the script is empty once 0xE0 is returned, yet
// 0x53 is still to come. One read too many would throw Exhausted.
std::string ReadAll(test::ScriptedTerminal& term) {
    std::string s;
    while (term.Pending() > 0 || TheConsole().keys.HasKey() || TheConsole().keyLookahead)
        s += char(ConsoleReadChar());
    return s;
}

TEST_F(ConsolePrimitives, ExtendedKeyReadsAsTwoBytesAndTheSecondDoesNotWait) {
    term.Type("\x1b[A");
    EXPECT_EQ(ConsoleReadChar(), 0xE0);
    // A flag, not the code itself: the scan code is kept in keyInfo.scanCode, so even a scan code
    // of zero can be held.
    EXPECT_EQ(TheConsole().keyLookahead, 1);
    EXPECT_EQ(TheConsole().keyInfo.scanCode, 0x48);
    EXPECT_EQ(TheConsole().keyInfo.status, 0x40);
    size_t reads = term.timeouts.size();
    EXPECT_EQ(ConsoleReadChar(), 0x48);
    EXPECT_EQ(term.timeouts.size(), reads) << "the scan code must come without asking the terminal";
    EXPECT_EQ(TheConsole().keyLookahead, 0);

    // This prefix is 0x00 where the arrow key gave 0xE0, so a zero from ConsoleReadChar is a valid
    // first byte and no sign of missing input.
    term.Type("\x1bOP");   // F1
    EXPECT_EQ(ConsoleReadChar(), 0x00);
    EXPECT_EQ(ConsoleReadChar(), 0x3B);
}

TEST_F(ConsolePrimitives, PeekReportsTheHeldScanCodeWithoutTakingIt) {
    term.Type("\x1b[6~");   // Page Down
    ASSERT_EQ(ConsoleReadChar(), 0xE0);
    size_t reads = term.timeouts.size();
    uint8_t c = 0;
    ASSERT_TRUE(ConsolePeekChar(c));
    EXPECT_EQ(c, 0x51);
    ASSERT_TRUE(ConsolePeekChar(c));
    EXPECT_EQ(c, 0x51);
    EXPECT_EQ(term.timeouts.size(), reads);
    EXPECT_EQ(ConsoleReadChar(), 0x51);
}

TEST_F(ConsolePrimitives, PeekWithNothingWaitingReturnsAtOnce) {
    uint8_t c = 0x55;
    EXPECT_FALSE(ConsolePeekChar(c));
    // Exactly one request to the terminal, with timeout 0. The script is empty, so a wait without
    // limit would throw.
    EXPECT_EQ(term.timeouts, std::vector<int>{0});
    EXPECT_EQ(TheConsole().keyInfo.status & 0x40, 0);
}

TEST_F(ConsolePrimitives, PeekTwiceSeesTheSameKeyAndReadTakesIt) {
    term.Type("q");
    uint8_t c = 0;
    ASSERT_TRUE(ConsolePeekChar(c));
    EXPECT_EQ(c, 'q');
    ASSERT_TRUE(ConsolePeekChar(c));
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(ConsoleReadChar(), 'q');
    EXPECT_FALSE(ConsolePeekChar(c));
}

TEST_F(ConsolePrimitives, ClearedLookaheadDiscardsTheScanCode) {
    term.Type("\x1b[Bz");
    ASSERT_EQ(ConsoleReadChar(), 0xE0);
    TheConsole().keyLookahead = 0;   // what the end of a program does
    EXPECT_EQ(ConsoleReadChar(), 'z');
}

TEST_F(ConsolePrimitives, ByteStreamCases) {
    struct Case {
        const char* name;
        std::string typed;
        std::string read;
    };
    // Strings with a NUL inside carry an explicit length, because construction from a bare literal
    // would stop at the zero byte.
    const Case cases[] = {
        {"unknown sequence passes unchanged", "\x1b[200~", "\x1b[200~"},
        {"NUL is an extended key of the PC keyboard", std::string("\0", 1), std::string("\0\x03", 2)},
        {"a typed 0xE0 reads like an extended prefix", "\xe0", std::string("\xe0\0", 2)},
        {"CR stays CR, control keys arrive", "\r\x13\x11\x1a", "\r\x13\x11\x1a"},
        {"Delete and Ctrl-Right", "\x1b[3~\x1b[1;5C", "\xe0\x53\xe0\x74"},
    };
    for (const Case& c : cases) {
        TheConsole().Reset();
        term.Type(c.typed);
        EXPECT_EQ(ReadAll(term), c.read) << c.name;
    }
}

TEST_F(ConsolePrimitives, LoneEscapeAfterTheSequenceWaitRunsOut) {
    // The first read has no limit and takes the Escape; the second, limited one uses up the pause
    // and returns -1. The bytes behind the pause are then ordinary keys, although without it the
    // three would make an Up key.
    term.Type("\x1b").Pause().Type("[A");
    EXPECT_EQ(ConsoleReadChar(), 0x1B);
    ASSERT_EQ(term.timeouts.size(), 2u);
    EXPECT_EQ(term.timeouts[0], -1);
    EXPECT_GT(term.timeouts[1], 0);
    EXPECT_LE(term.timeouts[1], 100);
    EXPECT_EQ(ConsoleReadChar(), '[');
    EXPECT_EQ(ConsoleReadChar(), 'A');

    term.Type("\x1b").Pause();
    uint8_t c = 0;
    ASSERT_TRUE(ConsolePeekChar(c));
    EXPECT_EQ(c, 0x1B);
    EXPECT_EQ(ConsoleReadChar(), 0x1B);
}

// The hooks take no arguments, so they report through this shared counter; a test that checks it
// sets it to zero first.
int hookCalls = 0;
bool CountingHook() {
    ++hookCalls;
    return false;
}
// Leaves the wait by unwinding through ConsoleReadChar, so the decoder state must be cleared on
// this path as well.
bool ThrowingHook() {
    ++hookCalls;
    throw ResumeTransfer{};
}
// True leaves the break to the program: ConsoleReadCharOrBreak then returns nullopt, while
// ConsoleReadChar keeps waiting. False continues the wait in either case that the tests try with
// ConsoleReadChar.
bool ProgramsBreakHook() {
    ++hookCalls;
    return true;
}

TEST_F(ConsolePrimitives, BreakDuringTheWaitAsksTheHookAndWaitsOnWhenItReturns) {
    hookCalls = 0;
    SetBreakDuringWaitHook(CountingHook);
    term.Interrupt().Type("a");
    EXPECT_EQ(ConsoleReadChar(), 'a');
    EXPECT_EQ(hookCalls, 1);

    SetBreakDuringWaitHook(nullptr);
    term.Interrupt().Type("b");
    EXPECT_EQ(ConsoleReadChar(), 'b');
}

TEST_F(ConsolePrimitives, ABreakLeftToTheProgramEndsOnlyItsWait) {
    hookCalls = 0;
    SetBreakDuringWaitHook(ProgramsBreakHook);
    // The break arrives in the middle of a sequence. The two bytes already taken must be dropped,
    // or the k would be decoded as their continuation.
    term.Type("\x1b[").Interrupt().Type("k");
    EXPECT_EQ(ConsoleReadCharOrBreak(), std::nullopt);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_FALSE(TheConsole().keys.Partial());
    EXPECT_EQ(ConsoleReadCharOrBreak(), 'k') << "the next key is not lost";

    // The scan code of an extended key is no wait: it comes, break or not.
    term.Type("\x1b[A");
    EXPECT_EQ(ConsoleReadCharOrBreak(), 0xE0);
    EXPECT_EQ(ConsoleReadCharOrBreak(), 0x48);

    // Waits of our own go on through such a break.
    term.Interrupt().Type("m");
    EXPECT_EQ(ConsoleReadChar(), 'm');
    // One call from the cut-off sequence and one from the wait for m; the two reads of the arrow
    // key added none.
    EXPECT_EQ(hookCalls, 2);
}

TEST_F(ConsolePrimitives, HookThatThrowsLeavesTheConsoleUsable) {
    hookCalls = 0;
    SetBreakDuringWaitHook(ThrowingHook);
    // B is chosen because Escape, [ and B together form the Down key: a leftover prefix would make
    // the last read return 0xE0.
    term.Type("\x1b[").Interrupt().Type("B");
    EXPECT_THROW(ConsoleReadChar(), ResumeTransfer);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_FALSE(TheConsole().keys.Partial()) << "the cut-off sequence must not glue onto later keys";
    EXPECT_EQ(ConsoleReadChar(), 'B');
}

TEST_F(ConsolePrimitives, BreakDuringAPeekGoesToTheHookToo) {
    hookCalls = 0;
    SetBreakDuringWaitHook(CountingHook);
    term.Interrupt();
    uint8_t c = 0;
    EXPECT_FALSE(ConsolePeekChar(c));
    EXPECT_EQ(hookCalls, 1);
}

TEST_F(ConsolePrimitives, EndOfInputEndsTheProcess) {
    term.End();
    // The death test runs the read in a child process, so the exit does not stop the test program.
    // The empty pattern accepts whatever is written to stderr.
    EXPECT_EXIT(ConsoleReadChar(), ::testing::ExitedWithCode(1), "");
}

TEST_F(ConsolePrimitives, WriteIsOneWriteOfTheBytesAsTheyAre) {
    const char bytes[] = {'A', '\n', char(0xC3), char(0xA4), char(0x00), char(0xFF)};
    ConsoleWrite(bytes, sizeof bytes);
    ConsoleWrite("ok");
    // A length of zero still reaches the terminal as a write, which accounts for the third, empty
    // entry.
    ConsoleWrite(bytes, 0);
    ASSERT_EQ(term.writes.size(), 3u);
    EXPECT_EQ(term.writes[0], std::string(bytes, sizeof bytes));
    EXPECT_EQ(term.writes[1], "ok");
    EXPECT_EQ(term.writes[2], "");
}

TEST_F(ConsolePrimitives, StartLineWritesCrLfOnlyWhenTheLastByteLeftALineOpen) {
    struct Case {
        const char* written;   // before ConsoleStartLine
        const char* added;
    };
    // Either CR or LF as the last byte counts as a closed line. The rule looks at bytes, not at
    // the cursor: the clear-screen sequence ends in J and therefore leaves a line open.
    const Case cases[] = {
        {"", ""},                    // nothing written yet
        {"abc", "\r\n"},
        {"abc\r\n", ""},
        {"abc\r", ""},
        {"abc\n", ""},
        {"\r\nabc", "\r\n"},
        {"\x1b[2J", "\r\n"},
    };
    for (const Case& c : cases) {
        TheConsole().Reset();
        term.writes.clear();
        ConsoleWrite(c.written);
        ConsoleWrite("", 0);   // an empty write changes nothing
        ConsoleStartLine();
        std::string all;
        for (const std::string& w : term.writes) all += w;
        EXPECT_EQ(all, std::string(c.written) + c.added) << c.written;
    }
}

// ---- the idle wait ---------------------------------------------------------

int64_t fakeNow = 0;
// Time moves only when a test changes fakeNow. The scripted terminal returns at once whatever the
// timeout, so waits add nothing to the gap between polls.
int64_t FakeClock() { return fakeNow; }

class IdleWait : public ConsoleFixture {
protected:
    void SetUp() override {
        // The base resets the console, so it has to run before the fake clock is installed.
        ConsoleFixture::SetUp();
        fakeNow = 1'000'000;
        TheConsole().clock = FakeClock;
    }
    // A program's empty polls, `transfers` control transfers (8080) and gapNs
    // apart, with no other system call between them; returns the timeouts
    // used.
    std::vector<int> Poll(int n, uint64_t transfers, int64_t gapNs = 5000) {
        term.timeouts.clear();
        uint8_t c;
        for (int i = 0; i < n; ++i) {
            work.transfers += transfers;
            ++work.traps;
            fakeNow += gapNs;
            // Needs an empty script, since a waiting key would make the poll succeed and fail this
            // check.
            EXPECT_FALSE(ConsolePeekChar(c, &work));
        }
        return term.timeouts;
    }
    static int Waits(const std::vector<int>& timeouts) {
        int n = 0;
        for (int t : timeouts) n += t > 0;
        return n;
    }
    // Running totals that are kept between calls of Poll, so a second call continues the same run
    // of polls.
    ProgramWork work;
};

TEST_F(IdleWait, AProgramThatOnlyPollsWaitsInThePollAndAKeyEndsIt) {
    // Polls count from 0, so the last one here, number 1,000, merely starts the measured span. The
    // next ten come 1 ms apart and wait 1, 2, 4, 8, 16 and then 20 ms.
    EXPECT_EQ(Waits(Poll(IdlePoll::RunBeforeWaiting + 1, 4)), 0);
    auto timeouts = Poll(10, 4, 1'000'000);
    EXPECT_EQ(Waits(timeouts), 10);
    EXPECT_EQ(timeouts.back(), IdlePoll::LongestWaitMs);
    term.Type("k");
    uint8_t c = 0;
    // Advances the counts by hand as Poll does, because Poll itself expects no key.
    work.transfers += 4;
    ++work.traps;
    ASSERT_TRUE(ConsolePeekChar(c, &work));
    EXPECT_EQ(c, 'k');
    EXPECT_EQ(ConsoleReadChar(), 'k');
    EXPECT_EQ(Waits(Poll(100, 4)), 0) << "the key began a new run";
}

TEST_F(IdleWait, NoWaitForAWorkingProgramForOurOwnPeeksOrWhenSwitchedOff) {
    // 26 transfers between polls count as work, so even 5,000 polls never build up a run.
    EXPECT_EQ(Waits(Poll(5000, 26)), 0);
    // Peeks that are no program's poll.
    term.timeouts.clear();
    uint8_t c;
    // Without a ProgramWork there are no counts to judge by, so the number of peeks does not
    // matter.
    for (int i = 0; i < 5000; ++i) EXPECT_FALSE(ConsolePeekChar(c));
    EXPECT_EQ(Waits(term.timeouts), 0);
    TheConsole().idleWaits = false;
    // The 4,000 polls after the first thousand span 20 ms, enough for waits if idleWaits were on.
    EXPECT_EQ(Waits(Poll(5000, 4)), 0);
}

}  // namespace
}  // namespace orvell
