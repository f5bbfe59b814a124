// Real compilers of the corpus build their benchmarks through the orvell
// binary with /B on the Z80, one command per run, in a scratch copy of
// their folder; and PIP and STAT on files and drives beyond CP/M's old
// limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/orvell_session.h"
#include "tests/support/stream_run.h"

namespace orvell::test {
namespace {

class Compilers : public ::testing::Test {
protected:
    void SetUp() override { ORVELL_REQUIRE_CORPUS(); }

    void CopyFolder(const std::string& folder) const {
        for (const auto& entry : std::filesystem::directory_iterator(CorpusPath(folder)))
            if (entry.is_regular_file())
                a_.Write(entry.path().filename().string(), ReadFileBytes(entry.path().string()));
    }
    // One command as /B /C runs it, input at its end at once.
    StreamResult Command(const std::string& line) const {
        StreamRun run;
        run.args = {"/B", "/C"};
        size_t at = 0;
        while (at < line.size()) {
            size_t end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            if (end > at) run.args.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        run.cwd = a_.Path();
        run.env = DefaultEnvironment(a_.Path(), {"NO_COLOR"});
        run.env["CPU"] = "Z80";
        run.timeout = std::chrono::seconds(60);
        return RunWithStreams(ORVELL_BINARY, run);
    }
    // Runs the build steps, then the program, whose output is returned.
    std::string Build(const std::vector<std::string>& steps) const {
        std::string last;
        for (const std::string& step : steps) {
            StreamResult r = Command(step);
            EXPECT_EQ(r.status, 0) << step << r.output;
            last = r.output;
        }
        return last;
    }
    TempDir a_;
};

TEST_F(Compilers, SmallCBuildsAndRunsItsBenchmarks) {
    CopyFolder("compilers/small-c");
    struct Case { const char* name; std::vector<std::string> shown; };
    const Case cases[] = {
        {"SIEVE", {"1899 primes."}},
        {"E", {"2718281828459045", "done"}},
        {"TTT", {"move count:      6493"}},
    };
    for (const Case& c : cases) {
        const std::string n = c.name;
        std::string out = Build({"CC " + n, "ZMAC " + n + "=" + n, "ZLINK " + n + "," + n + "=" + n + ",IOLIB,PRINTF1", n});
        for (const std::string& text : c.shown) EXPECT_NE(out.find(text), std::string::npos) << n << ": " << out;
    }
}

TEST_F(Compilers, CbasicBuildsAndRunsItsBenchmarks) {
    CopyFolder("compilers/cbasic");
    struct Case { const char* name; std::vector<std::string> shown; };
    const Case cases[] = {
        {"SIEVE", {"10 iterations", " 1899               PRIMES"}},
        {"E", {"2718281828459045", "done"}},
        {"TTT", {"iterations:  1", "move count:  6493"}},
    };
    for (const Case& c : cases) {
        const std::string n = c.name;
        std::string out = Build({"CB80 " + n, "LK80 " + n + " = " + n, n});
        for (const std::string& text : c.shown) EXPECT_NE(out.find(text), std::string::npos) << n << ": " << out;
    }
}

// PIP copies a file beyond 4 MiB whole: sequential access goes on into s2.
TEST_F(Compilers, PipCopiesA6MBFileWhole) {
    a_.Write("PIP.COM", ReadFileBytes(CorpusPath("cpm22/PIP.COM")));
    std::string data(6000000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('A' + (i / 128) % 26);
    a_.Write("BIG.DAT", data);
    StreamResult r = Command("PIP COPY.DAT=BIG.DAT");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(a_.Read("COPY.DAT"), data);
}

// STAT's figures of a real drive agree: records = kilobytes x 8.
TEST_F(Compilers, StatDskFiguresAgree) {
    a_.Write("STAT.COM", ReadFileBytes(CorpusPath("cpm22/STAT.COM")));
    StreamResult r = Command("STAT DSK:");
    size_t rec = r.output.find(": 128 Byte Record Capacity");
    size_t kib = r.output.find(": Kilobyte Drive  Capacity");
    ASSERT_NE(rec, std::string::npos) << r.output;
    ASSERT_NE(kib, std::string::npos) << r.output;
    auto number = [&](size_t end) {
        size_t start = r.output.rfind('\n', end) + 1;
        return std::stoul(r.output.substr(start, end - start));
    };
    EXPECT_EQ(number(rec), number(kib) * 8) << r.output;
}

}  // namespace
}  // namespace orvell::test
