// The exit status with /B: a command's end as a status, and EXIT's argument.
#include <gtest/gtest.h>

#include <optional>

#include "ccp/exit_status.h"

namespace orvell {
namespace {

TEST(ExitStatus, EachEndOfACommandHasItsStatus) {
    struct Case {
        CommandEnd end;
        uint16_t code;
        int status;
    };
    // The ProgramEnded rows sit at the edges of the failing range: 0xFEFF still gives 0, 0xFF00
    // and 0xFFFE give 1, and 0xFFFF gives 0 again.
    const Case cases[] = {
        {CommandEnd::Done, 0, 0},
        {CommandEnd::Failed, 0, 3},
        {CommandEnd::ProgramEnded, 0x0000, 0},
        {CommandEnd::ProgramEnded, 0x0001, 0},
        {CommandEnd::ProgramEnded, 0xFEFF, 0},
        {CommandEnd::ProgramEnded, 0xFF00, 1},
        {CommandEnd::ProgramEnded, 0xFFFE, 1},
        {CommandEnd::ProgramEnded, 0xFFFF, 0},   // the value that reads the code back
        {CommandEnd::ProgramStopped, 0xFF00, 2},   // a stopped program's code does not count
        {CommandEnd::ProgramStopped, 0, 2},
    };
    // A failure prints the code in decimal, so 0xFF00 shows up as 65280.
    for (const Case& c : cases)
        EXPECT_EQ(StatusOfCommandEnd(c.end, c.code), c.status) << int(c.end) << " " << c.code;
}

TEST(ExitStatus, ExitTakesNothingOrANumberFrom0To255) {
    struct Case {
        const char* arguments;
        bool valid;
        // nullopt stands for no number given, as distinct from an explicit 0.
        std::optional<int> status;
    };
    // 99999999999 exceeds 32 bits, so it must be refused rather than wrapped into the range.
    const Case cases[] = {
        {"", true, std::nullopt}, {"  ", true, std::nullopt}, {"0", true, 0},     {"7", true, 7},
        {" 255 ", true, 255},     {"007", true, 7},           {"256", false, {}}, {"99999999999", false, {}},
        {"-1", false, {}},        {"7x", false, {}},          {"7 8", false, {}}, {"x", false, {}},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a call that accepts blank arguments but leaves status unwritten
        // fails the comparison with nullopt.
        std::optional<int> status = 99;
        EXPECT_EQ(ParseExitArgument(c.arguments, status), c.valid) << c.arguments;
        // After a refusal status is not compared; the {} in those rows only fills the field.
        if (c.valid) {
            EXPECT_EQ(status, c.status) << c.arguments;
        }
    }
}

}  // namespace
}  // namespace orvell
