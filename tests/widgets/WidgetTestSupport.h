#pragma once

// Shared by the window tests (header only: every .cpp in this folder is a test program).

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "base/CMemoryProfileStore.h"
#include "base/CToolContext.h"
#include "base/qt/UiMessages.h"
#include "commands/CServiceData.h"
#include "devicechoice/CDeviceSelection.h"
#include "support/TestPaths.h"

namespace widget_test {

// The tool's context over the simulated HXD-118 as the application builds it, in a private
// state folder, with a profile in memory.
class SimulatedTool {
public:
    explicit SimulatedTool(const std::string& configJson = "{}",
                           UserLevel level = UserLevel::Service) {
        const auto config = folder_.Path() / "config.json";
        std::ofstream(config) << configJson;
        CDeviceSelection::Options options;
        options.kind = CDeviceSelection::Kind::Sim;
        options.simState = folder_.Path() / "state";
        options.simConfig = config;
        auto transports = CDeviceSelection::Create(options);
        simulator = transports.simulator;
        arrivals = std::move(transports.arrivals);
        scanner = std::make_unique<CScannerCorvid>(std::move(transports.stillImage),
                                                   std::move(transports.aspi));
        scanner->SetDeviceNames({std::string(CScanner::kStillImageDeviceName)});
        connected = scanner->Open(0u);
        context.scanner = scanner.get();
        context.profile = &profile;
        context.userLevel = level;
        context.simulated = true;
        context.arrivals = arrivals.get();
    }

    CServiceData Page() {
        CServiceData page;
        scanner->ReadServiceData(page);
        return page;
    }
    const std::filesystem::path& Folder() const { return folder_.Path(); }

    TestPaths::ScopedTempDir folder_;
    std::shared_ptr<CSimScanner> simulator;
    std::unique_ptr<IDeviceArrivalSource> arrivals;
    std::unique_ptr<CScannerCorvid> scanner;
    CMemoryProfileStore profile;
    CToolContext context;
    bool connected = false;
};

// Records the message boxes the windows would show instead of showing them.
class MessageRecorder {
public:
    MessageRecorder() {
        UiMessages::SetHandler(
            [this](QWidget*, const QString& caption, const QString& text, UiMessages::Icon icon) {
                captions << caption;
                texts << text;
                icons << icon;
            });
    }
    ~MessageRecorder() { UiMessages::SetHandler({}); }

    QStringList captions;
    QStringList texts;
    QList<UiMessages::Icon> icons;
};

// Saves the window as the screen shows it under HXD118_SCREENSHOT_DIR (when set).
inline void SaveScreenshot(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("HXD118_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QDir().mkpath(dir);
    window->grab().save(dir + "/" + name + ".png");
}

// The texts of the visible push buttons, sorted.
inline QStringList VisibleButtonTexts(QWidget* window) {
    QStringList texts;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->isVisible()) {
            texts << button->text();
        }
    }
    texts.sort();
    return texts;
}

// The texts of the visible one-line buttons and labels that are wider than their control, as
// a longer translation can make them.
inline QStringList TextsThatDoNotFit(QWidget* window) {
    QStringList cut;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const auto* button = qobject_cast<QAbstractButton*>(control);
        const auto* label = qobject_cast<QLabel*>(control);
        if ((button == nullptr && label == nullptr) || !control->isVisible() ||
            (label != nullptr && (label->wordWrap() || label->text().contains('\n')))) {
            continue;
        }
        QString text = control->property("text").toString();
        text.remove('&');
        // A push button's frame takes a few pixels on each side.
        const int room = control->contentsRect().width() - (button != nullptr ? 6 : 0);
        if (control->fontMetrics().horizontalAdvance(text) > room) {
            cut << text;
        }
    }
    return cut;
}

inline QPushButton* ButtonWithText(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace widget_test
