// A scripted terminal for the console tests: input is a list of events
// (bytes, a break, a pause that outlasts any wait, end of input); output is
// recorded write by write.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "host/terminal.h"

namespace orvell::test {

class ScriptedTerminal : public host::Terminal {
public:
    enum class Kind { Byte, Interrupt, Pause, End };
    struct Event {
        Kind kind;
        uint8_t byte;
    };
    // Thrown by a wait without limit when the script has nothing left: a
    // test that expects more input than it scripted fails instead of hanging.
    struct Exhausted : std::runtime_error {
        Exhausted() : std::runtime_error("scripted input exhausted") {}
    };

    ScriptedTerminal& Type(const std::string& bytes) {
        for (unsigned char b : bytes) events_.push_back({Kind::Byte, b});
        return *this;
    }
    ScriptedTerminal& Interrupt() {
        events_.push_back({Kind::Interrupt, 0});
        return *this;
    }
    // Nothing arrives within the next wait that has a limit.
    ScriptedTerminal& Pause() {
        events_.push_back({Kind::Pause, 0});
        return *this;
    }
    ScriptedTerminal& End() {
        events_.push_back({Kind::End, 0});
        return *this;
    }

    int ReadByte(int timeoutMs) override {
        timeouts.push_back(timeoutMs);
        if (onRead) onRead(timeoutMs);
        for (;;) {
            if (events_.empty()) {
                if (timeoutMs < 0) throw Exhausted();
                return -1;
            }
            Event e = events_.front();
            events_.pop_front();
            switch (e.kind) {
            case Kind::Byte: return e.byte;
            case Kind::Interrupt: return -2;
            case Kind::End: return -3;
            case Kind::Pause:
                if (timeoutMs < 0) continue;   // a pause does not end a wait without limit
                return -1;
            }
        }
    }

    void Write(const void* data, size_t length) override {
        writes.emplace_back(static_cast<const char*>(data), length);
        output.append(static_cast<const char*>(data), length);
    }

    size_t Pending() const { return events_.size(); }

    // The window: unknown while rows is 0; Resize also reports the change.
    bool WindowSize(int& r, int& c) override {
        if (rows == 0) return false;
        r = rows;
        c = columns;
        return true;
    }
    bool TakeWindowChange() override {
        const bool was = windowChanged;
        windowChanged = false;
        return was;
    }
    void Resize(int r, int c) {
        rows = r;
        columns = c;
        windowChanged = true;
    }
    int rows = 0, columns = 0;
    bool windowChanged = false;

    std::vector<int> timeouts;         // of every ReadByte call
    std::vector<std::string> writes;   // one entry per Write call
    std::string output;
    void (*onRead)(int timeoutMs) = nullptr;

private:
    std::deque<Event> events_;
};

// Installs a fresh scripted terminal and a fresh console state.
class ConsoleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TheConsole().Reset();
        SetBreakDuringWaitHook(nullptr);
        host::SetTerminal(&term);
    }
    void TearDown() override {
        host::SetTerminal(nullptr);
        SetBreakDuringWaitHook(nullptr);
        TheConsole().Reset();
    }
    ScriptedTerminal term;
};

}  // namespace orvell::test
