// The 8080 and Z80 exercisers of the corpus, started as «orvell /C NAME»
// from a drive that holds a copy of them, with the CPU they exercise: every
// byte they write must appear. The Z80 ones run for seconds in an optimised
// build and for many minutes under the sanitizers, so they run only in the
// optimised build.
#include <chrono>
#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"

namespace orvell::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool kLongRunsHere = false;
#else
constexpr bool kLongRunsHere = true;
#endif

struct Exerciser {
    const char* directory;   // in the corpus, with the expected output in expected/NAME.out
    const char* name;
    const char* cpu;         // the CPU setting ("" for the default, the 8080)
    bool longRun;            // runs only in the optimised build without sanitizers
};

void PrintTo(const Exerciser& e, std::ostream* os) { *os << e.directory << "/" << e.name; }

class ExerciserRun : public ::testing::TestWithParam<Exerciser> {};

TEST_P(ExerciserRun, WritesTheExpectedOutputAndEnds) {
    ORVELL_REQUIRE_CORPUS();
    const Exerciser& run = GetParam();
    if (run.longRun && !kLongRunsHere) GTEST_SKIP() << "runs only in the optimised build without sanitizers";
    const std::string name = run.name;
    const std::string directory = std::string(run.directory) + "/";
    TempDir drive;
    drive.Write(name + ".COM", ReadFileBytes(CorpusPath(directory + name + ".COM")));
    const std::string expected = ReadFileBytes(CorpusPath(directory + "expected/" + name + ".out"));

    std::map<std::string, std::string> env = DefaultEnvironment(drive.Path());
    env["CPU"] = run.cpu;
    PtySession s(ORVELL_BINARY, {"/C", name}, drive.Path(), env);
    EXPECT_EQ(s.Wait(std::chrono::minutes(5)), 1) << s.Output();
    // The banner, then the program's bytes.
    EXPECT_EQ(s.Output().substr(0, Banner.size() + expected.size()), Banner + expected);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ExerciserRun,
                         ::testing::Values(Exerciser{"exercisers", "TST8080", "", false},
                                           Exerciser{"exercisers", "8080PRE", "", false},
                                           Exerciser{"exercisers", "CPUTEST", "", false},
                                           Exerciser{"exercisers-z80", "ZEXDOC", "z80", true},
                                           Exerciser{"exercisers-z80", "ZEXALL", "z80", true}),
                         [](const ::testing::TestParamInfo<Exerciser>& info) {
                             return std::string(info.param.cpu[0] ? "Z80_" : "I8080_") + info.param.name;
                         });

}  // namespace
}  // namespace orvell::test
