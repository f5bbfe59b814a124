// TERMINAL and KEYS through the binary: a program writes an ADM-3A cursor
// address, Ctrl-Z and a VT52 cursor address and reads a key through the
// BIOS while the test presses Up.
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"

namespace orvell::test {
namespace {

const std::string Up = "\x1b[A";
// The window of the session is 25x80: the first screen code of an ADM-3A or
// VT52 program sets the scroll region of its 24 lines.
const std::string Held = "\x1b" "7\x1b[1;24r\x1b" "8";

struct SettingsRun {
    std::map<std::string, std::string> settings;
    std::string screen;   // what the terminal gets before "K:"
    std::string key;      // the bytes the program read
};

void PrintTo(const SettingsRun& run, std::ostream* os) {
    for (const auto& [k, v] : run.settings) *os << k << "=" << v << " ";
}

class ScreenAndKeys : public ::testing::TestWithParam<SettingsRun> {};

TEST_P(ScreenAndKeys, TheProgramsCodesAndTheKeyItReads) {
    const SettingsRun& run = GetParam();
    TempDir drive;
    drive.Write("KEYS.COM", AsmProgram("SCREEN_KEYS"));
    std::map<std::string, std::string> env = DefaultEnvironment(drive.Path(), {"CPU", "TERMINAL", "KEYS"});
    for (const auto& [k, v] : run.settings) env[k] = v;
    PtySession s(ORVELL_BINARY, {}, drive.Path(), env);
    ASSERT_TRUE(s.Expect(Prompt)) << s.Output();
    s.Type("keys\r");
    ASSERT_TRUE(s.Expect("keys\r\n")) << s.Output();
    ASSERT_TRUE(s.Expect("K:")) << s.Output();
    const std::string& out = s.Output();
    const size_t start = out.rfind("keys\r\n") + 6;
    EXPECT_EQ(out.substr(start, out.rfind("K:") - start), run.screen);
    s.Type(Up);
    ASSERT_TRUE(s.Expect(run.key + "\r\n")) << s.Output();
    EXPECT_EQ(out.substr(out.rfind("K:"), 2 + run.key.size()), "K:" + run.key);
    ASSERT_TRUE(s.Expect(Prompt)) << s.Output();
    s.Type("exit\r");
    EXPECT_EQ(s.Wait(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ScreenAndKeys,
    ::testing::Values(
        // Neither setting: the bytes pass unchanged, Up is the PC form.
        SettingsRun{{}, "\x1b=%*\x1a\x1bY'4", "[E0][48]"},
        SettingsRun{{{"TERMINAL", "ANSI"}, {"KEYS", "PC"}}, "\x1b=%*\x1a\x1bY'4", "[E0][48]"},
        // ADM-3A codes and the WordStar diamond; the VT52 ESC Y means clear
        // to the end of the screen there.
        SettingsRun{{{"TERMINAL", "ADM3A"}, {"KEYS", "WORDSTAR"}}, Held + "\x1b[6;11H\x1b[H\x1b[2J\x1b[J'4", "[05]"},
        SettingsRun{{{"TERMINAL", "adm3a"}, {"KEYS", "wordstar"}, {"CPU", "Z80"}}, Held + "\x1b[6;11H\x1b[H\x1b[2J\x1b[J'4",
            "[05]"},
        SettingsRun{{{"TERMINAL", "VT52"}, {"KEYS", "VT52"}}, Held + "\x1b=%*\x1a\x1b[8;21H", "[1B][41]"},
        SettingsRun{{{"TERMINAL", "VT52"}, {"KEYS", "ADM3A"}, {"CPU", "Z80"}}, Held + "\x1b=%*\x1a\x1b[8;21H", "[0B]"}));

}  // namespace
}  // namespace orvell::test
