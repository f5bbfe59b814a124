// The memory of the reference models: a background image shared by many
// cases and the bytes a model has written on top of it, so that a step
// copies nothing and the written bytes can be compared afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace orvell::test {

struct RefMemory {
    const std::vector<uint8_t>* background = nullptr;
    std::map<uint16_t, uint8_t> written;

    uint8_t Read(unsigned address) const {
        auto it = written.find(uint16_t(address));
        return it != written.end() ? it->second : (*background)[address & 0xFFFF];
    }
    void Write(unsigned address, uint8_t v) { written[uint16_t(address)] = v; }
    uint16_t Read16(unsigned address) const { return uint16_t(Read(address) | Read(address + 1) << 8); }
    void Write16(unsigned address, uint16_t v) {
        Write(address, uint8_t(v));
        Write(address + 1, uint8_t(v >> 8));
    }
};

}  // namespace orvell::test
