// The printer, punch and reader with LIST, PUNCH and READER naming host
// files: what lands in the files, the reader's end, a path that cannot be
// used, and the flush while a program runs.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "bdos/bios.h"
#include "bdos/devices.h"
#include "tests/bdos/bdos_harness.h"
#include "tests/support/file_size_limit.h"

namespace orvell::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class BdosDevices : public BdosTest {
protected:
    // Sets the three settings (an empty value unsets one) and reads them as
    // a program start does.
    void Settings(const std::string& list, const std::string& punch, const std::string& reader) {
        for (auto [name, value] : {std::pair{ListVariable, list}, {PunchVariable, punch}, {ReaderVariable, reader}}) {
            if (value.empty())
                unsetenv(name);
            else
                setenv(name, value.c_str(), 1);
        }
        ReadDeviceSettings();
    }
    void TearDown() override {
        Settings("", "", "");
        BdosTest::TearDown();
    }
    std::string Path(const std::string& name) const { return dir.Join(name); }
    TempDir dir;
};

TEST_F(BdosDevices, ProgramWritesThroughTheBiosAndBdosAndReadsTheReaderToItsEnd) {
    TempDrives drives;
    WriteHostFile(Path("lst"), "old ");   // appended to, not replaced
    WriteHostFile(Path("rdr"), std::string("reader\r\nbytes\x00\xff", 15));
    Settings(Path("lst"), Path("pun"), Path("rdr"));
    ASSERT_EQ(RunAsm("BDOS_DEVICES"), RunOutcome::Ended);
    EXPECT_THAT(terminal.output, Not(HasSubstr("FAIL"))) << terminal.output;
    EXPECT_EQ(terminal.output, std::string("reader\r\nbytes\x00\xff", 15) + "END\r\n");
    EXPECT_EQ(ReadHostFile(Path("lst")), "old BIOS LST\r\n+5");
    EXPECT_EQ(ReadHostFile(Path("pun")), "BIOS PUN+4");
}

TEST_F(BdosDevices, TheReaderGivesCtrlZForAnEmptyFileAndAfterTheEndForEver) {
    WriteHostFile(Path("empty"), "");
    WriteHostFile(Path("ab"), "ab");
    struct Case { const char* file; std::string expected; };
    for (const Case& c : {Case{"empty", "\x1a\x1a\x1a\x1a"}, Case{"ab", "ab\x1a\x1a"}}) {
        Settings("", "", Path(c.file));
        std::string got;
        for (int i = 0; i < 4; ++i) got += char(Call(3).A);
        EXPECT_EQ(got, c.expected) << c.file;
    }
    // A new program reads the file from its start again.
    ReadDeviceSettings();
    EXPECT_EQ(Call(3).A, 'a');
}

TEST_F(BdosDevices, WithoutTheSettingsTheDevicesDoNothing) {
    Settings("", "", "");
    CpuRegisters before = Sentinel(3, 0x0041);
    CpuRegisters after = Call(3, 0x0041);
    EXPECT_EQ(after.A, before.A) << "no reader: A unchanged";
    Call(5, 0x0041);
    Call(4, 0x0041);
    CloseDevices();
    EXPECT_EQ(terminal.output, "");
    EXPECT_EQ(ListHostDirectory(dir.Path()), std::vector<std::string>{});
}

// A file that cannot be used shows the host's message once; the device then
// discards while the program goes on, and the other devices are not
// touched. The next program tries again.
TEST_F(BdosDevices, APathThatCannotBeUsedGivesOneMessageAndTheDeviceDiscards) {
    mkdir(Path("dir").c_str(), 0777);
    struct Case { std::string list, listMessage, reader, readerMessage; };
    const Case cases[] = {
        {Path("missing/lst"), "SYS0002", Path("missing/rdr"), "SYS0002"},
        {Path("dir"), "SYS0005", Path("dir"), "SYS0005"},   // a directory is no file to write or read
    };
    for (const Case& c : cases) {
        terminal.output.clear();
        Settings(c.list, Path("pun"), c.reader);
        for (char ch : std::string("printout")) Call(5, uint8_t(ch));
        Call(4, 'p');
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Call(3).A, 0x1A) << c.reader;
        CloseDevices();
        EXPECT_EQ(Occurrences(terminal.output, "SYS"), 2u) << terminal.output;
        EXPECT_EQ(Occurrences(terminal.output, "(LIST=" + c.list + ")"), 1u) << terminal.output;
        EXPECT_EQ(Occurrences(terminal.output, "(READER=" + c.reader + ")"), 1u) << terminal.output;
        EXPECT_EQ(terminal.output.rfind(c.listMessage, 0), 0u) << terminal.output;
        EXPECT_THAT(terminal.output, HasSubstr("\r\n" + c.readerMessage)) << terminal.output;
        EXPECT_EQ(ReadHostFile(Path("pun")), "p");
        std::remove(Path("pun").c_str());
    }
    terminal.output.clear();
    Settings(Path("dir/lst"), "", "");
    Call(5, 'x');
    CloseDevices();
    EXPECT_EQ(terminal.output, "");
    EXPECT_EQ(ReadHostFile(Path("dir/lst")), "x");
}

// A printer file that reaches the file size limit (as a full disk would
// stop it) keeps what fitted; the message comes once, and the punch, the
// program's other output, loses nothing.
TEST_F(BdosDevices, APrinterFileThatRunsFullLosesOnlyItsOwnBytes) {
    WriteHostFile(Path("lst"), std::string(9000, 'o'));
    Settings(Path("lst"), Path("pun"), "");
    {
        FileSizeLimit limit(10000);
        ASSERT_TRUE(limit.Set());
        for (int i = 0; i < 5000; ++i) {
            Call(5, 'L');
            if (i % 50 == 0) Call(4, 'P');
        }
        CloseDevices();
    }
    EXPECT_EQ(ReadHostFile(Path("lst")), std::string(9000, 'o') + std::string(1000, 'L'));
    EXPECT_EQ(ReadHostFile(Path("pun")), std::string(100, 'P'));
    EXPECT_EQ(terminal.output, "SYS0112: Auf dem Datentr\xc3\xa4ger ist nicht gen\xc3\xbcgend Speicherplatz frei. (LIST=" +
                                   Path("lst") + ")\r\n");
}

// Bytes are held and written together, but never longer than a second once
// more output comes, and all of them when the machine stops.
TEST_F(BdosDevices, HeldBytesReachTheFileAfterASecondAndWhenTheProgramEnds) {
    Settings(Path("lst"), "", "");
    Call(5, 'a');
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Call(5, 'b');
    EXPECT_EQ(ReadHostFile(Path("lst")), "ab") << "a second had passed";
    Call(5, 'c');
    FlushDevices();
    EXPECT_EQ(ReadHostFile(Path("lst")), "abc");
    for (int i = 0; i < 10000; ++i) Call(5, 'd');
    CloseDevices();
    EXPECT_EQ(ReadHostFile(Path("lst")), "abc" + std::string(10000, 'd'));
}

// A program that stops in the debugger has not ended, but what it printed
// is in the file.
TEST_F(BdosDevices, HeldBytesAreWrittenWhenTheMachineStops) {
    Settings(Path("lst"), "", "");
    // MVI C,5 / MVI E,'h' / CALL 0005h / HLT
    LoadProgram(std::string("\x0e\x05\x1e\x68\xcd\x05\x00\x76", 8));
    ASSERT_EQ(Run(), RunOutcome::Stopped);
    EXPECT_EQ(ReadHostFile(Path("lst")), "h");
    CloseDevices();
}

// A program that waits for a key shows its printout so far: the bytes are
// written before the wait, whichever way the program reads. A status poll
// writes only what has been held for a second.
TEST_F(BdosDevices, HeldBytesAreWrittenBeforeTheProgramWaitsForAKey) {
    struct Case {
        const char* read;
        const char* keys;
        void (*call)();
    };
    const Case cases[] = {
        {"BDOS 1", "k", [] { Call(1); }},
        {"BDOS 10", "line\r", [] {
             Poke(0x2000, {20});
             Call(10, 0x2000);
         }},
        {"BIOS console input", "k", [] {
             CpuRegisters live = Sentinel(0, 0);
             M().Set(RunFlag::Running);
             BiosConsoleInput(M(), live);
             M().Clear(RunFlag::Running);
         }},
    };
    for (const Case& c : cases) {
        std::remove(Path("lst").c_str());
        Settings(Path("lst"), "", "");
        Call(5, 'x');
        Call(11);   // a poll at once keeps the byte
        EXPECT_FALSE(HostFileExists(Path("lst")) && ReadHostFile(Path("lst")) == "x") << c.read;
        terminal.Type(c.keys);
        c.call();
        EXPECT_TRUE(terminal.input.empty()) << c.read;
        EXPECT_EQ(ReadHostFile(Path("lst")), "x") << c.read;
    }
}

}  // namespace
}  // namespace orvell::test
