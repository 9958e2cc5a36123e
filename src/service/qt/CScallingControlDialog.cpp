/*
 * Builds the Manual Adjust window: a preview on the left, and on the right the scan settings, the
 * zoom slider, the Regist On value with Set and Reset, and the registration adjustment with its
 * result text. Scans and the adjustment go through RunWork, which uses the wait runner when one is
 * set and otherwise runs the work inline and reports command errors. After either finishes,
 * ShowPreview prefers the adjustment's own picture and falls back to the preview file. The
 * registration controls are disabled when the logic reports no registration value. Closing the
 * window removes the preview.
 */
#include "service/qt/CScallingControlDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "Scanner/CScannerCorvid.h"
#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "device/CCmdError.h"
#include "scan/CMessageString.h"
#include "service/CPreviewZoom.h"
#include "service/qt/CPreviewView.h"
#include "service/qt/CRegistOnSpinBox.h"

CScallingControlDialog::CScallingControlDialog(const CToolContext& context, QWidget* parent)
    : QDialog(parent), logic_(*context.scanner), scanner_(*context.scanner) {
    setWindowTitle("Manual Adjust");
    auto* layout = new QHBoxLayout(this);

    preview_ = new CPreviewView(this);
    preview_->setObjectName("preview");
    // Worked with the mouse; the zoom slider is the keyboard's way in.
    preview_->setFocusPolicy(Qt::NoFocus);
    preview_->setMinimumSize(340, 440);
    layout->addWidget(preview_, 1);

    auto* controls = new QGridLayout;
    layout->addLayout(controls);
    int row = 0;
    // labelled puts a buddy label in column 0 and the field across columns 1 and 2, then advances
    // the row counter it captures by reference.
    auto labelled = [&](const char* caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        controls->addWidget(label, row, 0);
        controls->addWidget(field, row, 1, 1, 2);
        ++row;
    };

    resolution_ = new QComboBox(this);
    for (const auto& entry : CScallingControlLogic::Resolutions()) {
        resolution_->addItem(UiText::Tr(entry.name));
    }
    labelled("Res&olution :", resolution_);
    size_ = new QComboBox(this);
    for (const auto& entry : CScallingControlLogic::Sizes()) {
        size_->addItem(UiText::Tr(entry.name));
    }
    labelled("Si&ze :", size_);
    resolution_->setCurrentIndex(0);
    size_->setCurrentIndex(0);
    scan_ = new QPushButton("Sca&n", this);
    controls->addWidget(scan_, row++, 1, 1, 2);

    zoom_ = new QSlider(Qt::Horizontal, this);
    zoom_->setRange(0, CPreviewZoom::kMaxStep);
    // A page step of 1 makes Page Up and Page Down move a single zoom step.
    zoom_->setPageStep(1);
    zoom_->setTickPosition(QSlider::TicksBelow);
    labelled("Zoo&m :", zoom_);

    auto* registLabel = new QLabel("Regist On", this);
    registOn_ = new CRegistOnSpinBox(this);
    registOn_->SetText("0.0");
    registLabel->setBuddy(registOn_);
    controls->addWidget(registLabel, row, 0);
    controls->addWidget(registOn_, row, 1);
    controls->addWidget(new QLabel("mm", this), row++, 2);
    set_ = new QPushButton("&Set", this);
    reset_ = new QPushButton("Rese&t", this);
    controls->addWidget(set_, row, 1);
    controls->addWidget(reset_, row++, 2);
    registration_ = new QPushButton("&Registration Adjustment...", this);
    controls->addWidget(registration_, row++, 0, 1, 3);
    result_ = new QLabel(this);
    result_->setObjectName("registrationResult");
    result_->setWordWrap(true);
    result_->setMaximumWidth(260);
    controls->addWidget(result_, row++, 0, 1, 3);
    controls->setRowStretch(row++, 1);
    auto* close = new QPushButton("Close", this);
    controls->addWidget(close, row++, 1, 1, 2);

    for (QPushButton* button : {scan_, set_, reset_, registration_, close}) {
        button->setAutoDefault(false);
    }
    connect(scan_, &QPushButton::clicked, this, &CScallingControlDialog::ScanPreview);
    connect(set_, &QPushButton::clicked, this, &CScallingControlDialog::SetValue);
    connect(reset_, &QPushButton::clicked, this, &CScallingControlDialog::ResetValue);
    connect(registration_, &QPushButton::clicked, this,
            &CScallingControlDialog::RunRegistrationAdjustment);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(zoom_, &QSlider::valueChanged, preview_, &CPreviewView::SetZoom);
    // The limit is read once and copied into the stepper. Each arrow step then goes through the
    // static Step, without the logic object.
    const int limit = logic_.StepLimit();
    registOn_->SetStepper([limit](const QString& text, bool up) {
        return QString::fromStdString(CScallingControlLogic::Step(text.toStdString(), up, limit));
    });

    // The boot program has no registration value to read or write.
    const bool available = logic_.RegistrationAvailable();
    for (QWidget* w : {static_cast<QWidget*>(registOn_), static_cast<QWidget*>(set_),
                       static_cast<QWidget*>(reset_), static_cast<QWidget*>(registration_)}) {
        w->setEnabled(available);
    }

    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    // A failed read, or a ReadShownValue that returns nothing, leaves the field at "0.0".
    try {
        if (const auto shown = logic_.ReadShownValue()) {
            registOn_->SetText(QString::fromStdString(*shown));
        }
    } catch (const CCmdError& error) {
        UiMessages::ShowError(this, QString::fromStdString(error.Text()));
    }
}

CScallingControlDialog::~CScallingControlDialog() = default;

void CScallingControlDialog::done(int result) {
    // Close, Escape, accept and reject all pass through done, so the preview is removed however
    // the window ends.
    logic_.RemovePreview();
    QDialog::done(result);
}

int CScallingControlDialog::RunWork(std::function<int()> procedure) {
    // With a wait runner set, the title, a false flag, the procedure and this window are handed to
    // it, and its result is returned as it is. Run inline, a CCmdError is shown and gives -1. The
    // procedures here return 0, so callers test for 0.
    if (runWait_) {
        return runWait_(UiText::Tr("Wait!"), false, std::move(procedure), this);
    }
    try {
        return procedure();
    } catch (const CCmdError& error) {
        UiMessages::ShowError(this, QString::fromStdString(error.Text()));
        return -1;
    }
}

void CScallingControlDialog::SetValue() {
    const std::string text = registOn_->Text().toStdString();
    // The text is checked before any command is sent; a rejected value only shows a warning.
    if (!CScallingControlLogic::ManualValue(text)) {
        UiMessages::ShowWarning(this, UiText::Tr(CScallingControlLogic::kOutOfRange));
        return;
    }
    try {
        // Success is reported only when Set returns true; a false return stays silent.
        if (logic_.Set(text)) {
            UiMessages::Show(this, UiText::Tr(CScallingControlLogic::kSuccess));
        }
    } catch (const CCmdError&) {
        // Dropped, as this window always did; nothing claims success.
    }
}

void CScallingControlDialog::ResetValue() {
    if (!logic_.RegistrationAvailable()) {
        return;
    }
    // The field is set to 0.0 before the command is sent, so it shows 0.0 even if Reset fails.
    registOn_->SetText("0.0");
    try {
        logic_.Reset();
        UiMessages::Show(this, UiText::Tr(CScallingControlLogic::kSuccess));
    } catch (const CCmdError& error) {
        UiMessages::ShowError(this, QString::fromStdString(error.Text()));
    }
}

void CScallingControlDialog::ScanPreview() {
    // A combo box with no selection returns -1. Clamping it to 0 makes at() pick the first entry
    // instead of throwing.
    const auto& resolution = CScallingControlLogic::Resolutions().at(
        static_cast<std::size_t>(std::max(resolution_->currentIndex(), 0)));
    const auto& size = CScallingControlLogic::Sizes().at(
        static_cast<std::size_t>(std::max(size_->currentIndex(), 0)));
    // The preview is refreshed only when the scan returned 0.
    if (RunWork([this, &resolution, &size] {
            logic_.Scan(resolution, size);
            return 0;
        }) == 0) {
        ShowPreview();
    }
}

void CScallingControlDialog::RunRegistrationAdjustment() {
    // Old notices are cleared first, so only the ones from this adjustment are shown afterwards.
    scanner_.NoticeQueue().Empty();
    result_->clear();
    CRegistrationResult outcome;
    const int status = RunWork([this, &outcome] {
        outcome = logic_.RegistrationAdjustment();
        return 0;
    });
    // The notices are shown before the status check, so they appear even when the adjustment
    // failed.
    ShowScannerNotices();
    if (status != 0) {
        return;
    }
    result_->setText(QString::fromStdString(outcome.Text()));
    // The adjustment's value is narrowed to a signed 16-bit value before ValueText formats it.
    registOn_->SetText(QString::fromStdString(
        CScallingControlLogic::ValueText(static_cast<std::int16_t>(outcome.value))));
    ShowPreview();
}

void CScallingControlDialog::ShowPreview() {
    // The routine's own picture shows what it found; the window draws the same pixels that
    // hxd118ctl --picture saves.
    if (const CCanvas* picture = logic_.RegistrationPicture()) {
        // A QImage built over the canvas memory does not copy the pixels. copy() gives the shown
        // image its own pixels, so it no longer depends on the canvas.
        preview_->Show(QImage(picture->Pixels(), picture->Width(), picture->Height(),
                              picture->Stride(), QImage::Format_ARGB32_Premultiplied)
                           .copy());
        return;
    }
    // Without a picture, the preview file is loaded when the logic has one; otherwise the view
    // keeps its current image.
    if (const auto file = logic_.PreviewFile()) {
        preview_->Load(QString::fromStdString(file->string()));
    }
}

void CScallingControlDialog::ShowScannerNotices() {
    CMessageQueue& notices = scanner_.NoticeQueue();
    // The queue is drained until Get returns null. Only string messages are shown, each through
    // UiMessages::Show; messages of other kinds are dropped.
    while (std::unique_ptr<CMessage> message = notices.Get(false)) {
        if (const auto* text = dynamic_cast<const CMessageString*>(message.get())) {
            UiMessages::Show(this, UiText::Tr(text->Text()));
        }
    }
}
