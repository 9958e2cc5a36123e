#pragma once

#include <string>
#include <vector>

// hxd118tool's command line. Its own options are read here, before Qt sees the line, so that
// --help and --version answer without a display; options meant for Qt (-platform NAME,
// -style NAME, -reverse, ...) are handed on unchanged in rest.
struct CToolArguments {
    bool help = false;
    bool version = false;
    std::string traceFile;  // --trace FILE; empty: none given
    std::string device;     // --device NAME (sim, sti, aspi or replay:FILE); empty: none given
    std::vector<std::string> rest;  // for Qt, in their order

    // arguments are the words after the program name. Throws CToolUsageError on bad usage.
    static CToolArguments Parse(const std::vector<std::string>& arguments);
    // The help text; the manual's options section says the same (a test holds them together).
    static std::string HelpText();
    // "hxd118tool 0.1.0 (revision X)\n<copyright>\n"
    static std::string VersionText();

    // One option as the help shows it: "--trace FILE" and what it does (one paragraph).
    struct OptionHelp {
        const char* usage;
        const char* text;
    };
    static const std::vector<OptionHelp>& Options();
};
