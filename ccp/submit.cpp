// Jobs of DRI's SUBMIT.
#include "ccp/submit.h"

#include <algorithm>
#include <cstring>

#include "ccp/state.h"
#include "host/files.h"

namespace orvell {

// Feeds the lines of a job file to the command loop, last record first. TakeSubmitLine opens and
// measures the file, reads its last record and passes size and bytes to PlanSubmitStep, which
// touches no file and only works out the line and what stays. The file is cut or deleted before
// the line goes to the caller. With 300 bytes the last record starts at 256 and holds 44, so 256
// bytes stay.
SubmitStep PlanSubmitStep(uint32_t size, const uint8_t* record, size_t count) {
    SubmitStep step;
    const uint32_t start = LastSubmitRecord(size);
    step.remove = start == 0;
    step.keep = start;
    if (size == 0 || count == 0) return step;
    step.hasLine = true;
    // The length byte is capped by the bytes that follow it: with count 44 and a length byte of
    // 80, 43 characters are taken.
    const size_t length = std::min<size_t>(record[0], count - 1);
    const uint8_t* text = record + 1;
    const uint8_t* end = std::find(text, text + length, uint8_t(0));
    step.line.assign(reinterpret_cast<const char*>(text), size_t(end - text));
    return step;
}

SubmitResult TakeSubmitLine(char* line, size_t size) {
    // Each return without a line leaves this empty string, so size must be at least 1.
    line[0] = '\0';
    host::Handle handle = 0;
    uint16_t action = 0;
    host::Error error = host::Open(SubmitFileName, handle, action, 0, 0,
                                   host::openflag::OpenIfExists | host::openflag::FailIfNew,
                                   host::openmode::ReadWrite | host::openmode::DenyReadWrite |
                                       host::openmode::NoInherit);
    if (error == host::err::FileNotFound || error == host::err::PathNotFound || error == host::err::OpenFailed) {
        return {};
    }
    if (error != 0) return {SubmitStatus::Error, error};
    HeldFile held(TheCommandProcessor().fileSlot1, handle);

    host::FileInfo info{};
    if ((error = host::QueryFileInfo(handle, info))) return {SubmitStatus::Error, error};
    const uint32_t start = LastSubmitRecord(info.size);
    uint8_t record[SubmitRecordSize] = {};
    uint32_t position = 0, count = 0;
    if ((error = host::Seek(handle, start, host::seek::Begin, position))) return {SubmitStatus::Error, error};
    if ((error = host::Read(handle, record, info.size - start, count))) return {SubmitStatus::Error, error};
    const SubmitStep step = PlanSubmitStep(info.size, record, count);

    // The record goes before its line runs: a line that fails, or a break
    // in its program, does not run it again.
    if (step.remove) {
        // The file was opened with sharing denied, so its handle is closed before the delete.
        held.Close();
        error = host::Delete(SubmitFileName);
    } else {
        error = host::SetFileSize(handle, step.keep);
    }
    if (error != 0) return {SubmitStatus::Error, error};
    // An empty file comes this far too: it has been deleted and counts as no job.
    if (!step.hasLine) return {};
    const size_t n = std::min(step.line.size(), size - 1);
    std::memcpy(line, step.line.data(), n);
    line[n] = '\0';
    return {SubmitStatus::Line};
}

void DeleteSubmitFile() { (void)host::Delete(SubmitFileName); }

}  // namespace orvell
