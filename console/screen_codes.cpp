// The ADM-3A and VT52 screen translators and the key maps.
#include "console/screen_codes.h"

#include <algorithm>

#include "console/keys.h"
#include "host/ascii.h"

namespace orvell {

namespace {

constexpr int AddressOffset = 32;

constexpr char ClearScreen[] = "\x1b[H\x1b[2J";
constexpr char Home[] = "\x1b[H";
constexpr char CursorUp[] = "\x1b[A";
constexpr char CursorDown[] = "\x1b[B";
constexpr char CursorRight[] = "\x1b[C";
constexpr char CursorLeft[] = "\x1b[D";
constexpr char ClearToLineEnd[] = "\x1b[K";
constexpr char ClearToScreenEnd[] = "\x1b[J";
constexpr char InsertLine[] = "\x1b[L";
constexpr char DeleteLine[] = "\x1b[M";
constexpr char ReverseOn[] = "\x1b[7m";
constexpr char ReverseOff[] = "\x1b[27m";
constexpr char CursorOn[] = "\x1b[?25h";
constexpr char CursorOff[] = "\x1b[?25l";

// ESC B n / ESC C n of the Kaypro: attribute n on / off.
const char* Kaypro(char command, char n) {
    const bool on = command == 'B';
    switch (n) {
    case '0': return on ? ReverseOn : ReverseOff;
    case '1': return on ? "\x1b[2m" : "\x1b[22m";   // half intensity
    case '2': return on ? "\x1b[5m" : "\x1b[25m";   // blinking
    case '3': return on ? "\x1b[4m" : "\x1b[24m";   // underline
    case '4': return on ? CursorOn : CursorOff;
    default: return nullptr;
    }
}

// ESC c of the ADM-3A, Kaypro and TeleVideo with no argument.
const char* Adm3aEscape(char c) {
    switch (c) {
    case 'T': return ClearToLineEnd;
    case 'R': return DeleteLine;
    case 'E': return InsertLine;
    case 'Y': return ClearToScreenEnd;
    case '*': return ClearScreen;
    case ')': return ReverseOn;    // half intensity (shown reversed) on
    case '(': return ReverseOff;
    default: return nullptr;
    }
}

// ESC c of the VT52 and the H19 with no argument.
const char* Vt52Escape(char c) {
    switch (c) {
    case 'A': return CursorUp;
    case 'B': return CursorDown;
    case 'C': return CursorRight;
    case 'D': return CursorLeft;
    case 'H': return Home;
    case 'J': return ClearToScreenEnd;
    case 'K': return ClearToLineEnd;
    case 'E': return ClearScreen;
    case 'I': return "\x1bM";      // reverse line feed
    case 'L': return InsertLine;
    case 'M': return DeleteLine;
    case 'p': return ReverseOn;
    case 'q': return ReverseOff;
    case 'j': return "\x1b" "7";   // save the cursor position
    case 'k': return "\x1b" "8";   // back to it
    case 'b': return "\x1b[1J";    // clear to the start of the screen
    case 'l': return "\x1b[2K";    // clear the line
    case 'o': return "\x1b[1K";    // clear to the start of the line
    case 'N': return "\x1b[P";     // delete a character
    case '@': return "\x1b[4h";    // insert mode on
    case 'O': return "\x1b[4l";    // and off
    default: return nullptr;
    }
}

}  // namespace

std::string AnsiCursorAddress(int row, int column) {
    row = std::clamp(row, 0, ScreenTranslator::Rows - 1);
    column = std::clamp(column, 0, ScreenTranslator::Columns - 1);
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

void ScreenTranslator::SetType(ScreenType type) {
    type_ = type;
    pending_.clear();
}

void ScreenTranslator::Translate(const uint8_t* data, size_t length, std::string& out) {
    if (type_ == ScreenType::Ansi || type_ == ScreenType::Vt100) {
        out.append(reinterpret_cast<const char*>(data), length);
        return;
    }
    for (size_t i = 0; i < length; ++i) Feed(data[i], out);
}

void ScreenTranslator::PassPending(std::string& out) {
    out += pending_;
    pending_.clear();
}

void ScreenTranslator::Feed(uint8_t byte, std::string& out) {
    const char c = char(byte);
    if (pending_.empty()) {
        if (c == Esc) {
            pending_ = c;
            return;
        }
        if (type_ == ScreenType::Adm3a) {
            switch (byte) {
            case 0x1A: out += ClearScreen; return;
            case 0x1E: out += Home; return;
            case 0x0B: out += CursorUp; return;
            case 0x0C: out += CursorRight; return;
            default: break;   // BS moves left and LF down as they are
            }
        }
        out += c;
        return;
    }
    // A second ESC where a command letter should be: the first one was no
    // sequence, the second may start one.
    if (pending_.size() == 1 && c == Esc) {
        out += char(Esc);
        return;
    }
    pending_ += c;
    if (type_ == ScreenType::Adm3a)
        FeedAdm3a(out);
    else
        FeedVt52(out);
}

void ScreenTranslator::FeedAdm3a(std::string& out) {
    const char command = pending_[1];
    if (command == '=') {   // ESC = row col
        if (pending_.size() < 4) return;
        out += AnsiCursorAddress(uint8_t(pending_[2]) - AddressOffset, uint8_t(pending_[3]) - AddressOffset);
        pending_.clear();
        return;
    }
    if (command == 'B' || command == 'C') {   // ESC B n / ESC C n
        if (pending_.size() < 3) return;
        if (const char* text = Kaypro(command, pending_[2])) {
            out += text;
            pending_.clear();
        } else {
            PassPending(out);
        }
        return;
    }
    if (const char* text = Adm3aEscape(command)) {
        out += text;
        pending_.clear();
        return;
    }
    PassPending(out);
}

void ScreenTranslator::FeedVt52(std::string& out) {
    const char command = pending_[1];
    if (command == 'Y') {   // ESC Y row col
        if (pending_.size() < 4) return;
        out += AnsiCursorAddress(uint8_t(pending_[2]) - AddressOffset, uint8_t(pending_[3]) - AddressOffset);
        pending_.clear();
        return;
    }
    if (command == 'x' || command == 'y') {   // ESC x n / ESC y n: modes of the H19 on / off
        if (pending_.size() < 3) return;
        if (pending_[2] == '5') {
            out += command == 'x' ? CursorOff : CursorOn;
            pending_.clear();
        } else {
            PassPending(out);
        }
        return;
    }
    if (const char* text = Vt52Escape(command)) {
        out += text;
        pending_.clear();
        return;
    }
    PassPending(out);
}

namespace {

// KEYS=ANSI: a key's VT100 sequence, the same plain and with Shift, Ctrl or
// Alt.
const char* AnsiSequence(PcKey key) {
    switch (key) {
    case PcKey::Up: return "\x1b[A";
    case PcKey::Down: return "\x1b[B";
    case PcKey::Right: return "\x1b[C";
    case PcKey::Left: return "\x1b[D";
    case PcKey::Home: return "\x1b[H";
    case PcKey::End: return "\x1b[F";
    case PcKey::Insert: return "\x1b[2~";
    case PcKey::Delete: return "\x1b[3~";
    case PcKey::PageUp: return "\x1b[5~";
    case PcKey::PageDown: return "\x1b[6~";
    case PcKey::F1: return "\x1bOP";
    case PcKey::F2: return "\x1bOQ";
    case PcKey::F3: return "\x1bOR";
    case PcKey::F4: return "\x1bOS";
    case PcKey::F5: return "\x1b[15~";
    case PcKey::F6: return "\x1b[17~";
    case PcKey::F7: return "\x1b[18~";
    case PcKey::F8: return "\x1b[19~";
    case PcKey::F9: return "\x1b[20~";
    case PcKey::F10: return "\x1b[21~";
    case PcKey::F11: return "\x1b[23~";
    case PcKey::F12: return "\x1b[24~";
    }
    return "";
}

constexpr uint8_t ShiftTabScan = 0x0F;

std::string_view AnsiKeyBytes(uint8_t prefix, uint8_t scanCode) {
    if (prefix == 0x00 && scanCode == ShiftTabScan) return "\x1b[Z";
    if (const std::optional<PcKey> key = PcKeyOf(prefix, scanCode)) return AnsiSequence(*key);
    return {};
}

}  // namespace

std::string_view ProgramKeyBytes(KeyMap map, uint8_t prefix, uint8_t scanCode) {
    if (map == KeyMap::Ansi) return AnsiKeyBytes(prefix, scanCode);
    // The other maps know only keys of the cursor block (prefix ExtendedPrefix).
    if (map == KeyMap::Pc || prefix != ExtendedPrefix) return {};
    switch (map) {
    case KeyMap::WordStar:
        switch (scanCode) {
        case Scan::Up: return "\x05";          // Ctrl-E
        case Scan::Down: return "\x18";        // Ctrl-X
        case Scan::Left: return "\x13";        // Ctrl-S
        case Scan::Right: return "\x04";       // Ctrl-D
        case Scan::CtrlLeft: return "\x01";    // Ctrl-A: a word back
        case Scan::CtrlRight: return "\x06";   // Ctrl-F: a word on
        case Scan::PageUp: return "\x12";      // Ctrl-R
        case Scan::PageDown: return "\x03";    // Ctrl-C
        case Scan::Home: return "\x11" "S";    // Ctrl-Q S: start of the line
        case Scan::End: return "\x11" "D";     // Ctrl-Q D: end of the line
        case Scan::Delete: return "\x07";      // Ctrl-G
        case Scan::Insert: return "\x16";      // Ctrl-V
        default: return {};
        }
    case KeyMap::Adm3a:
        switch (scanCode) {
        case Scan::Up: return "\x0b";
        case Scan::Down: return "\x0a";
        case Scan::Left: return "\x08";
        case Scan::Right: return "\x0c";
        default: return {};
        }
    case KeyMap::Vt52:
        switch (scanCode) {
        case Scan::Up: return "\x1b" "A";
        case Scan::Down: return "\x1b" "B";
        case Scan::Left: return "\x1b" "D";
        case Scan::Right: return "\x1b" "C";
        default: return {};
        }
    default:
        return {};
    }
}

}  // namespace orvell
