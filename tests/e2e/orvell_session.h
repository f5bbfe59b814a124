// The fixture of the end-to-end tests: orvell under a pseudo-terminal with a
// temporary directory as drive A:, the settings at their defaults, and what
// a parent may leave it (ChildSetup).
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_session.h"

namespace orvell::test {

inline const std::string Prompt = "(A:\\)";
inline const std::string DebuggerPrompt = "->";
// What orvell writes first when it starts.
inline const std::string Banner = "\r\nCP/M - Emulator f\xc3\xbcr Z80; OS/2 - Version 2.01\n\r\n";

// The environment entries for orvell with drive A: at driveA and no other
// drive, and CCP-PROMPT, DEB-PROMPT, DEBUG, BREAK, ASCII_SIZE, TRACE and the
// variables of alsoRemoved removed (their defaults).
inline std::map<std::string, std::string> DefaultEnvironment(const std::string& driveA,
                                                             std::initializer_list<const char*> alsoRemoved = {}) {
    std::map<std::string, std::string> env;
    for (char letter = 'B'; letter <= 'Z'; ++letter) env[std::string("ORVELL_DRIVE_") + letter] = "";
    env["ORVELL_DRIVE_A"] = driveA;
    for (const char* v : {"CCP-PROMPT", "DEB-PROMPT", "DEBUG", "BREAK", "ASCII_SIZE", "TRACE"}) env[v] = "";
    for (const char* v : alsoRemoved) env[v] = "";
    return env;
}

// In the child before the program starts: a file size limit of bytes.
inline void SetFileSizeLimit(rlim_t bytes) {
    rlimit limit{bytes, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
}
// What a parent leaves that starts the program with a file size limit of bytes.
inline ChildSetup FileSizeLimitSetup(rlim_t bytes) {
    ChildSetup setup;
    setup.beforeExec = [bytes] { SetFileSizeLimit(bytes); };
    return setup;
}

class OrvellTest : public ::testing::Test {
protected:
    std::unique_ptr<PtySession> Start(std::map<std::string, std::string> extra = {}, const ChildSetup& setup = {}) {
        std::map<std::string, std::string> env = DefaultEnvironment(drive.Path());
        for (auto& [k, v] : extra) env[k] = v;
        return std::make_unique<PtySession>(ORVELL_BINARY, std::vector<std::string>{}, drive.Path(), env, setup);
    }
    void Install(const std::string& name, const std::string& asmName) { drive.Write(name, AsmProgram(asmName)); }
    off_t SizeOf(const std::string& name) const {
        struct stat st {};
        return stat(drive.Join(name).c_str(), &st) == 0 ? st.st_size : -1;
    }
    // Ends the session with EXIT; orvell's status is 1.
    static void Exit(PtySession& s) {
        s.Type("exit\r");
        EXPECT_EQ(s.Wait(), 1) << s.Output();
    }

    TempDir drive;
};

}  // namespace orvell::test
