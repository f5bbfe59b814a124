/*
 * Lists, reads and writes directories one level deep: DirectoryContents builds its map from
 * ListHostDirectory, and WriteFiles takes a map of the same kind.
 */
#include "tests/support/host_files.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/pty_session.h"

namespace orvell::test {

std::vector<std::string> ListHostDirectory(const std::string& path) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, not an error.
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order, so only sorted lists can be compared.
    std::sort(names.begin(), names.end());
    return names;
}

HostFiles DirectoryContents(const std::string& path) {
    HostFiles files;
    for (const std::string& name : ListHostDirectory(path)) files[name] = ReadFileBytes(path + "/" + name);
    return files;
}

void WriteFiles(const std::string& path, const HostFiles& files) {
    for (const auto& [name, content] : files) {
        std::ofstream out(path + "/" + name, std::ios::binary | std::ios::trunc);
        out << content;
        EXPECT_TRUE(out.good()) << path << "/" << name;
    }
}

}  // namespace orvell::test
