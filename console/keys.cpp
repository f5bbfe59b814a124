#include "console/keys.h"

#include <array>
#include <optional>

namespace orvell {

namespace {

// The Backspace key: Linux terminals send DEL for it, the PC keyboard BS.
// Programs and the line editor see BS; the Delete key is an extended key.
constexpr uint8_t BackspaceSent = Del;

// The PC codes of one key: plain, with Shift, with Ctrl, with Alt.
struct KeyCodes {
    uint8_t prefix;   // ExtendedPrefix for the cursor block, 0x00 for function keys (plain, Shift, Ctrl)
    uint8_t plain, shift, ctrl, alt;
};

using KeyId = PcKey;
using enum PcKey;

// Shifted cursor keys read as the plain ones on the PC; with Alt they come
// with the prefix 0x00.
constexpr std::array<KeyCodes, 22> Codes{{
    {ExtendedPrefix, 0x48, 0x48, 0x8D, 0x98},   // Up
    {ExtendedPrefix, 0x50, 0x50, 0x91, 0xA0},   // Down
    {ExtendedPrefix, 0x4B, 0x4B, 0x73, 0x9B},   // Left
    {ExtendedPrefix, 0x4D, 0x4D, 0x74, 0x9D},   // Right
    {ExtendedPrefix, 0x47, 0x47, 0x77, 0x97},   // Home
    {ExtendedPrefix, 0x4F, 0x4F, 0x75, 0x9F},   // End
    {ExtendedPrefix, 0x49, 0x49, 0x84, 0x99},   // Page Up
    {ExtendedPrefix, 0x51, 0x51, 0x76, 0xA1},   // Page Down
    {ExtendedPrefix, 0x52, 0x52, 0x92, 0xA2},   // Insert
    {ExtendedPrefix, 0x53, 0x53, 0x93, 0xA3},   // Delete
    {0x00, 0x3B, 0x54, 0x5E, 0x68},   // F1
    {0x00, 0x3C, 0x55, 0x5F, 0x69},
    {0x00, 0x3D, 0x56, 0x60, 0x6A},
    {0x00, 0x3E, 0x57, 0x61, 0x6B},
    {0x00, 0x3F, 0x58, 0x62, 0x6C},
    {0x00, 0x40, 0x59, 0x63, 0x6D},
    {0x00, 0x41, 0x5A, 0x64, 0x6E},
    {0x00, 0x42, 0x5B, 0x65, 0x6F},
    {0x00, 0x43, 0x5C, 0x66, 0x70},
    {0x00, 0x44, 0x5D, 0x67, 0x71},   // F10
    {0x00, 0x85, 0x87, 0x89, 0x8B},   // F11
    {0x00, 0x86, 0x88, 0x8A, 0x8C},   // F12
}};

Key Extended(uint8_t prefix, uint8_t scan) {
    Key k;
    k.character = prefix;
    k.scanCode = scan;
    k.extended = true;
    return k;
}

// modifier: the xterm parameter, 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
std::optional<Key> MakeKey(KeyId id, int modifier) {
    if (modifier < 1 || modifier > 16) return std::nullopt;
    const KeyCodes& c = Codes[size_t(id)];
    int bits = modifier - 1;
    if (bits & 4) return Extended(c.prefix, c.ctrl);
    if (bits & 10) return Extended(0x00, c.alt);
    if (bits & 1) return Extended(c.prefix, c.shift);
    return Extended(c.prefix, c.plain);
}

// Up to two numeric parameters separated by ';'; -1 stands for an empty one.
bool ParseParameters(const std::string& text, std::array<int, 2>& out, int& count) {
    out = {-1, -1};
    count = 0;
    if (text.empty()) return true;
    int value = -1;
    for (char ch : text) {
        if (ch == ';') {
            if (count >= 1) return false;
            out[count++] = value;
            value = -1;
        } else if (ch >= '0' && ch <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (ch - '0');
            if (value > 9999) return false;
        } else {
            return false;   // private markers and intermediates name no key here
        }
    }
    out[count++] = value;
    return true;
}

std::optional<KeyId> LetterKey(char final) {
    switch (final) {
    case 'A': return Up;
    case 'B': return Down;
    case 'C': return Right;
    case 'D': return Left;
    case 'H': return Home;
    case 'F': return End;
    case 'P': return F1;
    case 'Q': return F2;
    case 'R': return F3;
    case 'S': return F4;
    default: return std::nullopt;
    }
}

std::optional<KeyId> TildeKey(int number) {
    switch (number) {
    case 1: case 7: return Home;
    case 2: return Insert;
    case 3: return Delete;
    case 4: case 8: return End;
    case 5: return PageUp;
    case 6: return PageDown;
    case 11: return F1;
    case 12: return F2;
    case 13: return F3;
    case 14: return F4;
    case 15: return F5;
    case 17: return F6;
    case 18: return F7;
    case 19: return F8;
    case 20: return F9;
    case 21: return F10;
    case 23: return F11;
    case 24: return F12;
    default: return std::nullopt;
    }
}

// ESC [ parameters final
std::optional<Key> DecodeCsi(const std::string& seq) {
    char final = seq.back();
    std::string body = seq.substr(2, seq.size() - 3);
    if (body.size() == 1 && body[0] == '[') {   // Linux console: ESC [ [ A .. E = F1 .. F5
        if (final >= 'A' && final <= 'E') return MakeKey(KeyId(int(F1) + (final - 'A')), 1);
        return std::nullopt;
    }
    std::array<int, 2> p;
    int count;
    if (!ParseParameters(body, p, count)) return std::nullopt;
    int modifier = count >= 2 ? (p[1] < 0 ? 1 : p[1]) : 1;
    if (final == '~') {
        if (p[0] < 0) return std::nullopt;
        auto id = TildeKey(p[0]);
        if (!id) return std::nullopt;
        return MakeKey(*id, modifier);
    }
    if (final == 'Z' && count == 0) return Extended(0x00, 0x0F);   // Shift-Tab
    auto id = LetterKey(final);
    if (!id) return std::nullopt;
    if (p[0] > 1) return std::nullopt;   // a count, not a key
    return MakeKey(*id, modifier);
}

// ESC O [modifier] final
std::optional<Key> DecodeSs3(const std::string& seq) {
    char final = seq.back();
    std::string body = seq.substr(2, seq.size() - 3);
    int modifier = 1;
    if (!body.empty()) {
        modifier = 0;
        for (char ch : body) {
            if (ch < '0' || ch > '9' || modifier > 99) return std::nullopt;
            modifier = modifier * 10 + (ch - '0');
        }
    }
    auto id = LetterKey(final);
    if (!id) return std::nullopt;
    return MakeKey(*id, modifier);
}

bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

Key TypedKey(uint8_t byte) {
    Key k;
    k.character = byte;
    k.scanCode = byte == 0x00 ? NulScanCode : 0;
    return k;
}

void KeyDecoder::PushTyped(uint8_t byte, bool unknownSequence) {
    Key k = TypedKey(byte == BackspaceSent ? Backspace : byte);
    k.unknownSequence = unknownSequence;
    keys_.push_back(k);
}

KeyDecoder::Match KeyDecoder::Classify(Key& key) const {
    const std::string& p = pending_;
    if (p.size() == 1) return Match::Prefix;
    uint8_t introducer = uint8_t(p[1]);
    if (introducer == '[') {
        if (p.size() == 2) return Match::Prefix;
        if (uint8_t(p[2]) == '[') {   // ESC [ [ x
            if (p.size() == 3) return Match::Prefix;
            if (!IsFinal(uint8_t(p[3]))) return Match::Invalid;
        } else {
            // parameter bytes, then intermediate bytes, then one final byte
            size_t i = 2;
            while (i < p.size() && uint8_t(p[i]) >= 0x30 && uint8_t(p[i]) <= 0x3F) ++i;
            while (i < p.size() && uint8_t(p[i]) >= 0x20 && uint8_t(p[i]) <= 0x2F) ++i;
            if (i == p.size()) return Match::Prefix;
            if (i != p.size() - 1 || !IsFinal(uint8_t(p[i]))) return Match::Invalid;
        }
        auto k = DecodeCsi(p);
        key = k ? *k : Key{};
        key.unknownSequence = !k;
        return Match::Complete;
    }
    if (introducer == 'O') {
        size_t i = 2;
        while (i < p.size() && uint8_t(p[i]) >= '0' && uint8_t(p[i]) <= '9') ++i;
        if (i == p.size()) return Match::Prefix;
        if (i != p.size() - 1 || !IsFinal(uint8_t(p[i]))) return Match::Invalid;
        auto k = DecodeSs3(p);
        key = k ? *k : Key{};
        key.unknownSequence = !k;
        return Match::Complete;
    }
    return Match::Invalid;
}

void KeyDecoder::Feed(uint8_t byte) {
    if (pending_.empty()) {
        if (byte == Esc)
            pending_.push_back(char(byte));
        else
            PushTyped(byte);
        return;
    }
    pending_.push_back(char(byte));
    Key key;
    switch (Classify(key)) {
    case Match::Prefix:
        if (pending_.size() > MaxSequence) {   // runaway: give the bytes as typed
            std::string bytes;
            bytes.swap(pending_);
            for (char ch : bytes) PushTyped(uint8_t(ch));
        }
        return;
    case Match::Complete: {
        std::string bytes;
        bytes.swap(pending_);
        if (key.unknownSequence) {
            for (char ch : bytes) PushTyped(uint8_t(ch), true);
        } else {
            keys_.push_back(key);
        }
        return;
    }
    case Match::Invalid: {
        // The ESC was a key of its own; what followed it is decoded afresh
        // (it may start a new sequence).
        std::string rest = pending_.substr(1);
        pending_.clear();
        PushTyped(Esc);
        for (char ch : rest) Feed(uint8_t(ch));
        return;
    }
    }
}

void KeyDecoder::EndOfSequence() {
    std::string bytes;
    bytes.swap(pending_);
    for (char ch : bytes) PushTyped(uint8_t(ch));
}

Key KeyDecoder::Pop() {
    Key k = keys_.front();
    keys_.pop_front();
    return k;
}

void KeyDecoder::Clear() {
    keys_.clear();
    pending_.clear();
}

std::optional<PcKey> PcKeyOf(uint8_t prefix, uint8_t scanCode) {
    for (size_t i = 0; i < Codes.size(); ++i) {
        const KeyCodes& c = Codes[i];
        if (prefix == c.prefix && (scanCode == c.plain || scanCode == c.shift || scanCode == c.ctrl)) return PcKey(i);
        if (prefix == 0x00 && scanCode == c.alt) return PcKey(i);
    }
    return std::nullopt;
}

}  // namespace orvell
