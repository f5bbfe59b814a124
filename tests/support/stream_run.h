// Runs a program with pipes or files as its standard streams, without a
// terminal: the way the tests drive orvell /B, --help and the refusal of
// redirected streams.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace orvell::test {

struct StreamRun {
    std::vector<std::string> args;
    std::string cwd = ".";
    // Set on top of the test's environment; an empty value removes the variable.
    std::map<std::string, std::string> env;
    // Written to standard input, which is then closed (end of input).
    std::string input;
    // Standard output goes into this file instead of a pipe.
    std::string outputFile;
    // The read end of the output pipe is closed before the program starts.
    bool closedOutput = false;
    // SIGINT is sent once the output holds this text (empty: never), as a
    // Ctrl-C at the controlling terminal would send it.
    std::string interruptAt;
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
};

struct StreamResult {
    int status = -1;      // exit status, 128 + signal, or -1 on a timeout (the program is killed)
    std::string output;   // standard output (empty with outputFile or closedOutput)
    std::string errors;   // standard error
};

// Starts program in its own session (no controlling terminal), feeds the
// input, collects both outputs and waits for the end.
StreamResult RunWithStreams(const std::string& program, const StreamRun& run);

}  // namespace orvell::test
