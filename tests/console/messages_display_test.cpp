// ShowSystemMessage and ReportResult on the console: what reaches the
// terminal, write by write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/messages.h"
#include "host/terminal.h"

namespace orvell {
namespace {

// Records every write; there is no input.
class RecordingTerminal : public host::Terminal {
public:
    // One entry per Write call, so tests can check how the output was divided as well as its
    // bytes.
    std::vector<std::string> writes;
    int ReadByte(int) override { return -3; }
    void Write(const void* data, size_t length) override {
        writes.emplace_back(static_cast<const char*>(data), length);
    }
};

class MessagesDisplay : public ::testing::Test {
protected:
    RecordingTerminal terminal;
    // The console gets a pointer to a member of the fixture, so TearDown has to withdraw it before
    // the fixture is destroyed.
    void SetUp() override { host::SetTerminal(&terminal); }
    void TearDown() override { host::SetTerminal(nullptr); }
};

TEST_F(MessagesDisplay, ShowSystemMessageWritesTheLineInOneWriteFromTheMessageBuffer) {
    ShowSystemMessage(2);
    ASSERT_EQ(terminal.writes.size(), 1u);
    EXPECT_EQ(terminal.writes[0], "SYS0002: Die Datei wurde nicht gefunden.\r\n");
    const MessageState& messages = TheMessages();
    // The message buffer must still hold what was written; length bounds it, without the
    // terminator.
    EXPECT_EQ(std::string(messages.buffer, messages.length), terminal.writes[0]);

    ShowSystemMessage(msg::DeleteAllQuestion);
    ASSERT_EQ(terminal.writes.size(), 2u);
    EXPECT_EQ(terminal.writes[1], "SYS1084: Alle Dateien im Verzeichnis werden gelöscht! Sind Sie sicher (J/N)? ");
    EXPECT_EQ(TheMessages().length, terminal.writes[1].size());
}

TEST_F(MessagesDisplay, ShowSystemMessageAboutPutsTheSubjectBeforeTheLineEnd) {
    ShowSystemMessageAbout(15, "B:");
    ASSERT_EQ(terminal.writes.size(), 1u);
    EXPECT_EQ(terminal.writes[0], "SYS0015: Das angegebene Laufwerk ist ungültig. (B:)\r\n");
    const MessageState& messages = TheMessages();
    EXPECT_EQ(std::string(messages.buffer, messages.length), terminal.writes[0]);
    EXPECT_EQ(messages.buffer[messages.length], '\0');

    // A message without a line end gets one after its subject.
    ShowSystemMessageAbout(msg::DeleteAllQuestion, "X");
    ASSERT_EQ(terminal.writes.size(), 2u);
    // Two blanks precede "(X)": one ends the question itself, the other comes with the subject.
    EXPECT_EQ(terminal.writes[1],
              "SYS1084: Alle Dateien im Verzeichnis werden gelöscht! Sind Sie sicher (J/N)?  (X)\r\n");
}

// What the calls write to file descriptor 1 (where QNTPRTSTR writes).
template <class Action>
std::string StandardOutputOf(Action action) {
    // Nothing reads the pipe until action has returned, so the output has to fit into it.
    // O_NONBLOCK keeps a full pipe from blocking the test for good.
    int pipeFds[2];
    EXPECT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
    // Empties the stdio buffer first; otherwise earlier test output could end up in the pipe.
    // There is no flush after action, so only bytes written straight to the descriptor are sure to
    // be captured.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(pipeFds[1], STDOUT_FILENO);
    action();
    // Restoring descriptor 1 also drops one write end of the pipe. With the other closed below,
    // read returns 0 at the end of the data.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(pipeFds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(pipeFds[0]);
    return text;
}

TEST_F(MessagesDisplay, ReportResultShowsTheMessageForACodeAndTheTextForZero) {
    std::string written = StandardOutputOf([] {
        ReportResult(2, "nicht zu sehen");
        ReportResult(0, "3 Datei(en) kopiert");
        ReportResult(msg::SyntaxError, "");
    });
    // Only the two nonzero codes reach the terminal; the text passed along with code 2 appears on
    // neither channel.
    ASSERT_EQ(terminal.writes.size(), 2u);
    EXPECT_EQ(terminal.writes[0], "SYS0002: Die Datei wurde nicht gefunden.\r\n");
    EXPECT_EQ(terminal.writes[1], "SYS1003: Die Syntax des Befehls ist nicht korrekt.\r\n");
    // The text goes out through QNTPRTSTR, without a line end.
    EXPECT_EQ(written, "3 Datei(en) kopiert");
}

}  // namespace
}  // namespace orvell
