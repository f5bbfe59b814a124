// The batch reader on random files and parameter lines: every line fits
// BatchLine with its NUL and holds no CR unless a parameter brought it, the reader always advances and
// ends with End (or Error), the last byte is given back only right after a
// read, and the host file reader (ReadBatchLine) delivers exactly the lines
// that the same bytes give from memory. Without '%' and '$' in the file the
// lines are the file's lines, cut at 254 characters.
//
// Input: a flags byte (bit 0: a read fails at the byte given by the next
// byte), the parameter line up to a NUL byte, then the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ccp/batch.h"
#include "ccp/state.h"
#include "host/drives.h"
#include "host/files.h"
#include "tests/fuzz/fuzz_drives.h"
#include "tests/fuzz/fuzz_input.h"

using namespace orvell;
using orvell::fuzz::FuzzInput;

namespace {

fuzz::FuzzDrives* drives = nullptr;

class MemorySource : public BatchSource {
public:
    MemorySource(const std::string& bytes, long failAt) : bytes_(bytes), failAt_(failAt) {}
    host::Error ReadByte(uint8_t& byte, bool& got) override {
        if (long(pos_) == failAt_) return host::err::ReadFault;
        justRead_ = pos_ < bytes_.size();
        got = justRead_;
        if (got) byte = uint8_t(bytes_[pos_++]);
        return host::err::None;
    }
    host::Error GiveBack() override {
        FUZZ_CHECK(justRead_);
        FUZZ_CHECK(pos_ > 0);
        --pos_;
        justRead_ = false;
        return host::err::None;
    }
    size_t Position() const { return pos_; }

private:
    const std::string& bytes_;
    long failAt_;
    size_t pos_ = 0;
    bool justRead_ = false;
};

// A CR in a line can only come from a parameter.
void CheckLine(const char* line, bool parametersHoldCr) {
    const size_t length = strnlen(line, BatchLineSize);
    FUZZ_CHECK(length < BatchLineSize);
    if (!parametersHoldCr) FUZZ_CHECK(std::memchr(line, '\r', length) == nullptr);
}

// The lines of the file when nothing is substituted: CR (and an LF right
// after it) or a lone LF ends a line; Ctrl-Z and the end of the file end a line that
// holds something, and end the file otherwise.
std::vector<std::string> PlainLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool ended = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1a') {
            ended = line.empty();
            if (ended) break;
            lines.push_back(line);
            line.clear();
            continue;
        }
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            continue;
        }
        if (line.size() < BatchLineSize - 1) line += c;
    }
    if (!ended && !line.empty()) lines.push_back(line);
    // A NUL byte ends the line as the command processor sees it.
    for (std::string& l : lines) l.resize(std::strlen(l.c_str()));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    drives = new fuzz::FuzzDrives;
    if (host::InitDrives() != host::err::None) fuzz::Fail("InitDrives");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const long failAt = (flags & 1) ? long(in.Byte()) : -1;
    std::string parameterText = in.Until(0).substr(0, CommandLineSize - 1);
    const std::string file = in.Rest();
    const bool crInParameters = parameterText.find('\r') != std::string::npos;
    auto parameters = std::make_unique<char[]>(parameterText.size() + 1);
    std::memcpy(parameters.get(), parameterText.c_str(), parameterText.size() + 1);

    // From memory.
    std::vector<std::string> fromMemory;
    {
        MemorySource source(file, failAt);
        auto line = std::make_unique<char[]>(BatchLineSize);
        for (size_t calls = 0;; ++calls) {
            FUZZ_CHECK(calls <= file.size() + 1);
            const size_t before = source.Position();
            const BatchResult r = AssembleBatchLine(source, parameters.get(), line.get());
            if (r.status == BatchStatus::Error) {
                FUZZ_CHECK(r.error == host::err::ReadFault);
                break;
            }
            if (r.status == BatchStatus::End) break;
            FUZZ_CHECK(source.Position() > before);
            CheckLine(line.get(), crInParameters);
            fromMemory.push_back(line.get());
        }
    }
    if (failAt >= 0) return 0;
    if (file.find_first_of("%$") == std::string::npos) FUZZ_CHECK(fromMemory == PlainLines(file));

    // From a host file, through the command processor's batch file.
    {
        const std::string path = drives->A() + "/FUZZ.SUB";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, file.data(), file.size()) != ssize_t(file.size())) fuzz::Fail("writing FUZZ.SUB");
        ::close(fd);
    }
    CommandState& state = TheCommandProcessor();
    state.Reset();
    host::Handle handle = 0;
    uint16_t action = 0;
    if (host::Open("A:\\FUZZ.SUB", handle, action, 0, 0, host::openflag::OpenIfExists,
                   host::openmode::ReadOnly | host::openmode::DenyWrite) != host::err::None)
        fuzz::Fail("opening FUZZ.SUB");
    std::memcpy(state.commandLine, parameters.get(), parameterText.size() + 1);
    StartBatchFile(handle);
    std::vector<std::string> fromFile;
    for (size_t calls = 0;; ++calls) {
        FUZZ_CHECK(calls <= file.size() + 1);
        const BatchResult r = ReadBatchLine();
        FUZZ_CHECK(r.status != BatchStatus::Error);
        if (r.status != BatchStatus::Line) break;
        CheckLine(state.batchLine, crInParameters);
        fromFile.push_back(state.batchLine);
    }
    FUZZ_CHECK(state.batchFile == 0);   // End closed it
    FUZZ_CHECK(!host::IsOpen(handle));
    FUZZ_CHECK(fromFile == fromMemory);
    return 0;
}
