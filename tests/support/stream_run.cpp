/*
 * Runs a program with pipes instead of a terminal on its standard streams, or with a file as its
 * output. One poll loop feeds the input, sends SIGINT once when a chosen text has appeared, and
 * collects output and errors side by side, so that a full pipe on one stream does not hold up the
 * others. It normally ends when the program is reaped and both reading ends are closed; at the
 * deadline the program is killed and the status is -1.
 */
#include "tests/support/stream_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace orvell::test {

StreamResult RunWithStreams(const std::string& program, const StreamRun& run) {
    signal(SIGPIPE, SIG_IGN);   // input for a program that has ended is an error, not the test's end
    int in[2], out[2], err[2];
    // The child keeps only its dup2 copies, which lose the close-on-exec flag; a leftover write
    // end of in would hide the end of its input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    int file = -1;
    if (!run.outputFile.empty()) {
        file = open(run.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file < 0) throw std::runtime_error("cannot create " + run.outputFile);
    }
    if (run.closedOutput) {
        // Closed before the fork, so the pipe has no reader and the program's writes to it fail.
        close(out[0]);
        out[0] = -1;
    }
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();
        // An ignored signal stays ignored across exec, so the parent's setting must be undone
        // here.
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], STDIN_FILENO);
        dup2(file >= 0 ? file : out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        ExecInChild(program, run.args, run.cwd, run.env);
    }
    close(in[0]);
    // While the parent held this write end, out[0] would never reach end of file.
    close(out[1]);
    close(err[1]);
    if (file >= 0) close(file);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    StreamResult result;
    size_t written = 0;
    int inFd = in[1];
    if (run.input.empty()) {
        close(inFd);
        inFd = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + run.timeout;
    int outFd = out[0], errFd = err[0];
    bool exited = false, interrupted = false;
    int raw = 0;
    for (;;) {
        if (!exited && waitpid(pid, &raw, WNOHANG) == pid) exited = true;
        if (exited && outFd < 0 && errFd < 0) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (!exited) {
                kill(pid, SIGKILL);
                waitpid(pid, &raw, 0);
            }
            for (int fd : {inFd, outFd, errFd})
                if (fd >= 0) close(fd);
            result.status = -1;
            return result;
        }
        // poll skips negative descriptors and clears their revents, so closed streams keep their
        // slots and the indexes stay fixed.
        pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        // Once the program has ended, only what is left in the pipes is read.
        int wait = exited ? 0 : int(std::min<long long>(left.count(), 50));
        int r = poll(fds, 3, wait);
        if (r < 0 && errno != EINTR) break;
        if (inFd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(inFd, run.input.data() + written, run.input.size() - written);
            if (n > 0) written += size_t(n);
            // Counting everything as written makes the next test close the pipe.
            if (n < 0 && errno != EAGAIN && errno != EINTR) written = run.input.size();   // the program is gone
            if (written == run.input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        if (!interrupted && !exited && !run.interruptAt.empty() &&
            result.output.find(run.interruptAt) != std::string::npos) {
            kill(pid, SIGINT);
            interrupted = true;
        }
        for (auto [fd, text] : {std::pair{&outFd, &result.output}, std::pair{&errFd, &result.errors}}) {
            int index = fd == &outFd ? 1 : 2;
            if (*fd < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
                // A process the program left behind may still hold the write end, so an empty pipe
                // after the exit counts as finished without end of file.
                if (*fd >= 0 && exited && r == 0) {   // ended and nothing more to read
                    close(*fd);
                    *fd = -1;
                }
                continue;
            }
            char buffer[4096];
            ssize_t n = read(*fd, buffer, sizeof buffer);
            if (n > 0) {
                text->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(*fd);
                *fd = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    if (!exited) waitpid(pid, &raw, 0);
    result.status = ExitStatusOf(raw);
    return result;
}

}  // namespace orvell::test
