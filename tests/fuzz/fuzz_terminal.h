// A terminal for the harnesses: it plays the input's key bytes and throws
// away all output. A poll of an empty script finds no key; a wait on an
// empty script throws ScriptEnded (the real terminal would end the process).
#pragma once

#include <deque>
#include <string>

#include "host/terminal.h"

namespace orvell::fuzz {

struct ScriptEnded {};

class FuzzTerminal : public host::Terminal {
public:
    int ReadByte(int timeoutMs) override {
        if (input.empty()) {
            if (timeoutMs >= 0) return -1;
            if (trailer.empty()) throw ScriptEnded{};
            int b = static_cast<unsigned char>(trailer.front());
            trailer.erase(0, 1);
            return b;
        }
        int b = input.front();
        input.pop_front();
        return b;
    }
    void Write(const void*, size_t length) override { written += length; }

    void Type(const std::string& bytes) {
        for (unsigned char c : bytes) input.push_back(c);
    }
    void Clear() {
        input.clear();
        trailer.clear();
        written = 0;
    }

    std::deque<int> input;
    // Delivered to waits once input is used up (e.g. the keys that end a
    // session), before ScriptEnded.
    std::string trailer;
    size_t written = 0;
};

}  // namespace orvell::fuzz
