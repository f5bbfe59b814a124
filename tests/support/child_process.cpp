/*
 * Turns a forked child into the program under test, and turns the raw status its parent collects
 * into one plain number.
 */
#include "tests/support/child_process.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvell::test {

void ExecInChild(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                 const std::map<std::string, std::string>& env) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& [k, v] : env) {
        if (v.empty())
            unsetenv(k.c_str());
        else
            setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // execv returns only on failure; _exit then skips the exit handlers and buffers copied from
    // the parent.
    _exit(127);
}

int ExitStatusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    // A child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace orvell::test
