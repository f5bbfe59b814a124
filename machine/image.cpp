// The resident image.
#include "machine/image.h"

#include <cstring>


namespace orvell {

namespace {

constexpr std::array<uint8_t, ResidentImageSize> BuildResidentImage() {
    std::array<uint8_t, ResidentImageSize> image{};
    auto at = [](uint16_t address) { return size_t(address - ResidentImageAddress); };
    auto trapStub = [&](uint16_t address, uint8_t n) {
        image[at(address)] = opcode::TrapEscape;
        image[at(address) + 1] = opcode::TrapEscape;
        image[at(address) + 2] = n;
        image[at(address) + 3] = opcode::Ret;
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
        image[p] = opcode::Jmp;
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
    for (uint16_t a = 0xFF4F; a <= 0xFF55; ++a) image[at(a)] = opcode::Hlt;
    // LISTST: MVI A,0FFh; RET. SECTRAN: HLT.
    image[at(0xFF56)] = opcode::MviA;
    image[at(0xFF57)] = 0xFF;
    image[at(0xFF58)] = opcode::Ret;
    image[at(0xFF59)] = opcode::Hlt;
    return image;
}

}  // namespace

const std::array<uint8_t, ResidentImageSize> ResidentImage = BuildResidentImage();

void CopyResidentImage(Machine& m) {
    std::memcpy(m.memory + ResidentImageAddress, ResidentImage.data(), ResidentImage.size());
}

}  // namespace orvell
