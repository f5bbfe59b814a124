// COPY, and the data copy and the opening of a source file that TYPE shares.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "bdos/bdos.h"
#include "ccp/filecmd_commands.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "console/console.h"
#include "console/messages.h"
#include "host/ascii.h"

namespace orvell {

namespace {

constexpr uint16_t WriteExclusive =
    host::openmode::WriteOnly | host::openmode::DenyReadWrite | host::openmode::NoInherit;

// The copy buffer, page-aligned.
struct BufferRelease {
    static constexpr size_t Alignment = 4096;
    void operator()(uint8_t* buffer) const { ::operator delete[](buffer, std::align_val_t{Alignment}); }
};
using CopyBuffer = std::unique_ptr<uint8_t[], BufferRelease>;

// The largest power of two within the 65,535-byte limit that memory allows,
// at least 2,048 bytes. A power of two keeps every write of a long copy
// ending on a boundary of the host's page cache; writes of 65,535 bytes
// (each ending one byte short of such a boundary) make a copy about a third
// slower on a current Linux file system.
CopyBuffer AllocateCopyBuffer(uint32_t& size) {
    for (size = std::bit_floor(MaxCopyBuffer); size >= MinCopyBuffer; size /= 2) {
        void* buffer = ::operator new[](size, std::align_val_t{BufferRelease::Alignment}, std::nothrow);
        if (buffer != nullptr) return CopyBuffer(static_cast<uint8_t*>(buffer));
    }
    size = 0;
    return nullptr;
}

// The stamps of a search entry as the file information of an open file.
host::FileInfo StampsOf(const host::FindEntry& entry) {
    host::FileInfo info{};
    info.created = entry.created;
    info.accessed = entry.accessed;
    info.written = entry.written;
    info.createdTime = entry.createdTime;
    info.accessedTime = entry.accessedTime;
    info.writtenTime = entry.writtenTime;
    info.size = static_cast<uint32_t>(std::min<uint64_t>(entry.size, UINT32_MAX));
    info.allocated = entry.allocated;
    info.attributes = entry.attributes;
    return info;
}

// Writes text to the screen with each LF that follows no CR written as
// CR LF (the line end of Linux text files; the terminal does not add the
// CR). afterCr carries whether the previous block ended with a CR.
void WriteScreenText(const uint8_t* data, size_t length, bool& afterCr) {
    std::string out;
    out.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == LineFeed && !afterCr) out += CarriageReturn;
        out += c;
        afterCr = c == CarriageReturn;
    }
    if (!out.empty()) ConsoleWrite(out.data(), out.size());
}

}  // namespace

bool CopyFileData(host::Handle source, host::Handle destination, bool textMode) {
    uint32_t size = 0;
    CopyBuffer buffer = AllocateCopyBuffer(size);
    if (!buffer) {
        ShowSystemMessage(host::err::NotEnoughMemory);
        return false;
    }
    bool afterCr = false;
    for (;;) {
        // A Ctrl-C abandons the command here; the HeldFile guards close both
        // files as the resume transfer unwinds, and the buffer goes with it.
        ServiceBreak();
        uint32_t bytesRead = 0;
        if (host::Read(source, buffer.get(), size, bytesRead) != 0) return false;
        if (bytesRead == 0) return true;
        bool last = false;
        if (textMode) {
            if (const void* end = std::memchr(buffer.get(), CtrlZ, bytesRead)) {
                bytesRead = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - buffer.get());
                last = true;
            }
        }
        if (destination == ConsoleDestination) {
            WriteScreenText(buffer.get(), bytesRead, afterCr);
        } else {
            uint32_t written = 0;
            // A write cut short by a full disk or the size limit fails.
            host::Error error = host::Write(destination, buffer.get(), bytesRead, written);
            if (error != 0) {
                ShowSystemMessage(error);
                return false;
            }
        }
        if (last) return true;
    }
}

CommandResult CopyCommand(const char* arguments) {
    CommandState& state = TheCommandProcessor();
    PathArgument& from = state.firstPath;
    PathArgument& to = state.secondPath;
    const char* scan = arguments;
    if (uint16_t error = ParseSourcePattern(scan, from)) return CommandResult::Failed(error);
    // No destination: the same names in the current directory.
    if (uint16_t error = ParsePathArgument(scan, to)) return CommandResult::Failed(error);
    if (uint16_t error = DefaultToAllFiles(to)) return CommandResult::Failed(error);
    if (*scan != '\0') return CommandResult::Failed(msg::SyntaxError);

    char pattern[NameSize];
    std::memcpy(pattern, from.name, NameSize);
    if (uint16_t error = CompletePath(from, pattern)) return CommandResult::Failed(error);
    uint16_t search;
    host::FindEntry entry;
    if (uint16_t error = FindFirstFile(from, search, entry)) return CommandResult::Failed(error);

    uint32_t count = 0;
    // A break between two files abandons the command; during a file,
    // CopyFileData notices it with both files held in the slots.
    auto next = [&] {
        ServiceBreak();
        return host::FindNext(search, entry) == 0;
    };
    do {
        if (uint16_t error = CompletePath(from, entry.name.c_str())) return CommandResult::Failed(error);
        if (uint16_t error = MakeTargetName(to.name, entry.name.c_str(), to.path + to.dirEnd, PathSize - to.dirEnd)) {
            return CommandResult::Failed(error);
        }
        host::Handle source = 0;
        if (host::Error error = host::OpenForReading(from.path, source)) {
            ShowSystemMessage(error);
            continue;
        }
        HeldFile heldSource(state.fileSlot1, source);
        // The source is open with writers denied: a destination that is the
        // source itself (under any spelling) fails here with a sharing
        // violation before anything is truncated.
        host::Handle destination = 0;
        uint16_t action = 0;
        if (host::Error error = host::Open(to.path, destination, action, 0, 0,
                                           host::openflag::ReplaceIfExists | host::openflag::CreateIfNew,
                                           WriteExclusive)) {
            ShowSystemMessage(error);
            continue;   // the source closes with its guard
        }
        HeldFile heldDestination(state.fileSlot2, destination);
        const bool copied = CopyFileData(source, destination, false);
        // A complete copy takes the source's dates and times (a failure is
        // not looked at) and counts; an incomplete one goes, so that no
        // truncated file passes for a copy.
        if (copied) host::SetFileInfo(destination, StampsOf(entry));
        heldDestination.Close();
        heldSource.Close();
        if (copied) {
            ++count;
        } else {
            host::Delete(to.path);
        }
    } while (next());
    return CommandResult::Counted(count, FilesCopiedText);
}

}  // namespace orvell
