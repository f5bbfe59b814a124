// Lines of a batch file that answer the running program's line reads: each
// one is the text of the next read of BDOS function 10 in place of a line
// typed at the keyboard. The command processor sets them before it starts
// the program of a batch line; those no program reads go when it ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvell {

// The answers for the program about to run, first one first; replaces any
// left over.
void SetBatchAnswers(std::vector<std::string> lines);

// The next answer, or nothing when none is left.
std::optional<std::string> TakeBatchAnswer();

// Forgets the answers left (EndProgram, and every command line taken).
void DropBatchAnswers();

}  // namespace orvell
