/*
 * Builds the sensor monitor window and connects its controls to a CDunlinsMonitor that does the
 * scanner work. The constructor lays out the graph, the statistics labels, the switches and lists,
 * the action buttons and the gain, offset and LED scroll bars. It then opens the monitor and sets
 * the lists from the monitor's selection without firing their change handlers. Rebind points every
 * bar at a field of the monitor's values, so it runs again after each action that reloads those
 * values. Checking Monitor starts the worker and a timer whose ticks show ready strips;
 * unchecking, closing or destroying the window stops both.
 */
#include "service/qt/CDunlinsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "base/qt/UiWindowFilling.h"
#include "platform/UserTempFolder.h"
#include "service/CDunlinsStripFile.h"
#include "service/qt/CDrawGraph.h"
#include "service/qt/CGainOffsetScarollBar.h"
#include "service/qt/CGraphViewEasy.h"
#include "service/qt/CLEDScrollBar.h"
#include "service/qt/CScrollText.h"

namespace {

// The graph's picture of a long strip: every pixel column shows the highest and the lowest
// value of its columns in turn, so a single dead or hot column still shows.
constexpr CSumBuf::ShrinkMode kShrink = CSumBuf::ShrinkMode::kAlternateMaxMin;

// Unlike the dump chooser, this one uses Qt's own dialog and keeps the overwrite question; a
// cancel or an empty selection returns an empty string, which SaveToFile reads as a cancel.
QString ChooseTextFile(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {UiText::Tr("Text file (.txt)") + " (*.txt)", UiText::Tr("All files (*.*)") + " (*)"});
    dialog.setDefaultSuffix("txt");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

// A row of a bar group: its label, the bar, the number beside it.
void AddBarRow(QGridLayout* grid, int row, int column, const char* label, QScrollBar* bar,
               QWidget* parent) {
    // The label, the bar and the number take three neighbouring columns, so a group's second side
    // starts three columns further on (side * 3 in MakeGainOffsetGroup).
    bar->setMinimumWidth(150);
    grid->addWidget(new QLabel(label, parent), row, column);
    grid->addWidget(bar, row, column + 1);
    grid->addWidget(new CScrollText(bar, parent), row, column + 2);
}

}  // namespace

CDunlinsDlg::CDunlinsDlg(const CToolContext& context, QWidget* parent)
    : QDialog(parent),
      monitor_(
          std::make_unique<CDunlinsMonitor>(*context.scanner, context.profile, UserTempFolder())),
      chooseFile_(ChooseTextFile) {
    setWindowTitle("HXD118Tool");

    graph_ = new CDrawGraph(this);
    graph_->setMinimumSize(640, 220);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    frontText_ = new QLabel(this);
    backText_ = new QLabel(this);
    for (QLabel* text : {frontText_, backText_}) {
        text->setFont(fixed);
        text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The width fits the longest statistics line in the fixed font plus 12 pixels for the
        // sunken frame; the height fits three lines plus 8.
        text->setMinimumWidth(
            QFontMetrics(fixed).horizontalAdvance("R : Max = 4095, Min = 4095, Avg = 4095") + 12);
        text->setMinimumHeight(QFontMetrics(fixed).lineSpacing() * 3 + 8);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Read from the top: the graph with its statistics and the monitor's switches, the
    // buttons, the gain and offset bars, the LED bars, then the buttons that close.
    auto* side = new QVBoxLayout;
    side->addWidget(frontText_);
    side->addWidget(backText_);
    side->addLayout(MakeSwitches());
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(graph_, 1);
    top->addLayout(side);

    auto* leds = new QHBoxLayout;
    leds->addWidget(MakeLedGroup("LED", false));
    leds->addWidget(MakeLedGroup("Opposite LED", true));

    auto* closing = new QHBoxLayout;
    closing->addStretch();
    // OK and Close both accept; done() unchecks Monitor first, so either button ends the
    // monitoring.
    closing->addWidget(AddButton("OK", &QDialog::accept));
    closing->addWidget(AddButton("&Close", &QDialog::accept));

    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(MakeButtons());
    main->addWidget(MakeGainOffsetGroup());
    main->addLayout(leds);
    main->addLayout(closing);

    UiText::TranslateWindow(this);

    // Opening: the lists show what the scan settings (or the sensor-monitor level) ask for.
    const bool sensorMonitorLevel = context.userLevel == UserLevel::SensorMonitor;
    // The returned selection holds the resolution and samples per pixel that the lists start with.
    const CDunlinsMonitor::Selection selection = monitor_->Open(sensorMonitorLevel);
    graph_->SetFullScale(kFullScale);
    graph_->SetGridDivisions(kGridDivisions);
    // A double-click opens the enlarged view, which follows the strips live.
    CGraphViewEasy::OpenOnDoubleClick(*graph_);
    {
        // The blockers stop the starting selection from reaching RequestResolution and
        // RequestSamplesPerPixel, because that selection already comes from the monitor.
        const QSignalBlocker blockResolution(resolutionList_);
        const QSignalBlocker blockColour(colourList_);
        resolutionList_->setCurrentIndex(resolutionList_->findData(selection.resolution));
        // Three samples per pixel selects Color at index 0; any other count shows Gray at index 1.
        colourList_->setCurrentIndex(selection.samplesPerPixel == 3 ? 0 : 1);
    }
    // Strips are always read in line order, where the dark read is not offered.
    blackBox_->setEnabled(false);
    // Binding after Open points every bar at the values as opened.
    Rebind();

    connect(&timer_, &QTimer::timeout, this, &CDunlinsDlg::Tick);
    UiKeyboard::FollowLayout(this);

    if (sensorMonitorLevel) {
        // At this level the LED values are fetched at once, and the bars are rebound only when the
        // fetch succeeds.
        if (monitor_->GetLed()) {
            Rebind();
        }
        // Monitoring starts once the window is up, as a posted message would start it; the
        // window is filled when the first strip is shown.
        UiWindowFilling::SetFilling(this, true);
        // The queued call runs after the constructor returns, and checking the box fires toggled
        // into SetMonitoring, the same path as a click.
        QMetaObject::invokeMethod(
            this, [this] { monitorBox_->setChecked(true); }, Qt::QueuedConnection);
    }
}

CDunlinsDlg::~CDunlinsDlg() {
    // The timer stops before the monitor, so no Tick asks a stopping monitor for a strip.
    timer_.stop();
    monitor_->Stop();
}

QWidget* CDunlinsDlg::MakeGainOffsetGroup() {
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    // Indexed as [side][register][0 gain, 1 offset].
    static constexpr const char* kLabels[2][3][2] = {
        {{"Gain(FrontP1) :", "Offset(FrontP1) :"},
         {"Gain(FrontP2) :", "Offset(FrontP2) :"},
         {"Gain(FrontP3) :", "Offset(FrontP3) :"}},
        {{"Gain(BackP1) :", "Offset(BackP1) :"},
         {"Gain(BackP2) :", "Offset(BackP2) :"},
         {"Gain(BackP3) :", "Offset(BackP3) :"}},
    };
    for (int side = 0; side < 2; ++side) {
        for (int reg = 0; reg < 3; ++reg) {
            auto* gain = new CGainOffsetScarollBar(group);
            auto* offset = new CGainOffsetScarollBar(group);
            // Stored at side * 3 + reg, the index that GainBar, OffsetBar and Rebind use; for
            // example, back P2 is 1 * 3 + 1 = 4.
            gainBars_[side * 3 + reg] = gain;
            offsetBars_[side * 3 + reg] = offset;
            // Each register takes two rows (gain, then offset), so P1..P3 fill rows 0..5; the back
            // side starts at column 3.
            AddBarRow(grid, reg * 2, side * 3, kLabels[side][reg][0], gain, group);
            AddBarRow(grid, reg * 2 + 1, side * 3, kLabels[side][reg][1], offset, group);
            for (CGainOffsetScarollBar* bar : {gain, offset}) {
                // A bar change only tells the monitor that the values changed; nothing is sent
                // from here.
                bar->SetChanged([this] { monitor_->ValuesChanged(); });
            }
        }
    }
    // The bars take the room, so each number stays beside its bar.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    return group;
}

QWidget* CDunlinsDlg::MakeLedGroup(const char* title, bool opposite) {
    auto* group = new QGroupBox(title, this);
    auto* grid = new QGridLayout(group);
    static constexpr const char* kLabels[2][3] = {
        {"Red(Front) :", "Green(Front) :", "Blue(Front) :"},
        {"Red(Back) :", "Green(Back) :", "Blue(Back) :"},
    };
    for (int side = 0; side < 2; ++side) {
        for (int colour = 0; colour < 3; ++colour) {
            auto* bar = new CLEDScrollBar(group);
            // The opposite group adds 6; for example, opposite back blue is 6 + 1 * 3 + 2 = 11,
            // the last of the twelve bars.
            ledBars_[(opposite ? 6 : 0) + side * 3 + colour] = bar;
            // Rows 0..2 hold the front colours and rows 3..5 the back colours.
            AddBarRow(grid, side * 3 + colour, 0, kLabels[side][colour], bar, group);
            bar->SetChanged([this] { monitor_->ValuesChanged(); });
        }
    }
    grid->setColumnStretch(1, 1);
    return group;
}

template <typename Action>
QPushButton* CDunlinsDlg::AddButton(const char* text, Action action) {
    auto* button = new QPushButton(text, this);
    // No button becomes default on focus, so Enter never triggers an action such as Paper Out.
    button->setAutoDefault(false);
    // Action may be a member function or a lambda; with this as the context object, the connection
    // ends with the dialog.
    connect(button, &QPushButton::clicked, this, action);
    return button;
}

QLayout* CDunlinsDlg::MakeSwitches() {
    auto* grid = new QGridLayout;
    monitorBox_ = new QCheckBox("&Monitor", this);
    shadingBox_ = new QCheckBox("With Shading", this);
    blackBox_ = new QCheckBox("&Black", this);
    grid->addWidget(monitorBox_, 0, 0, 1, 2);
    grid->addWidget(shadingBox_, 1, 0, 1, 2);
    grid->addWidget(blackBox_, 2, 0, 1, 2);
    // Monitor reacts to toggled, so checking it from code (the queued start, done) also starts or
    // stops monitoring; Shading reacts to clicked, which carries user clicks only.
    connect(monitorBox_, &QCheckBox::toggled, this, &CDunlinsDlg::SetMonitoring);
    connect(shadingBox_, &QCheckBox::clicked, this, &CDunlinsDlg::ShadingClicked);
    connect(blackBox_, &QCheckBox::toggled, this, [this](bool on) { monitor_->RequestDark(on); });

    resolutionList_ = new QComboBox(this);
    for (int dpi : CDunlinsMonitor::kResolutions) {
        resolutionList_->addItem(QString::number(dpi), dpi);
    }
    colourList_ = new QComboBox(this);
    // The item data is the samples per pixel sent to the monitor: 3 for Color, 1 for Gray.
    colourList_->addItem(UiText::Tr("Color"), 3);
    colourList_->addItem(UiText::Tr("Gray"), 1);
    grid->addWidget(new QLabel("Resolution", this), 3, 0);
    grid->addWidget(resolutionList_, 3, 1);
    grid->addWidget(new QLabel("Color", this), 4, 0);
    grid->addWidget(colourList_, 4, 1);
    connect(resolutionList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 (no current item) is ignored.
        if (index >= 0) monitor_->RequestResolution(resolutionList_->itemData(index).toInt());
    });
    connect(colourList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) monitor_->RequestSamplesPerPixel(colourList_->itemData(index).toInt());
    });
    return grid;
}

QLayout* CDunlinsDlg::MakeButtons() {
    auto* grid = new QGridLayout;
    QPushButton* buttons[] = {
        AddButton("&Feed", [this] { monitor_->Feed(); }),
        AddButton("Paper &Out", [this] { monitor_->PaperOut(); }),
        AddButton("Se&t LED", [this] { monitor_->SetLed(); }),
        AddButton("&Get LED",
                  [this] {
                      // The bars are rebound only when the fetch succeeds.
                      if (monitor_->GetLed()) Rebind();
                  }),
        AddButton("Get LED &Quality", [] {}),
        AddButton("Sa&veLED", &CDunlinsDlg::SaveLed),
        AddButton("Read LE&D", &CDunlinsDlg::ReadLed),
        AddButton("Light Adjust", &CDunlinsDlg::LightAdjust),
        AddButton("&Save To Flash", &CDunlinsDlg::SaveToFlash),
        AddButton("Save To Fi&le...", &CDunlinsDlg::SaveToFile),
    };
    // Index 4 is Get LED Quality, whose action is empty; the button stays disabled.
    buttons[4]->setEnabled(false);
    // Ten buttons at five per row fill two rows; button i goes to row i / 5, column i % 5, so
    // Light Adjust (7) sits at row 1, column 2.
    constexpr int kPerRow = 5;
    for (int i = 0; i < static_cast<int>(std::size(buttons)); ++i) {
        grid->addWidget(buttons[i], i / kPerRow, i % kPerRow);
    }
    return grid;
}

void CDunlinsDlg::Rebind() {
    CDunlinsValues& v = monitor_->Values();
    for (int side = 0; side < 2; ++side) {
        for (int reg = 0; reg < 3; ++reg) {
            // Front P1..P3 are bytes 3..5, back P1..P3 bytes 6..8: what the scanner's
            // adjustment page carries per side.
            const int byte = 3 + side * 3 + reg;
            gainBars_[side * 3 + reg]->Bind(&v.gains[byte]);
            offsetBars_[side * 3 + reg]->Bind(&v.offsets[byte]);
        }
        tagLEDSET& set = v.leds[side];
        // The first three fields feed the LED group and the last three feed the Opposite LED
        // group, matching the +6 index of MakeLedGroup.
        std::uint16_t* fields[6] = {&set.Red,         &set.Green,         &set.Blue,
                                    &set.OppositeRed, &set.OppositeGreen, &set.OppositeBlue};
        for (int colour = 0; colour < 3; ++colour) {
            // For example, back green binds ledBars_[4] to leds[1].Green and ledBars_[10] to
            // leds[1].OppositeGreen.
            ledBars_[side * 3 + colour]->Bind(fields[colour]);
            ledBars_[6 + side * 3 + colour]->Bind(fields[3 + colour]);
        }
    }
}

void CDunlinsDlg::SetMonitoring(bool on) {
    if (!on) {
        // Switching off also clears the filling state, which stays set when no strip has arrived
        // since the start.
        UiWindowFilling::SetFilling(this, false);
        timer_.stop();
        monitor_->Stop();
        return;
    }
    // When the start fails, the box is unchecked with its signals blocked, so SetMonitoring is not
    // re-entered and no timer starts.
    if (!monitor_->Start()) {
        UiWindowFilling::SetFilling(this, false);
        const QSignalBlocker block(monitorBox_);
        monitorBox_->setChecked(false);
        return;
    }
    timer_.start(kTimerInterval);
}

void CDunlinsDlg::Tick() {
    CDunlinsMonitor::Strip strip;
    // Filling is cleared only after a strip is taken, so the window stays marked as filling until
    // the first strip is shown.
    if (monitor_->TakeStrip(strip)) {
        Show(strip);
        UiWindowFilling::SetFilling(this, false);
    }
}

void CDunlinsDlg::Show(const CDunlinsMonitor::Strip& strip) {
    const CDunlinsStripView view = monitor_->ViewOf(strip);
    // A failed read leaves the graph and the texts as they were.
    if (view.series.empty()) {
        return;
    }
    // One series is drawn as a single curve; otherwise the first three are drawn together as three
    // curves.
    if (view.series.size() == 1) {
        graph_->Plot(view.series[0], kShrink);
    } else {
        graph_->PlotThree(view.series[0], view.series[1], view.series[2], kShrink);
    }
    frontText_->setText(QString::fromStdString(view.frontText));
    backText_->setText(QString::fromStdString(view.backText));
    // Counts only strips that were drawn; failed reads returned earlier.
    ++stripsShown_;
}

void CDunlinsDlg::ShadingClicked(bool on) {
    // When the monitor refuses shading, a message is shown and the box is unchecked without firing
    // again; the lists then follow ShadingOn rather than the click.
    if (!monitor_->SetShading(on)) {
        UiMessages::Show(this, UiText::Tr("No Shading Data."), " QMTool.exe");
        const QSignalBlocker block(shadingBox_);
        shadingBox_->setChecked(false);
    }
    // The coefficients belong to one format.
    resolutionList_->setEnabled(!monitor_->ShadingOn());
    colourList_->setEnabled(!monitor_->ShadingOn());
}

void CDunlinsDlg::SaveToFlash() {
    if (const auto error = monitor_->SaveToFlash()) {
        UiMessages::ShowError(this, QString::fromStdString(*error));
    }
}

void CDunlinsDlg::SaveToFile() {
    // When no strip is read for the file, the save ends before any dialog is shown.
    const std::optional<CDunlinsMonitor::Strip> strip = monitor_->ReadStripForFile();
    if (!strip) {
        return;
    }
    const QString path = chooseFile_(this);
    if (path.isEmpty()) {
        return;
    }
    // Writes the strip's raw buffer; an error text is shown, and success is silent.
    if (const auto error = CDunlinsStripFile::Write(path.toStdString(), strip->buffer)) {
        UiMessages::ShowError(this, QString::fromStdString(*error));
    }
}

void CDunlinsDlg::SaveLed() {
    if (const auto error = monitor_->SaveLedFile()) {
        UiMessages::ShowError(this, QString::fromStdString(*error));
    }
}

void CDunlinsDlg::ReadLed() {
    // The bars are rebound only when reading the file succeeds.
    if (monitor_->ReadLedFile()) {
        Rebind();
    }
}

void CDunlinsDlg::LightAdjust() {
    // The wait cursor covers only the adjustment itself; the bars are rebound whether or not a
    // strip came back, and a returned strip is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<CDunlinsMonitor::Strip> strip = monitor_->LightAdjust();
    QApplication::restoreOverrideCursor();
    Rebind();
    if (strip) {
        Show(*strip);
    }
}

void CDunlinsDlg::done(int result) {
    // Closing ends the monitoring before the window goes.
    monitorBox_->setChecked(false);
    // Unchecking above has already run SetMonitoring(false), so the timer and the worker are
    // stopped before QDialog closes the window.
    QDialog::done(result);
}
