#include "cli/CCtlContext.h"

CCtlContext::CCtlContext(CCtlGlobalOptions options, CCtlEnvironment environment, std::ostream& out,
                         std::ostream& err)
    : options_(std::move(options)), environment_(std::move(environment)), out_(out), err_(err) {}

CCtlContext::~CCtlContext() = default;

void CCtlContext::Print(nlohmann::json result, const std::string& text) {
    if (options_.json) {
        result["format"] = 1;
        out_ << result.dump() << '\n';
        return;
    }
    out_ << text;
    if (!text.empty() && text.back() != '\n') {
        out_ << '\n';
    }
}

std::unique_ptr<CCtlProgress> CCtlContext::Progress(std::string label) {
    return std::make_unique<CCtlProgress>(err_, environment_.stderrIsTerminal, std::move(label));
}
