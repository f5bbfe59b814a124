// The 8080 exercisers of the corpus, started as «orvell /C NAME» from a
// drive that holds a copy of them: every byte they write must appear.
#include <chrono>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/pty_session.h"

namespace orvell::test {
namespace {

class ExerciserRun : public ::testing::TestWithParam<const char*> {};

TEST_P(ExerciserRun, WritesTheExpectedOutputAndEnds) {
    ORVELL_REQUIRE_CORPUS();
    const std::string name = GetParam();
    TempDir drive;
    drive.Write(name + ".COM", ReadFileBytes(CorpusPath("exercisers/" + name + ".COM")));
    const std::string expected = ReadFileBytes(CorpusPath("exercisers/expected/" + name + ".out"));

    std::map<std::string, std::string> env{{"ORVELL_DRIVE_A", drive.Path()}, {"DEBUG", ""}, {"BREAK", ""},
                                           {"ASCII_SIZE", ""}};
    PtySession s(ORVELL_BINARY, {"/C", name}, drive.Path(), env);
    EXPECT_EQ(s.Wait(std::chrono::minutes(5)), 1) << s.Output();
    // The banner, then the program's bytes.
    const std::string banner = "\r\nCP/M - Emulator f\xc3\xbcr Z80; OS/2 - Version 2.01\n\r\n";
    EXPECT_EQ(s.Output().substr(0, banner.size() + expected.size()), banner + expected);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ExerciserRun, ::testing::Values("TST8080", "8080PRE", "CPUTEST"));

}  // namespace
}  // namespace orvell::test
