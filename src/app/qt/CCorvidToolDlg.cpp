/*
 * Builds the main tool window over the shared tool context: a read-only status line, a
 * boot-program note, the last registration result, a grid of service buttons, an engineering box
 * for the administrator and the total count row. Most buttons open a modal window or run scanner
 * work behind a wait window, and most of those paths end in Refresh, which rereads the status
 * line, count and boot note from the scanner. A timer polls the arrival source; a change that
 * counts disables the window for a pause, after which CMainWindowLogic::Reconnect runs and the
 * window is refreshed. F1 chains registration, light adjustment, a wait for the scanner to come
 * back and, at the factory level, an adjustment that clears the counters.
 */
#include "app/qt/CCorvidToolDlg.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "Scanner/CScannerCorvid.h"
#include "app/qt/CAboutDlg.h"
#include "app/qt/CWaitDeviceArrival.h"
#include "app/qt/CWaitDialog.h"
#include "base/CConfigLocations.h"
#include "base/CToolContext.h"
#include "base/Translate.h"
#include "base/UserLevel.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "device/CCmdError.h"
#include "device/CWaitDeviceArrivalLogic.h"
#include "device/IDeviceArrivalSource.h"
#include "firmware/qt/CFirmLoadDialog.h"
#include "health/CHealthCollector.h"
#include "report/qt/CHealthDlg.h"
#include "scan/CMessageString.h"
#include "service/qt/CADConDlg.h"
#include "service/qt/CAdjustmentDlg.h"
#include "service/qt/CBriskoSettingDlg.h"
#include "service/qt/CCheckDeviceDlg.h"
#include "service/qt/CCountersDlg.h"
#include "service/qt/CDCONCheckDlg.h"
#include "service/qt/CDunlinsDlg.h"
#include "service/qt/CHardwareDlg.h"
#include "service/qt/CImprinterResistDlg.h"
#include "service/qt/CRegistDataDlg.h"
#include "service/qt/CScallingControlDialog.h"

CCorvidToolDlg::CCorvidToolDlg(CToolContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setWindowTitle("HXD-118 Tool");
    auto* layout = new QVBoxLayout(this);
    status_ = new QLineEdit(this);
    status_->setReadOnly(true);
    status_->setMinimumWidth(520);
    layout->addWidget(status_);
    // Shown only while the scanner runs its boot program, where nothing but a firmware load
    // works: the technician must learn how to get the normal firmware back.
    bootNote_ = new QLabel(this);
    bootNote_->setObjectName("bootProgramNote");
    bootNote_->setWordWrap(true);
    bootNote_->setVisible(false);
    layout->addWidget(bootNote_);
    // Below the status line, which keeps the scanner's identification and serial number.
    registrationResult_ = new QLabel(this);
    registrationResult_->setObjectName("registrationResult");
    registrationResult_->setWordWrap(true);
    registrationResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    registrationResult_->setVisible(false);
    layout->addWidget(registrationResult_);

    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // Every button is made here with this window as its parent; the grids below only place them,
    // so Connect and the visibility loop rely on each button they name being in AllButtons.
    for (Button b : CMainWindowLogic::AllButtons()) {
        AddButton(b, this);
    }
    // Service commands on the left, the level-dependent ones in the middle, the window's
    // own on the right.
    grid->addWidget(buttons_[Button::RegistrationAdjustment], 0, 0);
    grid->addWidget(buttons_[Button::ManualAdjust], 1, 0);
    grid->addWidget(buttons_[Button::FirmLoad], 2, 0);
    grid->addWidget(buttons_[Button::CheckDevice], 3, 0);
    grid->addWidget(buttons_[Button::DconCheck], 4, 0);
    grid->addWidget(buttons_[Button::Health], 5, 0);
    grid->addWidget(buttons_[Button::CmosMonitor], 0, 1);
    grid->addWidget(buttons_[Button::ADCon], 1, 1);
    grid->addWidget(buttons_[Button::Hardware], 2, 1);
    grid->addWidget(buttons_[Button::About], 3, 2);
    grid->addWidget(buttons_[Button::Close], 4, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // The engineering windows, apart from the service commands: only the administrator
    // sees them.
    engineering_ = new QGroupBox("Engineering", this);
    engineering_->setObjectName("engineeringButtons");
    auto* engineeringGrid = new QGridLayout(engineering_);
    const auto& engineeringButtons = CMainWindowLogic::EngineeringButtons();
    // Three engineering buttons per row: index i goes to row i / 3, column i % 3, so the fifth one
    // (i = 4) lands at row 1, column 1.
    for (std::size_t i = 0; i < engineeringButtons.size(); ++i) {
        QPushButton* button = buttons_[engineeringButtons[i]];
        button->setParent(engineering_);
        engineeringGrid->addWidget(button, static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    for (int column = 0; column < 3; ++column) {
        engineeringGrid->setColumnStretch(column, 1);
    }
    layout->addWidget(engineering_);
    // The box is hidden for every other level, whatever the visibility loop below does to the
    // buttons inside it.
    engineering_->setVisible(context_.userLevel == UserLevel::Administrator);

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel("Total Count :", this));
    totalCount_ = new QLineEdit(this);
    totalCount_->setReadOnly(true);
    totalCount_->setAlignment(Qt::AlignRight);
    totalCount_->setMaximumWidth(140);
    countRow->addWidget(totalCount_);
    countRow->addWidget(buttons_[Button::Clear]);
    countRow->addWidget(buttons_[Button::Counter]);
    countRow->addStretch();
    layout->addLayout(countRow);

    // Controls are created hidden and disabled; the level shows its own.
    for (auto& [button, widget] : buttons_) {
        widget->setVisible(false);
        widget->setEnabled(false);
    }
    for (Button b : CMainWindowLogic::VisibleButtons(context_.userLevel)) {
        buttons_[b]->setVisible(true);
        buttons_[b]->setEnabled(true);
    }
    Connect();
    ConnectEngineering();

    // No system menu to extend on every desktop; the window's context menu carries the item.
    auto* about = new QAction("&About Service Tool...", this);
    // The About item opens the same window as the About button, without a refresh afterwards.
    connect(about, &QAction::triggered, [this] { Open<CAboutDlg>(false); });
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &CCorvidToolDlg::RunF1Sequence);

    UiText::TranslateWindow(this);
    about->setText(UiText::Tr(about->text().toStdString()));
    // Set again after translation because Title translates its own parts and adds the simulated
    // note.
    setWindowTitle(Title(context_.simulated));
    setWindowIcon(QApplication::windowIcon());
    // Refresh dereferences context_.scanner, so the context must hold a scanner before the window
    // is built.
    Refresh();
    UiKeyboard::FollowLayout(this);
    // The zero-delay single shot starts the monitor once the event loop runs, after the window is
    // up, not inside the constructor.
    if (context_.userLevel == UserLevel::SensorMonitor) {
        QTimer::singleShot(0, this, &CCorvidToolDlg::StartSensorMonitor);
    }

    // Single-shot, and OnDeviceChange restarts it on each change, so the pause runs from the
    // latest change.
    deviceChangePause_.setSingleShot(true);
    connect(&deviceChangePause_, &QTimer::timeout, this, &CCorvidToolDlg::EndDeviceChangePause);
    // Without a source, or with one that is not available, no polling happens and OnDeviceChange
    // is never reached from here.
    if (context_.arrivals != nullptr && context_.arrivals->Available()) {
        connect(&arrivalPoll_, &QTimer::timeout, this, &CCorvidToolDlg::PollDeviceChanges);
        arrivalPoll_.start(static_cast<int>(CWaitDeviceArrivalLogic::kPollInterval.count()));
    }
}

QString CCorvidToolDlg::Title(bool simulated) {
    QString title = UiText::Tr("HXD-118 Tool");
    if (simulated) {
        title += " - " + UiText::Tr("simulated scanner");
    }
    return title;
}

void CCorvidToolDlg::AddButton(Button button, QWidget* parent) {
    auto* widget = new QPushButton(CMainWindowLogic::Caption(button), parent);
    // Keeps Return from pressing whichever button has the focus.
    widget->setAutoDefault(false);
    buttons_[button] = widget;
}

void CCorvidToolDlg::Connect() {
    auto on = [this](Button b, auto handler) {
        connect(buttons_[b], &QPushButton::clicked, this, handler);
    };
    on(Button::Close, [this] { CloseWindow(); });
    on(Button::About, [this] { Open<CAboutDlg>(false); });
    // Open with true rereads the status afterwards; About, A/D conversion, Hardware and the
    // engineering windows pass false.
    on(Button::CheckDevice, [this] { Open<CCheckDeviceDlg>(true); });
    on(Button::Counter, [this] { Open<CCountersDlg>(true); });
    on(Button::ADCon, [this] { Open<CADConDlg>(false); });
    on(Button::Hardware, [this] { Open<CHardwareDlg>(false); });
    on(Button::Clear, [this] { ClearCounters(); });
    on(Button::RegistrationAdjustment, [this] { RunRegistrationAdjustment(); });
    on(Button::FirmLoad, [this] { OpenFirmLoad(); });
    on(Button::DconCheck, [this] { Open<CDCONCheckDlg>(true); });
    on(Button::ManualAdjust, [this] { OpenManualAdjust(); });
    on(Button::Health, [this] { OpenHealth(); });
    on(Button::CmosMonitor, [this] { Open<CDunlinsDlg>(true); });
}

void CCorvidToolDlg::ConnectEngineering() {
    auto on = [this](Button b, auto handler) {
        connect(buttons_[b], &QPushButton::clicked, this, handler);
    };
    on(Button::TestScan, [this] { Open<CBriskoSettingDlg>(false); });
    on(Button::ImprintRegistration, [this] { Open<CImprinterResistDlg>(false); });
    on(Button::RegistrationData, [this] { Open<CRegistDataDlg>(false); });
    // These adjustments pass holdResults, so their window stays up with what was measured; the
    // refresh follows once it closes.
    on(Button::AnaproAdjustment, [this] {
        CAdjustmentLogic::Flags flags;
        flags.connectCheck = true;
        RunAdjustment(flags, {}, true);
        Refresh();
    });
    on(Button::DfdAdjustment, [this] {
        CAdjustmentLogic::Flags flags;
        flags.doubleFeed = true;
        RunAdjustment(flags, {}, true);
        Refresh();
    });
    on(Button::DocumentSensorAdjustment, [this] {
        // A callback instead of flags: RunAdjustment picks the callback constructor whenever the
        // callback is non-empty, so the flags are not used.
        RunAdjustment(
            {}, [](CScannerCorvid& scanner) { scanner.FeedSensorAdjustment(); }, true);
        Refresh();
    });
}

int CCorvidToolDlg::RunAdjustment(const CAdjustmentLogic::Flags& flags,
                                  const CAdjustmentLogic::Callback& callback, bool holdResults) {
    // A non-empty callback always wins over the flags; both paths require context_.scanner to be
    // set.
    std::unique_ptr<CAdjustmentDlg> window =
        callback ? std::make_unique<CAdjustmentDlg>(*context_.scanner, callback, this)
                 : std::make_unique<CAdjustmentDlg>(*context_.scanner, flags, this);
    window->SetHoldResults(holdResults);
    return window->Run();
}

template <typename Window>
void CCorvidToolDlg::Open(bool refreshAfter) {
    // Windows that take the context get it; the others get only this window as parent. Either way
    // the window is modal and gone before the refresh.
    if constexpr (std::is_constructible_v<Window, const CToolContext&, QWidget*>) {
        Window window(context_, this);
        window.exec();
    } else {
        Window window(this);
        window.exec();
    }
    if (refreshAfter) {
        Refresh();
    }
}

void CCorvidToolDlg::Refresh() {
    const auto status = CMainWindowLogic::Refresh(*context_.scanner);
    totalCount_->setText(QString::fromStdString(status.totalCount));
    status_->setText(QString::fromStdString(status.statusLine));
    const std::string note =
        CMainWindowLogic::BootProgramNote(*context_.scanner, context_.simulated);
    // An empty note clears and hides the label, which is the case while the normal firmware runs.
    bootNote_->setText(note.empty() ? QString() : UiText::Tr(note));
    bootNote_->setVisible(!note.empty());
}

void CCorvidToolDlg::OpenFirmLoad() {
    CFirmLoadDialog window(*context_.scanner, *context_.profile, context_.userLevel, this);
    window.SetMessageSink([](QWidget* parent, const QString& text, const QString& caption) {
        // Everything the load window reports is a failure: the file, the switch, the load.
        UiMessages::ShowError(parent, text, caption.isEmpty() ? QString("") : caption);
    });
    // The wait window is parented to the load window so it shows above it; any result other than
    // Connected throws CCmdError back into the load.
    window.SetAutoReset([this, &window](CScanner&) {
        CWaitDeviceArrival wait(*context_.scanner, context_.arrivals, QString(), &window);
        const int result = wait.Run();
        if (result != int(CWaitDeviceArrivalLogic::Result::Connected)) {
            throw CCmdError(TranslateText("No Devices Found."));
        }
    });
    window.SetLogWriter([this](const std::string& line) { context_.Log(line); });
    window.Run();
    Refresh();
    // The note depends on whether the scanner is simulated and whether the load reset it; an empty
    // note shows nothing.
    if (window.LoadSucceeded()) {
        const std::string note = CMainWindowLogic::FirmwareLoadedNote(
            *context_.scanner, context_.simulated, window.ResetAfterLoad());
        if (!note.empty()) {
            UiMessages::Show(this, UiText::Tr(note));
        }
    }
}

void CCorvidToolDlg::OpenHealth() {
    // Without a scanner nothing is read and no window opens.
    if (context_.scanner == nullptr) {
        return;
    }
    CScannerCorvid& scanner = *context_.scanner;
    const CConfigLocations locations = CConfigLocations::ForRunningProgram();
    CHealthCollector collector(scanner,
                               {locations.ToolIni(), locations.CheckerIni(), context_.simulated});
    CHealthReport report;
    CWaitDialog wait(UiText::Tr("Reading the scanner's health..."), false, this);
    // The work always returns 0, so a nonzero status can only come from the wait window, and then
    // no report is shown and no refresh happens.
    const int status = wait.Run([&collector, &report] {
        report = collector.Collect();
        return 0;
    });
    if (status != 0) {
        return;
    }
    // The report is moved into the window, which owns it from here on.
    CHealthDlg window(std::move(report), this);
    window.exec();
    Refresh();
}

void CCorvidToolDlg::OpenManualAdjust() {
    CScallingControlDialog window(context_, this);
    // The manual adjustment window runs its long steps through CWaitDialog by way of this runner.
    window.SetWaitRunner(
        [](const QString& text, bool blinking, std::function<int()> procedure, QWidget* parent) {
            CWaitDialog wait(text, blinking, parent);
            return wait.Run(std::move(procedure));
        });
    window.exec();
    Refresh();
}

void CCorvidToolDlg::ClearCounters() {
    CWaitDialog wait(UiText::Tr("Wait!"), true, this);
    CScannerCorvid& scanner = *context_.scanner;
    // The status of the clearing is not looked at; the count is reread either way.
    wait.Run([&scanner] { return CMainWindowLogic::ClearCounters(scanner); });
    Refresh();
}

void CCorvidToolDlg::ShowScannerNotices() {
    CMessageQueue& notices = context_.scanner->NoticeQueue();
    // Get(false) drains the queue without waiting; messages that are not CMessageString are
    // dropped as their pointer goes out of scope.
    while (std::unique_ptr<CMessage> message = notices.Get(false)) {
        if (const auto* text = dynamic_cast<const CMessageString*>(message.get())) {
            UiMessages::Show(this, UiText::Tr(text->Text()));
        }
    }
}

void CCorvidToolDlg::RunRegistrationAdjustment() {
    if (context_.scanner == nullptr) {
        return;
    }
    CScannerCorvid& scanner = *context_.scanner;
    // Emptied first so the notices shown afterwards come from this run only.
    scanner.NoticeQueue().Empty();
    // The last result goes first: a failed run must not leave the one before on show.
    registrationResult_->clear();
    registrationResult_->setVisible(false);
    // The scans take a while; the window stays responsive behind a wait window, which
    // shows a command error itself.
    CRegistrationResult result;
    CWaitDialog wait(UiText::Tr("Wait!"), false, this);
    // result is written only when the preview returns; the work always answers 0, so a nonzero
    // status comes from the wait window.
    const int status = wait.Run([&scanner, &result] {
        result = CMainWindowLogic::PreviewRegistration(scanner);
        return 0;
    });
    // Notices are shown whether or not the preview succeeded; the result label only on success.
    ShowScannerNotices();
    if (status == 0) {
        registrationResult_->setText(QString::fromStdString(result.Text()));
        registrationResult_->setVisible(true);
    }
    Refresh();
}

void CCorvidToolDlg::RunF1Sequence() {
    // Counts up for the whole sequence and down on every return, the early ones included, so
    // SequenceActive is nonzero exactly while this runs.
    struct Active {
        std::atomic<int>& counter;
        explicit Active(std::atomic<int>& c) : counter(c) { counter.fetch_add(1); }
        ~Active() { counter.fetch_sub(1); }
    } active(sequenceActive_);
    // Reset so the first numbered wait caption reads No.1.
    sequenceNumber_ = 0;
    // This step answers nothing, so a failed registration does not stop the sequence; only a
    // missing scanner does.
    RunRegistrationAdjustment();
    if (context_.scanner == nullptr) {
        return;
    }
    CScannerCorvid& scanner = *context_.scanner;

    ++sequenceNumber_;
    // The caption is the step number, a blank line and the translated text, e.g. "No.1" then the
    // light adjustment message.
    CWaitDialog dokotai(QString("No.%1\n\n").arg(sequenceNumber_) +
                            UiText::Tr("Wait!\nA minute to complete for Light Adjustment."),
                        false, this);
    const int result = dokotai.Run([&scanner] {
        scanner.DokotaiAdjustment();
        return 0;
    });
    // A failed light adjustment ends the sequence before the wait for the scanner, without a
    // refresh.
    if (result != 0) {
        return;
    }
    // The flash write leaves the scanner in its boot program; it comes back reset.
    CWaitDeviceArrival arrival(scanner, context_.arrivals, Translatable("Wait!\nA little more."),
                               this);
    // The arrival result is not checked; the sequence goes on whether or not the scanner came
    // back.
    arrival.Run();
    // Only the factory level clears the counters, through an adjustment window that does not hold
    // its results.
    if (context_.userLevel == UserLevel::Factory) {
        CAdjustmentLogic::Flags flags;
        flags.clearCounters = true;
        RunAdjustment(flags, {}, false);
    }
    Refresh();
    // Only the service level is told the sequence completed.
    if (context_.userLevel == UserLevel::Service) {
        UiMessages::Show(this, UiText::Tr("Completed"));
    }
}

void CCorvidToolDlg::OnDeviceChange(int eventType) {
    const auto delay = CMainWindowLogic::DeviceChangeDelay(eventType);
    // A zero delay means the event is ignored: the window stays enabled and no pause starts.
    if (delay.count() == 0) {
        return;
    }
    // Nothing may talk to the scanner while the system settles; disabling the window instead
    // of sleeping keeps it painting. Controls hidden for the level stay disabled.
    setEnabled(false);
    // Restarting the running timer extends the pause; EndDeviceChangePause enables the window
    // again.
    deviceChangePause_.start(static_cast<int>(delay.count()));
}

void CCorvidToolDlg::PollDeviceChanges() {
    QWidget* modal = QApplication::activeModalWidget();
    // While another modal window is up the arrivals are not taken, so they stay in the source for
    // it.
    if (context_.arrivals == nullptr || (modal != nullptr && modal != this)) {
        return;
    }
    for (const std::string& name : context_.arrivals->TakeArrivals()) {
        // Several counting names in one poll each restart the pause; only the last start decides
        // when it ends.
        if (CMainWindowLogic::CountsAsDeviceChange(name)) {
            OnDeviceChange(CMainWindowLogic::kDeviceNodesChanged);
        }
    }
}

void CCorvidToolDlg::EndDeviceChangePause() {
    // Stopping matters only when this is called directly; from the timeout the single-shot timer
    // has already stopped.
    deviceChangePause_.stop();
    // The reconnect comes before the window is enabled, so no control can reach the scanner in
    // between.
    CMainWindowLogic::Reconnect(*context_.scanner);
    setEnabled(true);
    Refresh();
}

void CCorvidToolDlg::CloseWindow() {
    // Only this path stores the scan settings; a plain reject leaves them as they were.
    context_.scanner->StoreScanSettings(*context_.profile);
    accept();
}

void CCorvidToolDlg::StartSensorMonitor() {
    const auto problem = CMainWindowLogic::PrepareSensorMonitor(
        *context_.scanner,
        [this](const std::string& section, const std::string& key, int fallback) {
            return context_.ReadIni(section, key, fallback);
        });
    // A problem is shown as an error and the monitor does not open.
    if (problem) {
        UiMessages::ShowError(this, QString::fromStdString(*problem));
        return;
    }
    Open<CDunlinsDlg>(true);
}
