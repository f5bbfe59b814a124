// What the 8080 and the Z80 interpreter share at compile time: the builder
// of their flag tables and the 16-bit add on a register. Both are used only
// inside machine/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvell {

// A table of N bytes, entry i = fn(i), built at compile time.
template <size_t N, typename Fn>
constexpr std::array<uint8_t, N> MakeTable(Fn fn) {
    std::array<uint8_t, N> t{};
    for (size_t i = 0; i < N; ++i) t[i] = fn(unsigned(i));
    return t;
}

}  // namespace orvell

// ADD16(r, n): r = (r + n) mod 65,536 for a register that holds a 16-bit
// value zero-extended (n a constant); ADD16R(r, v) the same with v in a
// register. On x86-64 a single 16-bit add does it and leaves the upper bits
// zero; the compiler alone would add and then zero-extend.
#if defined(__x86_64__) && !defined(ORVELL_CPU_PORTABLE)
#define ADD16(r, n) asm("addw %1, %w0" : "+r"(r) : "i"(n) : "cc")
#define ADD16R(r, v) asm("addw %w1, %w0" : "+r"(r) : "r"(uint64_t(v)) : "cc")
#else
#define ADD16(r, n) ((r) = ((r) + (n)) & 0xFFFF)
#define ADD16R(r, v) ((r) = ((r) + (v)) & 0xFFFF)
#endif
