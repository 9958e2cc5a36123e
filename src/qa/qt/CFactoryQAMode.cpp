/*
 * Hosts the factory mode dialog, driven by CFactoryQAModeLogic: a column of numbered step buttons
 * with red check lamps, key and sensor pictures, a serial number field, and repair and application
 * buttons. The constructor wires the logic's Ui callbacks back into this window. Through them the
 * logic runs waits through the host's runWait, shows messages, asks for Refresh after changes and
 * posts sensor states as queued ShowState calls. Button handlers call the logic through Guarded,
 * which turns a CCmdError into an error box and then refreshes the title, serial text and lamps.
 * Shipment setup and Close end the dialog with the code the logic returns, and the destructor
 * shuts the logic down first.
 */
#include "qa/qt/CFactoryQAMode.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "device/CCmdError.h"
#include "qa/qt/CSensorCheckMark.h"

namespace {

const QColor kLampRed(0xE0, 0x10, 0x10);

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Executables only, or every file; the operator's choice is started as it is named.
std::optional<QString> ChooseWithFileDialog(QWidget* parent) {
    QFileDialog dialog(parent, UiText::Tr("Please select the application to start"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Both filters match every name with (*); what separates them is the QDir::Executable flag,
    // which is swapped when the operator picks the other filter.
    const QString programs = UiText::Tr("Programs") + " (*)";
    const QString all = UiText::Tr("All Files") + " (*)";
    dialog.setNameFilters({programs, all});
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    // Choosing "All Files" drops QDir::Executable and choosing "Programs" puts it back, so the
    // listing follows the chosen filter.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, all](const QString& f) {
            dialog.setFilter(f == all ? QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot
                                      : QDir::AllDirs | QDir::Files | QDir::Executable |
                                            QDir::NoDotAndDotDot);
        });
    // A cancel, or an accept with no selection, yields nullopt; otherwise the result is the first
    // selected file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

}  // namespace

CFactoryQAMode::CFactoryQAMode(CFactoryQAModeLogic::Environment environment, Hosts hosts,
                               QWidget* parent)
    : QDialog(parent), hosts_(std::move(hosts)) {
    setWindowTitle("Factory Mode");

    CFactoryQAModeLogic::Ui ui;
    // Without a host runWait, the procedure runs right here on the caller's stack and its return
    // value is passed straight back.
    ui.runWait = [this](const std::string& text, bool blinking, std::function<int()> procedure) {
        if (!hosts_.runWait) {
            return procedure();
        }
        return hosts_.runWait(Text(text), blinking, std::move(procedure), this);
    };
    ui.message = [this](const std::string& text, const std::string& caption) {
        // The analog check's failures come without an owner, as the check is the wait
        // window's; every other message belongs to this window.
        const bool analog = caption == TranslateText(CFactoryAnalogCheck::kErrorCaption);
        UiMessages::Show(analog ? nullptr : this, Text(text), Text(caption));
    };
    ui.error = [this](const std::string& text) { UiMessages::ShowError(this, Text(text)); };
    ui.changed = [this] { Refresh(); };
    // Returns whether the call could be queued; ShowState then runs later on this window's thread,
    // with the state captured by value.
    ui.postState = [this](std::uint32_t state) {
        return QMetaObject::invokeMethod(
            this, [this, state] { ShowState(state); }, Qt::QueuedConnection);
    };
    logic_ = std::make_unique<CFactoryQAModeLogic>(std::move(environment), std::move(ui));

    auto* layout = new QVBoxLayout(this);
    title_ = new QLineEdit(this);
    title_->setReadOnly(true);
    title_->setAlignment(Qt::AlignCenter);
    title_->setMinimumWidth(420);
    layout->addWidget(title_);

    // One grid, so that Tab follows the rows as they read: the steps with their lamps at
    // the left, the key pictures and the two other buttons at the right.
    auto* steps = new QGridLayout;
    layout->addLayout(steps);
    // Column 0 takes the spare width, column 1 holds the lamps, column 2 is a gap of at least 16
    // pixels, and column 3 holds the pictures and the side buttons.
    steps->setColumnStretch(0, 1);
    steps->setColumnMinimumWidth(2, 16);
    // Each lamp is stored in lamps_ under its step's index; Refresh reads lamps_ for every index
    // below kStepCount, so each of those steps needs its lamp made here.
    const auto lamp = [this](CFactoryQAModeLogic::Step step) {
        lamps_[step] = new CSensorCheckMark(kLampRed, this);
        // A hidden lamp keeps its place: were the column to open when the first lamp shows,
        // every button would narrow and move, and an operator's rhythm of clicks would land
        // on the wrong step.
        QSizePolicy keepPlace = lamps_[step]->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        lamps_[step]->setSizePolicy(keepPlace);
        lamps_[step]->hide();
        return lamps_[step];
    };
    const CSensorInputPicture::Input inputs[] = {
        CSensorInputPicture::Input::StopKey, CSensorInputPicture::Input::StartKey,
        CSensorInputPicture::Input::PowerKey, CSensorInputPicture::Input::RegistrationSensor};
    // pictures_ is indexed by the Input value, and ShowState walks it in index order against its
    // bit table.
    for (const CSensorInputPicture::Input input : inputs) {
        pictures_[static_cast<int>(input)] = new CSensorInputPicture(input, this);
    }

    int row = 0;
    steps->addWidget(AddButton(Button::SensorCheck, "&1. Sensor check"), row, 0);
    steps->addWidget(lamp(CFactoryQAModeLogic::kSensorCheck), row, 1);
    steps->addWidget(Picture(CSensorInputPicture::Input::StopKey), row++, 3);

    auto* serialRow = new QHBoxLayout;
    serialRow->addWidget(AddButton(Button::FocusSerial, "&2."));
    serial_ = new QLineEdit(this);
    serialRow->addWidget(serial_, 1);
    serialRow->addWidget(AddButton(Button::SetSerial, "&Set."));
    // prefix_ and remainder_ stay hidden; they only hold the logic's prefix and remainder texts,
    // which are set after Open.
    prefix_ = new QLineEdit(this);
    remainder_ = new QLineEdit(this);
    prefix_->hide();
    remainder_->hide();
    steps->addLayout(serialRow, row, 0);
    steps->addWidget(lamp(CFactoryQAModeLogic::kSerialNumber), row, 1);
    steps->addWidget(Picture(CSensorInputPicture::Input::StartKey), row++, 3);

    auto* arrow = new QLabel(QString("Serial number ") + QChar(0x2191), this);
    steps->addWidget(arrow, row, 0);
    auto* power = new QHBoxLayout;
    power->addWidget(Picture(CSensorInputPicture::Input::PowerKey));
    power->addWidget(Picture(CSensorInputPicture::Input::RegistrationSensor));
    steps->addLayout(power, row++, 3);

    const std::pair<Button, const char*> numbered[] = {
        {Button::Registration, "&3. Registration adjustment"},
        {Button::AnalogCheck, "&4. Analog check"},
        {Button::Measurement, "&5. Automatic measurement"},
        {Button::Shipment, "&6. Shipment setup"},
    };
    // The four numbered steps take consecutive Step values starting at kRegistration, in the order
    // of this table, so the table's order must match the logic's step order.
    int step = CFactoryQAModeLogic::kRegistration;
    for (const auto& [button, caption] : numbered) {
        steps->addWidget(AddButton(button, caption), row, 0);
        steps->addWidget(lamp(CFactoryQAModeLogic::Step(step++)), row++, 1);
    }
    // row - 1 puts Repair beside the last numbered step, shipment setup.
    steps->addWidget(AddButton(Button::Repair, "&Repair..."), row - 1, 3);
    steps->addWidget(AddButton(Button::Close, "&7. Close"), row, 0);
    steps->addWidget(AddButton(Button::SelectApp, "Select a&pp"), row++, 3);

    connect(ButtonFor(Button::SensorCheck), &QPushButton::clicked, this,
            &CFactoryQAMode::RunSensorCheck);
    connect(ButtonFor(Button::FocusSerial), &QPushButton::clicked, this,
            &CFactoryQAMode::FocusSerialNumber);
    connect(ButtonFor(Button::SetSerial), &QPushButton::clicked, this,
            &CFactoryQAMode::RunSerialNumberStep);
    // Return in the serial field runs the full serial number procedure, while "Set." runs only
    // SerialNumberStep.
    connect(serial_, &QLineEdit::returnPressed, this, &CFactoryQAMode::RunSerialNumberProcedure);
    connect(ButtonFor(Button::Registration), &QPushButton::clicked, this,
            &CFactoryQAMode::RunRegistration);
    connect(ButtonFor(Button::AnalogCheck), &QPushButton::clicked, this,
            &CFactoryQAMode::RunAnalogCheck);
    connect(ButtonFor(Button::Measurement), &QPushButton::clicked, this,
            &CFactoryQAMode::RunMeasurement);
    connect(ButtonFor(Button::Shipment), &QPushButton::clicked, this,
            &CFactoryQAMode::RunShipmentSetup);
    connect(ButtonFor(Button::Close), &QPushButton::clicked, this, &CFactoryQAMode::RunClose);
    connect(ButtonFor(Button::Repair), &QPushButton::clicked, this, &CFactoryQAMode::RunRepair);
    connect(ButtonFor(Button::SelectApp), &QPushButton::clicked, this,
            &CFactoryQAMode::SelectApplication);

    UiText::TranslateWindow(this);
    // Open comes after the widgets exist, because its callbacks may already call Refresh or post
    // states that touch them.
    logic_->Open();
    prefix_->setText(Text(logic_->Prefix()));
    remainder_->setText(Text(logic_->Remainder()));
    Refresh();
    UiKeyboard::FollowLayout(this);
}

CFactoryQAMode::~CFactoryQAMode() {
    // The key monitor posts to this window: it ends before the window does.
    logic_->Shut();
}

QPushButton* CFactoryQAMode::AddButton(Button button, const char* caption) {
    auto* push = new QPushButton(caption, this);
    // Enter belongs to the serial number field; no button takes it as the default.
    push->setAutoDefault(false);
    push->setDefault(false);
    buttons_[static_cast<int>(button)] = push;
    return push;
}

void CFactoryQAMode::Refresh() {
    title_->setText(Text(logic_->Title()));
    // An empty serial field from the logic leaves whatever the operator has typed in place.
    if (!logic_->SerialField().empty()) {
        serial_->setText(Text(logic_->SerialField()));
    }
    for (int step = 0; step < CFactoryQAModeLogic::kStepCount; ++step) {
        lamps_[step]->setVisible(logic_->Lamp(CFactoryQAModeLogic::Step(step)));
    }
}

// Only CCmdError is caught here; other exceptions pass on. Refresh runs after a caught error too,
// so the lamps show the state the step left.
void CFactoryQAMode::Guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const CCmdError& error) {
        UiMessages::ShowError(this, Text(error.Text()));
    }
    Refresh();
}

void CFactoryQAMode::ShowState(std::uint32_t state) {
    // The bits of the sensor state that show the stop, start and power keys and the
    // registration sensor, in the order of the pictures.
    constexpr int kBits[] = {31, 30, 29, 1};
    // Bit 31 drives pictures_[0], down to bit 1 for pictures_[3]; for example, a state of
    // 0x40000000 lights only pictures_[1].
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        pictures_[i]->SetOn((state >> kBits[i]) & 1u);
    }
}

void CFactoryQAMode::RunSensorCheck() {
    // The logic is told first and the window refreshed, so the step's change shows before the
    // host's sensor check runs.
    logic_->SensorCheckStarted();
    Refresh();
    if (hosts_.sensorCheck) {
        hosts_.sensorCheck(this);
    }
}

void CFactoryQAMode::FocusSerialNumber() {
    serial_->setFocus();
}

void CFactoryQAMode::RunSerialNumberStep() {
    Guarded([this] { logic_->SerialNumberStep(serial_->text().toStdString()); });
}

void CFactoryQAMode::RunSerialNumberProcedure() {
    Guarded([this] { logic_->SerialNumberProcedure(serial_->text().toStdString()); });
}

void CFactoryQAMode::RunRegistration() {
    Guarded([this] { logic_->RegistrationStep(); });
}

void CFactoryQAMode::RunAnalogCheck() {
    Guarded([this] { logic_->AnalogCheckStep(); });
}

void CFactoryQAMode::RunMeasurement() {
    // repaint paints at once, so the window is up to date before the measurement step runs.
    repaint();
    Guarded([this] { logic_->MeasurementStep(); });
}

void CFactoryQAMode::RunShipmentSetup() {
    std::optional<int> result;
    // result stays empty when the step throws or the logic returns no code, and only a code closes
    // the dialog.
    Guarded([&] { result = logic_->ShipmentSetupStep(); });
    if (result) {
        // With ending_ set, reject does nothing more, so the close step is not run on top of this
        // ending.
        ending_ = true;
        done(*result);
    }
}

void CFactoryQAMode::RunClose() {
    ending_ = true;
    done(logic_->CloseStep());
}

// Escape and the window's close button go through the close step, so the logic decides the exit
// code; once the dialog is ending, they are ignored.
void CFactoryQAMode::reject() {
    if (!ending_) {
        RunClose();
    }
}

void CFactoryQAMode::RunRepair() {
    if (!hosts_.repair) {
        return;
    }
    // The key monitor waits for the lock while the main window works on the scanner.
    const std::lock_guard lock(logic_->WindowLock());
    hosts_.repair(this);
}

void CFactoryQAMode::SelectApplication() {
    const std::optional<QString> chosen =
        hosts_.chooseApplication ? hosts_.chooseApplication(this) : ChooseWithFileDialog(this);
    // A cancelled choice or an empty name starts nothing.
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    repaint();
    Guarded([&] { logic_->ApplicationChosen(chosen->toStdString()); });
}
