// The third-party CPU exercisers of the corpus, run on a minimal CP/M frame:
// BDOS functions 2 and 9 are served by a trap handler, the jump at
// 0x0000 leads to a trap that ends the run. Their output must equal the
// expected output for this machine byte for byte.
#include "tests/machine/cpu_exerciser.h"
#include "tests/machine/cpu_fixture.h"

#include "tests/support/pty_session.h"

namespace orvell::test {
namespace {

class ExerciserTest : public CpuTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExerciserTest, PrintsTheExpectedOutput) {
    ORVELL_REQUIRE_CORPUS();
    const std::string name = GetParam();
    ExerciserResult result = RunExerciser(CorpusPath("exercisers/" + name + ".COM"));
    EXPECT_TRUE(result.ended) << "stopped instead of ending (or ran too long): " << Describe(Regs());
    EXPECT_TRUE(result.unexpected.empty()) << result.unexpected;
    EXPECT_EQ(result.output, ReadFileBytes(CorpusPath("exercisers/expected/" + name + ".out")));
}

INSTANTIATE_TEST_SUITE_P(Cpu, ExerciserTest, ::testing::Values("TST8080", "8080PRE", "CPUTEST"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace orvell::test
