// DIR: the directory listing.
#include <charconv>
#include <cstring>

#include "bdos/bdos.h"
#include "ccp/filecmd_commands.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "console/convert.h"
#include "console/messages.h"
#include "quenta.h"

namespace orvell {

namespace {

constexpr uint16_t ListedAttributes = host::attr::ReadOnly | host::attr::Directory | host::attr::Archive;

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
    const char* scan = entry.name.c_str();
    FormatNameField(scan, out, 1);
    out += 12;
    if (entry.attributes & host::attr::Directory) {
        std::memcpy(out, " <DIR>     ", 11);
        out += 11;
    } else {
        char digits[MaxSizeDigits];
        size_t length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, entry.size).ptr - digits);
        if (length > 9) *out++ = ' ';   // never glued to the type
        for (size_t i = length; i < 9; ++i) *out++ = ' ';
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

    QNTPRTSTR("\r\n");
    uint32_t count = 0;
    do {
        ServiceBreak();
        char line[ListingLineSize];
        FormatListingLine(entry, host::Country(), line);
        QNTPRTLN(line);
        ++count;
    } while (host::FindNext(search, entry) == 0 && !(entry.attributes & ~ListedAttributes));
    return CommandResult::Counted(count, FilesText);
}

}  // namespace orvell
