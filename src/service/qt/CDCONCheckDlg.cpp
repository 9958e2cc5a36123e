/*
 * Builds the "Dcon Check" window and drives it from a 100 ms timer. Each tick reads the status
 * word once, sets the four pictures from its bits, and notices when a preview this window started
 * has finished. When that happens it restores the controls, shows any preview error and re-enables
 * Start as far as the logic allows. An LED button's checked state always mirrors what the logic's
 * toggle answers. While a preview runs, the LED buttons and Close are disabled and reject is
 * ignored. The destructor stops the timer before closing the logic, so no tick reaches a closed
 * logic.
 */
#include "service/qt/CDCONCheckDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/qt/CSensorInputPicture.h"
#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "commands/SensorState.h"

namespace {

// Index order matches leds_ and the captions "&R", "&G", "&B". LedButton finds a colour's button
// by searching this table.
constexpr std::array<CLED::Colour, 3> kLedColours = {CLED::Colour::Red, CLED::Colour::Green,
                                                     CLED::Colour::Blue};

}  // namespace

CDCONCheckDlg::CDCONCheckDlg(const CToolContext& context, QWidget* parent)
    : QDialog(parent), logic_(*context.scanner) {
    setWindowTitle("Dcon Check");
    auto* layout = new QVBoxLayout(this);

    // The three keys side by side, the registration sensor below the third.
    auto* inputs = new QGridLayout;
    using Input = CSensorInputPicture::Input;
    const std::array<Input, 4> kinds = {Input::StopKey, Input::StartKey, Input::PowerKey,
                                        Input::RegistrationSensor};
    // pictures_[i] gets kinds[i], so the Picture enum values (StopKey = 0 … RegistrationSensor =
    // 3) index the matching picture only while both lists keep the same order.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        pictures_[i] = new CSensorInputPicture(kinds[i], this);
    }
    inputs->addWidget(pictures_[StopKey], 0, 0);
    inputs->addWidget(pictures_[StartKey], 0, 1);
    inputs->addWidget(pictures_[PowerKey], 0, 2);
    inputs->addWidget(pictures_[RegistrationSensor], 1, 2);
    // The empty fourth column takes the spare width, keeping the pictures packed on the left.
    inputs->setColumnStretch(3, 1);
    layout->addLayout(inputs);

    auto* ledRow = new QHBoxLayout;
    ledRow->addWidget(new QLabel("LED :", this));
    const char* ledTexts[] = {"&R", "&G", "&B"};
    for (std::size_t i = 0; i < leds_.size(); ++i) {
        leds_[i] = new QPushButton(ledTexts[i], this);
        leds_[i]->setCheckable(true);
        leds_[i]->setAutoDefault(false);
        const CLED::Colour colour = kLedColours[i];
        // Each button captures its own colour by value; the click's checked argument is ignored.
        connect(leds_[i], &QPushButton::clicked, this, [this, colour] { ToggleLed(colour); });
        ledRow->addWidget(leds_[i]);
    }
    ledRow->addStretch();
    layout->addLayout(ledRow);

    auto* motor = new QGroupBox("&Motor", this);
    auto* motorRow = new QHBoxLayout(motor);
    resolutions_ = new QComboBox(motor);
    for (const auto& resolution : CDconCheckLogic::kResolutions) {
        resolutions_->addItem(resolution.name);
    }
    // The first entries are selected; StartPreview still clamps an empty list's -1 to 0.
    resolutions_->setCurrentIndex(0);
    colours_ = new QComboBox(motor);
    for (const auto& mode : CDconCheckLogic::kColourModes) {
        colours_->addItem(UiText::Tr(mode.name));
    }
    colours_->setCurrentIndex(0);
    start_ = new QPushButton("&Start", motor);
    start_->setAutoDefault(false);
    motorRow->addWidget(resolutions_);
    motorRow->addWidget(colours_);
    motorRow->addWidget(start_);
    layout->addWidget(motor);

    auto* bottom = new QHBoxLayout;
    progress_ = new QLabel("Scanning the preview...", this);
    progress_->setVisible(false);
    close_ = new QPushButton("&Close", this);
    close_->setAutoDefault(false);
    bottom->addWidget(progress_);
    bottom->addStretch();
    bottom->addWidget(close_);
    layout->addLayout(bottom);

    connect(start_, &QPushButton::clicked, this, &CDCONCheckDlg::StartPreview);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    connect(&timer_, &QTimer::timeout, this, &CDCONCheckDlg::Tick);
    timer_.start(100);
    // One tick runs at once so the pictures are right before the first timeout.
    Tick();
}

CDCONCheckDlg::~CDCONCheckDlg() {
    // Stopping first means no tick can query the logic after Close.
    timer_.stop();
    logic_.Close();
}

QPushButton* CDCONCheckDlg::LedButton(CLED::Colour colour) const {
    for (std::size_t i = 0; i < kLedColours.size(); ++i) {
        if (kLedColours[i] == colour) {
            return leds_[i];
        }
    }
    // A colour missing from the table gives nullptr; ToggleLed dereferences the result, and its
    // only callers pass table colours.
    return nullptr;
}

void CDCONCheckDlg::Tick() {
    const std::uint32_t status = logic_.Status();
    pictures_[StopKey]->SetOn(SensorState::IsSet(status, SensorState::kStopKey));
    pictures_[StartKey]->SetOn(SensorState::IsSet(status, SensorState::kStartKey));
    pictures_[PowerKey]->SetOn(SensorState::IsSet(status, SensorState::kPowerKey));
    pictures_[RegistrationSensor]->SetOn(
        SensorState::IsSet(status, SensorState::kRegistrationSensor));

    // previewShown_ is true only for a preview started here. ShowPreviewRunning(false) clears it,
    // so this cleanup and the error box happen once per preview.
    if (previewShown_ && !logic_.PreviewRunning()) {
        ShowPreviewRunning(false);
        if (const auto error = logic_.TakePreviewError()) {
            UiMessages::ShowError(this, QString::fromStdString(*error));
        }
        // Start comes back only if the logic still offers a preview.
        start_->setEnabled(logic_.PreviewAvailable());
    }
}

void CDCONCheckDlg::ToggleLed(CLED::Colour colour) {
    QPushButton* button = LedButton(colour);
    // The button's state is overwritten with the logic's answer, undoing Qt's own toggle on click
    // whenever the two differ.
    button->setChecked(logic_.ToggleLed(colour));
}

void CDCONCheckDlg::StartPreview() {
    if (!logic_.PreviewAvailable()) {
        return;
    }
    start_->setEnabled(false);
    // An empty combo box reports -1, which becomes 0 here before the cast to an unsigned index.
    const int resolution = std::max(resolutions_->currentIndex(), 0);
    const int colour = std::max(colours_->currentIndex(), 0);
    // The scan takes seconds; the window keeps painting and the pictures keep moving.
    if (!logic_.StartPreview(static_cast<std::size_t>(resolution),
                             static_cast<std::size_t>(colour))) {
        // When the start fails, the running state is never shown. Start is re-enabled only if
        // previews remain available.
        start_->setEnabled(logic_.PreviewAvailable());
        return;
    }
    ShowPreviewRunning(true);
}

void CDCONCheckDlg::ShowPreviewRunning(bool running) {
    previewShown_ = running;
    progress_->setVisible(running);
    for (QPushButton* led : leds_) {
        led->setEnabled(!running);
    }
    close_->setEnabled(!running);
}

void CDCONCheckDlg::reject() {
    if (logic_.PreviewRunning()) {
        // Escape and the title-bar close are ignored while the preview runs; Close is already
        // disabled then.
        return;
    }
    QDialog::reject();
}
