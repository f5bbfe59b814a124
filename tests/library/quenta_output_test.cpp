// QUENTA's string output: bytes, write boundaries and statuses.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "quenta.h"

namespace {

// Runs action with standard output replaced by one end of a packet socket
// pair, so that every write(2) arrives as one record; returns the records.
// With a small send buffer, a record larger than it fails with EMSGSIZE
// while short records still go through.
std::vector<std::string> CaptureWrites(const std::function<void()>& action, int sendBuffer = 0) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    if (sendBuffer > 0) setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(pair[0], STDOUT_FILENO);
    action();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The writing end stays open while reading, so that a zero-length
    // record (an empty write) reads as one and "no more" as EAGAIN.
    std::vector<std::string> records;
    char buffer[4096];
    for (;;) {
        ssize_t n = recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) break;
        records.emplace_back(buffer, static_cast<size_t>(n));
    }
    close(pair[0]);
    close(pair[1]);
    return records;
}

// Runs action with standard output closed.
void WithStandardOutputClosed(const std::function<void()>& action) {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    close(STDOUT_FILENO);
    action();
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

TEST(QuentaOutput, PrintStringWritesTheBytesInOneWriteWithoutLineEnd) {
    uint16_t status = 1;
    auto records = CaptureWrites([&] { status = QNTPRTSTR("Hallo, Welt \x84\x94\x81\xE1 $"); });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "Hallo, Welt \x84\x94\x81\xE1 $");
}

TEST(QuentaOutput, PrintLineWritesTextThenCrLfAsTwoWrites) {
    uint16_t status = 1;
    auto records = CaptureWrites([&] { status = QNTPRTLN("Zeile"); });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], "Zeile");
    EXPECT_EQ(records[1], "\r\n");
}

TEST(QuentaOutput, EmptyStringsMakeAZeroLengthWrite) {
    uint16_t strStatus = 1, lnStatus = 1;
    auto records = CaptureWrites([&] { strStatus = QNTPRTSTR(""); });
    EXPECT_EQ(strStatus, 0);
    EXPECT_EQ(records, std::vector<std::string>{""});

    records = CaptureWrites([&] { lnStatus = QNTPRTLN(""); });
    EXPECT_EQ(lnStatus, 0);
    EXPECT_EQ(records, (std::vector<std::string>{"", "\r\n"}));
}

TEST(QuentaOutput, FailedWritesReturnTheHostErrorNumber) {
    uint16_t text = 0, empty = 0, line = 0, emptyLine = 0;
    WithStandardOutputClosed([&] {
        text = QNTPRTSTR("x");
        empty = QNTPRTSTR("");   // the zero-length write is still made
        line = QNTPRTLN("x");
        emptyLine = QNTPRTLN("");
    });
    EXPECT_EQ(text, 6);   // invalid handle
    EXPECT_EQ(empty, 6);
    EXPECT_EQ(line, 6);
    EXPECT_EQ(emptyLine, 6);
}

TEST(QuentaOutput, PrintLineWritesTheLineEndEvenWhenTheTextFails) {
    std::string tooLong(200000, 'x');
    uint16_t strStatus = 0, lnStatus = 1;
    auto records = CaptureWrites(
        [&] {
            strStatus = QNTPRTSTR(tooLong.c_str());
            lnStatus = QNTPRTLN(tooLong.c_str());
        },
        4096);
    EXPECT_NE(strStatus, 0);
    EXPECT_EQ(lnStatus, 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "\r\n");
}

TEST(QuentaOutput, LongTextArrivesComplete) {
    std::string text(3000, 'q');
    text[0] = 'A';
    text.back() = 'Z';
    uint16_t status = 1;
    auto records = CaptureWrites([&] { status = QNTPRTSTR(text.c_str()); });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], text);
}

}  // namespace
