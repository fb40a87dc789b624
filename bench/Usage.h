// The benchmark programs' arguments: an option where a folder is expected (the
// internal modes are matched before) asks for the usage instead of naming a folder.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

// Whether `argument` is an option rather than a folder: --help, -h, /? or any
// other word starting with '-'.
inline bool IsOption(const std::string& argument) { return argument == "/?" || argument.rfind('-', 0) == 0; }

// Prints the usage for an option: on standard output for --help (and -h, /?), as
// the answer asked for, on standard error for any other; returns the exit status.
inline int AnswerOption(const std::string& argument, const char* usage) {
    const bool help = argument == "--help" || argument == "-h" || argument == "/?";
    if (!help) std::fprintf(stderr, "unknown option: %s\n", argument.c_str());
    std::fputs(usage, help ? stdout : stderr);
    return help ? 0 : 2;
}

}  // namespace bench
