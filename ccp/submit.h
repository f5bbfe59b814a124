// Jobs that DRI's SUBMIT leaves for the command processor: the file $$$.SUB
// on drive A:, one 128-byte record per command line, the last record the
// next line (each a length byte and the line's characters). The command
// loop takes one line at a time from its end and cuts the file after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/errors.h"

namespace orvell {

inline constexpr char SubmitFileName[] = "A:$$$.SUB";
constexpr uint32_t SubmitRecordSize = 128;

// What taking the next line does to a job file.
struct SubmitStep {
    bool hasLine = false;   // the file held a record: line is its command line
    std::string line;
    bool remove = false;    // the file is empty after it: delete it
    uint32_t keep = 0;      // otherwise the bytes that stay (before the last record)
};

// Where the last record of a job file of size bytes begins; a short last
// record counts as one.
constexpr uint32_t LastSubmitRecord(uint32_t size) {
    return size == 0 ? 0 : (size - 1) / SubmitRecordSize * SubmitRecordSize;
}

// The pure core: the step for a job file of size bytes whose last record is
// record (count bytes, from LastSubmitRecord(size) to the end). The line is
// the characters the length byte counts, as far as the record holds them,
// up to a NUL; an empty file has no line and goes.
SubmitStep PlanSubmitStep(uint32_t size, const uint8_t* record, size_t count);

enum class SubmitStatus : uint8_t {
    None,    // no job file on drive A:, or an empty one (now deleted)
    Line,    // line holds the next command line; the file has lost its record
    Error,   // the file could not be read or cut: error holds the code, no line
};

struct SubmitResult {
    SubmitStatus status = SubmitStatus::None;
    host::Error error = 0;
};

// Takes the next line of A:$$$.SUB into line (size bytes, NUL-terminated)
// and removes its record, deleting the file with its last one. The file is
// held in FileSlot1 meanwhile.
SubmitResult TakeSubmitLine(char* line, size_t size);

// Deletes A:$$$.SUB (a job abandoned after a break); nothing when there is none.
void DeleteSubmitFile();

}  // namespace orvell
