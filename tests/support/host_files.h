// Host directories as tests fill them and look at them: names with their
// contents.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvell::test {

using HostFiles = std::map<std::string, std::string>;   // host name -> content

// The names in a directory, sorted ("." and ".." left out).
std::vector<std::string> ListHostDirectory(const std::string& path);
// The files directly in a directory with their contents.
HostFiles DirectoryContents(const std::string& path);
// Writes each of files into the directory.
void WriteFiles(const std::string& path, const HostFiles& files);

}  // namespace orvell::test
