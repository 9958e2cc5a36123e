#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

// Runs the real readers that check files the tool writes (tiffinfo, ImageMagick, Pillow).
namespace ExternalTool {

struct Result {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Whether a program is on the search path (or, given a path, is executable).
bool Available(const std::string& program);

// Runs a program with arguments through the shell; each argument is quoted, so paths with
// blanks or quotes reach the program unchanged.
Result Run(const std::string& program, std::initializer_list<std::string> arguments);

// Runs a Python snippet with /usr/bin/python3; the arguments arrive in sys.argv[1:].
Result RunPython(const std::string& code, std::initializer_list<std::string> arguments);

}  // namespace ExternalTool
