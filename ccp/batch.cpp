// Batch files.
#include "ccp/batch.h"

#include <cstring>

#include "ccp/state.h"
#include "host/ascii.h"
#include "text/convert.h"

namespace orvell {

namespace {

// Batch files become command lines here. AssembleBatchLine reads a source byte by byte and puts in
// parameter words; ReadBatchLine applies it to the open file and the command state, and closes the
// file at its end or on an error. In state.batchFile, 0 means that no file is open. Closing does
// not bring back the echo setting; RestoreEchoState does that separately.
constexpr size_t MaxBatchLine = BatchLineSize - 1;   // 254 characters

// The active batch file through the host's file calls.
class HostBatchSource : public BatchSource {
public:
    explicit HostBatchSource(host::Handle handle) : handle_(handle) {}
    host::Error ReadByte(uint8_t& byte, bool& got) override {
        uint32_t count = 0;
        host::Error error = host::Read(handle_, &byte, 1, count);
        got = count == 1;
        return error;
    }
    host::Error GiveBack() override {
        uint32_t position = 0;
        return host::Seek(handle_, -1, host::seek::Current, position);
    }
private:
    host::Handle handle_;
};

// Word n of the parameter line (word 0 is the first), or nullptr.
const char* ParameterWord(const char* parameters, int n) {
    const char* word = SkipDelimiters(parameters, WordDelimiters);
    // The test for the terminator stops the walk when there are fewer than n + 1 words, and the
    // caller then inserts nothing.
    for (int i = 0; i < n && *word != '\0'; ++i) word = SkipWord(word, WordDelimiters);
    return *word != '\0' ? word : nullptr;
}

}  // namespace

BatchResult AssembleBatchLine(BatchSource& source, const char* parameters, char* line) {
    size_t length = 0;
    line[0] = '\0';
    char marker = 0;   // '$' or '%' after such a byte
    // Keeps line terminated after each byte and drops what does not fit, so a long parameter word
    // cannot overrun the buffer.
    auto store = [&](char c) {
        if (length < MaxBatchLine) {
            line[length++] = c;
            line[length] = '\0';
        }
    };

    for (;;) {
        uint8_t byte = 0;
        bool got = false;
        if (host::Error error = source.ReadByte(byte, got)) return {BatchStatus::Error, error};
        if (!got || byte == CtrlZ) {
            // A last line without a line end is still delivered; End is reported only when nothing
            // was collected.
            if (length == 0) return {BatchStatus::End};
            return {BatchStatus::Line};
        }
        if (byte == CarriageReturn) {
            uint8_t next = 0;
            bool more = false;
            if (host::Error error = source.ReadByte(next, more)) return {BatchStatus::Error, error};
            if (more && next != LineFeed) {
                // The byte after a lone CR belongs to the next line, so the source steps back by
                // one.
                if (host::Error error = source.GiveBack()) return {BatchStatus::Error, error};
            }
            return {BatchStatus::Line};
        }
        // A lone LF ends a line too: the line end of Linux text files.
        if (byte == LineFeed) return {BatchStatus::Line};
        if (length >= MaxBatchLine) continue;   // the rest of an over-long line is dropped
        char c = static_cast<char>(byte);
        if (marker != 0) {
            if (c >= '0' && c <= '9') {
                if (const char* word = ParameterWord(parameters, c - '0')) {
                    size_t wordLength = WordLength(word, WordDelimiters);
                    for (size_t i = 0; i < wordLength; ++i) store(word[i]);
                }
            } else {
                // An unused '$' is kept and an unused '%' is dropped: "$P" stays "$P", "%X" gives
                // "X". The second byte starts no new marker, so "%%1" gives "%1".
                if (marker == '$') store('$');
                store(c);
            }
            marker = 0;
            continue;
        }
        if (c == '$' || c == '%') {
            marker = c;
            continue;
        }
        store(c);
    }
}

BatchResult ReadBatchLine() {
    CommandState& state = TheCommandProcessor();
    HostBatchSource source(state.batchFile);
    BatchResult result = AssembleBatchLine(source, state.commandLine, state.batchLine);
    if (result.status != BatchStatus::Line) CloseBatchFile();
    return result;
}

std::vector<std::string> ReadBatchAnswers() {
    CommandState& state = TheCommandProcessor();
    std::vector<std::string> answers;
    if (state.batchFile == 0) return answers;
    HostBatchSource source(state.batchFile);
    char line[BatchLineSize];
    for (;;) {
        // Only a line whose first byte is the mark is read here; any other
        // byte is given back, so that the next line is read once, by the
        // command loop.
        uint8_t first = 0;
        bool got = false;
        if (source.ReadByte(first, got) != host::err::None || !got) break;
        if (first != uint8_t(BatchAnswerMark)) {
            (void)source.GiveBack();
            break;
        }
        uint32_t start = 0;
        if (host::Seek(state.batchFile, -1, host::seek::Current, start) != 0) break;
        const BatchResult result = AssembleBatchLine(source, state.commandLine, line);
        if (result.status != BatchStatus::Line || line[0] != BatchAnswerMark) {
            // An error, which the next read meets again: it starts there.
            uint32_t position = 0;
            (void)host::Seek(state.batchFile, start, host::seek::Begin, position);
            break;
        }
        answers.emplace_back(line + 1);
    }
    return answers;
}

void StartBatchFile(host::Handle handle) {
    CommandState& state = TheCommandProcessor();
    if (state.batchFile != 0) {
        // When one batch file replaces another, the echo setting saved before the first is kept;
        // saving again would store whatever that file had set.
        CloseBatchFile();
    } else {
        state.SetEcho(EchoFlag::SavedEchoOff, state.Echo(EchoFlag::EchoOff));
    }
    state.batchFile = handle;
}

void CloseBatchFile() {
    CommandState& state = TheCommandProcessor();
    if (state.batchFile != 0) host::Close(state.batchFile);
    // Clearing the handle makes a second call harmless.
    state.batchFile = 0;
}

void RestoreEchoState() {
    CommandState& state = TheCommandProcessor();
    state.SetEcho(EchoFlag::EchoOff, state.Echo(EchoFlag::SavedEchoOff));
}

}  // namespace orvell
