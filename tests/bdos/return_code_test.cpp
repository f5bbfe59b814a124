// BDOS function 108, get/set program return code.
#include <gtest/gtest.h>

#include "bdos/bdos.h"
#include "tests/bdos/bdos_harness.h"

namespace orvell::test {
namespace {

class ProgramReturnCode : public BdosTest {};

TEST_F(ProgramReturnCode, ASetCodeReadsBackInHlAndBaAndOtherRegistersStay) {
    for (uint16_t code : {0x0000, 0x0001, 0x1234, 0xFF00, 0xFFFE}) {
        CpuRegisters before = Sentinel(108, code);
        CpuRegisters set = Call(108, code);
        EXPECT_EQ(set.HL(), 0x0000) << code;   // setting answers nothing: HL = 0, A = L, B = H
        EXPECT_EQ(set.A, 0) << code;
        EXPECT_EQ(set.B, 0) << code;
        EXPECT_EQ(set.DE(), before.DE()) << code;
        EXPECT_EQ(B().programReturnCode, code);
        CpuRegisters got = Call(108, 0xFFFF);
        EXPECT_EQ(got.HL(), code);
        EXPECT_EQ(got.A, uint8_t(code));
        EXPECT_EQ(got.B, uint8_t(code >> 8));
        EXPECT_EQ(got.DE(), 0xFFFF);
    }
    // A process starts with code 0.
    B().Reset();
    EXPECT_EQ(Call(108, 0xFFFF).HL(), 0x0000);
}

}  // namespace
}  // namespace orvell::test
