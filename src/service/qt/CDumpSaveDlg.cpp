/*
 * Saves an address range of scanner memory to a raw-byte file. Two hex fields hold the start and
 * end, and both are filled from the restore logic when the dialog opens. Save parses the pair,
 * asks the file chooser for a path starting from the logic's proposed name, and lets the logic
 * write the bytes. The chooser is a replaceable function that defaults to a save dialog, so the
 * whole flow can run without a real file dialog.
 */
#include "service/qt/CDumpSaveDlg.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Scanner/CScannerCorvid.h"
#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"

namespace {

// Returns the first chosen path, or an empty string on cancel or an empty selection; Save reads
// the empty string as a cancel.
QString ChooseDumpFile(QWidget* parent, const QString& proposed) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {UiText::Tr("Dat File(*.DAT)") + " (*.dat *.DAT)", UiText::Tr("All Files(*.*)") + " (*)"});
    dialog.setDefaultSuffix("dat");
    // The range is in the proposed name; saving it again replaces the earlier dump.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

}  // namespace

CDumpSaveDlg::CDumpSaveDlg(const CToolContext& context, QWidget* parent)
    : QDialog(parent), logic_(*context.scanner, *context.profile), chooseFile_(ChooseDumpFile) {
    setWindowTitle("Restore");
    auto* grid = new QGridLayout(this);
    start_ = new QLineEdit(this);
    end_ = new QLineEdit(this);
    for (QLineEdit* field : {start_, end_}) {
        field->setMaxLength(12);
        field->setMinimumWidth(100);
    }
    grid->addWidget(start_, 0, 0);
    grid->addWidget(new QLabel("h -", this), 0, 1);
    grid->addWidget(end_, 0, 2);
    grid->addWidget(new QLabel("h", this), 0, 3);
    auto* save = new QPushButton("&Save", this);
    auto* cancel = new QPushButton("Cancel", this);
    save->setDefault(true);
    cancel->setAutoDefault(false);
    grid->addWidget(save, 1, 2);
    grid->addWidget(cancel, 1, 3, 1, 2);
    connect(save, &QPushButton::clicked, this, &CDumpSaveDlg::Save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    // The logic is opened before its start and end texts are read into the fields.
    logic_.Open();
    start_->setText(QString::fromStdString(logic_.StartText()));
    end_->setText(QString::fromStdString(logic_.EndText()));
}

void CDumpSaveDlg::Save() {
    const auto range =
        CRestoreLogic::Range(start_->text().toStdString(), end_->text().toStdString());
    if (!range) {
        // Nothing is written and nothing remembered for an address that does not parse.
        UiMessages::ShowWarning(this, UiText::Tr("Invalid param"));
        return;
    }
    const QString proposed = QString::fromStdString(logic_.ProposedPath(*range).string());
    // The proposed path comes from the parsed range, so the suggested name changes with the
    // addresses typed.
    const QString chosen = chooseFile_(this, proposed);
    // An empty answer returns silently and leaves the dialog open with its fields, ready for
    // another try.
    if (chosen.isEmpty()) {
        return;
    }
    // A write problem is reported, but the dialog then closes through accept whether the write
    // succeeded or not.
    if (const auto problem = logic_.Save(*range, chosen.toStdString())) {
        UiMessages::ShowError(this, QString::fromStdString(*problem));
    }
    accept();
}
