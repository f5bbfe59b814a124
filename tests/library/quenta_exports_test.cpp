// libquenta.so is a real shared library that exports its four functions
// and nothing else.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

#include "quenta.h"

namespace {

std::string LoadedLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QNTPRTSTR), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

TEST(QuentaExports, FunctionsComeFromTheSharedLibrary) {
    std::string path = LoadedLibraryPath();
    EXPECT_NE(path.find("libquenta.so"), std::string::npos) << path;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(dlsym(handle, "QNTPRTSTR"), reinterpret_cast<void*>(&QNTPRTSTR));
    EXPECT_EQ(dlsym(handle, "QNTPRTLN"), reinterpret_cast<void*>(&QNTPRTLN));
    EXPECT_EQ(dlsym(handle, "QNTENVCLR"), reinterpret_cast<void*>(&QNTENVCLR));
    EXPECT_EQ(dlsym(handle, "QNTENVSET"), reinterpret_cast<void*>(&QNTENVSET));
    dlclose(handle);
}

TEST(QuentaExports, ExactlyTheFourFunctionsAreExported) {
    std::string path = LoadedLibraryPath();
    ASSERT_FALSE(path.empty());
    std::string command = "nm -D --defined-only --format=posix '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string entry(line);
        std::string name = entry.substr(0, entry.find(' '));
        if (name.find('@') != std::string::npos) name = name.substr(0, name.find('@'));
        symbols.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(symbols, (std::set<std::string>{"QNTENVCLR", "QNTENVSET", "QNTPRTLN", "QNTPRTSTR"}));
}

}  // namespace
