// Access to MachineMemory for the BDOS: every address wraps modulo 65,536,
// so that no block that a program names near the top of memory reaches
// outside the 64 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "machine/cpu.h"

namespace orvell {

inline uint8_t& MemoryByte(Machine& m, uint32_t address) {
    return m.memory[address & 0xFFFF];
}

inline uint16_t MemoryWord(Machine& m, uint32_t address) {
    return uint16_t(MemoryByte(m, address) | MemoryByte(m, address + 1) << 8);
}

inline void SetMemoryWord(Machine& m, uint32_t address, uint16_t value) {
    MemoryByte(m, address) = uint8_t(value);
    MemoryByte(m, address + 1) = uint8_t(value >> 8);
}

// Copies length bytes from MachineMemory at address (wrapping) to out.
inline void CopyFromMemory(Machine& m, uint32_t address, void* out, size_t length) {
    address &= 0xFFFF;
    if (address + length <= 0x10000) {   // no wrap: one copy (every record but the top's)
        std::memcpy(out, m.memory + address, length);
        return;
    }
    auto* p = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < length; ++i) p[i] = MemoryByte(m, address + uint32_t(i));
}

// Copies length bytes from in to MachineMemory at address (wrapping).
inline void CopyToMemory(Machine& m, uint32_t address, const void* in, size_t length) {
    address &= 0xFFFF;
    if (address + length <= 0x10000) {
        std::memcpy(m.memory + address, in, length);
        return;
    }
    auto* p = static_cast<const uint8_t*>(in);
    for (size_t i = 0; i < length; ++i) MemoryByte(m, address + uint32_t(i)) = p[i];
}

}  // namespace orvell
