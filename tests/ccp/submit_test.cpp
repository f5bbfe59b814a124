// Jobs of DRI's SUBMIT: the record handling of $$$.SUB, and the command
// loop taking the job's lines at the prompt.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ccp/submit.h"
#include "ccp_test.h"

namespace orvell::test {
namespace {

constexpr size_t Record = SubmitRecordSize;

// One record as SUBMIT writes it: the length, the line, a NUL, and what
// its buffer held after that.
std::string JobRecord(const std::string& line, const std::string& rest = "$$$") {
    std::string record = char(line.size()) + line + '\0' + rest;
    record.resize(Record, '\x1a');
    return record;
}

TEST(SubmitStep, TheLastRecordGivesTheLineAndTheFileKeepsTheRest) {
    struct Case {
        const char* what;
        uint32_t size;       // the whole file
        std::string record;  // its last record, as read
        bool hasLine;
        std::string line;
        bool remove;
        uint32_t keep;
    };
    std::string noNul(Record, 'x');
    noNul[0] = 5;
    std::string overLong(Record, 'y');
    overLong[0] = char(0xC8);   // counts more than the record holds
    const Case cases[] = {
        {"empty file", 0, "", false, "", true, 0},
        {"one record", 128, JobRecord("DIR *.COM"), true, "DIR *.COM", true, 0},
        {"three records", 384, JobRecord("TYPE X"), true, "TYPE X", false, 256},
        {"an empty line", 256, JobRecord(""), true, "", false, 128},
        {"no NUL after the length", 128, noNul, true, "xxxxx", true, 0},
        {"a NUL inside the length", 128, std::string("\x06" "AB\0CD\0", 7), true, "AB", true, 0},
        {"length past the record", 256, overLong, true, std::string(127, 'y'), false, 128},
        {"a short last record", 130, std::string("\x01Z", 2), true, "Z", false, 128},
        {"a record of one byte", 129, std::string("\x04", 1), true, "", false, 128},
    };
    for (const Case& c : cases) {
        const SubmitStep step =
            PlanSubmitStep(c.size, reinterpret_cast<const uint8_t*>(c.record.data()), c.record.size());
        EXPECT_EQ(step.hasLine, c.hasLine) << c.what;
        EXPECT_EQ(step.line, c.line) << c.what;
        EXPECT_EQ(step.remove, c.remove) << c.what;
        if (!c.remove) {
            EXPECT_EQ(step.keep, c.keep) << c.what;
        }
    }
    EXPECT_EQ(LastSubmitRecord(0), 0u);
    EXPECT_EQ(LastSubmitRecord(1), 0u);
    EXPECT_EQ(LastSubmitRecord(128), 0u);
    EXPECT_EQ(LastSubmitRecord(129), 128u);
    EXPECT_EQ(LastSubmitRecord(384), 256u);
}

class SubmitJob : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        InstallBdos();
        setenv("CCP-PROMPT", "P>", 1);
    }
    void TearDown() override {
        unsetenv("CCP-PROMPT");
        DriveTest::TearDown();
    }
    // A job file of the lines, first line first (its records in reverse order).
    void WriteJob(const std::vector<std::string>& lines) {
        std::string file;
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) file += JobRecord(*line);
        WriteFile('A', "$$$.SUB", file);
    }
    off_t JobSize() const {
        struct stat st {};
        return stat(OnDrive('A', "$$$.SUB").c_str(), &st) == 0 ? st.st_size : -1;
    }
};

TEST_F(SubmitJob, EachTakeRemovesTheLastRecordAndTheLastTakeTheFile) {
    WriteJob({"ONE", "TWO", "THREE"});
    char line[BatchLineSize];
    const char* expected[] = {"ONE", "TWO", "THREE"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(int(TakeSubmitLine(line, sizeof line).status), int(SubmitStatus::Line)) << i;
        EXPECT_STREQ(line, expected[i]);
        EXPECT_EQ(JobSize(), i < 2 ? off_t((2 - i) * Record) : -1) << i;
    }
    EXPECT_EQ(int(TakeSubmitLine(line, sizeof line).status), int(SubmitStatus::None));
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0) << "the file is closed again";
}

// A job file that cannot be read or cut: its message, no line, and the
// keyboard is read in the same pass.
TEST_F(SubmitJob, AJobFileThatCannotBeTakenShowsItsMessageOnce) {
    MakeDirectory('A', "$$$.SUB");
    char line[BatchLineSize];
    EXPECT_EQ(int(TakeSubmitLine(line, sizeof line).status), int(SubmitStatus::Error));
    OutputCapture capture;
    ScriptedTerminal terminal("b:\r");
    NextCommand();
    capture.Stop();
    EXPECT_TRUE(terminal.AllTyped());
    EXPECT_EQ(TheCommandProcessor().currentDrive, 2);
    EXPECT_FALSE(TheCommandProcessor().submitJob);
    EXPECT_NE(capture.Text().find("SYS"), std::string::npos) << capture.Text();
}

// The loop runs the job's lines at the prompt, echoed as batch lines, and
// reads the keyboard again once the file is gone; ECHO OFF in the job lasts
// until its end.
TEST_F(SubmitJob, TheLoopRunsTheJobBeforeTheKeyboard) {
    CommandState& state = TheCommandProcessor();
    WriteJob({"b:", "@c:", "echo off", "a:"});
    OutputCapture capture;
    ScriptedTerminal terminal("b:\r");
    uint16_t drives[5];
    bool echoOff[5], job[5], typed[5];
    off_t sizes[5];
    for (int i = 0; i < 5; ++i) {
        NextCommand();
        drives[i] = state.currentDrive;
        echoOff[i] = state.Echo(EchoFlag::EchoOff);
        job[i] = state.submitJob;
        typed[i] = terminal.AllTyped();
        sizes[i] = JobSize();
    }
    capture.Stop();
    const uint16_t expectedDrives[5] = {2, 3, 3, 1, 2};
    const bool expectedEchoOff[5] = {false, false, true, true, false};
    const bool expectedJob[5] = {true, true, true, true, false};
    const bool expectedTyped[5] = {false, false, false, false, true};
    const off_t expectedSizes[5] = {3 * Record, 2 * Record, Record, -1, -1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(drives[i], expectedDrives[i]) << i;
        EXPECT_EQ(echoOff[i], expectedEchoOff[i]) << i;
        EXPECT_EQ(job[i], expectedJob[i]) << i;
        EXPECT_EQ(typed[i], expectedTyped[i]) << i;
        EXPECT_EQ(sizes[i], expectedSizes[i]) << i;
    }
    EXPECT_EQ(capture.Text(), "\r\nP>b:\r\n\r\nP>echo off\r\n\r\nP>b:\r\n");
}

// A running batch file goes first: a job that a batch line leaves runs when
// the batch file has ended; a batch file that a job line starts runs whole
// before the job's next line.
TEST_F(SubmitJob, ABatchFileRunsWholeBetweenJobLines) {
    CommandState& state = TheCommandProcessor();
    WriteFile('A', "INNER.SUB", "b:\r\n");
    WriteJob({"inner", "c:"});
    OutputCapture capture;
    NextCommand();   // starts INNER.SUB
    EXPECT_NE(state.batchFile, 0);
    NextCommand();   // its line
    EXPECT_EQ(state.currentDrive, 2);
    NextCommand();   // its end
    EXPECT_EQ(state.batchFile, 0);
    NextCommand();   // the job's last line
    EXPECT_EQ(state.currentDrive, 3);
    EXPECT_EQ(JobSize(), -1);
}

TEST_F(SubmitJob, BreakQuestionKeepsOrDeletesTheJob) {
    CommandState& state = TheCommandProcessor();
    Machine& m = TheMachine();
    WriteJob({"b:", "c:", "a:"});
    {
        OutputCapture capture;
        NextCommand();
    }
    // No: the job goes on.
    m.Set(RunFlag::BreakPending);
    {
        OutputCapture capture;
        ScriptedTerminal terminal("n\r");
        EnterCommandLoop();
        EXPECT_EQ(capture.Text().find(AbandonBatchQuestion), 0u);
    }
    EXPECT_EQ(JobSize(), off_t(2 * Record));
    EXPECT_TRUE(state.submitJob);
    // Yes: the file goes, and so does ECHO OFF of the job.
    state.SetEcho(EchoFlag::EchoOff, true);
    m.Set(RunFlag::BreakPending);
    {
        OutputCapture capture;
        ScriptedTerminal terminal("j\r");
        EnterCommandLoop();
    }
    EXPECT_EQ(JobSize(), -1);
    EXPECT_FALSE(state.submitJob);
    EXPECT_FALSE(state.Echo(EchoFlag::EchoOff));
    EXPECT_FALSE(m.Test(RunFlag::BreakPending));
}

}  // namespace
}  // namespace orvell::test
