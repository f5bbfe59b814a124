// Directory searches with 8.3 patterns.
//
// A name and a pattern are each split at their first full stop into a name
// part and an extension (a name that begins with a full stop, such as "." and
// "..", is not split; a name without a full stop has an empty extension).
// The parts are matched separately, ASCII case-insensitively: "*" matches
// any run of characters of its part, "?" one character, or nothing when only
// "?" and "*" follow it in the part. Parts of any length take part in full,
// so a long name is found only by a pattern that covers it: "*.*" matches
// every name, "????????.???" only names of at most 8 + 3 characters, and
// "VERYLONG.TXT" not VERYLONGNAME.TXT. A pattern without wildcards is a name,
// and a name means one entry: the one of that exact spelling, else the first
// spelling in byte order (as for every other use of a name).
#include "host/search.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "host/filesystem.h"

namespace orvell::host {

namespace {

void SplitName(const std::string& text, std::string& name, std::string& extension) {
    size_t dot = text.empty() || text[0] == '.' ? std::string::npos : text.find('.');
    if (dot == std::string::npos) {
        name = text;
        extension.clear();
    } else {
        name = text.substr(0, dot);
        extension = text.substr(dot + 1);
    }
}

bool MatchPart(const std::string& pattern, const std::string& text) {
    const size_t p = pattern.size(), t = text.size();
    // onlyWild[i]: pattern[i..] holds nothing but '?' and '*'.
    std::vector<char> onlyWild(p + 1, 1);
    for (size_t i = p; i-- > 0;) onlyWild[i] = onlyWild[i + 1] && (pattern[i] == '?' || pattern[i] == '*');
    // match[j]: pattern[i..] matches text[j..], computed from the end of the pattern.
    std::vector<char> next(t + 1, 0), match(t + 1, 0);
    next[t] = 1;
    for (size_t i = p; i-- > 0;) {
        for (size_t j = t + 1; j-- > 0;) {
            char c = pattern[i];
            bool m;
            if (c == '*') {
                m = next[j] || (j < t && match[j + 1]);
            } else if (c == '?') {
                m = (j < t && next[j + 1]) || (onlyWild[i + 1] && next[j]);
            } else {
                m = j < t && UpperCase(c) == UpperCase(text[j]) && next[j + 1];
            }
            match[j] = m;
        }
        std::swap(next, match);
    }
    return next[0];
}

struct Search {
    std::vector<FindEntry> entries;
    size_t next = 0;
};

constexpr size_t MaxSearches = 256;
Search gSystemSearch;
std::map<uint16_t, Search> gSearches;   // the handles given out for SearchNew

Search* FindSearch(uint16_t handle) {
    if (handle == SystemSearch) return &gSystemSearch;
    auto it = gSearches.find(handle);
    return it == gSearches.end() ? nullptr : &it->second;
}

FindEntry EntryOf(const std::string& name, const struct stat& st) {
    FindEntry entry{};
    ToFileStamp(st.st_mtim, entry.written, entry.writtenTime);
    entry.created = entry.accessed = entry.written;
    entry.createdTime = entry.accessedTime = entry.writtenTime;
    bool directory = S_ISDIR(st.st_mode);
    entry.size = directory ? 0 : static_cast<uint64_t>(st.st_size);
    entry.allocated = directory ? 0 : SaturatedSize(static_cast<uint64_t>(st.st_blocks) * 512);
    entry.attributes = AttributesOf(st);
    entry.name = name;
    return entry;
}

// "." and ".." first, then by name with letters folded, then by the bytes.
bool EntryOrder(const FindEntry& a, const FindEntry& b) {
    auto rank = [](const std::string& name) { return name == "." ? 0 : name == ".." ? 1 : 2; };
    if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
    size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(UpperCase(a.name[i]));
        unsigned char y = static_cast<unsigned char>(UpperCase(b.name[i]));
        if (x != y) return x < y;
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
}

// The matching entries of a directory, sorted.
Error Collect(const std::string& pattern, uint16_t searchAttributes, Search& search) {
    ResolvedPath path;
    if (Error e = ResolvePath(pattern, PathUse::Pattern, path)) return e;
    search.entries.clear();
    search.next = 0;
    if (path.given.empty()) return err::NoMoreFiles;
    const int root = TheDrives().drives[path.drive].rootFd;
    const bool directories = searchAttributes & attr::Directory;

    // Adds one entry of the directory when it is a file, or a directory asked
    // for, that a path can name; a link counts only when it leads to such an
    // entry inside the drive.
    auto consider = [&](const std::string& name) {
        if (!AddressableName(name)) return;
        struct stat st;
        if (fstatat(path.dirFd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISLNK(st.st_mode)) {
            Fd target(OpenBeneath(root, JoinNames(path.dir, name), O_PATH));
            if (!target.Valid() || fstat(target.Get(), &st) != 0) return;
        }
        if (S_ISREG(st.st_mode) || (directories && S_ISDIR(st.st_mode))) search.entries.push_back(EntryOf(name, st));
    };

    if (!HasWildcards(path.given)) {
        // A name without wildcards names one entry: the one an open of it finds.
        std::string only;
        if (LookupEntry(path.dirFd.Get(), path.given, only)) consider(only);
    } else {
        int fd = ::openat(path.dirFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return FromErrno(errno);
        DIR* dir = fdopendir(fd);
        if (dir == nullptr) {
            Error e = FromErrno(errno);
            ::close(fd);
            return e;
        }
        while (struct dirent* found = readdir(dir)) {
            std::string name = found->d_name;
            if (MatchPattern(path.given, name)) consider(name);
        }
        closedir(dir);
    }

    // A directory below the root shows itself and its parent.
    if (directories && !path.dir.empty()) {
        std::vector<std::string> parent(path.dir.begin(), path.dir.end() - 1);
        struct stat st;
        if (MatchPattern(path.given, ".") && fstat(path.dirFd.Get(), &st) == 0) search.entries.push_back(EntryOf(".", st));
        Fd parentFd(OpenBeneath(root, JoinNames(parent), O_PATH | O_DIRECTORY));
        if (MatchPattern(path.given, "..") && parentFd.Valid() && fstat(parentFd.Get(), &st) == 0) {
            search.entries.push_back(EntryOf("..", st));
        }
    }
    std::sort(search.entries.begin(), search.entries.end(), EntryOrder);
    return search.entries.empty() ? err::NoMoreFiles : err::None;
}

}  // namespace

bool MatchPattern(const std::string& pattern, const std::string& name) {
    std::string patternName, patternExtension, nameName, nameExtension;
    SplitName(pattern, patternName, patternExtension);
    SplitName(name, nameName, nameExtension);
    return MatchPart(patternName, nameName) && MatchPart(patternExtension, nameExtension);
}

Error FindFirst(const std::string& pattern, uint16_t& searchHandle, uint16_t searchAttributes, FindEntry& entry) {
    Search* search;
    Search fresh;
    if (searchHandle == SearchNew) {
        if (gSearches.size() >= MaxSearches) return err::TooManyOpenFiles;
        search = &fresh;
    } else {
        search = FindSearch(searchHandle);
        if (search == nullptr) return err::InvalidHandle;
    }
    Error e = Collect(pattern, searchAttributes, *search);
    if (e != err::None) {
        search->entries.clear();
        search->next = 0;
        return e;
    }
    if (searchHandle == SearchNew) {
        uint16_t handle = SystemSearch + 1;
        while (gSearches.count(handle)) ++handle;
        search = &(gSearches[handle] = std::move(fresh));
        searchHandle = handle;
    }
    entry = search->entries[search->next++];
    return err::None;
}

Error FindNext(uint16_t searchHandle, FindEntry& entry) {
    Search* search = FindSearch(searchHandle);
    if (search == nullptr) return err::InvalidHandle;
    if (search->next >= search->entries.size()) return err::NoMoreFiles;
    entry = search->entries[search->next++];
    return err::None;
}

Error FindClose(uint16_t searchHandle) {
    if (searchHandle == SystemSearch) {
        gSystemSearch = Search{};
        return err::None;
    }
    return gSearches.erase(searchHandle) ? err::None : err::InvalidHandle;
}

}  // namespace orvell::host
