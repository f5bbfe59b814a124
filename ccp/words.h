// Command words, path arguments and name fields: the character classes of the
// command language, keyword tables, the parsing of a path argument against
// the host's directories, and the 8 + 3 name field of an Fcb.
//
// Positions are plain pointers into NUL-terminated lines. Errors are message
// numbers (host error codes or ORVELL's own), 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ccp/state.h"
#include "text/convert.h"
#include "text/keywords.h"

namespace orvell {

// ---- character sets ------------------------------------------------------
// Word separators: WordDelimiters. Path separators: PathDelimiters.
// Line-start characters, skipped at the start of every command line.
inline constexpr char LineStartCharacters[] = "@,;\n \t";

// ---- drives ----------------------------------------------------------------
struct DriveCheck {
    uint16_t drive = 0;   // 1 = A .. 26 = Z; 0 when the word has no drive prefix
    uint16_t error = 0;   // 15 when the prefix names a drive outside DriveMap
};
// Looks for a drive prefix ("b:") at the start of the word at scan and checks
// it against DriveMap (bit n - 1 for drive n).
DriveCheck CheckDrivePrefix(const char* scan);

// ---- path arguments ----------------------------------------------------------
// Parses the word at scan into arg: drive prefix and directories into Path,
// the last component into Name; asks the host, component by component,
// whether the text so far names a directory. On success scan stands on the
// next word (or the NUL). Errors: 15 (drive), 3 (path through a
// non-directory, directory part over 63 characters, Path full, Name over
// 255 bytes); arg and scan are then left as far as the parse came.
uint16_t ParsePathArgument(const char*& scan, PathArgument& arg);

// Name "*.*" when it was empty; a Path ending in a directory's name gets a
// backslash first. Error 3 when that backslash does not fit.
uint16_t DefaultToAllFiles(PathArgument& arg);

// Error 1003 when the argument names nothing to act on: no Name and a Path
// that is empty or only a drive prefix. A directory passes.
uint16_t RequireName(const PathArgument& arg);

// Path = directory part + name (DirEnd does not move, so the next name
// replaces this one). Error 3 when the name does not fit: the room is what
// Path has left after DirEnd, at most NameSize bytes, the NUL included.
uint16_t CompletePath(PathArgument& arg, const char* name);

// Path = directory part + the argument's own Name, as typed (no extension
// added, no default name). Errors as CompletePath.
uint16_t CompleteWithOwnName(PathArgument& arg);

// One file argument and nothing after it: ParsePathArgument, then error 1003
// when text follows, then CompleteWithOwnName.
uint16_t ParseSingleFile(const char*& scan, PathArgument& file);

// The source of COPY and REN: ParsePathArgument, RequireName, then
// DefaultToAllFiles (a directory alone means all its files).
uint16_t ParseSourcePattern(const char*& scan, PathArgument& source);

// ---- name fields ---------------------------------------------------------------
// Writes the word at scan as 8 + k + 3 columns: name field upper-cased, "*"
// filling the rest of its field with "?", k blanks, type field. A word that
// starts with "." is not split at a dot. scan ends on the character that
// ended the word. No NUL is written.
void FormatNameField(const char*& scan, char* output, int extraBlanks);

// Fills the 36-byte Fcb at address in MachineMemory from the word at scan:
// drive (a "x:" prefix, not checked against DriveMap), name field, 24 zero
// bytes. An empty word gives drive 0 and blanks.
void FillFcb(const char*& scan, uint16_t address);

}  // namespace orvell
