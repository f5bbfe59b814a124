// Reading a fuzzer's input as a stream of fields: bytes, words and strings,
// with zeros once the input is used up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvell::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    size_t Remaining() const { return size_ - pos_; }

    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Word() {
        uint16_t lo = Byte();
        return uint16_t(lo | Byte() << 8);
    }
    // Up to the next byte equal to end (consumed, not part of the string)
    // or the end of the input.
    std::string Until(uint8_t end) {
        std::string s;
        while (pos_ < size_) {
            uint8_t b = data_[pos_++];
            if (b == end) break;
            s += char(b);
        }
        return s;
    }
    // A length byte, then that many bytes.
    std::string Counted(size_t most = 255) {
        size_t n = Byte() % (most + 1);
        std::string s;
        while (n-- > 0 && pos_ < size_) s += char(data_[pos_++]);
        return s;
    }
    std::string Rest() {
        std::string s(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A broken invariant: says what, then aborts, so that the fuzzer records the
// input as a crash.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                  \
    do {                                                                       \
        if (!(condition)) ::orvell::fuzz::Fail(#condition " (" __FILE__ ")"); \
    } while (0)

// Fills memory with bytes of a small generator seeded by seed: a random
// image that costs no input bytes.
inline void FillRandom(uint8_t* memory, size_t size, uint32_t seed) {
    uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    if (x == 0) x = 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        memory[i] = uint8_t(x >> 11);
    }
}

}  // namespace orvell::fuzz
