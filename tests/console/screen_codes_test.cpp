// The screen translators of TERMINAL=ADM3A and TERMINAL=VT52 (a table of
// cases per code, split sequences, clamping, unknown sequences) and the key
// maps of KEYS (a table per key).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/screen_codes.h"

namespace orvell {
namespace {

struct ScreenCase {
    std::string program;   // what the program writes
    std::string host;      // what the host terminal gets
};

std::string Whole(ScreenType type, const std::string& program) {
    ScreenTranslator t;
    t.SetType(type);
    std::string out;
    t.Translate(reinterpret_cast<const uint8_t*>(program.data()), program.size(), out);
    return out;
}

// The same bytes, one call per byte: a sequence split anywhere comes out
// the same.
std::string ByteByByte(ScreenType type, const std::string& program) {
    ScreenTranslator t;
    t.SetType(type);
    std::string out;
    for (char c : program) {
        const auto b = uint8_t(c);
        t.Translate(&b, 1, out);
    }
    return out;
}

void Check(ScreenType type, const std::vector<ScreenCase>& cases) {
    for (const ScreenCase& c : cases) {
        EXPECT_EQ(Whole(type, c.program), c.host) << testing::PrintToString(c.program);
        EXPECT_EQ(ByteByByte(type, c.program), c.host) << "split: " << testing::PrintToString(c.program);
    }
}

const std::string Esc = "\x1b";

TEST(ScreenTranslator, Adm3aCodes) {
    Check(ScreenType::Adm3a, {
        {Esc + "= !", "\x1b[1;2H"},              // row 0, column 1: offset 32
        {Esc + "=  ", "\x1b[1;1H"},
        {Esc + "=%*", "\x1b[6;11H"},
        {Esc + "=7o", "\x1b[24;80H"},            // the last row and column
        {"\x1a", "\x1b[H\x1b[2J"},               // Ctrl-Z clear screen
        {"\x1e", "\x1b[H"},                      // Ctrl-^ home
        {"\x0b", "\x1b[A"},                      // Ctrl-K up
        {"\x0c", "\x1b[C"},                      // Ctrl-L right
        {"\x08", "\x08"},                        // Ctrl-H left, as it is
        {"\x0a", "\x0a"},                        // Ctrl-J down, as LF
        {"\r", "\r"},
        {"\x07", "\x07"},
        {Esc + "T", "\x1b[K"},                   // clear to the end of the line
        {Esc + "R", "\x1b[M"},                   // delete line
        {Esc + "E", "\x1b[L"},                   // insert line
        {Esc + "Y", "\x1b[J"},                   // clear to the end of the screen
        {Esc + "*", "\x1b[H\x1b[2J"},            // clear screen
        {Esc + ")", "\x1b[7m"},                  // half intensity / reverse on
        {Esc + "(", "\x1b[27m"},                 // and off
        {Esc + "B4", "\x1b[?25h"},               // cursor on
        {Esc + "C4", "\x1b[?25l"},               // cursor off
        {Esc + "B0", "\x1b[7m"},                 // Kaypro reverse
        {Esc + "C0", "\x1b[27m"},
        {Esc + "B1", "\x1b[2m"},                 // Kaypro half intensity
        {Esc + "C1", "\x1b[22m"},
        {Esc + "B2", "\x1b[5m"},
        {Esc + "C2", "\x1b[25m"},
        {Esc + "B3", "\x1b[4m"},
        {Esc + "C3", "\x1b[24m"},
        {"Hallo, Welt", "Hallo, Welt"},
        {"\xC3\xA4\x7f", "\xC3\xA4\x7f"},
        {Esc + "=%*A" + "\x1a" + "B", "\x1b[6;11HA\x1b[H\x1b[2JB"},
    });
}

TEST(ScreenTranslator, Adm3aClampsAndPassesUnknownSequences) {
    Check(ScreenType::Adm3a, {
        {Esc + "=\x7f\x7f", "\x1b[24;80H"},      // beyond the last row and column
        {Esc + "=8p", "\x1b[24;80H"},            // row 24, column 80
        {Esc + "=\x01\x1f", "\x1b[1;1H"},        // below the offset
        {Esc + "=" + Esc + Esc, "\x1b[1;1H"},    // the address bytes may be anything
        {Esc + "Q", Esc + "Q"},                  // unknown: as it came
        {Esc + "[2J", "\x1b[2J"},                // an ANSI sequence passes
        {Esc + "B9x", Esc + "B9x"},
        {Esc + "C" + Esc + "T", Esc + "C" + Esc + "T"},
        {Esc + Esc + "T", Esc + "\x1b[K"},       // a second ESC starts the sequence
        {Esc + "A", Esc + "A"},                  // a VT52 code means nothing here
    });
}

TEST(ScreenTranslator, Vt52Codes) {
    Check(ScreenType::Vt52, {
        {Esc + "A", "\x1b[A"},
        {Esc + "B", "\x1b[B"},
        {Esc + "C", "\x1b[C"},
        {Esc + "D", "\x1b[D"},
        {Esc + "H", "\x1b[H"},
        {Esc + "Y%*", "\x1b[6;11H"},
        {Esc + "Y  ", "\x1b[1;1H"},
        {Esc + "J", "\x1b[J"},
        {Esc + "K", "\x1b[K"},
        {Esc + "E", "\x1b[H\x1b[2J"},            // H19 clear screen
        {Esc + "I", "\x1bM"},                    // reverse line feed
        {Esc + "L", "\x1b[L"},
        {Esc + "M", "\x1b[M"},
        {Esc + "p", "\x1b[7m"},
        {Esc + "q", "\x1b[27m"},
        {Esc + "x5", "\x1b[?25l"},               // cursor off
        {Esc + "y5", "\x1b[?25h"},               // cursor on
        {Esc + "j", "\x1b" "7"},
        {Esc + "k", "\x1b" "8"},
        {Esc + "b", "\x1b[1J"},
        {Esc + "l", "\x1b[2K"},
        {Esc + "o", "\x1b[1K"},
        {Esc + "N", "\x1b[P"},
        {Esc + "@", "\x1b[4h"},
        {Esc + "O", "\x1b[4l"},
        {"\x1a\x0b\x0c\x1e", "\x1a\x0b\x0c\x1e"},   // ADM-3A controls mean nothing here
        {"Text\r\n", "Text\r\n"},
    });
}

TEST(ScreenTranslator, Vt52ClampsAndPassesUnknownSequences) {
    Check(ScreenType::Vt52, {
        {Esc + "Y\x7f\x7f", "\x1b[24;80H"},
        {Esc + "Y\x10" "A", "\x1b[1;34H"},
        {Esc + "x1", Esc + "x1"},
        {Esc + "y" + Esc, Esc + "y" + Esc},
        {Esc + "=", Esc + "="},
        {Esc + "Z", Esc + "Z"},
        {Esc + Esc + "A", Esc + "\x1b[A"},
    });
}

TEST(ScreenTranslator, AnsiPassesEverythingAndANewTypeForgetsAStartedSequence) {
    const std::string all = Esc + "=%*\x1a" + Esc + "Y%*" + Esc + "[1m";
    EXPECT_EQ(Whole(ScreenType::Ansi, all), all);
    EXPECT_EQ(ByteByByte(ScreenType::Ansi, all), all);

    ScreenTranslator t;
    t.SetType(ScreenType::Adm3a);
    std::string out;
    const uint8_t start[] = {0x1B, '='};
    t.Translate(start, sizeof start, out);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(t.Partial());
    t.SetType(ScreenType::Adm3a);
    EXPECT_FALSE(t.Partial());
    const uint8_t text[] = {'%', '*'};
    t.Translate(text, sizeof text, out);
    EXPECT_EQ(out, "%*");
}

TEST(KeyMaps, BytesPerKey) {
    constexpr uint8_t CtrlLeft = 0x73, CtrlRight = 0x74;
    struct Case {
        uint8_t scan;
        const char* wordStar;
        const char* adm3a;
        const char* vt52;
    };
    const Case cases[] = {
        {Scan::Up, "\x05", "\x0b", "\x1b" "A"},
        {Scan::Down, "\x18", "\x0a", "\x1b" "B"},
        {Scan::Left, "\x13", "\x08", "\x1b" "D"},
        {Scan::Right, "\x04", "\x0c", "\x1b" "C"},
        {CtrlLeft, "\x01", "", ""},
        {CtrlRight, "\x06", "", ""},
        {Scan::PageUp, "\x12", "", ""},
        {Scan::PageDown, "\x03", "", ""},
        {Scan::Home, "\x11" "S", "", ""},
        {Scan::End, "\x11" "D", "", ""},
        {Scan::Delete, "\x07", "", ""},
        {Scan::Insert, "\x16", "", ""},
        {0x8D, "", "", ""},   // Ctrl-Up keeps its PC form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramKeyBytes(KeyMap::WordStar, 0xE0, c.scan), c.wordStar) << int(c.scan);
        EXPECT_EQ(ProgramKeyBytes(KeyMap::Adm3a, 0xE0, c.scan), c.adm3a) << int(c.scan);
        EXPECT_EQ(ProgramKeyBytes(KeyMap::Vt52, 0xE0, c.scan), c.vt52) << int(c.scan);
        EXPECT_EQ(ProgramKeyBytes(KeyMap::Pc, 0xE0, c.scan), "") << int(c.scan);
    }
    // Function keys and Alt keys (prefix 0x00) keep the PC form in these maps.
    for (KeyMap map : {KeyMap::WordStar, KeyMap::Adm3a, KeyMap::Vt52}) {
        EXPECT_EQ(ProgramKeyBytes(map, 0x00, Scan::F1), "");
        EXPECT_EQ(ProgramKeyBytes(map, 0x00, Scan::Up), "");
    }
}

// KEYS=ANSI: every cursor, editing and function key as its VT100 sequence,
// with and without Shift, Ctrl and Alt (their PC codes as the key decoder
// gives them); a typed NUL and unknown codes keep the PC form.
TEST(KeyMaps, AnsiBytesPerKey) {
    struct Case {
        const char* name;
        const char* bytes;
        uint8_t prefix;
        uint8_t plain, shift, ctrl, alt;
    };
    const Case cases[] = {
        {"Up", "\x1b[A", 0xE0, 0x48, 0x48, 0x8D, 0x98},
        {"Down", "\x1b[B", 0xE0, 0x50, 0x50, 0x91, 0xA0},
        {"Right", "\x1b[C", 0xE0, 0x4D, 0x4D, 0x74, 0x9D},
        {"Left", "\x1b[D", 0xE0, 0x4B, 0x4B, 0x73, 0x9B},
        {"Home", "\x1b[H", 0xE0, 0x47, 0x47, 0x77, 0x97},
        {"End", "\x1b[F", 0xE0, 0x4F, 0x4F, 0x75, 0x9F},
        {"Insert", "\x1b[2~", 0xE0, 0x52, 0x52, 0x92, 0xA2},
        {"Delete", "\x1b[3~", 0xE0, 0x53, 0x53, 0x93, 0xA3},
        {"PgUp", "\x1b[5~", 0xE0, 0x49, 0x49, 0x84, 0x99},
        {"PgDn", "\x1b[6~", 0xE0, 0x51, 0x51, 0x76, 0xA1},
        {"F1", "\x1bOP", 0x00, 0x3B, 0x54, 0x5E, 0x68},
        {"F2", "\x1bOQ", 0x00, 0x3C, 0x55, 0x5F, 0x69},
        {"F3", "\x1bOR", 0x00, 0x3D, 0x56, 0x60, 0x6A},
        {"F4", "\x1bOS", 0x00, 0x3E, 0x57, 0x61, 0x6B},
        {"F5", "\x1b[15~", 0x00, 0x3F, 0x58, 0x62, 0x6C},
        {"F6", "\x1b[17~", 0x00, 0x40, 0x59, 0x63, 0x6D},
        {"F7", "\x1b[18~", 0x00, 0x41, 0x5A, 0x64, 0x6E},
        {"F8", "\x1b[19~", 0x00, 0x42, 0x5B, 0x65, 0x6F},
        {"F9", "\x1b[20~", 0x00, 0x43, 0x5C, 0x66, 0x70},
        {"F10", "\x1b[21~", 0x00, 0x44, 0x5D, 0x67, 0x71},
        {"F11", "\x1b[23~", 0x00, 0x85, 0x87, 0x89, 0x8B},
        {"F12", "\x1b[24~", 0x00, 0x86, 0x88, 0x8A, 0x8C},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramKeyBytes(KeyMap::Ansi, c.prefix, c.plain), c.bytes) << c.name;
        EXPECT_EQ(ProgramKeyBytes(KeyMap::Ansi, c.prefix, c.shift), c.bytes) << "Shift-" << c.name;
        EXPECT_EQ(ProgramKeyBytes(KeyMap::Ansi, c.prefix, c.ctrl), c.bytes) << "Ctrl-" << c.name;
        EXPECT_EQ(ProgramKeyBytes(KeyMap::Ansi, 0x00, c.alt), c.bytes) << "Alt-" << c.name;
        // The other maps never give a VT100 sequence for a function key.
        if (c.prefix == 0x00) {
            EXPECT_EQ(ProgramKeyBytes(KeyMap::Vt52, c.prefix, c.plain), "") << c.name;
        }
    }
    EXPECT_EQ(ProgramKeyBytes(KeyMap::Ansi, 0x00, 0x0F), "\x1b[Z");   // Shift-Tab
    EXPECT_EQ(ProgramKeyBytes(KeyMap::Ansi, 0x00, NulScanCode), "");   // Ctrl-@: the PC form
    EXPECT_EQ(ProgramKeyBytes(KeyMap::Ansi, 0xE0, 0x3B), "");          // no key of the cursor block
    EXPECT_EQ(ProgramKeyBytes(KeyMap::Ansi, 0x00, 0x48), "");          // Up's code without its prefix
    EXPECT_EQ(ProgramKeyBytes(KeyMap::Ansi, 'a', 0), "");
}

TEST(ScreenTranslator, Vt100PassesEverything) {
    const std::string all = Esc + "=%*\x1a" + Esc + "Y%*" + Esc + "[1;24r" + Esc + "[7mText\r\n";
    EXPECT_EQ(Whole(ScreenType::Vt100, all), all);
    EXPECT_EQ(ByteByByte(ScreenType::Vt100, all), all);
}

}  // namespace
}  // namespace orvell
