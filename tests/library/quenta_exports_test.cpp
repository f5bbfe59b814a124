// libquenta.so is a real shared library that exports its four functions
// and nothing else.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

#include "quenta.h"

namespace {

// Checks the library from two sides: inside the running process through the dynamic loader, and on
// disk through the symbol tables that nm and readelf print. The loader names the file that
// QNTPRTSTR was resolved from, and both library tests work on that path; it is empty if no loaded
// object holds the address. The last test examines ORVELL_BINARY instead, for what it imports and
// which library it needs.
std::string LoadedLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QNTPRTSTR), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

TEST(QuentaExports, FunctionsComeFromTheSharedLibrary) {
    std::string path = LoadedLibraryPath();
    EXPECT_NE(path.find("libquenta.so"), std::string::npos) << path;
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the addresses
    // compared below belong to the copy in use.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(dlsym(handle, "QNTPRTSTR"), reinterpret_cast<void*>(&QNTPRTSTR));
    EXPECT_EQ(dlsym(handle, "QNTPRTLN"), reinterpret_cast<void*>(&QNTPRTLN));
    EXPECT_EQ(dlsym(handle, "QNTENVCLR"), reinterpret_cast<void*>(&QNTENVCLR));
    EXPECT_EQ(dlsym(handle, "QNTENVSET"), reinterpret_cast<void*>(&QNTENVSET));
    dlclose(handle);
}


// The dynamic symbols of an ELF file, as `nm -D` lists them with the options.
std::set<std::string> DynamicSymbols(const std::string& path, const std::string& options) {
    std::string command = "nm -D " + options + " --format=posix '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::set<std::string> symbols;
    if (pipe == nullptr) return symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string entry(line);
        std::string name = entry.substr(0, entry.find(' '));
        if (name.find('@') != std::string::npos) name = name.substr(0, name.find('@'));
        symbols.insert(name);
    }
    // A failed nm shows up here, not just as an empty set.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return symbols;
}

TEST(QuentaExports, ExactlyTheFourFunctionsAreExported) {
    std::string path = LoadedLibraryPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(DynamicSymbols(path, "--defined-only"),
              (std::set<std::string>{"QNTENVCLR", "QNTENVSET", "QNTPRTLN", "QNTPRTSTR"}));
}

TEST(QuentaExports, OrvellImportsPrintStringPrintLineAndSetAtLoadTime) {
    std::set<std::string> imported;
    // Undefined symbols are those the binary expects from other objects; the prefix drops the ones
    // from elsewhere.
    for (const std::string& name : DynamicSymbols(ORVELL_BINARY, "--undefined-only"))
        if (name.rfind("QNT", 0) == 0) imported.insert(name);
    EXPECT_EQ(imported, (std::set<std::string>{"QNTENVSET", "QNTPRTLN", "QNTPRTSTR"}));

    std::string command = std::string("readelf -d '") + ORVELL_BINARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    bool needed = false;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string entry(line);
        // The bracket is left open so that a suffix such as "libquenta.so.1" matches too. Reading
        // goes on after a match, since closing the pipe early could make readelf fail.
        if (entry.find("(NEEDED)") != std::string::npos && entry.find("[libquenta.so") != std::string::npos)
            needed = true;
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_TRUE(needed) << "orvell must load libquenta.so as a shared library";
}

}  // namespace
