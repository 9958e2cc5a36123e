#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "cli/CCtlEnvironment.h"
#include "cli/CCtlGlobalOptions.h"
#include "cli/CCtlProgress.h"

// What a running command sees: the global options, the output streams, and the scanner,
// connected on first use.
class CCtlContext {
public:
    CCtlContext(CCtlGlobalOptions options, CCtlEnvironment environment, std::ostream& out,
                std::ostream& err);
    ~CCtlContext();
    CCtlContext(const CCtlContext&) = delete;
    CCtlContext& operator=(const CCtlContext&) = delete;

    const CCtlGlobalOptions& Options() const { return options_; }
    const CCtlEnvironment& Environment() const { return environment_; }
    std::ostream& Out() { return out_; }
    std::ostream& Err() { return err_; }

    // Prints a command's result: under --json the object, with "format": 1 added, as one
    // line; otherwise the text (a final line break is added when it lacks one).
    void Print(nlohmann::json result, const std::string& text);

    // Progress of long work on standard error (shown only when that is a terminal).
    std::unique_ptr<CCtlProgress> Progress(std::string label);

private:
    CCtlGlobalOptions options_;
    CCtlEnvironment environment_;
    std::ostream& out_;
    std::ostream& err_;
};
