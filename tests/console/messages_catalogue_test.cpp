// The message catalogue: lines byte for byte, the yes/no letters, unknown
// numbers, cutting at the buffer size, and template insertion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/messages.h"
#include "host/errors.h"

namespace orvell {
namespace {

// The string is built from the returned length, not from a terminator, so a wrong count or a stray
// NUL inside the message shows up in the comparisons.
std::string Fetch(MessageNumber number) {
    char buffer[MessageBufferSize];
    uint16_t length = GetSystemMessage(number, buffer, sizeof buffer);
    return std::string(buffer, length);
}

// Whether text is well-formed UTF-8.
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the number of bytes that follow: 110xxxxx one,
        // 1110xxxx two, 11110xxx three; 99 marks a byte that cannot start a character. The ü in
        // message 15 is C3 BC: 0xC3 >> 5 is 6, so one byte follows.
        size_t follow = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
        // A sequence cut off by the end of the text is rejected here, which keeps text[i + k]
        // below within bounds.
        if (follow == 99 || i + follow >= text.size()) return false;
        for (size_t k = 1; k <= follow; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += follow + 1;
    }
    return true;
}

TEST(MessagesCatalogue, ErrorLinesByteForByte) {
    EXPECT_EQ(Fetch(2), "SYS0002: Die Datei wurde nicht gefunden.\r\n");
    EXPECT_EQ(Fetch(3), "SYS0003: Der Pfad wurde nicht gefunden.\r\n");
    EXPECT_EQ(Fetch(15), "SYS0015: Das angegebene Laufwerk ist ungültig.\r\n");
    EXPECT_EQ(Fetch(1003), "SYS1003: Die Syntax des Befehls ist nicht korrekt.\r\n");
    EXPECT_EQ(Fetch(1034), "SYS1034: Der Befehlsinterpreter ist nicht angegeben (COMSPEC fehlt).\r\n");
    EXPECT_EQ(Fetch(1041), "SYS1041: Der Name ist weder ein Befehl noch ein Programm noch eine Stapeldatei.\r\n");
    EXPECT_EQ(Fetch(203), "SYS0203: Die Umgebungsvariable wurde nicht gefunden.\r\n");
}

// The text ends in a blank instead of CR LF, so the typed letter lands on the same line as the
// question.
TEST(MessagesCatalogue, DeleteQuestionLeavesTheCursorForTheAnswer) {
    std::string text = Fetch(msg::DeleteAllQuestion);
    EXPECT_EQ(text, "SYS1084: Alle Dateien im Verzeichnis werden gelöscht! Sind Sie sicher (J/N)? ");
}

TEST(MessagesCatalogue, MessageZeroCarriesTheAnswerLetters) {
    std::string text = Fetch(msg::YesNoLetters);
    // Ends the test before positions 0 and 2 are read from a text that is too short.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text[0], 'J');
    EXPECT_EQ(text[2], 'N');
    EXPECT_EQ(text, "J/N");
}

TEST(MessagesCatalogue, EveryHostErrorHasItsOwnOneLineText) {
    using namespace host::err;
    const MessageNumber numbers[] = {
        FileNotFound, PathNotFound, TooManyOpenFiles, AccessDenied, InvalidHandle, NotEnoughMemory,
        InvalidDrive, CurrentDirectory, NotSameDevice, NoMoreFiles, WriteProtect, WriteFault, ReadFault,
        GeneralFailure, SharingViolation, FileExists, CannotMake, InvalidParameter, OpenFailed,
        BufferOverflow, DiskFull, InvalidName, DirectoryNotEmpty, FilenameExceedsRange, MetaExpansionTooLong,
        109, msg::EnvironmentNotFound, msg::StringTooLong, msg::SyntaxError, msg::NoComspec,
        msg::UnknownCommand,
    };
    // "SYS9999: " is nine characters, so this keeps the fallback sentence and its line end without
    // the number, and it can be compared with other messages.
    std::string missing = Fetch(9999).substr(9);
    for (MessageNumber n : numbers) {
        std::string text = Fetch(n);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "SYS%04u: ", n);
        // A text longer than prefix plus CR LF has at least one body character; the size - 11 and
        // body.back() below depend on that. ASSERT, unlike EXPECT, leaves the test at the first
        // number that fails.
        ASSERT_GT(text.size(), std::strlen(prefix) + 2) << n;
        EXPECT_EQ(text.substr(0, 9), prefix) << n;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << n;
        std::string body = text.substr(9, text.size() - 11);
        EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos) << n;
        EXPECT_NE(text.substr(9), missing) << n;
        EXPECT_EQ(body.back(), '.') << n;
        EXPECT_TRUE(IsUtf8(text)) << n;
    }
}

// Four digits are a minimum: 1 is padded to 0001, while 65535 keeps all five and makes the prefix
// one character longer.
TEST(MessagesCatalogue, UnknownNumbersStillShowTheirNumber) {
    EXPECT_EQ(Fetch(9999), "SYS9999: Zu dieser Nummer ist kein Meldungstext vorhanden.\r\n");
    EXPECT_EQ(Fetch(1), "SYS0001: Zu dieser Nummer ist kein Meldungstext vorhanden.\r\n");
    EXPECT_EQ(Fetch(65535), "SYS65535: Zu dieser Nummer ist kein Meldungstext vorhanden.\r\n");
}

TEST(MessagesCatalogue, FetchIsCutAtTheCapacityAndTerminatedWhenThereIsRoom) {
    char buffer[32];
    // The '#' filling makes every byte the call leaves alone recognisable.
    std::memset(buffer, '#', sizeof buffer);
    uint16_t length = GetSystemMessage(2, buffer, 10);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(std::string(buffer, 11), "SYS0002: D#");   // nothing beyond the capacity

    std::memset(buffer, '#', sizeof buffer);
    // Three characters fit into 32 bytes, so a NUL follows at index 3 and is not counted; index 4
    // still holds '#'. The expected string needs its explicit length 5 because it contains that
    // NUL.
    length = GetSystemMessage(0, buffer, sizeof buffer);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(buffer, 5), std::string("J/N\0#", 5));

    std::memset(buffer, '#', sizeof buffer);
    // With capacity 0 there is no room even for a terminator, so nothing may be written.
    EXPECT_EQ(GetSystemMessage(2, buffer, 0), 0);
    EXPECT_EQ(buffer[0], '#');
}

TEST(MessagesInsertion, RegisterTemplatesFillExactly) {
    const char* registers[] = {"S0Z1A0P1C0", "00", "0000", "0000", "0000", "0100", "FDFE"};
    char out[MessageBufferSize];
    size_t n = InsertMessageArguments("F=%1 A=%2 BC=%3 DE=%4 HL=%5 PC=%6 SP=%7 ", registers, 7, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "F=S0Z1A0P1C0 A=00 BC=0000 DE=0000 HL=0000 PC=0100 SP=FDFE ");
    EXPECT_EQ(out[n], '\0');

    const char* iff[] = {"0"};
    n = InsertMessageArguments("IFF=%1\r\n", iff, 1, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "IFF=0\r\n");
}

TEST(MessagesInsertion, MarkersWithoutArgumentsStayAndArgumentsAreNotRescanned) {
    const char* args[] = {"%2", "zwei"};
    char out[64];
    // %1 yields the text "%2", which must stay; a second scan would turn it into "zwei". In "%%1"
    // the first percent sign is plain text and the marker after it is filled, giving "%%2".
    size_t n = InsertMessageArguments("%1|%2|%3|%0|%|100%|%%1", args, 2, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "%2|zwei|%3|%0|%|100%|%%2");
    // The count decides, not the array: with 0 arguments %1 stays although args has entries.
    n = InsertMessageArguments("x%1y", args, 0, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "x%1y");
}

TEST(MessagesInsertion, OutputIsCutToTheCapacity) {
    const char* args[] = {"0123456789"};
    char out[8];
    std::memset(out, '#', sizeof out);
    // Capacity 6 leaves five characters and the NUL. GetSystemMessage differs: it fills the whole
    // capacity and then omits the terminator.
    size_t n = InsertMessageArguments("ab%1cd", args, 1, out, 6);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(out, 7), std::string("ab012\0#", 7));
    EXPECT_EQ(InsertMessageArguments("ab", args, 1, out, 0), 0u);
}

}  // namespace
}  // namespace orvell
