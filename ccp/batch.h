// Batch files: the active .SUB file, the reader that delivers its lines one
// at a time with the parameters of CommandLine substituted, and starting,
// replacing and closing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/files.h"

namespace orvell {

enum class BatchStatus : uint8_t {
    Line,    // a line in BatchLine; the file stays active
    End,     // no more lines; the file is closed
    Error,   // a read failed; the file is closed, error holds the code
};

struct BatchResult {
    BatchStatus status;
    uint16_t error = 0;
};

// Where the reader's bytes come from: one read of one byte per call, and
// giving the last byte back (the file position moves back by one).
class BatchSource {
public:
    virtual ~BatchSource() = default;
    // Reads one byte; got is false at the end of the file.
    virtual host::Error ReadByte(uint8_t& byte, bool& got) = 0;
    virtual host::Error GiveBack() = 0;
};

// The reader proper: assembles the next line into line (BatchLineSize bytes),
// substituting %0 .. %9 from the words of parameters. CR ends a line (a
// following LF is consumed, any other byte given back), and so does a lone
// LF (the line end of Linux text files); Ctrl-Z and the end of
// the file end a line, or report End when nothing was read; "%%" is "%",
// "%x" is "x", "$n" is parameter n as well, "$x" stays "$x"; characters
// beyond 254 are dropped. It closes nothing.
BatchResult AssembleBatchLine(BatchSource& source, const char* parameters, char* line);

// ReadBatchLine: the next line of BatchFile into BatchLine, parameters from
// CommandLine. End and Error close the batch file.
BatchResult ReadBatchLine();

// A batch line that begins with this character is no command: its text
// answers the next line read (BDOS function 10) of the program that runs.
constexpr char BatchAnswerMark = '<';

// The answer lines that follow the line just read in BatchFile (each
// without its "<", parameters substituted), read up to the first line that
// is none; that line stays unread. Nothing when no batch file is active.
std::vector<std::string> ReadBatchAnswers();

// Makes handle the active batch file: an active one is closed first (and
// SavedEchoOff keeps the state of its start); otherwise EchoOff is saved.
void StartBatchFile(host::Handle handle);

// Closes BatchFile (if any) and sets it to 0.
void CloseBatchFile();

// EchoOff takes the value of SavedEchoOff (a batch file ended or was
// abandoned).
void RestoreEchoState();

}  // namespace orvell
