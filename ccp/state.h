// The command processor's state: one record for the process, reached through
// TheCommandProcessor(). Tests set it up and inspect it directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/drives.h"
#include "host/files.h"
#include "host/system.h"

namespace orvell {

// Bits of StartFlags.
namespace StartFlag {
constexpr uint8_t ExitWhenIdle = 0x01;          // /C: end the process when no batch file is active
constexpr uint8_t StartCommandPending = 0x02;   // a start-up command waits in CommandLine
}  // namespace StartFlag

// Bits of EchoFlags.
namespace EchoFlag {
constexpr uint8_t OutputPending = 0x01;   // the last line taken was not empty: CR LF before the next prompt
constexpr uint8_t EchoOff = 0x02;         // ECHO OFF: no prompt, batch lines not echoed
constexpr uint8_t SavedEchoOff = 0x04;    // EchoOff as it was when the batch file started
}  // namespace EchoFlag

constexpr size_t CommandLineSize = 255;   // 254 characters and the NUL
constexpr size_t BatchLineSize = 255;
// Names are host names: up to 255 bytes. Path holds the longest directory
// part (a drive, 63 characters between backslashes) and such a name.
constexpr size_t MaxNameLength = 255;
constexpr size_t NameSize = MaxNameLength + 1;
constexpr size_t PathSize = 67 + NameSize;

// A parsed path argument: drive prefix and directory part in path (up to
// dirEnd), the file name or pattern in name.
struct PathArgument {
    size_t dirEnd = 0;          // DirEnd: names are appended to path here
    char path[PathSize] = {};   // Path, NUL-terminated
    char name[NameSize] = {};   // Name, NUL-terminated; empty for a drive or directory
    const char* wordEnd = nullptr;   // in the scanned text: just after the word
};

struct CommandState {
    char commandLine[CommandLineSize] = {};   // CommandLine: typed line or start-up command
    uint8_t startFlags = 0;                   // StartFlags
    uint16_t currentDrive = 1;                // CurrentDrive, 1 = A
    uint32_t driveMap = 0;                    // DriveMap: bit 0 = A .. bit 25 = Z
    uint8_t echoFlags = EchoFlag::OutputPending;   // EchoFlags
    host::Handle batchFile = 0;               // BatchFile, 0 = none
    // A job of A:$$$.SUB is running (its lines are taken at the prompt), and
    // EchoOff as it was when the job began.
    bool submitJob = false;
    bool submitSavedEchoOff = false;
    char batchLine[BatchLineSize] = {};       // BatchLine
    PathArgument firstPath;                   // FirstPath
    PathArgument secondPath;                  // SecondPath
    // Where the arguments after the command word begin in the current line;
    // the program loader builds the default Fcbs and the tail from here.
    const char* argumentPosition = commandLine;
    // The file slots: host handles of files a built-in command holds open
    // (FileSlot1, FileSlot2), 0 = none. A HeldFile fills and empties them.
    host::Handle fileSlot1 = 0;
    host::Handle fileSlot2 = 0;

    // The state of a process that has just started (tests use it between cases).
    void Reset();

    bool Echo(uint8_t bit) const { return echoFlags & bit; }
    void SetEcho(uint8_t bit, bool on) { echoFlags = on ? uint8_t(echoFlags | bit) : uint8_t(echoFlags & ~bit); }
};

CommandState& TheCommandProcessor();

// A host file that a built-in command holds open, recorded in one of the
// file slots. The file is closed and the slot emptied when the guard goes:
// at the end of the command's scope, or when a break abandons the command
// and the resume transfer unwinds it.
class HeldFile {
public:
    HeldFile(host::Handle& slot, host::Handle handle) : slot_(slot) { slot_ = handle; }
    ~HeldFile() { Close(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    host::Handle Handle() const { return slot_; }
    // Closes the file now (nothing when it is closed already).
    void Close() {
        if (slot_ == 0) return;
        host::Close(slot_);
        slot_ = 0;
    }
    // Hands the open file over to a new owner; the slot is empty after.
    host::Handle Release() {
        host::Handle handle = slot_;
        slot_ = 0;
        return handle;
    }

private:
    host::Handle& slot_;
};

}  // namespace orvell
