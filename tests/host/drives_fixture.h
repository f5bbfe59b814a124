// A test fixture with temporary drive directories: the ORVELL_DRIVE_x
// variables and the working directory are saved and restored around each
// test, and the drives are set up again afterwards.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/drives.h"
#include "host/files.h"
#include "host/search.h"
#include "tests/support/local_time.h"
#include "tests/support/pty_session.h"

namespace orvell::test {

class DriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        startDirectory_ = cwd;
        for (int i = 0; i < 26; ++i) {
            const char* value = std::getenv(Variable(i).c_str());
            saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(Variable(i).c_str());
        }
    }

    void TearDown() override {
        for (host::Handle h = 1; h <= 4096; ++h) {
            if (host::IsOpen(h)) host::Close(h);
        }
        EXPECT_EQ(chdir(startDirectory_.c_str()), 0);
        for (int i = 0; i < 26; ++i) {
            if (saved_[i]) {
                setenv(Variable(i).c_str(), saved_[i]->c_str(), 1);
            } else {
                unsetenv(Variable(i).c_str());
            }
        }
        host::InitDrives();
    }

    static std::string Variable(int drive) { return std::string("ORVELL_DRIVE_") + char('A' + drive); }

    void Map(char letter, const std::string& directory) { setenv(Variable(letter - 'A').c_str(), directory.c_str(), 1); }

    // Starts the drives from directory as the working directory.
    void StartIn(const std::string& directory) {
        ASSERT_EQ(chdir(directory.c_str()), 0);
        ASSERT_EQ(host::InitDrives(), host::err::None);
    }

    // Drive A: alone, on the first temporary directory, started at its root.
    void StartOnA() {
        Map('A', a.Path());
        StartIn(a.Path());
    }

    static void MakeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

    static mode_t ModeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return st.st_mode;
    }

    TempDir a, b, outside;

private:
    std::string startDirectory_;
    std::optional<std::string> saved_[26];
};

}  // namespace orvell::test
