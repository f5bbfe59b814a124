// The file commands DIR, TYPE, ERA (DEL), REN and COPY (a source file each),
// which work on host files directly (not through the emulated BDOS), and
// their helpers: the listing line, the destination names built from a second
// pattern, and the copy of a file's data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ccp/commands.h"
#include "ccp/state.h"
#include "host/files.h"
#include "host/search.h"
#include "host/system.h"

namespace orvell {

inline constexpr char FilesText[] = " Datei(en)";
inline constexpr char FilesDeletedText[] = " Datei(en) gelöscht";
inline constexpr char FilesCopiedText[] = " Datei(en) kopiert";
inline constexpr char DirectoryMarkText[] = "<DIR>";

// Search attributes: DIR lists files and directories, the other commands
// act on normal files only.
inline constexpr uint16_t ListingSearch = host::attr::Directory;
inline constexpr uint16_t FileSearch = 0;

// DIR [pattern]: the listing lines and «n Datei(en)».
CommandResult DirCommand(const char* arguments);
// TYPE file: the file's text up to the first Ctrl-Z.
CommandResult TypeCommand(const char* arguments);
// ERA, DEL pattern: «n Datei(en) gelöscht»; asks first for "*.*".
CommandResult EraseCommand(const char* arguments);
// REN old-pattern new-pattern.
CommandResult RenameCommand(const char* arguments);
// COPY source-pattern [destination-pattern]: «n Datei(en) kopiert».
CommandResult CopyCommand(const char* arguments);

// ---- finding and opening files --------------------------------------------
// The first entry of a search for normal files (FileSearch) on the system
// search handle; error 2 when none matches.
uint16_t FindFirstFile(const PathArgument& pattern, uint16_t& search, host::FindEntry& entry);

// ---- the listing line ----------------------------------------------------
// 38 columns: name (8), blank, type (3), size right-aligned in 9 columns and
// two blanks, or " <DIR>     " for a directory, the last write date (8),
// two blanks, the time «hh:mm» with the hours blank-padded. A size of more
// than nine digits is shown in full after one blank: the size column, and
// so the line, widens by as many columns as it needs. A name that does not
// fit the name and type fields is shown in full as it is spelled (UTF-8,
// padded by the columns it takes); the columns after it keep their places
// as far as its width allows, else follow it after one blank.
inline constexpr size_t ListingLineWidth = 38;
inline constexpr size_t MaxSizeDigits = 20;   // 2^64 - 1
// The longest line: a name of MaxNameLength bytes and 11 blanks of padding
// (a name of one column), the blank before a size of 20 digits, the NUL.
inline constexpr size_t ListingLineSize =
    (MaxNameLength + 11) + (ListingLineWidth - 12) + (MaxSizeDigits - 9) + 1 + 1;
// Writes the line and its NUL; returns the position of the NUL.
char* FormatListingLine(const host::FindEntry& entry, const host::CountryInfo& country, char* output);

// ---- destination names ---------------------------------------------------
// Builds the name that pattern (a Name as typed, e.g. "*.BAK") makes of
// found (e.g. "LETTER.TXT") at output, which has room bytes (the NUL
// included); a pattern without wildcards is the name itself. Returns 0; 206 when the name would be longer than a host name
// (MaxNameLength bytes, the dot included) or does not fit the room; 208 when
// the pattern cannot be used ("*" not at the end of its part, a second dot).
uint16_t MakeTargetName(const char* pattern, const char* found, char* output, size_t room);

// ---- copying data --------------------------------------------------------
// The destination that stands for standard output (the console): no host
// file has handle 0.
inline constexpr host::Handle ConsoleDestination = 0;
inline constexpr uint32_t MaxCopyBuffer = 65535;
inline constexpr uint32_t MinCopyBuffer = 2048;

// Copies source to destination (a host file, or ConsoleDestination) through one
// buffer of up to 65,535 bytes: the largest power of two that fits and that
// memory allows (32,768 bytes), at least 2,048. Text mode stops before the
// first Ctrl-Z. On the console a LF that follows no CR is written as CR LF.
// A read error ends the copy silently; a write error (also one that a full
// disk or a file size limit cut short: message 112) shows its message and
// ends it. Returns whether everything
// was copied. A pending break abandons it between two blocks.
bool CopyFileData(host::Handle source, host::Handle destination, bool textMode);

}  // namespace orvell
