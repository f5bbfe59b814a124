// The resident image, the trap table and the BIOS console services.
#include "machine/image.h"

#include <cstring>

#include "console/console.h"
#include "host/system.h"
#include "library/quenta.h"

namespace orvell {

namespace {

constexpr std::array<uint8_t, ResidentImageSize> BuildResidentImage() {
    std::array<uint8_t, ResidentImageSize> image{};
    auto at = [](uint16_t address) { return size_t(address - ResidentImageAddress); };
    auto trapStub = [&](uint16_t address, uint8_t n) {
        image[at(address)] = 0xED;
        image[at(address) + 1] = 0xED;
        image[at(address) + 2] = n;
        image[at(address) + 3] = 0xC9;   // RET
    };
    // BDOS entry; the allocation vector area after it stays zero.
    trapStub(BdosEntry, trap::Bdos);
    // BIOS jump table.
    constexpr uint16_t targets[bios::EntryCount] = {
        0xFF33, 0xFF33, 0xFF37, 0xFF3B, 0xFF3F, 0xFF43, 0xFF47, 0xFF4B,   // BOOT .. READER
        0xFF4F, 0xFF50, 0xFF51, 0xFF52, 0xFF53, 0xFF54, 0xFF55,           // HOME .. WRITE
        0xFF56, 0xFF59,                                                   // LISTST, SECTRAN
    };
    for (int k = 0; k < bios::EntryCount; ++k) {
        size_t p = at(bios::Entry(k));
        image[p] = 0xC3;   // JMP
        image[p + 1] = uint8_t(targets[k]);
        image[p + 2] = uint8_t(targets[k] >> 8);
    }
    // The stubs of the character devices and the warm boot.
    trapStub(0xFF33, trap::WarmBoot);
    trapStub(0xFF37, trap::ConsoleStatus);
    trapStub(0xFF3B, trap::ConsoleInput);
    trapStub(0xFF3F, trap::ConsoleOutput);
    trapStub(0xFF43, trap::ListOutput);
    trapStub(0xFF47, trap::PunchOutput);
    trapStub(0xFF4B, trap::ReaderInput);
    // The disk entries HOME .. WRITE stop at a HLT each.
    for (uint16_t a = 0xFF4F; a <= 0xFF55; ++a) image[at(a)] = 0x76;
    // LISTST: MVI A,0FFh; RET. SECTRAN: HLT.
    image[at(0xFF56)] = 0x3E;
    image[at(0xFF57)] = 0xFF;
    image[at(0xFF58)] = 0xC9;
    image[at(0xFF59)] = 0x76;
    return image;
}

TrapHandler registeredBdosCall = nullptr;
TrapHandler registeredWarmBoot = nullptr;

void TrapBdos(Machine& m, CpuRegisters& live) {
    if (registeredBdosCall) registeredBdosCall(m, live);
}

void TrapWarmBoot(Machine& m, CpuRegisters& live) {
    if (registeredWarmBoot) registeredWarmBoot(m, live);
}

// Sub-function 0 of the extension call: sleep DE milliseconds. A break ends
// the sleep: with BREAK ON or DEBUG ON it then acts at once (the machine
// stops after the trap), with BREAK OFF it stays pending for the program's
// next console call.
void ExtensionSleep(Machine&, CpuRegisters& live) {
    host::SleepUnlessBreak(live.DE());
    live.SetHL(0);
}

// ExtensionTable: one entry. Sub-functions 1 to 255 change nothing.
constexpr TrapHandler ExtensionTable[] = {ExtensionSleep};

}  // namespace

const std::array<uint8_t, ResidentImageSize> ResidentImage = BuildResidentImage();

void CopyResidentImage(Machine& m) {
    std::memcpy(m.memory + ResidentImageAddress, ResidentImage.data(), ResidentImage.size());
}

const std::array<TrapHandler, trap::Count> TrapTable = {
    TrapBdos,             // 0 BDOS call
    ExtensionCall,        // 1 extension call
    TrapWarmBoot,         // 2 warm boot
    TrapWarmBoot,         // 3 warm boot (BIOS BOOT and WBOOT)
    BiosConsoleStatus,    // 4
    BiosConsoleInput,     // 5
    BiosConsoleOutput,    // 6
    BiosNoOperation,      // 7 list output
    BiosNoOperation,      // 8 punch output
    BiosNoOperation,      // 9 reader input
};

void SetSystemServices(TrapHandler bdosCall, TrapHandler warmBoot) {
    registeredBdosCall = bdosCall;
    registeredWarmBoot = warmBoot;
}

void TrapGateway(Machine& m, CpuRegisters& live) {
    uint8_t n = m.memory[uint16_t(live.PC + 2)];
    if (n >= trap::Count) {
        QNTPRTLN(BadTrapMessage);
        return;
    }
    m.trapPc = live.PC;
    m.Set(RunFlag::InTrap);
    TrapTable[n](m, live);
    m.Clear(RunFlag::InTrap);
}

void InstallTrapGateway() {
    SetTrapEntry(TrapGateway);
}

void ExtensionCall(Machine& m, CpuRegisters& live) {
    if (live.C < std::size(ExtensionTable)) ExtensionTable[live.C](m, live);
}

void BiosConsoleStatus(Machine& m, CpuRegisters& live) {
    if (m.Test(RunFlag::BreakPending)) {
        live.A = 0xFF;
        return;
    }
    uint8_t c;
    live.A = ConsolePeekChar(c) ? 0xFF : 0x00;
}

void BiosConsoleInput(Machine& m, CpuRegisters& live) {
    // A pending break reaches the program as a typed Ctrl-C.
    if (m.TestAndClear(RunFlag::BreakPending)) {
        live.A = 0x03;
        return;
    }
    live.A = ConsoleReadChar();
}

void BiosConsoleOutput(Machine& m, CpuRegisters& live) {
    live.C &= m.consoleMask;
    ConsoleWrite(&live.C, 1);
}

void BiosNoOperation(Machine&, CpuRegisters&) {}

}  // namespace orvell
