// Searches of the host's directories for 8.3 patterns, as DosFindFirst and
// DosFindNext make them.
#pragma once

#include <cstdint>
#include <string>

#include "host/errors.h"
#include "host/files.h"

namespace orvell::host {

struct FindEntry {          // one FILEFINDBUF
    FileDate created, accessed, written;
    FileTime createdTime, accessedTime, writtenTime;
    uint64_t size;          // in full (a listing shows it so)
    uint32_t allocated;
    uint16_t attributes;
    std::string name;       // the host name as it is stored
};

// The one system search handle, and further handles a caller may ask for
// with SearchNew.
constexpr uint16_t SystemSearch = 1;
constexpr uint16_t SearchNew = 0xFFFF;

// DosFindFirst: pattern is a path whose last part may hold * and ?. A last
// part without them finds at most one entry, the one Open would find.
// Entries come in a stable sorted order. searchAttributes selects hidden (2),
// system (4) and directory (0x10) entries besides ordinary files.
// searchHandle: SystemSearch (replacing any search in progress on it) or
// SearchNew (a new handle is returned in it).
Error FindFirst(const std::string& pattern, uint16_t& searchHandle, uint16_t searchAttributes, FindEntry& entry);
Error FindNext(uint16_t searchHandle, FindEntry& entry);    // err::NoMoreFiles at the end
Error FindClose(uint16_t searchHandle);

// True when the 8.3 pattern matches the name (case-insensitive).
bool MatchPattern(const std::string& pattern, const std::string& name);

}  // namespace orvell::host
