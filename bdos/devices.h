// The program's printer (LST:), punch (PUN:) and reader (RDR:) as host
// files, named by the settings LIST, PUNCH and READER, and the I/O byte.
//
// LIST and PUNCH: every byte a program sends (BDOS 5 and 4, the BIOS list
// and punch entries) is appended to the file, which is created when the
// first byte comes. The bytes are written when the program ends, when the
// machine stops, and from the output itself once a second has passed since
// the oldest byte still held, so that a printout shows as it goes, and
// before the program waits for a key. Either may be "|command" (LIST=|lpr):
// the bytes are the standard input of /bin/sh -c command, started at the
// first byte, at most once per program.
// READER: BDOS 3 and the BIOS reader entry return the file's bytes in
// order, then Ctrl-Z at its end and for ever after.
// A device whose file cannot be opened, written or read shows the host's
// message once and then discards (the reader gives Ctrl-Z) until the
// program ends. Without its setting a device does what it always did:
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/devices.h"
#include "machine/cpu.h"

namespace orvell {

inline constexpr char ListVariable[] = "LIST";
inline constexpr char PunchVariable[] = "PUNCH";
inline constexpr char ReaderVariable[] = "READER";

// Where CP/M keeps the I/O byte; BDOS 7 and 8 read and write it there, so
// that a program that looks at the byte itself sees the same value.
inline constexpr uint16_t IoByteAddress = 0x0003;

enum class DeviceState : uint8_t {
    Unset,    // no setting: bytes go nowhere
    Closed,   // set, opened at the first byte
    Open,
    Failed,   // the message was shown; discarding until the program ends
};

struct OutputDevice {
    explicit OutputDevice(const char* name) : variable(name) {}
    const char* variable;
    std::string target;   // the setting as read at the program's start
    DeviceState state = DeviceState::Unset;
    host::DeviceChannel channel;
    std::string held;            // bytes not yet written
    uint64_t heldSince = 0;      // when the oldest of them came (ms)

    static constexpr size_t HeldLimit = 4096;   // written at once when reached
    static constexpr uint64_t FlushMilliseconds = 1000;
};

struct ReaderDevice {
    const char* variable = ReaderVariable;
    std::string target;
    DeviceState state = DeviceState::Unset;
    host::DeviceChannel channel;
    bool atEnd = false;
    uint8_t buffer[512] = {};
    size_t next = 0, filled = 0;
};

struct Devices {
    OutputDevice list{ListVariable};
    OutputDevice punch{PunchVariable};
    ReaderDevice reader;
};
Devices& TheDevices();

// At each program start: ends whatever a program stopped in the debugger
// left open, then takes LIST, PUNCH and READER (unset or empty: no device).
void ReadDeviceSettings();
// Writes every device's held bytes: before the program waits for a key
// (the printout so far shows while it waits) and when the machine stops.
void FlushDevices();
// Writes the held bytes of a device whose oldest byte came a second ago or
// more: at the program's console status polls, so that a program that idles
// by polling shows its printout too.
void FlushDueDevices();
// At the end of a program: writes the held bytes, closes the files and
// waits for the printer command.
void CloseDevices();

// One byte to a printer or punch.
void DeviceOutput(OutputDevice& device, uint8_t c);
// The reader's next byte; false when READER is not set.
bool ReaderInput(uint8_t& c);

// BDOS 3 (A = the reader's byte), 4 (E to the punch), 5 (E to the
// printer), 7 (A = the I/O byte), 8 (the I/O byte = E).
void BdosReaderInput(Machine& m, CpuRegisters& live);
void BdosPunchOutput(Machine& m, CpuRegisters& live);
void BdosListOutput(Machine& m, CpuRegisters& live);
void BdosGetIoByte(Machine& m, CpuRegisters& live);
void BdosSetIoByte(Machine& m, CpuRegisters& live);

// The BIOS entries: traps 7 (C to the printer), 8 (C to the punch) and 9
// (A = the reader's byte). No other register changes.
void BiosListOutput(Machine& m, CpuRegisters& live);
void BiosPunchOutput(Machine& m, CpuRegisters& live);
void BiosReaderInput(Machine& m, CpuRegisters& live);

}  // namespace orvell
