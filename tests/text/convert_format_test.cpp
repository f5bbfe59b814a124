// Decimal and hexadecimal formatting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/convert.h"

namespace orvell {
namespace {

// A buffer filled with a guard byte, so that writes beyond what a
// formatter may touch show up.
struct Guarded {
    char bytes[16];
    Guarded() { std::memset(bytes, '#', sizeof bytes); }
    std::string Head(size_t n) const { return std::string(bytes, n); }
};

TEST(ConvertFormat, UnsignedWritesDigitsAndNul) {
    struct Case {
        uint32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},       {7, "7"},           {10, "10"},          {65535, "65535"},
        {65536, "65536"}, {1000000, "1000000"}, {4294967295u, "4294967295"},
    };
    for (const Case& c : cases) {
        Guarded out;
        char* end = FormatUnsigned(c.value, out.bytes);
        size_t n = std::strlen(c.text);
        EXPECT_EQ(out.Head(n + 2), std::string(c.text) + '\0' + '#') << c.value;
        EXPECT_EQ(end, out.bytes + n) << c.value;
    }
}

TEST(ConvertFormat, Decimal16ReturnsTheNulSoThatCallersAppend) {
    char line[32] = {};
    char* p = FormatDecimal16(0, line);
    *p++ = ',';
    p = FormatDecimal16(65535, p);
    *p++ = ',';
    p = FormatDecimal16(1234, p);
    EXPECT_STREQ(line, "0,65535,1234");
    EXPECT_EQ(p, line + 12);
}

TEST(ConvertFormat, HexWritesUpperCaseDigitsWithoutNul) {
    struct Case {
        uint16_t value;
        const char* hex16;
    } cases[] = {{0x0000, "0000"}, {0x00AF, "00AF"}, {0x1234, "1234"}, {0xFDFE, "FDFE"}, {0xFFFF, "FFFF"},
                 {0xA05B, "A05B"}};
    for (const Case& c : cases) {
        Guarded out;
        EXPECT_EQ(FormatHex16(c.value, out.bytes), out.bytes + 4);
        EXPECT_EQ(out.Head(5), std::string(c.hex16) + '#');

        Guarded low;
        EXPECT_EQ(FormatHex8(static_cast<uint8_t>(c.value), low.bytes), low.bytes + 2);
        EXPECT_EQ(low.Head(3), std::string(c.hex16 + 2) + '#');
    }
}

}  // namespace
}  // namespace orvell
