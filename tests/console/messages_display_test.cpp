// ShowSystemMessage and ReportResult on the console: what reaches the
// terminal, write by write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/messages.h"
#include "host/terminal.h"

namespace orvell {
namespace {

// Records every write; there is no input.
class RecordingTerminal : public host::Terminal {
public:
    std::vector<std::string> writes;
    int ReadByte(int) override { return -3; }
    void Write(const void* data, size_t length) override {
        writes.emplace_back(static_cast<const char*>(data), length);
    }
};

class MessagesDisplay : public ::testing::Test {
protected:
    RecordingTerminal terminal;
    void SetUp() override { host::SetTerminal(&terminal); }
    void TearDown() override { host::SetTerminal(nullptr); }
};

TEST_F(MessagesDisplay, ShowSystemMessageWritesTheLineInOneWriteFromTheMessageBuffer) {
    ShowSystemMessage(2);
    ASSERT_EQ(terminal.writes.size(), 1u);
    EXPECT_EQ(terminal.writes[0], "SYS0002: Die Datei wurde nicht gefunden.\r\n");
    const MessageState& messages = TheMessages();
    EXPECT_EQ(std::string(messages.buffer, messages.length), terminal.writes[0]);

    ShowSystemMessage(msg::DeleteAllQuestion);
    ASSERT_EQ(terminal.writes.size(), 2u);
    EXPECT_EQ(terminal.writes[1], "SYS1084: Alle Dateien im Verzeichnis werden gelöscht! Sind Sie sicher (J/N)? ");
    EXPECT_EQ(TheMessages().length, terminal.writes[1].size());
}

TEST_F(MessagesDisplay, ReportResultShowsTheMessageForACodeAndTheTextForZero) {
    ReportResult(2, "nicht zu sehen");
    ReportResult(0, "3 Datei(en) kopiert");
    ReportResult(msg::SyntaxError, "");
    ASSERT_EQ(terminal.writes.size(), 3u);
    EXPECT_EQ(terminal.writes[0], "SYS0002: Die Datei wurde nicht gefunden.\r\n");
    EXPECT_EQ(terminal.writes[1], "3 Datei(en) kopiert");
    EXPECT_EQ(terminal.writes[2], "SYS1003: Die Syntax des Befehls ist nicht korrekt.\r\n");
}

}  // namespace
}  // namespace orvell
