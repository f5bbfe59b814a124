// Runs a program under a pseudo-terminal, types into it and reads what it
// writes: the way end-to-end tests drive orvell.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvell::test {

// What a hostile parent leaves a program: run in the child just before the
// program starts (signal dispositions, resource limits), and bytes typed on
// the terminal while it is still in its normal mode (type-ahead).
struct ChildSetup {
    std::function<void()> beforeExec;
    std::string typeAhead;
    // The terminal's window.
    unsigned short rows = 25;
    unsigned short columns = 80;
};

class PtySession {
public:
    // Starts program with args in directory cwd; env entries are set (an
    // empty value removes the variable) on top of the test's environment.
    PtySession(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
               const std::map<std::string, std::string>& env = {}, const ChildSetup& setup = {});
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    void Type(const std::string& bytes);
    // Reads until the output since the last Expect contains text; returns
    // whether it was found within the timeout. Output() keeps everything.
    bool Expect(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads whatever arrives within the time.
    void Drain(std::chrono::milliseconds time);
    // Waits for the process to end; returns its exit status, or -1 on a
    // timeout (then kills it), or 128 + signal.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Signal(int sig);
    // Gives the terminal a new window size (the program gets SIGWINCH).
    void Resize(unsigned short rows, unsigned short columns);
    // Closes the terminal's master side: the terminal is gone for the program.
    void CloseTerminal();
    // The terminal as the program sees it (the slave side, opened anew).
    int OpenSlave() const;
    // Waits until the process has stopped (true) or the timeout has passed.
    bool WaitStopped(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    const std::string& Output() const { return output_; }
    // Output since the last successful Expect (the position after the match).
    std::string Recent() const { return output_.substr(mark_); }
    int MasterFd() const { return master_; }
    int Pid() const { return pid_; }

private:
    bool ReadSome(int timeoutMs);
    int master_ = -1;
    int pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::string output_;
    size_t mark_ = 0;
};

// A temporary directory, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }
    std::string Join(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& content) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
private:
    std::string path_;
};

// Maps drives A:, B: and C: to new directories of root through the
// ORVELL_DRIVE_x variables, every other drive variable removed (the caller
// then runs host::InitDrives).
void MapThreeDrives(const TempDir& root);
// Removes the variables that MapThreeDrives set.
void UnmapThreeDrives();

// The bytes of a file (assembled test programs, corpus files).
std::string ReadFileBytes(const std::string& path);
std::string AsmProgram(const std::string& name);   // ORVELL_ASM_DIR/NAME.COM
std::string CorpusPath(const std::string& relative);
// True when the corpus of real CP/M programs (ORVELL_CORPUS_DIR) is there.
bool CorpusAvailable();

// At the start of a test body or a fixture's SetUp: skips the test, saying
// why, when the corpus is not there.
#define ORVELL_REQUIRE_CORPUS()                                                                         \
    do {                                                                                                \
        if (!::orvell::test::CorpusAvailable())                                                         \
            GTEST_SKIP() << "the corpus of CP/M programs is not at " ORVELL_CORPUS_DIR                  \
                            " (configure with -DORVELL_CORPUS_DIR=<directory> to run this test)";       \
    } while (0)

}  // namespace orvell::test
