// What the pseudo-terminal sessions and the stream runs share about the
// program they start: the exec in the forked child and its exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvell::test {

// In a forked child: changes to cwd, sets the env entries on top of the
// inherited environment (an empty value removes the variable) and executes
// program with args. Exits 126 when cwd cannot be entered, 127 when the
// exec fails.
[[noreturn]] void ExecInChild(const std::string& program, const std::vector<std::string>& args,
                              const std::string& cwd, const std::map<std::string, std::string>& env);

// A waitpid status as a number: the exit status, 128 + the signal, or -1.
int ExitStatusOf(int raw);

}  // namespace orvell::test
