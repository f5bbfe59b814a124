// Printer, punch and reader as host files; the I/O byte.
#include "bdos/devices.h"

#include <cstdlib>
#include <optional>

#include "bdos/bdos.h"
#include "console/messages.h"
#include "host/ascii.h"
#include "host/signals.h"
#include "host/system.h"

namespace orvell {

namespace {

// A device that waits (a fifo, a command that does not read) is given up at
// a break, which then takes its usual course.
bool BreakArrived() {
    return TheMachine().Test(RunFlag::BreakPending) || TheBdos().abortRequested.load();
}
// Looks at no break flag, so the last write at exit does not insist on a device that keeps it
// waiting.
bool AnySignal() { return true; }

// The held bytes still reach their file when ORVELL ends without the
// program's end (EXIT while a program is stopped in the debugger).
void WriteHeldBytesAtExit() {
    Devices& devices = TheDevices();
    // Only a device already open is written to; none is opened this late. The held bytes are
    // dropped either way.
    for (OutputDevice* device : {&devices.list, &devices.punch}) {
        if (device->state == DeviceState::Open && !device->held.empty())
            device->channel.Write(device->held.data(), device->held.size(), AnySignal);
        device->held.clear();
    }
}

// Unset and empty settings both come back as an empty string, which the callers turn into
// DeviceState::Unset.
std::string SettingOf(const char* variable) {
    std::optional<std::string> value = host::GetEnv(variable);
    return value ? *value : std::string();
}

// The message of a device that failed, once: "SYSnnnn: text (LIST=path)".
void Fail(DeviceState& state, const char* variable, const std::string& target, host::Error error) {
    // The state is what keeps the message to one: DeviceOutput, Flush and ReaderInput do not touch
    // the channel of a failed device.
    state = DeviceState::Failed;
    const std::string subject = std::string(variable) + "=" + target;
    ShowSystemMessageAbout(error, subject.c_str());
}

void Flush(OutputDevice& device) {
    if (device.held.empty()) return;
    if (device.state == DeviceState::Open) {
        const host::Error error = device.channel.Write(device.held.data(), device.held.size(), BreakArrived);
        if (error != host::err::None) {
            device.channel.Abandon();
            Fail(device.state, device.variable, device.target, error);
        }
    }
    // Cleared after a failure too, so the bytes are discarded and not tried again.
    device.held.clear();
}

void Open(OutputDevice& device) {
    // Reached only from state Closed, which a device gets only with a target that is not empty.
    // "|lpr" starts the command "lpr"; anything else is a path.
    const bool command = device.target[0] == '|';
    const host::Error error = command ? device.channel.StartCommand(device.target.substr(1))
                                      : device.channel.OpenForAppending(device.target);
    if (error != host::err::None) {
        Fail(device.state, device.variable, device.target, error);
        return;
    }
    device.state = DeviceState::Open;
}

void Close(OutputDevice& device) {
    Flush(device);
    device.channel.Close();
    // A failed device becomes Closed as well, so its failure does not outlast the program. Unset
    // stays, as there is nothing to open.
    if (device.state != DeviceState::Unset) device.state = DeviceState::Closed;
}

void Take(OutputDevice& device) {
    // Must come before the new setting is read: the held bytes belong to the old target, and a
    // failure message names it.
    Close(device);
    device.target = SettingOf(device.variable);
    device.state = device.target.empty() ? DeviceState::Unset : DeviceState::Closed;
}

void CloseReader(ReaderDevice& reader) {
    reader.channel.Close();
    reader.atEnd = false;
    // Equal positions mean an empty buffer, so the next byte asked for is read from the file and
    // not left over from the last program.
    reader.next = reader.filled = 0;
    if (reader.state != DeviceState::Unset) reader.state = DeviceState::Closed;
}

}  // namespace

Devices& TheDevices() {
    static Devices devices;
    // Registered after devices is constructed. Exit handlers and static destructors run in reverse
    // order, so the held bytes are written while devices still exists.
    static const bool registered = std::atexit(WriteHeldBytesAtExit) == 0;
    (void)registered;
    return devices;
}

void ReadDeviceSettings() {
    Devices& devices = TheDevices();
    Take(devices.list);
    Take(devices.punch);
    CloseReader(devices.reader);
    devices.reader.target = SettingOf(ReaderVariable);
    devices.reader.state = devices.reader.target.empty() ? DeviceState::Unset : DeviceState::Closed;
}

void FlushDevices() {
    Devices& devices = TheDevices();
    Flush(devices.list);
    Flush(devices.punch);
}

void FlushDueDevices() {
    Devices& devices = TheDevices();
    // Programs may poll the status very often; with nothing held the clock is not even read.
    if (devices.list.held.empty() && devices.punch.held.empty()) return;
    const uint64_t now = uint64_t(host::MonotonicMs());
    for (OutputDevice* device : {&devices.list, &devices.punch}) {
        // A byte held since 5000 ms stays at 5999 and is written at 6000. Each device goes by its
        // own oldest byte.
        if (!device->held.empty() && now - device->heldSince >= OutputDevice::FlushMilliseconds) Flush(*device);
    }
}

void CloseDevices() {
    Devices& devices = TheDevices();
    Close(devices.list);
    Close(devices.punch);
    CloseReader(devices.reader);
}

void DeviceOutput(OutputDevice& device, uint8_t c) {
    if (device.state == DeviceState::Closed) Open(device);
    // Tested again because Open may have just failed. For an unset or failed device the byte is
    // dropped here.
    if (device.state != DeviceState::Open) return;
    const uint64_t now = uint64_t(host::MonotonicMs());
    // Set only for the first byte held, so later bytes do not push the deadline back.
    if (device.held.empty()) device.heldSince = now;
    device.held.push_back(static_cast<char>(c));
    // The 4096th byte writes the buffer at once. With a byte held since 5000 ms, one that comes at
    // 6200 is written together with it.
    if (device.held.size() >= OutputDevice::HeldLimit || now - device.heldSince >= OutputDevice::FlushMilliseconds)
        Flush(device);
}

bool ReaderInput(uint8_t& c) {
    ReaderDevice& reader = TheDevices().reader;
    if (reader.state == DeviceState::Unset) return false;
    // Set in advance, so that each early "return true" below, for a failed open or read, a failed
    // device or the end, hands over Ctrl-Z.
    c = CtrlZ;   // the reader at its end
    if (reader.state == DeviceState::Closed) {
        const host::Error error = reader.channel.OpenForReading(reader.target);
        if (error != host::err::None) {
            Fail(reader.state, reader.variable, reader.target, error);
            return true;
        }
        reader.state = DeviceState::Open;
    }
    if (reader.state != DeviceState::Open || reader.atEnd) return true;
    // Refills only when the buffer is used up. If reads come full, a file of 600 bytes gives 512,
    // then 88, and the 601st request finds the end.
    if (reader.next == reader.filled) {
        size_t got = 0;
        const host::Error error = reader.channel.Read(reader.buffer, sizeof reader.buffer, got, BreakArrived);
        // Set before the error is looked at, so the positions match the buffer whatever the
        // result.
        reader.next = 0;
        reader.filled = got;
        if (error != host::err::None) {
            reader.channel.Close();
            Fail(reader.state, reader.variable, reader.target, error);
            return true;
        }
        if (got == 0) {
            // Remembered so that later requests get Ctrl-Z without another read. A Ctrl-Z inside
            // the file is passed on like other bytes and does not set this.
            reader.atEnd = true;
            return true;
        }
    }
    c = reader.buffer[reader.next++];
    return true;
}

void BdosReaderInput(Machine&, CpuRegisters& live) {
    uint8_t c;
    // Without a READER setting A keeps the value it had at the call.
    if (ReaderInput(c)) live.A = c;
}

void BdosPunchOutput(Machine&, CpuRegisters& live) { DeviceOutput(TheDevices().punch, live.E); }

void BdosListOutput(Machine&, CpuRegisters& live) { DeviceOutput(TheDevices().list, live.E); }

void BdosGetIoByte(Machine& m, CpuRegisters& live) { live.A = m.memory[IoByteAddress]; }

void BdosSetIoByte(Machine& m, CpuRegisters& live) { m.memory[IoByteAddress] = live.E; }

// The BIOS entries take the byte from C where the BDOS functions take it from E. Both feed the
// same device, so a program that mixes them keeps its output in order.
void BiosListOutput(Machine&, CpuRegisters& live) { DeviceOutput(TheDevices().list, live.C); }

void BiosPunchOutput(Machine&, CpuRegisters& live) { DeviceOutput(TheDevices().punch, live.C); }

void BiosReaderInput(Machine&, CpuRegisters& live) {
    uint8_t c;
    if (ReaderInput(c)) live.A = c;
}

}  // namespace orvell
