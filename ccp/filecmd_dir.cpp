// DIR: the directory listing.
#include <charconv>
#include <cstring>

#include "bdos/bdos.h"
#include "ccp/filecmd_commands.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "console/console.h"
#include "console/line_editor.h"
#include "console/messages.h"
#include "host/terminal.h"
#include "text/convert.h"

namespace orvell {

namespace {

constexpr uint16_t ListedAttributes = host::attr::ReadOnly | host::attr::Directory | host::attr::Archive;

// Columns of the listing line: the name fields (8, a blank, 3), the end of
// the size column, the start of the date.
constexpr size_t NameFieldsWidth = 12, SizeEndColumn = 21, DateColumn = 23;

// True when the 8 + 3 fields show the name as it is but for case: a name
// of 1 to 8 and a type of at most 3 printable ASCII characters that end no
// word, with one full stop at most ("." and ".." count as names).
bool FitsNameFields(const std::string& name) {
    if (name == "." || name == "..") return true;
    size_t dot = name.find('.');
    size_t nameLength = dot == std::string::npos ? name.size() : dot;
    size_t typeLength = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (nameLength == 0 || nameLength > 8 || typeLength > 3) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (i == dot) continue;
        if (c <= ' ' || c >= 0x7F || c == '.' || IsDelimiter(char(c), WordDelimiters)) return false;
    }
    return true;
}

// Two digits; below 10 with pad in front.
char* TwoDigits(char* out, unsigned value, char pad) {
    value %= 100;
    *out++ = value < 10 ? pad : static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

// The last write date in 8 columns, year with two digits. Day-month-year
// and month-day-year: first field blank-padded; year-month-day: «90.02.01».
char* ListingDate(char* out, const host::FileDate& date, const host::CountryInfo& country) {
    const char separator = country.dateSeparator;
    switch (country.dateFormat) {
        case 1:
            out = TwoDigits(out, date.day, ' ');
            *out++ = separator;
            out = TwoDigits(out, date.month, '0');
            break;
        case 2:
            out = TwoDigits(out, date.year, '0');
            *out++ = separator;
            out = TwoDigits(out, date.month, '0');
            *out++ = separator;
            return TwoDigits(out, date.day, '0');
        default:
            out = TwoDigits(out, date.month, ' ');
            *out++ = separator;
            out = TwoDigits(out, date.day, '0');
            break;
    }
    *out++ = separator;
    return TwoDigits(out, date.year, '0');
}

}  // namespace

char* FormatListingLine(const host::FindEntry& entry, const host::CountryInfo& country, char* output) {
    char* out = output;
    // The name: its 8 + 3 fields, or the whole name as it is spelled when it
    // does not fit them, blank-padded to the fields' 12 columns.
    size_t column = NameFieldsWidth;
    const bool fits = FitsNameFields(entry.name);
    if (fits) {
        const char* scan = entry.name.c_str();
        FormatNameField(scan, out, 1);
        out += NameFieldsWidth;
    } else {
        std::memcpy(out, entry.name.data(), entry.name.size());
        out += entry.name.size();
        column = DisplayWidth(entry.name);
        for (; column < NameFieldsWidth; ++column) *out++ = ' ';
    }
    // The columns after it stay where they are while the name leaves room;
    // a wider name moves them right, after at least one blank.
    auto blanks = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) *out++ = ' ';
        column += count;
    };
    if (entry.attributes & host::attr::Directory) {
        std::memcpy(out, " <DIR>", 6);
        out += 6;
        column += 6;
        blanks(column + 2 < DateColumn ? DateColumn - column : 2);
    } else {
        char digits[MaxSizeDigits];
        size_t length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, entry.size).ptr - digits);
        // Never glued to the type by more than nine digits, nor to a long name.
        const size_t least = (length > 9 || (!fits && column > NameFieldsWidth - 1)) ? 1 : 0;
        blanks(column + length + least < SizeEndColumn ? SizeEndColumn - column - length : least);
        std::memcpy(out, digits, length);
        out += length;
        *out++ = ' ';
        *out++ = ' ';
    }
    out = ListingDate(out, entry.written, country);
    *out++ = ' ';
    *out++ = ' ';
    out = TwoDigits(out, entry.writtenTime.hours, ' ');
    *out++ = country.timeSeparator;
    out = TwoDigits(out, entry.writtenTime.minutes, '0');
    *out = '\0';
    return out;
}

CommandResult DirCommand(const char* arguments) {
    PathArgument& pattern = TheCommandProcessor().firstPath;
    const char* scan = arguments;
    if (uint16_t error = ParsePathArgument(scan, pattern)) return CommandResult::Failed(error);
    if (*scan != '\0') return CommandResult::Failed(msg::SyntaxError);
    if (uint16_t error = DefaultToAllFiles(pattern)) return CommandResult::Failed(error);
    if (uint16_t error = CompleteWithOwnName(pattern)) return CommandResult::Failed(error);

    host::FindEntry entry;
    uint16_t search = host::SystemSearch;
    host::Error error = host::FindFirst(pattern.path, search, ListingSearch, entry);
    if (error == host::err::NoMoreFiles) return CommandResult::Failed(host::err::FileNotFound);
    if (error != 0) return CommandResult::Failed(error);
    if (entry.attributes & ~ListedAttributes) return CommandResult::Failed(host::err::FileNotFound);

    PrintText("\r\n");
    uint32_t count = 0;
    do {
        ServiceBreak();
        char line[ListingLineSize];
        FormatListingLine(entry, host::Country(), line);
        PrintLine(line);
        ++count;
    } while (host::FindNext(search, entry) == 0 && !(entry.attributes & ~ListedAttributes));
    return CommandResult::Counted(count, FilesText);
}

}  // namespace orvell
