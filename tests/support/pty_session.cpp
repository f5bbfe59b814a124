/*
 * Starts a program on a pseudo-terminal, types to it, collects what it prints and reports how it
 * ended, and gives tests scratch directories and drive variables. Output enters output_ through
 * ReadSome alone, which the typing and waiting methods call too, so that a child with much to
 * print does not block on a full terminal. The child is reaped once: whichever method sees it end
 * sets exited_ and keeps the raw status in status_. Drive variables are set in this process, so
 * they must be mapped before the session that should inherit them starts.
 */
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace orvell::test {

using Clock = std::chrono::steady_clock;

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                       const std::map<std::string, std::string>& env, const ChildSetup& setup) {
    struct winsize ws {};
    ws.ws_row = setup.rows;
    ws.ws_col = setup.columns;
    // With type-ahead the child waits until it has been typed.
    int go[2] = {-1, -1};
    if (!setup.typeAhead.empty() && pipe(go) != 0) throw std::runtime_error("pipe failed");
    // The size goes in with the fork, so the child finds it already set on its first query.
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (go[0] >= 0) {
            // Without this close the child would hold a write end itself, and its read could not
            // see end of file if the parent went away.
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) != 1) _exit(125);
            close(go[0]);
        }
        if (setup.beforeExec) setup.beforeExec();
        ExecInChild(program, args, cwd, env);
    }
    // Non-blocking writes let Type turn to reading when the terminal is full; a blocked write
    // could wait forever on a child that is itself blocked printing.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (go[0] >= 0) {
        close(go[0]);
        Type(setup.typeAhead);
        // The terminal takes the bytes in at once: when the slave's input
        // queue holds them all, the child may go on.
        int slave = OpenSlave();
        // At most 500 rounds of 2 ms, about a second; then the child is released even if the count
        // never reached the full length.
        for (int i = 0; i < 500 && slave >= 0; ++i) {
            int pending = 0;
            if (ioctl(slave, FIONREAD, &pending) != 0 || size_t(pending) >= setup.typeAhead.size()) break;
            usleep(2000);
        }
        if (slave >= 0) close(slave);
        ssize_t ignored = write(go[1], "g", 1);
        (void)ignored;
        close(go[1]);
    }
}

PtySession::~PtySession() {
    // A reaped pid may already belong to another process, so only a child not yet waited for is
    // killed.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void PtySession::Resize(unsigned short rows, unsigned short columns) {
    struct winsize ws {};
    ws.ws_row = rows;
    ws.ws_col = columns;
    ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::Type(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Taking output makes room for the child to go on and read its input; any other write
            // error drops the rest of the bytes.
            ReadSome(5);
        } else {
            break;
        }
    }
}

// False means timeout, end of file or error alike, so callers ask waitpid whether the child has
// ended. With master_ at -1, poll ignores the entry and just waits out the time.
bool PtySession::ReadSome(int timeoutMs) {
    struct pollfd p {master_, POLLIN, 0};
    int r = poll(&p, 1, timeoutMs);
    if (r <= 0) return false;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, size_t(n));
    return true;
}

// Each match moves mark_ past itself, so a text must appear again to match again: with "A>A>" in
// output_, two calls for "A>" leave mark_ at 2 and then 4.
bool PtySession::Expect(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        size_t at = output_.find(text, mark_);
        if (at != std::string::npos) {
            mark_ = at + text.size();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // Slices of at most 100 ms let a child that ends silently be noticed well before the
        // deadline.
        if (!ReadSome(int(std::min<long>(left, 100)))) {
            // The child may have ended; its last output is still readable.
            if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
            if (exited_ && !ReadSome(0)) {
                return output_.find(text, mark_) != std::string::npos ? Expect(text, timeout) : false;
            }
        }
    }
}

void PtySession::Drain(std::chrono::milliseconds time) {
    auto deadline = Clock::now() + time;
    while (Clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        ReadSome(int(std::max<long>(1, left)));
    }
}

// A child still running at the deadline is killed and the result is -1. Once exited_ is set, the
// loop is skipped and the stored status is used.
int PtySession::Wait(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!exited_) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            exited_ = true;
            break;
        }
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            exited_ = true;
            return -1;
        }
        ReadSome(20);
    }
    // Output written just before the exit may still be in the terminal, so it is collected before
    // returning.
    while (ReadSome(0)) {
    }
    return ExitStatusOf(status_);
}

void PtySession::Signal(int sig) {
    if (!exited_) kill(pid_, sig);
}

// The -1 keeps the destructor from closing the descriptor twice and makes OpenSlave return -1.
void PtySession::CloseTerminal() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

// The caller closes the result. O_NOCTTY keeps the terminal from becoming the controlling one of
// the test process.
int PtySession::OpenSlave() const {
    const char* name = master_ >= 0 ? ptsname(master_) : nullptr;
    return name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
}

bool PtySession::WaitStopped(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!exited_) {
        int status = 0;
        // WUNTRACED reports stops as well as exits. The local status keeps a stop out of status_,
        // while an exit is stored for a later Wait. Unlike Wait, a timeout here leaves the child
        // running.
        pid_t r = waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (r == pid_) {
            if (WIFSTOPPED(status)) return true;
            status_ = status;
            exited_ = true;
            return false;
        }
        if (Clock::now() >= deadline) return false;
        ReadSome(20);
    }
    return false;
}

namespace {
std::string DriveVariable(char letter) { return std::string("ORVELL_DRIVE_") + letter; }
}  // namespace

void MapThreeDrives(const TempDir& root) {
    // All 26 letters are cleared first, so a mapping inherited from the caller's environment
    // cannot add a fourth drive.
    for (char letter = 'A'; letter <= 'Z'; ++letter) unsetenv(DriveVariable(letter).c_str());
    for (char letter : {'A', 'B', 'C'}) {
        std::string dir = root.Join(std::string(1, letter));
        mkdir(dir.c_str(), 0755);
        setenv(DriveVariable(letter).c_str(), dir.c_str(), 1);
    }
}

void UnmapThreeDrives() {
    for (char letter : {'A', 'B', 'C'}) unsetenv(DriveVariable(letter).c_str());
}

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char tmpl[] = "/tmp/orvell-test-XXXXXX";
    char* p = mkdtemp(tmpl);
    if (!p) throw std::runtime_error("mkdtemp failed");
    path_ = p;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files and directories left by tests must not stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec)) continue;   // never change what a link points at
        // Rights are added before the iterator advances, because advancing opens the directory
        // just visited. The error_code forms keep a failure from throwing out of the destructor.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& content) const {
    std::ofstream f(Join(name), std::ios::binary);
    f.write(content.data(), std::streamsize(content.size()));
    if (!f) throw std::runtime_error("cannot write " + Join(name));
}

std::string TempDir::Read(const std::string& name) const { return ReadFileBytes(Join(name)); }

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(Join(name)); }

std::string ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file sets the fail bit on s, not on f, and still yields an empty string.
    s << f.rdbuf();
    return s.str();
}

std::string AsmProgram(const std::string& name) { return ReadFileBytes(std::string(ORVELL_ASM_DIR) + "/" + name + ".COM"); }

std::string CorpusPath(const std::string& relative) { return std::string(ORVELL_CORPUS_DIR) + "/" + relative; }

bool CorpusAvailable() {
    struct stat st;
    return ::stat(ORVELL_CORPUS_DIR, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace orvell::test
