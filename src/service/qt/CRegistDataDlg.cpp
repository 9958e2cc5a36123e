/*
 * Builds a window with two read-only fields and fills them once from ReadSingle on the context's
 * scanner. If the read throws a command error, the message is shown and both fields stay empty.
 */
#include "service/qt/CRegistDataDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "device/CCmdError.h"

CRegistDataDlg::CRegistDataDlg(const CToolContext& context, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Regist Data");
    auto* grid = new QGridLayout(this);
    off_ = new QLineEdit(this);
    on_ = new QLineEdit(this);
    for (QLineEdit* field : {off_, on_}) {
        // The fields are read-only: their text can be selected but not edited.
        field->setReadOnly(true);
        field->setAlignment(Qt::AlignRight);
    }
    // The data hold the "on" value negated; shown as stored, and labelled so.
    grid->addWidget(new QLabel("Off Regist :", this), 0, 0);
    grid->addWidget(off_, 0, 1);
    grid->addWidget(new QLabel("On Regist (negated) :", this), 1, 0);
    grid->addWidget(on_, 1, 1);
    grid->addWidget(new QLabel("dots at 600 dpi", this), 2, 1);
    auto* close = new QPushButton("&Close", this);
    grid->addWidget(close, 3, 1);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    try {
        // The registration data object exists only for this one read and is not kept by the
        // dialog.
        const CRegistrationData::Single data = CRegistrationData(*context.scanner).ReadSingle();
        off_->setText(QString::number(data.position.off));
        on_->setText(QString::number(data.position.onNegated));
    } catch (const CCmdError& error) {
        UiMessages::ShowError(this, QString::fromStdString(error.Text()));
    }
}
