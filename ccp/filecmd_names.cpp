// Destination names of REN and COPY: a second pattern applied to a found name.
#include <cstring>

#include "ccp/filecmd_commands.h"
#include "ccp/state.h"
#include "host/errors.h"

namespace orvell {

namespace {

// The output of MakeTargetName with its two limits: the bytes of room and
// the length of a host name.
class TargetWriter {
public:
    TargetWriter(char* output, size_t room) : output_(output), room_(room) {}
    bool Put(char c) {
        if (length_ >= MaxNameLength) return false;
        if (length_ + 1 >= room_) return false;   // keep a byte for the NUL
        output_[length_++] = c;
        return true;
    }
    bool End() {
        if (length_ >= room_) return false;
        output_[length_] = '\0';
        return true;
    }

private:
    char* output_;
    size_t room_;
    size_t length_ = 0;
};

enum class PartResult { Done, TooLong, Unusable };

// The bytes of the character at text: a UTF-8 lead byte and the continuation
// bytes after it (at most three, and not past end), else the byte alone.
size_t CharacterLength(const char* text, const char* end) {
    size_t length = 1;
    if ((static_cast<unsigned char>(*text) & 0xC0) != 0xC0) return length;
    while (length < 4 && text + length < end && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    return length;
}

// One part (name or extension) of the pattern, from pattern up to a dot or
// the end, against the found name's part [source, sourceEnd). pattern stops
// on the character that ended the part. Positions are characters, so that a
// built name never ends inside a character of a UTF-8 name: "?" takes one
// character of the found name, and a plain character replaces one.
PartResult BuildPart(const char*& pattern, const char* source, const char* sourceEnd, TargetWriter& out) {
    const char* patternEnd = pattern + std::strcspn(pattern, ".");
    while (pattern < patternEnd) {
        const char c = *pattern;
        const size_t taken = source < sourceEnd ? CharacterLength(source, sourceEnd) : 0;
        if (c == '*') {
            ++pattern;
            while (source < sourceEnd) {
                if (!out.Put(*source++)) return PartResult::TooLong;
            }
            // Nothing may follow the "*" in its part.
            if (pattern < patternEnd) return PartResult::Unusable;
        } else if (c == '?') {
            ++pattern;
            for (size_t i = 0; i < taken; ++i) {
                if (!out.Put(*source++)) return PartResult::TooLong;
            }
        } else {
            for (size_t n = CharacterLength(pattern, patternEnd); n > 0; --n) {
                if (!out.Put(*pattern++)) return PartResult::TooLong;
            }
            source += taken;
        }
    }
    return PartResult::Done;
}

uint16_t ErrorOf(PartResult result) {
    return result == PartResult::TooLong ? host::err::FilenameExceedsRange : host::err::MetaExpansionTooLong;
}

}  // namespace

uint16_t MakeTargetName(const char* pattern, const char* found, char* output, size_t room) {
    TargetWriter out(output, room);
    // A pattern without wildcards is a name (it may hold several dots).
    if (std::strpbrk(pattern, "*?") == nullptr) {
        for (const char* p = pattern; *p != '\0'; ++p) {
            if (!out.Put(*p)) return host::err::FilenameExceedsRange;
        }
        return out.End() ? 0 : host::err::FilenameExceedsRange;
    }
    const char* foundEnd = found + std::strlen(found);
    const char* foundDot = std::strchr(found, '.');
    const char* nameEnd = foundDot != nullptr ? foundDot : foundEnd;

    PartResult result = BuildPart(pattern, found, nameEnd, out);
    if (result != PartResult::Done) return ErrorOf(result);
    if (*pattern == '.') {
        ++pattern;
        if (!out.Put('.')) return host::err::FilenameExceedsRange;
        const char* extension = foundDot != nullptr ? foundDot + 1 : foundEnd;
        result = BuildPart(pattern, extension, foundEnd, out);
        if (result != PartResult::Done) return ErrorOf(result);
        if (*pattern != '\0') return host::err::MetaExpansionTooLong;   // a second dot
    }
    if (!out.End()) return host::err::FilenameExceedsRange;
    return 0;
}

}  // namespace orvell
