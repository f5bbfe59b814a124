// QUENTA's environment editing: set, replace, remove, order, limits, and
// what child processes see.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quenta.h"

extern char** environ;

namespace {

std::vector<std::string> Snapshot() {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
    return entries;
}

std::vector<std::string> Without(std::vector<std::string> entries, const std::string& name) {
    std::erase_if(entries, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    return entries;
}

// Every variable the tests touch starts with this prefix and is removed
// before and after each test.
class QuentaEnvironment : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        for (const std::string& entry : Snapshot()) {
            std::string name = entry.substr(0, entry.find('='));
            std::string upper = name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (upper.rfind("QTEST_", 0) == 0) unsetenv(name.c_str());
        }
    }
    static std::string Last() { return Snapshot().back(); }
};

TEST_F(QuentaEnvironment, SetUpperCasesTheNameKeepsTheValueAndAppends) {
    auto before = Snapshot();
    EXPECT_EQ(QNTENVSET("qtest_new=Wert mit Blanks und a/B"), 0);
    ASSERT_NE(getenv("QTEST_NEW"), nullptr);
    EXPECT_STREQ(getenv("QTEST_NEW"), "Wert mit Blanks und a/B");
    EXPECT_EQ(getenv("qtest_new"), nullptr);
    auto after = Snapshot();
    before.push_back("QTEST_NEW=Wert mit Blanks und a/B");
    EXPECT_EQ(after, before);
}

TEST_F(QuentaEnvironment, ReplacingMovesTheVariableToTheEndAndKeepsTheOthersInOrder) {
    ASSERT_EQ(QNTENVSET("QTEST_A=1"), 0);
    ASSERT_EQ(QNTENVSET("QTEST_B=2"), 0);
    ASSERT_EQ(QNTENVSET("QTEST_C=3"), 0);
    auto before = Snapshot();
    EXPECT_EQ(QNTENVSET("Qtest_a=neu"), 0);
    auto expected = Without(before, "QTEST_A");
    expected.push_back("QTEST_A=neu");
    EXPECT_EQ(Snapshot(), expected);
}

TEST_F(QuentaEnvironment, EmptyValueRemovesAndReportsWhetherThereWasOne) {
    ASSERT_EQ(QNTENVSET("QTEST_A=1"), 0);
    ASSERT_EQ(QNTENVSET("QTEST_B=2"), 0);
    ASSERT_EQ(QNTENVSET("QTEST_C=3"), 0);
    auto before = Snapshot();
    EXPECT_EQ(QNTENVSET("qtest_b="), 0);
    EXPECT_EQ(getenv("QTEST_B"), nullptr);
    EXPECT_EQ(Snapshot(), Without(before, "QTEST_B"));

    auto unchanged = Snapshot();
    EXPECT_EQ(QNTENVSET("qtest_b="), QUENTA_NOT_FOUND);
    EXPECT_EQ(Snapshot(), unchanged);
}

TEST_F(QuentaEnvironment, ClearUsesTheNameExactlyAsGiven) {
    ASSERT_EQ(setenv("qtest_lower", "x", 1), 0);
    ASSERT_EQ(QNTENVSET("QTEST_UPPER=y"), 0);
    auto before = Snapshot();

    EXPECT_EQ(QNTENVCLR("QTEST_LOWER"), QUENTA_NOT_FOUND);
    EXPECT_EQ(QNTENVCLR("qtest_upper"), QUENTA_NOT_FOUND);
    EXPECT_EQ(QNTENVCLR("QTEST_UPPE"), QUENTA_NOT_FOUND);   // a prefix is not the name
    EXPECT_EQ(QNTENVCLR(""), QUENTA_NOT_FOUND);
    EXPECT_EQ(Snapshot(), before);

    EXPECT_EQ(QNTENVCLR("qtest_lower"), 0);
    EXPECT_EQ(getenv("qtest_lower"), nullptr);
    EXPECT_EQ(Snapshot(), Without(before, "qtest_lower"));
}

TEST_F(QuentaEnvironment, OnlyTheNameIsUpperCasedAndOnlyItsLetters) {
    EXPECT_EQ(QNTENVSET("qtest_\x84x=a=b=C"), 0);   // later equals signs belong to the value
    EXPECT_EQ(Last(), "QTEST_\x84X=a=b=C");
    // UTF-8 letters of the console's character set: ä ö ü é þ become upper
    // case; ß, ÷, ÿ and the value stay as they are.
    EXPECT_EQ(QNTENVSET("qtest_\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa9\xc3\xbe\xc3\x9f\xc3\xb7\xc3\xbf=\xc3\xa4"), 0);
    EXPECT_EQ(Last(), "QTEST_\xc3\x84\xc3\x96\xc3\x9c\xc3\x89\xc3\x9e\xc3\x9f\xc3\xb7\xc3\xbf=\xc3\xa4");
    // A lead byte just before the equals sign is left alone.
    EXPECT_EQ(QNTENVSET("qtest_z\xc3=\xa4"), 0);
    EXPECT_EQ(Last(), "QTEST_Z\xc3=\xa4");
}

TEST_F(QuentaEnvironment, AssignmentsOfUpTo127CharactersAreAccepted) {
    ASSERT_EQ(QNTENVSET("QTEST_L=old"), 0);
    std::string prefix = "qtest_l=";
    std::string accepted = prefix + std::string(127 - prefix.size(), 'v');
    std::string refused = prefix + std::string(128 - prefix.size(), 'w');
    ASSERT_EQ(accepted.size(), 127u);
    ASSERT_EQ(refused.size(), 128u);

    auto before = Snapshot();
    EXPECT_EQ(QNTENVSET(refused.c_str()), QUENTA_TOO_LONG);
    EXPECT_EQ(Snapshot(), before);   // not even the old variable is removed
    EXPECT_STREQ(getenv("QTEST_L"), "old");

    EXPECT_EQ(QNTENVSET(accepted.c_str()), 0);
    EXPECT_EQ(std::string(getenv("QTEST_L")), std::string(127 - prefix.size(), 'v'));

    std::string longEmpty = "qtest_" + std::string(122, 'n');   // 128 with "=": refused, too
    longEmpty += "=";
    ASSERT_EQ(longEmpty.size(), 129u);
    EXPECT_EQ(QNTENVSET(longEmpty.c_str()), QUENTA_TOO_LONG);
}

TEST_F(QuentaEnvironment, AssignmentWithoutNameOrEqualsSignChangesNothing) {
    ASSERT_EQ(QNTENVSET("QTEST_X=1"), 0);
    auto before = Snapshot();
    EXPECT_EQ(QNTENVSET("qtest_x"), QUENTA_INVALID_PARAMETER);
    EXPECT_EQ(QNTENVSET("=wert"), QUENTA_INVALID_PARAMETER);
    EXPECT_EQ(QNTENVSET("="), QUENTA_NOT_FOUND);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(QuentaEnvironment, RepeatedEditsKeepTheEnvironmentConsistent) {
    // Many sets, replacements and removals: what ASan watches for leaks and
    // double frees, and the final order is that of the last assignments.
    for (int round = 0; round < 200; ++round) {
        std::string name = "qtest_r" + std::to_string(round % 7);
        ASSERT_EQ(QNTENVSET((name + "=" + std::to_string(round)).c_str()), 0);
        if (round % 5 == 0) {
            ASSERT_EQ(QNTENVSET((name + "=").c_str()), 0);
        }
    }
    std::vector<std::string> ours;
    for (const std::string& e : Snapshot())
        if (e.rfind("QTEST_R", 0) == 0) ours.push_back(e);
    // Each name's last round decides: 193 to 199 in that order, and R6's
    // last round, 195, removed it.
    std::vector<std::string> expected = {"QTEST_R4=193", "QTEST_R5=194", "QTEST_R0=196",
                                         "QTEST_R1=197", "QTEST_R2=198", "QTEST_R3=199"};
    EXPECT_EQ(ours, expected);
}

// Output of /usr/bin/env started by fork and exec with this process's
// environment.
std::vector<std::string> ChildEnvironment() {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execle("/usr/bin/env", "env", static_cast<char*>(nullptr), environ);
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    return lines;
}

TEST_F(QuentaEnvironment, ChildProcessesSeeTheEditedEnvironmentInOrder) {
    ASSERT_EQ(QNTENVSET("qtest_gone=1"), 0);
    ASSERT_EQ(QNTENVSET("qtest_moved=alt"), 0);
    ASSERT_EQ(QNTENVSET("qtest_kept=2"), 0);
    ASSERT_EQ(QNTENVSET("qtest_moved=neu"), 0);
    ASSERT_EQ(QNTENVSET("qtest_gone="), 0);
    EXPECT_EQ(ChildEnvironment(), Snapshot());
    EXPECT_EQ(ChildEnvironment().back(), "QTEST_MOVED=neu");
}

}  // namespace
