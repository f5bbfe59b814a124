// The command loop, the search for .SUB and .COM files, and the program
// loader, run in this process on temporary drives.
#include "ccp/loop.h"

#include <cstring>
#include <string>

#include "bdos/batch_answers.h"
#include "bdos/bdos.h"
#include "bdos/resume.h"
#include "bdos/stop_rules.h"
#include "ccp/batch.h"
#include "ccp/commands.h"
#include "ccp/debugging.h"
#include "ccp/loader.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "ccp_test.h"
#include "debugger/breakpoints.h"
#include "machine/cpu.h"
#include "machine/image.h"

namespace orvell {
namespace {

using test::DriveTest;
using test::OutputCapture;
using test::ScriptedTerminal;

// Drives the command processor inside the test process: whole lines go through Run or
// ExecuteCommand, single turns of the loop through NextCommand, the loop's entry steps through
// EnterCommandLoop, and the loader through PrepareProgram and ReadProgramSettings. The results are
// read from the shared command, machine and BDOS state and from the captured console output. A
// capture or scripted terminal has to exist before the step it observes. SetUp fixes the prompt as
// "P>", which is what lets the tests compare console output byte for byte.
class LoopTest : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        InstallBdos();
        setenv("CCP-PROMPT", "P>", 1);
        // ReadProgramSettings looks at these variables, so values inherited from the shell could
        // change a result; DEBUG=ON, for one, plants a breakpoint at the program's start.
        for (const char* v : {"DEBUG", "BREAK", "ASCII_SIZE"}) unsetenv(v);
    }
    void TearDown() override {
        unsetenv("CCP-PROMPT");
        DriveTest::TearDown();
    }
    // Returns an open handle for the caller to pass to StartBatchFile; from then on
    // state.batchFile is nonzero until the batch ends.
    host::Handle OpenBatch(const std::string& name, const std::string& content) {
        WriteFile('A', name, content);
        host::Handle handle = 0;
        uint16_t action = 0;
        EXPECT_EQ(host::Open(name, handle, action, 0, 0, host::openflag::OpenIfExists, 0xA0), 0);
        return handle;
    }
};

// Looks for the message number alone, so the wording of the message does not matter to the tests.
bool Shows(const std::string& output, const char* number) { return output.find(number) != std::string::npos; }

// ---- drive changes ---------------------------------------------------------------------

TEST_F(LoopTest, DriveChange) {
    CommandState& state = TheCommandProcessor();
    EXPECT_EQ(Run("b:"), "");
    EXPECT_EQ(state.currentDrive, 2);
    // The two numbers have different bases: the command processor counts A as 1, the host counts
    // it as 0, so B is 2 here and 1 there.
    EXPECT_EQ(host::CurrentDrive(), 1);

    // A word after the drive makes the line a syntax error, and neither drive number may move.
    EXPECT_TRUE(Shows(Run("C: x"), "SYS1003"));
    EXPECT_EQ(state.currentDrive, 2);
    EXPECT_EQ(host::CurrentDrive(), 1);

    EXPECT_TRUE(Shows(Run("q:"), "SYS0015"));
    EXPECT_TRUE(Shows(Run("Q:"), "SYS0015"));
    EXPECT_EQ(state.currentDrive, 2);

    EXPECT_EQ(Run("a:,"), "");   // trailing separators are nothing
    EXPECT_EQ(state.currentDrive, 1);
}

// ---- the search -------------------------------------------------------------------------

TEST_F(LoopTest, SearchMessages) {
    WriteFile('A', "X.EXE", "x");
    MakeDirectory('A', "UTIL");
    MakeDirectory('A', "A.B");
    MakeDirectory('A', "DD.COM");   // opening it fails with an error other than 110
    struct Case {
        const char* line;
        const char* message;
    };
    // SYS0003 means a directory of the path is missing, SYS1041 that the name was not found in a
    // directory that exists. UTIL is on drive A only, so B:\UTIL\X gives the first and UTIL\NOSUCH
    // the second.
    const Case cases[] = {
        {"nosuch", "SYS1041"},
        {"x.exe", "SYS1041"},          // neither SUB nor COM
        {"x.", "SYS1041"},
        {"abcdefghi", "SYS1041"},      // names of any length are looked for
        {"abcdefghijklm", "SYS1041"},
        {"NOSUCH\\X", "SYS0003"},
        {"B:\\UTIL\\X", "SYS0003"},
        {"UTIL\\NOSUCH", "SYS1041"},
        {"UTIL", "SYS1041"},           // directory: UTIL.SUB or UTIL.COM next to it
        {"..", "SYS1041"},             // a dot among the last three characters
        {"A.B", "SYS1041"},
        {"b:\\", "SYS1041"},
        {"dd", "SYS0005"},             // the second try's error, unchanged
    };
    for (const Case& c : cases) {
        std::string output = Run(c.line);
        EXPECT_TRUE(Shows(output, c.message)) << c.line << ": " << output;
        // Whatever the failure was, no handle may stay in the slot and no batch file may have
        // begun.
        EXPECT_EQ(TheCommandProcessor().fileSlot1, 0) << c.line;
        EXPECT_EQ(TheCommandProcessor().batchFile, 0) << c.line;
    }
}

TEST_F(LoopTest, SubIsPreferredToCom) {
    WriteFile('A', "X.SUB", "line\r\n");
    WriteFile('A', "X.COM", std::string(1, '\xC9'));
    CommandState& state = TheCommandProcessor();
    // Set before the start, because starting a batch file saves the echo state of that moment;
    // SavedEchoOff shows it below.
    state.SetEcho(EchoFlag::EchoOff, true);
    EXPECT_EQ(Run("x a b"), "");
    EXPECT_NE(state.batchFile, 0);
    // The open file has moved from the slot to batchFile, so the slot must no longer hold it.
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);
    EXPECT_TRUE(state.Echo(EchoFlag::SavedEchoOff));
    ASSERT_EQ(ReadBatchLine().status, BatchStatus::Line);
    EXPECT_STREQ(state.batchLine, "line");
    // Without this, the check of batchFile after the next command could pass on the file that is
    // still open.
    CloseBatchFile();

    EXPECT_EQ(Run("X.sub"), "");
    EXPECT_NE(state.batchFile, 0);
}

TEST_F(LoopTest, DirectoryNameRunsTheFileBesideIt) {
    MakeDirectory('A', "UTIL");
    MakeDirectory('A', "UTIL/TOOLS");
    WriteFile('A', "UTIL/TOOLS.SUB", "x\r\n");
    EXPECT_EQ(Run("util\\tools"), "");
    EXPECT_NE(TheCommandProcessor().batchFile, 0);
    CloseBatchFile();
    // A trailing backslash changes nothing: this too starts UTIL/TOOLS.SUB, the only batch file
    // there is.
    EXPECT_EQ(Run("util\\tools\\"), "");
    EXPECT_NE(TheCommandProcessor().batchFile, 0);
}

TEST_F(LoopTest, ProgramTooLarge) {
    WriteFile('A', "BIG.COM", std::string(MaxProgramSize + 1, '\x11'));
    Machine& m = TheMachine();
    // Marks the first byte the loader must not touch. 0x0100 through 0xFE00 are 0xFD01 bytes, one
    // more than the 0xFD00 that fit below the resident image at 0xFE00.
    m.memory[0xFE01] = 0x5A;
    EXPECT_EQ(Run("big"), ProgramTooLargeText);
    // The refusal comes after the read: the file's bytes are already in memory, although the
    // program is not run.
    EXPECT_EQ(m.memory[0x0100], 0x11);
    EXPECT_EQ(m.memory[0xFE00], 0x11);   // read up to and including 0xFE00
    EXPECT_EQ(m.memory[0xFE01], 0x5A);
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);
}

TEST_F(LoopTest, ProgramOfTheLargestSizeRunsAndEndsThroughTheResumePoint) {
    std::string program(MaxProgramSize, '\0');
    program[0] = '\xC9';   // RET to 0x0000: the warm boot
    WriteFile('A', "MAX.COM", program);
    Machine& m = TheMachine();
    // The fill makes the bytes checked at the end prove that they were written and not merely left
    // over.
    std::memset(m.memory, 0xAA, 0x100);
    OutputCapture capture;
    // ExecuteCommand does not return from a program that ran: its end throws ResumeTransfer, so
    // statements after such a call are not reached.
    EXPECT_THROW(ExecuteCommand("max b:x.y"), ResumeTransfer);
    capture.Stop();
    EXPECT_EQ(capture.Text(), "");
    EXPECT_FALSE(m.Test(RunFlag::Running));
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);
    EXPECT_EQ(m.memory[0x6C + 1], 0x20);   // Fcb 2 blank
    // The argument's prefix "b:" becomes drive 2 in the first Fcb.
    EXPECT_EQ(m.memory[0x5C], 2);
}

// ---- the loader's memory image -----------------------------------------------------------

class LoaderTest : public LoopTest {
protected:
    // Parses the command word as the loop does and prepares the program.
    void Prepare(const char* line) {
        Machine& m = TheMachine();
        // 0xAA stands for "not written", so the tests can tell the loader's zeros and blanks from
        // bytes it left alone. The second fill runs from 0xFD00 to 0xFFFF and covers the stack
        // word and the resident image.
        std::memset(m.memory, 0xAA, 0x100);
        std::memset(m.memory + 0xFD00, 0xAA, 0x300);
        const char* scan = line;
        PathArgument& arg = TheCommandProcessor().firstPath;
        // Moves scan to the end of the command word. What follows, its leading blank included, is
        // what PrepareProgram turns into the tail and the two Fcbs, so the parse has to come
        // first.
        ASSERT_EQ(ParsePathArgument(scan, arg), 0);
        PrepareProgram(m, arg, scan);
    }
    // The name part of an Fcb: eight characters and three of extension, filled with blanks and
    // without a NUL, hence the fixed length.
    std::string Field(uint16_t address) const {
        return std::string(reinterpret_cast<const char*>(TheMachine().memory + address), 11);
    }
};

TEST_F(LoaderTest, ZeroPageFcbsAndTail) {
    Machine& m = TheMachine();
    // A, HL and the DMA address get known values, because the loader must keep the registers but
    // replace the address.
    m.cpuRegisters = CpuRegisters{};
    m.cpuRegisters.A = 0x12;
    m.cpuRegisters.SetHL(0x3456);
    TheBdos().dmaAddress = 0x1234;
    Prepare("prog a.txt b:b.txt");

    // A jump with its address stored low byte first: C3 03 FF goes to 0xFF03. The one at 0x0005
    // goes to 0xFE00 in the same way.
    EXPECT_EQ(m.memory[0], 0xC3);
    EXPECT_EQ(m.memory[1], 0x03);
    EXPECT_EQ(m.memory[2], 0xFF);
    EXPECT_EQ(m.memory[5], 0xC3);
    EXPECT_EQ(m.memory[6], 0x00);
    EXPECT_EQ(m.memory[7], 0xFE);
    EXPECT_EQ(m.memory[0x50], 0);

    // Drive 0 means that the argument had no prefix; "b:" in the second one gives 2.
    EXPECT_EQ(m.memory[0x5C], 0);
    EXPECT_EQ(Field(0x5D), "A       TXT");
    EXPECT_EQ(m.memory[0x6C], 2);
    EXPECT_EQ(Field(0x6D), "B       TXT");
    // The count covers the leading blank: 1 + 5 for "A.TXT", then 1 + 7 for "B:B.TXT", makes 14.
    // The NUL after the text is not counted, but the string built from 0x81 relies on it.
    EXPECT_EQ(m.memory[0x80], 14);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.memory + 0x81)), " A.TXT B:B.TXT");

    // Bytes the loader does not write.
    for (int a : {0x03, 0x04, 0x08, 0x20, 0x4F, 0x51, 0x5B}) EXPECT_EQ(m.memory[a], 0xAA) << a;

    // The stack starts on the zero word just below 0xFE00, so a plain RET in the program pops 0
    // and lands on the jump at 0x0000.
    EXPECT_EQ(m.cpuRegisters.SP, 0xFDFE);
    EXPECT_EQ(m.cpuRegisters.PC, 0x0100);
    EXPECT_EQ(m.memory[0xFDFE], 0);
    EXPECT_EQ(m.memory[0xFDFF], 0);
    EXPECT_EQ(m.cpuRegisters.A, 0x12);
    EXPECT_EQ(m.cpuRegisters.HL(), 0x3456);
    // The DMA address goes back to 0x0080, the place where the tail lies, whatever the program
    // before had set.
    EXPECT_EQ(TheBdos().dmaAddress, 0x0080);
    EXPECT_TRUE(std::equal(ResidentImage.begin(), ResidentImage.end(), m.memory + 0xFE00));
}

TEST_F(LoaderTest, NoArgumentsGiveBlankFcbsAndAnEmptyTail) {
    Prepare("prog");
    Machine& m = TheMachine();
    EXPECT_EQ(m.memory[0x5C], 0);
    EXPECT_EQ(Field(0x5D), std::string(11, ' '));
    // The four bytes after the name must be zero, not blank like the name.
    for (int i = 12; i < 16; ++i) EXPECT_EQ(m.memory[0x5C + i], 0);
    EXPECT_EQ(m.memory[0x6C], 0);
    EXPECT_EQ(Field(0x6D), std::string(11, ' '));
    EXPECT_EQ(m.memory[0x80], 0);
    EXPECT_EQ(m.memory[0x81], 0);
    // Fcb 2 takes 36 bytes from 0x6C, so it ends at 0x8F and shares 0x80 to 0x8F with the tail. In
    // that shared part the tail must be what the program finds.
    EXPECT_EQ(m.memory[0x90], 0xAA);   // just past Fcb 2
}

// The tail is the rest of the line from the end of the command word, its
// blanks included, upper-cased, at most 126 characters, NUL after it; the
// default Fcbs start at the first argument.
TEST_F(LoaderTest, TailKeepsTheBlankAfterTheCommandWord) {
    struct Case { std::string line, tail, fcb1, fcb2; };
    // A comma stays in the tail, but the Fcb starts behind it. Only ASCII letters are upper-cased,
    // so the byte 0xE1 passes unchanged. In the last case one blank and 200 letters are cut to one
    // blank and 125 letters, and the Fcb takes the first eight of them.
    const Case cases[] = {
        {"cc sieve", " SIEVE", "SIEVE      ", std::string(11, ' ')},
        {"cc   sieve.c  x", "   SIEVE.C  X", "SIEVE   C  ", "X          "},
        {"prog", "", std::string(11, ' '), std::string(11, ' ')},
        {"prog   ", "", std::string(11, ' '), std::string(11, ' ')},   // blanks alone: no argument
        {"b:prog\tx", "\tX", "X          ", std::string(11, ' ')},
        {"prog  ,x\xe1y  z ", "  ,X\xe1Y  Z ", "X\xe1Y        ", "Z          "},
        {"prog " + std::string(200, 'q'), " " + std::string(125, 'Q'), "QQQQQQQQ   ", std::string(11, ' ')},
    };
    Machine& m = TheMachine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Prepare(c.line.c_str());
        EXPECT_EQ(m.memory[0x80], c.tail.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(m.memory + 0x81)), c.tail);
        EXPECT_EQ(Field(0x5D), c.fcb1);
        EXPECT_EQ(Field(0x6D), c.fcb2);
    }
    // Holds only while the long line is the last case: its 126 characters fill 0x81 to 0xFE, which
    // puts the NUL on the last byte before the program area.
    EXPECT_EQ(m.memory[0xFF], 0) << "the NUL after 126 characters";
}

TEST_F(LoaderTest, DriveBytePerCommandPrefix) {
    MakeDirectory('B', "UTIL");
    WriteFile('B', "UTIL/PIP.COM", "x");
    Prepare("B:\\UTIL\\PIP a.txt");
    Machine& m = TheMachine();
    // The byte at 0x50 is the drive the command word named, counted from A as 1; with no prefix it
    // is 0, as the test of the zero page shows.
    EXPECT_EQ(m.memory[0x50], 2);
    EXPECT_EQ(Field(0x5D), "A       TXT");
    Prepare("c:prog");
    EXPECT_EQ(m.memory[0x50], 3);
}

TEST_F(LoaderTest, SettingsReadAtEachStart) {
    Machine& m = TheMachine();
    BdosState& bdos = TheBdos();
    struct Case {
        const char* ascii;
        const char* debug;
        const char* breakValue;
        const char* cpu;
        const char* ports;
        uint8_t mask;
        uint16_t debugSetting, breakSetting;
        CpuMode mode;
        bool autoZ80;
        PortRule portRule;
    };
    constexpr PortRule Stop = PortRule::Stop, Ignore = PortRule::Ignore;
    // Letter case and surrounding blanks do not matter: "z80" and " Z80 " both select the Z80. A
    // value that is not known, such as "16_BIT", "ja", "Z8000" or "IGNORED", acts like an unset
    // variable and gives the default, not an error.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, 0xFF, 0, 0, CpuMode::I8080, false, Stop},
        {"7_bit", "off", "On", "z80", "ignore", 0x7F, 0, 1, CpuMode::Z80, false, Ignore},
        {"16_BIT", "ja", "yes", "Z8000", "IGNORED", 0xFF, 0, 0, CpuMode::I8080, false, Stop},
        {"8_BIT", "on", "ON ", " Z80 ", " IGNORE ", 0xFF, 1, 1, CpuMode::Z80, false, Ignore},
        {nullptr, nullptr, nullptr, "8080", "STOP", 0xFF, 0, 0, CpuMode::I8080, false, Stop},
        {nullptr, nullptr, nullptr, "Auto", nullptr, 0xFF, 0, 0, CpuMode::I8080, true, Stop},
    };
    for (const Case& c : cases) {
        auto set = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1); else unsetenv(name);
        };
        set("ASCII_SIZE", c.ascii);
        set("DEBUG", c.debug);
        set("BREAK", c.breakValue);
        set("CPU", c.cpu);
        set("PORTS", c.ports);
        // The mask, the CPU mode and the stop rules start with values other than the expected
        // ones, so a setting that ReadProgramSettings fails to write shows up even where the
        // default is expected.
        m.consoleMask = 0x01;
        m.cpuMode = c.mode == CpuMode::Z80 ? CpuMode::I8080 : CpuMode::Z80;
        TheStopRules() = StopRules{c.portRule == Stop ? Ignore : Stop, !c.autoZ80};
        ReadProgramSettings(0x0100);
        EXPECT_EQ(TheStopRules().autoZ80, c.autoZ80) << (c.cpu ? c.cpu : "-");
        EXPECT_EQ(TheStopRules().ports, c.portRule) << (c.ports ? c.ports : "-");
        EXPECT_EQ(m.consoleMask, c.mask) << (c.ascii ? c.ascii : "-");
        EXPECT_EQ(bdos.debugSetting.load(), c.debugSetting);
        EXPECT_EQ(bdos.breakSetting.load(), c.breakSetting);
        EXPECT_EQ(m.cpuMode, c.mode) << (c.cpu ? c.cpu : "-");
        // DEBUG ON plants the debugger's temporary breakpoint at the start.
        const BreakpointEntry& start = TheBreakpoints().table[TemporaryBreakpoint0];
        // Both sides are truth values: the breakpoint must be there in full when DEBUG is on, and
        // must not be when it is off.
        EXPECT_EQ(start.flags == BreakpointFlag::Active && start.address == 0x0100 && m.memory[0x0100] == HaltOpcode,
                  c.debugSetting == 1);
        // Cleaned up within the loop, so that a breakpoint from one case cannot be taken for one
        // planted by the next.
        RemoveBreakpoints();
        ClearBreakpoints();
    }
    // The environment and these settings belong to the whole process and would otherwise reach the
    // tests that run later.
    for (const char* v : {"DEBUG", "BREAK", "ASCII_SIZE", "CPU", "PORTS"}) unsetenv(v);
    m.cpuMode = CpuMode::I8080;
    TheStopRules() = StopRules{};
    bdos.debugSetting = 0;
    bdos.breakSetting = 0;
}

// ---- the loop's own steps ------------------------------------------------------------------

TEST_F(LoopTest, AskYesNoUsesTheLettersOfMessageZero) {
    struct Case {
        const char* keys;
        Answer answer;
    };
    // An empty line and "/" count as Invalid just like a wrong letter; asking again is left to the
    // caller.
    const Case cases[] = {
        {"j\r", Answer::Yes}, {"J\r", Answer::Yes}, {"n\r", Answer::No}, {"N\r", Answer::No},
        {"x\r", Answer::Invalid}, {"/\r", Answer::Invalid}, {"\r", Answer::Invalid},
    };
    for (const Case& c : cases) {
        OutputCapture capture;
        ScriptedTerminal terminal(c.keys);
        EXPECT_EQ(AskYesNo(), c.answer) << c.keys;
        EXPECT_TRUE(terminal.AllTyped());
    }
}

TEST_F(LoopTest, BreakQuestionKeepsOrAbandonsTheBatchFile) {
    CommandState& state = TheCommandProcessor();
    Machine& m = TheMachine();
    const std::string question = AbandonBatchQuestion;

    // No, after an invalid answer: asked twice, the batch file goes on.
    StartBatchFile(OpenBatch("JOB.SUB", "x\r\n"));
    // A break is only noted by this flag; EnterCommandLoop acts on it and clears it whichever
    // answer is given.
    m.Set(RunFlag::BreakPending);
    {
        OutputCapture capture;
        ScriptedTerminal terminal("x\rn\r");
        EnterCommandLoop();
        std::string out = capture.Text();
        EXPECT_EQ(out.find(question), 0u);
        // The search begins behind the first question, so a hit proves that it was asked a second
        // time.
        EXPECT_NE(out.find(question, question.size()), std::string::npos);
        EXPECT_TRUE(terminal.AllTyped());
    }
    EXPECT_NE(state.batchFile, 0);
    EXPECT_FALSE(m.Test(RunFlag::BreakPending));

    // Yes: closed, and the echo state of the start comes back.
    state.SetEcho(EchoFlag::EchoOff, true);
    m.Set(RunFlag::BreakPending);
    {
        OutputCapture capture;
        ScriptedTerminal terminal("J\r");
        EnterCommandLoop();
    }
    EXPECT_EQ(state.batchFile, 0);
    // Echo was on when JOB.SUB began and was turned off only afterwards, so closing the file has
    // to turn it on again.
    EXPECT_FALSE(state.Echo(EchoFlag::EchoOff));
    EXPECT_FALSE(m.Test(RunFlag::BreakPending));

    // Without a batch file the break is only cleared.
    m.Set(RunFlag::BreakPending);
    {
        OutputCapture capture;
        EnterCommandLoop();
        EXPECT_EQ(capture.Text(), "");
    }
    EXPECT_FALSE(m.Test(RunFlag::BreakPending));
}

TEST_F(LoopTest, EntrySelectsTheCurrentDriveAgain) {
    TheCommandProcessor().currentDrive = 3;
    ASSERT_EQ(host::SelectDrive(1), 0);   // as a program might
    EnterCommandLoop();
    // The command processor's own drive wins over the host's: currentDrive 3 is C, which the host
    // calls 2, while SelectDrive(1) had moved it to B.
    EXPECT_EQ(host::CurrentDrive(), 2);
}

TEST_F(LoopTest, EntryPutsBackTheByteUnderAStartHaltThatNeverRan) {
    // DEBUG ON planted the start HALT; a Ctrl-C abandoned the start.
    TheMachine().memory[0x0100] = 0x3E;
    // Writes HALT, 0x76, over the 0x3E. The entry has to undo both parts, the byte in memory and
    // the record that a breakpoint is planted.
    PlantStartBreakpoint(0x0100);
    ASSERT_EQ(TheMachine().memory[0x0100], 0x76);
    EnterCommandLoop();
    EXPECT_EQ(TheMachine().memory[0x0100], 0x3E);
    EXPECT_FALSE(AnyBreakpointPlanted());
}

TEST_F(LoopTest, StartCommandRunsFirstWithoutTheEntrySteps) {
    CommandState& state = TheCommandProcessor();
    // The command is taken from this buffer, so it has to be filled before the pending flag makes
    // the loop run it.
    std::strcpy(state.commandLine, "b:");
    state.startFlags = StartFlag::StartCommandPending | StartFlag::ExitWhenIdle;
    TheMachine().Set(RunFlag::BreakPending);
    OutputCapture capture;
    EnterCommandLoop();
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(state.currentDrive, 2);
    // The pending flag is used up, so the command runs once; ExitWhenIdle must survive it.
    EXPECT_EQ(state.startFlags, StartFlag::ExitWhenIdle);
    EXPECT_TRUE(TheMachine().Test(RunFlag::BreakPending));   // the break check was skipped
}

TEST_F(LoopTest, BatchLinesArePromptedAndEchoedUnlessMarked) {
    CommandState& state = TheCommandProcessor();
    StartBatchFile(OpenBatch("JOB.SUB", "b:\r\n@c:\r\n\r\n;a:\r\n"));
    OutputCapture capture;
    NextCommand();   // prompt, echo, drive B
    EXPECT_EQ(state.currentDrive, 2);
    NextCommand();   // "@": neither
    EXPECT_EQ(state.currentDrive, 3);
    NextCommand();   // an empty line: prompt and empty echo
    // An empty line leaves OutputPending off, and that is what suppresses the CR LF before the
    // next prompt.
    EXPECT_FALSE(state.Echo(EchoFlag::OutputPending));
    NextCommand();   // no CR LF before this prompt
    // The semicolon is echoed as written but counts as a separator when the line is run, so ";a:"
    // selects drive A.
    EXPECT_EQ(state.currentDrive, 1);
    NextCommand();   // the end of the file
    EXPECT_EQ(state.batchFile, 0);
    // In order: CR LF, prompt and echo for "b:"; nothing for "@c:"; CR LF, prompt and an empty
    // echo; then the prompt for ";a:" without CR LF. The end of the file adds nothing.
    EXPECT_EQ(capture.Text(), "\r\nP>b:\r\n\r\nP>\r\nP>;a:\r\n");
}

// "<" lines are answers for the program of the line before them: after a
// built-in command, or with no command before them, they are dropped
// unseen, and no later command or keyboard line sees them.
TEST_F(LoopTest, AnswerLinesThatNoProgramReadsAreDropped) {
    CommandState& state = TheCommandProcessor();
    StartBatchFile(OpenBatch("JOB.SUB", "<b:\r\nc:\r\n<a:\r\n<b:\r\n"));
    OutputCapture capture;
    NextCommand();   // the first line: dropped
    EXPECT_EQ(state.currentDrive, 1);
    NextCommand();   // c:, its two answers read with it
    EXPECT_EQ(state.currentDrive, 3);
    // Takes one of the two answers and leaves the other, so that the next turn has something to
    // discard.
    EXPECT_TRUE(TakeBatchAnswer().has_value());
    NextCommand();   // the end of the file; the answer left is gone
    EXPECT_EQ(state.batchFile, 0);
    EXPECT_FALSE(TakeBatchAnswer().has_value());
    // Still C: had an answer line been run as a command, the drive would be A or B.
    EXPECT_EQ(state.currentDrive, 3);
    capture.Stop();
    EXPECT_EQ(capture.Text(), "\r\nP>c:\r\n");
}

TEST_F(LoopTest, EchoOffInsideABatchFileLastsUntilItsEnd) {
    CommandState& state = TheCommandProcessor();
    StartBatchFile(OpenBatch("JOB.SUB", "b:\r\nc:\r\n"));
    // Has to follow StartBatchFile, which saves the echo state; set earlier, "off" would be the
    // state that comes back at the end.
    state.SetEcho(EchoFlag::EchoOff, true);   // as ECHO OFF on its first line would
    OutputCapture capture;
    NextCommand();
    NextCommand();
    NextCommand();
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(state.currentDrive, 3);
    EXPECT_EQ(state.batchFile, 0);
    EXPECT_FALSE(state.Echo(EchoFlag::EchoOff));
}

TEST_F(LoopTest, BatchLineNamingABatchFileReplacesTheActiveOne) {
    CommandState& state = TheCommandProcessor();
    WriteFile('A', "ONE.SUB", "echo off\r\ntwo\r\nb:\r\n");
    WriteFile('A', "TWO.SUB", "c:\r\n");
    OutputCapture capture;
    // Only starts the file: none of its lines is read before the first NextCommand.
    ExecuteCommand("one");
    ASSERT_NE(state.batchFile, 0);
    NextCommand();   // echo off
    EXPECT_TRUE(state.Echo(EchoFlag::EchoOff));
    NextCommand();   // two: ONE.SUB is closed, its "b:" is never read
    NextCommand();   // c:
    NextCommand();   // the end of TWO.SUB: the echo state of ONE.SUB's start
    EXPECT_EQ(state.batchFile, 0);
    EXPECT_EQ(state.currentDrive, 3);
    // TWO.SUB began while echo was off. Had its start saved the echo state afresh, echo would stay
    // off here; a replacing file keeps the state saved by the first one.
    EXPECT_FALSE(state.Echo(EchoFlag::EchoOff));
    EXPECT_EQ(capture.Text(), "\r\nP>echo off\r\n");

    // A file that names itself starts again from its first line.
    ExecuteCommand("a:");
    WriteFile('A', "SELF.SUB", "@echo off\r\n@self\r\n");
    ExecuteCommand("self");
    for (int round = 0; round < 3; ++round) {
        // Echo is turned on by hand in each round, so finding it off after the next turn proves
        // that the file's first line was read again.
        state.SetEcho(EchoFlag::EchoOff, false);
        NextCommand();   // echo off
        EXPECT_TRUE(state.Echo(EchoFlag::EchoOff)) << round;
        NextCommand();   // self
        ASSERT_NE(state.batchFile, 0) << round;
    }
}

TEST_F(LoopTest, BatchReadErrorIsShownAndEndsTheFile) {
    CommandState& state = TheCommandProcessor();
    WriteFile('A', "W.SUB", "b:\r\n");
    host::Handle handle = 0;
    uint16_t action = 0;
    // The handle is opened in another mode than OpenBatch uses; the open succeeds, and the failure
    // appears only when a line is read.
    ASSERT_EQ(host::Open("W.SUB", handle, action, 0, 0, host::openflag::OpenIfExists, 0x91), 0);
    StartBatchFile(handle);
    state.SetEcho(EchoFlag::EchoOff, true);
    OutputCapture capture;
    NextCommand();
    // The error is shown even under echo off. The line "b:" is not run, so the drive stays A.
    EXPECT_NE(capture.Text().find("SYS"), std::string::npos);
    EXPECT_EQ(state.batchFile, 0);
    EXPECT_FALSE(state.Echo(EchoFlag::EchoOff));
    EXPECT_EQ(state.currentDrive, 1);
}

TEST_F(LoopTest, KeyboardLinesAndTheBlankLineRule) {
    CommandState& state = TheCommandProcessor();
    OutputCapture capture;
    ScriptedTerminal terminal("\rb:\r");
    NextCommand();   // the first prompt follows the banner's output
    NextCommand();   // after an empty line: no CR LF
    capture.Stop();
    EXPECT_TRUE(terminal.AllTyped());
    EXPECT_EQ(state.currentDrive, 2);
    std::string out = capture.Text();
    EXPECT_EQ(out.substr(0, 6), "\r\nP>\r\n");   // the line editor ends the line with CR LF
    EXPECT_EQ(out.substr(6, 2), "P>");
    // A line with text sets the flag again, unlike the empty line before it.
    EXPECT_TRUE(state.Echo(EchoFlag::OutputPending));
    EXPECT_STREQ(state.commandLine, "b:");
}

TEST_F(LoopTest, NoPromptUnderEchoOff) {
    CommandState& state = TheCommandProcessor();
    state.SetEcho(EchoFlag::EchoOff, true);
    OutputCapture capture;
    ScriptedTerminal terminal("c:\r");
    NextCommand();
    capture.Stop();
    // The output may still hold the echo of the typed line, so only the absence of the prompt is
    // checked.
    EXPECT_EQ(capture.Text().find("P>"), std::string::npos);
    EXPECT_EQ(state.currentDrive, 3);
}

// ---- built-in commands -----------------------------------------------------------------------

TEST(CommandTableTest, NamesStandInTheTableOrder) {
    const char* order[] = {"DIR", "TYPE", "ERA", "REN", "COPY", "EXIT", "CD", "MD", "RD", "RUN",
                           "SAVE", "CLS", "SET", "ECHO", "SHELL", "DEL", "CHDIR", "MKDIR", "RMDIR"};
    // This index only moves forward, so CommandTable may leave out names of the list but may not
    // reorder them, repeat one or add an unknown one.
    size_t next = 0;
    for (const CommandEntry& entry : CommandTable) {
        while (next < std::size(order) && std::strcmp(order[next], entry.name) != 0) ++next;
        ASSERT_LT(next, std::size(order)) << entry.name << " is out of order or unknown";
        ASSERT_NE(entry.operation, nullptr) << entry.name;
        ++next;
    }
}

TEST(CommandTableTest, FindCommandMatchesWholeWords) {
    // Takes the whole command line and compares its first word in any letter case. A blank, a
    // comma or the end of the line ends the word; a dot does not, so "exit.com" is not EXIT.
    ASSERT_NE(FindCommand("exit"), nullptr);
    EXPECT_STREQ(FindCommand("Exit now")->name, "EXIT");
    EXPECT_STREQ(FindCommand("EXIT,")->name, "EXIT");
    EXPECT_EQ(FindCommand("exitx"), nullptr);
    EXPECT_EQ(FindCommand("exi"), nullptr);
    EXPECT_EQ(FindCommand("exit.com"), nullptr);
    EXPECT_EQ(FindCommand(""), nullptr);
}

TEST(FinishCommandTest, CommonEnding) {
    struct Case {
        CommandResult result;
        std::string output;
    };
    // Line and Counted get a CR LF, while FailedText is written exactly as given. Counted puts
    // nothing between number and text, so the text brings its own blank. Counts are unsigned and
    // go up to 4294967295, the largest 32-bit value.
    const Case cases[] = {
        {CommandResult::Done(), ""},
        {CommandResult::Line("hallo welt"), "hallo welt\r\n"},
        {CommandResult::Counted(3, " Datei(en)"), "3 Datei(en)\r\n"},
        {CommandResult::Counted(65535, ""), "65535\r\n"},
        {CommandResult::Counted(65540, " Datei(en)"), "65540 Datei(en)\r\n"},
        {CommandResult::Counted(4294967295u, ""), "4294967295\r\n"},
        {CommandResult::FailedText(BadNumberText), BadNumberText},
    };
    for (const Case& c : cases) {
        // Both slots are filled anew for each case, because FinishCommand has to empty them after
        // a success and after a failure alike.
        TheCommandProcessor().fileSlot1 = 7;
        TheCommandProcessor().fileSlot2 = 8;
        OutputCapture capture;
        FinishCommand(c.result);
        EXPECT_EQ(capture.Text(), c.output);
        EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);
        EXPECT_EQ(TheCommandProcessor().fileSlot2, 0);
    }
    OutputCapture capture;
    FinishCommand(CommandResult::Failed(1003));
    // A reverse search from position 0 can match only at the very start, so the message has to
    // begin with its number.
    EXPECT_EQ(capture.Text().rfind("SYS1003", 0), 0u);
}

}  // namespace
}  // namespace orvell
