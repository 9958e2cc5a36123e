/*
 * Builds the Imprinter Regist dialog and reads the scanner's leading and trailing values into two
 * fields when it opens. Show fills the fields and clears their modified flags, so Set can tell
 * which field was edited since the last read or write. Set checks only the edited fields and
 * writes them through the logic inside a wait window, then shows what the logic returned. Test
 * runs Set first and scans a sheet only when Set succeeded.
 */
#include "service/qt/CImprinterResistDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Scanner/CScannerCorvid.h"
#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "device/CCmdError.h"
#include "service/qt/CAdjustmentDlg.h"

CImprinterResistDlg::CImprinterResistDlg(const CToolContext& context, QWidget* parent)
    : QDialog(parent), scanner_(*context.scanner), logic_(*context.scanner) {
    setWindowTitle("Imprinter Regist");
    auto* grid = new QGridLayout(this);
    auto* leadingLabel = new QLabel("From &Leading Edge :", this);
    auto* trailingLabel = new QLabel("From &Trail Edge :", this);
    leading_ = new QLineEdit(this);
    trailing_ = new QLineEdit(this);
    leadingLabel->setBuddy(leading_);
    trailingLabel->setBuddy(trailing_);
    grid->addWidget(leadingLabel, 0, 0);
    grid->addWidget(leading_, 0, 1);
    grid->addWidget(new QLabel("mm", this), 0, 2);
    grid->addWidget(trailingLabel, 1, 0);
    grid->addWidget(trailing_, 1, 1);
    grid->addWidget(new QLabel("mm", this), 1, 2);

    auto* set = new QPushButton("&Set", this);
    auto* test = new QPushButton("| <- T&est -> |", this);
    auto* close = new QPushButton("&Close", this);
    for (QPushButton* button : {set, test, close}) {
        button->setAutoDefault(false);
    }
    grid->addWidget(set, 2, 0);
    grid->addWidget(test, 2, 1);
    grid->addWidget(close, 2, 2);
    connect(set, &QPushButton::clicked, this, [this] { Set(); });
    connect(test, &QPushButton::clicked, this, [this] { Test(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    // If the read fails on opening, the error is shown but the dialog still opens, with both
    // fields empty.
    try {
        Show(logic_.Read());
    } catch (const CCmdError& error) {
        UiMessages::ShowError(this, QString::fromStdString(error.Text()));
    }
}

void CImprinterResistDlg::Show(const CImprinterRegistLogic::Fields& fields) {
    leading_->setText(QString::fromStdString(fields.leading));
    trailing_->setText(QString::fromStdString(fields.trailing));
    // What the scanner holds now is the baseline against which an edit counts.
    leading_->setModified(false);
    trailing_->setModified(false);
}

bool CImprinterResistDlg::RunWaiting(const std::function<void(CScannerCorvid&)>& work) {
    // Any Run result other than kCompleted, including a failed command, gives false.
    CAdjustmentDlg wait(scanner_, work, this);
    wait.setWindowTitle(UiText::Tr("Wait..."));
    return wait.Run() == CAdjustmentLogic::kCompleted;
}

bool CImprinterResistDlg::Set() {
    // When nothing was edited, no command is sent and Set counts as done, so Test goes straight to
    // its scan.
    if (!leading_->isModified() && !trailing_->isModified()) {
        return true;
    }
    const CImprinterRegistLogic::Fields typed{leading_->text().toStdString(),
                                              trailing_->text().toStdString()};
    // Checked before anything is sent: a value the scanner's field cannot hold must not
    // reach it cut down to 16 bits.
    const bool leadingChanged = leading_->isModified();
    const bool trailingChanged = trailing_->isModified();
    // Only edited fields are checked. An unedited field holding text that TextToDots rejects does
    // not block the write.
    if ((leadingChanged && !CImprinterRegistLogic::TextToDots(typed.leading)) ||
        (trailingChanged && !CImprinterRegistLogic::TextToDots(typed.trailing))) {
        UiMessages::ShowWarning(this, UiText::Tr(CImprinterRegistLogic::kBadField));
        return false;
    }
    CImprinterRegistLogic::Fields shown;
    // The work lambda captures by reference. Its result is read only when the wait window reports
    // completion.
    const bool done = RunWaiting(
        [&](CScannerCorvid&) { shown = logic_.Write(typed, leadingChanged, trailingChanged); });
    if (done) {
        // Showing the logic's answer also resets the modified flags, so the written values become
        // the new baseline.
        Show(shown);
    }
    return done;
}

void CImprinterResistDlg::Test() {
    // A rejected or failed Set stops the test, so no sheet is run with values the scanner does not
    // hold.
    if (!Set()) {
        return;
    }
    RunWaiting([this](CScannerCorvid&) { logic_.TestScan(); });
}
