#include "app/qt/CQtStartupFrontEnds.h"

#include <spawn.h>
#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QTimer>
#include <iostream>
#include <string>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "app/qt/CConfig.h"
#include "app/qt/CCorvidToolDlg.h"
#include "app/qt/CFactoryWaitDeviceDlg.h"
#include "app/qt/CPasswordDialog.h"
#include "app/qt/CWaitDialog.h"
#include "app/qt/CWindowPicture.h"
#include "base/CConfigLocations.h"
#include "base/CLogWriter.h"
#include "base/CToolContext.h"
#include "base/CToolIniFile.h"
#include "base/ExecutablePath.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "platform/CPosixProcessLauncher.h"
#include "qa/CCheckerStart.h"
#include "qa/CLineResultsFile.h"
#include "qa/qt/CCheckerWizard.h"
#include "qa/qt/CFactoryQAMode.h"
#include "qa/qt/CSensorCheck.h"
#include "sim/qt/CVirtualScannerPanel.h"

namespace {

// The window's picture with the panel's to its right, as they stand on the screen. Both are
// grabbed at the screen's device pixel ratio (2 with QT_SCALE_FACTOR=2); they are joined
// pixel for pixel, since a painter would draw them at their logical size, half as sharp.
QImage BesideEachOther(QImage window, QImage panel) {
    const qreal ratio = window.devicePixelRatio();
    const int gap = qRound(12 * ratio);
    window.setDevicePixelRatio(1);
    panel.setDevicePixelRatio(1);
    QImage both(window.width() + gap + panel.width(), std::max(window.height(), panel.height()),
                QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, window);
        painter.drawImage(window.width() + gap, 0, panel);
    }
    both.setDevicePixelRatio(ratio);
    return both;
}

// A new copy of this very program on the simulated scanner; this one then ends. Its path is
// the running executable's, never one taken from the environment, and no shell reads it.
bool StartOnSimulatedScanner() {
    const std::string program = ExecutablePath().string();
    if (program.empty()) {
        return false;
    }
    std::vector<std::string> words = {program, "--device", "sim"};
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace

CQtStartupFrontEnds::CQtStartupFrontEnds(Options options) : options_(std::move(options)) {
    if (!options_.screenshotPath.isEmpty()) {
        // Nobody is there to press OK: the text goes where the caller can read it.
        UiMessages::SetHandler(
            [](QWidget*, const QString& caption, const QString& text, UiMessages::Icon) {
                std::cerr << "hxd118tool: "
                          << (caption.isEmpty() ? QString() : caption + ": ").toStdString()
                          << text.toStdString() << std::endl;
            });
    }
}

CQtStartupFrontEnds::~CQtStartupFrontEnds() {
    if (!options_.screenshotPath.isEmpty()) {
        UiMessages::SetHandler({});
    }
}

void CQtStartupFrontEnds::ShowPanel() {
    // Made with the first window rather than with the front ends: the panel translates its
    // texts when it is made, and the user's language is installed only once start-up runs.
    if (options_.simulator && !panel_) {
        panel_ = std::make_unique<CVirtualScannerPanel>(options_.simulator);
        panel_->show();
    }
}

int CQtStartupFrontEnds::Exec(QDialog& window, const std::function<void()>& close) {
    ShowPanel();
    std::unique_ptr<CWindowPicture> unattended;
    if (!options_.screenshotPath.isEmpty()) {
        unattended = std::make_unique<CWindowPicture>(window, [&window, close, this] {
            // The picture is of what the run shows on top: a window the front end's window
            // opened by itself (the sensor monitor at its level) rather than the one below.
            QWidget* top = QApplication::activeModalWidget();
            QWidget* shown = top != nullptr ? top : static_cast<QWidget*>(&window);
            QImage picture = shown->grab().toImage();
            if (panel_ && panel_->isVisible()) {
                picture = BesideEachOther(picture, panel_->grab().toImage());
            }
            const bool saved = picture.save(options_.screenshotPath);
            // Windows opened above the front end's own end first, or its own could not.
            for (QWidget* above = top; above != nullptr && above != &window;
                 above = QApplication::activeModalWidget()) {
                auto* dialog = qobject_cast<QDialog*>(above);
                if (dialog == nullptr || !dialog->isVisible()) break;
                dialog->reject();
            }
            if (saved) {
                screenshotSaved_ = true;
            } else {
                std::cerr << "hxd118tool: cannot save the picture of the window to "
                          << options_.screenshotPath.toStdString() << std::endl;
            }
            if (close) {
                close();
                return;
            }
            // Closing without "&Close" leaves the scan settings as they were.
            window.reject();
        });
    }
    return window.exec();
}

std::optional<std::string> CQtStartupFrontEnds::AskPassword() {
    CPasswordDialog dialog;
    if (Exec(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Key().toStdString();
}

bool CQtStartupFrontEnds::NoDevicesFound(const std::function<bool()>& rescan) {
    CConfig dialog(rescan, nullptr, options_.device, {}, {}, [] {
        if (StartOnSimulatedScanner()) {
            return true;
        }
        UiMessages::ShowError(nullptr, UiText::Tr("The simulated scanner could not be started."));
        return false;
    });
    return Exec(dialog) == QDialog::Accepted;
}

void CQtStartupFrontEnds::ShowMessage(const std::string& text, const std::string& caption) {
    UiMessages::Show(nullptr, QString::fromStdString(text), QString::fromStdString(caption));
}

bool CQtStartupFrontEnds::HasFrontEnd(UserLevel level) const {
    return level != UserLevel::Undecided;
}

CToolContext CQtStartupFrontEnds::Context(const CStartupSession& session) const {
    const CToolIniFile toolIni(CConfigLocations::ForRunningProgram().ToolIni());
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
    return context;
}

void CQtStartupFrontEnds::RunMainWindow(const CStartupSession& session) {
    CToolContext context = Context(session);
    CCorvidToolDlg window(context);
    Exec(window);
}

int CQtStartupFrontEnds::RunCheckerWizard(const CStartupSession& session) {
    lastScanner_ = &session.scanner;
    const CCheckerStart start = CCheckerStart::Run(session.scanner);
    if (!start.inquiryError.empty()) {
        UiMessages::ShowError(nullptr, QString::fromStdString(start.inquiryError));
    }
    if (!start.MayCheck()) {
        UiMessages::ShowError(nullptr, QString::fromStdString(start.hardwareError));
        return 2;
    }

    CCheckerWizard wizard(session.scanner, CCheckerWizard::Files::ForExecutable());
    const int result = Exec(wizard) == QDialog::Accepted ? 1 : 2;
    session.scanner.DrainPendingTexts();
    return result;
}

int CQtStartupFrontEnds::RunFactoryMode(const CStartupSession& session) {
    lastScanner_ = &session.scanner;
    const CToolIniFile toolIni(CConfigLocations::ForRunningProgram().ToolIni());
    CToolContext context = Context(session);
    CPosixProcessLauncher launcher;
    CFactoryQAModeLogic::Environment environment;
    environment.scanner = &session.scanner;
    environment.profile = &session.profile;
    environment.readIniInt = context.readIni;
    environment.readIniString = [toolIni](const std::string& section, const std::string& key,
                                          const std::string& defaultValue) {
        return toolIni.ReadString(section, key, defaultValue);
    };
    environment.log = context.log;
    environment.launcher = &launcher;
    environment.lineResultsFile = CLineResultsFile::FromToolIni(toolIni);
    CFactoryQAMode::Hosts hosts;
    hosts.runWait = [](const QString& text, bool blinking, std::function<int()> procedure,
                       QWidget* parent) {
        CWaitDialog wait(text, blinking, parent);
        return wait.Run(std::move(procedure));
    };
    hosts.sensorCheck = [&session](QWidget* parent) {
        CSensorCheck dialog(session, parent);
        dialog.exec();
    };
    hosts.repair = [&context](QWidget* parent) {
        CCorvidToolDlg window(context, parent);
        window.exec();
    };
    CFactoryQAMode window(std::move(environment), std::move(hosts));
    // Unattended, the window ends without step 7: nothing is sent to the scanner and no line
    // goes to the result file.
    return Exec(window, [&window] { window.EndUnattended(); });
}

int CQtStartupFrontEnds::WaitForNextScanner(const std::vector<std::string>& deviceNames,
                                            const std::vector<std::uint16_t>& productIds) {
    if (!options_.screenshotPath.isEmpty() || lastScanner_ == nullptr) {
        // An unattended run is for the picture of the first scanner's window.
        return 2;
    }
    CFactoryWaitDeviceDlg dialog(
        *lastScanner_, options_.arrivals, deviceNames, productIds,
        [](const std::string& line) { CLogWriter::Instance().WriteText(line); });
    return dialog.Run();
}
