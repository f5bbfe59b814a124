// The key decoder: turns the bytes a terminal sends into keys. Plain bytes
// are keys of their own (DEL, which the Backspace key sends, becomes BS as on
// the PC keyboard); the escape sequences of cursor, editing and
// function keys become the two-byte extended keys of the PC keyboard
// (0xE0 or 0x00 followed by the scan code). Pure: no terminal, no clock;
// the caller says when the rest of a started sequence did not come in time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "host/ascii.h"

namespace orvell {

struct Key {
    uint8_t character = 0;   // the byte, or 0x00 / 0xE0 for an extended key
    uint8_t scanCode = 0;    // the scan code of an extended key
    bool extended = false;   // a decoded key sequence (cursor, function key, ...)
    // A byte of a complete escape sequence that names no key we know; it is
    // delivered as typed, but the line editor ignores it as an unknown key.
    bool unknownSequence = false;

    bool operator==(const Key&) const = default;
};

// The first byte of an extended key of the cursor block (function keys
// start with 0x00).
constexpr uint8_t ExtendedPrefix = 0xE0;

// Scan codes of the keys the line editor and the key maps use.
namespace Scan {
constexpr uint8_t F1 = 0x3B, F3 = 0x3D;
constexpr uint8_t Home = 0x47, Up = 0x48, PageUp = 0x49, Left = 0x4B, Right = 0x4D;
constexpr uint8_t End = 0x4F, Down = 0x50, PageDown = 0x51, Insert = 0x52, Delete = 0x53;
constexpr uint8_t CtrlLeft = 0x73, CtrlRight = 0x74;
}  // namespace Scan

// The cursor, editing and function keys that have PC codes.
enum class PcKey : uint8_t {
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// The key whose PC code, plain or with Shift, Ctrl or Alt, is prefix and
// scanCode; nothing for other codes.
std::optional<PcKey> PcKeyOf(uint8_t prefix, uint8_t scanCode);

// The scan code a typed NUL byte (Ctrl-@) carries, as on the PC keyboard.
constexpr uint8_t NulScanCode = 0x03;

class KeyDecoder {
public:
    // Longest escape sequence that is still collected; a longer one is
    // delivered as typed bytes.
    static constexpr size_t MaxSequence = 16;

    void Feed(uint8_t byte);
    // A byte that is a key of its own, never part of a sequence (standard
    // input in /B); DEL becomes BS here too.
    void FeedPlain(uint8_t byte) { PushTyped(byte); }
    // The rest of the started sequence did not arrive in time: its bytes are
    // keys as typed (a lone ESC is the key 0x1B).
    void EndOfSequence();
    // Forgets the bytes of a started sequence (the terminal discards typed
    // input on a break, so the rest will never come).
    void DiscardPartial() { pending_.clear(); }
    // Bytes of an unfinished escape sequence are held back.
    bool Partial() const { return !pending_.empty(); }

    bool HasKey() const { return !keys_.empty(); }
    const Key& Front() const { return keys_.front(); }
    Key Pop();
    size_t Queued() const { return keys_.size(); }
    void Clear();

private:
    enum class Match { Prefix, Complete, Invalid };
    Match Classify(Key& key) const;
    void PushTyped(uint8_t byte, bool unknownSequence = false);

    std::deque<Key> keys_;
    std::string pending_;   // starts with ESC when not empty
};

// The key for a plain typed byte (NUL carries NulScanCode).
Key TypedKey(uint8_t byte);

}  // namespace orvell
