// Fixtures of the command processor's tests: temporary drives A, B and C,
// standard output captured into a file, and a terminal that types a script.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "bdos/bdos.h"
#include "ccp/batch.h"
#include "ccp/loop.h"
#include "ccp/state.h"
#include "console/prompt.h"
#include "host/drives.h"
#include "host/terminal.h"
#include "machine/cpu.h"
#include "tests/support/machine.h"
#include "tests/support/pty_session.h"

namespace orvell::test {

// Everything written to file descriptor 1 while the capture lives (QUENTA's
// output and the terminal's alike) goes into a temporary file.
class OutputCapture {
public:
    OutputCapture() {
        std::fflush(stdout);
        char name[] = "/tmp/orvell-ccp-out-XXXXXX";
        fd_ = mkstemp(name);
        unlink(name);
        saved_ = dup(1);
        dup2(fd_, 1);
    }
    ~OutputCapture() { Stop(); }
    void Stop() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    std::string Text() const {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            ssize_t n = pread(fd_, buffer, sizeof buffer, at);
            if (n <= 0) break;
            text.append(buffer, size_t(n));
            at += n;
        }
        return text;
    }
private:
    int fd_ = -1;
    int saved_ = -1;
};

// A terminal whose keyboard types the given bytes and whose output goes to
// file descriptor 1 (so that a capture sees it in order with QUENTA's).
class ScriptedTerminal : public host::Terminal {
public:
    explicit ScriptedTerminal(std::string keys) : keys_(std::move(keys)) { host::SetTerminal(this); }
    ~ScriptedTerminal() override { host::SetTerminal(nullptr); }
    // A peek past the script finds nothing waiting; a blocking read past it
    // is end of input (the console then ends the process, failing the test).
    int ReadByte(int timeoutMs) override {
        if (at_ < keys_.size()) return static_cast<unsigned char>(keys_[at_++]);
        return timeoutMs >= 0 ? -1 : -3;
    }
    void Write(const void* data, size_t length) override {
        [[maybe_unused]] ssize_t written = ::write(1, data, length);
    }
    bool AllTyped() const { return at_ == keys_.size(); }

private:
    std::string keys_;
    size_t at_ = 0;
};

// Drives A:, B: and C: in a temporary directory, A: current; the command
// processor's and the BDOS's state as at start-up.
class DriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapThreeDrives(root_);
        ASSERT_EQ(host::InitDrives(), host::err::None);
        CommandState& state = TheCommandProcessor();
        state.Reset();
        ThePrompt().Reset();
        state.driveMap = host::DriveMap();
        state.currentDrive = uint16_t(host::CurrentDrive() + 1);
        MirroredMachine().runFlags = 0;
    }
    void TearDown() override {
        CloseBatchFile();
        UnmapThreeDrives();
    }
    // A host path inside drive letter's directory.
    std::string OnDrive(char letter, const std::string& relative) const {
        return root_.Join(std::string(1, letter)) + (relative.empty() ? "" : "/" + relative);
    }
    void MakeDirectory(char letter, const std::string& relative) const {
        ASSERT_EQ(mkdir(OnDrive(letter, relative).c_str(), 0755), 0) << relative;
    }
    void WriteFile(char letter, const std::string& relative, const std::string& content) const {
        root_.Write(std::string(1, letter) + "/" + relative, content);
    }
    // Runs one command line and returns what it wrote.
    static std::string Run(const std::string& line) {
        OutputCapture capture;
        ExecuteCommand(line.c_str());
        return capture.Text();
    }

private:
    TempDir root_;
};

}  // namespace orvell::test
