// TerminalHasColours: NO_COLOR, TERM, and the colour count of the terminal's
// compiled description (both number formats), read from a test directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "host/terminal.h"
#include "tests/support/pty_session.h"

namespace orvell::host {
namespace {

// A compiled terminal description with max_colors (number 13) = colours,
// or without it (colours < 0), in the 16-bit or the 32-bit number format.
std::string Description(const std::string& names, int colours, bool wide) {
    // The parts follow in a fixed order: six 16-bit header numbers with the low byte first, the
    // names with a closing zero, the booleans, then the numbers.
    std::string d;
    auto u16 = [&](int v) {
        d += char(v & 0xFF);
        d += char((v >> 8) & 0xFF);
    };
    // Numbers are found by their position, so 14 are needed to reach number 13.
    int numbers = 14;
    u16(wide ? 01036 : 0432);
    // The length includes the closing zero.
    u16(int(names.size() + 1));
    u16(1);         // one boolean
    u16(numbers);
    u16(0);
    u16(0);
    d += names;
    d += '\0';
    d += char(1);   // the boolean
    // The numbers must start at an even offset. For xorvell-256|test that is 12 + 16 + 1 + 1 = 30
    // and nothing is added; xorvell-mono|test is one longer, so 31 is padded to 32.
    if (d.size() % 2) d += '\0';
    for (int i = 0; i < numbers; ++i) {
        // -1 marks a number as absent.
        int v = i == 13 ? colours : (i == 0 ? 80 : -1);
        if (wide) {
            uint32_t u = uint32_t(v);
            // The low half goes first, so 0x1000000 becomes 0 and 0x0100. Cut to 16 bits it would
            // be 0, hence the wide format for that case.
            u16(int(u & 0xFFFF));
            u16(int(u >> 16));
        } else {
            u16(v & 0xFFFF);
        }
    }
    return d;
}

class Colours : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset variable is kept as nullopt, so that TearDown can unset it again rather than
        // leave it empty.
        for (const char* name : {"NO_COLOR", "TERM", "TERMINFO", "TERMINFO_DIRS"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        unsetenv("NO_COLOR");
        unsetenv("TERMINFO_DIRS");
        // Descriptions lie in a subdirectory named after the first letter of the terminal name.
        mkdir(dir_.Join("x").c_str(), 0755);
        dir_.Write("x/xorvell-256", Description("xorvell-256|test", 256, false));
        dir_.Write("x/xorvell-mono", Description("xorvell-mono|test", -1, false));
        dir_.Write("x/xorvell-two", Description("xorvell-two|test", 2, false));
        dir_.Write("x/xorvell-wide", Description("xorvell-wide|test", 0x1000000, true));
        dir_.Write("x/xorvell-broken", "garbage");
        setenv("TERMINFO", dir_.Path().c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    test::TempDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Only a readable description can deny colours by its count: mono has none and two has too few. A
// missing or broken one counts as coloured, while dumb and an empty or unset TERM do not.
TEST_F(Colours, FromTheEnvironmentAndTheDescription) {
    struct Case {
        const char* term;   // nullptr: unset
        const char* noColor;
        bool colours;
    };
    const Case cases[] = {
        {"xorvell-256", nullptr, true},
        {"xorvell-256", "", false},   // NO_COLOR set, whatever its value
        {"xorvell-256", "1", false},
        {nullptr, nullptr, false},
        {"", nullptr, false},
        {"dumb", nullptr, false},
        {"xorvell-mono", nullptr, false},
        {"xorvell-two", nullptr, false},
        {"xorvell-wide", nullptr, true},
        {"xorvell-unknown", nullptr, true},   // no description: assume the usual colours
        {"xorvell-broken", nullptr, true},
    };
    for (const Case& c : cases) {
        // Both variables are set or unset in every round, so nothing carries over from the case
        // before.
        if (c.term)
            setenv("TERM", c.term, 1);
        else
            unsetenv("TERM");
        if (c.noColor)
            setenv("NO_COLOR", c.noColor, 1);
        else
            unsetenv("NO_COLOR");
        EXPECT_EQ(TerminalHasColours(), c.colours) << (c.term ? c.term : "(unset)") << " NO_COLOR "
                                                   << (c.noColor ? c.noColor : "(unset)");
    }
}

TEST_F(Colours, SystemDescriptions) {
    // SetUp pointed TERMINFO at the test directory, which has neither of the names used here.
    unsetenv("TERMINFO");
    struct stat st;
    if (stat("/lib/terminfo/x/xterm-256color", &st) != 0 && stat("/usr/share/terminfo/x/xterm-256color", &st) != 0)
        GTEST_SKIP() << "no system terminal descriptions";
    setenv("TERM", "xterm-256color", 1);
    EXPECT_TRUE(TerminalHasColours());
    setenv("TERM", "vt100", 1);
    EXPECT_FALSE(TerminalHasColours());
}

}  // namespace
}  // namespace orvell::host
