// The Z80 exercisers of the corpus, started as «orvell /C NAME» with CPU=Z80:
// every byte a Zilog Z80 makes them write must appear. They run for seconds
// in an optimised build and for many minutes under the sanitizers, so they
// run only in the optimised build.
#include <chrono>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/pty_session.h"

namespace orvell::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool kLongRunsHere = false;
#else
constexpr bool kLongRunsHere = true;
#endif

class Z80ExerciserRun : public ::testing::TestWithParam<const char*> {};

TEST_P(Z80ExerciserRun, WritesTheOutputOfAZilogZ80AndEnds) {
    ORVELL_REQUIRE_CORPUS();
    if (!kLongRunsHere) GTEST_SKIP() << "runs only in the optimised build without sanitizers";
    const std::string name = GetParam();
    TempDir drive;
    drive.Write(name + ".COM", ReadFileBytes(CorpusPath("exercisers-z80/" + name + ".COM")));
    const std::string expected = ReadFileBytes(CorpusPath("exercisers-z80/expected/" + name + ".out"));

    std::map<std::string, std::string> env{{"ORVELL_DRIVE_A", drive.Path()}, {"DEBUG", ""}, {"BREAK", ""},
                                           {"ASCII_SIZE", ""}, {"CPU", "z80"}};
    PtySession s(ORVELL_BINARY, {"/C", name}, drive.Path(), env);
    EXPECT_EQ(s.Wait(std::chrono::minutes(5)), 1) << s.Output();
    const std::string banner = "\r\nCP/M - Emulator f\xc3\xbcr Z80; OS/2 - Version 2.01\n\r\n";
    EXPECT_EQ(s.Output().substr(0, banner.size() + expected.size()), banner + expected);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Z80ExerciserRun, ::testing::Values("ZEXDOC", "ZEXALL"));

}  // namespace
}  // namespace orvell::test
