// The key decoder on byte scripts: escape sequences to PC extended keys,
// lone ESC, pass-through of what it does not know.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/keys.h"

namespace orvell {
namespace {

// The prefix takes the place of the character, and the extended flag is what separates such a key
// from a typed byte 0x00 or 0xE0.
Key Ext(uint8_t prefix, uint8_t scan) { return Key{prefix, scan, true, false}; }
Key Ch(uint8_t c) { return TypedKey(c); }
std::vector<Key> Chars(const std::string& s) {
    std::vector<Key> keys;
    for (unsigned char c : s) keys.push_back(Ch(c));
    return keys;
}
// Every byte of an unrecognised but complete sequence becomes a key of its own with the last flag
// set. Chars builds the same bytes without the flag, so the two expectations are not
// interchangeable.
std::vector<Key> Unknown(const std::string& s) {
    std::vector<Key> keys;
    for (unsigned char c : s) keys.push_back(Key{c, 0, false, true});
    return keys;
}
// The first list is taken by value, so the caller's list is not changed.
std::vector<Key> Cat(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Segments of input; between two segments (and after the last) nothing
// arrives for longer than a sequence may take.
std::vector<Key> Decode(const std::vector<std::string>& segments) {
    KeyDecoder d;
    std::vector<Key> keys;
    for (const std::string& s : segments) {
        for (unsigned char b : s) d.Feed(b);
        // Stands for the pause after a segment. The segments ESC and "[A" therefore give three
        // typed keys, while "\x1b[A" in one segment gives Up.
        if (d.Partial()) d.EndOfSequence();
        while (d.HasKey()) keys.push_back(d.Pop());
    }
    EXPECT_FALSE(d.Partial());
    return keys;
}

std::string Show(const std::vector<Key>& keys) {
    std::string s;
    char buf[32];
    for (const Key& k : keys) {
        // A typed 'a' shows as "61", an ESC from an unknown sequence as "1B?", and Up as "[E0:]
        // (48)".
        snprintf(buf, sizeof buf, "%s%02X%s%s ", k.extended ? "[" : "", k.character, k.extended ? ":" : "",
                 k.extended ? "]" : (k.unknownSequence ? "?" : ""));
        s += buf;
        if (k.extended) {
            snprintf(buf, sizeof buf, "(%02X) ", k.scanCode);
            s += buf;
        }
    }
    return s;
}

struct Case {
    const char* name;
    // Each string is one segment for Decode, so two strings mean a pause between them.
    std::vector<std::string> input;
    std::vector<Key> expected;
};

const Key Up = Ext(0xE0, 0x48), Down = Ext(0xE0, 0x50), Left = Ext(0xE0, 0x4B), Right = Ext(0xE0, 0x4D);
const Key Home = Ext(0xE0, 0x47), End = Ext(0xE0, 0x4F), PgUp = Ext(0xE0, 0x49), PgDn = Ext(0xE0, 0x51);
const Key Ins = Ext(0xE0, 0x52), Del = Ext(0xE0, 0x53);
// Valid for 1 to 12. The codes are not continuous: F1 to F10 are 0x3B to 0x44, then F11 and F12
// are 0x85 and 0x86.
Key F(int n) { return Ext(0x00, uint8_t(n <= 10 ? 0x3A + n : 0x85 + (n - 11))); }

TEST(KeyDecoder, TranslatesSequencesAndPassesTheRest) {
    // In the modifier row the number after the semicolon is 1 plus 1 for Shift, 2 for Alt and 4
    // for Ctrl, so 5 is Ctrl and 6 is Ctrl with Shift. Shift alone leaves a cursor key as it is:
    // "\x1b[1;2A" is plain Up. A sequence that is cut short is expected through Chars, a complete
    // one without a meaning through Unknown.
    const std::vector<Case> cases = {
        {"plain bytes", {"ab\r\t"}, Chars("ab\r\t")},
        // The Backspace key of a Linux terminal sends DEL; a PC keyboard's sends BS.
        {"Backspace is BS", {"a\x7f\x08"}, Chars("a\x08\x08")},
        {"Alt-Backspace is ESC and BS", {"\x1b\x7f"}, Chars("\x1b\x08")},
        {"Backspace cutting a sequence short", {"\x1b[1\x7f"}, Chars("\x1b[1\x08")},
        {"high bytes pass as typed", {"\xc3\xa4\xe0"}, Chars("\xc3\xa4\xe0")},
        {"NUL carries the PC scan code", {std::string(1, '\0')}, {Key{0x00, 0x03, false, false}}},
        {"CSI cursor keys", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {Up, Down, Right, Left}},
        {"SS3 cursor keys", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, {Up, Down, Right, Left}},
        {"Home and End in all forms",
         {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
         {Home, End, Home, End, Home, End, Home, End}},
        {"editing block", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {Ins, Del, PgUp, PgDn}},
        {"F1-F4 as SS3 and CSI", {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[12~\x1b[13~\x1b[14~"},
         {F(1), F(2), F(3), F(4), F(1), F(2), F(3), F(4)}},
        {"F5-F12", {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
         {F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12)}},
        {"Linux console F1 and F5", {"\x1b[[A\x1b[[E"}, {F(1), F(5)}},
        {"Ctrl, Alt and Shift modifiers",
         {"\x1b[1;5A\x1b[1;2A\x1b[1;3D\x1b[5;5~\x1b[1;2P\x1b[15;5~\x1b[24;3~\x1bO5P\x1b[1;6C"},
         {Ext(0xE0, 0x8D), Up, Ext(0x00, 0x9B), Ext(0xE0, 0x84), Ext(0x00, 0x54), Ext(0x00, 0x62), Ext(0x00, 0x8C),
          Ext(0x00, 0x5E), Ext(0xE0, 0x74)}},
        {"Shift-Tab", {"\x1b[Z"}, {Ext(0x00, 0x0F)}},
        {"a key right after a sequence", {"\x1b[Ax"}, Cat({Up}, Chars("x"))},
        {"lone ESC", {"\x1b"}, Chars("\x1b")},
        {"ESC, a pause, then the rest", {"\x1b", "[A"}, Chars("\x1b[A")},
        {"ESC ESC then a sequence", {"\x1b\x1b[B"}, Cat(Chars("\x1b"), {Down})},
        {"ESC and a letter", {"\x1bx"}, Chars("\x1bx")},
        {"started CSI cut short", {"\x1b[", "1"}, Chars("\x1b[1")},
        {"control byte inside a sequence", {"\x1b[1\r"}, Chars("\x1b[1\r")},
        {"ESC inside a sequence starts a new one", {"\x1b[1\x1b[B"}, Cat(Chars("\x1b[1"), {Down})},
        {"unknown CSI passes unchanged", {"\x1b[200~x"}, Cat(Unknown("\x1b[200~"), Chars("x"))},
        {"unknown numbers and finals", {"\x1b[9~\x1b[2A\x1b[?1h\x1bOz"},
         Cat(Cat(Unknown("\x1b[9~"), Unknown("\x1b[2A")), Cat(Unknown("\x1b[?1h"), Unknown("\x1bOz")))},
    };
    for (const Case& c : cases) {
        auto got = Decode(c.input);
        EXPECT_EQ(got, c.expected) << c.name << ": got " << Show(got) << " expected " << Show(c.expected);
    }
}

TEST(KeyDecoder, RunawaySequenceComesOutAsTypedBytes) {
    // ESC, '[', 30 digits and 'A' are 33 bytes. The decoder has to give up on the sequence before
    // its final byte, so the 'A' comes out as a typed letter too, and none of the bytes carries
    // the unknown mark.
    std::string input = "\x1b[" + std::string(30, '1') + "A";
    auto got = Decode({input});
    EXPECT_EQ(got, Chars(input)) << Show(got);
}

TEST(KeyDecoder, HoldsAStartedSequenceUntilToldItEnded) {
    KeyDecoder d;
    d.Feed(0x1B);
    d.Feed('[');
    EXPECT_TRUE(d.Partial());
    // While a sequence is open its bytes are held back, so a reader that sees no key must also ask
    // Partial before it decides how long to wait.
    EXPECT_FALSE(d.HasKey());
    d.Feed('1');
    d.Feed(';');
    EXPECT_TRUE(d.Partial());
    d.Feed('5');
    d.Feed('B');
    EXPECT_FALSE(d.Partial());
    ASSERT_TRUE(d.HasKey());
    EXPECT_EQ(d.Pop(), Ext(0xE0, 0x91));   // Ctrl-Down

    d.Feed(0x1B);
    d.Feed('O');
    // Unlike EndOfSequence, this drops the held ESC and 'O' without making keys of them; the queue
    // below holds one key, not three.
    d.DiscardPartial();
    EXPECT_FALSE(d.Partial());
    d.Feed('q');
    ASSERT_EQ(d.Queued(), 1u);
    EXPECT_EQ(d.Pop(), Ch('q'));
}

}  // namespace
}  // namespace orvell
