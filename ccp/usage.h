// The answers to --help and --version. Both go to standard output and need
// no terminal; ORVELL ends after them with status 0.
#pragma once

#include <string>

namespace orvell {

// Which answer the first argument asks for.
enum class InfoRequest { None, Help, Version };
// "--help", "-h" and "/?" ask for the usage, "--version" for the version;
// anything else is no such request (and goes to the start switches).
InfoRequest InfoRequestOf(const char* argument);

// The usage in German: the switches, the drive variables, the settings and
// where the manual is. Lines end in LF.
extern const char UsageText[];
// "ORVELL" and the version of the build, with LF.
std::string VersionLine();

}  // namespace orvell
