#include "cli/CCtlContext.h"

#include "Scanner/CScannerCorvid.h"
#include "app/Translate.h"
#include "device/CCmdError.h"

CCtlContext::CCtlContext(CCtlGlobalOptions options, CCtlEnvironment environment, std::ostream& out,
                         std::ostream& err, ScannerFactory scannerFactory)
    : options_(std::move(options)),
      environment_(std::move(environment)),
      out_(out),
      err_(err),
      scannerFactory_(std::move(scannerFactory)) {}

CCtlContext::~CCtlContext() {
    CloseScanner();
}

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

CCtlDevice& CCtlContext::Device() {
    if (!device_.scanner) {
        device_ = scannerFactory_(options_);
    }
    return device_;
}

CScannerCorvid& CCtlContext::Scanner() {
    if (!connected_ && !Reconnect()) {
        throw CCmdError(TranslateText("No Devices Found."));
    }
    return *device_.scanner;
}

bool CCtlContext::Reconnect() {
    // Open identifies the scanner; an inquiry failure after the open is thrown, and the
    // transport then stays open until the context closes it.
    connected_ = Device().scanner->Open(0);
    return connected_;
}

void CCtlContext::CloseScanner() {
    // Also after an open whose identification failed: the transport is open then.
    if (device_.scanner) {
        device_.scanner->Close();
    }
    connected_ = false;
}

IDeviceArrivalSource* CCtlContext::Arrivals() {
    return Device().arrivals.get();
}
