#include "app/qt/CQtStartupFrontEnds.h"

#include <QTimer>

#include "Scanner/CScannerCorvid.h"
#include "base/CLogWriter.h"
#include "base/CToolContext.h"
#include "base/CToolIniFile.h"
#include "app/qt/CConfig.h"
#include "app/qt/CCorvidToolDlg.h"
#include "app/qt/CFactoryWaitDeviceDlg.h"
#include "app/qt/CPasswordDialog.h"
#include "base/qt/UiMessages.h"

CQtStartupFrontEnds::CQtStartupFrontEnds(Options options) : options_(std::move(options)) {}

std::optional<std::string> CQtStartupFrontEnds::AskPassword() {
    CPasswordDialog dialog;
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Key().toStdString();
}

bool CQtStartupFrontEnds::NoDevicesFound(const std::function<bool()>& rescan) {
    CConfig dialog(rescan);
    return dialog.exec() == QDialog::Accepted;
}

void CQtStartupFrontEnds::ShowMessage(const std::string& text, const std::string& caption) {
    UiMessages::Show(nullptr, QString::fromStdString(text), QString::fromStdString(caption));
}

bool CQtStartupFrontEnds::HasFrontEnd(UserLevel level) const {
    return level != UserLevel::Checker && level != UserLevel::Factory &&
           level != UserLevel::Undecided;
}

void CQtStartupFrontEnds::RunMainWindow(const CStartupSession& session) {
    const CToolIniFile toolIni(CToolIniFile::PathBesideExecutable());
    CToolContext context;
    context.scanner = &session.scanner;
    context.profile = &session.profile;
    context.userLevel = session.level;
    context.simulated = options_.simulated;
    context.arrivals = options_.arrivals;
    context.log = [](const std::string& line) { CLogWriter::Instance().WriteText(line); };
    context.readIni = [toolIni](const std::string& section, const std::string& key,
                                int defaultValue) {
        return toolIni.ReadInt(section, key, defaultValue);
    };
    CCorvidToolDlg window(context);
    if (!options_.screenshotPath.isEmpty()) {
        QTimer::singleShot(500, &window, [&window, this] {
            window.grab().save(options_.screenshotPath);
            // Closing without "&Close" leaves the scan settings as they were.
            window.reject();
        });
    }
    window.exec();
}

int CQtStartupFrontEnds::WaitForNextScanner(const std::vector<std::string>& deviceNames,
                                            const std::vector<std::uint16_t>& productIds) {
    // Only the checker and factory levels wait for a next scanner; neither runs in this build.
    (void)deviceNames;
    (void)productIds;
    return 2;
}
