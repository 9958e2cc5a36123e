/*
 * The Brisko setting window collects colour, resolution, side and shading choices and copies them
 * to the scanner through CBriskoSettingLogic. Its buttons start adjustments, a raw test scan or an
 * 8-bit scanning window. Adjustments go through runAdjustment_, file choice through chooseFile_
 * and the scan window through openScanWindow_, three function members that the constructor fills
 * with the dialog-based versions. Buttons are kept by caption in buttons_, so ButtonWithCaption
 * can find them. The first choices come from CBriskoSettingLogic::Open, and OK copies the choices
 * before accepting.
 */
#include "service/qt/CBriskoSettingDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <string>

#include "Scanner/CScannerCorvid.h"
#include "base/CProfileStore.h"
#include "base/CToolContext.h"
#include "base/Translate.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "device/CCmdError.h"
#include "service/qt/CAdjustmentDlg.h"
#include "service/qt/CScanningDlg.h"

namespace {

// "Tiff File(*.TIF)|*.tif|All Files(*.*)|*.*||" in the form Qt's dialog takes.
QString DialogFilter(const char* name, const char* pattern) {
    // Builds a filter such as "Tiff File(*.TIF) (*.tif *.TIF);;All Files(*.*) (*)", with both
    // names translated; ChooseWithDialog splits it back at ";;".
    return UiText::Tr(name) + " (" + pattern + ");;" + UiText::Tr("All Files(*.*)") + " (*)";
}

// A save dialog that appends suffix to a name given without an extension and preselects initial;
// an empty string means it was cancelled or nothing was chosen.
QString ChooseWithDialog(QWidget* parent, const QString& filter, const QString& suffix,
                         const QString& initial) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filter.split(";;"));
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

// The window keeps the results on screen until the user has read them.
int RunInWindow(QWidget* parent, CScannerCorvid& scanner, const CAdjustmentLogic::Flags& flags,
                const CAdjustmentLogic::Callback& callback) {
    // A set callback takes precedence, and the flags are then not passed on.
    std::unique_ptr<CAdjustmentDlg> window =
        callback ? std::make_unique<CAdjustmentDlg>(scanner, callback, parent)
                 : std::make_unique<CAdjustmentDlg>(scanner, flags, parent);
    window->SetHoldResults(true);
    return window->Run();
}

// None, and any value outside the listed cases, gets "no option"; the texts are translated when
// the combo box is filled.
const char* ShadingCaption(CBriskoSettingLogic::Shading shading) {
    using Shading = CBriskoSettingLogic::Shading;
    switch (shading) {
        case Shading::WithShading:
            return Translatable("scan with shading");
        case Shading::OnlyShadingData:
            return Translatable("only get shading data");
        case Shading::HsotCorrection:
            return Translatable("HSOT Correction");
        case Shading::Tencho:
            return Translatable("Tencho");
        case Shading::None:
            break;
    }
    return Translatable("no option");
}

// The order of the combo box entries; each entry's data holds the enum value, so entries are found
// by value, not by row.
constexpr CBriskoSettingLogic::Shading kShadingOrder[] = {
    CBriskoSettingLogic::Shading::None, CBriskoSettingLogic::Shading::WithShading,
    CBriskoSettingLogic::Shading::OnlyShadingData, CBriskoSettingLogic::Shading::HsotCorrection,
    CBriskoSettingLogic::Shading::Tencho};

}  // namespace

// runAdjustment_ and openScanWindow_ capture this, so they must not be called after the window is
// gone; the fields can be replaced to run without real dialogs.
CBriskoSettingDlg::CBriskoSettingDlg(const CToolContext& context, QWidget* parent)
    : QDialog(parent),
      scanner_(*context.scanner),
      profile_(*context.profile),
      chooseFile_(ChooseWithDialog),
      runAdjustment_([this](CScannerCorvid& scanner, const CAdjustmentLogic::Flags& flags,
                            const CAdjustmentLogic::Callback& callback) {
          return RunInWindow(this, scanner, flags, callback);
      }),
      openScanWindow_([this](QWidget* parent, const CScanningParameters& parameters) {
          // The scan window runs modally on scanner_, and the call returns when it closes.
          CScanningDlg window(scanner_, parameters, parent);
          window.exec();
      }) {
    setWindowTitle("Brisko Setting");
    // One column read from the top: the choices, then the work they are used for.
    auto* choices = new QVBoxLayout(this);

    auto* colourBox = new QGroupBox("Color", this);
    auto* colourRow = new QHBoxLayout(colourBox);
    colour_ = new QRadioButton("C&olor", colourBox);
    gray_ = new QRadioButton("Gra&y", colourBox);
    colourRow->addWidget(colour_);
    colourRow->addWidget(gray_);
    choices->addWidget(colourBox);

    auto* lists = new QGridLayout;
    auto* resolutionLabel = new QLabel("&Resolution", this);
    resolutions_ = new QListWidget(this);
    resolutions_->addItems({"100", "200", "300", "600"});
    resolutionLabel->setBuddy(resolutions_);
    auto* sideLabel = new QLabel("S&ide", this);
    sides_ = new QListWidget(this);
    sides_->setSortingEnabled(true);
    sides_->addItems({"Simplex", "Duplex"});
    sideLabel->setBuddy(sides_);
    for (QListWidget* list : {resolutions_, sides_}) {
        list->setMaximumHeight(90);
        list->setMinimumWidth(100);
    }
    lists->addWidget(resolutionLabel, 0, 0);
    lists->addWidget(sideLabel, 0, 1);
    lists->addWidget(resolutions_, 1, 0);
    lists->addWidget(sides_, 1, 1);
    choices->addLayout(lists);

    auto* shadingRow = new QHBoxLayout;
    auto* shadingLabel = new QLabel("Optio&n", this);
    shading_ = new QComboBox(this);
    shadingLabel->setBuddy(shading_);
    shadingRow->addWidget(shadingLabel);
    shadingRow->addWidget(shading_, 1);
    choices->addLayout(shadingRow);

    auto* work = new QGridLayout;
    work->addWidget(AddButton("&All Adjust...", &CBriskoSettingDlg::AllAdjust), 0, 0);
    work->addWidget(AddButton("Light Adj&ustment...", &CBriskoSettingDlg::LightAdjustment), 0, 1);
    work->addWidget(AddButton("Anapro Adjustment", &CBriskoSettingDlg::AnaproAdjustment), 1, 0);
    work->addWidget(AddButton("&Shading Adjust...", &CBriskoSettingDlg::ShadingAdjust), 1, 1);
    work->addWidget(AddButton("&Connect Check", &CBriskoSettingDlg::ConnectCheck), 2, 0);
    work->addWidget(AddButton("&Test Scan", &CBriskoSettingDlg::TestScan), 2, 1);
    work->addWidget(AddButton("TestScan2", &CBriskoSettingDlg::TestScan2), 3, 0);
    work->addWidget(new QLabel("Scan by 8bits", this), 3, 1);
    choices->addLayout(work);
    // A button the window keeps disabled: nothing can start it, and shown greyed it would
    // only take "A" away from "&All Adjust...".
    auto* anapro = new QPushButton("&Anapro", this);
    anapro->setEnabled(false);
    anapro->setVisible(false);
    // Registered under its caption, so ButtonWithCaption still finds it.
    buttons_["&Anapro"] = anapro;

    auto* closing = new QHBoxLayout;
    closing->addStretch();
    // OK is the default button; the other visible buttons have auto-default off, so Enter presses
    // OK.
    auto* ok = AddButton("OK", &CBriskoSettingDlg::Ok);
    ok->setDefault(true);
    closing->addWidget(ok);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setAutoDefault(false);
    buttons_["Cancel"] = cancel;
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    closing->addWidget(cancel);
    choices->addLayout(closing);

    // The side list may start disabled, and Choices reports that state back when the choices are
    // copied.
    const CBriskoSettingLogic::Choices start = CBriskoSettingLogic::Open(scanner_);
    (start.colour ? colour_ : gray_)->setChecked(true);
    resolutions_->setCurrentRow(start.resolutionIndex);
    sides_->setCurrentRow(start.sideIndex);
    sides_->setEnabled(start.sideListEnabled);

    UiText::TranslateWindow(this);
    // The options after the window's texts: a combo box's entries are translated here.
    for (Shading shading : kShadingOrder) {
        shading_->addItem(UiText::Tr(ShadingCaption(shading)), static_cast<int>(shading));
    }
    // Selected by the enum value held in the entry's data, whatever the entry's row.
    shading_->setCurrentIndex(shading_->findData(static_cast<int>(start.shading)));
    UiKeyboard::FollowLayout(this);
}

// The key is the caption exactly as given, before translation and with its "&"; a second button
// with the same caption would replace the first in the map.
QPushButton* CBriskoSettingDlg::AddButton(const char* caption,
                                          void (CBriskoSettingDlg::*action)()) {
    auto* button = new QPushButton(caption, this);
    button->setAutoDefault(false);
    buttons_[caption] = button;
    connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    return button;
}

// Answers null for an unknown caption.
QPushButton* CBriskoSettingDlg::ButtonWithCaption(const QString& caption) const {
    const auto it = buttons_.find(caption);
    return it == buttons_.end() ? nullptr : it->second;
}

// A QListWidget gives -1 as its current row when it has none, and that value is passed on as it
// is.
CBriskoSettingLogic::Choices CBriskoSettingDlg::Choices() const {
    CBriskoSettingLogic::Choices choices;
    choices.colour = colour_->isChecked();
    choices.resolutionIndex = resolutions_->currentRow();
    choices.sideIndex = sides_->currentRow();
    choices.sideListEnabled = sides_->isEnabled();
    // One option of the list is always selected, so its code is the one passed on.
    choices.shading = static_cast<Shading>(shading_->currentData().toInt());
    return choices;
}

void CBriskoSettingDlg::CopyChoices() {
    CBriskoSettingLogic::Copy(Choices(), scanner_);
}

int CBriskoSettingDlg::RunAdjustment(const CAdjustmentLogic::Flags& flags,
                                     const CAdjustmentLogic::Callback& callback) {
    return runAdjustment_(scanner_, flags, callback);
}

// The choices are copied before the work starts; the scanner member is then run as the callback,
// with no flags.
int CBriskoSettingDlg::RunOperation(void (CScannerCorvid::*operation)()) {
    CopyChoices();
    return RunAdjustment({}, [operation](CScannerCorvid& scanner) { (scanner.*operation)(); });
}

void CBriskoSettingDlg::AllAdjust() {
    RunOperation(&CScannerCorvid::SensorAdjustmentSequence);
    // Set once the window has closed, whatever result it gave.
    sequenceRun_ = true;
}

void CBriskoSettingDlg::LightAdjustment() {
    CopyChoices();
    RunAdjustment({}, [](CScannerCorvid& scanner) { scanner.AdjustLeds(); });
}

void CBriskoSettingDlg::AnaproAdjustment() {
    RunOperation(&CScannerCorvid::AdjustAnapro);
}

void CBriskoSettingDlg::ShadingAdjust() {
    RunOperation(&CScannerCorvid::BitAdjustment);
}

// Only the connect check flag, with no callback and no copy of the choices.
void CBriskoSettingDlg::ConnectCheck() {
    CAdjustmentLogic::Flags flags;
    flags.connectCheck = true;
    RunAdjustment(flags, {});
}

void CBriskoSettingDlg::TestScan() {
    CopyChoices();
    // duplex is read after CopyChoices; when it is not zero, a warning ends the scan before any
    // file is asked for.
    if (scanner_.duplex != 0) {
        UiMessages::ShowWarning(this, UiText::Tr("Duplex is not support"));
        return;
    }
    scanner_.duplex = 0;
    const QString path =
        chooseFile_(this, DialogFilter("Tiff File(*.TIF)", "*.tif *.TIF"), "tif",
                    QString::fromStdString(CBriskoSettingLogic::LastFile(profile_)));
    if (path.isEmpty()) {
        return;
    }
    CBriskoSettingLogic::SetLastFile(profile_, path.toStdString());
    // The dump's own error is told after the adjustment window has closed.
    std::optional<std::string> error;
    // error is captured by reference and filled inside the callback, so the adjustment itself does
    // not end in an error; it is read only after RunAdjustment returns.
    RunAdjustment({}, [&error, file = path.toStdString()](CScannerCorvid& scanner) {
        try {
            scanner.Acquisition().RawDump(file);
        } catch (const CCmdError& failure) {
            error = failure.Text();
        } catch (const std::exception& failure) {
            error = failure.what();
        }
    });
    if (error) {
        UiMessages::ShowError(this, QString::fromStdString(*error));
    }
}

void CBriskoSettingDlg::TestScan2() {
    // Set before the choices are checked, so it stays 1 even when a warning or a cancelled file
    // choice ends the call.
    scanner_.scanModeFlag = 1;
    const CBriskoSettingLogic::Choices choices = Choices();
    // A problem text for the side and resolution pair stops the scan with its translated warning.
    if (const auto problem =
            CBriskoSettingLogic::TestScan2Problem(choices.sideIndex, choices.resolutionIndex)) {
        UiMessages::ShowWarning(this, UiText::Tr(*problem));
        return;
    }
    const QString path =
        chooseFile_(this, DialogFilter("Bmp File(*.bmp)", "*.bmp *.BMP"), "bmp",
                    QString::fromStdString(CBriskoSettingLogic::LastFile(profile_)));
    if (path.isEmpty()) {
        return;
    }
    CBriskoSettingLogic::SetLastFile(profile_, path.toStdString());
    CScanningParameters parameters;
    parameters.path = path.toStdString();
    // Colour is coded as 0 and gray as 1.
    parameters.colour = choices.colour ? 0 : 1;
    parameters.shadingCode = CBriskoSettingLogic::ShadingCode(choices.shading);
    parameters.sideIndex = choices.sideIndex;
    parameters.resolution = CBriskoSettingLogic::Resolution(choices.resolutionIndex);
    // Unlike TestScan, the choices are not copied to the scanner here; the scan window receives
    // them in parameters.
    openScanWindow_(this, parameters);
}

// OK writes the choices to the scanner, while Cancel closes without writing them.
void CBriskoSettingDlg::Ok() {
    CopyChoices();
    accept();
}
