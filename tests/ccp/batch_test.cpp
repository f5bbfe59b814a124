// The batch reader and the batch file's life.
#include "ccp/batch.h"

#include <cstring>
#include <string>
#include <vector>

#include "ccp/state.h"
#include "ccp_test.h"

namespace orvell {
namespace {

using test::DriveTest;

// A byte script: one byte per read, an optional failing read, and a record
// of every give-back.
class ScriptSource : public BatchSource {
public:
    explicit ScriptSource(std::string bytes, size_t failAt = std::string::npos, host::Error failure = 30)
        : bytes_(std::move(bytes)), failAt_(failAt), failure_(failure) {}
    host::Error ReadByte(uint8_t& byte, bool& got) override {
        ++reads;
        if (position == failAt_) return failure_;
        got = position < bytes_.size();
        if (got) byte = static_cast<uint8_t>(bytes_[position++]);
        return 0;
    }
    host::Error GiveBack() override {
        ++giveBacks;
        if (failGiveBack) return 6;
        --position;
        return 0;
    }
    size_t position = 0;
    int reads = 0;
    int giveBacks = 0;
    bool failGiveBack = false;

private:
    std::string bytes_;
    size_t failAt_;
    host::Error failure_;
};

// Every line until End or Error; the last element is "<end>" or "<error n>".
std::vector<std::string> AllLines(BatchSource& source, const char* parameters) {
    std::vector<std::string> lines;
    char line[BatchLineSize];
    for (int guard = 0; guard < 100; ++guard) {
        BatchResult r = AssembleBatchLine(source, parameters, line);
        if (r.status == BatchStatus::End) {
            lines.push_back("<end>");
            return lines;
        }
        if (r.status == BatchStatus::Error) {
            lines.push_back("<error " + std::to_string(r.error) + ">");
            return lines;
        }
        lines.emplace_back(line);
    }
    lines.push_back("<no end>");
    return lines;
}

using Lines = std::vector<std::string>;

TEST(AssembleBatchLineTest, LineEnds) {
    struct Case {
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"", {"<end>"}},                                             // empty file: nothing executed
        {"one\r\ntwo\r\n", {"one", "two", "<end>"}},
        {"last", {"last", "<end>"}},                                 // no CR at the end
        {"last\r", {"last", "<end>"}},                               // CR without LF at the end
        {"a\rb\rc\r", {"a", "b", "c", "<end>"}},                     // CR alone ends lines
        {"a\nb\nc\n", {"a", "b", "c", "<end>"}},                     // LF alone too (Linux text files)
        {"a\n\nb", {"a", "", "b", "<end>"}},
        {"echo %1\nx%\ny", {"echo x", "x", "y", "<end>"}},          // a marker at LF is dropped
        {"a\r\n\nb\r\rc", {"a", "", "b", "", "c", "<end>"}},
        {"\r\n\r\nx\r\n", {"", "", "x", "<end>"}},                   // empty lines are lines
        {"a\r\n\x1a" "b\r\n", {"a", "<end>"}},                       // Ctrl-Z at a line start ends the file
        {"ab\x1a" "cd\r\n", {"ab", "cd", "<end>"}},                  // Ctrl-Z after text ends only the line
        {"a\r\r\n", {"a", "", "<end>"}},
        {"tab\there\r\n", {"tab\there", "<end>"}},
    };
    for (const Case& c : cases) {
        ScriptSource source(c.bytes);
        EXPECT_EQ(AllLines(source, "job x"), c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST(AssembleBatchLineTest, EndIsReportedAgainAndCtrlZStopsReading) {
    ScriptSource source("a\r\n\x1a" "never read");
    char line[BatchLineSize];
    ASSERT_EQ(AssembleBatchLine(source, "", line).status, BatchStatus::Line);
    ASSERT_EQ(AssembleBatchLine(source, "", line).status, BatchStatus::End);
    EXPECT_EQ(source.position, 4u);   // nothing after the Ctrl-Z was read

    ScriptSource eof("x");
    ASSERT_EQ(AssembleBatchLine(eof, "", line).status, BatchStatus::Line);
    EXPECT_EQ(AssembleBatchLine(eof, "", line).status, BatchStatus::End);
    EXPECT_EQ(AssembleBatchLine(eof, "", line).status, BatchStatus::End);
}

TEST(AssembleBatchLineTest, OneReadPerByteAndOneGiveBackPerBareCr) {
    ScriptSource source("ab\rcd\r\nef");
    EXPECT_EQ(AllLines(source, ""), (Lines{"ab", "cd", "ef", "<end>"}));
    // 9 bytes, the 'c' read twice (given back once), and the final end read
    // twice (once ending "ef", once reporting the end).
    EXPECT_EQ(source.giveBacks, 1);
    EXPECT_EQ(source.reads, 9 + 1 + 2);
}

TEST(AssembleBatchLineTest, Markers) {
    const char* parameters = "job a.txt b";
    struct Case {
        std::string bytes;
        std::string line;
    };
    const Case cases[] = {
        {"copy %1 $2.bak", "copy a.txt b.bak"},
        {"echo %0", "echo job"},
        {"era %3", "era "},       // a missing parameter inserts nothing
        {"%%", "%"}, {"$$", "$$"}, {"%a", "a"}, {"$a", "$a"},
        {"$%1", "$%1"},           // a byte after a marker is never a marker
        {"%$1", "$1"},
        {"%%1", "%1"},
        {"50%", "50"},            // a marker pending at the end is dropped
        {"x$\r", "x"},
        {"%9%1%0", "a.txtjob"},
        {"%1%2", "a.txtb"},
    };
    for (const Case& c : cases) {
        ScriptSource source(c.bytes);
        char line[BatchLineSize];
        ASSERT_EQ(AssembleBatchLine(source, parameters, line).status, BatchStatus::Line) << c.bytes;
        EXPECT_EQ(std::string(line), c.line) << c.bytes;
    }
}

TEST(AssembleBatchLineTest, ParametersAreTheWordsOfTheLine) {
    struct Case {
        const char* parameters;
        std::string line;
    };
    const Case cases[] = {
        {"  job,a;b\tc\nd  e", "job|a|b|c|d|e"},   // every word separator, leading ones skipped
        {"@job x", "@job|x||||"},                   // "@" is part of the word
        {"", "|||||"},
    };
    for (const Case& c : cases) {
        ScriptSource source("%0|%1|%2|%3|%4|%5");
        char line[BatchLineSize];
        ASSERT_EQ(AssembleBatchLine(source, c.parameters, line).status, BatchStatus::Line);
        EXPECT_EQ(std::string(line), c.line) << c.parameters;
    }
}

TEST(AssembleBatchLineTest, LongLinesKeep254Characters) {
    {
        ScriptSource source(std::string(300, 'x') + "%1\r\nnext\r\n");
        EXPECT_EQ(AllLines(source, "job arg"), (Lines{std::string(254, 'x'), "next", "<end>"}));
    }
    {
        // A parameter is cut where the line is full.
        ScriptSource source(std::string(250, 'x') + "%1" + "yz");
        char line[BatchLineSize];
        AssembleBatchLine(source, "job abcdefgh", line);
        EXPECT_EQ(std::string(line), std::string(250, 'x') + "abcd");
    }
    {
        // "$a" with room for one more character keeps the "$".
        ScriptSource source(std::string(253, 'x') + "$a");
        char line[BatchLineSize];
        AssembleBatchLine(source, "", line);
        EXPECT_EQ(std::string(line), std::string(253, 'x') + "$");
    }
}

TEST(AssembleBatchLineTest, ReadErrors) {
    {
        ScriptSource source("abc\r\n", 1, 30);
        EXPECT_EQ(AllLines(source, ""), (Lines{"<error 30>"}));
    }
    {
        // The read after the CR fails: the line is not delivered.
        ScriptSource source("abc\rd", 4, 5);
        EXPECT_EQ(AllLines(source, ""), (Lines{"<error 5>"}));
    }
    {
        ScriptSource source("abc\rd");
        source.failGiveBack = true;
        EXPECT_EQ(AllLines(source, ""), (Lines{"<error 6>"}));
    }
}

// ---- the batch file through the host ---------------------------------------------------

class BatchFileTest : public DriveTest {
protected:
    host::Handle OpenBatch(const std::string& name, const std::string& content) {
        WriteFile('A', name, content);
        host::Handle handle = 0;
        uint16_t action = 0;
        EXPECT_EQ(host::Open(name, handle, action, 0, 0, host::openflag::OpenIfExists, 0xA0), 0);
        return handle;
    }
};

TEST_F(BatchFileTest, ReadsLinesAndClosesAtTheEnd) {
    CommandState& state = TheCommandProcessor();
    std::strcpy(state.commandLine, "job one two");
    host::Handle handle = OpenBatch("JOB.SUB", "echo %2\rb %1\r\nc\r");
    StartBatchFile(handle);
    ASSERT_EQ(state.batchFile, handle);

    ASSERT_EQ(ReadBatchLine().status, BatchStatus::Line);
    EXPECT_STREQ(state.batchLine, "echo two");
    ASSERT_EQ(ReadBatchLine().status, BatchStatus::Line);   // the 'b' after the bare CR was given back
    EXPECT_STREQ(state.batchLine, "b one");
    ASSERT_EQ(ReadBatchLine().status, BatchStatus::Line);
    EXPECT_STREQ(state.batchLine, "c");
    EXPECT_EQ(ReadBatchLine().status, BatchStatus::End);
    EXPECT_EQ(state.batchFile, 0);
    EXPECT_FALSE(host::IsOpen(handle));
    EXPECT_STREQ(state.commandLine, "job one two");   // the parameters stay
}

// The "<" lines after a command line are its program's answers, up to the
// first line that is none, which the reader then gives next (bare CR line
// ends and a Ctrl-Z line end included).
TEST_F(BatchFileTest, AnswerLinesFollowTheirCommandAndStopAtTheNextCommand) {
    CommandState& state = TheCommandProcessor();
    std::strcpy(state.commandLine, "job x.hex");
    StartBatchFile(OpenBatch("JOB.SUB", "ddt %1\r\n<d100\r<\r\n< g0 $1\x1a\r\nstat\r\n<late\r\n"));
    ASSERT_EQ(ReadBatchLine().status, BatchStatus::Line);
    EXPECT_STREQ(state.batchLine, "ddt x.hex");
    const std::vector<std::string> answers = ReadBatchAnswers();
    EXPECT_EQ(answers, (std::vector<std::string>{"d100", "", " g0 x.hex"}));
    ASSERT_EQ(ReadBatchLine().status, BatchStatus::Line);
    EXPECT_STREQ(state.batchLine, "") << "the line end after the Ctrl-Z";
    ASSERT_EQ(ReadBatchLine().status, BatchStatus::Line);
    EXPECT_STREQ(state.batchLine, "stat");
    EXPECT_EQ(ReadBatchAnswers(), (std::vector<std::string>{"late"}));
    EXPECT_TRUE(ReadBatchAnswers().empty()) << "at the end of the file";
    EXPECT_EQ(ReadBatchLine().status, BatchStatus::End);
    EXPECT_TRUE(ReadBatchAnswers().empty()) << "no batch file";
}

TEST_F(BatchFileTest, ReadErrorClosesTheFile) {
    CommandState& state = TheCommandProcessor();
    // A handle open for writing only cannot be read.
    WriteFile('A', "W.SUB", "x\r\n");
    host::Handle handle = 0;
    uint16_t action = 0;
    ASSERT_EQ(host::Open("W.SUB", handle, action, 0, 0, host::openflag::OpenIfExists, 0x91), 0);
    StartBatchFile(handle);
    BatchResult result = ReadBatchLine();
    EXPECT_EQ(result.status, BatchStatus::Error);
    EXPECT_NE(result.error, 0);
    EXPECT_EQ(state.batchFile, 0);
    EXPECT_FALSE(host::IsOpen(handle));
}

TEST_F(BatchFileTest, EchoStateOfTheFirstFileSurvivesReplacement) {
    CommandState& state = TheCommandProcessor();
    state.SetEcho(EchoFlag::EchoOff, false);
    host::Handle first = OpenBatch("ONE.SUB", "a\r\n");
    StartBatchFile(first);
    EXPECT_FALSE(state.Echo(EchoFlag::SavedEchoOff));

    state.SetEcho(EchoFlag::EchoOff, true);   // ECHO OFF inside the first file
    host::Handle second = OpenBatch("TWO.SUB", "b\r\n");
    StartBatchFile(second);
    EXPECT_FALSE(host::IsOpen(first));        // replaced, never read again
    EXPECT_EQ(state.batchFile, second);
    EXPECT_FALSE(state.Echo(EchoFlag::SavedEchoOff));

    RestoreEchoState();
    EXPECT_FALSE(state.Echo(EchoFlag::EchoOff));

    CloseBatchFile();
    EXPECT_EQ(state.batchFile, 0);
    EXPECT_FALSE(host::IsOpen(second));
    state.SetEcho(EchoFlag::EchoOff, true);
    StartBatchFile(OpenBatch("THREE.SUB", ""));
    EXPECT_TRUE(state.Echo(EchoFlag::SavedEchoOff));   // saved at a start with none active
}

}  // namespace
}  // namespace orvell
